/*
 * Reads and writes the X Window text image formats: XPM becomes a 32-bit bitmap whose alpha marks
 * transparency, XBM a 1-bit bitmap with an optional separate mask. Loading takes the rest of the
 * stream into one string, searches it for the header values and pixel data, checks the sizes and
 * only then fills the bitmap; bad input raises EInvalidGraphic. Saving builds the complete text in
 * memory and writes it with one call. A masked XBM is held in the form that AND/XOR drawing needs,
 * so its bits are toggled after loading a file pair and around saving one. The declaration words
 * in saved text come from one global setting shared by both formats.
 */
#include "document/xpmimage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/MaskAlpha.h"

// Read at each save through XpmDeclarationWords, which accepts only its four listed values, so
// other text set here never reaches a file.
std::string XpmCharType;

namespace {

// The longest side the readers accept. They test it before sizing the bitmap, so a forged or
// damaged header cannot ask for a huge allocation.
constexpr int kMaxSide = 5999;
// Full alpha, joined by OR to an RRGGBB value. A pixel of 0 is therefore transparent, while opaque
// black is 0xFF000000.
constexpr uint32_t kOpaque = 0xFF000000;

// 0..15, or -1 for a character that is no hexadecimal digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every lower-case name followed by its RRGGBB value.
constexpr const char* kColourNames =
    "black000000whiteFFFFFFaliceblueF0F8FFantiquewhiteFAEBD7aqua00FFFFaquamarine7FFFD4"
    "azureF0FFFFbeigeF5F5DCbisqueFFE4C4blanchedalmondFFEBCDblue0000FFblueviolet8A2BE2"
    "brown8B2323burlywoodDEB887cadetblue5F9EA0chartreuse7FFF00chocolateD2691EcoralFF7F50"
    "cornflowerblue6495EDcornsilkFFF8DCcrimsonDC143Ccyan00FFFFdarkblue00008Bdarkcyan008B8B"
    "darkgoldenrodB8860BdarkgrayA9A9A9darkgreyA9A9A9darkgreen006400darkkhakiBDB76B"
    "darkmagenta8B008Bdarkolivegreen556B2FdarkorangeFF8C00darkorchid9932CCdarkred8B0000"
    "darksalmonE9967Adarkseagreen8FBC8Fdarkslateblue483D8Bdarkslategray2F4F4F"
    "darkslategrey2F4F4Fdarkturquoise00CED1darkviolet9400D3deeppinkFF1493deepskyblue00BFFF"
    "dimgray696969dimgrey696969dodgerblue1E90FFfirebrickB22222florawhiteFFFAF0"
    "forestgreen228B22ghostwhiteF8F8FFgainsboroDCDCDCgoldFFD700goldenrodDAA520grayBEBEBE"
    "greyBEBEBEgreen00FF00greenyellowADFF2FhoneydewF0FFF0hotpinkFF69B4indianredCD5C5C"
    "ivoryFFFFF0khakiF0E68ClavenderE6E6FAlavenderblushFFF0F5lawngreen7CFC00lemonchiffonFFFACD"
    "lightblueADD8E6lightcoralF08080lightcyanE0FFFFlightgreen90EE90lightgreyD3D3D3"
    "lightgrayD3D3D3lightpinkFFB6C1lightsalmonFFA07Alightseagreen20B2AAlightskyblue87CEFA"
    "lightslategray778899lightslategrey778899lightsteelblueB0C4DElightyellowFFFFE0"
    "limegreen32CD32linenFAF0E6magentaFF00FFmaroonB03060mediumblue0000CDmediumorchidBA55D3"
    "mediumpurple9370DBmediumseagreen3CB371midnightblue191970mintcreamF5FFFAmistyroseFFE4E1"
    "moccasinFFE4B5navajowhiteFFDEADnavy000080oldlaceFDF5E6olivedrab6B8E23orangeFFA500"
    "orangeredFF4500orchidDA70D6palegoldenrodEEE8AApaleturquoiseAFEEEEpalevioletredDB7093"
    "papayawhipFFEFD5peachpuffFFDAB9peruCD853FpinkFFC0CBplumDDA0DDpowderblueB0E0E6"
    "purpleA020F0redFF0000rosybrownBC8F8Froyalblue4169E1saddlebrown8B4513salmonFA8072"
    "sandybrownF4A460seagreen2E8B57seashellFFF5EEsiennaA0522Dskyblue87CEEBslateblue6A5ACD"
    "slategray708090slategrey708090snowFFFAFAspringgreen00FF7Fsteelblue4682B4tanD2B48C"
    "thistleD8BFD8tomatoFF6347turquoise40E0D0violetEE82EEwheatF5DEB3whitesmokeF5F5F5"
    "yellowFFFF00yellowgreen9ACD32fuchsiaFF00FFindigo4B0082lightgoldenrodyellowFAFAD2"
    "lime00FF00mediumaquamarine66CDAAmediumslateblue7B68EEmediumspringgreen00FA9A"
    "mediumvioletredC71585olive808000palegreen98FB98silverC0C0C0teal008080";

// The default 16-colour palette order, RRGGBB.
constexpr std::array<uint32_t, 16> kThumbnailColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

const std::unordered_map<std::string, uint32_t>& ColourNames() {
  // Built on the first call and kept for the life of the program.
  static const std::unordered_map<std::string, uint32_t> table = [] {
    std::unordered_map<std::string, uint32_t> t;
    const char* p = kColourNames;
    while (*p != 0) {
      // A name ends at the first character outside a to z. This works only because the hexadecimal
      // digits in the table are upper case: in "aliceblueF0F8FF" the scan stops at the F, whereas
      // a lower-case f would be taken into the name.
      const char* name = p;
      while (*p >= 'a' && *p <= 'z') ++p;
      const std::string key(name, p);
      uint32_t value = 0;
      // Exactly six digits are consumed, which leaves p at the first letter of the next name or at
      // the final zero.
      for (int i = 0; i < 6; ++i, ++p) value = (value << 4) | static_cast<uint32_t>(std::max(0, HexDigit(*p)));
      t.emplace(key, value);
    }
    return t;
  }();
  return table;
}

}  // namespace

