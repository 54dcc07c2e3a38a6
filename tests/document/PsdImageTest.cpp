// PSD reading by mode, PackBits, layers and damaged files, and the bytes the writer makes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/psdimage.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

using Bytes = std::string;

// Appends the low 16 bits, high byte first. The casts drop everything above them, so a channel id
// of -1 comes out as FF FF.
void Be16(Bytes& b, uint32_t v) {
  b += static_cast<char>(v >> 8);
  b += static_cast<char>(v);
}
void Be32(Bytes& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

// Header, colour-mode data, no resources, the layer section, then the composite.
Bytes Psd(int mode, int depth, int channels, int w, int h, const Bytes& composite,
          const Bytes& colourData = "", const Bytes& layers = "", int compression = 0) {
  Bytes b = "8BPS";
  Be16(b, 1);
  b += Bytes(6, '\0');
  Be16(b, channels);
  // The format stores the height ahead of the width, the reverse of this helper's parameters.
  Be32(b, h);
  Be32(b, w);
  Be16(b, depth);
  Be16(b, mode);
  Be32(b, colourData.size());
  b += colourData;
  Be32(b, 0);
  Be32(b, layers.size());
  b += layers;
  Be16(b, compression);
  return b + composite;
}

void Load(TPSDImage& psd, const Bytes& bytes) {
  TCustomMemoryStream s;
  s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  psd.LoadFromStream(s);
}

TEST(PackbitsRLE, LiteralRepeatNoOpAndClippedRuns) {
  struct Case {
    std::vector<uint8_t> in;
    size_t outSize;
    std::vector<uint8_t> out;
  };
  // A control byte n up to 127 copies n + 1 literals, so 2 takes three bytes. Read as signed, a
  // negative n repeats the next byte 1 - n times: 0xFE is -2 and gives three x. 0x80 is skipped on
  // its own, and the 0 after it starts a one-byte literal.
  const std::vector<Case> cases = {
      {{2, 'a', 'b', 'c'}, 8, {'a', 'b', 'c'}},
      {{0xFE, 'x'}, 8, {'x', 'x', 'x'}},
      {{0x80, 0, 'q'}, 8, {'q'}},
      {{0x81, 'z'}, 4, {'z', 'z', 'z', 'z'}},   // 128 repeats cut at the row end
      {{5, 'a', 'b'}, 8, {'a', 'b'}},           // literal past the packed bytes
  };
  for (const Case& c : cases) {
    // The 0xEE filler appears in no expected output, so a byte that is counted in the result but
    // never written shows up in the comparison.
    std::vector<uint8_t> out(c.outSize, 0xEE);
    const size_t n = TPackbitsRLE::Decode(c.in.data(), c.in.size(), out.data(), c.outSize);
    ASSERT_EQ(n, c.out.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.out);
  }
}

TEST(PsdImage, ModesGiveTheirPixelFormatsAndColours) {
  TPSDImage psd;
  // Bitmap mode: 1 is black, index 0 white.
  Load(psd, Psd(0, 1, 1, 3, 1, Bytes(1, '\x40')));
  // Byte 0x40 is 01000000, read from the top bit: pixel 0 is a 0 bit and white, pixel 1 a 1 bit
  // and black.
  EXPECT_EQ(psd.PixelFormat(), pf1bit);
  EXPECT_EQ(psd.PixelColor(0, 0), 0xFFFFFFu);
  EXPECT_EQ(psd.PixelColor(1, 0), 0x000000u);
  // Indexed, width 5: five bytes a row, palette from the colour-mode data.
  Bytes colours(768, '\0');
  // The palette is planar: 256 reds, then the greens, then the blues. Entry 4 is red 0x11, green
  // 0x22, blue 0x33, which PixelColor returns with red in the low byte as 0x332211.
  colours[4] = '\x11', colours[256 + 4] = '\x22', colours[512 + 4] = '\x33';
  // Index 4 ends the first row and starts the second, so a reader that expected padded rows would
  // get pixel (0, 1) wrong. The explicit length keeps the literal from ending at its first zero
  // byte.
  Load(psd, Psd(2, 8, 1, 5, 2, Bytes("\0\0\0\0\4\4\0\0\0\0", 10), colours));
  EXPECT_EQ(psd.PixelFormat(), pf8bit);
  EXPECT_EQ(psd.PixelColor(4, 0), 0x332211u);
  EXPECT_EQ(psd.PixelColor(0, 1), 0x332211u);
  // RGB with a fourth channel is 32-bit with that alpha.
  Load(psd, Psd(3, 8, 4, 1, 1, Bytes("\x10\x20\x30\x80", 4)));
  EXPECT_EQ(psd.PixelFormat(), pf32bit);
  // RawPixel holds alpha, red, green and blue from the top byte down, while PixelColor has blue
  // above green above red.
  EXPECT_EQ(psd.RawPixel(0, 0), 0x80102030u);
  // 16-bit RGB: the high bytes.
  Load(psd, Psd(3, 16, 3, 1, 1, Bytes("\x10\xFF\x20\x00\x30\x01", 6)));
  EXPECT_EQ(psd.RawPixel(0, 0) & 0xFFFFFF, 0x102030u);
  // CMYK: no ink is white, full cyan is (0, 255, 255).
  Load(psd, Psd(4, 8, 4, 2, 1, Bytes("\xFF\x00\xFF\xFF\xFF\xFF\xFF\xFF", 8)));
  // The planes hold two bytes each, stored inverted: FF 00 for cyan, then FF FF for magenta,
  // yellow and black. The 00 is the full cyan of pixel 1.
  EXPECT_EQ(psd.PixelFormat(), pf24bit);
  EXPECT_EQ(psd.PixelColor(0, 0), 0xFFFFFFu);
  EXPECT_EQ(psd.PixelColor(1, 0), 0xFFFF00u);
  // Lab: L 255 with neutral a and b is white.
  Load(psd, Psd(9, 8, 3, 1, 1, Bytes("\xFF\x80\x80", 3)));
  EXPECT_EQ(psd.PixelColor(0, 0), 0xFFFFFFu);
}

TEST(PsdImage, PackBitsCompositeEqualsRaw) {
  TPSDImage raw, packed;
  Load(raw, Psd(3, 8, 3, 4, 1, Bytes("\1\1\1\1\2\3\4\5\7\7\7\7", 12)));
  Bytes counts, rows;
  // With compression 1 the packed size of each row comes ahead of the data, channel by channel: 2,
  // 5 and 2 bytes.
  Be16(counts, 2), Be16(counts, 5), Be16(counts, 2);
  // 0xFD is -3, so its byte is repeated four times; 3 introduces the four literals 2 3 4 5. Pixel
  // 1 is therefore red 1, green 3, blue 7.
  rows = Bytes("\xFD\1", 2) + Bytes("\3\2\3\4\5", 5) + Bytes("\xFD\7", 2);
  Load(packed, Psd(3, 8, 3, 4, 1, counts + rows, "", "", 1));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(raw.PixelColor(x, 0), packed.PixelColor(x, 0));
  EXPECT_EQ(packed.PixelColor(1, 0), 0x070301u);
}

// A layer section holding the records and channel data given.
Bytes LayerSection(const Bytes& records, int count, const Bytes& channels) {
  Bytes info;
  Be16(info, count);
  info += records + channels;
  Bytes section;
  Be32(section, info.size());
  return section + info + Bytes(4, '\0');
}

Bytes LayerRecord(int top, int left, int bottom, int right, const std::vector<int>& ids,
                  int length) {
  Bytes r;
  Be32(r, top), Be32(r, left), Be32(r, bottom), Be32(r, right);
  Be16(r, ids.size());
  // The channels share one length, which has to include the two-byte compression word: a raw 2 x 2
  // plane takes 6.
  for (int id : ids) Be16(r, id), Be32(r, length);
  r += "8BIMnorm";
  r += Bytes("\xFF\0\0\0", 4);
  Be32(r, 0);
  return r;
}

TEST(PsdImage, LayersClippedOnTheDocumentAndOneChannelGivesNothing) {
  // A 2 x 2 layer at (-1, -1) on a 2 x 2 document: only its bottom-right pixel shows.
  Bytes planes;
  for (int c = 0; c < 4; ++c) {
    Be16(planes, 0);
    // Alpha is 0xFF and the colour planes are 0x40, 0x80 and 0xC0, which together make the pixel
    // 0xFF4080C0 checked below.
    planes += Bytes(4, static_cast<char>(c == 0 ? 0xFF : 0x40 * c));
  }
  const Bytes section =
      LayerSection(LayerRecord(-1, -1, 1, 1, {-1, 0, 1, 2}, 6), 1, planes);
  TPSDImage psd;
  Load(psd, Psd(3, 8, 3, 2, 2, Bytes(12, '\0'), "", section));
  ASSERT_EQ(psd.Layers.size(), 1u);
  TBitmap placed;
  psd.GetLayerBitmap(0, placed);
  ASSERT_EQ(placed.PixelFormat(), pf32bit);
  ASSERT_EQ(placed.Width(), 2);
  EXPECT_EQ(placed.RawPixel(0, 0), 0xFF4080C0u);
  EXPECT_EQ(placed.RawPixel(1, 0), 0u);
  EXPECT_EQ(placed.RawPixel(1, 1), 0u);

  Bytes one;
  Be16(one, 0);
  one += Bytes(4, '\x10');
  Load(psd, Psd(3, 8, 3, 2, 2, Bytes(12, '\0'), "",
                LayerSection(LayerRecord(0, 0, 2, 2, {0}, 6), 1, one)));
  // The bitmap still holds the previous layer at this point, so Empty also shows that the call
  // clears its output.
  psd.GetLayerBitmap(0, placed);
  EXPECT_TRUE(placed.Empty());
}

TEST(PsdImage, DamagedFilesRaiseTheirMessage) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  Bytes badSignature = Psd(3, 8, 3, 1, 1, Bytes(3, '\0'));
  badSignature[0] = 'X';
  // 4 x 4 pixels in three channels need 48 bytes. With 10 the failure comes from the stream, hence
  // the platform's message.
  Bytes truncated = Psd(3, 8, 3, 4, 4, Bytes(10, '\0'));
  Bytes negativeRect = Psd(3, 8, 3, 2, 2, Bytes(12, '\0'), "",
                           LayerSection(LayerRecord(5, 5, 0, 0, {0, 1, 2}, 6), 1, ""));
  // A length of 2 covers the compression word alone, while the rectangle claims 400 million pixels
  // a channel.
  Bytes hugeLayer = Psd(3, 8, 3, 2, 2, Bytes(12, '\0'), "",
                        LayerSection(LayerRecord(0, 0, 20000, 20000, {0, 1, 2}, 2), 1,
                                     Bytes(6, '\0')));
  Bytes manyLayers = Psd(3, 8, 3, 1, 1, Bytes(3, '\0'), "", LayerSection("", -32768, ""));
  // The 6000-wide case has no composite at all, yet it expects the size message and not a read
  // error: dimensions have to be checked before pixels are read.
  const std::vector<Case> cases = {
      {"signature", badSignature, PsdMessages::InvalidStreamFormat},
      {"truncated", truncated, PlatformMessages::ReadError},
      {"two RGB channels", Psd(3, 8, 2, 1, 1, Bytes(2, '\0')), PsdMessages::InvalidStreamFormat},
      {"depth 4 grey", Psd(1, 4, 1, 2, 1, Bytes(1, '\0')), PsdMessages::InvalidStreamFormat},
      {"multichannel", Psd(7, 8, 1, 1, 1, Bytes(1, '\0')), PsdMessages::InvalidStreamFormat},
      {"side 6000", Psd(3, 8, 3, 6000, 1, ""), "Invalid image"},
      {"negative layer", negativeRect, PsdMessages::InvalidStreamFormat},
      {"layer beyond its data", hugeLayer, PsdMessages::InvalidStreamFormat},
      {"layer count -32768", manyLayers, PlatformMessages::ReadError},
  };
  for (const Case& c : cases) {
    TPSDImage psd;
    try {
      Load(psd, c.bytes);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(PsdImage, WriterBytesAndRoundTrip) {
  TBitmap bitmap(2, 2, pf24bit);
  bitmap.SetRawPixel(0, 0, 0x102030);
  bitmap.SetRawPixel(1, 1, 0xA0B0C0);
  TPSDImage psd;
  psd.Assign(&bitmap);
  EXPECT_EQ(psd.Header.Width, 2u);
  TBitmap layer(1, 1, pf32bit);
  layer.SetRawPixel(0, 0, 0x80FF0000);
  psd.AddLayer(layer, nullptr, 1, 1);
  TMemoryStream out;
  psd.SaveToStream(out);
  const Bytes bytes(reinterpret_cast<const char*>(out.Memory()), out.Size());
  // Header: 3 channels, 2 x 2, depth 8, RGB; no colour data or resources.
  EXPECT_EQ(bytes.substr(0, 26), Bytes("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\0\2\0\0\0\2\0\x08\0\3", 26));
  // Layer info: its length counts its own field; the section ends with eight zero bytes.
  const uint32_t section = uint8_t(bytes[34]) << 24 | uint8_t(bytes[35]) << 16 |
                           uint8_t(bytes[36]) << 8 | uint8_t(bytes[37]);
  // The 26-byte header and two empty length fields of 4 bytes put the section length at 34 and the
  // layer info at 38.
  const uint32_t info = uint8_t(bytes[38]) << 24 | uint8_t(bytes[39]) << 16 |
                        uint8_t(bytes[40]) << 8 | uint8_t(bytes[41]);
  EXPECT_EQ(section, info + 8);
  EXPECT_EQ(info % 2, 0u);
  EXPECT_EQ(bytes.substr(38 + section - 8, 8), Bytes(8, '\0'));
  // The last two terms are the compression word and the raw composite, 2 x 2 pixels in 3 channels.
  EXPECT_EQ(bytes.size(), 38 + section + 2 + 12);
  TPSDImage back;
  Load(back, bytes);
  EXPECT_EQ(back.PixelFormat(), pf24bit);
  EXPECT_EQ(back.RawPixel(0, 0), 0x102030u);
  EXPECT_EQ(back.RawPixel(1, 1), 0xA0B0C0u);
  ASSERT_EQ(back.Layers.size(), 1u);
  EXPECT_EQ(back.Layers[0]->ChannelIds.Get(0), -1);
  // Two bytes of compression word and one pixel.
  EXPECT_EQ(back.Layers[0]->ChannelLengths.Get(0), 3);
  TBitmap placed;
  back.GetLayerBitmap(0, placed);
  EXPECT_EQ(placed.RawPixel(1, 1), 0x80FF0000u);
}

}  // namespace
