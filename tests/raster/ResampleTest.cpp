#include <gtest/gtest.h>

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/MaskAlpha.h"
#include "raster/Resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// Pixels are raw values: 0x00RRGGBB for 24-bit, 0xAARRGGBB for 32-bit, row by row from the top.
using Pixels = std::vector<uint32_t>;

std::unique_ptr<TBitmap> MakeBitmap(int w, int h, TPixelFormat format, const Pixels& pixels) {
  auto b = std::make_unique<TBitmap>(w, h, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetRawPixel(x, y, pixels[static_cast<size_t>(y) * w + x]);
  return b;
}

Pixels Read(const TBitmap& b) {
  Pixels p;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) p.push_back(b.RawPixel(x, y));
  return p;
}

Pixels RandomPixels(int count, uint32_t seed, bool withAlpha) {
  std::mt19937 rng(seed);
  Pixels p(static_cast<size_t>(count));
  for (auto& v : p) {
    v = rng() & 0xFFFFFF;
    if (withAlpha) {
      const uint32_t kind = rng() % 4;  // opaque, transparent and partial alpha all occur
      const uint32_t a = kind == 0 ? 0 : (kind == 1 ? rng() % 256 : 255);
      v |= a << 24;
    }
  }
  return p;
}

// ---- A literal reading of the one-pass arithmetic, for comparison with the fast engine ----

struct RefPair {
  int index;
  int weight;
};

std::vector<std::vector<RefPair>> RefContributors(int n, int m, int filter) {
  const TResampleFilter& f = ResampleFilters[filter];
  const double scale = (n == 1 || m == 1) ? double(m) / n : double(m - 1) / (n - 1);
  std::vector<std::vector<RefPair>> lists(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    const double centre = i / scale;
    const double window = scale >= 1 ? f.Support : f.Support / scale;
    for (int j = int(std::floor(centre - window)); j <= int(std::ceil(centre + window)); ++j) {
      const int w = scale >= 1 ? int(Round(f.Kernel(centre - j) * 256))
                               : int(Round(f.Kernel((centre - j) * scale) * 256 * scale));
      if (w == 0) continue;
      int index = j < 0 ? -j : (j >= n ? 2 * n - j - 1 : j);
      index = std::max(0, std::min(n - 1, index));
      lists[i].push_back({index, w});
    }
    // A shrink so strong that every weight rounds to 0 keeps the nearest pixel.
    if (lists[i].empty()) lists[i].push_back({std::clamp(int(Round(centre)), 0, n - 1), 256});
  }
  return lists;
}

int RefOut(int t, int s) {
  if (s != 0) return std::max(0, std::min(255, t / s));
  return int(std::min<uint32_t>(uint32_t(t) >> 8, 255));
}

// One pass over lines of samples: plain weights, or weights scaled by each sample's alpha
// (alpha given), in which case the weighted alpha comes back in *alphaOut.
std::vector<std::array<int, 3>> RefLine(const std::vector<std::array<int, 3>>& in,
                                        const std::vector<int>* alpha, int m, int filter,
                                        std::vector<int>* alphaOut) {
  const auto lists = RefContributors(int(in.size()), m, filter);
  std::vector<std::array<int, 3>> out(static_cast<size_t>(m));
  if (alphaOut) alphaOut->assign(static_cast<size_t>(m), 0);
  for (int i = 0; i < m; ++i) {
    int s = 0, ta = 0;
    std::array<int, 3> t = {0, 0, 0};
    for (const RefPair& p : lists[i]) {
      const int v = alpha ? (*alpha)[p.index] * p.weight / 255 : p.weight;
      s += v;
      for (int c = 0; c < 3; ++c) t[c] += v * in[p.index][c];
      if (alpha) ta += v * (*alpha)[p.index];
    }
    for (int c = 0; c < 3; ++c) out[i][c] = RefOut(t[c], s);
    if (alphaOut) (*alphaOut)[i] = RefOut(ta, s);
  }
  return out;
}

