// Small pixel helpers shared by the raster implementation files; not part of the library's
// interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Graphics.h"

// A 32-bit pixel at any alignment, in memory order (B, G, R, A from the low byte up).
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Bytes 0 and 2 exchanged, byte 3 cleared: a pixel's colour bytes as a TColor and back.
inline uint32_t SwapRB(uint32_t v) {
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The rect cut to the bitmap (may come out empty).
inline TRect ClipToBitmap(const TRect& r, const TBitmap& bitmap) {
  return TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, bitmap.Width()),
               std::min(r.Bottom, bitmap.Height())};
}

inline bool Is32(const TBitmap& b) { return b.PixelFormat() == pf32bit; }
// Rows of B, G, R: pf24bit and the formats stored like it (pfDevice, pfCustom).
inline bool Is24(const TBitmap& b) { return b.BitsPerPixel() == 24; }

// The bitmap to read from when writing into dest: the source itself, or, when dest is the
// source, a copy of it held in `copy`.
inline const TBitmap& SourceApartFrom(const TBitmap& source, const TBitmap& dest,
                                      std::unique_ptr<TBitmap>& copy) {
  if (&source != &dest) return source;
  copy = std::make_unique<TBitmap>();
  copy->Assign(&source);
  return *copy;
}
