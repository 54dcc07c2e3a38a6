/*
 * Checks the byte table of blend weights, indexed by da * 256 + sa. The data file beside the
 * program must match the computed table byte for byte, single weights must follow the rule, and a
 * missing, short or oversized file must still leave a usable table. The table is state shared by
 * the whole test program, so the tests that drop or replace it rely on the fixture's TearDown.
 */
#include "raster/BlendTable.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Paths.h"
#include "tests/common/TestSupport.h"

namespace {

// Puts the table from the program's own data file back after a test that loaded another.
class BlendTableTest : public ::testing::Test {
protected:
  void TearDown() override {
    BlendTableDone();
    BlendTableInit();
  }
};

TEST_F(BlendTableTest, ProgramDataFileIsLoadedAtStartUp) {
  EXPECT_TRUE(BlendTableLoadedFromFile());
  std::string bytes = testsupport::ReadFileBytes(GetProgramFolder() + "data/blend.dat");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(BlendTableSize));
  std::vector<uint8_t> computed(BlendTableSize);
  ComputeBlendTable(computed.data());
  EXPECT_EQ(0, std::memcmp(bytes.data(), computed.data(), BlendTableSize));
  EXPECT_EQ(0, std::memcmp(BlendTableData(), computed.data(), BlendTableSize));
}

TEST_F(BlendTableTest, WeightsFollowTheExactOverRule) {
  struct Case {
    int sa, da, weight;
  };
  // The weight is 255 * sa / (sa + da - sa * da / 255). For 128 and 128 the divisor is 256 - 64.25
  // = 191.75. With both values 0 this would be 0 / 0, and the expected result is 255.
  const Case cases[] = {
      {128, 128, 170},  // 32640 / 191.75 = 170.22
      {1, 254, 1},      // 1.0039
      {254, 1, 255},    // 254.996
      {100, 200, 115},  // 115.09
      {64, 192, 79},    // 78.53
      // Exact halves round to even.
      {30, 34, 128},    // 127.5
      {30, 170, 42},    // 42.5
      {60, 60, 144},    // 144.5
      {180, 68, 230},   // 229.5
      // The rule's own edges.
      {0, 0, 255},
      {0, 100, 0},
      {255, 100, 255},
      {100, 0, 255},
      {100, 255, 100},
      {255, 255, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputeBlendWeight(c.sa, c.da), c.weight) << "sa=" << c.sa << " da=" << c.da;
  std::vector<uint8_t> table(BlendTableSize);
  ComputeBlendTable(table.data());
  // The rule is not symmetric, so this also pins the index order: with sa and da swapped the
  // weight would be 241.
  EXPECT_EQ(table[170 * 256 + 30], 42);  // entry da * 256 + sa
  EXPECT_EQ(table[30 * 256 + 128], ComputeBlendWeight(128, 30));
}

TEST_F(BlendTableTest, MissingOrShortFileKeepsATable) {
  std::string dir = testsupport::MakeScratchDir("blend");
  BlendTableDone();
  EXPECT_FALSE(LoadBlendTable(dir + "/none.dat"));
  EXPECT_FALSE(BlendTableLoadedFromFile());
  EXPECT_EQ(BlendWeight(128, 128), 170);

  testsupport::WriteFileBytes(dir + "/short.dat", std::string(1000, '\x07'));
  EXPECT_FALSE(LoadBlendTable(dir + "/short.dat"));
  EXPECT_EQ(BlendWeight(128, 128), 170);
  EXPECT_FALSE(LoadBlendTable(dir));  // a folder is no file
  EXPECT_EQ(BlendWeight(128, 128), 170);
}

TEST_F(BlendTableTest, FullFileIsUsedAsIsAndExtraBytesIgnored) {
  std::string dir = testsupport::MakeScratchDir("blend-full");
  std::string bytes(BlendTableSize + 10, '\0');
  // The prime period 251 makes swapped arguments visible: (3, 2) reads 515 % 251 = 13, while (2,
  // 3) would read 17.
  for (int i = 0; i < BlendTableSize; ++i) bytes[i] = static_cast<char>(i % 251);
  testsupport::WriteFileBytes(dir + "/blend.dat", bytes);
  ASSERT_TRUE(LoadBlendTable(dir + "/blend.dat"));
  EXPECT_TRUE(BlendTableLoadedFromFile());
  EXPECT_EQ(BlendWeight(3, 2), (2 * 256 + 3) % 251);
  EXPECT_EQ(BlendWeight(254, 254), (254 * 256 + 254) % 251);
}

TEST_F(BlendTableTest, TableExistsWithoutInit) {
  BlendTableDone();
  ASSERT_NE(BlendTableData(), nullptr);
  EXPECT_FALSE(BlendTableLoadedFromFile());
  // Over an opaque da of 255 the divisor is 255, so the weight is sa itself.
  EXPECT_EQ(BlendWeight(200, 255), 200);
}

}  // namespace