// Both passes: colour (B, G, R of the pixels) with plain or alpha weights. Returns packed
// 0xAARRGGBB with the weighted alpha (or 0 for plain weights).
Pixels RefResample(const Pixels& src, int w, int h, int W, int H, int filter, bool weighted) {
  std::vector<std::vector<std::array<int, 3>>> work(static_cast<size_t>(h));
  std::vector<std::vector<int>> workAlpha(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    std::vector<std::array<int, 3>> line;
    std::vector<int> alpha;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[size_t(y) * w + x];
      line.push_back({int(p & 255), int((p >> 8) & 255), int((p >> 16) & 255)});
      alpha.push_back(int(p >> 24));
    }
    work[y] = RefLine(line, weighted ? &alpha : nullptr, W, filter, &workAlpha[y]);
  }
  Pixels out(size_t(W) * H);
  for (int x = 0; x < W; ++x) {
    std::vector<std::array<int, 3>> line;
    std::vector<int> alpha;
    for (int y = 0; y < h; ++y) {
      line.push_back(work[y][x]);
      alpha.push_back(workAlpha[y][x]);
    }
    std::vector<int> alphaOut;
    const auto col = RefLine(line, weighted ? &alpha : nullptr, H, filter, &alphaOut);
    for (int y = 0; y < H; ++y)
      out[size_t(y) * W + x] = (weighted ? uint32_t(alphaOut[y]) << 24 : 0) |
                               uint32_t(col[y][2]) << 16 | uint32_t(col[y][1]) << 8 |
                               uint32_t(col[y][0]);
  }
  return out;
}

// The alpha bytes moved into the colour's place (B = G = R = alpha), as an alpha image holds them.
Pixels AlphaAsGrey(const Pixels& src) {
  Pixels g;
  for (uint32_t p : src) g.push_back((p >> 24) * 0x010101);
  return g;
}

Pixels Colours(const Pixels& src) {
  Pixels c;
  for (uint32_t p : src) c.push_back(p & 0xFFFFFF);
  return c;
}

constexpr int kInterpolating[] = {1, 2, 5, 7, 8};

}  // namespace

TEST(ResampleFilters, TableNamesAndKernels) {
  struct Row {
    const char* name;
    double support;
    double at0, atHalf, at125;
  };
  const Row rows[] = {
      {"None", 0.0, 0, 0, 0},
      {"Triangle", 1.0, 1.0, 0.5, 0.0},
      {"Hermite", 1.0, 1.0, 0.5, 0.0},
      {"Bell", 1.5, 0.75, 0.5, 0.03125},
      {"BSpline", 2.0, 2.0 / 3.0, 0.47916666666666663, 0.0703125},
      {"Lanczos3", 3.0, 1.0, 0.6079271018540265, -0.13287101836506404},
      {"Mitchell", 2.0, 0.8888888888888888, 0.5347222222222222, -0.023437500000000295},
      {"Nearest", 1.0, 1.0, 1.0, 0.0},
      {"Linear", 1.0, 1.0, 0.5, 0.0},
  };
  for (int f = 0; f < ResampleFilterCount; ++f) {
    SCOPED_TRACE(f);
    EXPECT_STREQ(ResampleFilters[f].Name, rows[f].name);
    EXPECT_EQ(ResampleFilters[f].Support, rows[f].support);
    if (f == 0) {
      EXPECT_EQ(ResampleFilters[f].Kernel, nullptr);
      continue;
    }
    EXPECT_DOUBLE_EQ(ResampleFilters[f].Kernel(0.0), rows[f].at0);
    EXPECT_DOUBLE_EQ(ResampleFilters[f].Kernel(-0.5), f == 7 ? 0.0 : rows[f].atHalf);
    EXPECT_DOUBLE_EQ(ResampleFilters[f].Kernel(0.5), rows[f].atHalf);
    EXPECT_DOUBLE_EQ(ResampleFilters[f].Kernel(1.25), rows[f].at125);
  }
}

