/*
 * Supplies the built-in colour tables and turns them into palette lists. Some tables are computed
 * by constexpr functions and the rest are written out, with red in the high byte throughout. Table
 * colours pass through RgbToColor before they are stored in or compared with a list, because list
 * values keep red in the low byte. A lookup by name runs from GetNamedPalette through
 * LoadPaletteTable to AppendPaletteTable, which does the copying. The remaining functions change a
 * caller's list in place and share no mutable state, so they can be called in any order.
 */
#include "raster/Palettes.h"

#include <algorithm>

#include "base/Lists.h"
#include "raster/ColorMath.h"

namespace {

// Nothing is masked, so each argument must already lie in 0..255; a larger value would spill into
// the channel above it. Rgb(1, 2, 3) gives 0x010203.
constexpr uint32_t Rgb(int r, int g, int b) {
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

constexpr std::array<uint32_t, 256> MakeGrayscale() {
  std::array<uint32_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = Rgb(i, i, i);
  return t;
}

// One ramp of 0..765 is spread over the channels: red fills first, then green, then blue, so the
// colours run from black through red and yellow to white. Entry 85 has v = 255 and is (255, 0, 0);
// entry 100 has v = 300 and is (255, 45, 0); entry 200 has v = 600 and is (255, 255, 90). Blue
// needs no upper limit because v - 510 is at most 255.
constexpr std::array<uint32_t, 256> MakeBlackBody() {
  std::array<uint32_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    const int v = 3 * i;
    t[i] = Rgb(std::min(v, 255), std::min(std::max(v - 255, 0), 255), std::max(v - 510, 0));
  }
  return t;
}

// Entry 36r + 6g + b is (255 - 51r, 255 - 51g, 255 - 51b).
constexpr std::array<uint32_t, 216> MakeWeb() {
  std::array<uint32_t, 216> t{};
  // The loop counters are steps down from full intensity, with blue changing fastest: index 1 is
  // FFFFCC, index 36 is CCFFFF and index 215 is black. MakeMacOS depends on black being last.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        t[36 * r + 6 * g + b] = Rgb(255 - 51 * r, 255 - 51 * g, 255 - 51 * b);
  return t;
}

// The cube without its last entry (black), ramps of red, green, blue and grey, then black.
constexpr std::array<uint32_t, 256> MakeMacOS() {
  std::array<uint32_t, 256> t{};
  const std::array<uint32_t, 216> web = MakeWeb();
  int n = 0;
  for (; n < 215; ++n) t[n] = web[n];
  // These are the multiples of 0x11 that are not also multiples of 0x33. The cube's levels are the
  // multiples of 0x33, so no ramp colour repeats a cube colour.
  const int levels[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  for (int v : levels) t[n++] = Rgb(v, 0, 0);
  for (int v : levels) t[n++] = Rgb(0, v, 0);
  for (int v : levels) t[n++] = Rgb(0, 0, v);
  for (int v : levels) t[n++] = Rgb(v, v, v);
  // By now n is 215 + 4 * 10 = 255, the last place. Changing the number of levels or ramps would
  // move black or write past the table.
  t[n] = 0x000000;
  return t;
}

}  // namespace

// The initialisers of these computed tables are constant expressions, so the tables are filled
// before any dynamic initialisation runs and other static initialisers may read them.
extern const std::array<uint32_t, 256> kGrayscalePaletteRgb = MakeGrayscale();
extern const std::array<uint32_t, 256> kBlackBodyPaletteRgb = MakeBlackBody();
extern const std::array<uint32_t, 216> kWebPaletteRgb = MakeWeb();
extern const std::array<uint32_t, 256> kMacOSPaletteRgb = MakeMacOS();

// "Mac OS (16 colors)"
extern const std::array<uint32_t, 16> kMacOS16PaletteRgb = {
    0xFFFFFF, 0xFCF305, 0xFF6402, 0xDD0806, 0xF20884, 0x4600A5, 0x0000D4, 0x02ABEA,
    0x1FB714, 0x006411, 0x562C05, 0x90713A, 0xC0C0C0, 0x808080, 0x404040, 0x000000,
};

// "Windows XP" (FFFF00 twice, as given)
extern const std::array<uint32_t, 47> kWindowsXPPaletteRgb = {
    0x996600, 0xCC9900, 0xFFCC00, 0xFFFF00, 0xFFFF99, 0xFFDB9D, 0xFFCC66, 0xFF9933,
    0xFF794B, 0xFF3300, 0x990000, 0x333366, 0x003399, 0x0066CC, 0x0083D7, 0x0099FF,
    0x3E9ADE, 0x99CCFF, 0xB4E2FF, 0xDEFFFF, 0xFFCCFF, 0xCCCCFF, 0x9999FF, 0x6666CC,
    0x9999CC, 0x666699, 0x006600, 0x009900, 0x66CC33, 0x99FF66, 0xCCFFCC, 0x000000,
    0x808080, 0xC0C0C0, 0xFFFF00, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
    0x008080, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// "Spectrum": black, a sweep from magenta through blue, cyan, green and yellow to red, white.
extern const std::array<uint32_t, 256> kSpectrumPaletteRgb = {
    0x000000, 0xFF00FF, 0xF500FF, 0xF000FF, 0xEB00FF, 0xE600FF, 0xE100FF, 0xDC00FF,
    0xD700FF, 0xD200FF, 0xCD00FF, 0xC800FF, 0xC300FF, 0xBE00FF, 0xB900FF, 0xB400FF,
    0xAF00FF, 0xAA00FF, 0xA500FF, 0xA000FF, 0x9B00FF, 0x9600FF, 0x9100FF, 0x8C00FF,
    0x8700FF, 0x8200FF, 0x7D00FF, 0x7800FF, 0x7300FF, 0x6E00FF, 0x6900FF, 0x6400FF,
    0x5F00FF, 0x5A00FF, 0x5500FF, 0x5000FF, 0x4B00FF, 0x4600FF, 0x4100FF, 0x3C00FF,
    0x3700FF, 0x3200FF, 0x2D00FF, 0x2800FF, 0x2300FF, 0x1E00FF, 0x1900FF, 0x1400FF,
    0x0F00FF, 0x0A00FF, 0x0500FF, 0x0000FF, 0x0005FF, 0x000AFF, 0x000FFF, 0x0014FF,
    0x0019FF, 0x001EFF, 0x0023FF, 0x0028FF, 0x002DFF, 0x0032FF, 0x0037FF, 0x003CFF,
    0x0041FF, 0x0046FF, 0x004BFF, 0x0050FF, 0x0055FF, 0x005AFF, 0x005FFF, 0x0064FF,
    0x0069FF, 0x006EFF, 0x0073FF, 0x0078FF, 0x007DFF, 0x0082FF, 0x0087FF, 0x008CFF,
    0x0091FF, 0x0096FF, 0x009BFF, 0x00A0FF, 0x00A5FF, 0x00AAFF, 0x00AFFF, 0x00B4FF,
    0x00B9FF, 0x00BEFF, 0x00C3FF, 0x00C8FF, 0x00CDFF, 0x00D2FF, 0x00D7FF, 0x00DCFF,
    0x00E1FF, 0x00E6FF, 0x00EBFF, 0x00F0FF, 0x00F5FF, 0x00FBFF, 0x00FFFF, 0x00FFFA,
    0x00FFF5, 0x00FFF0, 0x00FFEB, 0x00FFE6, 0x00FFE1, 0x00FFDC, 0x00FFD7, 0x00FFD2,
    0x00FFCD, 0x00FFC8, 0x00FFC3, 0x00FFBE, 0x00FFB9, 0x00FFB4, 0x00FFAF, 0x00FFAA,
    0x00FFA5, 0x00FFA0, 0x00FF9B, 0x00FF96, 0x00FF91, 0x00FF8C, 0x00FF87, 0x00FF82,
    0x00FF7D, 0x00FF78, 0x00FF73, 0x00FF6E, 0x00FF69, 0x00FF64, 0x00FF5F, 0x00FF5A,
    0x00FF55, 0x00FF50, 0x00FF4B, 0x00FF46, 0x00FF41, 0x00FF3C, 0x00FF37, 0x00FF32,
    0x00FF2D, 0x00FF28, 0x00FF23, 0x00FF1E, 0x00FF19, 0x00FF14, 0x00FF0F, 0x00FF0A,
    0x00FF05, 0x00FF00, 0x05FF00, 0x0AFF00, 0x0FFF00, 0x14FF00, 0x19FF00, 0x1EFF00,
    0x23FF00, 0x28FF00, 0x2DFF00, 0x32FF00, 0x37FF00, 0x3CFF00, 0x41FF00, 0x46FF00,
    0x4BFF00, 0x50FF00, 0x55FF00, 0x5AFF00, 0x5FFF00, 0x64FF00, 0x69FF00, 0x6EFF00,
    0x73FF00, 0x78FF00, 0x7DFF00, 0x82FF00, 0x87FF00, 0x8CFF00, 0x91FF00, 0x96FF00,
    0x9BFF00, 0xA0FF00, 0xA5FF00, 0xAAFF00, 0xAFFF00, 0xB4FF00, 0xB9FF00, 0xBEFF00,
    0xC3FF00, 0xC8FF00, 0xCDFF00, 0xD2FF00, 0xD7FF00, 0xDCFF00, 0xE1FF00, 0xE6FF00,
    0xEBFF00, 0xF0FF00, 0xF5FF00, 0xFAFF00, 0xFFFF00, 0xFFFA00, 0xFFF500, 0xFFF000,
    0xFFEB00, 0xFFE600, 0xFFE100, 0xFFDC00, 0xFFD700, 0xFFD200, 0xFFCD00, 0xFFC800,
    0xFFC300, 0xFFBE00, 0xFFB900, 0xFFB400, 0xFFAF00, 0xFFAA00, 0xFFA500, 0xFFA000,
    0xFF9B00, 0xFF9600, 0xFF9100, 0xFF8C00, 0xFF8700, 0xFF8200, 0xFF7D00, 0xFF7800,
    0xFF7300, 0xFF6E00, 0xFF6900, 0xFF6400, 0xFF5F00, 0xFF5A00, 0xFF5500, 0xFF5000,
    0xFF4B00, 0xFF4600, 0xFF4100, 0xFF3C00, 0xFF3700, 0xFF3200, 0xFF2D00, 0xFF2800,
    0xFF2300, 0xFF1E00, 0xFF1900, 0xFF1400, 0xFF0F00, 0xFF0A00, 0xFF0000, 0xFFFFFF,
};

// "Windows": ten static colours, a colour cube, ten further static colours.
extern const std::array<uint32_t, 256> kWindowsPaletteRgb = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0DCC0, 0xA6CAF0, 0x2A3FAA, 0x2A3FFF, 0x2A5F00, 0x2A5F55, 0x2A5FAA, 0x2A5FFF,
    0x2A7F00, 0x2A7F55, 0x2A7FAA, 0x2A7FFF, 0x2A9F00, 0x2A9F55, 0x2A9FAA, 0x2A9FFF,
    0x2ABF00, 0x2ABF55, 0x2ABFAA, 0x2ABFFF, 0x2ADF00, 0x2ADF55, 0x2ADFAA, 0x2ADFFF,
    0x2AFF00, 0x2AFF55, 0x2AFFAA, 0x2AFFFF, 0x550000, 0x550055, 0x5500AA, 0x5500FF,
    0x551F00, 0x551F55, 0x551FAA, 0x551FFF, 0x553F00, 0x553F55, 0x553FAA, 0x553FFF,
    0x555F00, 0x555F55, 0x555FAA, 0x555FFF, 0x557F00, 0x557F55, 0x557FAA, 0x557FFF,
    0x559F00, 0x559F55, 0x559FAA, 0x559FFF, 0x55BF00, 0x55BF55, 0x55BFAA, 0x55BFFF,
    0x55DF00, 0x55DF55, 0x55DFAA, 0x55DFFF, 0x55FF00, 0x55FF55, 0x55FFAA, 0x55FFFF,
    0x7F0000, 0x7F0055, 0x7F00AA, 0x7F00FF, 0x7F1F00, 0x7F1F55, 0x7F1FAA, 0x7F1FFF,
    0x7F3F00, 0x7F3F55, 0x7F3FAA, 0x7F3FFF, 0x7F5F00, 0x7F5F55, 0x7F5FAA, 0x7F5FFF,
    0x7F7F00, 0x7F7F55, 0x7F7FAA, 0x7F7FFF, 0x7F9F00, 0x7F9F55, 0x7F9FAA, 0x7F9FFF,
    0x7FBF00, 0x7FBF55, 0x7FBFAA, 0x7FBFFF, 0x7FDF00, 0x7FDF55, 0x7FDFAA, 0x7FDFFF,
    0x7FFF00, 0x7FFF55, 0x7FFFAA, 0x7FFFFF, 0xAA0000, 0xAA0055, 0xAA00AA, 0xAA00FF,
    0xAA1F00, 0xAA1F55, 0xAA1FAA, 0xAA1FFF, 0xAA3F00, 0xAA3F55, 0xAA3FAA, 0xAA3FFF,
    0xAA5F00, 0xAA5F55, 0xAA5FAA, 0xAA5FFF, 0xAA7F00, 0xAA7F55, 0xAA7FAA, 0xAA7FFF,
    0xAA9F00, 0xAA9F55, 0xAA9FAA, 0xAA9FFF, 0xAABF00, 0xAABF55, 0xAABFAA, 0xAABFFF,
    0xAADF00, 0xAADF55, 0xAADFAA, 0xAADFFF, 0xAAFF00, 0xAAFF55, 0xAAFFAA, 0xAAFFFF,
    0xD40000, 0xD40055, 0xD400AA, 0xD400FF, 0xD41F00, 0xD41F55, 0xD41FAA, 0xD41FFF,
    0xD43F00, 0xD43F55, 0xD43FAA, 0xD43FFF, 0xD45F00, 0xD45F55, 0xD45FAA, 0xD45FFF,
    0xD47F00, 0xD47F55, 0xD47FAA, 0xD47FFF, 0xD49F00, 0xD49F55, 0xD49FAA, 0xD49FFF,
    0xD4BF00, 0xD4BF55, 0xD4BFAA, 0xD4BFFF, 0xD4DF00, 0xD4DF55, 0xD4DFAA, 0xD4DFFF,
    0xD4FF00, 0xD4FF55, 0xD4FFAA, 0xD4FFFF, 0xFF0055, 0xFF00AA, 0xFF1F00, 0xFF1F55,
    0xFF1FAA, 0xFF1FFF, 0xFF3F00, 0xFF3F55, 0xFF3FAA, 0xFF3FFF, 0xFF5F00, 0xFF5F55,
    0xFF5FAA, 0xFF5FFF, 0xFF7F00, 0xFF7F55, 0xFF7FAA, 0xFF7FFF, 0xFF9F00, 0xFF9F55,
    0xFF9FAA, 0xFF9FFF, 0xFFBF00, 0xFFBF55, 0xFFBFAA, 0xFFBFFF, 0xFFDF00, 0xFFDF55,
    0xFFDFAA, 0xFFDFFF, 0xFFFF55, 0xFFFFAA, 0xCCCCFF, 0xFFCCFF, 0x33FFFF, 0x66FFFF,
    0x99FFFF, 0xCCFFFF, 0x007F00, 0x007F55, 0x007FAA, 0x007FFF, 0x009F00, 0x009F55,
    0x009FAA, 0x009FFF, 0x00BF00, 0x00BF55, 0x00BFAA, 0x00BFFF, 0x00DF00, 0x00DF55,
    0x00DFAA, 0x00DFFF, 0x00FF55, 0x00FFAA, 0x2A0000, 0x2A0055, 0x2A00AA, 0x2A00FF,
    0x2A1F00, 0x2A1F55, 0x2A1FAA, 0x2A1FFF, 0x2A3F00, 0x2A3F55, 0xFFFBF0, 0xA0A0A4,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The position of a name is its index for GetPaletteName and PaletteNameIndex, so reordering
// changes what a stored index means. GetNamedPalette compares against its own strings, so the
// spelling must agree in both places. The count must match too: a missing name would leave a null
// pointer that PaletteNameIndex would compare with a string.
const char* const PaletteNames[PaletteNameCount] = {
    "Adaptive",   "Custom",   "Default",   "System",    "Windows",
    "Windows XP", "Mac OS",   "Web",       "Black Body", "Spectrum",
    "Grayscale",  "Default (16 colors)",   "Mac OS (16 colors)",
};

std::string GetPaletteName(int index) {
  return index >= 0 && index < PaletteNameCount ? PaletteNames[index] : "";
}

// Only an exact match counts, so "" gives -1 here although GetNamedPalette takes it as "Default".
int PaletteNameIndex(const std::string& name) {
  for (int i = 0; i < PaletteNameCount; ++i)
    if (name == PaletteNames[i]) return i;
  return -1;
}

// Copies with all set to true, so repeated table colours are kept and list index i is table entry
// i. "Windows XP", for example, holds FFFF00 at both 3 and 34.
void LoadPaletteTable(const uint32_t* table, int lastIndex, TListLongint& list) {
  list.Clear();
  AppendPaletteTable(table, lastIndex, list, true);
}

void AppendPaletteTable(const uint32_t* table, int lastIndex, TListLongint& list, bool all) {
  // The bound is inclusive and the pointer carries no length, so the table must have at least
  // lastIndex + 1 entries. A lastIndex of -1 adds nothing.
  for (int i = 0; i <= lastIndex; ++i) {
    const int32_t color = static_cast<int32_t>(RgbToColor(table[i]));
    // The search covers entries added earlier in this loop, so with all false a colour that occurs
    // twice in the table is added only once.
    if (all || list.IndexOf(color) < 0) list.Add(color);
  }
}

void MakeGrayscalePalette(TListLongint& list) {
  LoadPaletteTable(kGrayscalePaletteRgb.data(), 255, list);
}

// The result 0 is what GetNamedPalette tests to fall back to "Default".
int GetSystemPalette(TListLongint& list) {
  list.Clear();
  return 0;
}

// The list is not touched until a name has matched, which is what keeps it unchanged for an
// unknown name. "Adaptive" and "Custom" have no row in the table and therefore give false.
bool GetNamedPalette(TListLongint& list, const std::string& name) {
  struct Entry {
    const char* name;
    const uint32_t* table;
    int lastIndex;
  };
  // Each lastIndex is the table's size minus one, 46 for the 47 colours of "Windows XP".
  // LoadPaletteTable cannot check it, so it must be changed together with the table.
  static const Entry tables[] = {
      {"Default", kDefaultPaletteRgb, 255},
      {"Windows", kWindowsPaletteRgb.data(), 255},
      {"Windows XP", kWindowsXPPaletteRgb.data(), 46},
      {"Mac OS", kMacOSPaletteRgb.data(), 255},
      {"Web", kWebPaletteRgb.data(), 215},
      {"Black Body", kBlackBodyPaletteRgb.data(), 255},
      {"Spectrum", kSpectrumPaletteRgb.data(), 255},
      {"Grayscale", kGrayscalePaletteRgb.data(), 255},
      {"Default (16 colors)", kStandard16PaletteRgb, 15},
      {"Mac OS (16 colors)", kMacOS16PaletteRgb.data(), 15},
  };
  const std::string wanted = name.empty() ? "Default" : name;
  // "System" is handled before the search because it has no fixed table.
  if (wanted == "System") {
    if (GetSystemPalette(list) == 0) LoadPaletteTable(kDefaultPaletteRgb, 255, list);
    return true;
  }
  for (const Entry& e : tables) {
    if (wanted == e.name) {
      LoadPaletteTable(e.table, e.lastIndex, list);
      return true;
    }
  }
  return false;
}

// Replaces entries in place, so the count and all other indices stay as they were: grey levels 10,
// 80, F0 become 00, 80, FF. White is the colour farthest from black, so the second pass overwrites
// a white entry only when the list holds no other colour.
bool EnsureBlackAndWhite(TListLongint& list) {
  bool changed = false;
  for (TColor wanted : {TColor{0xFFFFFF}, TColor{0x000000}}) {
    if (list.IndexOf(static_cast<int32_t>(wanted)) >= 0) continue;
    const int nearest = FindNearestColor(list, wanted);
    // A negative index means there is no entry to replace, so the colour is skipped and does not
    // count as a change.
    if (nearest < 0) continue;
    list.Put(nearest, static_cast<int32_t>(wanted));
    changed = true;
  }
  return changed;
}

// A count below the current one cuts the list, and the loop then does nothing because next already
// starts at or beyond count.
void PadPaletteWithDefaults(TListLongint& list, int count) {
  const int first = list.Count();
  list.SetCount(count);
  int next = first;
  // i walks the table while next moves only when a colour is taken. With 200 entries and a count
  // of 256, the loop ends once 56 colours are placed or the table runs out.
  for (int i = 0; i < 256 && next < count; ++i) {
    const int32_t color = static_cast<int32_t>(RgbToColor(kDefaultPaletteRgb[i]));
    if (list.IndexOf(color) < 0) list.Put(next++, color);
  }
}

// Red is the low byte of the colour, so its bits come from c >> i. For 0x010203, red 3 sets bits 0
// and 3, green 2 sets bit 4 and blue 1 sets bit 2, giving 29. The top byte is ignored and the code
// fits in 24 bits, so it is never negative and a signed comparison orders it correctly.
int32_t InterleaveColorBits(int32_t color) {
  const uint32_t c = static_cast<uint32_t>(color);
  uint32_t code = 0;
  for (int i = 0; i < 8; ++i) {
    code |= ((c >> i) & 1) << (3 * i);
    code |= ((c >> (8 + i)) & 1) << (3 * i + 1);
    code |= ((c >> (16 + i)) & 1) << (3 * i + 2);
  }
  return static_cast<int32_t>(code);
}

void SortPaletteRange(TListLongint& list, int first, int last) {
  const int count = list.Count();
  if (first < 0) first = 0;
  if (last < 0) last = count - 1;
  // For an empty list both bounds become -1, so the function returns before it asks for the items.
  first = std::min(first, count - 1);
  last = std::min(last, count - 1);
  if (first >= last) return;
  int32_t* items = list.Items();
  // The end pointer is exclusive, hence last + 1. The sort is stable, so entries with equal codes
  // keep their order.
  std::stable_sort(items + first, items + last + 1, [](int32_t a, int32_t b) {
    return InterleaveColorBits(a) < InterleaveColorBits(b);
  });
}
