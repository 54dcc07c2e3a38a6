// Colour-and-mask images and 32-bit alpha: the conversions between the two forms, masks made
// from alpha and alpha made from masks, inverted pixels, the free palette index of an 8-bit
// image with transparency, and transparency recovered from two renderings of one picture.
//
// A mask is a bitmap of the colour image's size (normally one-bit), read and written as
// colours: white marks a transparent pixel, black an opaque one; any colour other than black
// counts as not black. Under a white mask pixel the colour pixel is black (transparent) or
// white (inverted). On 32-bit images alpha 0 is transparent and 0x00FFFFFF marks an inverted
// pixel. A null mask pointer means none. Routines leave unsupported formats unchanged.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TBitmap;
class TGraphic;

// ---- Between the two forms ----

// dest becomes 32-bit of the colour's size (dest may be the colour itself). A 32-bit colour is
// copied unchanged; without a mask every alpha is 255; with one, a white mask pixel gives
// 0x00FFFFFF over a white colour pixel and 0 otherwise, any other gives the colour opaque.
void bmpTo32WithMask(TBitmap& color, const TBitmap* mask, TBitmap& dest);
// color becomes 24-bit and the mask takes the source's size. Alpha below the threshold: white
// mask pixel and black colour (white when keepInverted and the pixel is 0x00FFFFFF); otherwise
// black mask pixel and the source's B, G, R.
void bmpSplitAlpha(const TBitmap& source, TBitmap& color, TBitmap* mask, int threshold,
                   bool keepInverted);
// Applies the source's alpha to an already converted copy of the same size: alpha below the
// threshold makes the mask white and the copy's pixel black (white when keepInverted and the
// pixel is 0x00FFFFFF); otherwise the mask is black.
void bmpMaskByAlpha(const TBitmap& source, TBitmap& copy, TBitmap* mask, int threshold,
                    bool keepInverted);
// The mask takes the source's size; dest (which may be the source) becomes a 32-bit copy of it.
// Alpha above the threshold: black mask pixel; every other pixel white in the mask and 0 in
// dest, except 0x00FFFFFF when keepInverted.
void bmpAlphaToMask(TBitmap& source, TBitmap& dest, TBitmap& mask, int threshold,
                    bool keepInverted);
// Unless keepMask the mask is first set to the source's size and black; then every pixel with
// alpha at or below the threshold turns white.
void bmpAddMaskFromAlpha(const TBitmap& source, TBitmap& mask, int threshold, bool keepMask);
// 32-bit sources only: the mask takes the size, white where alpha is below the threshold.
void bmpMaskFromAlpha(const TBitmap& source, TBitmap& mask, int threshold);
// Nothing when either is missing; white where alpha is 0, black elsewhere.
void bmpUpdateMaskFromAlpha(const TBitmap* image, TBitmap* mask);
// Without a mask every alpha takes the value; with one, alpha 0 where the mask pixel is not
// black and the value where it is black.
void bmpSetAlpha(TBitmap& image, const TBitmap* mask, uint8_t alpha);
// Alpha 0 where the mask is white, 255 elsewhere; colours untouched.
void bmpAlphaFromMask(TBitmap& image, const TBitmap& mask);
// Every colour pixel under a white mask pixel becomes black, except (keepInverted) a white one.
void bmpClearMasked(TBitmap& color, const TBitmap& mask, bool keepInverted);
// dest shows the image on a solid background: opaque pixels their colour, transparent ones the
// background, inverted ones the inverted background. dest takes the colour's format and size.
void bmpRenderOnColor(const TBitmap& color, const TBitmap& mask, TBitmap& dest,
                      TColor background);

// ---- Transparency in 8-bit images ----

// 8-bit only: the palette index of the colour (0 when absent) goes under every white mask pixel.
void bmpMaskToIndex8(TBitmap& image, const TBitmap& mask, TColor color);
// Frees a palette entry (merging the two closest when none is unused), moves it to index 0
// with the transparent colour (clNone: the smallest value not in the palette) and puts index 0
// under the mask; the other indices are kept pointing at their colours. index becomes 0. Only
// 8-bit images with a palette are handled (index is then left unchanged for the others).
void bmpMakeTransparentIndex8(TBitmap& image, const TBitmap& mask, int& index,
                              TColor transparentColor);
