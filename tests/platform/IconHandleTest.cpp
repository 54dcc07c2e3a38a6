/*
 * Checks icon handles from their creation out of raw image data, through drawing, querying and
 * copying, to their destruction. The helpers join a colour bitmap and a 1-bit mask into icon data,
 * create a handle from it and draw it on a plain background, where single pixels show which rule
 * was applied. Without alpha the mask decides what shows; where the image carries alpha, the alpha
 * decides instead. Each handle created or copied successfully needs its own DestroyIcon.
 */
#include "platform/IconHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Icon image data as icon files hold it: the colour DIB with a doubled height, then the AND rows.
Bytes IconData(const TBitmap& color, const std::unique_ptr<TBitmap>& maskBitmap) {
  const TBitmap& mask = *maskBitmap;
  Bytes dib = color.SaveToDIB();
  // The size at offset 20 is read first because the patched value has to cover the colour bits and
  // the mask rows together. The height at offset 8 doubles for the same reason: a 4 x 1 icon is
  // stored as 4 x 2.
  const uint32_t colorBytes = GetLE32(dib.data() + 20);
  PutLE32(dib.data() + 8, static_cast<uint32_t>(color.Height() * 2));
  PutLE32(dib.data() + 20, colorBytes + static_cast<uint32_t>(mask.BufferSize()));
  // The mask buffer is appended as it lies in memory. Its row order would matter for a mask of
  // several rows; those used here are uniform.
  dib.insert(dib.end(), mask.Bits(), mask.Bits() + mask.BufferSize());
  return dib;
}

std::unique_ptr<TBitmap> MaskOf(const std::vector<int>& whites, int width, int height) {
  auto mask = std::make_unique<TBitmap>(width, height, pf1bit);
  // The values run row by row: at width 4, i = 5 is x = 1, y = 1. The list needs width * height
  // entries, since the index is not range checked.
  for (int i = 0; i < width * height; ++i) mask->SetRawPixel(i % width, i / width, whites[i]);
  return mask;
}

// A width and height of 0 keep the size found in the data. The caller destroys the returned
// handle, and gets 0 if the data was refused.
HICON Create(const Bytes& data, int width = 0, int height = 0) {
  return CreateIconFromResourceEx(data.data(), data.size(), true, 0x30000, width, height,
                                  LR_COLOR);
}

std::unique_ptr<TBitmap> Background(int width, int height, TColor color) {
  auto bmp = std::make_unique<TBitmap>(width, height, pf24bit);
  bmp->Canvas()->Brush.Color = color;
  bmp->Canvas()->FillRect(Rect(0, 0, width, height));
  return bmp;
}

constexpr TColor kBack = RGB(10, 20, 30);
// This is kBack with each channel XORed with 255, as a white pixel under a white mask leaves it:
// 10 gives 245, 20 gives 235, 30 gives 225.
constexpr TColor kInverse = RGB(245, 235, 225);

struct MaskCase {
  TPixelFormat Format;
  TColor A;  // two opaque colours the format holds
  TColor B;
};

class IconMaskDraw : public ::testing::TestWithParam<MaskCase> {};

