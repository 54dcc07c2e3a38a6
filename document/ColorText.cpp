/*
 * Converts colours to display text and parses typed or pasted text back into a colour with alpha.
 * Formatting tries the pseudo colour names first and then, depending on the function, identifiers,
 * hex or decimal digits. Parsing normalises the text, takes off an opacity prefix and picks one
 * notation by its markers, with colour names as the last resort. The clipboard check runs the same
 * parser and remembers the last rejected text. Packed colours are 0x00BBGGRR, whereas hex text
 * runs red, green, blue.
 */
#include "document/ColorText.h"

#include <algorithm>
#include <cmath>

#include "platform/Clipboard.h"
#include "platform/Colors.h"
#include "platform/SysUtils.h"
#include "raster/ColorMath.h"

std::string TransparentText = "Transparent";
std::string InvertedText = "Inverted";
std::string PackedText = "packed";

namespace {

bool PseudoName(TColor color, std::string& text) {
  if (color == ColorTransparentMarker) text = TransparentText;
  else if (color == ColorInvertedMarker) text = InvertedText;
  else return false;
  return true;
}

// Drops the first two characters of the identifier, so clRed reads Red; text stays unchanged on
// failure.
bool IdentWithoutPrefix(TColor color, std::string& text) {
  std::string ident;
  if (!ColorToIdent(color, ident) || ident.size() < 2) return false;
  text = ident.substr(2);
  return true;
}

// Swaps the outer bytes: 0x3366FF becomes 0xFF6633.
uint32_t RedGreenBlue(TColor color) {
  return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// A run of digits as a number limited to 0..limit; false when there is none.
bool NumberAfter(const std::string& text, char letter, int limit, int& value) {
  const std::string digits = ExtractNumberAfter(text, letter);
  if (digits.empty()) return false;
  int64_t n = 0;
  // The cap at each digit keeps long runs from overflowing. With a limit of 255, 300 ends as 255.
  for (char c : digits) n = std::min<int64_t>(n * 10 + (c - '0'), 1'000'000);
  value = static_cast<int>(std::min<int64_t>(n, limit));
  return true;
}

}  // namespace

std::string ColorToIdentOrHex(TColor color) {
  std::string text;
  if (PseudoName(color, text) || IdentWithoutPrefix(color, text)) return text;
  return Format("%s%.6x", "#", RedGreenBlue(color & 0xFFFFFF));
}

std::string ColorAlphaToIdentOrHex(TColor color, int alpha) {
  std::string text;
  // The pseudo names are tested before the masking below, which would strip their marker bits.
  if (PseudoName(color, text)) return text;
  if (alpha == 255) return ColorToIdentOrHex(color & 0xFFFFFF);
  // Red at alpha 128 gives "#80ff0000".
  const uint32_t value = static_cast<uint32_t>(alpha & 0xFF) << 24 | RedGreenBlue(color & 0xFFFFFF);
  return Format("%s%.8x", "#", value);
}

std::string ColorToPseudoNameOrNumber(TColor color) {
  std::string text;
  if (PseudoName(color, text)) return text;
  return IntToStr(static_cast<int64_t>(color));
}

std::string ColorToIdentText(TColor color) {
  std::string text;
  if (PseudoName(color, text) || IdentWithoutPrefix(color, text)) return text;
  return "";
}

std::string ExtractNumberAfter(const std::string& text, char letter) {
  // Just the first match counts, so a marker without digits gives "" even if a later one has them.
  // In "r=255g=128b=0" the letter g yields 128.
  const size_t at = text.find(std::string{letter, '='});
  if (at == std::string::npos) return "";
  size_t i = at + 2, j = i;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
  return text.substr(i, j - i);
}

bool ParseColorText(const std::string& input, uint32_t& color, bool& isInverted) {
  std::string text = input;
  // Cuts off a trailing remark, as in "#ff0000 (Red)"; without a match find returns npos and the
  // text stays whole.
  text = text.substr(0, text.find('-'));
  text = text.substr(0, text.find('('));
  text = LowerCase(text);
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  std::replace(text.begin(), text.end(), ':', '=');

  color = 0;
  // The English words are matched whatever InvertedText and TransparentText hold. Both leave color
  // at 0, and isInverted tells them apart.
  isInverted = text == "inverted";
  if (isInverted || text == "transparent") return true;
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = c == '#' || c == '$' || c == '%' || c == '=' || (c >= '0' && c <= '9') ||
                    (c >= 'a' && c <= 'z');
    if (!ok) return false;
  }
  uint32_t alpha = 255;

