/*
 * Turns a bitmap into an 8-bit one with a palette of at most 256 colours. An image with few enough
 * colours is indexed exactly; otherwise a palette is built from a histogram by splitting boxes of
 * colour cells and refined by k-means passes, and then the pixels are mapped to it, with or
 * without error diffusion. TNearestColorMap serves both the refinement and the mapping; it copies
 * the palette when made, so a changed palette needs a new map. BoxSplitter turns its histogram
 * into cumulative sums once, and the box queries rely on that.
 */
#include "raster/Quantize.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

namespace {

inline TColor PackRgb(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// The source's rows as B, G, R bytes with a pixel step of 3 or 4.
struct PixelRows {
  const TBitmap* bitmap;
  int step;
  const uint8_t* Row(int y) const { return bitmap->ScanLine(y); }
};

// ---- Images with few colours ----

// Colours met so far and their palette indices: an open-addressed table for at most 256 keys.
class ColorIndexTable {
public:
  // At most 256 keys in 1024 slots leave free slots, so a probe for an unknown colour ends. The
  // count must stay a power of two for the wrap mask and match the shift by 22, which leaves 10
  // bits.
  static constexpr uint32_t kSlots = 1024;
  // The index of the colour, adding it when there is room; -1 when the table is full.
  int Find(TColor color, int limit) {
    // Shifted by one so that 0 can mark a free slot; black is stored as 1.
    const uint32_t key = color + 1;
    uint32_t slot = (color * 2654435761u) >> 22;
    for (;;) {
      if (keys_[slot] == key) return values_[slot];
      if (keys_[slot] == 0) break;
      slot = (slot + 1) & (kSlots - 1);
    }
    // Tested only for a new colour: known ones are still found once the limit is reached.
    if (static_cast<int>(colors_.size()) >= limit) return -1;
    keys_[slot] = key;
    values_[slot] = static_cast<uint8_t>(colors_.size());
    colors_.push_back(color);
    return values_[slot];
  }
  const std::vector<TColor>& Colors() const { return colors_; }

private:
  std::array<uint32_t, kSlots> keys_{};
  std::array<uint8_t, kSlots> values_{};
  std::vector<TColor> colors_;
};

// Writes the indices of an image that has at most `limit` colours; false when it has more.
bool MapExactly(const PixelRows& src, int width, int height, int limit, TBitmap& out,
                std::vector<TColor>& palette) {
  ColorIndexTable table;
  // No packed colour has its top byte set, so the first pixel differs and is looked up.
  TColor previous = 0xFFFFFFFF;
  int index = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < width; ++x, s += src.step) {
      const TColor c = PackRgb(s[2], s[1], s[0]);
      if (c != previous) {
        index = table.Find(c, limit);
        if (index < 0) return false;
        previous = c;
      }
      d[x] = static_cast<uint8_t>(index);
    }
  }
  palette = table.Colors();
  return true;
}

// ---- Palette by variance-minimising box splits ----

constexpr int kSide = 33;  // 32 cells of 8 levels per channel, plus the zero plane
constexpr int kCells = kSide * kSide * kSide;

inline int CellIndex(int r, int g, int b) { return (r * kSide + g) * kSide + b; }

struct Moments {
  int64_t w = 0, r = 0, g = 0, b = 0, q = 0;  // count, channel sums, sum of squares
  Moments& operator+=(const Moments& o) {
    w += o.w, r += o.r, g += o.g, b += o.b, q += o.q;
    return *this;
  }
  Moments& operator-=(const Moments& o) {
    w -= o.w, r -= o.r, g -= o.g, b -= o.b, q -= o.q;
    return *this;
  }
};
inline Moments operator+(Moments a, const Moments& b) { return a += b; }
inline Moments operator-(Moments a, const Moments& b) { return a -= b; }

// A box of cells: lower bounds exclusive, upper bounds inclusive.
struct Box {
  int r0, r1, g0, g1, b0, b1;
  int Volume() const { return (r1 - r0) * (g1 - g0) * (b1 - b0); }
};

enum Axis { AxisR, AxisG, AxisB };

