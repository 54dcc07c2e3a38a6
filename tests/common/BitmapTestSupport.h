// Bitmaps as grids of raw pixel values, for the test programs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"

namespace testsupport {

// Raw pixel values row by row from the top.
using Grid = std::vector<std::vector<uint32_t>>;

// A bitmap of the format holding the grid's raw values; an empty grid gives an empty bitmap.
inline std::unique_ptr<TBitmap> FromGrid(TPixelFormat format, const Grid& g) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  b->SetSize(g.empty() ? 0 : static_cast<int>(g[0].size()), static_cast<int>(g.size()));
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) b->SetRawPixel(x, y, g[y][x]);
  return b;
}

inline Grid ToGrid(const TBitmap& b) {
  Grid g(static_cast<size_t>(b.Height()), std::vector<uint32_t>(static_cast<size_t>(b.Width())));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) g[y][x] = b.RawPixel(x, y);
  return g;
}

}  // namespace testsupport
