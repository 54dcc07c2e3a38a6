/*
 * Builds small bitmaps and PNG images, or loads fixture PNGs, and checks how they are split into a
 * colour bitmap plus a one-bit mask, and how indexed bitmaps are turned into PNGs with one
 * transparent palette index. Several tests write with AssignIndexedTransparent, send the result
 * through the encoder with Reload, and read it back with SplitToColorAndMask, so writer and reader
 * are checked against each other. White in a mask stands for a transparent pixel throughout. The
 * clipboard test shares state between its steps, because the lookup remembers the last format it
 * found, so the order of those steps matters.
 */
#include "document/PngAdditions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Lists.h"
#include "document/BitmapFix32.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name) {
  return std::string(MORVELL_SOURCE_DIR) + "/tests/platform/fixtures/" + name;
}

Bytes Save(TPNGImage& png) {
  TMemoryStream stream;
  png.SaveToStream(stream);
  return stream.Bytes();
}

// Replaces the image with its own encoded and decoded form, so that later checks see what the file
// holds and not what the object kept in memory.
void Reload(TPNGImage& png) {
  const Bytes bytes = Save(png);
  png.LoadFromMemory(bytes.data(), bytes.size());
}

// Index rows and white mask pixels, top row first.
std::vector<uint32_t> Raw(const TBitmap& bmp) {
  std::vector<uint32_t> out;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) out.push_back(bmp.RawPixel(x, y));
  return out;
}

// Compares by colour and not by raw index, so the result does not depend on which mask index is
// white.
std::vector<uint32_t> MaskWhites(const TBitmap& mask) {
  std::vector<uint32_t> out;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) out.push_back(mask.PixelColor(x, y) == clWhite);
  return out;
}

struct Chunk {
  std::string Type;
  Bytes Data;
};

// The walk starts at 8, past the PNG signature. A chunk takes 12 bytes besides its data: 4 of
// length, 4 of type and 4 of checksum. The length is taken as it stands, so pass complete PNG data
// such as Save returns.
std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t len = (uint32_t(png[pos]) << 24) | (uint32_t(png[pos + 1]) << 16) |
                         (uint32_t(png[pos + 2]) << 8) | png[pos + 3];
    chunks.push_back({std::string(reinterpret_cast<const char*>(&png[pos + 4]), 4),
                      Bytes(png.begin() + pos + 8, png.begin() + pos + 8 + len)});
    pos += 12 + len;
  }
  return chunks;
}

TEST(PngAdditions, GreyAlphaBecomesGreyIndicesWithAThresholdMask) {
  TPNGImage png;
  png.LoadFromFile(Fixture("ga8_3x2.png"));
  TBitmap color;
  TBitmap mask;
  SplitToColorAndMask(png, &color, &mask, 80);
  ASSERT_EQ(color.PixelFormat(), pf8bit);
  EXPECT_EQ(color.PaletteEntry(200), RGB(200, 200, 200));
  // Pixels 0, 1 and 5 are masked and their index is set to 0. Pixel 4 also has index 0 but is
  // black in its own right, as the mask below shows.
  EXPECT_EQ(Raw(color), (std::vector<uint32_t>{0, 0, 200, 50, 0, 0}));
  ASSERT_EQ(mask.PixelFormat(), pf1bit);
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{1, 1, 0, 0, 0, 1}));

  TListLongint list;
  // A leftover entry, to prove that GetPaletteColors replaces the list: with appending, the count
  // would be 257 and entry 0 would be 5.
  list.Add(5);
  GetPaletteColors(png, list);
  ASSERT_EQ(list.Count(), 256);
  EXPECT_EQ(list.Get(0), 0);
  EXPECT_EQ(list.Get(255), 0xFFFFFF);
}

TEST(PngAdditions, PaletteTransparencyTakesBlackFromThePaddedTable) {
  TPNGImage png;
  png.LoadFromFile(Fixture("pal2_trns_4x2.png"));
  ASSERT_EQ(png.BitDepth(), 2);
  // PLTE: blue (transparent), red, lime, white; black is index 4 of the padded table.
  TBitmap color;
  TBitmap mask;
  SplitToColorAndMask(png, &color, &mask, 128);
  ASSERT_EQ(color.PixelFormat(), pf8bit);
  EXPECT_EQ(color.PaletteCount(), 256);
  // The two pixels that used the transparent blue, index 0, now have index 4, and they are the two
  // white ones in the mask. Index 0 keeps its blue in the colour table.
  EXPECT_EQ(Raw(color), (std::vector<uint32_t>{1, 4, 2, 3, 2, 1, 4, 3}));
  EXPECT_EQ(color.PixelColor(1, 0), clBlack);
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{0, 1, 0, 0, 0, 0, 1, 0}));

  TListLongint list;
  GetPaletteColors(png, list);
  ASSERT_EQ(list.Count(), 256);
  EXPECT_EQ(static_cast<TColor>(list.Get(0)), clBlue);
  EXPECT_EQ(static_cast<TColor>(list.Get(2)), clLime);
  EXPECT_EQ(list.Get(4), 0);
}

