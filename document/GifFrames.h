// The frames of animated GIF files as a viewer shows them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

class TGIFImage;

struct TFrameItem {
  // The composed frame: 8-bit with the global colour map, or 24-bit when some frame of the file
  // has a local colour map.
  std::unique_ptr<TBitmap> Image;
  // 8-bit of the same size: 255 where the frame is transparent, 0 elsewhere.
  std::unique_ptr<TBitmap> Mask;
  // Hundredths of a second; 30 for a frame without a graphic control extension.
  int Delay = 30;
};

using TFrameItemList = std::vector<std::unique_ptr<TFrameItem>>;

// Whether the GIF file holds more than one image: after the first image (and the extensions
// before it) anything but the trailer counts. A missing, short or broken file is not animated.
bool IsAnimatedGifFile(const std::string& fileName);

// Appends one item per frame of nonzero size, composed over the logical screen with the
// frames' transparency and disposal (a frame disposed to the background clears its own
// rectangle only); each mask shows which pixels of the composed frame no frame has drawn. False without a GIF, a list or frames; false also when the items would pass
// the memory budget, with the items made so far left in the list.
bool ExtractGifFrames(const TGIFImage* gif, TFrameItemList* list);
