/*
 * Tells whether a GIF holds more than one image, and turns a decoded GIF into full-screen frames
 * with masks. IsAnimatedGifFile only walks the block structure, without decoding pixels.
 * ExtractGifFrames draws each frame onto one canvas that lasts through the loop, copies the canvas
 * into an item, and then applies the frame's disposal to prepare the canvas for the next. Frame
 * order therefore matters, since every item depends on what the earlier ones left behind.
 */
#include "document/GifFrames.h"

#include <algorithm>
#include <cstring>

#include "platform/GifImage.h"
#include "platform/Streams.h"

namespace {

// Items larger than this in total (screen pixels times frames) are not made.
constexpr int64_t kMaxItemPixels = int64_t{1} << 26;

// Skips the data sub-blocks that follow an extension label or an image's code size.
void SkipSubBlocks(TByteReader& in) {
  for (;;) {
    const uint8_t n = in.U8();
    if (n == 0) return;
    in.Skip(n);
  }
}

void SkipColorTable(TByteReader& in, uint8_t flags) {
  // Three bytes per entry and 2 to the power of the low bits plus 1 entries: flags 0x87 skip 768
  // bytes, 0x80 skip 6. Without the high bit there is no table.
  if (flags & 0x80) in.Skip(size_t{3} << ((flags & 7) + 1));
}

// The next byte that is not 0; -1 at the end.
int NextNonZero(TByteReader& in) {
  while (!in.AtEnd()) {
    const uint8_t b = in.U8();
    if (b != 0) return b;
  }
  return -1;
}

// One sub-image: the extensions before it and the image itself.
void SkipSubImage(TByteReader& in) {
  for (;;) {
    const uint8_t b = in.U8();
    if (b == 0x21) {
      in.U8();
      SkipSubBlocks(in);
    } else if (b == 0x2C) {
      // Passes the position and size of the image; the flags byte after them tells whether a local
      // colour table follows.
      in.Skip(8);
      SkipColorTable(in, in.U8());
      in.U8();
      SkipSubBlocks(in);
      return;
    } else if (b != 0) {
      // Zero bytes between blocks are tolerated; anything else, the trailer 0x3B included, goes to
      // Fail.
      in.Fail();
    }
  }
}

// Three parallel arrays of width times height, written together. Both index and rgb are kept up to
// date, and the item format decides which one is read.
struct Canvas {
  int width, height;
  std::vector<uint8_t> index;   // the colour index of each pixel (8-bit items)
  std::vector<uint32_t> rgb;    // 0x00RRGGBB of each pixel (24-bit items)
  std::vector<uint8_t> clear;   // 1 where no frame shows a pixel