namespace {

std::string ReadAll(TStream& stream) {
  const int64_t n = stream.Remaining();
  // A negative remainder counts as an empty text, so the size conversion cannot wrap to a huge
  // number.
  std::string text(static_cast<size_t>(std::max<int64_t>(0, n)), '\0');
  stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

// Deletes the comments that follow the first "{": a comment before it (such as the usual
// "/* XPM */" header) ends the deletion.
std::string RemoveComments(const std::string& text) {
  // The position is taken once in the original text, and open is an offset in that same text, so
  // the two stay comparable while pieces are copied to out.
  const size_t brace = text.find('{');
  std::string out;
  size_t i = 0;
  for (;;) {
    const size_t open = text.find("/*", i);
    if (open == std::string::npos) break;
    const size_t close = text.find("*/", open + 2);
    // An unclosed comment is kept as ordinary text together with all that follows it.
    if (close == std::string::npos) break;
    if (brace != std::string::npos && brace > open) break;
    out.append(text, i, open - i);
    i = close + 2;
  }
  out.append(text, i, std::string::npos);
  return out;
}

// The text without control characters, tabs turned into blanks.
std::string PrintableOnly(const std::string& text) {
  // Line breaks vanish as well, so the parsers see one long line and need to test for blanks only.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      out += ' ';
    else if (static_cast<unsigned char>(c) >= 32)
      out += c;
  }
  return out;
}

// The first run of decimal digits at or after `at`; false when there is none. Values past
// 999999999 count as that.
bool NextNumber(const std::string& text, size_t& at, int64_t& value) {
  while (at < text.size() && (text[at] < '0' || text[at] > '9')) ++at;
  // Characters before the digits are skipped whatever they are, a minus sign included, so the
  // result is never negative. On failure value keeps what the caller put there.
  if (at >= text.size()) return false;
  value = 0;
  // The cap is applied at each digit, so a very long number cannot overflow.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), 999999999);
  return true;
}

// Round(v * f / 255) with halves to even, in integers.
uint32_t ScaleChannel(uint32_t v, uint32_t f) {
  // For example 139 scaled by 238 is 33082, which is 129 * 255 with 187 left over; twice 187
  // exceeds 255, so the result is 130.
  const uint32_t q = v * f, whole = q / 255, rest = q % 255;
  return whole + (2 * rest > 255 || (2 * rest == 255 && (whole & 1)) ? 1 : 0);
}

// An unknown name gives 0, which XpmColour turns into opaque black rather than a transparent
// pixel.
uint32_t NamedColour(const std::string& name) {
  auto it = ColourNames().find(name);
  return it == ColourNames().end() ? 0 : it->second;
}

// 0xAARRGGBB of a colour token (lower case).
uint32_t XpmColour(const std::string& token) {
  // The one token that yields alpha 0; every other path ends with kOpaque added.
  if (token == "none") return 0;
  uint32_t rgb = 0;
  if (!token.empty() && token[0] == '#') {
    // Long forms carry four digits per channel, and the first two of each group are kept:
    // "#ffff80000000" reads "ff", "80" and "00" and gives 0xFF8000. Digits past the end of the
    // token and characters that are not hexadecimal count as 0.
    if (token.size() > 9) {
      for (size_t g = 0; g < 3; ++g) {
        uint32_t v = 0;
        for (size_t k = 1 + 4 * g; k < 3 + 4 * g; ++k)
          v = (v << 4) | static_cast<uint32_t>(k < token.size() ? std::max(0, HexDigit(token[k])) : 0);
        rgb = (rgb << 8) | v;
      }
    } else {
      const TColor c = TextToColor(token);
      // The channels are taken out one by one because TColor does not store them in the RRGGBB
      // order used here.
      rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
  } else {
    // Splits a trailing number from the name, as in "red3" or "grey50". A token without one is
    // looked up whole.
    size_t digits = token.size();
    while (digits > 0 && token[digits - 1] >= '0' && token[digits - 1] <= '9') --digits;
    if (digits == token.size()) {
      rgb = NamedColour(token);
    } else {
      const std::string base = token.substr(0, digits);
      const std::string number = token.substr(digits);
      // More than four digits are replaced by 9999, so std::stoi cannot go out of range; both uses
      // below treat such a number like any other that is too large.
      const uint32_t n = number.size() > 4 ? 9999 : static_cast<uint32_t>(std::stoi(number));
      if (base == "grey" || base == "gray") {
        // n * 2.55, halves to even, at most 255.
        const uint32_t q = n * 255, whole = q / 100, rest = q % 100;
        const uint32_t v = std::min<uint32_t>(
            255, whole + (rest > 50 || (rest == 50 && (whole & 1)) ? 1 : 0));
        rgb = (v << 16) | (v << 8) | v;
      } else {
        rgb = NamedColour(base);
        // Numbers 0 and 1 leave the base colour as it is. The numbers 2, 3 and 4 darken it, so
        // red3 becomes 0xCD0000, and anything above 4 has factor 0 and gives black.
        if (n > 1) {
          const uint32_t f = n == 2 ? 238 : n == 3 ? 205 : n == 4 ? 139 : 0;
          rgb = (ScaleChannel(rgb >> 16 & 0xFF, f) << 16) | (ScaleChannel(rgb >> 8 & 0xFF, f) << 8) |
                ScaleChannel(rgb & 0xFF, f);
        }
      }
    }
  }
  return rgb | kOpaque;
}

// The quoted strings of the text from `at` on, in order.
std::vector<std::string_view> QuotedStrings(const std::string& text, size_t at) {
  // The views point into text, which must stay alive and unchanged as long as they are used. A
  // backslash does not escape a quote here, and a last quote without a partner is ignored.
  std::vector<std::string_view> out;
  for (;;) {
    const size_t open = text.find('"', at);
    if (open == std::string::npos) break;
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    out.emplace_back(text.data() + open + 1, close - open - 1);
    at = close + 1;
  }
  return out;
}

// Packs the cpp characters of one pixel into an integer for the colour table, with the count in
// the top bits: "ab" with cpp 2 gives 0x20006162. The caller must make sure that at + cpp does not
// pass the end of s.
uint32_t KeyOf(std::string_view s, size_t at, int cpp) {
  uint32_t key = 0;
  for (int i = 0; i < cpp; ++i) key = (key << 8) | static_cast<uint8_t>(s[at + i]);
  return key | (static_cast<uint32_t>(cpp) << 28);
}

void SetImage32(TBitmap& image, int width, int height) {
  // The fill comes last because it must cover the final size. It makes each pixel transparent, so
  // pixels that a short file does not supply stay that way.
  image.SetPixelFormat(pf32bit);
  image.SetSize(width, height);
  bmpFill32(image, 0);
}

// Reads the thumbnail form: a comment block closed by a marker, a line of three numbers (width,
// height and a third that is only range-checked), then one raw byte per pixel. It works on the raw
// text because removing control characters would drop pixel bytes.
void ReadThumbnail(const std::string& text, TBitmap& image) {
  const size_t marker = text.find("#END_OF_COMMENTS:");
  if (marker == std::string::npos) throw EInvalidGraphic(XpmMessages::NoEndOfComments);
  // The marker has 17 characters and one more is skipped for the line end, so start is at the line
  // with the numbers. The min keeps substr within range when the text stops at the marker.
  const size_t start = std::min(text.size(), marker + 18);
  size_t end = text.find('\n', start);
  if (end == std::string::npos) end = text.size();
  const std::string line = text.substr(start, end - start);
  size_t at = 0;
  int64_t w = 0, h = 0, third = 0;
  if (!NextNumber(line, at, w) || !NextNumber(line, at, h) || !NextNumber(line, at, third) ||
      w <= 0 || w > kMaxSide || h <= 0 || h > kMaxSide || third <= 0 || third >= 16777215)
    throw EInvalidGraphic(XpmMessages::Err3);
  SetImage32(image, static_cast<int>(w), static_cast<int>(h));
  size_t p = std::min(text.size(), end + 1);
  // Running out of bytes is no error; the remaining pixels keep the transparent fill.
  for (int y = 0; y < h && p < text.size(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.ScanLine(y));
    for (int x = 0; x < w && p < text.size(); ++x, ++p) {
      const uint8_t b = static_cast<uint8_t>(text[p]);
      // Byte 224 is tested first because its high four bits, 14, would otherwise select 0x00FFFF.
      // Other bytes use those bits as the index: 147 / 16 is 9, which gives 0xFF0000.
      row[x] = b == 224 ? 0xFFFF0000 : (kThumbnailColours[b / 16] | kOpaque);
    }
  }
}

// The 92 key characters: 32 to 126 without the double quote, "/" and the backslash.
const std::string& KeyCharacters() {
  static const std::string keys = [] {
    // A double quote would end the string in the file, a backslash would start a C escape, and "/"
    // could form a comment mark. The position of a character in this string is its digit value
    // when SaveToStream builds keys.
    std::string k;
    for (char c = 32; c <= 126; ++c)
      if (c != '"' && c != '/' && c != '\\') k += c;
    return k;
  }();
  return keys;
}

}  // namespace

std::string XpmDeclarationWords() {
  // The words come before " char" in the saved declaration. A setting that matches none of them
  // gives the first entry.
  static const char* const kAllowed[] = {"static const unsigned", "static unsigned",
                                         "static const", "static"};
  for (const char* words : kAllowed)
    if (XpmCharType == words) return words;
  return kAllowed[0];
}

// Makes a valid C identifier: "My Icon" becomes "my_icon", "48x48" becomes "s48x48" because a
// digit may not come first, and an empty name becomes "noname".
std::string XpmIdentifier(const std::string& name) {
  std::string id = LowerCase(name);
  for (char& c : id)
    if (!((c >= '0' && c <= '9') || c == '_' || (c >= 'a' && c <= 'z'))) c = '_';
  if (id.empty()) return "noname";
  if (!(id[0] == '_' || (id[0] >= 'a' && id[0] <= 'z'))) id = "s" + id;
  return id;
}

// ---- TXPMImage ----

TXPMImage::TXPMImage() { SetPixelFormat(pf32bit); }

void TXPMImage::Assign(const TPersistent* source) {
  TBitmap::Assign(source);
  // A source of another class has no name to give, so the present one is kept.
  if (const auto* other = dynamic_cast<const TXPMImage*>(source)) ImageName = other->ImageName;
}

void TXPMImage::Draw(TCanvas& canvas, const TRect& rect) {
  // The 32-bit form carries alpha, so it goes through DrawBitmapOnDC with no background colour;
  // other formats are drawn as plain bitmaps.
  if (PixelFormat() == pf32bit)
    DrawBitmapOnDC(*this, canvas, rect.Left, rect.Top, rect.Right - rect.Left,
                   rect.Bottom - rect.Top, clNone);
  else
    TBitmap::Draw(canvas, rect);
}

void TXPMImage::LoadFromStream(TStream& stream) {
  SetPixelFormat(pf32bit);
  const std::string raw = ReadAll(stream);
  // The thumbnail signature must be tested on the raw text, before the filtering below alters the
  // pixel bytes.
  if (raw.compare(0, 6, "P7 332") == 0) {
    ReadThumbnail(raw, *this);
    return;
  }
  // Turning tabs into blanks matters later: the colour search looks for "c " and would miss a "c"
  // followed by a tab.
  const std::string text = PrintableOnly(RemoveComments(raw));
  const size_t brackets = text.find("[]");
  if (brackets != std::string::npos && text.find('*') < brackets) {
    // The identifier just before "[]", up to "_xpm".
    size_t start = brackets;
    while (start > 0 && text[start - 1] == ' ') --start;
    size_t end = start;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) ||
                         text[start - 1] == '_'))
      --start;
    std::string name = text.substr(start, end - start);
    const size_t xpm = name.find("_xpm");
    // The suffix is cut because SaveToStream adds it again; "hand_xpm" is kept as "hand".
    if (xpm != std::string::npos) name.resize(xpm);
    ImageName = name;
  }
  // Searching from the brace keeps quotes in front of the array from being taken for data.
  const size_t brace = text.find('{');
  const std::vector<std::string_view> strings =
      brace == std::string::npos ? std::vector<std::string_view>() : QuotedStrings(text, brace);
  if (strings.empty()) throw EInvalidGraphic(XpmMessages::Err1);
  // The first string holds width, height, colour count and characters per pixel, such as "32 32 2
  // 1". The chain below stops at the first missing number, and the starting values of the others
  // then fail the range check.
  const std::string values(strings[0]);
  size_t at = 0;
  int64_t w = 0, h = 0, colours = 0, cpp = -1;
  NextNumber(values, at, w) && NextNumber(values, at, h) && NextNumber(values, at, colours) &&
      NextNumber(values, at, cpp);
  if (w <= 0 || w > kMaxSide || h <= 0 || h > kMaxSide || colours <= 0 || colours >= 16777215 ||
      cpp < 0 || cpp >= 5)
    throw EInvalidGraphic(XpmMessages::Err2);
  const int n = static_cast<int>(cpp);
  std::unordered_map<uint32_t, uint32_t> keys;
  size_t next = 1;
  for (int64_t i = 0; i < colours && next < strings.size(); ++i) {
    // The string is consumed before it is checked, so an unusable colour entry is skipped without
    // shifting the pixel rows that follow.
    const std::string_view entry = strings[next++];
    if (entry.size() < static_cast<size_t>(n)) continue;
    // The key is cut off first, since it may itself contain a "c" or a blank that would confuse
    // the search.
    const std::string rest(entry.substr(static_cast<size_t>(n)));
    const size_t c = rest.find("c ");
    if (c == std::string::npos) continue;
    size_t from = c + 2;
    while (from < rest.size() && rest[from] == ' ') ++from;
    const size_t to = std::min(rest.find(' ', from), rest.size());
    // A repeated key takes the later colour. An entry that was skipped leaves its key unknown, and
    // its pixels become transparent.
    keys[KeyOf(entry, 0, n)] = XpmColour(LowerCase(Trim(rest.substr(from, to - from))));
  }
  SetImage32(*this, static_cast<int>(w), static_cast<int>(h));
  for (int y = 0; y < h && next < strings.size(); ++y) {
    const std::string_view row = strings[next++];
    auto* out = reinterpret_cast<uint32_t*>(ScanLine(y));
    // Neighbouring pixels often share a key, so the last lookup is remembered and the map is
    // searched only when the key changes.
    uint32_t lastKey = 0xFFFFFFFF, lastValue = 0;
    for (int x = 0; x < w; ++x) {
      const size_t p = static_cast<size_t>(x) * n;
      // A row shorter than the width leaves its remaining pixels transparent, and KeyOf never
      // reads past the string.
      if (p + n > row.size()) break;
      const uint32_t key = KeyOf(row, p, n);
      if (key != lastKey) {
        auto it = keys.find(key);
        lastKey = key;
        lastValue = it == keys.end() ? 0 : it->second;
      }
      out[x] = lastValue;
    }
  }
  Changed();
}

