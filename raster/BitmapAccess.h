// Pixel formats and their tables, row sizes, raw pixel access, bitmap creation, solid and
// pattern fills, 32-bit rectangle copies, palette setters and colour collection. Free routines
// without state; 24-bit and 32-bit bitmaps are worked on row by row, the other formats through
// the canvas or a one-row 24-bit work bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/Types.h"

class TListLongint;

// ---- Pixel formats (codes taken modulo 128; codes past pfCustom give 0 and "") ----

int PixelFormatBits(int format);
int PixelFormatColors(int format);
std::string PixelFormatShortName(int format);
// 1, 4, 8, 15, 16, 24, 32 give pf1bit .. pf32bit; any other count pfDevice.
TPixelFormat BitCountToPixelFormat(int bits);

// ---- Raw pixel and row access ----

// The raw pixel 0xAARRGGBB of a 32-bit bitmap; 0 outside the bitmap or for other formats.
uint32_t bmpGetPixel32(const TBitmap& bitmap, int x, int y);
// The same with bytes 0 and 2 exchanged: 0xAABBGGRR, a TColor with the alpha on top.
uint32_t bmpGetPixelColor32(const TBitmap& bitmap, int x, int y);
// Stores the raw value; writes outside the bitmap, or into other formats, are dropped.
void bmpSetPixel32(TBitmap& bitmap, int x, int y, uint32_t value);

// Pixel i of a 4-bit row: even i in the high nibble.
uint8_t GetNibblePixel(const uint8_t* row, int i);
void SetNibblePixel(uint8_t* row, int i, uint8_t value);

// A pixel of a bottom-up 24-bit buffer given by the address of its top row: row y lies
// y * DibRowStride(width, 24) bytes below that address. Colours are TColor values.
TColor GetPixel24(const uint8_t* topRow, int width, int x, int y);
void SetPixel24(uint8_t* topRow, int width, int x, int y, TColor color);

// ((width * bits + alignment - 1) and not (alignment - 1)) div 8; alignment in bits, a power
// of two.
int64_t AlignedRowBytes(int64_t width, int bits, int alignment);
// ((width * bits + 31) div 32) * 4.
int64_t DibRowStride(int64_t width, int bits);
// DibRowStride of the bitmap's width and the bits of its format.
int64_t bmpRowBytes(const TBitmap& bitmap);

