// Width, height and bits per pixel of PNG data in memory, read from its header chunk without
// decoding. Nothing here reads past the given size or raises.
#pragma once

#include <cstddef>
#include <cstdint>

// The 32-bit big-endian number at p.
uint32_t ReadBigEndian32(const uint8_t* p);

// The first byte of the "IHDR" chunk, whose 13 data bytes lie inside the data; nullptr when
// the signature is wrong, an "IEND" chunk comes first or the data ends before the header does.
const uint8_t* FindPngIHDR(const uint8_t* data, size_t size);

// The header's width and height; 0 without a header or for a value above 2^31 - 1.
int32_t GetPngWidth(const uint8_t* data, size_t size);
int32_t GetPngHeight(const uint8_t* data, size_t size);
// Bits per pixel from bit depth and colour type (depth + 256 * colour type for pairs the PNG
// format does not define); 0 without a header.
int32_t GetPngBitsPerPixel(const uint8_t* data, size_t size);
