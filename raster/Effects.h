// Colour edits and effects on whole images: replacing and swapping colours, outlines,
// softening, the drop shadow, negatives, greys and the disabled look, brightness, opacity and
// fading. 24- and 32-bit images are worked on in memory; the other formats through their
// palettes, their device values or a 24-bit copy. A mask is a one-bit AND mask (white =
// transparent); a null mask means none. A rect selects columns Left .. Right - 1 and rows
// Top .. Bottom - 1; Left = Right = 0 means the whole bitmap.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TBitmap;

// Every pixel of the old colour gets the new one (colours through ColorToRGB).
void bmpReplaceColor(TBitmap& bitmap, TColor oldColor, TColor newColor);
// Pixels of colour a get b and pixels of b get a.
void bmpSwapColors(TBitmap& bitmap, TColor a, TColor b);

// 32-bit values 0xAARRGGBB. A pixel p matches o when p = o, when p is visible, o opaque and
// their colours equal, or when p is fully transparent and o = 0. With keepAlpha a visible
// match keeps its alpha where o is visible and the new value opaque.
void bmpReplaceColor32(TBitmap& bitmap, uint32_t oldValue, uint32_t newValue, bool keepAlpha);
// Pixels that match a become b, else those that match b become a.
void bmpSwapColors32(TBitmap& bitmap, uint32_t a, uint32_t b);

// A one-pixel outline around the opaque areas (4 neighbours, 8 with diagonal). 32-bit images:
// color is 0xAABBGGRR (a TColor with an alpha byte) and partly transparent pixels are laid over
// the outline; a mask is then rebuilt from alpha with the threshold. Other formats need the
// mask: transparent pixels beside opaque ones take the colour and become opaque.
void bmpAddOutline(TBitmap& image, TBitmap* mask, uint32_t color, bool diagonal, int threshold);

// Each byte becomes (8 x its value + the same byte of the direct neighbours inside) div
// (8 + their count). 24-bit keeps the pixels under a white mask pixel; other formats: nothing.
void bmpSoften(TBitmap& bitmap, TBitmap* mask);
void bmpSoften32(TBitmap& bitmap);
void bmpSoften24(TBitmap& bitmap, TBitmap* mask);

// Weight 0..255 with which a pixel darkens the shadow at offset (dx, dy) for the radius.
int ShadowKernel(int radius, int dx, int dy);
// The destination becomes a 32-bit image of the source's size: the source laid over its
// shadow of the colour, blurred by the radius (0..31) and moved by the offsets (positive:
// right and down), its alpha at most the intensity (0..255).
void bmpDropShadow(const TBitmap& source, TBitmap& dest, int radius, int xOffset, int yOffset,
                   int intensity, TColor color);

// The selected channels inverted (c := 255 - c): on 32-bit images the visible pixels, on the
// others the pixels not under a white mask pixel.
void bmpInvertChannels(TBitmap& bitmap, TBitmap* mask, bool red, bool green, bool blue);

// B, G and R of the rect's pixels become (B + G + R) div 3; alpha kept; 8-bit bitmaps grey
// their palette instead; one-bit bitmaps are left alone.
void bmpGrayscaleRect(TBitmap& bitmap, const TRect& rect);
// Each pixel of the rect becomes the grey low + (B + G + R) div (768 div (high - low)), except
// pixels of the key colour (none for clNone) and fully transparent 32-bit pixels. 8-bit bitmaps
// grey their palette (key ignored); one-bit bitmaps are left alone.
void bmpGrayToRange(TBitmap& bitmap, const TRect& rect, int low, int high, TColor key);
// 8-bit bitmaps take the 256-grey palette with every pixel mapped to its nearest grey; others
// bmpGrayscaleRect over the whole bitmap.
void bmpToGrayscale(TBitmap& bitmap);
// The disabled look: greys between 128 and 191 (8-bit bitmaps end with the 256-grey palette).
void bmpGrayDisabled(TBitmap& bitmap, TColor key);
// bmpGrayDisabled, then the colour under a white mask pixel cleared to black (not 32-bit).
void bmpGrayDisabledMasked(TBitmap& bitmap, TBitmap* mask, TColor key);

// Each channel c becomes c + amount x c div 255, clamped to 0..255; 8-bit bitmaps change
// their palette; one-bit bitmaps are left alone.
void bmpAdjustChannels(TBitmap& bitmap, const TRect& rect, int blue, int green, int red);
void bmpBrightness(TBitmap& bitmap, int amount);

// Opacity of a 32-bit image by amount -255..255 into dest (a 32-bit copy of source unless it is
// source): negative amounts scale alpha down, positive ones up (255: opaque; with onlyVisible
// only pixels whose value is not 0). The mask, when given, is rebuilt from alpha.
void bmpAdjustOpacity(const TBitmap& source, TBitmap& dest, TBitmap* mask, int amount,
                      bool onlyVisible);
// Every alpha becomes (255 - n) x alpha div 255.
void bmpFadeAlpha(TBitmap& bitmap, int n);