TEST(ResampleContributors, PinnedLists) {
  using L = std::vector<std::vector<std::pair<int, int>>>;
  struct Case {
    int n, m, filter;
    L expected;
  };
  const Case cases[] = {
      // Enlarging black-white by one: the middle output halves.
      {2, 3, 1, {{{0, 256}}, {{0, 128}, {1, 128}}, {{1, 256}}}},
      // Shrinking with Bell, mirrored at both edges.
      {5, 3, 3,
       {{{2, 16}, {1, 64}, {0, 96}, {1, 64}, {2, 16}},
        {{0, 16}, {1, 64}, {2, 96}, {3, 64}, {4, 16}},
        {{2, 16}, {3, 64}, {4, 96}, {4, 64}, {3, 16}}}},
      // A shrink by more than 512: every output keeps its nearest pixel at full weight.
      {1100, 2, 5, {{{0, 256}}, {{1099, 256}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const auto lists = ResampleContributors(c.n, c.m, c.filter);
    L got;
    for (const auto& list : lists) {
      got.emplace_back();
      for (const TContributor& p : list) got.back().emplace_back(p.Index, p.Weight);
    }
    EXPECT_EQ(got, c.expected);
  }
  // Lanczos3 shrinking 9 to 4 (scale 3/8): an output centred on a source pixel weighs it
  // Round(256 x 3/8) = 96.
  const auto lanczos = ResampleContributors(9, 4, 5);
  ASSERT_EQ(lanczos.size(), 4u);
  for (int i : {0, 3}) {
    int centre = 0;
    for (const TContributor& p : lanczos[i])
      if (p.Index == (i == 0 ? 0 : 8) && p.Weight == 96) ++centre;
    EXPECT_EQ(centre, 1) << i;
  }
  EXPECT_TRUE(ResampleContributors(4, 4, 0).empty());
  EXPECT_TRUE(ResampleContributors(0, 4, 1).empty());

  // The extreme shrink keeps the end pixels instead of turning black.
  Pixels ramp;
  for (int x = 0; x < 1100; ++x) ramp.push_back(uint32_t(x % 256) * 0x010101);
  auto row = MakeBitmap(1100, 1, pf24bit, ramp);
  TBitmap two(2, 1, pf24bit);
  ResampleRGB(*row, two, 5);
  EXPECT_EQ(Read(two), (Pixels{0x000000, ramp[1099]}));
}

TEST(ResampleRGB, RowsPerFilter) {
  const Pixels src4 = {0xFF0A00, 0x0014FF, 0x80FA28, 0x4005C8};
  const Pixels src7 = {0x000000, 0xFFFFFF, 0xFF8000, 0xC81E5A, 0x0000FF, 0x63F00C, 0x808080};
  struct Case {
    int filter;
    Pixels enlarged;  // 4 -> 7
    Pixels shrunk;    // 7 -> 4
    uint32_t single;  // 4 -> 1
  };
  const Case cases[] = {
      {1, {0xFF0A00, 0x7F0F7F, 0x0014FF, 0x408793, 0x80FA28, 0x607F78, 0x4005C8},
       {0x7F7F7F, 0xF18756, 0x4A4399, 0x789C63}, 0x674982},
      {2, {0xFF0A00, 0x7F0F7F, 0x0014FF, 0x408793, 0x80FA28, 0x607F78, 0x4005C8},
       {0x7F7F7F, 0xF18756, 0x4A4399, 0x789C63}, 0x644985},
      {3, {0xBF0C3F, 0x7F0F7F, 0x2F2FC4, 0x408793, 0x68BE56, 0x607F78, 0x4823B4},
       {0x9F8F7F, 0xD17766, 0x625381, 0x6E9B63}, 0x5E4A8C},
      {4, {0xA90D55, 0x7D1380, 0x4038B0, 0x438291, 0x5FAA66, 0x5D7B7C, 0x4A2DAD},
       {0xA88F7C, 0xC6746A, 0x6B5A7C, 0x6B9666}, 0x5C498D},
      {5, {0xFF0A00, 0x8F0079, 0x0014FF, 0x24A4A4, 0x80FA28, 0x769F55, 0x4005C8},
       {0x839D8F, 0xF67759, 0x443B8B, 0x7DB256}, 0x674F80},
      {6, {0xE30B1B, 0x83067E, 0x1420E5, 0x398F96, 0x75E03C, 0x648770, 0x4312BF},
       {0x8F8D84, 0xE47C5E, 0x53488A, 0x74A060}, 0x614B87},
      {7, {0xFF0A00, 0xFF0A00, 0x0014FF, 0x0014FF, 0x80FA28, 0x80FA28, 0x4005C8},
       {0x7F7F7F, 0xFFBF7F, 0x640FAC, 0x71B846}, 0x5F4B89},
      {8, {0xFF0A00, 0x7F0F7F, 0x0014FF, 0x408793, 0x80FA28, 0x607F78, 0x4005C8},
       {0x7F7F7F, 0xF18756, 0x4A4399, 0x789C63}, 0x674982},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ResampleFilters[c.filter].Name);
    auto s4 = MakeBitmap(4, 1, pf24bit, src4);
    auto s7 = MakeBitmap(7, 1, pf24bit, src7);
    TBitmap enlarged(7, 1, pf24bit), shrunk(4, 1, pf24bit), single(1, 1, pf32bit);
    ResampleRGB(*s4, enlarged, c.filter);
    ResampleRGB(*s7, shrunk, c.filter);
    ResampleRGB(*s4, single, c.filter);
    EXPECT_EQ(Read(enlarged), c.enlarged);
    EXPECT_EQ(Read(shrunk), c.shrunk);
    EXPECT_EQ(single.PixelFormat(), pf24bit);
    EXPECT_EQ(Read(single), Pixels{c.single});
  }
  // A 1 x 1 source, and filter 0, are stretched.
  for (int filter = 0; filter < ResampleFilterCount; ++filter) {
    auto one = MakeBitmap(1, 1, pf24bit, {0x123456});
    TBitmap out(3, 2, pf24bit);
    ResampleRGB(*one, out, filter);
    EXPECT_EQ(Read(out), Pixels(6, 0x123456)) << filter;
  }
  auto s4 = MakeBitmap(4, 1, pf24bit, src4);
  TBitmap out(8, 1, pf24bit);
  ResampleRGB(*s4, out, 0);
  EXPECT_EQ(Read(out), (Pixels{0xFF0A00, 0xFF0A00, 0x0014FF, 0x0014FF, 0x80FA28, 0x80FA28,
                               0x4005C8, 0x4005C8}));
}

TEST(ResampleRGB, BlackWhiteAndScaleOne) {
  auto bw = MakeBitmap(2, 1, pf24bit, {0x000000, 0xFFFFFF});
  TBitmap three(3, 1, pf24bit);
  ResampleRGB(*bw, three, 1);
  EXPECT_EQ(Read(three), (Pixels{0x000000, 0x7F7F7F, 0xFFFFFF}));

  const Pixels random = RandomPixels(100, 7, false);
  for (int filter : kInterpolating) {
    auto src = MakeBitmap(10, 10, pf24bit, random);
    TBitmap out(10, 10, pf24bit);
    ResampleRGB(*src, out, filter);
    EXPECT_EQ(Read(out), random) << filter;
    ResampleRGB(*src, *src, filter);  // in place
    EXPECT_EQ(Read(*src), random) << filter;
  }
}

TEST(ResampleRGB, UnsupportedInputsLeftAlone) {
  auto src32 = MakeBitmap(4, 4, pf32bit, Pixels(16, 0xFF102030));
  auto src24 = MakeBitmap(4, 4, pf24bit, Pixels(16, 0x102030));
  TBitmap empty24;
  empty24.SetPixelFormat(pf24bit);
  struct Case {
    TBitmap* source;
    int filter;
  };
  const Case cases[] = {{src32.get(), 1}, {src24.get(), 9}, {src24.get(), -1}, {&empty24, 1}};
  for (const Case& c : cases) {
    TBitmap dest(3, 3, pf8bit);
    ResampleRGB(*c.source, dest, c.filter);
    EXPECT_EQ(dest.PixelFormat(), pf8bit);
  }
  TBitmap zero(0, 3, pf8bit);
  ResampleRGB(*src24, zero, 1);
  EXPECT_EQ(zero.PixelFormat(), pf8bit);

  // The alpha resamplers take filters 1 .. 8 and a matching alpha image only.
  auto alpha = MakeBitmap(4, 4, pf24bit, Pixels(16, 0x808080));
  auto small = MakeBitmap(3, 4, pf24bit, Pixels(12, 0x808080));
  for (int filter : {0, 9}) {
    TBitmap dest(3, 3, pf8bit);
    ResampleRGBWithAlpha(*src24, *alpha, dest, filter);
    ResampleAlpha(*alpha, dest, filter);
    EXPECT_EQ(dest.PixelFormat(), pf8bit);
  }
  TBitmap dest(3, 3, pf8bit);
  ResampleRGBWithAlpha(*src24, *small, dest, 1);
  EXPECT_EQ(dest.PixelFormat(), pf8bit);
}

// The engine's shortcuts (opaque rows and chunks, cached rows, divisions by multiplication)
// give exactly the arithmetic of the plain two passes.
TEST(ResampleEngine, MatchesPlainArithmetic) {
  struct Size {
    int w, h, W, H;
  };
  const Size sizes[] = {{5, 4, 9, 7},   {9, 7, 4, 3},  {70, 5, 150, 9}, {150, 9, 70, 4},
                        {3, 11, 8, 2},  {1, 3, 5, 6},  {40, 19, 131, 45}};
  uint32_t seed = 1;
  for (const Size& s : sizes) {
    Pixels src = RandomPixels(s.w * s.h, seed++, true);
    // Opaque rows, a fully transparent row, and an opaque left part, next to mixed pixels.
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        uint32_t& p = src[size_t(y) * s.w + x];
        if (y == 0 || (y > 8 && x < s.w / 2)) p |= 0xFF000000;
        if (y == 2) p &= 0x00FFFFFF;
      }
    auto color = MakeBitmap(s.w, s.h, pf24bit, Colours(src));
    auto alpha = MakeBitmap(s.w, s.h, pf24bit, AlphaAsGrey(src));
    auto source32 = MakeBitmap(s.w, s.h, pf32bit, src);
    for (int filter = 1; filter < ResampleFilterCount; ++filter) {
      SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " -> " << s.W << "x" << s.H
                                      << " filter " << filter);
      const Pixels plain = RefResample(Colours(src), s.w, s.h, s.W, s.H, filter, false);
      const Pixels weighted = RefResample(src, s.w, s.h, s.W, s.H, filter, true);
      const Pixels alphaOnly = RefResample(AlphaAsGrey(src), s.w, s.h, s.W, s.H, filter, false);

      TBitmap rgb(s.W, s.H, pf24bit);
      ResampleRGB(*color, rgb, filter);
      EXPECT_EQ(Read(rgb), plain);

      TBitmap both(s.W, s.H, pf24bit);
      ResampleRGBWithAlpha(*color, *alpha, both, filter);
      EXPECT_EQ(both.PixelFormat(), pf32bit);
      EXPECT_EQ(Read(both), weighted);

      ResampleAlpha(*alpha, both, filter);
      Pixels expected;
      for (size_t i = 0; i < weighted.size(); ++i) {
        uint32_t v = (weighted[i] & 0xFFFFFF) | ((alphaOnly[i] & 0xFF) << 24);
        expected.push_back(v);
      }
      EXPECT_EQ(Read(both), expected);

      if (s.w > 1 || s.h > 1) {
        TBitmap r32(s.W, s.H, pf32bit);
        Resample32(*source32, r32, filter);
        for (uint32_t& v : expected)
          if (v == 0x00FFFFFF) v = 0;
        EXPECT_EQ(Read(r32), expected);
      }
    }
  }
}

