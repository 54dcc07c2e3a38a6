/*
 * Fixes the exact bytes of the compact integer and string formats and checks that they read back.
 * Strings are a compact length followed by raw bytes, so the integer rules apply to both. Damaged
 * input must raise a read error, and the last test covers reading the first bytes of a file.
 */
#include "base/StreamCoding.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writing leaves the position at the end, so it is set back for the reader under test.
void Load(TMemoryStream& s, const Bytes& bytes) {
  s.Clear();
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
}

}  // namespace

TEST(StreamCoding, CompactIntBytesAndRoundTrip) {
  // Values from 0 to 251 take one byte. From 252, which would look like the marker 0xFC, up to
  // 65535 that marker and a low-byte-first word are used. -1 is the single byte 0xFD, and the rest
  // follow 0xFE as four bytes.
  const std::pair<int32_t, Bytes> cases[] = {
      {0, {0x00}},
      {251, {0xFB}},
      {252, {0xFC, 0xFC, 0x00}},
      {65535, {0xFC, 0xFF, 0xFF}},
      {65536, {0xFE, 0x00, 0x00, 0x01, 0x00}},
      {-1, {0xFD}},
      {-2, {0xFE, 0xFE, 0xFF, 0xFF, 0xFF}},
      {INT32_MIN, {0xFE, 0x00, 0x00, 0x00, 0x80}},
      {INT32_MAX, {0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& [value, bytes] : cases) {
    TMemoryStream s;
    WriteCompactInt(s, value);
    EXPECT_EQ(s.Bytes(), bytes) << value;
    s.SetPosition(0);
    EXPECT_EQ(ReadCompactInt(s), value);
    // The reader must use up exactly what was written, or the next item would be read from the
    // wrong place.
    EXPECT_EQ(s.Position(), s.Size());
  }
}

TEST(StreamCoding, CompactIntReadsEveryOtherByteAsItself) {
  TMemoryStream s;
  // 0xFF is no marker and reads as 255, although the writer stores 255 in the three-byte form.
  Load(s, {0xFF, 0x07});
  EXPECT_EQ(ReadCompactInt(s), 255);
  EXPECT_EQ(ReadCompactInt(s), 7);
}

TEST(StreamCoding, StringBytes) {
  TMemoryStream s;
  WriteStreamString(s, "");
  EXPECT_EQ(s.Bytes(), Bytes{0x00});
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamString(s), "");

  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(0x80 + i % 128);  // 8-bit bytes survive
  s.Clear();
  WriteStreamString(s, text);
  // The length 300 is 0x012C, stored as 0xFC, 0x2C, 0x01.
  Bytes expected = {0xFC, 0x2C, 0x01};
  expected.insert(expected.end(), text.begin(), text.end());
  EXPECT_EQ(s.Bytes(), expected);
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamString(s), text);
}

TEST(StreamCoding, ShortOrLyingStreamsRaiseTheReadError) {
  const Bytes truncated[] = {
      {},  // nothing at all
      {0xFC},
      {0xFC, 0x01},              // word cut short
      {0xFE, 0x01, 0x02, 0x03},  // int32 cut short
  };
  TMemoryStream s;
  for (const Bytes& b : truncated) {
    Load(s, b);
    EXPECT_THROW(ReadCompactInt(s), EReadError) << b.size();
    // Loaded again because the failed read may have moved the position.
    Load(s, b);
    EXPECT_THROW(ReadStreamString(s), EReadError) << b.size();
  }

  // Lengths that do not fit the stream fail before any allocation.
  const Bytes lying[] = {
      {0x03, 'a', 'b'},                     // one byte short
      {0xFE, 0xFF, 0xFF, 0xFF, 0x7F, 'x'},  // 2^31 - 1
      {0xFD, 'x'},                          // -1
      {0xFE, 0x00, 0x00, 0x00, 0x80},       // negative
  };
  for (const Bytes& b : lying) {
    Load(s, b);
    try {
      ReadStreamString(s);
      ADD_FAILURE() << "no error for " << b.size() << " bytes";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error");
    }
  }
}

TEST(StreamCoding, ReadFileHead) {
  std::string dir = testsupport::MakeScratchDir("filehead");
  std::string path = dir + "/ten.bin";
  testsupport::WriteFileBytes(path, "0123456789");

  uint8_t buf[64];
  std::memset(buf, 0xAA, sizeof buf);
  ReadFileHead(buf, sizeof buf, path);
  EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
  // A file shorter than the request is no error: its 10 bytes are copied and the rest of the
  // buffer is left alone.
  for (size_t i = 10; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0xAA) << i;

  std::memset(buf, 0xAA, sizeof buf);
  ReadFileHead(buf, 4, path);
  EXPECT_EQ(std::memcmp(buf, "0123", 4), 0);
  EXPECT_EQ(buf[4], 0xAA);

  EXPECT_THROW(ReadFileHead(buf, 4, dir + "/missing.bin"), EFOpenError);
}
