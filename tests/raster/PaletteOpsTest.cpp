/*
 * Tests how palettes are put on bitmaps, gathered from pixels, found by name and loaded through a
 * replaceable set of file readers. Small bitmaps are built in memory from RRGGBB colours or raw
 * indices, and results are copied into vectors so that whole palettes and index rows compare in
 * one step. The file tests install fake readers, which record their calls in g_log and act on
 * g_kind and g_throw. The fixture resets those globals before each test and restores the previous
 * readers afterwards, because the hook outlives a single test.
 */
#include "raster/PaletteOps.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "base/Paths.h"
#include "platform/Exceptions.h"
#include "platform/PaletteTables.h"
#include "raster/PaletteFileHook.h"
#include "raster/Palettes.h"
#include "tests/common/TestSupport.h"

namespace {

std::vector<int32_t> Items(const TListLongint& list) {
  return std::vector<int32_t>(list.Items(), list.Items() + list.Count());
}

// Colours written RRGGBB.
std::vector<int32_t> Rgb(std::initializer_list<uint32_t> rgb) {
  // Lists and palettes hold TColor values, so expected colours must be converted before they are
  // compared.
  std::vector<int32_t> out;
  for (uint32_t c : rgb) out.push_back(static_cast<int32_t>(RgbToColor(c)));
  return out;
}

void SetItems(TListLongint& list, const std::vector<int32_t>& colors) {
  list.Clear();
  for (int32_t c : colors) list.Add(c);
}

// Converts the first count entries of a built-in RRGGBB table; count must not exceed the table's
// length.
std::vector<int32_t> Table(const uint32_t* table, int count) {
  std::vector<int32_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<int32_t>(RgbToColor(table[i])));
  return out;
}

std::vector<int32_t> PaletteOf(const TBitmap& bitmap) {
  return std::vector<int32_t>(bitmap.Palette().begin(), bitmap.Palette().end());
}

// A bitmap of the format whose pixels, row by row from the top, take the colours (RRGGBB).
std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat format, int width, int height,
                                    const std::vector<uint32_t>& rgb) {
  // Pixel i lands at column i % width and row i / width, so with width 3 pixel 4 is at (1, 1).
  // ColorToRaw turns the colour into the bitmap's own pixel value, which lets one colour list
  // serve every format. rgb must hold at least width * height colours, as the index is not
  // checked.
  auto bitmap = std::make_unique<TBitmap>(width, height, format);
  for (int i = 0; i < width * height; ++i)
    bitmap->SetRawPixel(i % width, i / width, bitmap->ColorToRaw(RgbToColor(rgb[i])));
  return bitmap;
}

// An 8-bit bitmap with the given palette (RRGGBB) and indices, row by row.
std::unique_ptr<TBitmap> Make8(int width, int height, const std::vector<int32_t>& palette,
                               const std::vector<uint8_t>& indices) {
  // The indices go in as they are, with no colour matching, so tests can leave entries unused or
  // repeat them. The palette may be shorter than 256.
  auto bitmap = std::make_unique<TBitmap>(width, height, pf8bit);
  bitmap->SetPalette(std::vector<TColor>(palette.begin(), palette.end()));
  for (int i = 0; i < width * height; ++i) bitmap->SetRawPixel(i % width, i / width, indices[i]);
  return bitmap;
}

// Reads raw pixel values, not colours, so a test can tell a changed index from a changed palette
// entry.
std::vector<uint32_t> Indices(const TBitmap& bitmap) {
  std::vector<uint32_t> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.RawPixel(x, y));
  return out;
}

// Readers recorded by the fake hook.
struct HookLog {
  // An empty path means that reader was not called, and -1 is none of the kinds the tests use.
  std::string detected;
  std::string extracted;
  int extractedKind = -1;
  std::string paletteFile;
};
HookLog g_log;
// The kind FakeDetect reports. FakePaletteFile also looks at it, and takes 0 as a file it does not
// recognise.
int g_kind = 0;
bool g_throw = false;