TEST(PngAdditions, TransparentIndexBecomesBlackIndexZero) {
  TBitmap bmp(3, 1, pf8bit);
  bmp.SetPaletteEntry(0, clBlack);
  bmp.SetPaletteEntry(5, RGB(9, 9, 9));
  bmp.SetRawPixel(0, 0, 5);
  bmp.SetRawPixel(1, 0, 1);
  bmp.SetRawPixel(2, 0, 5);
  TPNGImage png;
  // The pixels 5, 1, 5 must come back as 0, 1, 0: index 5 is the hole, and entry 0 is the black
  // that holes are moved to.
  AssignIndexedTransparent(png, bmp, 5);
  Reload(png);
  TBitmap color;
  TBitmap mask;
  SplitToColorAndMask(png, &color, &mask, 128);
  EXPECT_EQ(Raw(color), (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{1, 0, 1}));
}

TEST(PngAdditions, PaletteWithoutBlackIsReducedAroundTheMask) {
  TBitmap bmp(3, 1, pf8bit);
  std::vector<TColor> entries(256);
  // Red is 255 in all 256 entries, so the full table has neither a black entry nor a free place
  // for one.
  for (int i = 0; i < 256; ++i) entries[static_cast<size_t>(i)] = RGB(255, static_cast<uint8_t>(i), 100);
  bmp.SetPalette(entries);
  bmp.SetRawPixel(0, 0, 7);
  bmp.SetRawPixel(1, 0, 8);
  bmp.SetRawPixel(2, 0, 9);
  TPNGImage png;
  AssignIndexedTransparent(png, bmp, 8);
  Reload(png);
  TBitmap color;
  TBitmap mask;
  SplitToColorAndMask(png, &color, &mask, 128);
  ASSERT_EQ(color.PixelFormat(), pf8bit);
  EXPECT_EQ(color.PaletteEntry(0), clBlack);
  EXPECT_EQ(color.PaletteEntry(1), clWhite);
  // The surviving colours may move to other indices when the palette is rebuilt, so they are
  // compared as colours. The hole has a fixed place, index 0.
  EXPECT_EQ(color.PixelColor(0, 0), RGB(255, 7, 100));
  EXPECT_EQ(color.RawPixel(1, 0), 0u);
  EXPECT_EQ(color.PixelColor(2, 0), RGB(255, 9, 100));
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{0, 1, 0}));
}

TEST(PngAdditions, OtherPngsGoThroughTheBitmapWithAlphaZeroAsTheOnlyHole) {
  TBitmap rgba(3, 1, pf32bit);
  rgba.SetRawPixel(0, 0, 0x01102030);
  rgba.SetRawPixel(1, 0, 0x00405060);
  rgba.SetRawPixel(2, 0, 0xFF708090);
  TPNGImage png;
  png.Assign(&rgba);
  TBitmap color;
  TBitmap mask;
  // With a threshold of 255 the pixel of alpha 1 would be masked if the threshold counted here. It
  // stays, and the pixel of alpha 0 is masked and loses its colour.
  SplitToColorAndMask(png, &color, &mask, 255);
  ASSERT_EQ(color.PixelFormat(), pf32bit);
  EXPECT_EQ(Raw(color), (std::vector<uint32_t>{0x01102030, 0, 0xFF708090}));
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{0, 1, 0}));

  // 16-bit grey+alpha is not 8-bit data: this path too.
  png.LoadFromFile(Fixture("ga16_2x1.png"));
  SplitToColorAndMask(png, &color, &mask, 80);
  ASSERT_EQ(color.PixelFormat(), pf32bit);
  EXPECT_EQ(Raw(color), (std::vector<uint32_t>{0, 0x01FFFFFF}));
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{1, 0}));
  TListLongint list;
  GetPaletteColors(png, list);
  EXPECT_EQ(list.Count(), 0);

  TBitmap rgb(2, 1, pf24bit);
  rgb.SetRawPixel(0, 0, 0x123456);
  png.Assign(&rgb);
  // The mask may be null: the colour bitmap is still filled.
  SplitToColorAndMask(png, &color, nullptr, 80);
  EXPECT_EQ(color.PixelFormat(), pf24bit);
  EXPECT_EQ(color.RawPixel(0, 0), 0x123456u);
  SplitToColorAndMask(png, &color, &mask, 80);
  EXPECT_EQ(MaskWhites(mask), (std::vector<uint32_t>{0, 0}));

  TBitmap untouched(1, 1, pf1bit);
  // Without a colour bitmap nothing is done: the mask keeps its width of 1 although the PNG is 2
  // wide.
  SplitToColorAndMask(png, nullptr, &untouched, 80);
  EXPECT_EQ(untouched.Width(), 1);
}