TEST(Resample32, AlphaEdgePerFilter) {
  // Opaque blue-ish, transparent red, half-transparent green: the red never shows.
  const Pixels src = {0xFF2040F0, 0xFF2040F0, 0x00FF0000, 0x8000C000};
  const std::vector<std::pair<int, Pixels>> cases = {
      {1, {0xFF2040F0, 0xFF2040F0, 0xFF2040F0, 0x7F2040F0, 0x00000000, 0x4000C000, 0x8000C000}},
      {2, {0xFF2040F0, 0xFF2040F0, 0xFF2040F0, 0x7F2040F0, 0x00000000, 0x4000C000, 0x8000C000}},
      {3, {0xFF2040F0, 0xFF2040F0, 0xDF2040F0, 0x7F2040F0, 0x2F156AA0, 0x4000C000, 0x7000C000}},
      {4, {0xFF2040F0, 0xFA2040F0, 0xD42040F0, 0x821F41EC, 0x40156AA1, 0x4402B611, 0x6A00C000}},
      {5, {0xFF2040F0, 0xFF1F41ED, 0xFF2040F0, 0x702330FF, 0x00000000, 0x1F00FF00, 0x8000C000}},
      {6, {0xFF2040F0, 0xFF2040F0, 0xF12040F0, 0x7B213BF7, 0x14156AA0, 0x3700D400, 0x7900C000}},
      {7, {0xFF2040F0, 0xFF2040F0, 0xFF2040F0, 0xFF2040F0, 0x00000000, 0x00000000, 0x8000C000}},
      {8, {0xFF2040F0, 0xFF2040F0, 0xFF2040F0, 0x7F2040F0, 0x00000000, 0x4000C000, 0x8000C000}},
  };
  for (const auto& [filter, expected] : cases) {
    auto source = MakeBitmap(4, 1, pf32bit, src);
    TBitmap dest(7, 1, pf24bit);
    Resample32(*source, dest, filter);
    EXPECT_EQ(dest.PixelFormat(), pf32bit);
    EXPECT_EQ(Read(dest), expected) << ResampleFilters[filter].Name;
  }
  // Filter 0 and a 1 x 1 source stretch all four bytes; the same size copies.
  auto source = MakeBitmap(4, 1, pf32bit, src);
  TBitmap stretched(2, 1, pf32bit);
  Resample32(*source, stretched, 0);
  EXPECT_EQ(Read(stretched), (Pixels{0xFF2040F0, 0x00FF0000}));
  auto one = MakeBitmap(1, 1, pf32bit, {0x80FFFFFF});
  TBitmap grown(2, 2, pf32bit);
  Resample32(*one, grown, 5);
  EXPECT_EQ(Read(grown), Pixels(4, 0x80FFFFFF));
  TBitmap same(4, 1, pf24bit);
  Resample32(*source, same, 6);
  EXPECT_EQ(Read(same), src);
}