void TXPMImage::SplitToBitmapAndMask(TBitmap& color, TBitmap& mask) {
  // Turns this image itself into 32 bits first, because the split needs an alpha channel to read.
  SetPixelFormat(pf32bit);
  bmpSplitAlpha(*this, color, &mask, 1, true);
}

void TXPMImage::AssignBitmapAndMask(TBitmap& color, TBitmap* mask, int threshold) {
  TBitmap joined;
  bmpTo32WithMask(color, mask, joined);
  for (int y = 0; y < joined.Height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(joined.ScanLine(y));
    // Alpha becomes all or nothing, since XPM has no partial transparency. With threshold 128,
    // alpha 127 gives a pixel of 0 and alpha 128 gives the same colour fully opaque.
    for (int x = 0; x < joined.Width(); ++x)
      row[x] = static_cast<int>(row[x] >> 24) < threshold ? 0 : (row[x] | kOpaque);
  }
  TBitmap::Assign(&joined);
}

// Numbers the distinct colours, gives each number a key of printable characters, then writes the
// header, the colour lines and the pixel rows as C source.
void TXPMImage::SaveToStream(TStream& stream) {
  TBitmap color, split;
  SplitToBitmapAndMask(color, split);
  TBitmap mask;
  bmpCopyToBlackWhite(split, mask);
  const std::string& keyChars = KeyCharacters();
  const uint32_t base = static_cast<uint32_t>(keyChars.size());
  ImageName = XpmIdentifier(ImageName);
  // Colour 0 is the transparent entry; the others in the order found.
  std::vector<uint32_t> colours = {0};
  // The transparent entry is deliberately absent from this map, so an opaque black pixel gets a
  // number of its own instead of turning into "None".
  std::unordered_map<uint32_t, uint32_t> index;
  const int w = color.Width(), h = color.Height();
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* c = color.ScanLine(y);
    const uint8_t* m = mask.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      // Reads three bytes per pixel, blue first, so the colour bitmap from the split must be 24
      // bits deep.
      const uint32_t rgb = (c[3 * x + 2] << 16) | (c[3 * x + 1] << 8) | c[3 * x];
      auto [it, added] = index.emplace(rgb, static_cast<uint32_t>(colours.size()));
      if (added) colours.push_back(rgb);
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. A set bit means
      // transparent. The colour under it has already been counted, so the table can hold an entry
      // that no pixel uses.
      const bool masked = (m[x / 8] >> (7 - x % 8)) & 1;
      pixels[static_cast<size_t>(y) * w + x] = masked ? 0 : it->second;
    }
  }
  const size_t count = colours.size();
  // With 92 characters, one is enough for 92 entries, two for 8464 and three for 778688.
  const int cpp = count <= base ? 1 : count <= base * base ? 2 : count <= base * base * base ? 3 : 4;
  auto keyOf = [&](uint32_t i) {
    std::string key;
    // The lowest digit is written first. With two characters, entry 94 has digits 2 and 1 and
    // becomes "#!", and the transparent entry 0 is two blanks.
    for (int d = 0; d < cpp; ++d, i /= base) key += keyChars[i % base];
    return key;
  };
  std::string text = "/* XPM */ \n" + XpmDeclarationWords() + " char * " + ImageName +
                     "_xpm[] = {\n";
  text += Format("\"%d %d %d %d\",\n", w, h, static_cast<int>(count), cpp);
  for (size_t i = 0; i < count; ++i) {
    std::string name;
    if (i == 0)
      name = "None";
    else if (colours[i] == 0)
      name = "black";
    else if (colours[i] == 0xFFFFFF)
      name = "white";
    else
      name = "#" + IntToHex(colours[i], 6);
    text += "\"" + keyOf(static_cast<uint32_t>(i)) + "\tc " + name + "\",\n";
  }
  std::vector<std::string> keys(count);
  // The keys are made once per colour, so that the pixel loop only appends strings.
  for (size_t i = 0; i < count; ++i) keys[i] = keyOf(static_cast<uint32_t>(i));
  for (int y = 0; y < h; ++y) {
    text += '"';
    for (int x = 0; x < w; ++x) text += keys[pixels[static_cast<size_t>(y) * w + x]];
    // The last row closes the array in place of a comma. An image without rows never gets here and
    // is closed after the loop.
    text += y + 1 < h ? "\",\n" : "\"};";
  }
  if (h == 0) text += "};";
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// ---- TXBMImage ----