// The header of a device-independent bitmap, as stored (little-endian, 40 bytes).
struct BITMAPINFOHEADER {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Header plus colour table (8 bits or less) or plus the three colour masks (compression with
// bit 0 or bit 1 set), in bytes.
int64_t GetDibHeaderSize(const BITMAPINFOHEADER& header);

// ---- Creation and formats ----

// The bitmap becomes a 1 x 1 one-bit bitmap (black, white palette) holding one white pixel.
void bmpMakeMonochrome(TBitmap& bitmap);
std::unique_ptr<TBitmap> NewMonochromeBitmap();
// 32-bit of that size; every pixel is 0x00FFFFFF, as the resize leaves it.
std::unique_ptr<TBitmap> NewBitmap32(int width, int height);
// pf1bit through bmpMakeMonochrome, other formats set directly; then width, then height.
void bmpSetFormatAndSize(TBitmap& bitmap, int width, int height, TPixelFormat format);
void bmpSetFormatSizeFill(TBitmap& bitmap, int width, int height, TColor color,
                          TPixelFormat format);
void bmpSetSizeFill(TBitmap& bitmap, int width, int height, TColor color);
// 32-bit of that size, every pixel the raw value.
void bmpSetSize32Fill(TBitmap& bitmap, int width, int height, uint32_t value);
// Made 32-bit, every pixel the raw value.
void bmpFill32(TBitmap& bitmap, uint32_t value);
// A new bitmap of the format and size. fill is a colour (a raw pixel for pf32bit); clNone
// leaves the pixels as the resize makes them.
std::unique_ptr<TBitmap> CreateBitmap(TPixelFormat format, int width, int height, uint32_t fill);
// A 24-bit copy.
std::unique_ptr<TBitmap> bmpCopyTo24(TBitmap& bitmap);
// Dest becomes a 1-bit copy of source with the palette black (0), white (1): each colour goes to
// the nearer of the two (a 1-bit source through its own palette).
void bmpCopyToBlackWhite(const TBitmap& source, TBitmap& dest);

// ---- Fills and copies ----

// The rect (clipped to the bitmap) in the colour; the canvas brush keeps the colour afterwards.
void bmpFillRect(TBitmap& bitmap, TColor color, const TRect& rect);
void bmpFill(TBitmap& bitmap, TColor color);
// 32-bit only: raw values and alpha bytes in the rect clipped to the bitmap.
void bmpFillRect32(TBitmap& bitmap, uint32_t value, const TRect& rect);
void bmpSetAlphaRect(TBitmap& bitmap, const TRect& rect, uint8_t alpha);
// The alpha bytes (or the whole raw pixels) of the source rect go to the destination with the
// rect's top-left at (x, y); pixels outside either bitmap are skipped. 32-bit bitmaps only.
void bmpCopyAlphaRect(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x,
                      int y);
void bmpCopyRect32(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x, int y);
// The whole source copied raw to (x, y) of the destination, clipped, without blending.
void bmpPut32(const TBitmap& source, TBitmap& dest, int x, int y);
// Same size and the same 24-bit rows (alpha ignored).
bool bmpEquals(TBitmap& a, TBitmap& b);
// Some pixel has the colour's R, G and B.
bool bmpContainsColor(TBitmap& bitmap, TColor color);

// ---- Patterns ----

// The bitmap emptied, sized width x height in the background, and every pixel with x + y even
// set to the foreground.
void bmpMakeChecker(TBitmap& bitmap, int width, int height, TColor background,
                    TColor foreground);
// A checkerboard of cell x cell squares in the rect; 24-bit and 32-bit bitmaps only (32-bit
// pixels opaque), other formats raise Exception "not ready bmpFillChessEx".
void bmpFillChessEx(TBitmap& bitmap, int cell, TColor color1, TColor color2, const TRect& rect,
                    int originX, int originY);
// Diagonal stripes of `width` pixels: direction 0 along x + y, direction 1 along x - y.
void bmpFillStripes(TBitmap& bitmap, int direction, int width, TColor evenColor,
                    TColor oddColor);
void bmpFillStripesEx(TBitmap& bitmap, int direction, int width, TColor evenColor,
                      TColor oddColor, const TRect& rect);
// Style 0 solid A; 1, 2, 10 checkerboards; 3 to 6 stripes; any other style draws nothing.
void bmpFillPattern(TBitmap& bitmap, const TRect& rect, int style, TColor colorA, TColor colorB,
                    int originX, int originY);
// Columns from the left colour towards the right one; unequal colours need a 24-bit bitmap
// (else Exception with an empty message).
void bmpHorizontalGradient(TBitmap& bitmap, TColor leftColor, TColor rightColor);

// ---- Palettes and colour lists ----

void bmpSet16ColorPalette(TBitmap& bitmap);
void bmpSetMonoPalette(TBitmap& bitmap);
// Made 8-bit, then given the 256 greys without remapping the indices.
void bmpSetGrayPalette8(TBitmap& bitmap);
void bmpSetGrayPalette(TBitmap& bitmap);
// Palette formats only; indices past the palette are ignored.
void bmpSetPaletteEntry(TBitmap& bitmap, int index, TColor color);
void bmpSetPaletteEntries(TBitmap& bitmap, const TColor* colors, int count);
// Bytes 0 and 2 of every item exchanged, byte 3 cleared.
void SwapRedBlueArray(uint32_t* items, int count);
void SwapRedBlueArray(int32_t* items, int count);
// Appends every pixel colour not yet in the list (TColor values), scanning from the top-left.
void bmpCollectColors(TBitmap& bitmap, TListLongint& list);
// As bmpCollectColors; false (the list kept at `maximum` entries) when one more colour is met.
bool bmpCollectColorsMax(TBitmap& bitmap, TListLongint& list, int maximum);