TEST(PngAdditions, IndexedTransparentWritesExactlyItsChunks) {
  TBitmap bmp(5, 2, pf4bit);
  bmp.SetRawPixel(4, 1, 3);
  TPNGImage png;
  AssignIndexedTransparent(png, bmp, 3);
  const std::vector<Chunk> chunks = Chunks(Save(png));
  ASSERT_EQ(chunks.size(), 5u);
  EXPECT_EQ(chunks[0].Type, "IHDR");
  EXPECT_EQ(chunks[0].Data[8], 4);  // bit depth
  EXPECT_EQ(chunks[0].Data[9], 3);  // palette
  EXPECT_EQ(chunks[1].Type, "PLTE");
  // 16 palette entries of 3 bytes each.
  EXPECT_EQ(chunks[1].Data.size(), 48u);
  EXPECT_EQ(chunks[2].Type, "tRNS");
  // The alpha table ends at the transparent index, so index 3 gives three opaque entries and one
  // zero. PNG readers take the entries after it as opaque.
  EXPECT_EQ(chunks[2].Data, (Bytes{255, 255, 255, 0}));
  EXPECT_EQ(chunks[3].Type, "IDAT");
  EXPECT_EQ(chunks[4].Type, "IEND");

  TBitmap deep(2, 2, pf24bit);
  EXPECT_THROW(AssignIndexedTransparent(png, deep, 0), EInvalidGraphicOperation);
  // A 4-bit bitmap has the indices 0 to 15, so 16 is the first one past the end.
  EXPECT_THROW(AssignIndexedTransparent(png, bmp, 16), EInvalidGraphicOperation);
  EXPECT_THROW(AssignIndexedTransparent(png, bmp, -1), EInvalidGraphicOperation);
}

TEST(PngAdditions, ClipboardPngIsFoundUnderAnyFormat) {
  TBitmap bmp(3, 2, pf24bit);
  bmp.SetRawPixel(2, 1, 0xABCDEF);
  TPNGImage source;
  source.Assign(&bmp);
  const Bytes bytes = Save(source);
  const std::string png(bytes.begin(), bytes.end());
  const uint32_t privateA = RegisterClipboardFormat("Tessaly test PNG A");
  const uint32_t privateB = RegisterClipboardFormat("Tessaly test PNG B");
  const uint32_t shortOne = RegisterClipboardFormat("Tessaly test short");
  // Puts the items on the clipboard in the given order, after clearing it, so that a step never
  // sees data from the step before.
  auto place = [](std::vector<std::pair<uint32_t, std::string>> items) {
    TClipboard& clipboard = Clipboard();
    clipboard.Open();
    clipboard.Clear();
    for (const auto& [format, data] : items) clipboard.SetData(format, data);
    clipboard.Close();
  };

  // The PNG comes last, behind plain text and a 16-byte piece that begins like a PNG but is too
  // short to count as one.
  place({{CF_TEXT, "text"}, {shortOne, png.substr(0, 16)}, {privateA, png}});
  EXPECT_EQ(FindClipboardPngFormat(), privateA);
  TPNGImage pasted;
  ASSERT_TRUE(PastePngFromClipboard(pasted));
  EXPECT_EQ(pasted.Width(), 3);
  TBitmap out;
  out.Assign(&pasted);
  EXPECT_EQ(out.RawPixel(2, 1), 0xABCDEFu);

  // The remembered format wins while it still holds PNG data.
  place({{privateB, png}, {privateA, png}});
  EXPECT_EQ(FindClipboardPngFormat(), privateA);
  place({{privateB, png}});
  EXPECT_EQ(FindClipboardPngFormat(), privateB);

  place({{shortOne, png.substr(0, 16)}});
  EXPECT_EQ(FindClipboardPngFormat(), 0u);
  EXPECT_FALSE(PastePngFromClipboard(pasted));
  // A failed paste leaves the target image as it was.
  EXPECT_EQ(pasted.Width(), 3);

  // 40 bytes hold the signature, the 25-byte header chunk and 7 bytes more, so the data starts
  // well but cannot be decoded. The paste must report this by its result.
  place({{privateA, png.substr(0, 40)}});
  EXPECT_FALSE(PastePngFromClipboard(pasted));

  // Leaves no test data on the shared clipboard for later tests.
  Clipboard().Clear();
}

TEST(PngAdditions, LoadsAPngFileIntoABitmap) {
  TBitmap bmp(2, 1, pf32bit);
  // The half-transparent alpha 7F shows that the alpha channel survives the way through the file.
  bmp.SetRawPixel(1, 0, 0x7F010203);
  TPNGImage png;
  png.Assign(&bmp);
  const std::string path = testsupport::MakeScratchDir("pngadd") + "/a.png";
  png.SaveToFile(path);
  TBitmapFix32 out;
  LoadPngAsBitmap(out, path);
  EXPECT_EQ(out.PixelFormat(), pf32bit);
  EXPECT_EQ(out.RawPixel(1, 0), 0x7F010203u);
  EXPECT_THROW(LoadPngAsBitmap(out, path + ".missing"), EFOpenError);
}

}  // namespace
