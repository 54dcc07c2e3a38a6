// The 256-colour quantiser: a 24- or 32-bit image (alpha ignored) becomes an 8-bit image with
// a palette of at most the asked number of colours. An image with no more distinct colours than
// that keeps them exactly (palette in order of first appearance, rows from the top). Otherwise
// the palette comes from variance-minimising box splits of a colour histogram, refined by a few
// weighted k-means passes, and every pixel takes its nearest entry (squared RGB distance, first
// on a tie) or, with dithering, is diffused with Floyd-Steinberg error (serpentine rows).
// The result depends only on the pixels and the arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

class TBitmap;

// colors is limited to 1..256. Other formats are read through a 24-bit copy. An empty source
// gives an empty 8-bit bitmap.
std::unique_ptr<TBitmap> QuantizeImage(const TBitmap& source, bool dither, int colors);

// The nearest entry of a palette of up to 256 colours (squared RGB distance, the first entry on
// a tie; 0 for an empty palette), with the answers for recently met colours cached.
class TNearestColorMap {
public:
  explicit TNearestColorMap(const std::vector<TColor>& palette);
  int Find(int r, int g, int b);
  int Find(TColor color) { return Find(GetRValue(color), GetGValue(color), GetBValue(color)); }
  // The same without the cache, for colours that seldom repeat.
  int FindUncached(int r, int g, int b) { return Search(r, g, b); }

private:
  // The colour cube in 16 x 16 x 16 cells; each cell lists the entries that can be nearest to
  // some colour inside it, made on first use.
  static constexpr int kCellShift = 4;
  static constexpr int kCellsPerSide = 256 >> kCellShift;
  static constexpr int kCacheBits = 16;
  static constexpr uint32_t kCacheSlots = 1u << kCacheBits;

  int Search(int r, int g, int b);
  void BuildCell(int cell);

  std::vector<int> red_, green_, blue_;
  std::vector<int32_t> cellStart_;  // -1 until made
  struct Candidate {
    int32_t distance;  // squared distance from the entry to the cell
    int16_t r, g, b;
    int16_t index;  // the entry; in a cell's first item the number of candidates
  };
  std::vector<Candidate> candidates_;
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> values_;
};
