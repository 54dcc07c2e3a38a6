/*
 * Checks the helpers that list, measure, read and save clipboard formats, and two that read a
 * pixel and the depth of the screen. The fixture puts three formats with known bytes on the shared
 * clipboard before each of its tests and clears it afterwards. The screen test stands apart from
 * the fixture and installs its own screen for a while.
 */
#include "raster/ClipboardUtils.h"
#include "platform/Colors.h"
#include "platform/Screen.h"
#include "raster/ColorMath.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/System.h"
#include "tests/common/TestSupport.h"

namespace {

class ClipboardUtils : public ::testing::Test {
protected:
  void SetUp() override {
    SetClipboardBackend(nullptr);
    Clipboard().Clear();
    png_ = RegisterClipboardFormat("PNG");
    custom_ = RegisterClipboardFormat("Clipboard Utils Test");
    Clipboard().Open();
    // The order custom, text, PNG is what FormatsInTheOwnersOrder expects back.
    Clipboard().SetData(custom_, std::string("\x01\x02\x03\x04", 4));
    Clipboard().SetAsText("hello");
    Clipboard().SetData(png_, std::string("\x89PNG-data", 9));
    Clipboard().Close();
  }
  void TearDown() override { Clipboard().Clear(); }

  uint32_t png_ = 0;
  uint32_t custom_ = 0;
};

}  // namespace

TEST_F(ClipboardUtils, FormatsInTheOwnersOrder) {
  TListLongint list;
  // A leftover entry shows that the list is emptied first: the count must be 3, not 4.
  list.Add(12345);
  EXPECT_TRUE(GetClipboardFormats(list));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(uint32_t(list.Get(0)), custom_);
  EXPECT_EQ(uint32_t(list.Get(1)), CF_TEXT);
  EXPECT_EQ(uint32_t(list.Get(2)), png_);

  Clipboard().Clear();
  EXPECT_TRUE(GetClipboardFormats(list));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ClipboardUtils, ReadBytesNeedsEnoughData) {
  uint8_t buffer[8];
  std::memset(buffer, 0xAA, sizeof buffer);
  // Eight bytes are asked of a four-byte format, then an absent format and a negative length are
  // tried. Each failure must leave the buffer as it was.
  EXPECT_FALSE(ReadClipboardBytes(custom_, buffer, 8));
  EXPECT_FALSE(ReadClipboardBytes(CF_DIB, buffer, 1));
  EXPECT_FALSE(ReadClipboardBytes(custom_, buffer, -1));
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAA);

  EXPECT_TRUE(ReadClipboardBytes(custom_, buffer, 4));
  // The fifth byte still holds 0xAA, so no more than the requested four were written.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), std::string("\x01\x02\x03\x04\xAA", 5));
  EXPECT_TRUE(ReadClipboardBytes(png_, buffer, 0));
}

TEST_F(ClipboardUtils, StreamFileAndSize) {
  TMemoryStream stream;
  stream.WriteBuffer("ab", 2);
  EXPECT_TRUE(ReadClipboardStream(png_, stream));
  // The data is appended to what the stream holds: 2 + 9 bytes.
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 11), "ab\x89PNG-data");
  EXPECT_FALSE(ReadClipboardStream(CF_ENHMETAFILE, stream));
  EXPECT_EQ(stream.Size(), 11);

  EXPECT_EQ(GetClipboardDataSize(png_), 9);
  // The text size leaves out a terminating zero; an absent format gives -1, which differs from an
  // empty one.
  EXPECT_EQ(GetClipboardDataSize(CF_TEXT), 5);
  EXPECT_EQ(GetClipboardDataSize(CF_DIB), -1);

  const std::string dir = testsupport::MakeScratchDir("clipboard-utils");
  EXPECT_TRUE(SaveClipboardFormatToFile(custom_, dir + "/custom.bin"));
  EXPECT_EQ(testsupport::ReadFileBytes(dir + "/custom.bin"), std::string("\x01\x02\x03\x04", 4));
  // An absent format gives false and creates no file, while a file that cannot be created raises
  // an exception.
  EXPECT_FALSE(SaveClipboardFormatToFile(CF_DIB, dir + "/absent.bin"));
  EXPECT_EQ(GetFileSize64(dir + "/absent.bin"), -1);
  EXPECT_THROW(SaveClipboardFormatToFile(png_, dir + "/no-such-folder/x.bin"), EFCreateError);
}

namespace {

class StripedScreen : public IScreen {
public:
  TRect Bounds() override { return Rect(0, 0, 10, 10); }
  int BitsPerPixel() override { return 16; }
  TColor Pixel(const TPoint& p) override { return p.X % 2 ? clRed : clBlue; }
};

}  // namespace

TEST(ClipboardScreen, ScreenPixelAndDepthComeFromTheInstalledScreen) {
  EXPECT_EQ(GetScreenPixel(TPoint{3, 4}), 0u);
  EXPECT_EQ(GetScreenBitsPerPixel(), 24);
  StripedScreen striped;
  SetScreen(&striped);
  EXPECT_EQ(GetScreenPixel(TPoint{3, 4}), clRed);
  EXPECT_EQ(GetScreenPixel(TPoint{2, 4}), clBlue);
  EXPECT_EQ(GetScreenBitsPerPixel(), 16);
  // The installed screen is a local object, so it must be taken out before it goes out of scope.
  SetScreen(nullptr);
}