TEST(SmartResample, SameSizeEmptyAndTransparent) {
  const Pixels random = RandomPixels(100, 3, true);
  auto src = MakeBitmap(10, 10, pf32bit, random);
  for (int filter = 0; filter < ResampleFilterCount; ++filter) {
    TBitmap dest(10, 10, pf24bit);
    SmartResample(*src, dest, filter);
    EXPECT_EQ(dest.PixelFormat(), pf32bit);
    EXPECT_EQ(Read(dest), random) << filter;
  }

  TBitmap empty;
  TBitmap dest(3, 2, pf24bit);
  SmartResample(empty, dest, 5);
  EXPECT_EQ(dest.PixelFormat(), pf32bit);
  EXPECT_EQ(Read(dest), Pixels(6, 0));

  // Fully transparent sources stay fully transparent, at every filter and size.
  for (int filter = 1; filter < ResampleFilterCount; ++filter) {
    auto clear = MakeBitmap(6, 5, pf32bit, Pixels(30, 0x00336699));
    for (auto [W, H] : {std::pair{13, 11}, {3, 2}, {1, 7}, {9, 1}}) {
      TBitmap out(W, H, pf32bit);
      SmartResample(*clear, out, filter);
      EXPECT_EQ(Read(out), Pixels(size_t(W) * H, 0)) << filter << " " << W << "x" << H;
    }
  }
}