void FakeDetect(const std::string& path, int& kind, int& sub) {
  g_log.detected = path;
  kind = g_kind;
  sub = 0;
}

// The call is logged before the throw, so a failed read still leaves its trace. On a throw the
// list is untouched.
void FakeExtract(const std::string& path, int kind, TListLongint& list) {
  g_log.extracted = path;
  g_log.extractedKind = kind;
  if (g_throw) throw EInvalidGraphic("Invalid Icon or Cursor");
  list.Clear();
  list.Add(static_cast<int32_t>(RgbToColor(0x123456)));
}

// Has three outcomes: it throws if g_throw is set, returns false with the list untouched if g_kind
// is 0, or else gives red and green. Two colours here against one from FakeExtract show which
// reader filled a list.
bool FakePaletteFile(const std::string& path, TListLongint& list) {
  g_log.paletteFile = path;
  if (g_throw) throw EReadError("Stream read error");
  if (g_kind == 0) return false;  // not a palette file
  list.Clear();
  list.Add(static_cast<int32_t>(RgbToColor(0xFF0000)));
  list.Add(static_cast<int32_t>(RgbToColor(0x00FF00)));
  return true;
}

class PaletteOpsTest : public ::testing::Test {
protected:
  // The fakes are plain functions and can keep their state only in globals, so values left by an
  // earlier test have to be cleared here.
  void SetUp() override {
    g_log = HookLog{};
    g_kind = 0;
    g_throw = false;
    saved_ = GetPaletteFileHook();
  }
  void TearDown() override { SetPaletteFileHook(saved_); }

  // The fakes read g_kind and g_throw when they are called, so a test may change either after
  // installing them.
  static void InstallFakeHook() {
    TPaletteFileHook hook;
    hook.DetectFileKind = FakeDetect;
    hook.ExtractImageFilePalette = FakeExtract;
    hook.LoadPaletteFile = FakePaletteFile;
    SetPaletteFileHook(hook);
  }

  // An existing file in a scratch folder.
  static std::string MakeFile(const std::string& name) {
    // The content does not matter, since the fakes never open the file. It has to exist because
    // GetPaletteByName does not call the readers for a missing path.
    const std::string path = testsupport::MakeScratchDir("palops") + "/" + name;
    testsupport::WriteFileBytes(path, "data");
    return path;
  }

private:
  TPaletteFileHook saved_;
};

// ---- Palettes on bitmaps ----

TEST_F(PaletteOpsTest, SetDefaultPaletteByFormat) {
  struct Case {
    TPixelFormat format;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {pf1bit, Rgb({0x000000, 0xFFFFFF})},
      {pf4bit, Table(kStandard16PaletteRgb, 16)},
      {pf8bit, Table(kDefaultPaletteRgb, 256)},
  };
  for (const Case& c : cases) {
    TBitmap bitmap(2, 2, c.format);
    // Fills every entry with a colour that is not expected, so a call that left the palette alone
    // would fail.
    bitmap.SetPalette(std::vector<TColor>(PaletteSizeOf(c.format), 0x123456));
    SetDefaultPalette(bitmap);
    EXPECT_EQ(PaletteOf(bitmap), c.expected) << c.format;
  }
  TBitmap direct(2, 2, pf24bit);
  SetDefaultPalette(direct);
  EXPECT_EQ(direct.PaletteCount(), 0);
}

