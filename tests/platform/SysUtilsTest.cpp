/*
 * Checks number parsing, number formatting, rounding and string helpers, mostly through tables of
 * inputs and expected results. One test changes the numeric locale of the whole process and sets
 * it back at its end.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "platform/SysUtils.h"

// Hex digits are read as a 32-bit pattern, so 0XFFFFFFFF is -1, and a sign may stand before the $.
TEST(SysUtils, StrToIntAcceptsDecimalAndHexForms) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"0", 0},           {"  42", 42},          {"+7", 7},
               {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
               {"$FF", 255},       {"0x1f", 31},          {"0XFFFFFFFF", -1},
               {"-$10", -16},      {"$80000000", INT32_MIN}};
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  }
}

TEST(SysUtils, StrToIntRejectsMalformedText) {
  for (const char* bad : {"", " ", "12 ", "1.5", "abc", "2147483648", "-2147483649", "$", "0x",
                          "$1FFFFFFFF", "--1", "1e3"}) {
    int32_t v = 123;
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    // The preset 123 shows that a failed parse leaves the output alone.
    EXPECT_EQ(v, 123);
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
  EXPECT_EQ(StrToIntDef("zz", -5), -5);
}

TEST(SysUtils, FloatParsingUsesThePointWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the returned string.
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // ignored when not installed
  EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat(" -2.25e2 "), -225.0);
  EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
  EXPECT_DOUBLE_EQ(StrToFloat("3."), 3.0);
  double v;
  // "1,5" must fail even where the locale writes a decimal comma; 1e999 overflows a double.
  for (const char* bad : {"", "1,5", "e5", "1e", "1.2.3", "nan", "inf", "1e999"})
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  EXPECT_EQ(Format("%d|%s|%.2f", 5, std::string("ab"), 1.25), "5|ab|1.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// At most fifteen significant digits are kept. 1e15 would need sixteen before the point and
// switches to exponent form, as does 0.00001, while 0.0001 does not.
TEST(SysUtils, FloatToStrGeneralFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0, "0"},          {1, "1"},           {-1.5, "-1.5"},
               {0.1, "0.1"},      {0.0001, "0.0001"}, {0.00001, "1E-5"},
               {1e15, "1E15"},    {123456789012345.0, "123456789012345"},
               {1.5e20, "1.5E20"}, {1.0 / 3, "0.333333333333333"}, {2.5e-7, "2.5E-7"}};
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST(SysUtils, RoundIsHalfToEven) {
  struct Case {
    double x;
    int64_t r;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.r) << c.x;
  // A value beyond the 32-bit range is clamped to its limit.
  EXPECT_EQ(Round32(1e12), INT32_MAX);
  EXPECT_EQ(Trunc(-2.7), -2);
}

TEST(SysUtils, TextHelpers) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(UpperCase("abC\xe9"), "ABC\xe9");
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("Hello", "Hell"));
  // Positions count from 1, so 0 is free to mean no match.
  EXPECT_EQ(Pos("lo", "hello"), 4);
  EXPECT_EQ(Pos("", "hello"), 0);
  EXPECT_EQ(Copy("hello", 2, 3), "ell");
  EXPECT_EQ(Copy("hello", 4, 10), "lo");
  EXPECT_EQ(Copy("hello", 9, 1), "");
  EXPECT_EQ(IntToHex(0xAB, 4), "00AB");
  // Inserted text is not searched again, or replacing X by XX would never end.
  EXPECT_EQ(StringReplaceAll("aXbXc", "X", "XX"), "aXXbXXc");
}
