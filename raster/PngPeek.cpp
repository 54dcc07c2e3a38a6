/*
 * Walks the chunks of PNG data in memory until it meets the header chunk, then reads fields at
 * fixed offsets from that chunk's first byte. Width, height and bits per pixel all go through
 * FindPngIHDR, which checks that 21 bytes are present from there, so the getters index without a
 * size check of their own. Nothing is remembered between calls, so each getter walks the data
 * again.
 */
#include "raster/PngPeek.h"

#include <cstring>

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kChunkHeader = 8;  // length and type
constexpr size_t kIhdrData = 13;

int32_t HeaderValue(const uint8_t* data, size_t size, size_t offset) {
  const uint8_t* ihdr = FindPngIHDR(data, size);
  if (!ihdr) return 0;
  const uint32_t v = ReadBigEndian32(ihdr + offset);
  return v > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(v);
}

}  // namespace

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

const uint8_t* FindPngIHDR(const uint8_t* data, size_t size) {
  if (!data || size < sizeof(kPngSignature) ||
      std::memcmp(data, kPngSignature, sizeof(kPngSignature)) != 0)
    return nullptr;
  uint64_t offset = sizeof(kPngSignature);
  while (offset + kChunkHeader <= size) {
    const uint8_t* chunk = data + offset;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return nullptr;
    if (std::memcmp(chunk + 4, "IHDR", 4) == 0)
      return offset + kChunkHeader + kIhdrData <= size ? chunk : nullptr;
    // The 12 covers length, type and the checksum after the data. Adding in 64 bits keeps a length
    // near 2^32 from wrapping, so offset always grows and the loop ends.
    offset += 12 + uint64_t{ReadBigEndian32(chunk)};
  }
  return nullptr;
}

int32_t GetPngWidth(const uint8_t* data, size_t size) { return HeaderValue(data, size, 8); }

int32_t GetPngHeight(const uint8_t* data, size_t size) { return HeaderValue(data, size, 12); }

int32_t GetPngBitsPerPixel(const uint8_t* data, size_t size) {
  const uint8_t* ihdr = FindPngIHDR(data, size);
  if (!ihdr) return 0;
  // Depth follows length, type, width and height, four bytes each.
  const int depth = ihdr[16];
  const int type = ihdr[17];
  switch (type) {
    case 0:
      if (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) return depth;
      break;
    case 2:
      if (depth == 8 || depth == 16) return 3 * depth;
      break;
    case 3:
      if (depth == 1 || depth == 2 || depth == 4 || depth == 8) return depth;
      break;
    case 4:
      if (depth == 8 || depth == 16) return 2 * depth;
      break;
    case 6:
      if (depth == 8 || depth == 16) return 4 * depth;
      break;
    default: break;
  }
  return depth + 256 * type;
}
