/*
 * Checks that colour reduction yields valid, repeatable 8-bit images and that the nearest-entry
 * lookup agrees with an exhaustive search. The helpers build synthetic bitmaps, and the tests pass
 * these through QuantizeImage and inspect the palette, the raw indices or the colours read back. A
 * plain linear search serves as the reference both for undithered output and for TNearestColorMap.
 * Pixel patterns come from fixed seeds or formulas, so no image files are needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "platform/Graphics.h"
#include "raster/Quantize.h"

namespace {

inline TColor Rgb(int r, int g, int b) { return RGB(uint8_t(r), uint8_t(g), uint8_t(b)); }

// Writes the bytes in blue, green, red order. Any format but pf32bit is taken as 3 bytes per
// pixel, so b must be 24-bit or 32-bit; alpha is dropped for 24-bit.
void Put(TBitmap& b, int x, int y, TColor c, uint8_t alpha = 255) {
  uint8_t* p = b.ScanLine(y) + x * (b.PixelFormat() == pf32bit ? 4 : 3);
  p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
  if (b.PixelFormat() == pf32bit) p[3] = alpha;
}

// A picture with thousands of colours: smooth waves plus a fixed pseudo-random jitter.
std::unique_ptr<TBitmap> ManyColors(int w, int h, TPixelFormat format = pf24bit) {
  auto b = std::make_unique<TBitmap>(w, h, format);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      // The generator wraps modulo 2^32. Its upper 16 bits give a jitter of 0 to 8, and the
      // shifted value always fits a non-negative int.
      const int j = int(seed >> 16) % 9;
      Put(*b, x, y,
          Rgb((x * 255 / w + j) % 256, (y * 255 / h + 2 * j) % 256, ((x + y) * 4 + j) % 256));
    }
  return b;
}

// Squared RGB distance without a root, which keeps the ordering. The largest value, 3 * 255 * 255
// = 195075, fits an int.
int Distance(TColor a, TColor b) {
  const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b),
            db = GetBValue(a) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

int BruteNearest(const std::vector<TColor>& palette, TColor c) {
  int best = -1, index = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int d = Distance(palette[i], c);
    // The strict comparison keeps the lowest index among equally near entries. An empty palette
    // leaves index at 0.
    if (best < 0 || d < best) best = d, index = int(i);
  }
  return index;
}

// Reads one byte per pixel, so b must be pf8bit. Stopping at Width() leaves row padding out of
// comparisons.
std::vector<uint8_t> Indices(const TBitmap& b) {
  std::vector<uint8_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.ScanLine(y)[x]);
  return out;
}

TEST(QuantizeTest, NeverMoreColoursThanAsked) {
  const std::unique_ptr<TBitmap> source = ManyColors(61, 47);  // odd sizes: padded rows
  for (int colors : {1, 2, 16, 255, 256}) {
    for (bool dither : {false, true}) {
      SCOPED_TRACE(testing::Message() << colors << " colours, dither " << dither);
      const std::unique_ptr<TBitmap> q = QuantizeImage(*source, dither, colors);
      ASSERT_EQ(q->PixelFormat(), pf8bit);
      ASSERT_EQ(q->Width(), 61);
      ASSERT_EQ(q->Height(), 47);
      EXPECT_LE(q->PaletteCount(), colors);
      EXPECT_GE(q->PaletteCount(), 1);
      for (uint8_t i : Indices(*q)) ASSERT_LT(i, q->PaletteCount());
    }
  }
}

TEST(QuantizeTest, FewColoursAreKeptExactlyInOrderOfAppearance) {
  // 200 colours on a 32-bit image whose alpha is ignored; then exactly 256 colours.
  for (int count : {200, 256}) {
    SCOPED_TRACE(count);
    TBitmap source(20, 13, pf32bit);
    std::vector<TColor> expected;
    for (int y = 0, k = 0; y < 13; ++y)
      for (int x = 0; x < 20; ++x, ++k) {
        // The image has 260 pixels, so with 256 colours the last 4 repeat the first 4, and with
        // 200 the last 60 are repeats. Red equals n, which keeps the colours distinct.
        const int n = k % count;
        const TColor c = Rgb(n, 255 - n, (n * 37) % 256);
        if (k < count) expected.push_back(c);
        Put(source, x, y, c, uint8_t(k % 3 == 0 ? 0 : 255));
      }
    for (bool dither : {false, true}) {
      const std::unique_ptr<TBitmap> q = QuantizeImage(source, dither, count);
      ASSERT_EQ(q->Palette(), expected);
      for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(q->PixelColor(x, y), source.PixelColor(x, y));
    }
  }
}

TEST(QuantizeTest, ResultDependsOnlyOnInput) {
  const std::unique_ptr<TBitmap> source = ManyColors(90, 70);
  for (bool dither : {false, true}) {
    const std::unique_ptr<TBitmap> a = QuantizeImage(*source, dither, 64);
    const std::unique_ptr<TBitmap> b = QuantizeImage(*source, dither, 64);
    EXPECT_EQ(a->Palette(), b->Palette());
    EXPECT_EQ(Indices(*a), Indices(*b));
  }
}

TEST(QuantizeTest, WithoutDitherEveryPixelTakesItsNearestEntry) {
  const std::unique_ptr<TBitmap> source = ManyColors(64, 40);
  const std::unique_ptr<TBitmap> q = QuantizeImage(*source, false, 24);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      const TColor c = source->PixelColor(x, y);
      // Distances are compared rather than indices, because two entries can be equally near and
      // either is acceptable here.
      ASSERT_EQ(Distance(q->PixelColor(x, y), c),
                Distance(q->Palette()[size_t(BruteNearest(q->Palette(), c))], c));
    }
}

TEST(QuantizeTest, DitheringKeepsLocalAveragesCloser) {
  // A grey ramp in 4 colours: block averages of the dithered result follow the ramp.
  TBitmap ramp(256, 16, pf24bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x) Put(ramp, x, y, Rgb(x, x, x));
  // Sums signed differences over each 16 x 16 block, so errors of opposite sign cancel before the
  // absolute value is taken. If the first block came out all 0, want would be 16 * 120 = 1920 and
  // it would add 1920 / 256 = 7.
  auto blockError = [&](const TBitmap& q) {
    int64_t total = 0;
    for (int bx = 0; bx < 256; bx += 16) {
      int64_t want = 0, got = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = bx; x < bx + 16; ++x) want += x, got += GetGValue(q.PixelColor(x, y));
      total += std::llabs(want - got) / 256;
    }
    return total;
  };
  const std::unique_ptr<TBitmap> plain = QuantizeImage(ramp, false, 4);
  const std::unique_ptr<TBitmap> dithered = QuantizeImage(ramp, true, 4);
  // Dithering must bring the block error below half of the undithered one, not merely lower it.
  EXPECT_LT(blockError(*dithered) * 2, blockError(*plain));
}

TEST(QuantizeTest, OtherFormatsAndEmptyImages) {
  TBitmap empty;
  empty.SetPixelFormat(pf24bit);
  const std::unique_ptr<TBitmap> e = QuantizeImage(empty, true, 256);
  EXPECT_EQ(e->PixelFormat(), pf8bit);
  EXPECT_TRUE(e->Empty());

  // A 4-bit image is read through its colours.
  TBitmap nibbles(5, 3, pf4bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) nibbles.SetRawPixel(x, y, uint32_t((x + y) % 16));
  const std::unique_ptr<TBitmap> q = QuantizeImage(nibbles, false, 256);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(q->PixelColor(x, y), nibbles.PixelColor(x, y));
}

TEST(QuantizeTest, NearestColorMapMatchesBruteForce) {
  // A palette with duplicates (ties go to the first) and clustered entries.
  std::vector<TColor> palette;
  uint32_t seed = 7;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  for (int i = 0; i < 200; ++i) palette.push_back(Rgb(int(next()), int(next()), int(next())));
  // Entries 0, 3, ... 117 appear again at 200 to 239, so a lookup that hits palette[0] exactly
  // must give 0 and not 200.
  for (int i = 0; i < 40; ++i) palette.push_back(palette[size_t(i * 3)]);
  for (int i = 0; i < 16; ++i) palette.push_back(Rgb(100 + i, 100, 100 - i));
  TNearestColorMap map(palette);
  for (int k = 0; k < 20000; ++k) {
    const TColor c = Rgb(int(next()), int(next()), int(next()));
    // Compares indices, so the tie rule is checked as well as the distance.
    ASSERT_EQ(map.Find(c), BruteNearest(palette, c));
  }
  // Looking up the palette's own colours makes sure exact matches and duplicates are hit, which
  // random probes could miss.
  for (TColor c : palette) ASSERT_EQ(map.Find(c), BruteNearest(palette, c));
  TNearestColorMap none({});
  EXPECT_EQ(none.Find(Rgb(1, 2, 3)), 0);
}

}  // namespace
