// The TGA, TIFF, JPEG, JPEG 2000 and GIF codecs on data built here, and what they write as
// ImageMagick reads it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/Jpeg2000Bitmap.h"
#include "platform/JpegImage.h"
#include "platform/Streams.h"
#include "platform/TgaCodec.h"
#include "platform/TiffImage.h"
#include "tests/common/ByteTestSupport.h"
#include "tests/common/PicturePattern.h"
#include "tests/common/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::Le16;

Bytes TgaHeader(int type, int bits, int w, int h, int descriptor, int mapLength = 0,
                int mapBits = 0) {
  Bytes b = {0, static_cast<uint8_t>(mapLength ? 1 : 0), static_cast<uint8_t>(type)};
  Le16(b, 0);
  Le16(b, static_cast<uint32_t>(mapLength));
  b.push_back(static_cast<uint8_t>(mapBits));
  Le16(b, 0), Le16(b, 0), Le16(b, static_cast<uint32_t>(w)), Le16(b, static_cast<uint32_t>(h));
  b.push_back(static_cast<uint8_t>(bits));
  b.push_back(static_cast<uint8_t>(descriptor));
  return b;
}

std::unique_ptr<TBitmap> Tga(const Bytes& data) {
  auto b = std::make_unique<TBitmap>();
  LoadTgaFromMemory(data.data(), data.size(), *b);
  return b;
}

// A bitmap whose pixels are all 0.
void Zeroed(TBitmap& b, int w, int h, TPixelFormat format, std::vector<TColor> palette) {
  b.SetImage(w, h, format, std::move(palette),
             std::vector<uint8_t>(static_cast<size_t>(DibStride(w, StorageBitsOf(format)) * h)));
}

// A bitmap of the pattern in the format (palette formats take the pattern's colours).
void PatternBitmap(TBitmap& b, TPixelFormat format) {
  namespace pp = picturepattern;
  b.SetSize(pp::W, pp::H);
  b.SetPixelFormat(pf32bit);
  for (int y = 0; y < pp::H; ++y)
    for (int x = 0; x < pp::W; ++x) b.SetRawPixel(x, y, pp::Pixel(x, y, format == pf32bit));
  if (format == pf8bit) {
    std::vector<TColor> palette;
    for (int y = 0; y < pp::H; ++y)
      for (int x = 0; x < pp::W; ++x) palette.push_back(b.PixelColor(x, y));
    TBitmap indexed(pp::W, pp::H, pf8bit);
    indexed.SetPalette(palette);
    for (int y = 0; y < pp::H; ++y)
      for (int x = 0; x < pp::W; ++x) indexed.SetRawPixel(x, y, uint32_t(y * pp::W + x));
    b.Assign(&indexed);
  } else if (format != pf32bit) {
    b.SetPixelFormat(format);
  }
}

// The R, G, B, A bytes of the pattern, as ImageMagick writes them.
std::string PatternRgba(bool alpha) {
  std::string out;
  for (int y = 0; y < picturepattern::H; ++y)
    for (int x = 0; x < picturepattern::W; ++x) {
      const uint32_t p = picturepattern::Pixel(x, y, alpha);
      out += {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
    }
  return out;
}

}  // namespace

