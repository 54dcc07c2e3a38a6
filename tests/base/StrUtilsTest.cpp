/*
 * Pins down the small text, number, bit and buffer helpers, mostly through tables that include the
 * limits: empty input, zero or negative counts and values just out of range. Buffer helpers work
 * on arrays with known filler, so a write outside the allowed range shows up. The float test
 * changes the process locale and restores it, and the ini test reads a scratch file.
 */
#include "base/StrUtils.h"

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the list so that one comparison covers both the number of entries and their order.
std::vector<std::string> Lines(const TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

}  // namespace

TEST(StrUtils, BitsAndSwap) {
  uint32_t w = 0;
  // The index is taken modulo 32, so 35 lands on bit 3. Bits 3 and 31 together give 0x80000008.
  SetBit(w, 3, true);
  SetBit(w, 35, true);  // the same bit
  SetBit(w, 31, true);
  SetBit(w, -1, true);  // -1 mod 32 as the processor shifts: bit 31
  EXPECT_EQ(w, 0x80000008u);
  SetBit(w, 31, false);
  EXPECT_EQ(w, 8u);
  EXPECT_TRUE(TestBit(8, 3));
  EXPECT_TRUE(TestBit(8, 35));
  EXPECT_FALSE(TestBit(8, 2));
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);

  // Seven bytes are not a whole number of words, and the byte set below is the last of eight, so
  // the tail of the block has to be checked too. A length of 0 counts as all zero.
  const uint8_t zeros[7] = {};
  uint8_t some[8] = {};
  EXPECT_TRUE(IsZeroMemory(zeros, 0));
  EXPECT_TRUE(IsZeroMemory(zeros, 7));
  EXPECT_TRUE(IsZeroMemory(some, 8));
  some[7] = 1;
  EXPECT_FALSE(IsZeroMemory(some, 8));
  EXPECT_TRUE(IsZeroMemory(some, 7));
}

TEST(StrUtils, ReverseRowsKeepGuards) {
  // A guard item before and after the row must stay untouched.
  struct Case {
    int itemSize;
    int width;
  };
  for (Case c : {Case{1, 0}, Case{1, 1}, Case{1, 4}, Case{1, 5}, Case{2, 3}, Case{3, 0}, Case{3, 1},
                 Case{3, 2}, Case{3, 5}, Case{4, 4}}) {
    SCOPED_TRACE(testing::Message() << "size " << c.itemSize << " width " << c.width);
    std::vector<uint8_t> buf(static_cast<size_t>((c.width + 2) * c.itemSize), 0xEE);
    // Byte b of item i holds i * 16 + b, so the check can tell items in the wrong order from bytes
    // swapped inside an item: item 2 of a triple row is 0x20, 0x21, 0x22.
    for (int i = 0; i < c.width; ++i)
      for (int b = 0; b < c.itemSize; ++b)
        buf[static_cast<size_t>((i + 1) * c.itemSize + b)] = static_cast<uint8_t>(i * 16 + b);
    uint8_t* row = buf.data() + c.itemSize;
    // The second argument is the index of the last item, not a count. Width 0 therefore passes -1,
    // and nothing may be touched.
    switch (c.itemSize) {
      case 1:
        ReverseBytes(row, c.width - 1);
        break;
      case 2:
        ReverseWords(row, c.width - 1);
        break;
      case 3:
        ReverseTriples(row, c.width - 1);
        break;
      default:
        ReverseLongs(row, c.width - 1);
        break;
    }
    for (int b = 0; b < c.itemSize; ++b) {
      EXPECT_EQ(buf[static_cast<size_t>(b)], 0xEE);
      EXPECT_EQ(buf[buf.size() - 1 - static_cast<size_t>(b)], 0xEE);
    }
    // Items change places but the bytes within each keep their order.
    for (int i = 0; i < c.width; ++i)
      for (int b = 0; b < c.itemSize; ++b)
        EXPECT_EQ(row[i * c.itemSize + b], (c.width - 1 - i) * 16 + b);
  }
}