class BoxSplitter {
public:
  // Accumulate overwrites the per-cell values, so a caller that still needs them must copy them
  // first.
  explicit BoxSplitter(std::vector<Moments> cells) : m_(std::move(cells)) { Accumulate(); }

  // Up to `count` boxes; fewer when no box can be split any more.
  std::vector<Box> Split(int count) {
    std::vector<Box> boxes(static_cast<size_t>(count));
    std::vector<double> variance(static_cast<size_t>(count), 0.0);
    // Lower bounds are exclusive, so this box spans cells 1..32 on each axis. Writing it needs
    // count to be at least 1.
    boxes[0] = Box{0, kSide - 1, 0, kSide - 1, 0, kSide - 1};
    int made = 1, next = 0;
    while (made < count) {
      // Cut shrinks the first box in place and puts the split-off part in the slot made, which
      // counts only after a success.
      if (Cut(boxes[static_cast<size_t>(next)], boxes[static_cast<size_t>(made)])) {
        variance[static_cast<size_t>(next)] = Variance(boxes[static_cast<size_t>(next)]);
        variance[static_cast<size_t>(made)] = Variance(boxes[static_cast<size_t>(made)]);
        ++made;
      } else {
        // A box that cannot be cut is retired; otherwise it would be picked again and again.
        variance[static_cast<size_t>(next)] = 0.0;
      }
      next = 0;
      for (int k = 1; k < made; ++k)
        if (variance[static_cast<size_t>(k)] > variance[static_cast<size_t>(next)]) next = k;
      if (variance[static_cast<size_t>(next)] <= 0.0) break;
    }
    boxes.resize(static_cast<size_t>(made));
    return boxes;
  }

  Moments Volume(const Box& c) const {
    // Inclusion and exclusion over the eight corners of the cumulative table. For the starting box
    // only the corner at 32, 32, 32 is nonzero, and it holds the whole image.
    return At(c.r1, c.g1, c.b1) - At(c.r1, c.g1, c.b0) - At(c.r1, c.g0, c.b1) +
           At(c.r1, c.g0, c.b0) - At(c.r0, c.g1, c.b1) + At(c.r0, c.g1, c.b0) +
           At(c.r0, c.g0, c.b1) - At(c.r0, c.g0, c.b0);
  }

private:
  const Moments& At(int r, int g, int b) const {
    return m_[static_cast<size_t>(CellIndex(r, g, b))];
  }

  // Cumulative moments: cell (r, g, b) holds the sums over every cell at or below it.
  void Accumulate() {
    // Planes with a zero index stay zero, so a lower bound of 0 needs no special case in the
    // corner sums.
    for (int r = 1; r < kSide; ++r) {
      std::array<Moments, kSide> area{};
      for (int g = 1; g < kSide; ++g) {
        Moments line;
        for (int b = 1; b < kSide; ++b) {
          Moments& cell = m_[static_cast<size_t>(CellIndex(r, g, b))];
          // line sums this row up to b, and area adds up the rows of this r plane; the cell is
          // read here before the cumulative value replaces it.
          line += cell;
          area[static_cast<size_t>(b)] += line;
          cell = m_[static_cast<size_t>(CellIndex(r - 1, g, b))] + area[static_cast<size_t>(b)];
        }
      }
    }
  }

  // The terms of Volume that hold the box's lower bound on the axis.
  Moments Bottom(const Box& c, Axis axis) const {
    // Fixed while a cut position moves, so Maximize computes it once. Added to Top at the box's
    // own upper bound it gives Volume.
    switch (axis) {
      case AxisR:
        return At(c.r0, c.g1, c.b0) + At(c.r0, c.g0, c.b1) - At(c.r0, c.g1, c.b1) -
               At(c.r0, c.g0, c.b0);
      case AxisG:
        return At(c.r1, c.g0, c.b0) + At(c.r0, c.g0, c.b1) - At(c.r1, c.g0, c.b1) -
               At(c.r0, c.g0, c.b0);
      default:
        return At(c.r1, c.g0, c.b0) + At(c.r0, c.g1, c.b0) - At(c.r1, c.g1, c.b0) -
               At(c.r0, c.g0, c.b0);
    }
  }

