// Small helpers the picture codecs share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

// The bytes from the stream's position to its end (or count bytes when count > 0); a short
// stream raises the read error.
inline std::vector<uint8_t> ReadStreamBytes(TStream& stream, int64_t count = 0) {
  const int64_t n = count > 0 ? count : stream.Remaining();
  std::vector<uint8_t> data(static_cast<size_t>(n > 0 ? n : 0));
  if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  return data;
}

// The 256 greys, entry i = grey i.
inline std::vector<TColor> GrayPalette256() {
  std::vector<TColor> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = i | (i << 8) | (i << 16);
  return palette;
}

// The rows of a decoded picture, laid out as a TBitmap keeps them (bottom-up DIB rows), handed
// over to the bitmap without a copy once complete.
class TCodecImage {
public:
  // Sides outside 1..maxSide raise EInvalidGraphic with the message.
  void Allocate(int64_t width, int64_t height, TPixelFormat format, int maxSide,
                const char* message) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
      throw EInvalidGraphic(message);
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    format_ = format;
    stride_ = static_cast<size_t>(DibStride(width, StorageBitsOf(format)));
    pixels_.assign(stride_ * static_cast<size_t>(height), 0);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Row y, 0 the top.
  uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * stride_; }
  // The bitmap takes the rows; pf8bit pictures without a palette get the 256 greys.
  void MoveInto(TBitmap& bitmap, std::vector<TColor> palette = {}) {
    if (palette.empty() && format_ == pf8bit) palette = GrayPalette256();
    bitmap.SetImage(width_, height_, format_, std::move(palette), std::move(pixels_));
  }

private:
  int width_ = 0, height_ = 0;
  TPixelFormat format_ = pf24bit;
  size_t stride_ = 0;
  std::vector<uint8_t> pixels_;
};

// pf32bit rows whose alpha is 0 everywhere become opaque.
inline void OpaqueIfNoAlpha(TCodecImage& image) {
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width(); ++x)
      if (p[4 * x + 3]) return;
  }
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) p[4 * x + 3] = 255;
  }
}

// Sides the picture codecs accept unless a caller sets its own limit: the program's image limit.
inline constexpr int CodecMaxSide = 5999;
