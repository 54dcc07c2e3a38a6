// The 40 stored bytes of a DIB header (little-endian) to and from BITMAPINFOHEADER, shared by the
// icon image readers and writers; not part of the library's interface.
#pragma once

#include <cstdint>

#include "platform/Streams.h"
#include "raster/BitmapAccess.h"

// p must hold 40 bytes.
inline BITMAPINFOHEADER DecodeDibHeader(const uint8_t* p) {
  BITMAPINFOHEADER h;
  h.biSize = GetLE32(p);
  h.biWidth = static_cast<int32_t>(GetLE32(p + 4));
  h.biHeight = static_cast<int32_t>(GetLE32(p + 8));
  h.biPlanes = GetLE16(p + 12);
  h.biBitCount = GetLE16(p + 14);
  h.biCompression = GetLE32(p + 16);
  h.biSizeImage = GetLE32(p + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(GetLE32(p + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(GetLE32(p + 28));
  h.biClrUsed = GetLE32(p + 32);
  h.biClrImportant = GetLE32(p + 36);
  return h;
}

inline void EncodeDibHeader(const BITMAPINFOHEADER& h, uint8_t* p) {
  PutLE32(p, h.biSize);
  PutLE32(p + 4, static_cast<uint32_t>(h.biWidth));
  PutLE32(p + 8, static_cast<uint32_t>(h.biHeight));
  PutLE16(p + 12, h.biPlanes);
  PutLE16(p + 14, h.biBitCount);
  PutLE32(p + 16, h.biCompression);
  PutLE32(p + 20, h.biSizeImage);
  PutLE32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  PutLE32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  PutLE32(p + 32, h.biClrUsed);
  PutLE32(p + 36, h.biClrImportant);
}