TEST(StrUtils, IncrementTrailingNumber) {
  // Only the digits at the end are raised. A carry may add a digit, as in "99" to "100", leading
  // zeros are kept, and a name without a number gets "1".
  const std::pair<const char*, const char*> cases[] = {
      {"", "1"},        {"name", "name1"},
      {"a9", "a10"},    {"a19", "a20"},
      {"99", "100"},    {"x09", "x10"},
      {"9", "10"},      {"a0099", "a0100"},
      {"pic8", "pic9"}, {"Horizontal 1", "Horizontal 2"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(IncrementTrailingNumber(in), out) << in;
}

TEST(StrUtils, ShortenMiddle) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += static_cast<char>('A' + i % 26);
  // The limit is halved: the front keeps one character less than the half and the back keeps the
  // half. For 40 that is 19 and 20 around the dots, and 41 halves to the same numbers.
  EXPECT_EQ(ShortenMiddle(text, 40), text.substr(0, 19) + "..." + text.substr(30));
  EXPECT_EQ(ShortenMiddle(text, 41), text.substr(0, 19) + "..." + text.substr(30));
  // Text exactly as long as the limit is returned whole.
  EXPECT_EQ(ShortenMiddle(text.substr(0, 40), 40), text.substr(0, 40));
  EXPECT_EQ(ShortenMiddle(text, 3), "..." + text.substr(49));
  EXPECT_EQ(ShortenMiddle(text, 2), "..." + text.substr(49));
  // Half of 1 is 0, so from here down nothing but the dots is left, negative limits included.
  EXPECT_EQ(ShortenMiddle(text, 1), "...");
  EXPECT_EQ(ShortenMiddle(text, 0), "...");
  EXPECT_EQ(ShortenMiddle(text, -5), "...");
}

TEST(StrUtils, TextHelpers) {
  // Inserted text is not searched again, or replacing "X" by "XX" would never end. Matches do not
  // overlap, so "aaa" has one "aa" and a leftover "a".
  EXPECT_EQ(ReplaceAllText("aXbXXc", "X", "XX"), "aXXbXXXXc");
  EXPECT_EQ(ReplaceAllText("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAllText("Abc", "a", "z"), "Abc");
  EXPECT_EQ(ReplaceAllText("abc", "", "z"), "abc");
  EXPECT_EQ(RepeatChar('-', 3), "---");
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', -2), "");
  // The rest of the text is lowered, not just the first letter raised.
  EXPECT_EQ(CapitalizeText("hELLO world"), "Hello world");
  EXPECT_EQ(CapitalizeText(""), "");
  EXPECT_EQ(DigitsOnly("a1b23-4"), "1234");

  std::string name, value;
  // Name and value are trimmed around the first equals sign; later ones belong to the value.
  SplitNameValue("  key = some value ", name, value);
  EXPECT_EQ(name, "key");
  EXPECT_EQ(value, "some value");
  SplitNameValue("a=b=c", name, value);
  EXPECT_EQ(name, "a");
  EXPECT_EQ(value, "b=c");
  // Without an equals sign the text comes back untrimmed as the name, and the value left from the
  // call before is cleared.
  SplitNameValue(" no equals ", name, value);
  EXPECT_EQ(name, " no equals ");
  EXPECT_EQ(value, "");

  const std::string items[] = {"one", "two", "three"};
  // The last argument is the highest index, so 2 covers three items and -1 means an empty array.
  EXPECT_TRUE(TextInArray("three", items, 2));
  EXPECT_FALSE(TextInArray("three", items, 1));
  EXPECT_FALSE(TextInArray("One", items, 2));
  EXPECT_FALSE(TextInArray("one", items, -1));
}

TEST(StrUtils, PosFrom) {
  struct Case {
    const char* sub;
    const char* text;
    int offset;
    int expected;
  };
  // Positions count from 1 and 0 means not found. Offsets below 1 search from the start, and a
  // match at the offset itself counts. "cbx" matches up to the end of the text, where the search
  // must stop.
  const Case cases[] = {
      {"b", "abcb", 3, 4},   {"b", "abcb", 5, 0}, {"b", "abcb", 0, 2},
      {"b", "abcb", -3, 2},  {"b", "abcb", 4, 4}, {"", "abcb", 1, 0},
      {"cbx", "abcb", 2, 0}, {"z", "abcb", 1, 0}, {"ab", "abab", 2, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PosFrom(c.sub, c.text, c.offset), c.expected)
        << c.sub << " in " << c.text << " from " << c.offset;
}

TEST(StrUtils, SplitToStringsClearsAndDropsEmptyLastField) {
  // A separator closes a field and an empty remainder is dropped, so ";" gives one empty field and
  // empty text gives none.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a;;b;", {"a", "", "b"}}, {"", {}}, {";", {""}}, {"a", {"a"}}, {";a", {"", "a"}},
  };
  TStringList list;
  for (const auto& [text, fields] : cases) {
    // Leftover entry that each split has to clear first.
    list.Add("old");
    SplitToStrings(text, ';', list);
    EXPECT_EQ(Lines(list), fields) << text;
  }
}

TEST(StrUtils, ShortStringsToListStopsAtTheBufferEnd) {
  TStringList list;
  // Each entry is a length byte followed by that many characters; a zero length inside the buffer
  // is an empty string.
  const uint8_t good[] = {2, 'a', 'b', 0, 1, 'c'};
  ShortStringsToList(good, sizeof good, list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"ab", "", "c"}));

  // A length byte that runs past the end, and a final lone length byte.
  list.Clear();
  // The length 200 has only two bytes behind it, so reading stops and keeps the entries found so
  // far.
  const uint8_t bad[] = {1, 'x', 200, 'y', 'z'};
  ShortStringsToList(bad, sizeof bad, list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x"}));
  list.Clear();
  const uint8_t lone[] = {1, 'x', 0};
  ShortStringsToList(lone, sizeof lone, list);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"x"}));
}

