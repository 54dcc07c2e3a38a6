/*
 * Checks the palette functions against known entries: lookup by name, loading and appending of
 * tables, repair of black and white, padding and sorting in Morton order. The tables hold RRGGBB
 * numbers while the lists hold colour values with red in the low byte, so expected table entries
 * go through RgbToColor or Colors before they are compared. Several tests start from a list that
 * already holds entries, which shows whether a call replaces them, adds to them or leaves them
 * alone.
 */
#include "raster/Palettes.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Lists.h"

namespace {

// Copies the list into a vector, which the test macros can compare and print as a whole.
std::vector<int32_t> Items(const TListLongint& list) {
  return std::vector<int32_t>(list.Items(), list.Items() + list.Count());
}

// Colours written RRGGBB, as the tables are.
std::vector<int32_t> Colors(std::initializer_list<uint32_t> rgb) {
  std::vector<int32_t> out;
  for (uint32_t c : rgb) out.push_back(static_cast<int32_t>(RgbToColor(c)));
  return out;
}

TEST(PalettesTest, NamedPalettesHaveTheirSizesAndEntries) {
  struct Case {
    const char* name;
    int count;
    int index;
    uint32_t rgb;  // entry at index, RRGGBB
  };
  // Web is a 6 x 6 x 6 cube counting down from FF in steps of 33, so index 36 * 1 + 6 * 2 + 3
  // gives CC, 99, 66. The Black Body samples fit 3 * index spread over red, then green, then blue:
  // index 100 gives 300, which is 255 in red and 45 (2D) in green.
  const Case cases[] = {
      {"Default", 256, 7, 0xC0C0C0},
      {"Default", 256, 255, 0xFFB4CD},
      {"", 256, 36, 0xFFFBF0},  // an empty name is "Default"
      {"System", 256, 8, 0x808080},  // no system palette: "Default"
      {"Default (16 colors)", 16, 7, 0x808080},
      {"Default (16 colors)", 16, 8, 0xC0C0C0},
      {"Grayscale", 256, 77, 0x4D4D4D},
      {"Black Body", 256, 0, 0x000000},
      {"Black Body", 256, 85, 0xFF0000},
      {"Black Body", 256, 100, 0xFF2D00},
      {"Black Body", 256, 255, 0xFFFFFF},
      {"Web", 216, 0, 0xFFFFFF},
      {"Web", 216, 1, 0xFFFFCC},
      {"Web", 216, 36 * 1 + 6 * 2 + 3, 0xCC9966},
      {"Web", 216, 215, 0x000000},
      {"Mac OS", 256, 214, 0x000033},
      {"Mac OS", 256, 215, 0xEE0000},
      {"Mac OS", 256, 225, 0x00EE00},
      {"Mac OS", 256, 244, 0x000011},
      {"Mac OS", 256, 245, 0xEEEEEE},
      {"Mac OS", 256, 254, 0x111111},
      {"Mac OS", 256, 255, 0x000000},
      {"Mac OS (16 colors)", 16, 1, 0xFCF305},
      {"Windows XP", 47, 0, 0x996600},
      {"Windows XP", 47, 34, 0xFFFF00},
      {"Windows XP", 47, 46, 0xFFFFFF},
      {"Spectrum", 256, 1, 0xFF00FF},
      {"Spectrum", 256, 51, 0x0000FF},
      {"Spectrum", 256, 101, 0x00FBFF},
      {"Spectrum", 256, 254, 0xFF0000},
      {"Spectrum", 256, 255, 0xFFFFFF},
      {"Windows", 256, 8, 0xC0DCC0},
      {"Windows", 256, 246, 0xFFFBF0},
      {"Windows", 256, 248, 0x808080},
  };
  for (const Case& c : cases) {
    TListLongint list;
    ASSERT_TRUE(GetNamedPalette(list, c.name)) << c.name;
    // Asserted, not just expected, because Get below needs an index inside the list.
    ASSERT_EQ(list.Count(), c.count) << c.name;
    EXPECT_EQ(list.Get(c.index), static_cast<int32_t>(RgbToColor(c.rgb)))
        << c.name << " [" << c.index << "]";
  }
}

TEST(PalettesTest, UnknownNamesLeaveTheListAlone) {
  TListLongint list;
  list.Add(0x123456);
  // "Adaptive" and "Custom" are offered to the user but have no table, "web" differs in case and "
  // Web" has a leading blank: names must match exactly. The held entry would be lost if the list
  // were cleared before the name is found.
  for (const char* name : {"Adaptive", "Custom", "web", " Web", "Nope"}) {
    EXPECT_FALSE(GetNamedPalette(list, name)) << name;
    EXPECT_EQ(Items(list), std::vector<int32_t>{0x123456}) << name;
  }
}

TEST(PalettesTest, NamesOfferedToTheUser) {
  const char* expected[] = {"Adaptive",   "Custom",    "Default",   "System",
                            "Windows",    "Windows XP", "Mac OS",   "Web",
                            "Black Body", "Spectrum",  "Grayscale", "Default (16 colors)",
                            "Mac OS (16 colors)"};
  // The loop uses PaletteNameCount to index expected, so a larger count must stop the test here.
  ASSERT_EQ(PaletteNameCount, 13);
  for (int i = 0; i < PaletteNameCount; ++i) {
    EXPECT_EQ(GetPaletteName(i), expected[i]);
    EXPECT_EQ(PaletteNameIndex(expected[i]), i);
  }
  // An index out of range gives an empty name, which GetNamedPalette takes as "Default" and not as
  // an error.
  EXPECT_EQ(GetPaletteName(-1), "");
  EXPECT_EQ(GetPaletteName(13), "");
  EXPECT_EQ(PaletteNameIndex("default"), -1);
  // Every built-in name resolves; the first two are the dialog's own.
  for (int i = 2; i < PaletteNameCount; ++i) {
    TListLongint list;
    EXPECT_TRUE(GetNamedPalette(list, GetPaletteName(i))) << GetPaletteName(i);
  }
}

TEST(PalettesTest, LoadAndAppendTables) {
  TListLongint list;
  list.Add(0x55);
  // The number is the last index, not a count: 3 loads entries 0 to 3. Loading drops the 0x55 held
  // before.
  LoadPaletteTable(kWindowsXPPaletteRgb.data(), 3, list);
  EXPECT_EQ(Items(list), Colors({0x996600, 0xCC9900, 0xFFCC00, 0xFFFF00}));
  // Windows XP has FFFF00 at 3 and 34: appending without duplicates skips both.
  AppendPaletteTable(kWindowsXPPaletteRgb.data(), 46, list, false);
  // Four entries are held. Of the 47 in the table, those four come again and entry 34 repeats
  // FFFF00, so 42 are added.
  EXPECT_EQ(list.Count(), 46);
  std::set<int32_t> distinct(list.Items(), list.Items() + list.Count());
  EXPECT_EQ(distinct.size(), 46u);
  // With duplicates allowed, entries 0 and 1 are both added whatever the list holds: 46 + 2.
  AppendPaletteTable(kMonoPaletteRgb, 1, list, true);
  EXPECT_EQ(list.Count(), 48);

  MakeGrayscalePalette(list);
  ASSERT_EQ(list.Count(), 256);
  EXPECT_EQ(list.Get(128), 0x808080);
  // Without system colours the list is emptied, not left as it was, and the result is the count 0.
  EXPECT_EQ(GetSystemPalette(list), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(PalettesTest, EnsureBlackAndWhite) {
  TListLongint list;
  for (uint32_t c : {0x102030u, 0xF0F0F0u, 0x080808u, 0x800000u}) list.Add(c);
  // F0F0F0 is nearest to white and 080808 nearest to black, so these two are overwritten in place
  // and the count stays 4. True means that something changed, hence false on the second call.
  EXPECT_TRUE(EnsureBlackAndWhite(list));
  EXPECT_EQ(Items(list), (std::vector<int32_t>{0x102030, 0xFFFFFF, 0x000000, 0x800000}));
  EXPECT_FALSE(EnsureBlackAndWhite(list));

  TListLongint ties;  // two entries at the same distance from white: the first is taken
  for (uint32_t c : {0x000000u, 0xFEFFFFu, 0xFFFFFEu}) ties.Add(c);
  EXPECT_TRUE(EnsureBlackAndWhite(ties));
  EXPECT_EQ(Items(ties), (std::vector<int32_t>{0x000000, 0xFFFFFF, 0xFFFFFE}));

  TListLongint empty;
  // There is no entry to overwrite, and none is added.
  EXPECT_FALSE(EnsureBlackAndWhite(empty));
  EXPECT_EQ(empty.Count(), 0);
}

TEST(PalettesTest, PadWithDefaultsSkipsPresentColoursAndBlack) {
  TListLongint list;
  for (uint32_t c : {0xFF0000u, 0x0000FFu}) list.Add(static_cast<int32_t>(RgbToColor(c)));
  // The first 16 defaults less black, red and blue give 13 colours. With the two held that makes
  // 15, so the next default, 090909, takes the last place.
  PadPaletteWithDefaults(list, 16);
  EXPECT_EQ(Items(list), Colors({0xFF0000, 0x0000FF, 0x800000, 0x008000, 0x808000, 0x000080,
                                 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x00FF00, 0xFFFF00,
                                 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x090909}));

  // Every colour of "Default" but black is present: the places left over stay black.
  TListLongint full;
  // Index 255 loads the whole table. Deleting entry 0, black, leaves 255 colours, so places 255 to
  // 257 have to be filled.
  LoadPaletteTable(kDefaultPaletteRgb, 255, full);
  full.Delete(0);
  PadPaletteWithDefaults(full, 258);
  ASSERT_EQ(full.Count(), 258);
  EXPECT_EQ(full.Get(255), 0);
  EXPECT_EQ(full.Get(256), 0);
  EXPECT_EQ(full.Get(257), 0);

  PadPaletteWithDefaults(list, 3);  // a smaller count cuts the list
  EXPECT_EQ(list.Count(), 3);
}

TEST(PalettesTest, MortonCodeAndSort) {
  int32_t red = static_cast<int32_t>(RgbToColor(0xFF0000));
  // Bit k of red goes to bit 3k, of green to 3k + 1 and of blue to 3k + 2, so full red sets the
  // eight bits listed, 0x249249.
  int32_t expected = 0;
  for (int bit : {0, 3, 6, 9, 12, 15, 18, 21}) expected |= 1 << bit;
  EXPECT_EQ(InterleaveColorBits(red), expected);
  EXPECT_EQ(InterleaveColorBits(0xFFFFFF), 0xFFFFFF);
  EXPECT_EQ(InterleaveColorBits(0x010000), 4);        // blue bit 0
  EXPECT_EQ(InterleaveColorBits(0x000100), 2);        // green bit 0
  EXPECT_EQ(InterleaveColorBits(0x7F000001), 1);      // the top byte is ignored

  auto sorted = [](std::vector<int32_t> v, int first, int last) {
    TListLongint list;
    for (int32_t c : v) list.Add(c);
    SortPaletteRange(list, first, last);
    return Items(list);
  };
  // Codes: 0x010000 -> 4, 0x000100 -> 2, 0x000001 -> 1, 0x000000 -> 0.
  const std::vector<int32_t> v = {0x010000, 0x000100, 0x000001, 0x000000};
  EXPECT_EQ(sorted(v, 0, 3), (std::vector<int32_t>{0, 1, 0x100, 0x10000}));
  // A negative first counts as 0, and a last of -1 means the end of the list.
  EXPECT_EQ(sorted(v, -5, -1), (std::vector<int32_t>{0, 1, 0x100, 0x10000}));
  // A last index past the end is cut to 3, so only entries 2 and 3 change places.
  EXPECT_EQ(sorted(v, 2, 99), (std::vector<int32_t>{0x10000, 0x100, 0, 1}));
  // A single entry or a range running backwards leaves the order as it is.
  EXPECT_EQ(sorted(v, 1, 1), v);
  EXPECT_EQ(sorted(v, 3, 0), v);
  EXPECT_EQ(sorted({}, -1, -1), std::vector<int32_t>{});
}

}  // namespace
