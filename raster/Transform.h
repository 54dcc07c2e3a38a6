// Whole-image geometry: mirroring, quarter turns, turning by any angle and rolling with
// wrap-around. Coordinates count x from the left and y from the top.
#pragma once

#include <cstdint>

class TBitmap;

// Top and bottom exchanged.
void bmpFlipVertical(TBitmap& bitmap);
// Left and right exchanged.
void bmpFlipHorizontal(TBitmap& bitmap);
// Reverses pixels 0 .. last of a 4-bit row in place (even pixels in the high nibble).
void MirrorNibbleRow(uint8_t* row, int last);

// Pixel (x, y) goes to (y, x); the bitmap becomes Height wide and Width high.
void bmpTranspose(TBitmap& bitmap);
// 90: a quarter turn counterclockwise; 180: a half turn; 270: a quarter turn clockwise. Any
// other angle does nothing.
void bmpRotate(TBitmap& bitmap, int angle);

// Turns a 32-bit source about its centre by the angle in degrees (positive counterclockwise)
// into a 32-bit destination; an empty destination takes the source's size. Pixels that fall
// outside the source take the fill value (a raw 0xAARRGGBB pixel). With smooth, every byte
// (alpha included) is interpolated from the four nearest source pixels.
void bmpRotateAngle(const TBitmap& source, TBitmap& dest, uint32_t fill, double angle,
                    bool smooth);

// Rolls every row by n pixels with wrap-around: positive n moves the picture right.
void bmpScrollHorz(TBitmap& bitmap, int n);
// Rolls the rows by n with wrap-around: positive n moves the picture down.
void bmpScrollVert(TBitmap& bitmap, int n);
