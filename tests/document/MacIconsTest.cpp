// Mac icon data: icns elements and their pairing, resource forks, and damaged element lengths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/MacIcons.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

using Bytes = std::string;

// Appends the value with its highest byte first, as Mac data stores it: 1032 becomes 00 00 04 08.
// The cast keeps the low byte of each shift.
void Be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>(v >> s);
}

// The stored length counts the 8 bytes of tag and length too, so 1024 data bytes are written as
// 1032. The tag must have four characters, or the header loses its layout.
Bytes Element(const char* tag, const Bytes& data) {
  Bytes e = tag;
  Be32(e, static_cast<uint32_t>(data.size() + 8));
  return e + data;
}

// The total in the file header includes its own 8 bytes, just as the element lengths do.
Bytes Icns(const std::vector<Bytes>& elements) {
  Bytes body;
  for (const Bytes& e : elements) body += e;
  Bytes f = "icns";
  Be32(f, static_cast<uint32_t>(body.size() + 8));
  return f + body;
}

void Read(const Bytes& bytes, TMacBitmaps& images, TMacBitmaps& masks) {
  ReadMacIconData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), images, masks);
}

// The 1-bit icon of a side: image rows of 0xFF (black), mask rows opaque on the left half.
Bytes OneBit(int side) {
  // One bit per pixel makes 4 bytes a row for side 32, so image and mask take 128 bytes each, 256
  // together.
  const int row = side / 8;
  Bytes image(static_cast<size_t>(row * side), '\xFF'), mask;
  for (int y = 0; y < side; ++y)
    for (int i = 0; i < row; ++i) mask += i < row / 2 ? '\xFF' : '\0';
  return image + mask;
}

TEST(MacIcons, PackedColourWithItsAlphaMask) {
  // is32: each plane is a run of 130 values (control 255) and one of 126 (control 251).
  Bytes packed;
  for (const char v : {'\xC8', '\x10', '\x20'}) packed += Bytes("\xFF", 1) + v + Bytes("\xFB", 1) + v;
  Bytes alpha(256, '\x80');
  TMacBitmaps images, masks;
  Read(Icns({Element("is32", packed), Element("s8mk", alpha)}), images, masks);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->PixelFormat(), pf32bit);
  EXPECT_EQ(images[0]->Width(), 16);
  // The planes come in the order red, green, blue, and the s8mk byte becomes the alpha: 80, C8,
  // 10, 20. With the transparency inside the pixels, the mask slot stays null.
  EXPECT_EQ(images[0]->RawPixel(15, 15), 0x80C81020u);
  EXPECT_EQ(masks[0], nullptr);
}

TEST(MacIcons, IndexedImageTakesTheOneBitMaskAndTheOneBitImageNone) {
  Bytes pixels(1024, '\0');  // index 0: white in the Mac palette
  TMacBitmaps images, masks;
  // The image of ICN# adds an entry of its own while its mask goes to the icl8 image, so masks[1]
  // is null. The two vectors run in parallel.
  Read(Icns({Element("icl8", pixels), Element("ICN#", OneBit(32))}), images, masks);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->PixelFormat(), pf8bit);
  ASSERT_NE(masks[0], nullptr);
  EXPECT_EQ(masks[0]->PixelColor(31, 0), 0xFFFFFFu);  // transparent half
  EXPECT_EQ(images[0]->PixelColor(0, 0), 0xFFFFFFu);
  // Index 0 is white, yet this pixel reads black because it lies in the half the mask makes
  // transparent.
  EXPECT_EQ(images[0]->PixelColor(31, 0), 0u);  // black under the transparent mask
  EXPECT_EQ(images[1]->PixelFormat(), pf1bit);
  EXPECT_EQ(masks[1], nullptr);
  EXPECT_EQ(images[1]->PixelColor(0, 0), 0u);
}