  // The terms of Volume with the upper bound on the axis moved to pos.
  Moments Top(const Box& c, Axis axis, int pos) const {
    switch (axis) {
      case AxisR:
        return At(pos, c.g1, c.b1) + At(pos, c.g0, c.b0) - At(pos, c.g1, c.b0) -
               At(pos, c.g0, c.b1);
      case AxisG:
        return At(c.r1, pos, c.b1) + At(c.r0, pos, c.b0) - At(c.r1, pos, c.b0) -
               At(c.r0, pos, c.b1);
      default:
        return At(c.r1, c.g1, pos) + At(c.r0, c.g0, pos) - At(c.r1, c.g0, pos) -
               At(c.r0, c.g1, pos);
    }
  }

  static double Spread(const Moments& m) {
    const double r = static_cast<double>(m.r), g = static_cast<double>(m.g),
                 b = static_cast<double>(m.b);
    // Squared length of the sum over the count; the count must not be zero. Red values 10 and 30
    // give 40 * 40 / 2 = 800 together but 100 + 900 = 1000 apart, and the higher total means less
    // variance, because the sum of squares is the same either way.
    return (r * r + g * g + b * b) / static_cast<double>(m.w);
  }

  // The best cut position on the axis (first..last-1) and its score; cut -1 when none.
  double Maximize(const Box& c, Axis axis, int first, int last, int& cut,
                  const Moments& whole) const {
    const Moments base = Bottom(c, axis);
    double best = 0.0;
    cut = -1;
    // Leaving out last keeps a layer of cells on both sides; an axis one cell long gives no
    // position, cut -1 and score 0.
    for (int i = first; i < last; ++i) {
      const Moments half = base + Top(c, axis, i);
      if (half.w == 0) continue;
      const Moments rest = whole - half;
      if (rest.w == 0) continue;
      const double score = Spread(half) + Spread(rest);
      if (score > best) {
        best = score;
        cut = i;
      }
    }
    return best;
  }

  bool Cut(Box& a, Box& b) const {
    const Moments whole = Volume(a);
    int cutR, cutG, cutB;
    const double maxR = Maximize(a, AxisR, a.r0 + 1, a.r1, cutR, whole);
    const double maxG = Maximize(a, AxisG, a.g0 + 1, a.g1, cutG, whole);
    const double maxB = Maximize(a, AxisB, a.b0 + 1, a.b1, cutB, whole);
    Axis axis;
    // Ties go to red, then green. If no axis can be cut the three scores are 0 and this branch is
    // taken, so cutR is the one cut to test; the other branches need a score above 0.
    if (maxR >= maxG && maxR >= maxB) {
      axis = AxisR;
      if (cutR < 0) return false;
    } else if (maxG >= maxR && maxG >= maxB) {
      axis = AxisG;
    } else {
      axis = AxisB;
    }
    // b gets the upper part and a keeps the lower. A red cut at 12 of bounds 0..32 leaves a with
    // cells 1..12 and b with 13..32, without overlap.
    b.r1 = a.r1, b.g1 = a.g1, b.b1 = a.b1;
    switch (axis) {
      case AxisR:
        b.r0 = a.r1 = cutR, b.g0 = a.g0, b.b0 = a.b0;
        break;
      case AxisG:
        b.g0 = a.g1 = cutG, b.r0 = a.r0, b.b0 = a.b0;
        break;
      default:
        b.b0 = a.b1 = cutB, b.r0 = a.r0, b.g0 = a.g0;
        break;
    }
    return true;
  }

  double Variance(const Box& c) const {
    // One cell cannot be cut further, even if its pixels differ, so it must not be picked.
    if (c.Volume() <= 1) return 0.0;
    const Moments m = Volume(c);
    return static_cast<double>(m.q) - Spread(m);
  }

  std::vector<Moments> m_;
};

// ---- Building the palette ----

struct CellSum {
  int64_t w, r, g, b;
};

