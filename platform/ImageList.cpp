/*
 * Cuts strips into cells of the list's size and stores each as its own 32-bit bitmap, with the
 * mask colour turned into alpha 0. Callers get borrowed pointers to these bitmaps, which end when
 * the list is cleared or resized. Changes are reported through OnChange after the list is
 * complete.
 */
#include "platform/ImageList.h"

#include <algorithm>
#include <cstring>

// Sides of at least 1 keep the division in AddMasked defined.
TImageList::TImageList(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)) {}

void TImageList::SetSize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  images_.clear();
  Changed();
}

void TImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  Changed();
}

int TImageList::AddMasked(const TBitmap& strip, TColor maskColor) {
  if (strip.Empty()) return -1;
  // A strip 70 wide with cells of 16 gives 4 images; the last 6 columns are dropped.
  const int count = strip.Width() / width_;
  if (count == 0) return -1;
  const int first = Count();
  const bool keepAlpha = strip.PixelFormat() == pf32bit;
  const TColor key = maskColor & 0xFFFFFF;
  const int rows = std::min(height_, strip.Height());
  for (int n = 0; n < count; ++n) {
    auto image = std::make_unique<TBitmap>(width_, height_, pf32bit);
    // Rows that a lower strip does not reach stay transparent.
    std::memset(image->Bits(), 0, static_cast<size_t>(image->BufferSize()));
    for (int y = 0; y < rows; ++y) {
      uint8_t* out = image->ScanLine(y);
      const uint8_t* in = strip.ScanLine(y);
      for (int x = 0; x < width_; ++x) {
        const int sx = n * width_ + x;
        TColor c;
        uint8_t alpha = 255;
        if (keepAlpha) {
          const uint8_t* p = in + sx * 4;
          c = static_cast<TColor>(p[2] | p[1] << 8 | p[0] << 16);
          alpha = p[3];
        } else if (strip.PixelFormat() == pf24bit) {
          const uint8_t* p = in + sx * 3;
          c = static_cast<TColor>(p[2] | p[1] << 8 | p[0] << 16);
        } else {
          c = strip.PixelColor(sx, y) & 0xFFFFFF;
        }
        // The mask colour wins even over a 32-bit strip's own alpha.
        if (c == key) alpha = 0;
        uint8_t* p = out + x * 4;
        p[0] = alpha ? static_cast<uint8_t>(c >> 16) : 0;
        p[1] = alpha ? static_cast<uint8_t>(c >> 8) : 0;
        p[2] = alpha ? static_cast<uint8_t>(c) : 0;
        p[3] = alpha;
      }
    }
    images_.push_back(std::move(image));
  }
  Changed();
  return first;
}

const TBitmap* TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return images_[static_cast<size_t>(index)].get();
}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
}
