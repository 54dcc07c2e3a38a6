/*
 * Converts between text and numbers and supplies string and rounding helpers that do not depend on
 * the program's locale. The Try functions do the parsing and report failure by their result; the
 * StrTo functions wrap them, raising EConvertError or, in the Def forms, returning a default.
 * Floating-point text uses DecimalSeparator in both directions, while the digits themselves go
 * through std::to_chars and std::from_chars. Letter case is handled for ASCII only, and string
 * positions count from 1, with 0 for not found.
 */
#include "platform/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <vector>

namespace detail {

// Formats under the "C" locale, so a decimal comma in the program's locale does not reach the
// result. uselocale switches the calling thread only, and the previous locale is put back before
// returning.
std::string FormatV(const char* fmt, ...) {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_t old = uselocale(cLocale);
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first vsnprintf uses up args, so the second pass for long results needs its own copy.
  va_copy(copy, args);
  char small[256];
  // Returns the full length even when the text was cut, without the closing zero: 255 characters
  // fit into small, 256 need the second pass. A negative result is an error and gives an empty
  // string.
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    out.clear();
  } else if (n < static_cast<int>(sizeof small)) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, copy);
    out.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(copy);
  uselocale(old);
  return out;
}

}  // namespace detail

std::string IntToStr(int64_t value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars writes no closing zero, so r.ptr marks the end. The longest value takes 20
  // characters.
  return std::string(buf, r.ptr);
}

std::string IntToHex(uint64_t value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The body runs at least once, so 0 gives "0". The parameter digits is a minimum: 255 gives
  // "00FF" with 4 and "FF" with 1. A negative signed argument arrives widened to 64 bits, so -1
  // gives sixteen F.
  do {
    out.insert(out.begin(), hex[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (static_cast<int>(out.size()) < digits) out.insert(out.begin(), '0');
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses into a 64-bit value; `bits` limits the magnitude (32 or 64).
bool ParseInteger(const std::string& text, int bits, int64_t& result) {
  // Accepts leading spaces, one sign, an optional $ or 0x and then digits to the very end, so a
  // trailing space makes it fail. The result is written only on success.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Refuses empty text, a lone sign and a prefix without digits.
  if (i >= n) return false;
  uint64_t value = 0;
  if (hex) {
    const uint64_t limit = bits == 32 ? 0xFFFFFFFFull : std::numeric_limits<uint64_t>::max();
    for (; i < n; ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return false;
      // Tested before the multiplication, so value cannot overflow. With 32 bits an eighth
      // significant digit still passes and a ninth fails; leading zeros do not count.
      if (value > (limit >> 4)) return false;
      value = value * 16 + static_cast<uint64_t>(d);
    }
    // Hexadecimal text names a bit pattern, so the upper half of the range is accepted and turns
    // negative: $FFFFFFFF gives -1. The sign is applied in unsigned arithmetic, where wrapping is
    // defined.
    if (bits == 32) {
      uint32_t u = static_cast<uint32_t>(value);
      if (negative) u = 0u - u;
      result = static_cast<int32_t>(u);
    } else {
      result = static_cast<int64_t>(negative ? 0ull - value : value);
    }
    return true;
  }
  // The negative range reaches one further than the positive one.
  const uint64_t maxMagnitude = bits == 32 ? (negative ? 2147483648ull : 2147483647ull)
                                           : (negative ? 9223372036854775808ull
                                                       : 9223372036854775807ull);
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Checks whether value * 10 + d would pass the limit without computing it. After 214748364 a
    // digit 8 is refused for a positive 32-bit number, since (2147483647 - 8) / 10 is 214748363,
    // but accepted for a negative one.
    if (value > (maxMagnitude - d) / 10) return false;
    value = value * 10 + d;
  }
  // Negated while unsigned, because 9223372036854775808 has no positive int64_t form.
  result = negative ? static_cast<int64_t>(0ull - value) : static_cast<int64_t>(value);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& text, int32_t& value) {
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const std::string& text) {
  int32_t v;
  if (!TryStrToInt(text, v)) throw EConvertError(Format(PlatformMessages::InvalidInteger, text));
  return v;
}

int32_t StrToIntDef(const std::string& text, int32_t defaultValue) {
  int32_t v;
  return TryStrToInt(text, v) ? v : defaultValue;
}

bool TryStrToInt64(const std::string& text, int64_t& value) { return ParseInteger(text, 64, value); }

int64_t StrToInt64(const std::string& text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) throw EConvertError(Format(PlatformMessages::InvalidInteger, text));
  return v;
}

bool TryStrToFloat(const std::string& text, double& value) {
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  // Collects the number in the form from_chars expects, with '.' for DecimalSeparator and a
  // lower-case 'e'. The sign is left out and applied at the end, because from_chars takes no
  // leading '+'.
  std::string t;
  t.reserve(s.size());
  size_t i = 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  bool digits = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    t += s[i];
    digits = true;
  }
  if (i < s.size() && s[i] == DecimalSeparator) {
    t += '.';
    ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      t += s[i];
      digits = true;
    }
  }
  // One digit on either side of the separator is enough: with '.' as separator, ".5" and "5." pass
  // and "." does not.
  if (!digits) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    t += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t += s[i++];
    bool expDigits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      t += s[i];
      expDigits = true;
    }
    if (!expDigits) return false;
  }
  // Anything left over makes the text invalid. The words "INF" and "NAN" that FloatToStr can
  // return already fail for want of digits.
  if (i != s.size()) return false;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The same code reports too large and too small, so the exponent's sign has to tell them apart:
  // 1e-400 gives 0, 1e400 is refused.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow (a negative exponent) becomes 0; overflow is not a valid value.
    size_t e = t.find('e');
    if (e == std::string::npos || e + 1 >= t.size() || t[e + 1] != '-') return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

