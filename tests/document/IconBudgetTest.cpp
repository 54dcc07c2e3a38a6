/*
 * Checks that loading an icon stops unpacking images once they would pass
 * TAdvancedIcon::DecodeBudget. The helpers build an ICO of 64 entries in memory from one striped
 * PNG, either with every entry pointing at the same bytes or with a copy for each. LoadFromFile
 * has to keep the images that fit and still succeed, while LoadFromStream has to raise for the
 * same bytes.
 */
#include "document/AdvancedIcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

// A 1-bit PNG of side x side pixels: a few KB that unpack to megabytes.
std::vector<uint8_t> StripedPng(int side) {
  TBitmap bitmap(side, side, pf1bit);
  for (int y = 0; y < side; y += 2) bitmap.ScanLine(y)[0] = 0x80;
  TPNGImage png;
  png.Assign(&bitmap);
  TMemoryStream stream;
  png.SaveToStream(stream);
  return stream.Bytes();
}

// An ICO whose entries point at the blocks given by index, each block stored once.
std::string IcoOf(const std::vector<std::vector<uint8_t>>& blocks, const std::vector<int>& entries) {
  // The 6-byte header and the 16-byte entries come first, so with 64 entries the first block
  // starts at 6 + 16 * 64 = 1030. Bytes not set below stay 0, among them the width and height of
  // each entry.
  std::string file(6 + 16 * entries.size(), '\0');
  file[2] = 1;
  file[4] = static_cast<char>(entries.size() & 0xFF);
  file[5] = static_cast<char>(entries.size() >> 8);
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& block : blocks) {
    offsets.push_back(static_cast<uint32_t>(file.size()));
    file.append(block.begin(), block.end());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = reinterpret_cast<uint8_t*>(&file[6 + 16 * i]);
    const std::vector<uint8_t>& block = blocks[static_cast<size_t>(entries[i])];
    PutLE16(e + 4, 1);
    PutLE16(e + 6, 32);
    PutLE32(e + 8, static_cast<uint32_t>(block.size()));
    PutLE32(e + 12, offsets[static_cast<size_t>(entries[i])]);
  }
  return file;
}

class IconBudget : public ::testing::Test {
protected:
  void SetUp() override { TAdvancedIcon::DecodeBudget = int64_t(64) << 20; }
  void TearDown() override { TAdvancedIcon::DecodeBudget = saved_; }
  // Initialised when the fixture is built, before SetUp runs, so it holds the budget from before
  // the override. The budget is static, and without the restore the small value would carry over
  // into later tests.
  const int64_t saved_ = TAdvancedIcon::DecodeBudget;
};

TEST_F(IconBudget, SharedDataIsDecodedOnceAndAllImagesStayWithinTheBudget) {
  const std::vector<uint8_t> png = StripedPng(2000);
  const std::string dir = testsupport::MakeScratchDir("icon-budget");
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"one range", IcoOf({png}, std::vector<int>(64, 0))},
      {"own ranges", IcoOf(std::vector<std::vector<uint8_t>>(64, png), [] {
         std::vector<int> e(64);
         for (int i = 0; i < 64; ++i) e[static_cast<size_t>(i)] = i;
         return e;
       }())},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/x.ico";
    testsupport::WriteFileBytes(path, c.Bytes);
    TAdvancedIcon icon;
    ASSERT_TRUE(icon.LoadFromFile(path)) << c.Name;
    EXPECT_GE(icon.Images.Count(), 2) << c.Name;
    // Fewer than 64 shows that images were left out; at least 2 shows that the budget has room for
    // more than the first.
    EXPECT_LT(icon.Images.Count(), 64) << c.Name;
    int64_t total = 0;
    for (int i = 0; i < icon.Images.Count(); ++i) {
      const TSubIcon& image = *icon.Images.Get(i);
      total += image.DataSize();
      EXPECT_EQ(image.GetWidth(), 2000) << c.Name;
      EXPECT_EQ(image.Data, icon.Images.Get(0)->Data) << c.Name << " " << i;
    }
    EXPECT_LE(total, TAdvancedIcon::DecodeBudget) << c.Name;

    // The stream reader raises for an image past the budget, as for any bad image.
    TMemoryStream stream;
    stream.WriteBytes(c.Bytes);
    stream.SetPosition(0);
    TAdvancedIcon fromStream;
    EXPECT_THROW(fromStream.LoadFromStream(stream), Exception) << c.Name;
  }
}

}  // namespace
