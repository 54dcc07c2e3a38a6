/*
 * Builds PNG files from a PngLayout, loads them into TPNGImage and compares what comes out: header
 * fields, the bitmap from AssignTo, the file from SaveToStream and the canvas after Draw. The
 * decoding and round-trip cases are tables for parameterized tests, so another pixel form needs a
 * new row and no new code. Header checks on written files read fixed offsets, which works because
 * IHDR is the first chunk. The bad-data test loads a good image before each bad one to see that a
 * failed load leaves it in place.
 */
#include "platform/PngImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "tests/common/ByteTestSupport.h"
#include "tests/common/PngFixtures.h"
#include "tests/common/TestSupport.h"

namespace {

using testsupport::Channels;
using testsupport::Crc32;
using testsupport::EncodePng;
using testsupport::PngLayout;
using testsupport::PutBE32;

// Lists repeated types too, so comparing with a list that has one IDAT also demands that the data
// was written as one chunk.
std::vector<std::string> ChunkTypes(const std::vector<uint8_t>& png) {
  std::vector<std::string> types;
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t len = (uint32_t(png[pos]) << 24) | (uint32_t(png[pos + 1]) << 16) |
                         (uint32_t(png[pos + 2]) << 8) | png[pos + 3];
    types.emplace_back(reinterpret_cast<const char*>(png.data() + pos + 4), 4);
    pos += 12 + len;
  }
  return types;
}

void LoadBytes(TPNGImage& png, const std::string& bytes) { png.LoadFromMemory(bytes.data(), bytes.size()); }

std::vector<uint32_t> RawPixels(const TBitmap& bmp) {
  std::vector<uint32_t> out;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) out.push_back(bmp.RawPixel(x, y));
  return out;
}

// Takes numbers because these byte strings contain zeros, at which a plain C string would end.
std::string Rgb(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// ---- decoding: every colour type and depth ----

struct DecodeCase {
  const char* Name;
  PngLayout Layout;
  // Bits per pixel as held, without alpha: 2-bit samples are widened to 4, 16-bit ones are cut to
  // 8, and RGBA counts as 24.
  int PixelBits;
  // pf8bit for opaque grey and for palettes, pf24bit for opaque colour, pf32bit once there is
  // alpha, a transparent key or a transparency table.
  TPixelFormat Format;
  std::vector<uint32_t> Expected;  // RawPixel: index, 0x00RRGGBB or 0xAARRGGBB
};

const std::string kPlte4 = Rgb({255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7});

class PngDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PngDecode, GivesTheMappedBitmap) {
  const DecodeCase& c = GetParam();
  TPNGImage png;
  LoadBytes(png, EncodePng(c.Layout));
  EXPECT_EQ(png.Width(), c.Layout.Width);
  EXPECT_EQ(png.Height(), c.Layout.Height);
  EXPECT_EQ(png.ColorType(), c.Layout.Type);
  // The depth stays that of the file even when the held samples are reduced: Grey16 reports 16
  // here but 8 in PixelBits.
  EXPECT_EQ(png.BitDepth(), c.Layout.Depth);
  EXPECT_EQ(png.PixelBits(), c.PixelBits);
  EXPECT_EQ(png.Interlaced(), c.Layout.Interlace);
  TBitmap bmp;
  png.AssignTo(&bmp);
  EXPECT_EQ(bmp.PixelFormat(), c.Format);
  EXPECT_EQ(RawPixels(bmp), c.Expected);
}