namespace {

uint8_t ReverseBits(uint8_t b) {
  // Swaps the halves, then the pairs, then the single bits: 0x01 becomes 0x10, 0x40 and finally
  // 0x80.
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The number after the first `key`, or -1 when the key is missing.
int64_t DefinedValue(const std::string& text, const char* key, bool& found) {
  const size_t at = text.find(key);
  found = at != std::string::npos;
  if (!found) return -1;
  // The keys used here end in a blank, so the search for the number starts right behind the name.
  // A key without a number gives -1 but still counts as found.
  size_t p = at + std::strlen(key);
  int64_t value = -1;
  if (!NextNumber(text, p, value)) return -1;
  return value;
}

// Parses into the given bitmap and hot-spot variables rather than into an object, because
// LoadFromFile also uses it for the mask file.
void ReadXbmText(const std::string& raw, TBitmap& image, int32_t& hotX, int32_t& hotY) {
  if (raw.empty()) throw EInvalidGraphic(XpmMessages::ZeroFile);
  const std::string text = RemoveComments(PrintableOnly(raw));
  bool found = false;
  const int64_t w = DefinedValue(text, "_width ", found);
  const int64_t h = DefinedValue(text, "_height ", found);
  const int64_t x = DefinedValue(text, "_x_hot ", found);
  // Saved at once, because the next call overwrites found.
  const bool hasX = found;
  const int64_t y = DefinedValue(text, "_y_hot ", found);
  hotX = hasX ? static_cast<int32_t>(x) : -1;
  hotY = found ? static_cast<int32_t>(y) : -1;
  if (h <= 0 || h > kMaxSide || w <= 0 || w > kMaxSide) throw EInvalidGraphic(XpmMessages::Err4);
  const int rowBytes = static_cast<int>((w + 7) / 8);
  const size_t total = static_cast<size_t>(rowBytes) * static_cast<size_t>(h);
  const size_t bits = text.find("_bits[]");
  if (bits == std::string::npos) throw EInvalidGraphic(XpmMessages::Err5);
  std::vector<uint8_t> bytes;
  // Takes "0x3C" as one run, with the prefix included; commas, blanks and braces separate the
  // runs.
  auto inRun = [](char c) { return HexDigit(c) >= 0 || c == 'x' || c == 'X'; };
  for (size_t p = bits + 7; p < text.size();) {
    if (!inRun(text[p])) {
      ++p;
      continue;
    }
    const size_t start = p;
    while (p < text.size() && inRun(text[p])) ++p;
    // A run needs the two prefix characters and at least one digit. More bytes than the size calls
    // for are an error, while fewer are accepted.
    if (p - start < 3 || bytes.size() >= total) throw EInvalidGraphic(XpmMessages::Err5);
    uint32_t v = 0;
    for (size_t k = start + 2; k < p; ++k) v = ((v << 4) | std::max(0, HexDigit(text[k]))) & 0xFF;
    // XBM puts the leftmost pixel in the lowest bit and uses 1 for black, while this bitmap has it
    // in the highest bit with 0 for black. So 0x01 is inverted to 0xFE and reversed to 0x7F: only
    // the leftmost pixel is black.
    bytes.push_back(ReverseBits(static_cast<uint8_t>(~v)));
  }
  image.SetPixelFormat(pf1bit);
  image.SetPalette({0x000000, 0xFFFFFF});
  image.SetSize(static_cast<int>(w), static_cast<int>(h));
  for (int row = 0; row < h; ++row) {
    uint8_t* out = image.ScanLine(row);
    // Bytes missing from the file stay 0, which is black in this palette.
    std::fill_n(out, rowBytes, 0);
    const size_t from = static_cast<size_t>(row) * rowBytes;
    if (from < bytes.size())
      std::copy_n(bytes.data() + from, std::min<size_t>(rowBytes, bytes.size() - from), out);
  }
}

}  // namespace

TXBMImage::TXBMImage() {
  SetPixelFormat(pf1bit);
  SetPalette({0x000000, 0xFFFFFF});
}

void TXBMImage::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TXBMImage*>(source)) {
    if (other->MaskBitmap) {
      MaskBitmap = std::make_unique<TBitmap>();
      MaskBitmap->Assign(other->MaskBitmap.get());
    }
    ImageName = other->ImageName;
    HotSpotX = other->HotSpotX;
    HotSpotY = other->HotSpotY;
    TBitmap::Assign(other);
    return;
  }
  // The icon's AND mask is kept beside the picture, where white means transparent, just as Draw
  // expects; the colours are reduced to black and white.
  if (const auto* image = dynamic_cast<const TSubIcon*>(source)) {
    TBitmap colour;
    auto mask = std::make_unique<TBitmap>();
    image->GetBitmaps(nullptr, &colour, mask.get(), 0);
    TBitmap mono;
    bmpCopyToBlackWhite(colour, mono);
    MaskBitmap = std::move(mask);
    HotSpotX = image->HotSpotX;
    HotSpotY = image->HotSpotY;
    TBitmap::Assign(&mono);
    return;
  }
  TBitmap::Assign(source);
}

void TXBMImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (!MaskBitmap || Empty()) {
    TBitmap::Draw(canvas, rect);
    return;
  }
  const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  // The order matters: the AND step keeps the canvas under white mask pixels and blackens it under
  // black ones, then the XOR step adds the picture. Black picture pixels under a white mask leave
  // the canvas as it was, and white ones invert it.
  canvas.StretchBlt(rect.Left, rect.Top, w, h, *MaskBitmap->Canvas(), 0, 0, MaskBitmap->Width(),
                    MaskBitmap->Height(), cmSrcAnd);
  canvas.StretchBlt(rect.Left, rect.Top, w, h, *Canvas(), 0, 0, Width(), Height(), cmSrcInvert);
}

// Switches between the file form and the drawing form by flipping the pixels under white mask
// bits. A clear transparent pixel in a file loads as white and must be black for the XOR in Draw.
// Calling it twice restores the bits. A mask smaller than the image is ignored, since its rows
// would be read past their end.
void TXBMImage::ToggleMasked() {
  if (!MaskBitmap || MaskBitmap->Width() < Width() || MaskBitmap->Height() < Height()) return;
  TBitmap mask;
  bmpCopyToBlackWhite(*MaskBitmap, mask);
  const int bytes = (Width() + 7) / 8;
  for (int y = 0; y < Height(); ++y) {
    uint8_t* row = ScanLine(y);
    const uint8_t* m = mask.ScanLine(y);
    for (int i = 0; i < bytes; ++i) row[i] ^= m[i];
  }
}