// The pixel forms of the reader: bits, origin, colour maps, attribute bits and run lengths.
TEST(TgaCodecTest, ReadsEveryPixelForm) {
  {  // 16-bit with an attribute bit, right-to-left, top origin
    Bytes d = TgaHeader(2, 16, 2, 1, 0x31);
    Le16(d, 0x7C00);  // stored first: the right pixel, red, attribute clear
    Le16(d, 0x83E0);  // green, attribute set
    const auto owned = Tga(d);
    const TBitmap& b = *owned;
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(b.RawPixel(1, 0), 0x00FF0000u);
    EXPECT_EQ(b.RawPixel(0, 0), 0xFF00FF00u);
  }
  {  // 15-bit without attribute bits: opaque 24-bit; bottom-left origin
    Bytes d = TgaHeader(2, 15, 1, 2, 0);
    Le16(d, 0x001F);  // bottom row: blue
    Le16(d, 0x7FFF);  // top row: white
    const auto owned = Tga(d);
    const TBitmap& b = *owned;
    ASSERT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(b.RawPixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(b.RawPixel(0, 1), 0x0000FFu);
  }
  {  // colour-mapped, 16-bit indices into a 32-bit map starting at entry 0; RLE
    Bytes d = TgaHeader(9, 16, 3, 1, 0x20, 2, 32);
    for (uint8_t v : {1, 2, 3, 200, 9, 8, 7, 0}) d.push_back(v);
    d.push_back(0x82), Le16(d, 1);  // three pixels of entry 1
    const auto owned = Tga(d);
    const TBitmap& b = *owned;
    ASSERT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(b.RawPixel(2, 0), 0xFF070809u);  // its alpha is 0 everywhere: opaque
  }
  {  // 32-bit whose alpha is 0 everywhere reads as opaque
    Bytes d = TgaHeader(2, 32, 1, 1, 0x28);
    for (uint8_t v : {10, 20, 30, 0}) d.push_back(v);
    EXPECT_EQ(Tga(d)->RawPixel(0, 0), 0xFF1E140Au);
  }
}

TEST(TgaCodecTest, BadDataRaisesInvalidImage) {
  const Bytes cases[] = {
      {},
      TgaHeader(0, 8, 1, 1, 0),                 // no image data
      TgaHeader(2, 8, 1, 1, 0),                 // 8-bit true colour
      TgaHeader(1, 8, 1, 1, 0),                 // colour-mapped without a map
      TgaHeader(2, 24, 0, 1, 0),                // zero width
      TgaHeader(2, 24, 6000, 1, 0),             // over the side limit
      TgaHeader(2, 24, 2, 1, 0),                // pixels missing
      TgaHeader(10, 24, 5000, 5000, 0),         // RLE data far too short for the size
  };
  for (const Bytes& d : cases) {
    TBitmap b;
    EXPECT_THROW(LoadTgaFromMemory(d.data(), d.size(), b), EInvalidGraphic) << d.size();
  }
  Bytes run = TgaHeader(10, 24, 2, 1, 0);
  run.push_back(0x85);  // a run longer than the picture, then nothing
  for (uint8_t v : {1, 2, 3}) run.push_back(v);
  EXPECT_EQ(Tga(run)->RawPixel(1, 0), 0x030201u);
}

// What we write, as ImageMagick reads it: the pixels put in, alpha included.
TEST(PictureCodecsTest, WrittenFilesReadBackByImageMagick) {
  const std::string dir = testsupport::MakeScratchDir("codecs");
  struct Case {
    const char* name;
    TPixelFormat format;
  } cases[] = {{"a32.tga", pf32bit}, {"a24.tga", pf24bit}, {"a8.tga", pf8bit},
               {"a32.tif", pf32bit}, {"a24.tif", pf24bit}, {"a8.gif", pf8bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b;
    PatternBitmap(b, c.format);
    const std::string file = dir + "/" + c.name;
    const std::string ext = file.substr(file.size() - 3);
    if (ext == "tga") {
      TTGAImage tga;
      tga.Assign(&b);
      tga.SaveToFile(file);
    } else if (ext == "tif") {
      TTIFFImage tiff;
      tiff.Assign(&b);
      tiff.SaveToFile(file);
    } else {
      TGIFImage gif;
      gif.AddFrame(b, nullptr);
      gif.SaveToFile(file);
    }
    EXPECT_EQ(picturepattern::MagickRgba(file), PatternRgba(c.format == pf32bit));
    // And our own reader agrees.
    TBitmap back;
    if (ext == "tga") {
      TTGAImage tga;
      tga.LoadFromFile(file);
      back.Assign(&tga);
    } else if (ext == "tif") {
      TTIFFImage tiff;
      tiff.LoadFromFile(file);
      back.Assign(&tiff);
    } else {
      continue;
    }
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        ASSERT_EQ(back.RawPixel(x, y) | (c.format == pf32bit ? 0 : 0xFF000000u),
                  picturepattern::Pixel(x, y, c.format == pf32bit));
  }
}

TEST(TiffCodecTest, OneBitAndUnreadableData) {
  TBitmap mono;
  Zeroed(mono, 9, 2, pf1bit, {clBlack, clWhite});
  mono.SetRawPixel(8, 1, 1);
  TMemoryStream m;
  SaveTiffToStream(mono, m);
  TBitmap back;
  LoadTiffFromMemory(m.Memory(), static_cast<size_t>(m.Size()), back);
  ASSERT_EQ(back.PixelFormat(), pf1bit);
  EXPECT_EQ(back.PixelColor(8, 1) & 0xFFFFFF, clWhite);
  EXPECT_EQ(back.PixelColor(7, 1) & 0xFFFFFF, clBlack);
  const std::string junk = "II*\0garbage";
  EXPECT_THROW(LoadTiffFromMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), back),
               EInvalidGraphic);
  // Cut short inside the pixel data.
  EXPECT_THROW(LoadTiffFromMemory(m.Memory(), 40, back), EInvalidGraphic);
}

TEST(JpegCodecTest, RoundTripAndBadData) {
  TBitmap b(16, 16, pf24bit);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) b.SetRawPixel(x, y, uint32_t(x * 8) << 16 | uint32_t(y * 8) << 8 | 100);
  TMemoryStream m;
  SaveJpegToStream(b, m, 100);
  TJPEGImage jpeg;
  m.SetPosition(0);
  jpeg.LoadFromStream(m);
  ASSERT_EQ(jpeg.PixelFormat(), pf24bit);
  ASSERT_EQ(jpeg.Width(), b.Width());
  int worst = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int s = 0; s < 24; s += 8)
        worst = std::max(worst, std::abs(int(jpeg.RawPixel(x, y) >> s & 255) -
                                         int(b.RawPixel(x, y) >> s & 255)));
  EXPECT_LE(worst, 8);
  const Bytes junk = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0};
  EXPECT_THROW(LoadJpegFromMemory(junk.data(), junk.size(), b), EInvalidGraphic);
  // A side over the limit is refused before decoding.
  TBitmap wide(300, 1, pf24bit);
  TMemoryStream w;
  SaveJpegToStream(wide, w, 50);
  EXPECT_THROW(LoadJpegFromMemory(w.Memory(), static_cast<size_t>(w.Size()), b, 299),
               EInvalidGraphic);
}