TEST(StrUtils, Hex) {
  const uint8_t two[] = {1, 2};
  const uint8_t mixed[] = {0x0A, 0xFF, 0x00};
  EXPECT_EQ(BytesToHex(two, 2, ' '), "01 02");
  // A zero separator means none is written between the pairs.
  EXPECT_EQ(BytesToHex(mixed, 3, '\0'), "0AFF00");
  EXPECT_EQ(BytesToHex(mixed, 0, ' '), "");

  struct Case {
    const char* text;
    int maxCount;
    std::vector<uint8_t> bytes;
  };
  // An odd digit at the end forms a byte of its own, "C" giving 0x0C, unless the maximum count is
  // reached first.
  const Case cases[] = {
      {"0aFF10", 2, {0x0A, 0xFF}},
      {"ABC", 2, {0xAB, 0x0C}},
      {"ABC", 1, {0xAB}},
      {"", 4, {}},
      {"12", 0, {}},
  };
  for (const Case& c : cases) {
    uint8_t buf[4] = {0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(HexToBytes(c.text, buf, c.maxCount), static_cast<int>(c.bytes.size())) << c.text;
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(buf[i], i < c.bytes.size() ? c.bytes[i] : 0x55) << c.text;
  }

  // A bad pair raises and leaves the buffer as it was.
  for (const char* text : {"0G", "01 2", "00-1"}) {
    uint8_t buf[4] = {0x55, 0x55, 0x55, 0x55};
    EXPECT_THROW(HexToBytes(text, buf, 4), EConvertError) << text;
    // "01 2" and "00-1" start with a valid pair, so an unchanged first byte shows that nothing is
    // stored before the whole text is checked.
    EXPECT_EQ(buf[0], 0x55);
  }
}

TEST(StrUtils, PointAndRectText) {
  EXPECT_EQ(PointToStr(Point(-3, 40)), "-3;40");
  EXPECT_EQ(StrToPoint("(12; -5)"), Point(12, -5));
  EXPECT_EQ(StrToPoint("-3;40"), Point(-3, 40));
  // Runs of digits and signs are numbers, other characters only separate them, and numbers beyond
  // those needed are ignored.
  EXPECT_EQ(StrToPoint("x=+7 y=8 z=9"), Point(7, 8));
  EXPECT_EQ(StrToRect("255 128 0 0"), Rect(255, 128, 0, 0));
  EXPECT_EQ(StrToRect("1, 2, -3, 4"), Rect(1, 2, -3, 4));
  EXPECT_THROW(StrToRect("(1,2)-(3,4)"), EConvertError);  // the lone "-" is a run
  // "12-5" is a single run and not a number, while "12" has no second value.
  for (const char* bad : {"abc", "12", "12-5", "1;--2", ""})
    EXPECT_THROW(StrToPoint(bad), EConvertError) << bad;
  EXPECT_THROW(StrToRect("1 2 3"), EConvertError);
}

TEST(StrUtils, FloatAnySeparatorIgnoresTheProcessLocale) {
  // Qt sets the process locale from the environment; parsing must not follow it.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the returned text.
  std::string saved = old ? old : "C";
  bool comma =
      std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  // Both separators have to work whichever locale was found, even if neither is installed.
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatAnySep("-2"), -2.0);
  EXPECT_THROW(StrToFloatAnySep("1,5,0"), EConvertError);
  EXPECT_THROW(StrToFloatAnySep("abc"), EConvertError);
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale installed";

  int32_t v = 77;
  EXPECT_TRUE(TryTextToInt("-12", v));
  EXPECT_EQ(v, -12);
  EXPECT_FALSE(TryTextToInt("12a", v));
  EXPECT_FALSE(TryTextToInt("", v));
  // Valid digits, but too large for 32 bits.
  EXPECT_FALSE(TryTextToInt("99999999999", v));
}

