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

// A bitmap of the size and format whose rows the caller fills; sides outside 1..maxSide raise
// EInvalidGraphic with the message.
inline void NewCodecBitmap(TBitmap& bitmap, int64_t width, int64_t height, TPixelFormat format,
                           int maxSide, const char* message) {
  if (width < 1 || height < 1 || width > maxSide || height > maxSide)
    throw EInvalidGraphic(message);
  const int64_t stride = DibStride(width, StorageBitsOf(format));
  bitmap.SetImage(static_cast<int>(width), static_cast<int>(height), format,
                  format == pf8bit ? GrayPalette256() : std::vector<TColor>{},
                  std::vector<uint8_t>(static_cast<size_t>(stride * height)));
}

// Sides the picture codecs accept unless a caller sets its own limit: the program's image limit.
inline constexpr int CodecMaxSide = 5999;
