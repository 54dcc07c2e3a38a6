// Between the icon model and the writers: the check and repair of transparency as it is
// stored, and the 8-bit image with its transparent area in a background colour.
#pragma once

#include "platform/Types.h"

class TAdvancedIcon;
class TBitmap;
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
