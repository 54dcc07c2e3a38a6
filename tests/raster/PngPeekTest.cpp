/*
 * Builds small PNG byte strings and checks what the header readers find in them: the place of
 * IHDR, the two sides and the bits per pixel. Chunk and Ihdr assemble the bytes, and PeekAt runs
 * the readers over one buffer and gathers their results. A chunk's length can be given apart from
 * its data, so that broken files can be built too.
 */
#include "raster/PngPeek.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

void PutBE32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

std::string Chunk(const char* type, const std::string& data, uint32_t length) {
  std::string s;
  PutBE32(s, length);
  s += type;
  s += data;
  s += std::string(4, '\0');  // CRC, not checked
  return s;
}

std::string Chunk(const char* type, const std::string& data) {
  return Chunk(type, data, static_cast<uint32_t>(data.size()));
}

// The data is 13 bytes: two sides of four bytes each, depth, colour type, and three zero bytes for
// compression, filter and interlace.
std::string Ihdr(uint32_t w, uint32_t h, int depth, int type) {
  std::string data;
  PutBE32(data, w);
  PutBE32(data, h);
  data += static_cast<char>(depth);
  data += static_cast<char>(type);
  data += std::string(3, '\0');
  return Chunk("IHDR", data);
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

struct Peek {
  bool found;
  int32_t width, height, bits;
};

Peek PeekAt(const std::string& png) {
  const auto* p = reinterpret_cast<const uint8_t*>(png.data());
  const uint8_t* ihdr = FindPngIHDR(p, png.size());
  if (ihdr) {
    // The pointer is to the chunk's length field, so the type stands four bytes further on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ihdr) + 4, 4), "IHDR");
  }
  return Peek{ihdr != nullptr, GetPngWidth(p, png.size()), GetPngHeight(p, png.size()),
              GetPngBitsPerPixel(p, png.size())};
}

}  // namespace

TEST(PngPeek, BitsPerPixelByColourTypeAndDepth) {
  // A valid pair gives channels times depth, so type 6 at depth 16 is 4 * 16 = 64. A pair the
  // format does not allow gives depth + 256 * type: type 2 at depth 4 is 4 + 512.
  struct Case {
    int type, depth, bits;
  } cases[] = {
      {6, 8, 32}, {6, 16, 64}, {4, 8, 16},  {4, 16, 32}, {2, 8, 24},  {2, 16, 48},
      {0, 1, 1},  {0, 2, 2},   {0, 16, 16}, {3, 4, 4},   {3, 8, 8},
      {2, 4, 4 + 512}, {3, 16, 16 + 768}, {0, 3, 3}, {5, 8, 8 + 1280}, {4, 4, 4 + 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 100 + c.depth);
    const Peek p = PeekAt(kSignature + Ihdr(48, 32, c.depth, c.type) + Chunk("IEND", ""));
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.width, 48);
    EXPECT_EQ(p.height, 32);
    EXPECT_EQ(p.bits, c.bits);
  }
}

TEST(PngPeek, WalksChunksAndStopsAtTheDataEnd) {
  const std::string ihdr = Ihdr(7, 5, 8, 2);
  // An IHDR chunk is 8 header bytes, 13 data bytes and 4 CRC bytes, and the first 21 are enough. A
  // length of 0xFFFFFFFF must not wrap when it is added to the position. A length one too large
  // makes the walk read the next header a byte late, so IHDR is not recognised.
  struct Case {
    const char* what;
    std::string data;
    bool found;
  } cases[] = {
      {"after other chunks", kSignature + Chunk("tEXt", "abc") + Chunk("zzzz", "") + ihdr, true},
      {"whole IHDR data, CRC cut", kSignature + ihdr.substr(0, 8 + 13), true},
      {"bad signature", "\x89PNG\r\n\x1a\x0b" + ihdr, false},
      {"IEND first", kSignature + Chunk("IEND", "") + ihdr, false},
      {"cut in the first chunk header", kSignature + ihdr.substr(0, 5), false},
      {"cut in the IHDR data", kSignature + ihdr.substr(0, 8 + 12), false},
      {"signature only", kSignature, false},
      {"shorter than the signature", kSignature.substr(0, 5), false},
      {"empty", "", false},
      {"chunk length past the end", kSignature + Chunk("tEXt", "abc", 0xFFFFFFFFu) + ihdr, false},
      {"chunk length past the end by one", kSignature + Chunk("tEXt", "abc", 4) + ihdr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A private copy so that the sanitizers see any read past the data.
    const std::string copy(c.data);
    const Peek p = PeekAt(copy);
    EXPECT_EQ(p.found, c.found);
    EXPECT_EQ(p.width, c.found ? 7 : 0);
    EXPECT_EQ(p.height, c.found ? 5 : 0);
    EXPECT_EQ(p.bits, c.found ? 24 : 0);
  }
  EXPECT_EQ(FindPngIHDR(nullptr, 0), nullptr);
}

TEST(PngPeek, SidesAboveTheSignedRangeGiveZero) {
  // 0x80000000 does not fit int32_t and becomes 0, not a negative width. The height is judged by
  // itself and keeps the largest signed value.
  const std::string png = kSignature + Ihdr(0x80000000u, 0x7FFFFFFFu, 8, 6);
  const auto* p = reinterpret_cast<const uint8_t*>(png.data());
  EXPECT_EQ(GetPngWidth(p, png.size()), 0);
  EXPECT_EQ(GetPngHeight(p, png.size()), 0x7FFFFFFF);
  const uint8_t be[4] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(ReadBigEndian32(be), 0x12345678u);
}
