// Between the icon model and the writers: the check and repair of transparency as it is
// stored, the 8-bit image with its transparent area in a background colour, and the JPEG, GIF,
// PSD, XPM and XBM savers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

class TAdvancedIcon;
class TBitmap;
class TGIFImage;
class TSubIcon;

// True when every image stores its transparent area cleanly (PNG-stored images are not
// looked at): an 8-bit image with transparent pixels has black in its palette; no transparent
// pixel of a 4- or 24-bit image has a colour other than black or white; a 32-bit image that
// has colour has some alpha.
bool IconTransparencyIsClean(const TAdvancedIcon& icon);
// Repairs every image the check fails, in place: 8-bit images are rebuilt through 32 bits
// with a new palette and mask, 4- and 24-bit ones get black under their transparent pixels,
// 32-bit ones without alpha become opaque. A rebuilt image keeps its place, its hot spot and
// its packed flag.
void FixIconTransparency(TAdvancedIcon& icon);

// colour becomes the image's colour bitmap with its transparent pixels in the background
// colour: through a palette entry of that colour (found, or made by merging the two closest),
// or, for clNone, a palette that already holds it or an image without transparent pixels, the
// image drawn over the background.
void DrawSubIconOnBackground(const TSubIcon& image, TBitmap& colour, TColor background);

// The image the single-image savers write for a negative index: the one that best fits
// 255 x 255. Raises EListError for an index (or an icon) without an image.
const TSubIcon& ImageForExport(const TAdvancedIcon& icon, int index);

// A PSD document: the composite is the image for export drawn over white (24-bit unless it is
// 32-bit), then every image, in order, is a layer at (0, 0) whose transparency is its mask.
void SaveIconAsPsdFile(const TAdvancedIcon& icon, const std::string& file);
// One image as an XPM file named after the file (no folder, no extension): alpha below the
// threshold is transparent.
void SaveSubIconAsXpmFile(const TAdvancedIcon& icon, int index, int threshold,
                          const std::string& file);
// One image in black and white as an XBM file (and its FILE.mask) named after the file. The
// hot spot is x in the low 16 bits and y in the high 16 bits; a negative low half (read as a
// signed number) writes none.
void SaveSubIconAsXbmFile(const TAdvancedIcon& icon, int index, int32_t hotSpot,
                          const std::string& file);

// The bitmap as a JPEG file of that quality (1..100); when that fails, once more at quality 70,
// whose failure reaches the caller.
void SaveBitmapAsJpegFile(const TBitmap& bitmap, int quality, const std::string& file);
// gif becomes a one-frame picture of the image. A 32-bit image is opaque where its alpha is
// above the threshold; other images keep their mask (dropped when nothing is transparent).
// With transparency: up to 4 bits as they are, 8 bits with a palette entry freed for it at index
// 0, deeper ones reduced to 255 colours; without: deeper than 8 bits reduced to 256 colours.
void SubIconToGif(const TSubIcon& image, int threshold, TGIFImage& gif);