void TXBMImage::LoadFromStream(TStream& stream) {
  const std::string raw = ReadAll(stream);
  // Local variables keep the old hot spot when the parser raises an error.
  int32_t x = -1, y = -1;
  ReadXbmText(raw, *this, x, y);
  HotSpotX = x;
  HotSpotY = y;
  Changed();
}

void TXBMImage::LoadFromFile(const std::string& fileName) {
  // The mask sits beside the picture: "hand.xbm" goes with "hand.xbm.mask".
  const std::string maskFile = fileName + ".mask";
  if (FileExists(maskFile)) {
    auto mask = std::make_unique<TBitmap>();
    int32_t mx = -1, my = -1;
    {
      TFileStream file(maskFile, fmOpenRead | fmShareDenyNone);
      ReadXbmText(ReadAll(file), *mask, mx, my);
    }
    TBitmap::LoadFromFile(fileName);
    // The new mask replaces the old one only after both files have been read. A hot spot in the
    // picture file has priority, and the mask file supplies a coordinate that is still -1.
    MaskBitmap = std::move(mask);
    if (HotSpotX == -1) HotSpotX = mx;
    if (HotSpotY == -1) HotSpotY = my;
    ToggleMasked();
  } else {
    MaskBitmap.reset();
    TBitmap::LoadFromFile(fileName);
  }
}