std::vector<TColor> BuildPalette(const PixelRows& src, int width, int height, int colors) {
  std::vector<Moments> cells(static_cast<size_t>(kCells));
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src.Row(y);
    for (int x = 0; x < width;) {
      const int b = s[0], g = s[1], r = s[2];
      // Runs of one colour are added at once.
      int run = 1;
      const uint8_t* t = s + src.step;
      while (x + run < width && t[0] == b && t[1] == g && t[2] == r) ++run, t += src.step;
      // Eight levels share a cell, offset by one past the zero plane: 0 falls into 1, 200 into 26
      // and 255 into 32.
      Moments& m = cells[static_cast<size_t>(CellIndex((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1))];
      m.w += run;
      m.r += int64_t{r} * run;
      m.g += int64_t{g} * run;
      m.b += int64_t{b} * run;
      m.q += int64_t{r * r + g * g + b * b} * run;
      x += run;
      s = t;
    }
  }
  // Taken before the cells move into the splitter, which replaces them by cumulative sums.
  std::vector<CellSum> used;
  for (const Moments& m : cells)
    if (m.w > 0) used.push_back(CellSum{m.w, m.r, m.g, m.b});

  BoxSplitter splitter(std::move(cells));
  std::vector<TColor> palette;
  for (const Box& box : splitter.Split(colors)) {
    const Moments m = splitter.Volume(box);
    if (m.w <= 0) continue;
    // Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives 4, not 3.
    palette.push_back(PackRgb(static_cast<int>((m.r + m.w / 2) / m.w),
                              static_cast<int>((m.g + m.w / 2) / m.w),
                              static_cast<int>((m.b + m.w / 2) / m.w)));
  }

  // A few weighted k-means passes over the cells' mean colours.
  for (int pass = 0; pass < 3; ++pass) {
    TNearestColorMap finder(palette);
    std::vector<CellSum> sums(palette.size(), CellSum{0, 0, 0, 0});
    for (const CellSum& c : used) {
      const int r = static_cast<int>(c.r / c.w), g = static_cast<int>(c.g / c.w),
                b = static_cast<int>(c.b / c.w);
      CellSum& s = sums[static_cast<size_t>(finder.Find(r, g, b))];
      s.w += c.w, s.r += c.r, s.g += c.g, s.b += c.b;
    }
    bool changed = false;
    for (size_t i = 0; i < palette.size(); ++i) {
      const CellSum& s = sums[i];
      if (s.w == 0) continue;
      const TColor c =
          PackRgb(static_cast<int>((s.r + s.w / 2) / s.w), static_cast<int>((s.g + s.w / 2) / s.w),
                  static_cast<int>((s.b + s.w / 2) / s.w));
      if (c != palette[i]) palette[i] = c, changed = true;
    }
    if (!changed) break;
  }
  return palette;
}

// ---- Mapping ----

void MapNearest(const PixelRows& src, int width, int height, const std::vector<TColor>& palette,
                TBitmap& out) {
  TNearestColorMap cache(palette);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < width; ++x, s += src.step)
      d[x] = static_cast<uint8_t>(cache.Find(s[2], s[1], s[0]));
  }
}