double StrToFloat(const std::string& text) {
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError(Format(PlatformMessages::InvalidFloat, text));
  return v;
}

double StrToFloatDef(const std::string& text, double defaultValue) {
  double v;
  return TryStrToFloat(text, v) ? v : defaultValue;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  // One digit before the point and 14 after it make 15 significant digits. That hides binary noise
  // (0.1 + 0.2 prints as 0.3), but reading the text back may not give the identical double.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, r.ptr);  // [-]d.ddddddddddddddE[+-]xx
  bool negative = sci[0] == '-';
  size_t start = negative ? 1 : 0;
  size_t e = sci.find('e');
  std::string digits;
  for (size_t i = start; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int exponent = std::stoi(sci.substr(e + 1));  // value = d.ddd × 10^exponent
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Decimal exponent in the 0.ddd × 10^x form is exponent + 1.
  int x = exponent + 1;
  // Picks the exponent form for 1E15 and above and for values below 0.0001. So 123456789012345 (x
  // = 15) and 0.0001 (x = -3) are written out, while 0.00001 becomes 1E-5.
  if (x > 15 || x < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += DecimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
    return out;
  }
  if (x <= 0) {
    out += '0';
    out += DecimalSeparator;
    // For 0.05 the digits are "5" and x is -1, so one zero goes between the separator and the
    // digits.
    out.append(static_cast<size_t>(-x), '0');
    out += digits;
    return out;
  }
  // A whole number whose trailing zeros were stripped above: 1200 has the digits "12" and x = 4,
  // so two zeros are put back.
  if (static_cast<int>(digits.size()) <= x) {
    out += digits;
    out.append(static_cast<size_t>(x) - digits.size(), '0');
    return out;
  }
  out += digits.substr(0, static_cast<size_t>(x));
  out += DecimalSeparator;
  out += digits.substr(static_cast<size_t>(x));
  return out;
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(std::string_view s) {
  // Control characters count as blanks too. The unsigned cast keeps bytes from 128 up, such as
  // those of UTF-8 letters, from comparing as negative and being cut off.
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return std::string(s.substr(0, n));
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

static char LoCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpCase(c);
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LoCase(c);
  return out;
}

// Only the sign of the result has a meaning, as it may be any byte difference. A text that is the
// beginning of the other sorts first. Folding to upper case places '_' after the letters.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(UpCase(a[i]));
    int cb = static_cast<unsigned char>(UpCase(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int Pos(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string Copy(std::string_view s, int index, int count) {
  // Raising the index does not shorten count: Copy("hello", -1, 2) gives "he". A count that runs
  // past the end is cut by substr.
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<int>(s.size())) return {};
  size_t start = static_cast<size_t>(index - 1);
  return std::string(s.substr(start, static_cast<size_t>(count)));
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty search text would be found at every position without moving on, and the loop would
  // not end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t i = 0;
  while (true) {
    size_t p = s.find(from, i);
    if (p == std::string_view::npos) break;
    out.append(s.substr(i, p - i));
    out.append(to);
    // Continues behind the match in the source, so inserted text is not searched again and
    // replacing "a" with "aa" ends.
    i = p + from.size();
  }
  out.append(s.substr(i));
  return out;
}

// Rounds half to even in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
int64_t Round(double value) {
  if (std::isnan(value)) return 0;
  double r = std::nearbyint(value);
  // As a double this constant is 2^63, one more than int64_t holds, so equality must be caught as
  // well: casting it would be undefined.
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Limits instead of wrapping: 3e9 gives 2147483647. NaN gives 0 by way of Round.
int32_t Round32(double value) {
  int64_t r = Round(value);
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Cuts toward zero, so -1.7 gives -1, with the same limits and NaN rule as Round.
int64_t Trunc(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Keeps the sign of the value: -1.25 gives -0.25. An infinite value gives NaN.
double Frac(double value) { return value - std::trunc(value); }
