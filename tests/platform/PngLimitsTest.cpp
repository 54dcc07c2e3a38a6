/*
 * Builds PNG files by splicing chunks in after the header and loads them back, to pin how the
 * loader treats chunk sizes. Lengths beyond the data must raise EInvalidGraphic from memory and
 * file alike, while large ancillary chunks must not disturb the picture.
 */
#include "platform/PngImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "tests/common/ByteTestSupport.h"
#include "tests/common/TestSupport.h"

namespace {

using testsupport::Chunk;
using testsupport::PutBE32;

// A small PNG of ours with extra chunks after its header.
std::string PngWith(const std::string& extra) {
  // Offset 33 is the end of the header: 8 bytes of signature plus an IHDR chunk of 4 length, 4
  // type, 13 data and 4 CRC bytes.
  TBitmap bitmap(3, 2, pf24bit);
  bitmap.SetRawPixel(1, 1, 0x123456);
  TPNGImage png;
  png.Assign(&bitmap);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const std::vector<uint8_t> bytes = stream.Bytes();
  std::string file(bytes.begin(), bytes.end());
  return file.insert(33, extra);
}

TEST(PngLimits, ChunksDeclaringMoreThanTheDataAreRefusedBeforeLibpngSeesThem) {
  const std::string folder = testsupport::MakeScratchDir("pnglimits");
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "IDAT"}) {
    // 43 bytes: signature, header, a chunk of almost 2 GB with two bytes of it.
    std::string bytes = PngWith("").substr(0, 33);
    // The length stays under the PNG maximum of 2^31-1, so only comparing it with the bytes left
    // can expose it.
    PutBE32(bytes, 0x7FFFFFF0u);
    bytes += std::string(type) + "ab";
    ASSERT_EQ(bytes.size(), 43u);
    const std::string path = folder + "/" + type + ".png";
    testsupport::WriteFileBytes(path, bytes);
    TMemoryStream memory;
    memory.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing left the position at the end, so loading has to start from a rewind.
    memory.SetPosition(0);
    TPNGImage png;
    try {
      png.LoadFromStream(memory);
      // ADD_FAILURE does not return, so the file load and the remaining types still run.
      ADD_FAILURE() << type << " loaded from memory";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, "Invalid PNG image: chunk longer than the data") << type;
    }
    try {
      png.LoadFromFile(path);
      ADD_FAILURE() << type << " loaded from the file";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message, "Invalid PNG image: chunk longer than the data") << type;
    }
  }
}

TEST(PngLimits, UnusedChunksAreSkippedWhateverTheirSize) {
  const std::string text = Chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(3 << 20, 'x'));
  const std::string palette = Chunk("sPLT", "p" + std::string(1, '\0') + "\x08" + std::string(6 * 1000, 'y'));
  // The explicit length 4 is needed because the data starts with a null byte, which would
  // otherwise end the string at once.
  const std::string bytes = PngWith(text + palette + Chunk("gAMA", std::string("\0\0\xB1\x8F", 4)));
  TPNGImage png;
  png.LoadFromMemory(bytes.data(), bytes.size());
  TBitmap out;
  png.AssignTo(&out);
  EXPECT_EQ(out.Width(), 3);
  EXPECT_EQ(out.RawPixel(1, 1), 0x123456u);
}

}  // namespace