  bool hasOpacity = false;
  int opacity = 100;
  const size_t percent = text.find('%');
  // At most three characters precede the sign, which keeps std::stoi in range. For "50%#ff0000"
  // the opacity is 50 and "#ff0000" is left to parse.
  if (percent != std::string::npos && percent >= 1 && percent <= 3) {
    hasOpacity = true;
    const std::string digits = text.substr(0, percent);
    bool number = !digits.empty();
    for (char c : digits) number = number && c >= '0' && c <= '9';
    opacity = number ? std::min(std::stoi(digits), 100) : 100;
    text.erase(0, percent + 1);
  }

  uint32_t rgb = 0;
  if (text.find("r=") != std::string::npos) {
    int r, g, b, a;
    if (!NumberAfter(text, 'r', 255, r) || !NumberAfter(text, 'g', 255, g) ||
        !NumberAfter(text, 'b', 255, b))
      return false;
    rgb = static_cast<uint32_t>(r | g << 8 | b << 16);
    if (NumberAfter(text, 'a', 255, a)) alpha = static_cast<uint32_t>(a);
  } else if (text.find("c=") != std::string::npos) {
    int c, m, y, k;
    if (!NumberAfter(text, 'c', 255, c) || !NumberAfter(text, 'm', 255, m) ||
        !NumberAfter(text, 'y', 255, y) || !NumberAfter(text, 'k', 255, k))
      return false;
    // k is added to each of the other inks and the result stops at 0: c 0, m 100, y 200, k 50 give
    // 205, 105, 5.
    const int r = std::max(0, 255 - c - k), g = std::max(0, 255 - m - k),
              b = std::max(0, 255 - y - k);
    rgb = static_cast<uint32_t>(r | g << 8 | b << 16);
  } else if (text.find("h=") != std::string::npos) {
    int h, s, l;
    if (!NumberAfter(text, 'h', 240, h) || !NumberAfter(text, 's', 240, s) ||
        !NumberAfter(text, 'l', 240, l))
      return false;
    HslToColor(rgb, h / 240.0, s / 240.0, l / 240.0);
    // The top byte has to be clear, because alpha is combined into it by OR below.
    rgb &= 0xFFFFFF;
  } else if (text.size() == 9 && text[0] == '#') {
    // Eight digits carry their own alpha: "#80ff6633" gives alpha 0x80 and rgb 0x3366FF.
    uint32_t value = 0;
    for (size_t i = 1; i < 9; ++i) {
      const char c = text[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    alpha = value >> 24;
    rgb = (value >> 16 & 0xFF) | (value & 0xFF00) | (value & 0xFF) << 16;
  } else if (text[0] == '#' || text[0] == '$' || (text[0] >= '0' && text[0] <= '9')) {
    // An Exception raised for malformed digits becomes an ordinary false result.
    try {
      rgb = TextToColor(text) & 0xFFFFFF;
    } catch (const Exception&) {
      return false;
    }
  } else {
    // Names are accepted with or without the prefix, so "red" is looked up as "clred".
    if (text.rfind("cl", 0) != 0) text = "cl" + text;
    TColor named;
    if (!IdentToColor(text, named)) return false;
    rgb = named & 0xFFFFFF;
  }
  // The prefix overrides an alpha given in the text itself. For 50% the product is 127.5, which
  // rounds to 128.
  if (hasOpacity) alpha = static_cast<uint32_t>(std::nearbyint(opacity * 255.0 / 100.0));
  color = alpha << 24 | rgb;
  return true;
}

bool ClipboardHoldsColorText() {
  static std::string lastFailed;
  bool result = false;
  // An exception in here leaves the result false, so callers see no colour text rather than an
  // error.
  try {
    if (!Clipboard().HasFormat(CF_TEXT)) return false;
    // Reading 25 characters is enough to notice overlong text, since 24 or more, surrounding
    // spaces included, are refused.
    const std::string raw = Clipboard().AsText().substr(0, 25);
    if (raw.size() >= 24) return false;
    const std::string text = LowerCase(Trim(raw));
    // Repeated checks of the same rejected text stop here without parsing it again.
    if (text.empty() || text == lastFailed) return false;
    uint32_t color;
    bool inverted;
    result = ParseColorText(text, color, inverted);
    if (!result) lastFailed = text;
  } catch (...) {
  }
  return result;
}