// Floyd-Steinberg error diffusion in serpentine order; errors are kept in sixteenths.
void MapDithered(const PixelRows& src, int width, int height, const std::vector<TColor>& palette,
                 TBitmap& out) {
  TNearestColorMap cache(palette);
  std::vector<int> pr(palette.size()), pg(palette.size()), pb(palette.size());
  for (size_t i = 0; i < palette.size(); ++i)
    pr[i] = GetRValue(palette[i]), pg[i] = GetGValue(palette[i]), pb[i] = GetBValue(palette[i]);
  // Three channels per pixel with one spare pixel on each side.
  const size_t span = (static_cast<size_t>(width) + 2) * 3;
  // The spare pixels take the error pushed past either end of a row, so the spreading needs no
  // bounds test.
  std::vector<int> current(span, 0), below(span, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src.Row(y);
    uint8_t* d = out.ScanLine(y);
    const bool forward = (y & 1) == 0;
    const int dir = forward ? 1 : -1;
    int x = forward ? 0 : width - 1;
    for (int n = 0; n < width; ++n, x += dir) {
      const uint8_t* p = s + static_cast<size_t>(x) * src.step;
      int* e = current.data() + (static_cast<size_t>(x) + 1) * 3;
      // The error is rounded from sixteenths: 24 adds 2 and -24 takes off 1. Clamping keeps the
      // value in the range the colour search indexes by.
      const int r = std::clamp(p[2] + ((e[0] + 8) >> 4), 0, 255);
      const int g = std::clamp(p[1] + ((e[1] + 8) >> 4), 0, 255);
      const int b = std::clamp(p[0] + ((e[2] + 8) >> 4), 0, 255);
      const int index = cache.FindUncached(r, g, b);
      d[x] = static_cast<uint8_t>(index);
      const int er = r - pr[static_cast<size_t>(index)];
      const int eg = g - pg[static_cast<size_t>(index)];
      const int eb = b - pb[static_cast<size_t>(index)];
      int* ahead = e + 3 * dir;
      int* under = below.data() + (static_cast<size_t>(x) + 1) * 3;
      int* underAhead = under + 3 * dir;
      int* underBehind = under - 3 * dir;
      // The weights 7, 3, 5 and 1 add up to 16, so the whole error is handed on: an error of 4
      // sends 28, 12, 20 and 4 sixteenths. Ahead and behind follow dir, which flips on odd rows.
      ahead[0] += 7 * er, ahead[1] += 7 * eg, ahead[2] += 7 * eb;
      underBehind[0] += 3 * er, underBehind[1] += 3 * eg, underBehind[2] += 3 * eb;
      under[0] += 5 * er, under[1] += 5 * eg, under[2] += 5 * eb;
      underAhead[0] += er, underAhead[1] += eg, underAhead[2] += eb;
    }
    // The errors gathered for the next row become current; the used row is cleared because the
    // loop only adds to it.
    std::swap(current, below);
    std::fill(below.begin(), below.end(), 0);
  }
}

}  // namespace

TNearestColorMap::TNearestColorMap(const std::vector<TColor>& palette)
    : cellStart_(static_cast<size_t>(kCellsPerSide * kCellsPerSide * kCellsPerSide), -1),
      keys_(kCacheSlots, 0),
      values_(kCacheSlots, 0) {
  // Entries past 256 are dropped, since an index must fit in a byte.
  for (size_t i = 0; i < palette.size() && i < 256; ++i) {
    red_.push_back(GetRValue(palette[i]));
    green_.push_back(GetGValue(palette[i]));
    blue_.push_back(GetBValue(palette[i]));
  }
}

int TNearestColorMap::Find(int r, int g, int b) {
  const TColor c = PackRgb(r, g, b);
  // A slot holds one colour; a later one with the same slot replaces it. Keys are stored plus one,
  // so 0 means unused.
  const uint32_t slot = (c * 2654435761u) >> (32 - kCacheBits);
  if (keys_[slot] == c + 1) return values_[slot];
  const int index = Search(r, g, b);
  keys_[slot] = c + 1;
  values_[slot] = static_cast<uint8_t>(index);
  return index;
}