TEST(Jpeg2000Test, LosslessRoundTripsAndSmallPictures) {
  for (TPixelFormat format : {pf24bit, pf32bit, pf4bit}) {
    TBitmap b;
    PatternBitmap(b, format == pf4bit ? pf24bit : format);
    if (format == pf4bit) b.SetPixelFormat(pf4bit);
    TJpeg2000Bitmap out;
    out.Assign(&b);
    out.Lossless = true;
    TMemoryStream m;
    out.SaveToStream(m);  // 7 x 5: fewer resolution levels than six
    EXPECT_EQ(out.DataLength, m.Size());
    TJpeg2000Bitmap in;
    m.SetPosition(0);
    in.LoadFromStream(m);
    ASSERT_EQ(in.PixelFormat(), format == pf32bit ? pf32bit : pf24bit);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const uint32_t want = format == pf32bit ? b.RawPixel(x, y) : b.PixelColor(x, y);
        const uint32_t got = format == pf32bit ? in.RawPixel(x, y) : in.PixelColor(x, y);
        ASSERT_EQ(got, want) << x << "," << y;
      }
  }
}

TEST(Jpeg2000Test, RateAndBadData) {
  EXPECT_NEAR(Jpeg2000Rate(false, 80, 256, 256, 3), 11.645, 0.001);
  EXPECT_EQ(Jpeg2000Rate(true, 80, 256, 256, 3), 0.0f);
  const Bytes junk = {0xFF, 0x4F, 0xFF, 0x51, 0, 0, 1, 2, 3};
  TJpeg2000Bitmap b;
  try {
    b.LoadFromMemory(junk.data(), junk.size());
    FAIL();
  } catch (const EJpeg2000Error& e) {
    EXPECT_EQ(e.Message, Jpeg2000Messages::DecodeFailed);
  }
}

// A file of one image is animated only when something but the trailer follows it.
TEST(GifImageTest, FramesWithControlDataRoundTrip) {
  TGIFImage gif;
  TBitmap frame, mask;
  Zeroed(frame, 4, 3, pf8bit, std::vector<TColor>(256, clBlack));
  Zeroed(mask, 4, 3, pf1bit, {clBlack, clWhite});
  mask.SetRawPixel(1, 1, 1);
  frame.SetPaletteEntry(7, clRed);
  frame.SetRawPixel(2, 2, 7);
  gif.AddFrame(frame, &mask, 0, 0, 12, 2);
  TBitmap second;
  Zeroed(second, 2, 2, pf1bit, {clBlue, clYellow});
  second.SetRawPixel(1, 1, 1);
  gif.AddFrame(second, nullptr, 3, 2, 0, 1);
  TMemoryStream m;
  gif.SaveToStream(m);
  TGIFImage back;
  back.LoadFromMemory(m.Memory(), static_cast<size_t>(m.Size()));
  ASSERT_EQ(back.Frames.size(), 2u);
  EXPECT_EQ(back.ScreenWidth, 5);
  EXPECT_EQ(back.ScreenHeight, 4);
  const TGIFFrame& f0 = back.Frames[0];
  EXPECT_EQ(f0.Delay, 12);
  EXPECT_EQ(f0.Disposal, 2);
  ASSERT_GE(f0.TransparentIndex, 0);
  EXPECT_EQ(f0.Pixels[1 * 4 + 1], f0.TransparentIndex);
  EXPECT_EQ(back.GlobalColorMap[f0.Pixels[2 * 4 + 2]], clRed);
  const TGIFFrame& f1 = back.Frames[1];
  EXPECT_EQ(f1.Left, 3);
  ASSERT_GE(f1.ColorMap.size(), 2u);
  EXPECT_EQ(f1.ColorMap[1], clYellow);
  // Cut inside the second frame: the first one stays.
  TGIFImage cut;
  cut.LoadFromMemory(m.Memory(), static_cast<size_t>(m.Size()) - 6);
  EXPECT_EQ(cut.Frames.size(), 1u);
  EXPECT_THROW(cut.LoadFromMemory(m.Memory(), 20), EInvalidGraphic);

  // Comments (one past a 255-byte block) come back with their frame; a frame without a local
  // map after one with it is written without leaking the map.
  const std::string longText(300, 'c');
  gif.Frames[0].Comments = {"Title: x", longText};
  gif.AddFrame(frame, nullptr, 0, 0, 5, 0);
  TMemoryStream more;
  gif.SaveToStream(more);
  back.LoadFromMemory(more.Memory(), static_cast<size_t>(more.Size()));
  ASSERT_EQ(back.Frames.size(), 3u);
  EXPECT_EQ(back.Frames[0].Comments, (std::vector<std::string>{"Title: x", longText}));
  EXPECT_TRUE(back.Frames[2].ColorMap.empty());
  EXPECT_TRUE(back.Frames[2].Comments.empty());
}