TEST(MacIcons, PngElementIsPackedAndDuplicatesGo) {
  TBitmap big(512, 512, pf32bit);
  TPNGImage png;
  png.Assign(&big);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const Bytes data(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  const std::string dir = testsupport::MakeScratchDir("mac");
  // A "TOC " element first and an unknown one between: both skipped.
  testsupport::WriteFileBytes(dir + "/a.icns",
                              Icns({Element("TOC ", Bytes(8, '\0')), Element("ic09", data),
                                    Element("icnV", Bytes(4, '\0')),
                                    Element("icl8", Bytes(1024, '\5')),
                                    Element("icl8", Bytes(1024, '\5'))}));
  TAdvancedIcon icon;
  LoadMacIconFile(dir + "/a.icns", icon);
  // One image is the PNG and the other stands for both icl8 elements, whose data is identical.
  ASSERT_EQ(icon.Images.Count(), 2);
  EXPECT_EQ(icon.Images.Get(0)->GetWidth(), 512);
  EXPECT_TRUE(icon.Images.Get(0)->Packed);
  EXPECT_EQ(icon.Images.Get(1)->GetBitsPerPixel(), 8);
  EXPECT_FALSE(icon.Images.Get(1)->Packed);
}

TEST(MacIcons, ResourceForkBlocksByLength) {
  // The blocks follow a 256-byte lead, each behind its own length. The first two are both 256
  // bytes long, yet one is a 32 x 32 1-bit icon with mask and the other a 16 x 16 8-bit image. The
  // TEXT block yields nothing, and 128 bytes make 16 x 16 at 4 bits.
  Bytes fork(256, '\0');
  for (const Bytes& block : {OneBit(32), Bytes(256, '\3'), Bytes("TEXT") + Bytes(60, '\0'),
                             Bytes(128, '\x11')}) {
    Be32(fork, static_cast<uint32_t>(block.size()));
    fork += block;
  }
  TMacBitmaps images, masks;
  Read(fork, images, masks);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0]->PixelFormat(), pf1bit);
  EXPECT_EQ(images[0]->Width(), 32);
  EXPECT_NE(masks[0], nullptr);
  EXPECT_EQ(images[1]->PixelFormat(), pf8bit);
  EXPECT_EQ(images[1]->Width(), 16);
  EXPECT_EQ(images[2]->PixelFormat(), pf4bit);
  // AppleDouble: the scan starts at 338.
  Bytes apple = Bytes("\0\5\x16\7", 4) + Bytes(334, '\0');
  Be32(apple, 512);
  apple += Bytes(512, '\x22');
  Read(apple, images, masks);
  // The vectors still held three images from the first reading, so a count of 1 also shows that
  // Read replaces their contents.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->PixelFormat(), pf4bit);
}

TEST(MacIcons, DamagedLengthsEndTheReading) {
  // 0 and 7 are shorter than the element header itself, and a length of 0 would never move the
  // reading on. The last value runs past the data; added to the element's offset 1040 in 32 bits
  // it would wrap to 1024.
  for (uint32_t length : {0u, 7u, 0xFFFFFFF0u}) {
    Bytes f = Icns({Element("icl8", Bytes(1024, '\1'))});
    Bytes bad = "ics8";
    Be32(bad, length);
    f += bad + Bytes(16, '\0');
    Be32(f, 0);  // never reached
    // The damaged element was appended after the total had been written, so the total is raised to
    // 65535. Otherwise the reading could end before reaching it.
    f.replace(4, 4, Bytes("\0\0\xFF\xFF", 4));  // total beyond the data
    TMacBitmaps images, masks;
    Read(f, images, masks);
    EXPECT_EQ(images.size(), 1u) << length;
  }
  // Elements whose size does not fit their tag are left out.
  TMacBitmaps images, masks;
  // An icl8 image needs 32 * 32 = 1024 bytes, so 1000 are too few.
  Read(Icns({Element("icl8", Bytes(1000, '\1')), Element("l8mk", Bytes(3, '\1'))}), images, masks);
  EXPECT_TRUE(images.empty());
}

}  // namespace