TEST_F(PaletteOpsTest, SetBitmapPaletteKeepsIndicesAndCutsToTheFormat) {
  auto bitmap = Make8(2, 1, Rgb({0x000000, 0xFFFFFF}), {1, 0});
  TListLongint list;
  SetItems(list, Rgb({0xFF0000, 0x00FF00}));
  list.Put(0, list.Get(0) | 0x02000000);  // a flags byte is not kept
  SetBitmapPalette(*bitmap, list);
  EXPECT_EQ(PaletteOf(*bitmap), Rgb({0xFF0000, 0x00FF00}));
  // Only the palette changes. Pixel 0 keeps index 1 and therefore turns from white to green.
  EXPECT_EQ(Indices(*bitmap), (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(bitmap->PixelColor(0, 0), RgbToColor(0x00FF00));

  TBitmap mono(1, 1, pf1bit);
  SetItems(list, Rgb({0x111111, 0x222222, 0x333333}));
  SetBitmapPalette(mono, list);
  // One bit per pixel has room for two entries, so the third colour is dropped.
  EXPECT_EQ(PaletteOf(mono), Rgb({0x111111, 0x222222}));
}

TEST_F(PaletteOpsTest, SetBitmapPaletteHandleOnlyOnPaletteFormats) {
  const HPALETTE handle(std::vector<TColor>{RgbToColor(0x0000FF), RgbToColor(0xFFFF00)});
  TBitmap mono(2, 2, pf1bit);
  SetBitmapPaletteHandle(mono, handle);
  EXPECT_EQ(PaletteOf(mono), Rgb({0x0000FF, 0xFFFF00}));
  SetBitmapPaletteHandle(mono, HPALETTE());  // the null palette changes nothing
  EXPECT_EQ(PaletteOf(mono), Rgb({0x0000FF, 0xFFFF00}));

  TBitmap direct(2, 2, pf24bit);
  SetBitmapPaletteHandle(direct, handle);
  EXPECT_EQ(direct.PaletteCount(), 0);
}

TEST_F(PaletteOpsTest, SetBitmapPaletteFromHandleFitsToTheFormat) {
  // Red and blue, then the "Default" colours not yet present, in table order; black is never
  // added because the places still to fill hold black.
  TBitmap four(2, 2, pf4bit);
  // Two given colours and fourteen added ones fill the sixteen places. Red and blue are not added
  // a second time, which is why the result runs on past white to 0x090909.
  SetBitmapPaletteFromHandle(
      four, HPALETTE({RgbToColor(0xFF0000), RgbToColor(0x0000FF)}), false);
  EXPECT_EQ(PaletteOf(four), Rgb({0xFF0000, 0x0000FF, 0x800000, 0x008000, 0x808000, 0x000080,
                                  0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x00FF00, 0xFFFF00,
                                  0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x090909}));

  // Extra entries are dropped, then black and white forced in (white over the entry nearest
  // to it, black over the one nearest to black).
  TBitmap mono(2, 2, pf1bit);
  // The format keeps two entries, so blue goes first. Then 0xE0E0E0, nearest to white, becomes
  // white and 0x202020 becomes black.
  SetBitmapPaletteFromHandle(
      mono, HPALETTE({RgbToColor(0x202020), RgbToColor(0xE0E0E0), RgbToColor(0x0000FF)}), true);
  EXPECT_EQ(PaletteOf(mono), Rgb({0x000000, 0xFFFFFF}));

  TBitmap eight(1, 1, pf8bit);
  SetBitmapPaletteFromHandle(eight, HPALETTE({RgbToColor(0x102030)}), false);
  ASSERT_EQ(eight.PaletteCount(), 256);
  EXPECT_EQ(eight.PaletteEntry(0), RgbToColor(0x102030));
  // One colour was given, so the added ones start at entry 1, again passing over black.
  EXPECT_EQ(eight.PaletteEntry(1), RgbToColor(0x800000));
  EXPECT_EQ(eight.PaletteEntry(255), RgbToColor(0xFFB4CD));

  TBitmap direct(1, 1, pf32bit);
  SetBitmapPaletteFromHandle(direct, HPALETTE({RgbToColor(0x102030)}), true);
  EXPECT_EQ(direct.PaletteCount(), 0);
}

TEST_F(PaletteOpsTest, GetBitmapPaletteReadsThePaletteOrThePixels) {
  auto eight = Make8(1, 1, Rgb({0x0A0B0C, 0xFFFFFF, 0x00FF00}), {0});
  TListLongint list;
  // A bitmap with a palette returns it as it stands: three entries, in their order, including the
  // two that no pixel uses.
  GetBitmapPalette(*eight, list);
  EXPECT_EQ(Items(list), Rgb({0x0A0B0C, 0xFFFFFF, 0x00FF00}));

  auto direct = MakeBitmap(pf24bit, 2, 1, {0x0000FF, 0xFF0000});
  GetBitmapPalette(*direct, list);
  // Without a palette the colours come from the pixels: black and white join the two found, the
  // four are sorted, and zeros fill the list up to 256. Red comes before blue although blue is met
  // first.
  ASSERT_EQ(list.Count(), 256);
  EXPECT_EQ(std::vector<int32_t>(list.Items(), list.Items() + 4),
            Rgb({0x000000, 0xFF0000, 0x0000FF, 0xFFFFFF}));
  EXPECT_EQ(list.Get(255), 0);
}

// ---- Pixel colours ----

TEST_F(PaletteOpsTest, ExtractBitmapPaletteSortsByMortonCodeInEveryFormat) {
  // Morton codes: black 0, red 0x249249, green 0x492492, blue 0x924924, white 0xFFFFFF.
  const std::vector<uint32_t> pixels = {0x0000FF, 0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF, 0xFF0000};
  const TPixelFormat formats[] = {pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
  for (TPixelFormat format : formats) {
    auto bitmap = MakeBitmap(format, 3, 2, pixels);
    TListLongint list;
    // Each channel is either 0 or full, so the colours survive the 15- and 16-bit formats and one
    // expected list serves all. Black is in the result though no pixel has it, and the sixth
    // place, with no colour left to fill it, is black again.
    ExtractBitmapPalette(*bitmap, false, false, 6, list);
    EXPECT_EQ(Items(list), Rgb({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000}))
        << format;
  }
  auto mono = MakeBitmap(pf1bit, 3, 1, {0xFFFFFF, 0x000000, 0xFFFFFF});
  TListLongint list;
  ExtractBitmapPalette(*mono, false, false, 3, list);
  EXPECT_EQ(Items(list), Rgb({0x000000, 0xFFFFFF, 0x000000}));
}

TEST_F(PaletteOpsTest, ExtractBitmapPaletteStopsAtMaxInScanOrder) {
  // 300 distinct colours, none black or white: the first 254 met join black and white.
  const int width = 20, height = 15;
  std::vector<uint32_t> pixels;
  // The low byte of i goes to blue and the next to green, so i = 255 gives 0x0700FF and i = 256
  // gives 0x070100. The carry keeps all 300 colours distinct.
  for (int i = 1; i <= width * height; ++i)
    pixels.push_back(0x070000u | (static_cast<uint32_t>(i >> 8) << 8) | (i & 0xFF));
  auto bitmap = MakeBitmap(pf24bit, width, height, pixels);
  TListLongint list;
  ExtractBitmapPalette(*bitmap, false, false, 256, list);

  std::vector<int32_t> expected = Rgb({0x000000, 0xFFFFFF});
  // Which colours get in is decided by scan order, before sorting: 256 places less black and white
  // leave pixels 0 to 253.
  for (int i = 0; i < 254; ++i) expected.push_back(static_cast<int32_t>(RgbToColor(pixels[i])));
  std::stable_sort(expected.begin(), expected.end(), [](int32_t a, int32_t b) {
    return InterleaveColorBits(a) < InterleaveColorBits(b);
  });
  EXPECT_EQ(Items(list), expected);

  // With the 16 standard colours as base, those stay in front, unsorted.
  ExtractBitmapPalette(*bitmap, true, false, 256, list);
  EXPECT_EQ(std::vector<int32_t>(list.Items(), list.Items() + 16),
            Table(kStandard16PaletteRgb, 16));
  // The base takes 16 places and already holds black and white, leaving 240 for the pixels. Pixel
  // 239 is the last to get in and pixel 240 the first left out.
  EXPECT_GE(list.IndexOf(static_cast<int32_t>(RgbToColor(pixels[239]))), 16);
  EXPECT_EQ(list.IndexOf(static_cast<int32_t>(RgbToColor(pixels[240]))), -1);
}

TEST_F(PaletteOpsTest, ExtractBitmapPaletteOfAnEmptyBitmapAndPadding) {
  TBitmap empty;
  TListLongint list;
  // With no pixels to read, only black and white are found, and the other 254 places are zero.
  ExtractBitmapPalette(empty, false, false, 256, list);
  std::vector<int32_t> expected(256, 0);
  expected[1] = 0xFFFFFF;
  EXPECT_EQ(Items(list), expected);

  // Padding takes the "Default" colours not yet present.
  auto bitmap = MakeBitmap(pf24bit, 1, 1, {0x800000});
  ExtractBitmapPalette(*bitmap, false, true, 6, list);
  // The first three are the sorted colours; the padding follows in table order, unsorted. It
  // starts at 0x008000 because 0x800000 came from the pixel.
  EXPECT_EQ(Items(list), Rgb({0x000000, 0x800000, 0xFFFFFF, 0x008000, 0x808000, 0x000080}));
}

// ---- Exact copies ----

TEST_F(PaletteOpsTest, ConvertToExactPaletteIndexesByFirstAppearance) {
  auto source = MakeBitmap(pf32bit, 3, 2, {0x00FF00, 0x102030, 0x00FF00, 0xFFFFFF, 0x000000,
                                           0x102030});
  // The target starts with another size and format, to show that both are replaced.
  TBitmap target(7, 7, pf24bit);
  ASSERT_TRUE(ConvertToExactPalette(*source, target, false, false));
  EXPECT_EQ(target.PixelFormat(), pf8bit);
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.Height(), 2);
  // Each new colour takes the next free index: green 0, 0x102030 1, white 2 and black 3. Repeats
  // reuse the index they were given.
  EXPECT_EQ(Indices(target), (std::vector<uint32_t>{0, 1, 0, 2, 3, 1}));
  std::vector<int32_t> expected = Rgb({0x00FF00, 0x102030, 0xFFFFFF, 0x000000});
  expected.resize(256, 0);
  EXPECT_EQ(PaletteOf(target), expected);

  // Black and white first, then padding from "Default".
  ASSERT_TRUE(ConvertToExactPalette(*source, target, true, true));
  // Black and white now hold 0 and 1 whether or not a pixel has met them, so green moves to 2 and
  // 0x102030 to 3.
  EXPECT_EQ(Indices(target), (std::vector<uint32_t>{2, 3, 2, 1, 0, 3}));
  const std::vector<int32_t> padded = PaletteOf(target);
  EXPECT_EQ(std::vector<int32_t>(padded.begin(), padded.begin() + 6),
            Rgb({0x000000, 0xFFFFFF, 0x00FF00, 0x102030, 0x800000, 0x008000}));

  // A palette source reads its colours through the palette.
  auto eight = Make8(2, 1, Rgb({0x000000, 0xABCDEF}), {1, 1});
  ASSERT_TRUE(ConvertToExactPalette(*eight, target, false, false));
  // The source index 1 is not carried over. Its colour is the first one met, so it becomes entry
  // 0, and the unused black entry is not copied.
  EXPECT_EQ(Indices(target), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(target.PaletteEntry(0), RgbToColor(0xABCDEF));
}

TEST_F(PaletteOpsTest, ConvertToExactPaletteFailsPastTheLimit) {
  // 256 colours without black and white: 258 with them.
  std::vector<uint32_t> pixels;
  // Green counts up from 1. At i = 255 it passes its byte and carries into red, giving 0x020001,
  // so all 256 colours differ and none is black or white.
  for (int i = 0; i < 256; ++i) pixels.push_back(0x010101u + static_cast<uint32_t>(i) * 0x100);
  auto source = MakeBitmap(pf24bit, 16, 16, pixels);
  TBitmap target;
  EXPECT_TRUE(ConvertToExactPalette(*source, target, false, false));
  EXPECT_FALSE(ConvertToExactPalette(*source, target, true, false));
  EXPECT_EQ(target.PixelFormat(), pf8bit);

  // Exactly 256 once black and white are counted.
  pixels[0] = 0x000000;
  pixels[255] = 0xFFFFFF;
  auto fits = MakeBitmap(pf24bit, 16, 16, pixels);
  ASSERT_TRUE(ConvertToExactPalette(*fits, target, true, false));
  // The black and white pixels use the two reserved entries, so the total is 2 + 254. Pixel 1 is
  // the first other colour and gets index 2.
  EXPECT_EQ(target.RawPixel(0, 0), 0u);
  EXPECT_EQ(target.RawPixel(15, 15), 1u);
  EXPECT_EQ(target.RawPixel(1, 0), 2u);
}

// ---- Unused entries and masked pixels ----

TEST_F(PaletteOpsTest, ClearUnreferencedPaletteColors) {
  const std::vector<int32_t> palette = Rgb({0x111111, 0x222222, 0x333333, 0x444444});
  struct Case {
    const char* name;
    std::vector<uint8_t> indices;
    bool keep;
    std::vector<int32_t> expected;
  };
  // In the first two cases entries 0 and 2 are unused. In the last, the entries are used 1, 2, 3
  // and 4 times, so entry 0 turns black and entry 1 white.
  const Case cases[] = {
      {"unused become black", {1, 3, 3, 1}, false, Rgb({0x000000, 0x222222, 0x000000, 0x444444})},
      {"black then white into unused", {1, 3, 3, 1}, true,
       Rgb({0x000000, 0x222222, 0xFFFFFF, 0x444444})},
      // Every entry used: black over the least-used entry, white over the next least-used.
      {"all used", {0, 1, 1, 2, 2, 2, 3, 3, 3, 3}, true,
       Rgb({0x000000, 0xFFFFFF, 0x333333, 0x444444})},
  };
  for (const Case& c : cases) {
    auto bitmap = Make8(static_cast<int>(c.indices.size()), 1, palette, c.indices);
    ClearUnreferencedPaletteColors(*bitmap, c.keep);
    EXPECT_EQ(PaletteOf(*bitmap), c.expected) << c.name;
    std::vector<uint32_t> indices(c.indices.begin(), c.indices.end());
    // The indices must not move, so pixels on an overwritten entry change colour along with it.
    EXPECT_EQ(Indices(*bitmap), indices) << c.name;
  }
  // A black or white already used stays where it is.
  auto used = Make8(3, 1, Rgb({0x777777, 0xFFFFFF, 0x000000}), {1, 2, 2});
  // Entry 0 is unused and is blacked out, although black already stands at entry 2; white at entry
  // 1 is not written again.
  ClearUnreferencedPaletteColors(*used, true);
  EXPECT_EQ(PaletteOf(*used), Rgb({0x000000, 0xFFFFFF, 0x000000}));
}

TEST_F(PaletteOpsTest, ResolveMaskedPixels) {
  // No black or white: the darkest entry becomes black, the lightest white.
  std::vector<int32_t> palette = Rgb({0x404040, 0x101010, 0xF0F0F0, 0x808080, 0x818181});
  // The rest is filled with grey, since a zero fill would supply the black that this case needs to
  // be absent.
  palette.resize(256, static_cast<int32_t>(RgbToColor(0x808080)));
  auto bitmap = Make8(5, 1, palette, {0, 1, 2, 3, 4});
  // White mask pixels are the ones to resolve; the black one at column 1 marks the pixel to leave
  // alone.
  auto mask = MakeBitmap(pf1bit, 5, 1, {0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF});
  ResolveMaskedPixels(*bitmap, mask.get());
  ASSERT_EQ(bitmap->PaletteCount(), 256);
  EXPECT_EQ(bitmap->PaletteEntry(1), RgbToColor(0x000000));
  EXPECT_EQ(bitmap->PaletteEntry(2), RgbToColor(0xFFFFFF));
  // 0x808080 sums to 384 (black), 0x818181 to 387 (white); the unmasked pixel keeps its index.
  EXPECT_EQ(Indices(*bitmap), (std::vector<uint32_t>{1, 1, 2, 1, 2}));

  // Without a mask only the palette changes; a palette shorter than 256 reads as padded with
  // black, so black is present already.
  auto short4 = Make8(2, 1, Rgb({0x404040, 0x808080}), {0, 1});
  ResolveMaskedPixels(*short4, nullptr);
  // Only white was absent, so it replaces the lightest entry, 0x808080, while 0x404040 stays.
  EXPECT_EQ(short4->PaletteEntry(0), RgbToColor(0x404040));
  EXPECT_EQ(short4->PaletteEntry(1), RgbToColor(0xFFFFFF));
  EXPECT_EQ(Indices(*short4), (std::vector<uint32_t>{0, 1}));

  TBitmap direct(2, 2, pf24bit);
  ResolveMaskedPixels(direct, mask.get());
  EXPECT_EQ(direct.PaletteCount(), 0);
}

// ---- Names and files ----

TEST_F(PaletteOpsTest, GetPaletteByNameBuiltInAndFallback) {
  TListLongint list;
  // Blanks and tabs around the name are ignored.
  GetPaletteByName("  Web \t", list);
  ASSERT_EQ(list.Count(), 216);
  EXPECT_EQ(list.Get(0), 0xFFFFFF);
  EXPECT_EQ(list.Get(215), 0);

  InstallFakeHook();
  // With kind 10 the fake would hand back two colours, so reading any of these names would show in
  // the list as well as in the log.
  g_kind = 10;
  for (const char* name : {"No Such Palette", "/no/such/file.pal", ""}) {
    GetPaletteByName(name, list);
    EXPECT_EQ(Items(list), Table(kDefaultPaletteRgb, 256)) << name;
  }
  EXPECT_EQ(g_log.detected, "");  // missing files are never read
}

TEST_F(PaletteOpsTest, GetPaletteByNameReadsFiles) {
  InstallFakeHook();
  const std::string pal = MakeFile("colors.pal");
  TListLongint list;
  g_kind = 10;
  GetPaletteByName(" " + pal + " ", list);
  EXPECT_EQ(g_log.paletteFile, pal);
  EXPECT_EQ(Items(list), Rgb({0xFF0000, 0x00FF00}));

  // A bare name lies in the program folder.
  const std::string name = "palops-test-" + std::to_string(::getpid()) + ".pal";
  const std::string inProgram = GetProgramFolder() + name;
  testsupport::WriteFileBytes(inProgram, "data");
  GetPaletteByName(name, list);
  // Removed straight after the call, so the file does not remain whatever the checks find.
  std::remove(inProgram.c_str());
  EXPECT_EQ(g_log.detected, inProgram);
  EXPECT_EQ(list.Count(), 2);

  // A failed read, an unrecognised file and missing readers give "Default".
  g_throw = true;
  GetPaletteByName(pal, list);
  // The reader's exception does not reach the caller here, whereas LoadPaletteFromFile lets it
  // through.
  EXPECT_EQ(list.Count(), 256);
  g_throw = false;
  g_kind = 0;
  GetPaletteByName(pal, list);
  EXPECT_EQ(list.Count(), 256);
  SetPaletteFileHook(TPaletteFileHook{});
  GetPaletteByName(pal, list);
  EXPECT_EQ(Items(list), Table(kDefaultPaletteRgb, 256));
}

TEST_F(PaletteOpsTest, LoadPaletteFromFileDispatchesOnTheKind) {
  InstallFakeHook();
  struct Case {
    int kind;
    bool image;
  };
  // Kinds 1, 4, 7 and 8 go to the image reader; 6, 10 and 13 go to the palette reader, which is
  // not told the kind.
  const Case cases[] = {{1, true}, {4, true}, {7, true}, {8, true},
                        {6, false}, {10, false}, {13, false}};
  for (const Case& c : cases) {
    g_log = HookLog{};
    g_kind = c.kind;
    TListLongint list;
    // A leftover entry, which must be gone after loading: it would make the count 2 or 3 instead
    // of 1 or 2.
    SetItems(list, {5});
    LoadPaletteFromFile("/x/file", list);
    if (c.image) {
      EXPECT_EQ(g_log.extractedKind, c.kind);
      EXPECT_EQ(g_log.paletteFile, "") << c.kind;
      EXPECT_EQ(Items(list), Rgb({0x123456}));
    } else {
      EXPECT_EQ(g_log.extracted, "") << c.kind;
      EXPECT_EQ(g_log.paletteFile, "/x/file");
      EXPECT_EQ(list.Count(), 2);
    }
  }
  // Readers' errors pass.
  g_kind = 1;
  g_throw = true;
  TListLongint list;
  EXPECT_THROW(LoadPaletteFromFile("/x/file", list), EInvalidGraphic);
  // No readers: an empty list.
  SetPaletteFileHook(TPaletteFileHook{});
  // Puts an entry in first, so that the empty result proves the list was cleared.
  list.Add(1);
  LoadPaletteFromFile("/x/file", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PaletteOpsTest, ApplyPaletteByNameAndCreateBitmapWithPalette) {
  TBitmap bitmap(2, 2, pf4bit);
  ApplyPaletteByName(bitmap, "Mac OS (16 colors)");
  EXPECT_EQ(bitmap.PaletteEntry(1), RgbToColor(0xFCF305));

  InstallFakeHook();
  g_kind = 10;
  const std::string pal = MakeFile("new.pal");
  auto eight = CreateBitmapWithPalette(pf8bit, pal, 3, 2, clBlack);
  EXPECT_EQ(eight->PixelFormat(), pf8bit);
  EXPECT_EQ(eight->Width(), 3);
  EXPECT_EQ(eight->Height(), 2);
  // The two colours read become the whole palette; it is not padded to 256.
  EXPECT_EQ(PaletteOf(*eight), Rgb({0xFF0000, 0x00FF00}));

  // Clearing the log lets one check below cover both calls: neither the missing file nor the
  // palette for a 24-bit bitmap may reach the reader.
  g_log = HookLog{};
  auto missing = CreateBitmapWithPalette(pf8bit, pal + ".gone", 1, 1, clBlack);
  EXPECT_EQ(PaletteOf(*missing), Table(kDefaultPaletteRgb, 256));
  auto deep = CreateBitmapWithPalette(pf24bit, pal, 1, 1, clBlack);
  EXPECT_EQ(g_log.paletteFile, "");
  EXPECT_EQ(deep->PixelFormat(), pf24bit);

  // An unrecognised palette file leaves the bitmap's palette alone.
  g_kind = 0;
  TBitmap keep(1, 1, pf8bit);
  LoadBitmapPalette(keep, pal);
  // Here a rejected file keeps the palette the new bitmap started with, so nothing may be set
  // before the reader has succeeded.
  EXPECT_EQ(PaletteOf(keep), Table(kDefaultPaletteRgb, 256));
}

}  // namespace