// The narrow cases go through work images two pixels wide or high, or end in the stretch.
TEST(SmartResample, NarrowSizeLadder) {
  const int filter = 5;
  auto column = MakeBitmap(1, 20, pf32bit, RandomPixels(20, 11, true));
  auto row = MakeBitmap(20, 1, pf32bit, RandomPixels(20, 12, true));
  auto block = MakeBitmap(6, 5, pf32bit, RandomPixels(30, 13, true));

  auto doubledColumn = std::make_unique<TBitmap>(2, 20, pf32bit);
  auto doubledRow = std::make_unique<TBitmap>(20, 2, pf32bit);
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 2; ++k) {
      doubledColumn->SetRawPixel(k, i, column->RawPixel(0, i));
      doubledRow->SetRawPixel(i, k, row->RawPixel(i, 0));
    }
  }
  auto stretched = [](TBitmap& source, int W, int H) {
    TBitmap out(W, H, pf32bit);
    out.Canvas()->StretchBlt(0, 0, W, H, *source.Canvas(), 0, 0, source.Width(),
                             source.Height(), cmSrcCopy);
    return Read(out);
  };
  auto smart = [&](TBitmap& source, int W, int H) {
    TBitmap out(W, H, pf32bit);
    SmartResample(source, out, filter);
    EXPECT_EQ(out.Width(), W);
    EXPECT_EQ(out.Height(), H);
    return Read(out);
  };
  auto leftColumn = [](const Pixels& p, int W, int H) {
    Pixels c;
    for (int y = 0; y < H; ++y) c.push_back(p[size_t(y) * W]);
    return c;
  };

  // 1 x 20 -> 1 x 40 is 2 x 20 -> 2 x 40 cut to its left column; and the same with rows.
  EXPECT_EQ(smart(*column, 1, 40), leftColumn(smart(*doubledColumn, 2, 40), 2, 40));
  const Pixels rows = smart(*doubledRow, 33, 2);
  EXPECT_EQ(smart(*row, 33, 1), Pixels(rows.begin(), rows.begin() + 33));
  // W = 1: first to w x H, then stretched; with h = H straight to the stretch.
  {
    TBitmap tall(6, 9, pf32bit);
    SmartResample(*block, tall, filter);
    EXPECT_EQ(smart(*block, 1, 9), stretched(tall, 1, 9));
    EXPECT_EQ(smart(*block, 1, 5), stretched(*block, 1, 5));
  }
  // H = 1: first to W x h, then stretched; with w = W straight to the stretch.
  {
    TBitmap wide(10, 5, pf32bit);
    SmartResample(*block, wide, filter);
    EXPECT_EQ(smart(*block, 10, 1), stretched(wide, 10, 1));
    EXPECT_EQ(smart(*block, 6, 1), stretched(*block, 6, 1));
  }
  // A 1 x 1 source and filter 0 are stretched.
  auto one = MakeBitmap(1, 1, pf32bit, {0x7F102030});
  EXPECT_EQ(smart(*one, 3, 4), Pixels(12, 0x7F102030));
  TBitmap byStretch(9, 7, pf32bit);
  SmartResample(*block, byStretch, 0);
  EXPECT_EQ(Read(byStretch), stretched(*block, 9, 7));
}