// Finds or makes a palette entry of the colour and puts it under every white mask pixel.
void bmpPutMaskColorIndex8(TBitmap& image, const TBitmap& mask, TColor color);

// ---- 32-bit helpers ----

// color becomes 24-bit of the source's size with its B, G, R; invertedFound tells whether
// some pixel is 0x00FFFFFF.
void bmpSplitColor24(const TBitmap& source, TBitmap& color, bool& invertedFound);
// color becomes 24-bit with B, G, R; alpha (already 24-bit of the source's size) takes the
// alpha in all three bytes. The flags: some alpha above 0, some alpha below 255.
void bmpSplitColorAlpha(const TBitmap& source, TBitmap& color, TBitmap& alpha, bool& anyNonZero,
                        bool& anyNotOpaque);
// dest becomes 32-bit of the colour's size: B, G, R from the 24-bit colour, alpha from the
// first byte of the alpha image's pixel, or 255 without one.
void bmpJoinColorAlpha(TBitmap& dest, const TBitmap& color, const TBitmap* alpha);
// dest becomes 24-bit of the source's size; the first byte of each pixel takes the alpha.
void bmpAlphaToGray24(const TBitmap& source, TBitmap& dest);
// dest becomes 24-bit of the source's size: grey 255 where the pixel is 0x00FFFFFF, 0
// elsewhere; any tells whether one was found.
void bmpInvertedPixelsMask(const TBitmap& source, TBitmap& dest, bool& any);
// gray is brought to 24 bits and to dest's size; every dest pixel whose grey pixel has
// B + G + R above 3 x threshold becomes 0x00FFFFFF.
void bmpRestoreInvertedPixels(TBitmap& gray, TBitmap& dest, int threshold);
// The selector of bmpSetChannel: the alpha byte (the only channel supported).
inline constexpr int ChannelAlpha = 3;
// gray (8-bit) is brought to dest's size; its values become the alpha bytes, then every pixel
// equal to 0x00FFFFFF becomes 0. Other selectors leave dest unchanged.
void bmpSetChannel(TBitmap& dest, TBitmap& gray, int channel);
// 32-bit only: when every alpha is 0 every alpha becomes 255.
void bmpOpaqueIfNoAlpha(TBitmap& image);
// 32-bit only: pixels with alpha 0 become 0.
void bmpClearTransparent32(TBitmap& image);
// 32-bit only: pixels equal to 0x00FFFFFF become 0.
void ClearWhiteTransparent32(TBitmap& image);

// ---- Transparency from colours and renderings ----

// Nothing for clNone; every pixel whose R, G, B equal the colour's (ColorToRGB; alpha ignored)
// becomes 0 and white in the mask.
void bmpColorToTransparent32Mask(TColor color, TBitmap& image, TBitmap& mask);
void bmpColorToTransparent32(TBitmap& image, TColor color);
// 32-bit images: bmpColorToTransparent32Mask; others (nothing for clNone): the matching pixels
// become black and white in the mask.
void bmpColorToTransparent(TColor color, TBitmap& image, TBitmap& mask);
// The mask takes the size and black; every pixel whose three bytes differ between the two
// 24-bit renderings becomes black in onBlack and white in the mask.
void bmpMaskFromDifference(TBitmap& onBlack, const TBitmap& onWhite, TBitmap& mask);
// dest becomes 32-bit of a's size (unless it is b): equal pixels copied with alpha 255,
// differing ones 0 (allEqual then false).
void bmpMergeEqual32(const TBitmap& a, const TBitmap& b, TBitmap& dest, bool& allEqual);
// Renders a vector picture into a 32-bit dest of width x height (0: the picture's own size)
// with alpha, from 8 x 8 samples per pixel drawn on black and on white.
void RenderMetafile32(TGraphic& metafile, TBitmap& dest, int width, int height);
