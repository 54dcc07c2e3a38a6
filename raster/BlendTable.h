// The blend table of the over rule: entry da * 256 + sa is the weight (0..255) with which a
// source of alpha sa enters the result when it is laid over a destination of alpha da.
// It is read from "data/blend.dat" beside the program at start-up; without a complete file the
// same weights are computed.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

inline constexpr int BlendTableSize = 65536;

// The weight that makes the over rule the exact over operation of straight alpha:
// 255 * sa / (sa + da - sa * da / 255), rounded half to even. The edges follow the rule itself:
// sa = 255 or da = 0 gives 255, sa = 0 gives 0, da = 255 gives sa.
// Header-only so that the build-time generator needs no library.
inline uint8_t ComputeBlendWeight(int sa, int da) {
  if (sa >= 255 || da <= 0) return 255;
  if (sa <= 0) return 0;
  if (da >= 255) return static_cast<uint8_t>(sa);
  double resultAlpha = sa + da - sa * da / 255.0;
  // nearbyint rounds half to even under the default rounding mode.
  double w = std::nearbyint(255.0 * sa / resultAlpha);
  return static_cast<uint8_t>(w < 0 ? 0 : (w > 255 ? 255 : w));
}

// Fills table[0 .. BlendTableSize - 1], entry da * 256 + sa.
inline void ComputeBlendTable(uint8_t* table) {
  for (int da = 0; da < 256; ++da)
    for (int sa = 0; sa < 256; ++sa) table[da * 256 + sa] = ComputeBlendWeight(sa, da);
}

// Reads the first BlendTableSize bytes of the file into the table. A missing, unreadable or
// short file changes nothing and returns false, except that a table that did not exist yet is
// then computed. Only regular files are opened.
bool LoadBlendTable(const std::string& fileName);
// Start-up: LoadBlendTable of "data/blend.dat" in the program folder.
void BlendTableInit();
// Shutdown: frees the table.
void BlendTableDone();

// True when the current table came from a file.
bool BlendTableLoadedFromFile();

namespace blend_table_detail {
extern const uint8_t* current;
const uint8_t* Ensure();
}  // namespace blend_table_detail

// The table's BlendTableSize bytes; computed on first use when nothing was loaded.
inline const uint8_t* BlendTableData() {
  const uint8_t* table = blend_table_detail::current;
  return table != nullptr ? table : blend_table_detail::Ensure();
}
inline uint8_t BlendWeight(uint8_t sa, uint8_t da) { return BlendTableData()[da * 256 + sa]; }