TEST(GetBorderAlpha, BandsAndRefusals) {
  // 64 x 8: d = 3; alpha 10 on the left band, 20 right, 40 on the top rows, 80 bottom.
  Pixels p(64 * 8, 0xFF000000);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t a = 255;
      if (y < 3) a = 40;
      if (y >= 5) a = 80;
      if (x < 3) a = 10;
      if (x >= 61) a = 20;
      p[size_t(y) * 64 + x] = a << 24;
    }
  auto b = MakeBitmap(64, 8, pf32bit, p);
  int l = -1, t = -1, r = -1, bo = -1;
  ASSERT_TRUE(GetBorderAlpha(*b, l, t, r, bo));
  EXPECT_EQ(l, 10);
  EXPECT_EQ(r, 20);
  EXPECT_EQ(t, (58 * 40 + 3 * 10 + 3 * 20) / 64);
  EXPECT_EQ(bo, (58 * 80 + 3 * 10 + 3 * 20) / 64);

  // 163 x 4 gives d = 6, deeper than the image: the top and bottom bands are its 4 rows.
  auto flat = MakeBitmap(163, 4, pf32bit, Pixels(163 * 4, 0x64000000));
  ASSERT_TRUE(GetBorderAlpha(*flat, l, t, r, bo));
  EXPECT_EQ(t, 100);
  EXPECT_EQ(bo, 100);
  EXPECT_EQ(l, 100);

  struct Refused {
    int w, h;
    TPixelFormat format;
  };
  for (const Refused& c : {Refused{3, 8, pf32bit}, Refused{8, 3, pf32bit},
                           Refused{8, 8, pf24bit}, Refused{164, 4, pf32bit},
                           Refused{4, 164, pf32bit}}) {
    TBitmap refused(c.w, c.h, c.format);
    l = t = r = bo = -1;
    EXPECT_FALSE(GetBorderAlpha(refused, l, t, r, bo)) << c.w << "x" << c.h;
    EXPECT_EQ(l, -1);
  }
}

namespace {

// 64 x 64: an opaque square on a soft shadow fading outwards, with an inverted pixel patch.
std::unique_ptr<TBitmap> SoftShadowImage(bool withInverted) {
  auto b = std::make_unique<TBitmap>(64, 64, pf32bit);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int edge = std::min({x, y, 63 - x, 63 - y});
      uint32_t v = edge >= 16 ? 0xFF3080C0 : (uint32_t(edge * 8) << 24);
      if (withInverted && x >= 24 && x < 32 && y >= 24 && y < 32) v = 0x00FFFFFF;
      b->SetRawPixel(x, y, v);
    }
  return b;
}

// The direct path by hand: colour weighted by alpha, plain alpha, generated whites cleared,
// inverted pixels put back where the resampled mask is mostly white.
Pixels DirectByHand(TBitmap& source, int W, int H, int filter) {
  TBitmap color, alpha, mask;
  bool inverted = false, any = false;
  bmpSplitColor24(source, color, inverted);
  bmpAlphaToGray24(source, alpha);
  TBitmap out(W, H, pf32bit);
  ResampleRGBWithAlpha(color, alpha, out, filter);
  ResampleAlpha(alpha, out, filter);
  if (!inverted) {
    ClearWhiteTransparent32(out);
  } else {
    bmpInvertedPixelsMask(source, mask, any);
    TBitmap scaled(W, H, pf24bit);
    ResampleRGB(mask, scaled, filter);
    bmpRestoreInvertedPixels(scaled, out, 127);
  }
  return Read(out);
}

}  // namespace

TEST(SmartResample, PaddedPathForSoftBorders) {
  for (bool withInverted : {false, true}) {
    SCOPED_TRACE(withInverted);
    auto source = SoftShadowImage(withInverted);
    int l, t, r, b;
    ASSERT_TRUE(GetBorderAlpha(*source, l, t, r, b));
    EXPECT_GE(std::max({l, t, r, b}), 1);
    EXPECT_LE(std::max({l, t, r, b}), 230);

    // px = py = Round(30 x 32 / 64) = 15: the 124 x 124 padded image goes to 62 x 62 and the
    // middle 32 x 32 is kept.
    TBitmap padded;
    bmpSetSize32Fill(padded, 124, 124, 0);
    bmpPut32(*source, padded, 30, 30);
    const Pixels full = DirectByHand(padded, 62, 62, 5);
    Pixels expected;
    for (int y = 15; y < 47; ++y)
      for (int x = 15; x < 47; ++x) expected.push_back(full[size_t(y) * 62 + x]);

    TBitmap dest(32, 32, pf32bit);
    SmartResample(*source, dest, 5);
    EXPECT_EQ(Read(dest), expected);
    EXPECT_NE(Read(dest), DirectByHand(*source, 32, 32, 5));
    if (withInverted) {
      // The 8 x 8 patch at 24 .. 31 lands on 12 .. 15 of the half-size result.
      for (int y = 10; y < 18; ++y)
        for (int x = 10; x < 18; ++x) {
          const bool inside = x >= 12 && x < 16 && y >= 12 && y < 16;
          EXPECT_EQ(dest.RawPixel(x, y) == 0x00FFFFFF, inside) << x << "," << y;
        }
    }
  }
}

