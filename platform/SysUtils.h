// Text and number routines that never depend on the process locale.
// Strings are byte strings (UTF-8 or 8-bit file text); case mapping is ASCII only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Exceptions.h"

// The decimal separator of all parsing and formatting.
inline constexpr char DecimalSeparator = '.';
// The line break that text lists write.
inline constexpr const char* LineBreak = "\n";

namespace detail {
std::string FormatV(const char* fmt, ...);
template <typename T>
auto FormatArg(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return v.c_str();
  else
    return v;
}
}  // namespace detail

// printf-style formatting in the "C" locale; std::string arguments are accepted for %s.
template <typename... A>
std::string Format(const char* fmt, const A&... args) {
  return detail::FormatV(fmt, detail::FormatArg(args)...);
}

std::string IntToStr(int64_t value);
// Upper-case hexadecimal, at least `digits` digits.
std::string IntToHex(uint64_t value, int digits);

// Strict integer parsing: optional leading blanks, an optional sign, decimal digits or
// hexadecimal after "$", "0x" or "0X"; nothing may follow. Hexadecimal takes up to 32 bits
// and wraps into the signed range. Raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
int32_t StrToIntDef(const std::string& text, int32_t defaultValue);
bool TryStrToInt(const std::string& text, int32_t& value);
int64_t StrToInt64(const std::string& text);
bool TryStrToInt64(const std::string& text, int64_t& value);

// Floats use DecimalSeparator; blanks around the number are allowed. Raises EConvertError
// "'%s' is not a valid floating point value".
double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);
double StrToFloatDef(const std::string& text, double defaultValue);
// General format with 15 significant digits: fixed notation unless the decimal exponent is
// above 15 or the value is below 0.0001, then "1.5E20" / "1E-5".
std::string FloatToStr(double value);

// Trimming removes bytes up to and including the blank.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
char UpCase(char c);
// Case-insensitive (ASCII) comparison: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
// 1-based position of sub in s, 0 when absent (or sub empty).
int Pos(std::string_view sub, std::string_view s);
// 1-based substring, clipped to the string like the classic Copy.
std::string Copy(std::string_view s, int index, int count);
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Rounding half to even, as the FPU does by default; out-of-range values saturate, NaN gives 0.
int64_t Round(double value);
int32_t Round32(double value);
int64_t Trunc(double value);
double Frac(double value);