// Pixels: A opaque, transparent (black under white), inverted (white under white), B opaque.
TEST_P(IconMaskDraw, AndsTheMaskThenXorsTheColour) {
  const MaskCase& c = GetParam();
  TBitmap color(4, 1, c.Format);
  const TColor colors[4] = {c.A, clBlack, clWhite, c.B};
  // ColorToRaw turns each colour into the value its format stores, so one test body serves indexed
  // and direct formats.
  for (int x = 0; x < 4; ++x) color.SetRawPixel(x, 0, color.ColorToRaw(colors[x]));
  const HICON icon = Create(IconData(color, MaskOf({0, 1, 1, 0}, 4, 1)));
  ASSERT_NE(icon, 0);
  // The target is one pixel wider than the icon and drawing starts at x = 1, so pixel 0 must keep
  // the background.
  auto target = Background(5, 1, kBack);
  EXPECT_TRUE(DrawIconEx(*target->Canvas(), 1, 0, icon, 0, 0, DI_NORMAL));
  EXPECT_EQ(target->PixelColor(0, 0), kBack);
  // A mask bit of 0 clears the background to black first, so the XOR yields the icon's own colour.
  EXPECT_EQ(target->PixelColor(1, 0), c.A);
  EXPECT_EQ(target->PixelColor(2, 0), kBack);
  EXPECT_EQ(target->PixelColor(3, 0), kInverse);
  EXPECT_EQ(target->PixelColor(4, 0), c.B);
  DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(Formats, IconMaskDraw,
                         ::testing::Values(MaskCase{pf1bit, clBlack, clWhite},
                                           MaskCase{pf4bit, clRed, clBlue},
                                           MaskCase{pf8bit, clRed, clBlue},
                                           MaskCase{pf24bit, RGB(1, 2, 3), RGB(200, 100, 50)},
                                           // 32 bits with no alpha at all: the mask decides
                                           MaskCase{pf32bit, RGB(1, 2, 3), RGB(200, 100, 50)}));

TEST(IconHandle, AlphaIconsBlendAndIgnoreTheMask) {
  TBitmap color(3, 1, pf32bit);
  // Raw 32-bit pixels are 0xAARRGGBB: opaque red, fully transparent blue, and green at about half
  // strength.
  color.SetRawPixel(0, 0, 0xFFFF0000);
  color.SetRawPixel(1, 0, 0x000000FF);
  color.SetRawPixel(2, 0, 0x8000FF00);
  // With this all-white mask in force, red would be XORed with the white background and come out
  // as aqua. Plain red on the target proves that the mask was ignored.
  const Bytes dib = IconData(color, MaskOf({1, 1, 1}, 3, 1));
  TPNGImage png;
  png.Assign(&color);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const Bytes pngData = stream.Bytes();
  // The same picture goes in as a DIB with mask and as a complete PNG file, and both must draw
  // alike.
  for (const Bytes* data : {&dib, &pngData}) {
    const HICON icon = Create(*data);
    ASSERT_NE(icon, 0);
    auto target = Background(3, 1, clWhite);
    EXPECT_TRUE(DrawIconEx(*target->Canvas(), 0, 0, icon, 0, 0, DI_NORMAL));
    EXPECT_EQ(target->PixelColor(0, 0), clRed);
    EXPECT_EQ(target->PixelColor(1, 0), clWhite);
    // With alpha 128, red and blue keep 255 x (255 - 128) / 255 = 127 of the white background, and
    // green is 255 from both sides.
    EXPECT_EQ(target->PixelColor(2, 0), RGB(127, 255, 127));
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, info));
    // The colour bitmap comes back with its alpha and is not premultiplied, which would have given
    // 0x80008000.
    EXPECT_EQ(info.hbmColor->RawPixel(2, 0), 0x8000FF00u);
    DestroyIcon(icon);
  }
}

TEST(IconHandle, OpaquePngIsDrawnWhole) {
  TBitmap color(2, 1, pf24bit);
  color.SetRawPixel(0, 0, 0x102030);
  // Black is the critical pixel: this data brings neither alpha nor mask, and black must not be
  // taken for transparent.
  color.SetRawPixel(1, 0, 0x000000);
  TPNGImage png;
  png.Assign(&color);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const HICON icon = Create(stream.Bytes());
  auto target = Background(2, 1, clWhite);
  EXPECT_TRUE(DrawIconEx(*target->Canvas(), 0, 0, icon, 0, 0, DI_NORMAL));
  EXPECT_EQ(target->PixelColor(0, 0), RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(target->PixelColor(1, 0), clBlack);
  DestroyIcon(icon);
}

TEST(IconHandle, SizesStretchAtCreationAndDrawing) {
  TBitmap color(2, 1, pf24bit);
  color.SetRawPixel(0, 0, 0xFF0000);
  color.SetRawPixel(1, 0, 0x0000FF);
  const Bytes data = IconData(color, MaskOf({0, 0}, 2, 1));
  const HICON big = Create(data, 4, 2);
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(big, info));
  EXPECT_EQ(info.hbmColor->Width(), 4);
  EXPECT_EQ(info.hbmColor->Height(), 2);
  EXPECT_EQ(info.hbmMask->Width(), 4);
  EXPECT_EQ(info.hbmMask->PixelFormat(), pf1bit);
  // Icon data names no hot spot, so the centre is reported, taken from the created size of 4 x 2
  // and not from the 2 x 1 data.
  EXPECT_EQ(info.xHotspot, 2u);
  EXPECT_EQ(info.yHotspot, 1u);
  EXPECT_TRUE(info.fIcon);

  const HICON icon = Create(data);
  auto target = Background(6, 1, clWhite);
  EXPECT_TRUE(DrawIconEx(*target->Canvas(), 1, 0, icon, 4, 1, DI_NORMAL));
  // Two source pixels drawn 4 wide from x = 1 cover two target pixels each, without blended
  // colours at the border. Pixels 0 and 5 lie outside.
  const TColor expected[6] = {clWhite, clRed, clRed, clBlue, clBlue, clWhite};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(target->PixelColor(x, 0), expected[x]) << x;
  DestroyIcon(big);
  DestroyIcon(icon);
}

