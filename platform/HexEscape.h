// Texts in which an escape character and two hex digits stand for one byte, as the clipboard's
// format names and the registry store write them; not part of the platform's interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The value of a hex digit of either case; -1 for any other character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text with each escape and the two hex digits after it turned into that byte. False at an
// escape without two hex digits after it; out then holds what came before.
inline bool DecodeHexEscapes(std::string_view text, char escape, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != escape) {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigitValue(text[i + 1]);
    const int lo = HexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}
