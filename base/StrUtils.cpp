/*
 * Small stateless helpers for bits and memory blocks, text, hexadecimal, points and rectangles as
 * text, and numbers. The public functions lean on a few private ones: the reversing functions
 * differ only in the item size they give ReverseItems, the point and rectangle readers pull
 * numbers one after another through NextNumberRun, and rounding ends in SaturateToInt32. Results
 * go back by value, through reference parameters or into the caller's buffer or string list.
 */
#include "base/StrUtils.h"

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// last is the index of the last item, not the count. Items are moved as N raw bytes, so the data
// needs no alignment and 3-byte items work like the others; the byte order inside an item is kept.
template <size_t N>
void ReverseItems(void* data, int last) {
  if (last < 1) return;
  auto* p = static_cast<uint8_t*>(data);
  uint8_t tmp[N];
  // Stops at the middle, since going further would swap the pairs back. With last = 3 the pairs
  // are 0 and 3, then 1 and 2.
  for (int i = 0; i <= last / 2; ++i) {
    uint8_t* a = p + static_cast<size_t>(i) * N;
    uint8_t* b = p + static_cast<size_t>(last - i) * N;
    std::memcpy(tmp, a, N);
    std::memcpy(a, b, N);
    std::memcpy(b, tmp, N);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Signs count wherever they stand, so "3-4" is one run and not two numbers.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

// The next run of number characters from pos on; pos moves past it.
std::string NextNumberRun(const std::string& text, size_t& pos) {
  while (pos < text.size() && !IsNumberChar(text[pos])) ++pos;
  size_t start = pos;
  while (pos < text.size() && IsNumberChar(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

int32_t SaturateToInt32(double v) {
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for NaN
  // and for values out of range.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

// Bits and memory

void SetBit(uint32_t& value, int n, bool on) {
  // The bit number is taken modulo 32, so 32 addresses bit 0 and the shift stays within the word's
  // width.
  uint32_t mask = 1u << (static_cast<unsigned>(n) & 31u);
  if (on)
    value |= mask;
  else
    value &= ~mask;
}

bool TestBit(uint32_t value, int n) { return (value >> (static_cast<unsigned>(n) & 31u)) & 1u; }

bool IsZeroMemory(const void* block, int64_t size) {
  if (size <= 0) return true;
  auto* p = static_cast<const uint8_t*>(block);
  // Whole words are compared when the size allows it; memcpy reads them without requiring an
  // aligned block.
  if (size % 4 == 0) {
    for (int64_t i = 0; i < size; i += 4) {
      uint32_t w;
      std::memcpy(&w, p + i, 4);
      if (w != 0) return false;
    }
    return true;
  }
  for (int64_t i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

// 0x11223344 becomes 0x44332211.
uint32_t SwapBytes32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
         (value << 24);
}

void ReverseBytes(void* data, int last) { ReverseItems<1>(data, last); }
void ReverseWords(void* data, int last) { ReverseItems<2>(data, last); }
void ReverseTriples(void* data, int last) { ReverseItems<3>(data, last); }
void ReverseLongs(void* data, int last) { ReverseItems<4>(data, last); }

// Text

std::string ReplaceAllText(const std::string& text, const std::string& oldText,
                           const std::string& newText) {
  // An empty search text would be found at every position without moving pos on, and the loop
  // would not end.
  if (oldText.empty()) return text;
  std::string result;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(oldText, pos);
    if (hit == std::string::npos) break;
    result.append(text, pos, hit - pos);
    result += newText;
    // The search goes on behind the match and inserted text is not searched again, so replacing
    // "a" with "aa" ends. "aaa" with "aa" replaced by "b" gives "ba".
    pos = hit + oldText.size();
  }
  result.append(text, pos, std::string::npos);
  return result;
}

std::string RepeatChar(char ch, int count) {
  return count > 0 ? std::string(static_cast<size_t>(count), ch) : std::string();
}

std::string ShortenMiddle(const std::string& text, int max) {
  // The size is compared as a signed number, so a negative max does not turn into a huge unsigned
  // one.
  if (static_cast<int64_t>(text.size()) <= max) return text;
  int head = std::max(max / 2 - 1, 0);
  // The text is longer than max here, so the tail fits into it and the subtraction below cannot
  // wrap.
  int tail = std::max(max / 2, 0);
  return text.substr(0, static_cast<size_t>(head)) + "..." +
         text.substr(text.size() - static_cast<size_t>(tail));
}

std::string IncrementTrailingNumber(const std::string& text) {
  std::string result = text;
  int i = static_cast<int>(result.size()) - 1;
  // Trailing nines turn to zeros and carry to the left: "pic19" becomes "pic20". If no digit can
  // take the carry, a "1" is inserted before the zeros, so "pic9" gives "pic10", "pic" gives
  // "pic1" and "" gives "1".
  while (i >= 0 && result[static_cast<size_t>(i)] == '9') {
    result[static_cast<size_t>(i)] = '0';
    --i;
  }
  if (i >= 0 && result[static_cast<size_t>(i)] >= '0' && result[static_cast<size_t>(i)] <= '8')
    ++result[static_cast<size_t>(i)];
  else
    result.insert(static_cast<size_t>(i + 1), 1, '1');
  return result;
}

void SplitNameValue(const std::string& text, std::string& name, std::string& value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) {
    name = text;
    value.clear();
    return;
  }
  // Splits at the first "=" only: "a = b=c" gives "a" and "b=c". Without "=" the name is left
  // untrimmed. name must not be the same string as text, which is read again for the value.
  name = Trim(std::string_view(text).substr(0, eq));
  value = Trim(std::string_view(text).substr(eq + 1));
}

// Positions count from 1 and 0 means not found. The result counts from the start of text, not from
// offset: "b" in "abcb" from 3 gives 4.
int PosFrom(const std::string& sub, const std::string& text, int offset) {
  if (sub.empty()) return 0;
  if (offset < 1) offset = 1;
  if (offset > static_cast<int64_t>(text.size())) return 0;
  size_t start = static_cast<size_t>(offset - 1);
  if (text.size() - start < sub.size()) return 0;
  size_t hit = text.find(sub, start);
  return hit == std::string::npos ? 0 : static_cast<int>(hit) + 1;
}

bool TextInArray(const std::string& text, const std::string* items, int lastIndex) {
  // lastIndex is inclusive, so an empty array is passed as -1.
  for (int i = 0; i <= lastIndex; ++i)
    if (items[i] == text) return true;
  return false;
}

void SplitToStrings(const std::string& text, char separator, TStrings& strings) {
  strings.Clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != separator) continue;
    strings.Add(text.substr(start, i - start));
    start = i + 1;
  }
  // Text after the last separator is added only if there is some: "a,,b," gives "a", "" and "b".
  if (start < text.size()) strings.Add(text.substr(start));
}

void ShortStringsToList(const void* buffer, int length, TStrings& strings) {
  auto* p = static_cast<const uint8_t*>(buffer);
  int pos = 0;
  // Each string is a length byte followed by that many characters: 2, "ab", 0, 1, "c" gives "ab",
  // "" and "c". A single byte left at the end is ignored.
  while (pos < length - 1) {
    int n = p[pos];
    // A string that runs past the end of the buffer ends the list.
    if (n > length - pos - 1) break;
    strings.Add(std::string(reinterpret_cast<const char*>(p + pos + 1), static_cast<size_t>(n)));
    pos += 1 + n;
  }
}

std::string ReadIniString(const std::string& iniPath, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  TIniFile ini(iniPath);
  return ini.ReadString(section, key, defaultValue);
}

std::string CapitalizeText(const std::string& text) {
  std::string result = LowerCase(text);
  if (!result.empty()) result[0] = UpCase(result[0]);
  return result;
}

std::string DigitsOnly(const std::string& text) {
  std::string result;
  for (char c : text)
    if (c >= '0' && c <= '9') result += c;
  return result;
}

// Hexadecimal

std::string BytesToHex(const void* bytes, int count, char separator) {
  auto* p = static_cast<const uint8_t*>(bytes);
  static const char digits[] = "0123456789ABCDEF";
  std::string result;
  for (int i = 0; i < count; ++i) {
    result += digits[p[i] >> 4];
    result += digits[p[i] & 15];
    if (separator != '\0') result += separator;
  }
  // Every byte was followed by the separator, so the last one is taken off: 0A and FF with "-"
  // give "0A-FF".
  if (separator != '\0' && !result.empty()) result.pop_back();
  return result;
}

int HexToBytes(const std::string& text, void* buffer, int maxCount) {
  // Bytes are collected here first, so the caller's buffer stays untouched when a bad digit raises
  // the error.
  std::vector<uint8_t> bytes;
  size_t i = 0;
  while (i < text.size() && static_cast<int>(bytes.size()) < maxCount) {
    // An odd last digit forms a byte of its own: "ABC" gives AB and 0C. Separators are not
    // skipped, so only BytesToHex text made without one can be read back.
    size_t n = std::min<size_t>(2, text.size() - i);
    int value = 0;
    for (size_t k = 0; k < n; ++k) {
      int d = HexDigit(text[i + k]);
      if (d < 0)
        throw EConvertError(Format(PlatformMessages::InvalidInteger, "$" + text.substr(i, n)));
      value = value * 16 + d;
    }
    bytes.push_back(static_cast<uint8_t>(value));
    i += n;
  }
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Text forms of points and rectangles

std::string PointToStr(const TPoint& point) { return IntToStr(point.X) + ";" + IntToStr(point.Y); }

TPoint StrToPoint(const std::string& text) {
  size_t pos = 0;
  TPoint p;
  // pos carries over from one call to the next, so X must be read before Y. Other characters only
  // separate: "10;-5" and "(10, -5)" give the same point.
  p.X = StrToInt(NextNumberRun(text, pos));
  p.Y = StrToInt(NextNumberRun(text, pos));
  return p;
}

TRect StrToRect(const std::string& text) {
  size_t pos = 0;
  TRect r;
  r.Left = StrToInt(NextNumberRun(text, pos));
  r.Top = StrToInt(NextNumberRun(text, pos));
  r.Right = StrToInt(NextNumberRun(text, pos));
  r.Bottom = StrToInt(NextNumberRun(text, pos));
  return r;
}

// Numbers

double StrToFloatAnySep(const std::string& text) {
  std::string s = text;
  // Only the first "," or "." is replaced; digit grouping is not removed.
  size_t sep = s.find_first_of(",.");
  if (sep != std::string::npos) s[sep] = DecimalSeparator;
  return StrToFloat(s);
}

bool TryTextToInt(const std::string& text, int32_t& value) { return TryStrToInt(text, value); }

int SignOf(int n) { return n > 0 ? 1 : (n < 0 ? -1 : 0); }

bool IsBetween(double bound1, double bound2, double value) {
  double low = std::min(bound1, bound2);
  double high = std::max(bound1, bound2);
  if (value >= low && value <= high) return true;
  // Lets a value just outside a bound pass despite rounding. The margin grows with the value:
  // 0.001 at 1000000, but nothing at 0.
  double tolerance = std::fabs(value) * 1e-9;
  return std::fabs(value - bound1) <= tolerance || std::fabs(value - bound2) <= tolerance;
}

int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t IntMinAlt(int32_t a, int32_t b) { return a < b ? a : b; }
// Comparisons with NaN are false, so b is returned if either argument is NaN; FloatMin does the
// same.
double FloatMax(double a, double b) { return a > b ? a : b; }
double FloatMin(double a, double b) { return a < b ? a : b; }
int32_t IntMin4(int32_t a, int32_t b, int32_t c, int32_t d) {
  return IntMin(IntMin(a, b), IntMin(c, d));
}
int32_t IntMax4(int32_t a, int32_t b, int32_t c, int32_t d) {
  return IntMax(IntMax(a, b), IntMax(c, d));
}

// a and b are copies, so low and high may be the very variables that were passed in.
void SortPair(int32_t a, int32_t b, int32_t& low, int32_t& high) {
  low = IntMin(a, b);
  high = IntMax(a, b);
}

void SwapInts(int32_t& a, int32_t& b) { std::swap(a, b); }

// Expects low <= high; otherwise low wins for values below it.
int32_t ClampInt(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

int32_t FloorInt(double x) {
  double t = std::trunc(x);
  // trunc rounds toward zero, so negative fractions need one step down: -2.5 gives -2, then -3.
  // The step is made in double, before saturation, so it cannot overflow an int32.
  return SaturateToInt32(x < t ? t - 1 : t);
}

int32_t CeilInt(double x) {
  double t = std::trunc(x);
  // The mirror case: 2.1 goes up to 3, while -2.1 is already right at -2.
  return SaturateToInt32(x > t ? t + 1 : t);
}
