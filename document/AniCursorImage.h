// Animated cursors as pictures: the steps of an ANI file as the frames of an animated GIF.
#pragma once

#include "platform/Colors.h"
#include "platform/GifImage.h"

class TAnimatedCursor;

// Background value for BuildGifFromAnimation that keeps the frames transparent.
inline constexpr TColor AniTransparentBackground = 0x1FFFFFFF;

// Replaces the GIF's frames with one frame per step whose frame has an image (its first image),
// each delayed by the step's rate (jiffies to hundredths) and disposed to the background; the
// first frame loops endlessly and carries the title and artist as comments. With
// AniTransparentBackground the masks become the frames' transparency, otherwise each frame is
// flattened onto the background colour. Frames stop once the GIF holds MaxFrames frames or
// MaxPixels pixels.
void BuildGifFromAnimation(const TAnimatedCursor& Animation, TGIFImage& Image, TColor Background);

class TAniCursorImage : public TGIFImage {
public:
  // Reads an ANI file (the RIFF "ACON" form) and builds the GIF frames from it; writing stores
  // the GIF.
  void LoadFromStream(TStream& Stream) override;
  void Assign(const TPersistent* Source) override;
  const char* ClassName() const override { return "TAniCursorImage"; }

  int StepCount = 0;
  int BitCount = 0;  // of the first frame's first image
  TColor Background = clBtnFace;
};

// "ANI" in the picture-format registry.
void RegisterAniCursorFormat();