TEST(SmartResample, InvertedAndGeneratedWhites) {
  // Opaque everywhere (no soft border), a 4 x 4 inverted block at (4, 4) of a 12 x 12 image.
  auto source = std::make_unique<TBitmap>(12, 12, pf32bit);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      source->SetRawPixel(x, y, (x >= 4 && x < 8 && y >= 4 && y < 8) ? 0x00FFFFFF : 0xFF204060);
  for (int filter = 1; filter < ResampleFilterCount; ++filter) {
    TBitmap dest(23, 23, pf32bit);
    SmartResample(*source, dest, filter);
    EXPECT_EQ(Read(dest), DirectByHand(*source, 23, 23, filter)) << filter;
    EXPECT_EQ(dest.RawPixel(11, 11), 0x00FFFFFFu) << filter;
    EXPECT_EQ(dest.RawPixel(2, 2), 0xFF204060u) << filter;
  }
  // Without inverted pixels, the whites at alpha 0 that filtering makes (Lanczos3's negative
  // lobes around one opaque white pixel on transparent black) become 0.
  Pixels lone(16, 0);
  lone[0] = 0xFFFFFFFF;
  auto white = MakeBitmap(4, 4, pf32bit, lone);
  TBitmap color, alpha;
  bool inverted = true;
  bmpSplitColor24(*white, color, inverted);
  bmpAlphaToGray24(*white, alpha);
  TBitmap unclean(7, 7, pf32bit);
  ResampleRGBWithAlpha(color, alpha, unclean, 5);
  ResampleAlpha(alpha, unclean, 5);
  Pixels expected = Read(unclean);
  int whites = 0;
  for (uint32_t& v : expected)
    if (v == 0x00FFFFFF) {
      v = 0;
      ++whites;
    }
  EXPECT_GT(whites, 0);
  TBitmap dest(7, 7, pf32bit);
  Resample32(*white, dest, 5);
  EXPECT_EQ(Read(dest), expected);
}

TEST(DrawBitmapOnDC, FilteredAndResampled) {
  // Half-transparent white over a black canvas with a white background gives white; without
  // a background it blends over the canvas.
  auto image = MakeBitmap(2, 2, pf32bit, Pixels(4, 0x80FFFFFF));
  {
    TBitmap canvas(6, 6, pf24bit);
    bmpFill(canvas, clBlack);
    DrawBitmapOnDCFiltered(*image, *canvas.Canvas(), 1, 1, 4, 4, clWhite, 1);
    EXPECT_EQ(canvas.RawPixel(0, 0), 0u);
    EXPECT_EQ(canvas.RawPixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(canvas.RawPixel(4, 4), 0xFFFFFFu);
    EXPECT_EQ(canvas.RawPixel(5, 5), 0u);
  }
  {
    TBitmap canvas(6, 6, pf24bit);
    bmpFill(canvas, clBlack);
    DrawBitmapOnDCResampled(*image, *canvas.Canvas(), 1, 1, 4, 4, 1, clNone);
    EXPECT_EQ(canvas.RawPixel(2, 2), 0x808080u);
    EXPECT_EQ(canvas.RawPixel(5, 5), 0u);
  }
  {
    TBitmap canvas(6, 6, pf24bit);
    bmpFill(canvas, clBlack);
    DrawBitmapOnDCResampled(*image, *canvas.Canvas(), 0, 0, 3, 3, 5, clRed);
    EXPECT_EQ(canvas.RawPixel(1, 1), 0xFF8080u);
  }
  // 24-bit pictures are copied at their size and resampled otherwise.
  auto row = MakeBitmap(2, 1, pf24bit, {0x000000, 0xFFFFFF});
  TBitmap canvas(4, 2, pf24bit);
  bmpFill(canvas, clBlue);
  DrawBitmapOnDCResampled(*row, *canvas.Canvas(), 0, 0, 2, 1, 1, clNone);
  DrawBitmapOnDCResampled(*row, *canvas.Canvas(), 0, 1, 3, 1, 1, clNone);
  EXPECT_EQ(Read(canvas), (Pixels{0x000000, 0xFFFFFF, 0x0000FF, 0x0000FF, 0x000000, 0x7F7F7F,
                                  0xFFFFFF, 0x0000FF}));
}
