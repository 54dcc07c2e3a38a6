// Reading every image of an icon the ways the program does.
#pragma once

#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

// Takes one image, then a whole icon, through the size queries, the preview, colour and mask
// extraction and the writers. The results are discarded, so only a failure inside those calls
// shows.
inline void FuzzUseImage(const TSubIcon& image) {
  (void)image.GetWidth();
  (void)image.GetHeight();
  (void)image.GetBitsPerPixel();
  TBitmap preview, colour, mask;
  image.GetBitmaps(&preview, &colour, &mask, 0x00FFFFFF);
  TMemoryStream record;
  image.SaveToStream(record);
}

inline void FuzzUseIcon(const TAdvancedIcon& icon) {
  for (int i = 0; i < icon.Images.Count(); ++i) FuzzUseImage(*icon.Images[i]);
  TMemoryStream out;
  icon.SaveToStream(out);
}
