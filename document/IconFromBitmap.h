// Images from a colour bitmap and a mask (or a 32-bit bitmap with alpha), the private icon
// clipboard format with copy and paste, and the best image of an icon drawn into a picture.
// Masks are 1-bit bitmaps of the colour bitmap's size: white marks a transparent or inverted
// pixel, black an opaque one; their rows become the AND rows of the image data.
#pragma once

#include <cstdint>

#include "platform/Types.h"

class TAdvancedIcon;
class TBitmap;
class TGraphic;
class TPNGImage;
class TPersistent;
class TStream;
class TSubIconList;

// The private clipboard format: an ICO file with one image. Registered at start-up by
// RegisterIconClipboardFormat (0 before that).
inline constexpr const char* IconClipboardFormatName = "application/x-tessaly-icon";
extern uint32_t IconClipboardFormat;
void RegisterIconClipboardFormat();

// Appends one image made from Graphic and Mask (null or of width 0: none). A pf32bit graphic
// without a mask gets one from its alpha (white where alpha <= Fill); the AND rows of any other
// graphic without a mask are bytes of the value Fill.
void AddFromBitmap(TSubIconList& List, TGraphic* Graphic, TBitmap* Mask, int Fill);
// Reads a PNG from the stream. An 8-bit RGB or RGB+alpha one (no tRNS, not interlaced, sides
// up to MaxSide) is decoded straight into the data of one appended image, the same image as
// AddFromBitmap gives for its bitmap and the mask of SplitToColorAndMask (true). Any other PNG
// is loaded into Fallback and nothing is appended (false). Errors of the PNG class pass.
bool AddFromPngRows(TSubIconList& List, TStream& Stream, TPNGImage& Fallback, int MaxSide);
// Appends one image made from a DIB at the stream position (header, colour masks, colour
// table, bits) and the raw AND rows of MaskStream, or rows of bytes Fill without one.
// Available is the number of colour-stream bytes after the 14-byte file header. Raises
// EInvalidGraphic "Bitmap image is not valid" for a DIB that is not valid.
void AddFromDIB(TSubIconList& List, TStream& ColorStream, TStream* MaskStream, uint8_t Fill,
                int64_t Available);

// Empties the clipboard and places Preview as a bitmap and the image of Colour and Mask in the
// private format.
void CopyBitmapsToClipboard(TBitmap* Preview, TBitmap* Colour, TBitmap* Mask);
// The private format, else PNG data, else a bitmap into the given bitmaps (each may be null);
// false when none of them is there.
bool PasteClipboardToBitmaps(TBitmap* Preview, TBitmap* Colour, TBitmap* Mask,
                             TColor Background);
// A bitmap, the private format, a vector picture or PNG data is on the clipboard.
bool CanPasteIconImage();
// The size and depth of the image a paste would give; false (all 0) when there is none.
bool GetClipboardImageSize(int& W, int& H, int& Bpp);

// The best image of Icon for (W, H, Bpp) drawn into a new bitmap of its own size over
// Background, then assigned to Picture.
void AssignIconToPicture(TPersistent& Picture, TAdvancedIcon& Icon, int W, int H, int Bpp,
                         TColor Background);
