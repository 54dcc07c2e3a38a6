/*
 * Converts single colours between byte orders and colour models, and picks, mixes or parses them,
 * keeping no state between calls. The byte-order helpers rest on SwapRedBlue, which is its own
 * inverse. HSL values are fractions in doubles, while the HSV and CMYK conversions work in
 * integers. Some functions resolve a TColor through ColorToRGB first and others take its bytes as
 * they stand, so a caller holding a system colour must check which kind it calls.
 */
#include "raster/ColorMath.h"

#include "platform/Screen.h"

#include <algorithm>

#include "base/Lists.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

// Bytes 1 and 3 stay in place: 0x80112233 becomes 0x80332211.
uint32_t SwapRedBlue(uint32_t c) {
  return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

uint32_t SwapRedBlue24(uint32_t c) { return SwapRedBlue(c) & 0xFFFFFF; }

void SwapRedBlueInPlace(uint32_t& c) { c = SwapRedBlue(c); }

uint32_t ColorToBGR(TColor color) { return SwapRedBlue24(ColorToRGB(color)); }

// Takes the bytes as given, without ColorToRGB, and overwrites whatever byte 3 held.
uint32_t ColorToOpaqueBGRA(uint32_t c) { return SwapRedBlue(c) | 0xFF000000u; }

uint32_t ColorLow24(uint32_t c) { return c & 0xFFFFFF; }

uint32_t WithAlphaOf(uint32_t a, uint32_t b) { return (a & 0xFF000000u) | (b & 0xFFFFFF); }

void ColorToBytesRGB(uint32_t c, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(c);
  rgb[1] = static_cast<uint8_t>(c >> 8);
  rgb[2] = static_cast<uint8_t>(c >> 16);
}

void ColorToBytesBGR(uint32_t c, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>(c >> 16);
  bgr[1] = static_cast<uint8_t>(c >> 8);
  bgr[2] = static_cast<uint8_t>(c);
}

uint8_t ClampToByte(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

int FindNearestColor(const TListLongint& list, TColor color) {
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  const int32_t* items = list.Items();
  int best = -1;
  int bestDistance = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const TColor c = static_cast<TColor>(items[i]);
    const int dr = GetRValue(c) - r, dg = GetGValue(c) - g, db = GetBValue(c) - b;
    const int distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the first of equally near entries; best < 0 accepts entry 0
    // whatever its distance.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

TColor ContrastColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  TColor result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int inverse = 255 - static_cast<int>((rgb >> shift) & 0xFF);
    // A mid-range channel is close to its own inverse and would hardly stand out: 128 inverts to
    // 127, so it becomes 255 instead. This affects channels 96 to 158.
    if (inverse >= 97 && inverse <= 159) inverse = 255;
    result |= static_cast<TColor>(inverse) << shift;
  }
  return result;
}

TColor MixColors(TColor a, TColor b) {
  const TColor ca = ColorToRGB(a), cb = ColorToRGB(b);
  TColor result = 0;
  // Each channel is summed and halved before it is shifted back, so no carry reaches its
  // neighbour; 255 and 0 give 127.
  for (int shift = 0; shift <= 16; shift += 8)
    result |= ((((ca >> shift) & 0xFF) + ((cb >> shift) & 0xFF)) / 2) << shift;
  return result;
}

int GetScreenBitsPerPixel() { return Screen().BitsPerPixel(); }

void InverseByAlpha(uint32_t value, uint8_t* out) {
  const int t = static_cast<int>(value >> 24);
  for (int i = 0; i < 3; ++i) {
    const int c = static_cast<int>((value >> (8 * i)) & 0xFF);
    out[i] = static_cast<uint8_t>(c + t > 254 ? 0 : 255 - c - t);
  }
}

void RgbToHsl(double& H, double& S, double& L, TColor color) {
  const double r = GetRValue(color) / 255.0;
  const double g = GetGValue(color) / 255.0;
  const double b = GetBValue(color) / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  L = (mx + mn) / 2;
  // Greys leave here because d would be 0 below, and for black or white the divisor of S would be
  // 0 too.
  if (mx == mn) {
    S = 0;
    H = 0;
    return;
  }
  const double d = mx - mn;
  S = L >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  double h;
  // The largest channel picks the sector of the hue circle, counted in sixths: red around 0, green
  // around 2, blue around 4. Pure blue gives 4, hence H = 0.667.
  if (mx == r)
    h = (g - b) / d;
  else if (mx != g)
    h = (r - g) / d + 4;
  else
    h = (b - r) / d + 2;
  H = h / 6;
  // Red as the maximum with more blue than green gives a negative hue: magenta yields -1/6, which
  // wraps to 0.833.
  if (H < 0) H += 1;
}

void ColorToHsl(TColor color, double& H, double& S, double& L) { RgbToHsl(H, S, L, color); }

namespace {

// Shifts by one turn at most, which is enough for a hue in 0..1 moved by a third.
double IntoUnit(double t) {
  if (t < 0) return t + 1;
  if (t > 1) return t - 1;
  return t;
}

}  // namespace

// Trapezoid over the hue circle: rises from p to q in the first sixth, stays at q until one half,
// falls back to p by two thirds. Pure red (H 0, S 1, L 0.5) has q = 1 and p = 0; red is read at t
// = 1/3 and gets 1, green at t = 0 and gets 0.
double HueToChannel(double t, double q, double p) {
  t = IntoUnit(t);
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

void HslToRgbBytes(uint8_t* rgb, double H, double S, double L) {
  H = IntoUnit(H);
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  double r = L, g = L, b = L;
  if (S != 0) {
    const double q = L > 0.5 ? L + S - L * S : L * (1 + S);
    const double p = 2 * L - q;
    r = HueToChannel(H + 1.0 / 3, q, p);
    g = HueToChannel(H, q, p);
    b = HueToChannel(H - 1.0 / 3, q, p);
  }
  rgb[0] = ClampToByte(Round32(r * 255));
  rgb[1] = ClampToByte(Round32(g * 255));
  rgb[2] = ClampToByte(Round32(b * 255));
}

void HslToColor(uint32_t& color, double H, double S, double L) {
  uint8_t rgb[3];
  HslToRgbBytes(rgb, H, S, L);
  // The caller's top byte is read back here, so color must be initialised before the call.
  color = (color & 0xFF000000u) | RGB(rgb[0], rgb[1], rgb[2]);
}

void MaxMin3(int a, int b, int c, int& max, int& min) {
  max = std::max({a, b, c});
  min = std::min({a, b, c});
}

// Channels are scaled to 0..99 before anything else, and the rest is truncating integer
// arithmetic. R 255, G 128, B 0 become 99, 50, 0, giving V = 99, S = 99 and H = 50 * 60 / 99 = 30.
void ColorToHsvPercent(int& H, int& S, int& V, TColor color) {
  const int r = Round32(GetRValue(color) / 255.0 * 99);
  const int g = Round32(GetGValue(color) / 255.0 * 99);
  const int b = Round32(GetBValue(color) / 255.0 * 99);
  int m;
  MaxMin3(r, g, b, V, m);
  S = V == 0 ? 0 : (V - m) * 99 / V;
  // V is at most 99, so any difference between V and m makes S at least 1; S = 0 therefore means
  // grey, and d below is never 0.
  if (S == 0) {
    H = 0;
    return;
  }
  const int d = V - m;
  if (r == V)
    H = (g - b) * 60 / d;
  else if (g == V)
    H = (b - r) * 60 / d + 120;
  else
    H = (r - g) * 60 / d + 240;
  if (H < 0) H += 360;
}

uint32_t RgbToCmyk(uint32_t value) {
  const int r = GetRValue(value), g = GetGValue(value), b = GetBValue(value);
  // The black share is what all three inks have in common, so at least one of c, m and y ends up
  // 0. R 255, G 128, B 0 give k = 0, c = 0, m = 127, y = 255, packed as 0x00FF7F00.
  const int k = 255 - std::max({r, g, b});
  const uint32_t c = static_cast<uint32_t>(255 - r - k);
  const uint32_t m = static_cast<uint32_t>(255 - g - k);
  const uint32_t y = static_cast<uint32_t>(255 - b - k);
  return c | (m << 8) | (y << 16) | (static_cast<uint32_t>(k) << 24);
}

uint32_t ColorToCmyk(TColor color) { return RgbToCmyk(color & 0xFFFFFF); }

TColor TextToColor(const std::string& text) {
  if (text.empty()) throw EConvertError(Format(PlatformMessages::InvalidInteger, ""));
  const std::string lower = LowerCase(text);
  const char first = lower[0];
  if (first == '#') {
    // Only RRGGBB: more digits would put a value in the top byte, which ColorToRGB would take
    // for a system colour.
    const uint32_t rrggbb = static_cast<uint32_t>(StrToInt("$" + lower.substr(1))) & 0xFFFFFF;
    // The text has red in the high byte and a TColor has it in the low one: "#FF8000" becomes
    // 0x000080FF.
    return ColorToBGR(rrggbb);
  }
  // StrToInt also reads the "0x" form, which begins with a digit.
  if (first == '$' || (first >= '0' && first <= '9')) return static_cast<TColor>(StrToInt(text));
  if (lower.compare(0, 2, "cl") == 0) {
    if (lower == "cldefault") return clDefault;
    return StringToColor(text);
  }
  if (lower == "default") return clDefault;
  // A bare name gets the prefix, so "Red" is looked up as "clRed".
  return StringToColor("cl" + text);
}