  // The rectangle is clipped to the canvas, with Right and Bottom exclusive, so a frame reaching
  // past the screen is harmless.
  void Fill(const TRect& r, int value, uint32_t colour, bool transparent) {
    for (int y = std::max(0, r.Top); y < std::min(height, r.Bottom); ++y)
      for (int x = std::max(0, r.Left); x < std::min(width, r.Right); ++x) {
        const size_t i = static_cast<size_t>(y) * width + x;
        index[i] = static_cast<uint8_t>(value);
        rgb[i] = colour;
        clear[i] = transparent;
      }
  }
};

// TColor keeps red in its low byte, so 0x0000FF becomes 0xFF0000. An index outside the map gives
// black.
uint32_t MapColour(const std::vector<TColor>& map, int index) {
  if (index < 0 || index >= static_cast<int>(map.size())) return 0;
  const TColor c = map[static_cast<size_t>(index)];
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

bool IsAnimatedGifFile(const std::string& fileName) {
  try {
    TMemoryStream file;
    file.LoadFromFile(fileName);
    TByteReader in(file.Memory(), static_cast<size_t>(file.Size()));
    const uint8_t* signature = in.Bytes(6);
    if (std::memcmp(signature, "GIF", 3) != 0) return false;
    in.Skip(4);
    const uint8_t flags = in.U8();
    in.Skip(2);
    SkipColorTable(in, flags);
    const int first = NextNonZero(in);
    if (first < 0 || first == 0x3B) return false;
    if (first == 0x21 || first == 0x2C) {
      // Steps back so that SkipSubImage reads the block's first byte itself.
      in.Seek(in.Position() - 1);
      SkipSubImage(in);
    }
    const int next = NextNonZero(in);
    // Any block but the trailer counts as more to show, even an extension; a file that simply ends
    // after its first image does not.
    return next >= 0 && next != 0x3B;
  } catch (const Exception&) {
    return false;
  }
}

bool ExtractGifFrames(const TGIFImage* gif, TFrameItemList* list) {
  if (gif == nullptr || list == nullptr || gif->Frames.empty()) return false;
  try {
    const int w = gif->ScreenWidth, h = gif->ScreenHeight;
    if (w < 1 || h < 1) return false;
    const std::vector<TColor>& global = gif->GlobalColorMap;
    // One local colour map in any frame with an area makes all items 24-bit, because their indices
    // no longer share the global palette. Otherwise all are 8-bit.
    bool anyLocal = false;
    for (const TGIFFrame& f : gif->Frames) {
      if (f.Width == 0 || f.Height == 0) continue;
      anyLocal |= !f.ColorMap.empty();
    }
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    Canvas canvas{w, h, std::vector<uint8_t>(n), std::vector<uint32_t>(n), std::vector<uint8_t>(n)};
    const TRect screen{0, 0, w, h};
    const int background = global.empty() ? 0 : gif->BackgroundIndex;
    canvas.Fill(screen, background, MapColour(global, background), false);
    std::vector<uint8_t> mask(n, 0);
    // Both values carry over to later frames without a control block, where they still steer
    // disposal 2. The key used while drawing does not carry over.
    int transparentIndex = 0;
    bool transparency = false;
    Canvas previous = canvas;
    int64_t madePixels = 0;
    for (size_t k = 0; k < gif->Frames.size(); ++k) {
      const TGIFFrame& frame = gif->Frames[k];
      if (frame.HasControl) {
        transparency = frame.TransparentIndex >= 0;
        if (transparency) transparentIndex = frame.TransparentIndex;
        // A transparent first frame starts from an entirely clear screen, not the background
        // colour.
        if (k == 0 && transparency)
          canvas.Fill(screen, transparentIndex, MapColour(global, transparentIndex), true);
      }
      // An empty frame makes no item, though its control block has already taken effect above.
      if (frame.Width == 0 || frame.Height == 0) continue;
      madePixels += static_cast<int64_t>(n);
      // On a 1024 by 1024 screen 64 frames fit and the 65th fails. Items appended before that stay
      // in the list although the result is false.
      if (madePixels > kMaxItemPixels) return false;
      const std::vector<TColor>& map = frame.ColorMap.empty() ? global : frame.ColorMap;
      // -1 matches no pixel byte, so a frame without a control block is drawn in full.
      const int key = frame.HasControl ? frame.TransparentIndex : -1;
      for (int y = 0; y < frame.Height; ++y) {
        const int sy = frame.Top + y;
        if (sy >= h) break;
        const uint8_t* src = frame.Pixels.data() + static_cast<size_t>(y) * frame.Width;
        for (int x = 0; x < frame.Width; ++x) {
          const int sx = frame.Left + x;
          if (sx >= w) break;
          if (src[x] == key) continue;
          const size_t i = static_cast<size_t>(sy) * w + sx;
          canvas.index[i] = src[x];
          canvas.rgb[i] = MapColour(map, src[x]);
          canvas.clear[i] = 0;
        }
      }
      // The mask follows what the screen shows, also after a frame without transparency.
      for (size_t i = 0; i < n; ++i) mask[i] = canvas.clear[i] ? 255 : 0;
      auto item = std::make_unique<TFrameItem>();
      item->Image = std::make_unique<TBitmap>();
      item->Mask = std::make_unique<TBitmap>();
      std::vector<uint8_t> pixels(static_cast<size_t>(DibStride(w, anyLocal ? 24 : 8) * h));
      std::vector<uint8_t> maskRows(static_cast<size_t>(DibStride(w, 8) * h));
      const size_t imageStride = static_cast<size_t>(DibStride(w, anyLocal ? 24 : 8));
      const size_t maskStride = static_cast<size_t>(DibStride(w, 8));
      for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(h - 1 - y);  // bottom-up storage
        const size_t at = static_cast<size_t>(y) * w;
        std::memcpy(maskRows.data() + row * maskStride, mask.data() + at, static_cast<size_t>(w));
        uint8_t* d = pixels.data() + row * imageStride;
        if (!anyLocal) {
          std::memcpy(d, canvas.index.data() + at, static_cast<size_t>(w));
        } else {
          for (int x = 0; x < w; ++x, d += 3) {
            const uint32_t c = canvas.rgb[at + x];
            // Stored as blue, green, red, the byte order of a 24-bit DIB.
            d[0] = static_cast<uint8_t>(c), d[1] = static_cast<uint8_t>(c >> 8), d[2] = static_cast<uint8_t>(c >> 16);
          }
        }
      }
      std::vector<TColor> palette = global;
      // Padded to 256 entries so that every possible pixel byte has a colour.
      palette.resize(256, clBlack);
      item->Image->SetImage(w, h, anyLocal ? pf24bit : pf8bit, anyLocal ? std::vector<TColor>{} : palette,
                            std::move(pixels));
      std::vector<TColor> greys(256);
      for (uint32_t g = 0; g < 256; ++g) greys[g] = g * 0x010101u;
      item->Mask->SetImage(w, h, pf8bit, std::move(greys), std::move(maskRows));
      item->Delay = frame.HasControl ? frame.Delay : 30;
      list->push_back(std::move(item));
      const TRect area{frame.Left, frame.Top, frame.Left + frame.Width, frame.Top + frame.Height};
      // Runs after the item is stored, so it affects only the frames that follow.
      if (frame.Disposal == 2) {
        if (transparency)
          canvas.Fill(area, transparentIndex, MapColour(global, transparentIndex), true);
        else
          canvas.Fill(area, background, MapColour(global, background), false);
      } else if (frame.Disposal == 3) {
        canvas = previous;
      }
      // Taken after disposal, so it holds what the next frame is drawn over. If that frame has
      // disposal 3, the canvas returns to this state once its item is made.
      previous = canvas;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