// Writes any bitmap under this image's name and hot spot, which lets SaveToFile use it for the
// mask too. ImageName must already be a valid identifier; both callers see to that.
void TXBMImage::WriteText(TStream& stream, TBitmap& bitmap, const std::string& arrayName) {
  TBitmap mono;
  bmpCopyToBlackWhite(bitmap, mono);
  std::string text = "#define " + ImageName + "_width " + IntToStr(mono.Width()) + "\n#define " +
                     ImageName + "_height " + IntToStr(mono.Height());
  // An X of -1 means no hot spot, and then neither coordinate is written.
  if (HotSpotX != -1)
    text += "\n#define " + ImageName + "_x_hot " + IntToStr(HotSpotX) + "\n#define " +
            ImageName + "_y_hot " + IntToStr(HotSpotY);
  text += "\n" + XpmDeclarationWords() + " char " + arrayName + "[] = {\n  ";
  const int rowBytes = (mono.Width() + 7) / 8;
  int written = 0;
  for (int y = 0; y < mono.Height(); ++y) {
    const uint8_t* row = mono.ScanLine(y);
    for (int i = 0; i < rowBytes; ++i, ++written) {
      // Breaks the line after every 12 bytes, counted across rows.
      if (written > 0 && written % 12 == 0) text += "\n  ";
      // The reverse of the conversion in ReadXbmText: 0x7F is inverted to 0x80, reversed and
      // written as 0x01.
      text += "0x" + IntToHex(ReverseBits(static_cast<uint8_t>(~row[i])), 2) + ",";
    }
  }
  if (!text.empty() && text.back() == ',') text.pop_back();
  text += "};";
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TXBMImage::SaveToStream(TStream& stream) {
  ImageName = XpmIdentifier(ImageName);
  WriteText(stream, *this, ImageName + "_bits");
}

void TXBMImage::SaveToFile(const std::string& fileName) {
  ImageName = XpmIdentifier(ImageName);
  if (!MaskBitmap) {
    TBitmap::SaveToFile(fileName);
    return;
  }
  // The files need the untoggled bits, so the image is switched for the duration of the save and
  // switched back on success and on failure alike.
  ToggleMasked();
  try {
    TMemoryStream maskText;
    // The array name still ends in "_bits", which is what ReadXbmText searches for when the mask
    // is loaded again.
    WriteText(maskText, *MaskBitmap, ImageName + "_mask_bits");
    maskText.SaveToFile(fileName + ".mask");
    TBitmap::SaveToFile(fileName);
  } catch (...) {
    ToggleMasked();
    throw;
  }
  ToggleMasked();
}

void TXBMImage::AddToIcon(TAdvancedIcon& icon) {
  TBitmap plain;
  plain.Assign(this);
  AddFromBitmap(icon.Images, &plain, MaskBitmap.get(), 0);
  // Relies on the new image being the last in the list. The hot spot is set afterwards because a
  // plain bitmap cannot carry one, and an X of -1 makes both coordinates 0.
  TSubIcon* added = icon.Images.Get(icon.Images.Count() - 1);
  added->HotSpotX = static_cast<uint16_t>(HotSpotX == -1 ? 0 : HotSpotX);
  added->HotSpotY = static_cast<uint16_t>(HotSpotX == -1 ? 0 : HotSpotY);
}

// Makes both classes known by file extension; call it before pictures of these types are opened
// through the registered formats.
void RegisterXpmFormats() {
  RegisterFileFormat<TXBMImage>("XBM", "X Bitmap");
  RegisterFileFormat<TXPMImage>("XPM", "X Pixmap");
}
