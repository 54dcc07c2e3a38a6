// Small stateless helpers: bits, row reversal, text, hexadecimal, point and rectangle text,
// number parsing, minimum/maximum/clamping. Strings are byte strings; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

class TStrings;

// Bits and memory

// Sets (on) or clears bit n mod 32 of value.
void SetBit(uint32_t& value, int n, bool on);
// Bit n mod 32 of value is set.
bool TestBit(uint32_t value, int n);
// Every byte of the block is 0; a size of 0 (or less) gives true.
bool IsZeroMemory(const void* block, int64_t size);
uint32_t SwapBytes32(uint32_t value);

// In-place reversal of 1-, 2-, 3- and 4-byte items; last is the index of the last item.
void ReverseBytes(void* data, int last);
void ReverseWords(void* data, int last);
void ReverseTriples(void* data, int last);
void ReverseLongs(void* data, int last);

// Text

// Every occurrence of oldText replaced, left to right, without rescanning inserted text.
std::string ReplaceAllText(const std::string& text, const std::string& oldText,
                           const std::string& newText);
std::string RepeatChar(char ch, int count);
// Longer texts keep max div 2 - 1 leading and max div 2 trailing bytes around "...".
std::string ShortenMiddle(const std::string& text, int max);
// Adds 1 to the decimal number ending the text ("a9" -> "a10", "name" -> "name1", "" -> "1").
std::string IncrementTrailingNumber(const std::string& text);
// Splits at the first "=" into trimmed parts; without "=" the whole text is the name.
void SplitNameValue(const std::string& text, std::string& name, std::string& value);
// 1-based position of sub in text from offset (0 counts as 1); 0 when not found.
int PosFrom(const std::string& sub, const std::string& text, int offset);
// text equals one of items[0..lastIndex] (case-sensitive).
bool TextInArray(const std::string& text, const std::string* items, int lastIndex);
// Clears strings, then adds the fields of text split at separator; an empty last field is
// not added.
void SplitToStrings(const std::string& text, char separator, TStrings& strings);
// Adds the length-prefixed strings of a buffer (one length byte, then the bytes).
void ShortStringsToList(const void* buffer, int length, TStrings& strings);
// One value of an INI file.
std::string ReadIniString(const std::string& iniPath, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
// Lower-cased with the first character upper-cased.
std::string CapitalizeText(const std::string& text);
// The digits 0..9 of text, in order.
std::string DigitsOnly(const std::string& text);

// Hexadecimal

// Two upper-case digits per byte; a separator other than '\0' goes between the pairs.
std::string BytesToHex(const void* bytes, int count, char separator);
// Reads pairs of hex digits from the start of text into buffer (at most maxCount bytes) and
// returns the count; a single digit at the end is a one-digit value. Raises EConvertError
// on a pair that is not hexadecimal; buffer is then left as it was.
int HexToBytes(const std::string& text, void* buffer, int maxCount);

// Text forms of points and rectangles

// "x;y".
std::string PointToStr(const TPoint& point);
// The first two runs of "0123456789+-" as x and y; raises EConvertError on a missing or
// malformed run.
TPoint StrToPoint(const std::string& text);
// The same with four runs: Left, Top, Right, Bottom.
TRect StrToRect(const std::string& text);

// Numbers

// Either "," or "." is taken as the decimal point; raises EConvertError on bad text.
double StrToFloatAnySep(const std::string& text);
// Integer conversion that never raises.
bool TryTextToInt(const std::string& text, int32_t& value);
int SignOf(int n);
// value lies between the bounds (in either order), or within |value| * 1e-9 of one of them.
bool IsBetween(double bound1, double bound2, double value);
int32_t IntMax(int32_t a, int32_t b);
int32_t IntMin(int32_t a, int32_t b);
int32_t IntMinAlt(int32_t a, int32_t b);
double FloatMax(double a, double b);
double FloatMin(double a, double b);
int32_t IntMin4(int32_t a, int32_t b, int32_t c, int32_t d);
int32_t IntMax4(int32_t a, int32_t b, int32_t c, int32_t d);
void SortPair(int32_t a, int32_t b, int32_t& low, int32_t& high);
void SwapInts(int32_t& a, int32_t& b);
// low when value < low, else high when value > high, else value.
int32_t ClampInt(int32_t value, int32_t low, int32_t high);
// Largest integer not above x, and smallest not below it (saturated to the int32 range).
int32_t FloorInt(double x);
int32_t CeilInt(double x);