TEST(StrUtils, NumberHelpers) {
  // The bounds may come in either order, and a value a hair outside still counts: 1e-10 below 1
  // passes, 0.001 below does not.
  EXPECT_TRUE(IsBetween(1, 2, 0.9999999999));
  EXPECT_TRUE(IsBetween(2, 1, 1.5));
  EXPECT_TRUE(IsBetween(-1, -1, -1));
  EXPECT_FALSE(IsBetween(1, 2, 0.999));
  EXPECT_FALSE(IsBetween(1, 2, 2.001));
  EXPECT_FALSE(IsBetween(0, 1, -1e-12));  // no tolerance around 0 from value 0

  EXPECT_EQ(SignOf(-7), -1);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(3), 1);
  EXPECT_EQ(IntMax(-1, 2), 2);
  EXPECT_EQ(IntMin(-1, 2), -1);
  EXPECT_EQ(IntMinAlt(5, 4), 4);
  EXPECT_EQ(FloatMax(0.5, -1), 0.5);
  EXPECT_EQ(FloatMin(0.5, -1), -1);
  EXPECT_EQ(IntMin4(4, -2, 9, 0), -2);
  EXPECT_EQ(IntMax4(4, -2, 9, 0), 9);
  int32_t lo = 0, hi = 0;
  SortPair(5, -3, lo, hi);
  EXPECT_EQ(lo, -3);
  EXPECT_EQ(hi, 5);
  SwapInts(lo, hi);
  EXPECT_EQ(lo, 5);
  EXPECT_EQ(hi, -3);

  EXPECT_EQ(ClampInt(5, 10, 0), 10);  // low wins over high
  EXPECT_EQ(ClampInt(-5, 0, 10), 0);
  EXPECT_EQ(ClampInt(15, 0, 10), 10);
  EXPECT_EQ(ClampInt(7, 0, 10), 7);

  // Each row holds the input, its floor and its ceiling; values outside the 32-bit range stop at
  // its ends.
  const std::tuple<double, int, int> rounding[] = {
      {-0.5, -1, 0},
      {0.5, 0, 1},
      {-2.0, -2, -2},
      {2.0, 2, 2},
      {-0.0, 0, 0},
      {1.999, 1, 2},
      {-1e12, INT32_MIN, INT32_MIN},
      {1e12, INT32_MAX, INT32_MAX},
  };
  for (auto [x, f, c] : rounding) {
    EXPECT_EQ(FloorInt(x), f) << x;
    EXPECT_EQ(CeilInt(x), c) << x;
  }
}

TEST(StrUtils, ReadIniString) {
  std::string dir = testsupport::MakeScratchDir("striniread");
  std::string path = dir + "/test.ini";
  testsupport::WriteFileBytes(path, "[Cfg]\nName = Tessaly \n");
  // Section and key are found without regard to case, and blanks around the value are removed. A
  // missing key or file gives the default.
  EXPECT_EQ(ReadIniString(path, "cfg", "name", "x"), "Tessaly");
  EXPECT_EQ(ReadIniString(path, "Cfg", "Missing", "x"), "x");
  EXPECT_EQ(ReadIniString(dir + "/none.ini", "Cfg", "Name", "def"), "def");
}