// An entry can be nearest to a colour of the cell only when its distance to the cell is at most
// the smallest distance any entry has to the cell's farthest corner from it.
void TNearestColorMap::BuildCell(int cell) {
  const int n = static_cast<int>(red_.size());
  const int size = 1 << kCellShift;
  const int lo[3] = {(cell / (kCellsPerSide * kCellsPerSide)) * size,
                     (cell / kCellsPerSide % kCellsPerSide) * size, (cell % kCellsPerSide) * size};
  const int* channel[3] = {red_.data(), green_.data(), blue_.data()};
  std::array<int, 256> nearest{}, farthest{};
  for (int axis = 0; axis < 3; ++axis) {
    const int a = lo[axis], z = lo[axis] + size - 1;
    const int* v = channel[axis];
    for (int i = 0; i < n; ++i) {
      // For a side of 32..39 and an entry at 50, near is 11 and far is 18; an entry within the
      // side has near 0.
      const int below = std::max(a - v[i], 0), above = std::max(v[i] - z, 0);
      const int near = below + above;
      const int far = std::max(v[i] - a, z - v[i]);
      nearest[static_cast<size_t>(i)] += near * near;
      farthest[static_cast<size_t>(i)] += far * far;
    }
  }
  int bound = 1 << 30;
  for (int i = 0; i < n; ++i) bound = std::min(bound, farthest[static_cast<size_t>(i)]);
  // Candidates in order of their distance to the cell (then of index), so that a search can
  // stop at the first one that lies farther than the best match.
  std::array<uint8_t, 256> order{};
  int count = 0;
  for (int i = 0; i < n; ++i)
    if (nearest[static_cast<size_t>(i)] <= bound)
      order[static_cast<size_t>(count++)] = static_cast<uint8_t>(i);
  std::stable_sort(order.begin(), order.begin() + count,
                   [&](uint8_t x, uint8_t y) { return nearest[x] < nearest[y]; });
  // An offset rather than a pointer, because candidates_ may move as it grows.
  cellStart_[static_cast<size_t>(cell)] = static_cast<int32_t>(candidates_.size());
  // A leading entry carries the number of candidates in its index field.
  candidates_.push_back(Candidate{0, 0, 0, 0, static_cast<int16_t>(count)});
  for (int k = 0; k < count; ++k) {
    const uint8_t i = order[static_cast<size_t>(k)];
    candidates_.push_back(Candidate{nearest[i], static_cast<int16_t>(red_[i]),
                                    static_cast<int16_t>(green_[i]), static_cast<int16_t>(blue_[i]),
                                    static_cast<int16_t>(i)});
  }
}

int TNearestColorMap::Search(int r, int g, int b) {
  if (red_.empty()) return 0;
  const int cell =
      ((r >> kCellShift) * kCellsPerSide + (g >> kCellShift)) * kCellsPerSide + (b >> kCellShift);
  // Cells are built on first use. This must come before the pointer below is taken, since building
  // appends to candidates_.
  if (cellStart_[static_cast<size_t>(cell)] < 0) BuildCell(cell);
  const Candidate* list = candidates_.data() + cellStart_[static_cast<size_t>(cell)];
  const int count = list[0].index;
  int best = 1 << 30, bestIndex = 0;
  for (int k = 1; k <= count; ++k) {
    const Candidate& c = list[k];
    // Strictly farther, so that an equal distance is still compared and the lowest index can win.
    if (c.distance > best) break;
    const int dr = c.r - r, dg = c.g - g, db = c.b - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best || (d == best && c.index < bestIndex)) {
      best = d;
      bestIndex = c.index;
    }
  }
  return bestIndex;
}

std::unique_ptr<TBitmap> QuantizeImage(const TBitmap& source, bool dither, int colors) {
  // At least 1 for the first box of Split, at most 256 for byte indices.
  colors = std::clamp(colors, 1, 256);
  auto out = std::make_unique<TBitmap>();
  out->SetPixelFormat(pf8bit);
  if (source.Empty()) return out;

  const TBitmap* image = &source;
  TBitmap copy;
  if (source.PixelFormat() != pf24bit && source.PixelFormat() != pf32bit) {
    copy.Assign(&source);
    copy.SetPixelFormat(pf24bit);
    image = &copy;
  }
  const int width = image->Width(), height = image->Height();
  const PixelRows rows{image, image->PixelFormat() == pf32bit ? 4 : 3};
  out->SetSize(width, height);

  std::vector<TColor> palette;
  // An exact result skips dithering. On failure the mapping below overwrites the indices already
  // written.
  if (!MapExactly(rows, width, height, colors, *out, palette)) {
    palette = BuildPalette(rows, width, height, colors);
    if (dither)
      MapDithered(rows, width, height, palette, *out);
    else
      MapNearest(rows, width, height, palette, *out);
  }
  out->SetPalette(palette);
  return out;
}