// A layout lists width, height, colour type, depth, interlacing, samples, palette and transparency
// data. Grey samples are spread over 0 to 255, so a 2-bit value is multiplied by 85 and a 4-bit
// one by 17, while palette indices stay as they are. A pixel equal to the transparent key gets
// alpha 0 and the others 255, but its colour is kept: grey 7 with key 7 becomes 0x00070707.
INSTANTIATE_TEST_SUITE_P(
    Types, PngDecode,
    ::testing::Values(
        DecodeCase{"Grey1", {3, 2, 0, 1, false, {0, 1, 0, 1, 1, 0}}, 1, pf8bit,
                   {0, 255, 0, 255, 255, 0}},
        DecodeCase{"Grey2", {3, 2, 0, 2, false, {0, 1, 2, 3, 0, 1}}, 4, pf8bit,
                   {0, 85, 170, 255, 0, 85}},
        DecodeCase{"Grey4", {3, 2, 0, 4, true, {0, 5, 15, 1, 2, 3}}, 4, pf8bit,
                   {0, 85, 255, 17, 34, 51}},
        DecodeCase{"Grey16", {3, 1, 0, 16, false, {0x0000, 0xFFFF, 0x8080}}, 8, pf8bit,
                   {0, 255, 128}},
        DecodeCase{"Grey8Key", {3, 1, 0, 8, false, {7, 8, 7}, "", Rgb({0, 7})}, 8, pf32bit,
                   {0x00070707, 0xFF080808, 0x00070707}},
        // 0x1235 reduces to the same 8-bit value as the key but is not the key.
        DecodeCase{"Grey16Key", {2, 1, 0, 16, false, {0x1234, 0x1235}, "", Rgb({0x12, 0x34})}, 8,
                   pf32bit, {0x00121212, 0xFF121212}},
        DecodeCase{"Rgb8", {2, 1, 2, 8, false, {1, 2, 3, 250, 251, 252}}, 24, pf24bit,
                   {0x010203, 0xFAFBFC}},
        DecodeCase{"Rgb16", {1, 1, 2, 16, false, {0xFFFF, 0x0101, 0x7F7F}}, 24, pf24bit,
                   {0xFF017F}},
        DecodeCase{"Rgb8Key", {2, 1, 2, 8, false, {1, 2, 3, 1, 2, 4}, "", Rgb({0, 1, 0, 2, 0, 3})},
                   24, pf32bit, {0x00010203, 0xFF010204}},
        DecodeCase{"Palette1", {3, 1, 3, 1, false, {1, 0, 1}, kPlte4}, 1, pf8bit, {1, 0, 1}},
        DecodeCase{"Palette2", {3, 2, 3, 2, true, {0, 1, 2, 3, 2, 1}, kPlte4}, 4, pf8bit,
                   {0, 1, 2, 3, 2, 1}},
        DecodeCase{"Palette4", {3, 1, 3, 4, false, {3, 2, 1}, kPlte4}, 4, pf8bit, {3, 2, 1}},
        DecodeCase{"Palette8", {2, 1, 3, 8, false, {2, 0}, kPlte4}, 8, pf8bit, {2, 0}},
        // The table covers indices 0 and 1; index 2 and 3 are opaque.
        DecodeCase{"Palette4Trns", {4, 1, 3, 4, false, {0, 1, 2, 3}, kPlte4, Rgb({0, 128})}, 4,
                   pf32bit, {0x00FF0000, 0x8000FF00, 0xFF0000FF, 0xFF090807}},
        DecodeCase{"GreyAlpha8", {2, 1, 4, 8, false, {10, 0, 20, 200}}, 8, pf32bit,
                   {0x000A0A0A, 0xC8141414}},
        DecodeCase{"GreyAlpha16", {1, 1, 4, 16, false, {0x0A0A, 0xFFFF}}, 8, pf32bit,
                   {0xFF0A0A0A}},
        DecodeCase{"Rgba8", {2, 1, 6, 8, false, {1, 2, 3, 4, 5, 6, 7, 0}}, 24, pf32bit,
                   {0x04010203, 0x00050607}},
        DecodeCase{"Rgba16", {1, 1, 6, 16, true, {0x0101, 0x0202, 0x0303, 0x8080}}, 24, pf32bit,
                   {0x80010203}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PngImage, InterlacedAndPlainDecodeAlike) {
  for (int type : {0, 3, 6}) {
    // One pixel more than the 8 x 8 Adam7 tile each way, so all seven passes hold pixels and the
    // tiles at the edges are cut off.
    PngLayout layout{9, 9, type, type == 6 ? 16 : 2};
    if (type == 3) layout.Plte = kPlte4;
    const int ch = Channels(type);
    // The 16-bit values wrap in the cast and fill both bytes of a sample; the others stay within 0
    // to 3, which fits 2 bits and the four palette entries.
    for (int i = 0; i < 81 * ch; ++i)
      layout.Samples.push_back(static_cast<uint16_t>(type == 6 ? i * 797 : i % 4));
    TPNGImage plain, interlaced;
    LoadBytes(plain, EncodePng(layout));
    layout.Interlace = true;
    LoadBytes(interlaced, EncodePng(layout));
    TBitmap a, b;
    plain.AssignTo(&a);
    interlaced.AssignTo(&b);
    EXPECT_EQ(RawPixels(a), RawPixels(b)) << "type " << type;
  }
}

TEST(PngImage, ExposesPaletteAndTransparency) {
  TPNGImage png;
  LoadBytes(png, EncodePng({2, 1, 3, 8, false, {0, 3}, kPlte4, Rgb({0, 99})}));
  // TColor keeps red in the low byte, so the palette's 255, 0, 0 reads as 0x0000FF and 9, 8, 7 as
  // 0x070809.
  EXPECT_EQ(png.Palette(), (std::vector<TColor>{0x0000FF, 0x00FF00, 0xFF0000, 0x070809}));
  EXPECT_TRUE(png.HasTransparency());
  EXPECT_EQ(png.TransparencyTable(), (std::vector<uint8_t>{0, 99}));
  EXPECT_EQ(png.IndexAlpha(1), 99);
  // The table may be shorter than the palette; an index past its end is opaque.
  EXPECT_EQ(png.IndexAlpha(2), 255);
  EXPECT_EQ(png.ScanLine(0)[1], 3);
  EXPECT_EQ(png.AlphaScanline(0), nullptr);

  // Loading into the same object must drop the previous palette and table. Grey and alpha are kept
  // in separate rows, so the second pixel is 20 in one and 200 in the other.
  LoadBytes(png, EncodePng({2, 1, 4, 8, false, {10, 0, 20, 200}}));
  ASSERT_NE(png.AlphaScanline(0), nullptr);
  EXPECT_EQ(png.AlphaScanline(0)[1], 200);
  EXPECT_EQ(png.ScanLine(0)[1], 20);
  // HasTransparency tells of the table, not of an alpha channel.
  EXPECT_FALSE(png.HasTransparency());
  EXPECT_TRUE(png.Palette().empty());
}

// ---- from bitmaps and back ----

struct RoundTripCase {
  TPixelFormat Format;
  // Colour type and depth expected in the written file.
  int Type;
  int Depth;
  // Format after decoding; 1-bit and 4-bit bitmaps come back as pf8bit because indices are widened
  // to a byte.
  TPixelFormat Back;
};

class PngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PngRoundTrip, KeepsEveryPixel) {
  const RoundTripCase& c = GetParam();
  TBitmap bmp(5, 3, c.Format);
  // Pixel (4, 1) uses this entry, as 4 * 7 + 3 = 31 and 31 & 15 = 15, so the changed colour has to
  // travel through the PLTE chunk.
  if (c.Format == pf4bit) bmp.SetPaletteEntry(15, 0x123456);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint32_t v = static_cast<uint32_t>(x * 7 + y * 3);
      switch (c.Format) {
        case pf1bit: bmp.SetRawPixel(x, y, v & 1); break;
        case pf4bit: bmp.SetRawPixel(x, y, v & 15); break;
        case pf8bit: bmp.SetRawPixel(x, y, v * 11 & 0xFF); break;
        case pf16bit: bmp.SetRawPixel(x, y, v * 2000 & 0xFFFF); break;
        // In pf32bit the top byte is alpha, and the middle row has its high bit flipped: v = 3
        // gives 0x1E212427, stored as 0x9E212427.
        default: bmp.SetRawPixel(x, y, (v * 0x0A0B0C0Du) ^ (y == 1 ? 0x80000000u : 0)); break;
      }
    }
  TPNGImage png;
  png.Assign(&bmp);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const std::vector<uint8_t> bytes = stream.Bytes();
  const std::vector<std::string> palette = {"IHDR", "PLTE", "IDAT", "IEND"};
  const std::vector<std::string> direct = {"IHDR", "IDAT", "IEND"};
  EXPECT_EQ(ChunkTypes(bytes), c.Type == 3 ? palette : direct);
  // The signature takes 8 bytes, the chunk's length and type 8, and width and height 8, which puts
  // the depth at 24 and the colour type at 25.
  EXPECT_EQ(bytes[24], c.Depth);
  EXPECT_EQ(bytes[25], c.Type);

  TPNGImage back;
  // Saving left the position at the end, and loading starts from wherever the stream stands.
  stream.SetPosition(0);
  back.LoadFromStream(stream);
  // The palette is written at full length: 2, 16 or 256 entries.
  EXPECT_EQ(back.Palette().size(), c.Type == 3 ? size_t(1) << c.Depth : 0);
  TBitmap out;
  back.AssignTo(&out);
  EXPECT_EQ(out.PixelFormat(), c.Back);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(out.PixelColor(x, y), bmp.PixelColor(x, y)) << x << "," << y;
      // PixelColor leaves alpha out, so the raw value is compared as well.
      if (c.Format == pf32bit) {
        EXPECT_EQ(out.RawPixel(x, y), bmp.RawPixel(x, y));
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PngRoundTrip,
                         ::testing::Values(RoundTripCase{pf1bit, 3, 1, pf8bit},
                                           RoundTripCase{pf4bit, 3, 4, pf8bit},
                                           RoundTripCase{pf8bit, 3, 8, pf8bit},
                                           RoundTripCase{pf16bit, 2, 8, pf24bit},
                                           RoundTripCase{pf24bit, 2, 8, pf24bit},
                                           RoundTripCase{pf32bit, 6, 8, pf32bit}));

TEST(PngImage, SavesHeldFormsOfLoadedImages) {
  struct Case {
    PngLayout Layout;
    int Type;
    int Depth;
  };
  // Saving writes the held form, not the file's: 16-bit grey goes out with 8 bits, and keyed
  // images get a real alpha channel. The 2-bit palette image keeps its depth although its pixels
  // are held in 4 bits.
  const Case cases[] = {
      {{3, 1, 3, 2, false, {3, 1, 2}, kPlte4, Rgb({0, 50})}, 3, 2},
      {{3, 1, 0, 16, false, {0, 0x8080, 0xFFFF}}, 0, 8},
      {{3, 1, 0, 2, false, {0, 3, 2}, "", Rgb({0, 2})}, 4, 8},  // keyed grey gets alpha
      {{2, 1, 2, 8, false, {1, 2, 3, 4, 5, 6}, "", Rgb({0, 4, 0, 5, 0, 6})}, 6, 8},
  };
  for (const Case& c : cases) {
    TPNGImage png;
    LoadBytes(png, EncodePng(c.Layout));
    TBitmap before;
    png.AssignTo(&before);
    TMemoryStream stream;
    png.SaveToStream(stream);
    const std::vector<uint8_t> bytes = stream.Bytes();
    EXPECT_EQ(bytes[24], c.Depth);
    EXPECT_EQ(bytes[25], c.Type);
    TPNGImage back;
    back.LoadFromMemory(bytes.data(), bytes.size());
    TBitmap after;
    back.AssignTo(&after);
    EXPECT_EQ(after.PixelFormat(), before.PixelFormat());
    // The pictures are compared after decoding, since the files themselves may differ in type and
    // depth.
    EXPECT_EQ(RawPixels(after), RawPixels(before));
  }
}

TEST(PngImage, AssignsFromAnotherPngAndRefusesOtherTargets) {
  TPNGImage a;
  LoadBytes(a, EncodePng({2, 1, 3, 8, false, {0, 3}, kPlte4, Rgb({0})}));
  TPNGImage b;
  b.Assign(&a);
  EXPECT_EQ(b.Palette(), a.Palette());
  EXPECT_EQ(b.TransparencyTable(), a.TransparencyTable());
  EXPECT_EQ(b.ScanLine(0)[1], 3);
  TPNGImage c;
  // AssignTo serves bitmaps; between two PNG images the way is Assign on the target.
  EXPECT_THROW(b.AssignTo(&c), EConvertError);
  // Unlike the base Assign, a null source is accepted and empties the image, which then has
  // nothing to save.
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
  TMemoryStream stream;
  EXPECT_THROW(b.SaveToStream(stream), EInvalidGraphic);
  EXPECT_THROW(a.SetWidth(4), EInvalidGraphicOperation);
}

// ---- bad data ----

std::string Damage(std::string png, size_t at) {
  // Flipping one bit changes the byte whatever its value, so the stored CRC no longer matches.
  png[at] = static_cast<char>(png[at] ^ 0x40);
  return png;
}

TEST(PngImage, RejectsBadDataAndKeepsTheOldImage) {
  PngLayout layout{4, 4, 2, 8};
  // 4 x 4 pixels with 3 channels make 48 samples.
  layout.Samples.assign(48, 77);
  const std::string good = EncodePng(layout);
  // Points at the type field; the data begins 4 bytes on, so the offsets 10 and 12 used below fall
  // inside it.
  const size_t idat = good.find("IDAT");
  std::string huge = good;
  huge.replace(16, 8, Rgb({0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0}));  // 100000 x 100000
  // Takes out the old CRC at offset 29. With it the file would be refused as damaged and the size
  // message would go untested.
  huge.replace(29, 4, "");
  {
    std::string crc;
    // The CRC covers type and data but not the length: 4 + 13 = 17 bytes from offset 12.
    PutBE32(crc, Crc32(huge.substr(12, 17)));
    huge.insert(29, crc);
  }
  struct Case {
    const char* Name;
    std::string Bytes;
    // The start of the expected text; what follows the prefix is left open.
    const char* Message;
  } cases[] = {
      {"empty", "", "Invalid PNG image: "},
      {"not png", "GIF89a......................", "Invalid PNG image: "},
      {"cut in signature", good.substr(0, 5), "Invalid PNG image: "},
      {"cut in header", good.substr(0, 20), "Invalid PNG image: "},
      {"cut in data", good.substr(0, idat + 12), "Invalid PNG image: "},
      {"no end chunk", good.substr(0, good.size() - 12), "Invalid PNG image: "},
      {"header crc", Damage(good, 29), "Invalid PNG image: "},
      {"data crc", Damage(good, idat + 10), "Invalid PNG image: "},
      {"huge", huge, "PNG image too large (100000 x 100000)"},
  };
  for (const Case& c : cases) {
    TPNGImage png;
    LoadBytes(png, good);
    try {
      LoadBytes(png, c.Bytes);
      ADD_FAILURE() << c.Name << " loaded";
    } catch (const EInvalidGraphic& e) {
      // Searching backwards from position 0 can match just at the start, which makes this a prefix
      // test.
      EXPECT_EQ(e.Message.rfind(c.Message, 0), 0u) << c.Name << ": " << e.Message;
    }
    EXPECT_EQ(png.Width(), 4) << c.Name;
    EXPECT_EQ(png.ColorType(), 2) << c.Name;
  }
}

TEST(PngImage, SideLimitIsCheckedBeforeDecoding) {
  PngLayout layout{64, 1, 0, 8};
  layout.Samples.assign(64, 1);
  const std::string bytes = EncodePng(layout);
  TPNGImage png;
  // The limit is exclusive: a side of 64 is refused at 64 and accepted at 65.
  png.SideLimit = 64;
  EXPECT_THROW(LoadBytes(png, bytes), EInvalidGraphic);
  png.SideLimit = 65;
  EXPECT_NO_THROW(LoadBytes(png, bytes));
}

// ---- streams ----

TEST(PngImage, StreamLoadStopsAfterTheEndChunk) {
  const std::string bytes = EncodePng({2, 1, 0, 8, false, {1, 2}});
  // The bytes around the PNG show that reading begins at the stream's position and ends right
  // after IEND, so that data behind it can still be read.
  const std::string data = "xyz" + bytes + "tail";

  TMemoryStream memory;
  memory.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  memory.SetPosition(3);
  TPNGImage png;
  png.LoadFromStream(memory);
  EXPECT_EQ(memory.Position(), static_cast<int64_t>(3 + bytes.size()));
  EXPECT_EQ(png.Width(), 2);

  // Repeats the check on a file stream, whose position must also end up exactly behind the PNG.
  const std::string path = testsupport::MakeScratchDir("png") + "/a.png";
  testsupport::WriteFileBytes(path, data);
  TFileStream file(path, fmOpenRead);
  file.SetPosition(3);
  TPNGImage fromFile;
  fromFile.LoadFromStream(file);
  EXPECT_EQ(file.Position(), static_cast<int64_t>(3 + bytes.size()));
  EXPECT_EQ(fromFile.ScanLine(0)[1], 2);

  // 20 bytes into the PNG there is no signature, so the load fails.
  file.SetPosition(3 + 20);
  EXPECT_THROW(fromFile.LoadFromStream(file), EInvalidGraphic);
}

// ---- drawing ----

TEST(PngImage, DrawLaysAlphaOverTheCanvas) {
  TPNGImage png;
  // Half-transparent red, fully transparent blue and opaque green.
  LoadBytes(png, EncodePng({3, 1, 6, 8, false, {255, 0, 0, 128, 0, 0, 255, 0, 0, 255, 0, 255}}));
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    TBitmap target(4, 1, format);
    target.Canvas()->Brush.Color = clWhite;
    target.Canvas()->FillRect(Rect(0, 0, 4, 1));
    png.Draw(*target.Canvas(), Rect(0, 0, 3, 1));
    // Red at alpha 128 over white: red stays 255, while green and blue keep 255 * 127 / 255 = 127
    // of the white.
    EXPECT_EQ(target.PixelColor(0, 0), RGB(255, 127, 127));
    EXPECT_EQ(target.PixelColor(1, 0), clWhite);
    EXPECT_EQ(target.PixelColor(2, 0), RGB(0, 255, 0));
    // Outside the destination rectangle, so the background stays.
    EXPECT_EQ(target.PixelColor(3, 0), clWhite);
    if (format == pf32bit) {
      // A 32-bit target ends up with the alpha of the PNG pixel drawn there.
      EXPECT_EQ(target.RawPixel(0, 0) >> 24, 128u);
      EXPECT_EQ(target.RawPixel(1, 0) >> 24, 0u);
      EXPECT_EQ(target.RawPixel(2, 0) >> 24, 255u);
    }
  }
  // Stretched and clipped to the canvas.
  TBitmap small(2, 2, pf24bit);
  small.Canvas()->Brush.Color = clBlack;
  small.Canvas()->FillRect(Rect(0, 0, 2, 2));
  // Three pixels over six columns from -3 take two columns each: red falls outside, the
  // transparent blue covers -1 and 0, and green covers 1 and 2. Column 0 therefore stays black and
  // column 1 turns green.
  png.Draw(*small.Canvas(), Rect(-3, 0, 3, 2));
  EXPECT_EQ(small.PixelColor(0, 1), clBlack);
  EXPECT_EQ(small.PixelColor(1, 1), RGB(0, 255, 0));
}

}  // namespace