TEST(IconHandle, MaskOrImageAloneAreCopied) {
  TBitmap color(2, 1, pf24bit);
  color.SetRawPixel(0, 0, 0x00FF00);
  color.SetRawPixel(1, 0, 0xFFFFFF);
  const HICON icon = Create(IconData(color, MaskOf({0, 1}, 2, 1)));
  auto target = Background(2, 1, kBack);
  // DI_MASK paints the mask itself in black and white, so kBack shows in neither pixel.
  EXPECT_TRUE(DrawIconEx(*target->Canvas(), 0, 0, icon, 0, 0, DI_MASK));
  EXPECT_EQ(target->PixelColor(0, 0), clBlack);
  EXPECT_EQ(target->PixelColor(1, 0), clWhite);
  EXPECT_TRUE(DrawIconEx(*target->Canvas(), 0, 0, icon, 0, 0, DI_IMAGE));
  EXPECT_EQ(target->PixelColor(0, 0), clLime);
  // With neither flag set there is nothing to draw, which counts as failure.
  EXPECT_FALSE(DrawIconEx(*target->Canvas(), 0, 0, icon, 0, 0, 0));
  DestroyIcon(icon);
}

TEST(IconHandle, CopiesOutliveTheOriginal) {
  TBitmap color(1, 1, pf24bit);
  color.SetRawPixel(0, 0, 0x0000FF);
  const HICON icon = Create(IconData(color, MaskOf({0}, 1, 1)));
  const HICON copy = CopyIcon(icon);
  ASSERT_NE(copy, 0);
  EXPECT_NE(copy, icon);
  EXPECT_TRUE(DestroyIcon(icon));
  // Once destroyed, a handle is unknown: destroying, querying and drawing return false and
  // CopyIcon returns 0, while the copy keeps its own image.
  EXPECT_FALSE(DestroyIcon(icon));
  ICONINFO info;
  EXPECT_FALSE(GetIconInfo(icon, info));
  auto target = Background(1, 1, clWhite);
  EXPECT_FALSE(DrawIconEx(*target->Canvas(), 0, 0, icon, 0, 0, DI_NORMAL));
  EXPECT_TRUE(DrawIconEx(*target->Canvas(), 0, 0, copy, 0, 0, DI_NORMAL));
  EXPECT_EQ(target->PixelColor(0, 0), clBlue);
  EXPECT_EQ(CopyIcon(icon), 0);
  EXPECT_FALSE(DestroyIcon(0));
  EXPECT_TRUE(DestroyIcon(copy));
}

TEST(IconHandle, CursorResourcesCarryTheirHotSpot) {
  TBitmap color(4, 4, pf1bit);
  // Cursor data starts with two little-endian 16-bit words, x = 3 and y = 2, ahead of the image.
  // The centre of a 4 x 4 image would be (2, 2), so a default hot spot would be noticed.
  Bytes data = {3, 0, 2, 0};
  const Bytes image = IconData(color, MaskOf(std::vector<int>(16, 0), 4, 4));
  data.insert(data.end(), image.begin(), image.end());
  const HICON cursor =
      CreateIconFromResourceEx(data.data(), data.size(), false, 0x30000, 0, 0, LR_COLOR);
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(cursor, info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 3u);
  EXPECT_EQ(info.yHotspot, 2u);
  DestroyIcon(cursor);
}

TEST(IconHandle, BadDataGivesNoIcon) {
  TBitmap color(3, 2, pf8bit);
  // The DIB cases below each change this data in one place. It is shown to be valid at the end, so
  // a zero handle must come from that change.
  const Bytes good = IconData(color, MaskOf(std::vector<int>(6, 0), 3, 2));
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = good;
    PutLE32(b.data() + at, value);
    return b;
  };
  // The bit count is 16 bits wide; a 32-bit write at offset 14 would reach into the compression
  // field at 16.
  auto patched16 = [&](size_t at, uint16_t value) {
    Bytes b = good;
    PutLE16(b.data() + at, value);
    return b;
  };
  TPNGImage png;
  png.Assign(&color);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const Bytes pngData = stream.Bytes();
  // 39 bytes are one short of the header. A stored height of 1 leaves no rows, since it covers
  // image and mask together, and 300 colours exceed the 256 that 8 bits can index.
  const Bytes cases[] = {
      Bytes(good.begin(), good.begin() + 39),
      Bytes(good.begin(), good.end() - 1),  // AND rows cut short
      patched(0, 12),                       // core header
      patched(0, 100000),                   // header larger than the data
      patched(4, 0),                        // no width
      patched(8, 1),                        // no height
      patched(4, 0x7FFFFFFF),               // width far beyond the data
      patched16(14, 3),                     // bit count
      patched(16, 1),                       // run-length coded
      patched(32, 300),                     // colours used
      Bytes(pngData.begin(), pngData.end() - 20),
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Create(cases[i]), 0) << i;
  // The data is good here, and the version argument alone makes the call fail.
  EXPECT_EQ(CreateIconFromResourceEx(good.data(), good.size(), true, 0x20000, 0, 0, 0), 0);
  EXPECT_EQ(CreateIconFromResourceEx(nullptr, 0, true, 0x30000, 0, 0, 0), 0);
  const HICON icon = Create(good);
  EXPECT_NE(icon, 0);
  DestroyIcon(icon);
}

TEST(IconHandle, Metrics) {
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXCURSOR), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
  EXPECT_EQ(GetSystemMetrics(0), 0);
}

}  // namespace
