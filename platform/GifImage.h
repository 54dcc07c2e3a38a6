// GIF pictures over giflib: the logical screen, the colour maps and every frame with its
// graphic control data, read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodecSupport.h"

namespace GifMessages {
inline constexpr const char* Invalid = "Invalid image";
inline constexpr const char* NotIndexed = "GIF frames need a bitmap with a palette";
}  // namespace GifMessages

struct TGIFFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<TColor> ColorMap;  // the local colour map; empty when the frame has none
  bool HasControl = false;       // has a graphic control extension
  int Disposal = 0;              // 0 unspecified, 1 keep, 2 background, 3 previous
  int Delay = 0;                 // hundredths of a second
  int TransparentIndex = -1;     // -1: none
  std::vector<uint8_t> Pixels;   // Width * Height indices, rows top to bottom (de-interlaced)
  std::vector<std::string> Comments;  // comment extensions before the frame, in order
};

class TGIFImage : public TGraphic {
public:
  TGIFImage() = default;

  // Loads refuse a logical screen or frame side above SideLimit, and stop decoding (raising
  // EInvalidGraphic when no frame is complete) at a frame larger than the screen (or 65536
  // pixels on smaller screens) or than the rest of the file can encode, and when the frames'
  // pixels together pass MaxPixels or the frames MaxFrames.
  int SideLimit = CodecMaxSide;
  int64_t MaxPixels = int64_t{1} << 26;
  int MaxFrames = 20000;

  int ScreenWidth = 0, ScreenHeight = 0;
  int BackgroundIndex = 0;
  std::vector<TColor> GlobalColorMap;  // empty when the file has none
  std::vector<TGIFFrame> Frames;
  // Writes the looping extension (endless) also for a single frame.
  bool Looping = false;

  int Width() const override { return ScreenWidth; }
  int Height() const override { return ScreenHeight; }
  void SetWidth(int width) override { ScreenWidth = width; }
  void SetHeight(int height) override { ScreenHeight = height; }
  bool Empty() const override { return Frames.empty(); }

  // Frame 0 over what the canvas holds, its transparent pixels left out.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // The frame alone at its place on the logical screen as pf32bit; pixels outside the frame and
  // transparent ones have alpha 0.
  void RenderFrame(int index, TBitmap& dest) const;

  // Reads a GIF. A file that breaks off after one or more whole frames keeps those frames;
  // bad data before the first frame raises EInvalidGraphic GifMessages::Invalid.
  void LoadFromStream(TStream& stream) override;
  void LoadFromMemory(const uint8_t* data, size_t size);
  // Writes GIF89a: the global colour map, a looping extension when there are several frames or
  // Looping is set, then each frame with its control extension, its comments and its local
  // colour map.
  void SaveToStream(TStream& stream) override;

  // Adds a frame from a pf1bit, pf4bit or pf8bit bitmap and an optional mask (white pixels
  // transparent) at left, top; the logical screen grows to hold it. The first frame's palette
  // becomes the global colour map; a frame with another palette gets a local one. Transparent
  // pixels take an index that no opaque pixel uses (a palette entry is added when there is room).
  void AddFrame(const TBitmap& bitmap, const TBitmap* mask, int left = 0, int top = 0,
                int delay = 0, int disposal = 0);

  void Assign(const TPersistent* source) override;
  const char* ClassName() const override { return "TGIFImage"; }
};
