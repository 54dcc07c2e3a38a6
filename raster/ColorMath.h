// Pure functions on single colour values: byte order between TColor (0x00BBGGRR) and the pixel
// order of 32-bit bitmaps (0xAARRGGBB), nearest and contrasting colours, HSL, HSV and CMYK, and
// colours read from text. Only TextToColor raises.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

class TListLongint;

// Byte order and packing; to swap is to exchange bytes 0 and 2.
uint32_t SwapRedBlue(uint32_t c);    // byte 3 kept
uint32_t SwapRedBlue24(uint32_t c);  // byte 3 cleared
void SwapRedBlueInPlace(uint32_t& c);
// ColorToRGB, then swapped: the pixel-order value with alpha 0.
uint32_t ColorToBGR(TColor color);
// Swapped, byte 3 set to 255.
uint32_t ColorToOpaqueBGRA(uint32_t c);
uint32_t ColorLow24(uint32_t c);
// The top byte of a with the low 24 bits of b.
uint32_t WithAlphaOf(uint32_t a, uint32_t b);
// Stores bytes 0, 1, 2 of c (R, G, B of a TColor).
void ColorToBytesRGB(uint32_t c, uint8_t* rgb);
// Stores bytes 2, 1, 0 of c (B, G, R: a 24-bit pixel).
void ColorToBytesBGR(uint32_t c, uint8_t* bgr);
uint8_t ClampToByte(int value);

// The index of the entry with the smallest squared RGB distance, the first on a tie; -1 for an
// empty list.
int FindNearestColor(const TListLongint& list, TColor color);
// The inverse of ColorToRGB(color), each channel whose inverse lies in 97..159 raised to 255.
TColor ContrastColor(TColor color);
// Both through ColorToRGB; each channel (a + b) div 2.
TColor MixColors(TColor a, TColor b);
// With t the top byte, each of bytes 0, 1, 2 of value becomes 255 - c - t, or 0 when c + t
// exceeds 254; stored in that order.
void InverseByAlpha(uint32_t value, uint8_t* out);
// The colour depth of the screen in bits per pixel.
int GetScreenBitsPerPixel();

// HSL with H, S and L in 0..1.
void RgbToHsl(double& H, double& S, double& L, TColor color);
void ColorToHsl(TColor color, double& H, double& S, double& L);
// Stores R, G, B.
void HslToRgbBytes(uint8_t* rgb, double H, double S, double L);
// Writes the low three bytes of color (a TColor); its top byte is kept.
void HslToColor(uint32_t& color, double H, double S, double L);
double HueToChannel(double t, double q, double p);
// H 0..359, S and V 0..99.
void ColorToHsvPercent(int& H, int& S, int& V, TColor color);
void MaxMin3(int a, int b, int c, int& max, int& min);
// C, M, Y, K packed into bytes 0, 1, 2, 3 from a 0x00BBGGRR value.
uint32_t RgbToCmyk(uint32_t value);
uint32_t ColorToCmyk(TColor color);

// A colour from text: "#rrggbb", a number ("$" hexadecimal, "0x" hexadecimal or decimal) taken
// as a TColor, "Default", or a colour identifier with or without its "cl" prefix. Raises
// EConvertError "'%s' is not a valid integer value" for an empty or unreadable text.
TColor TextToColor(const std::string& text);
