/*
 * Finds palettes by name or file, and sets, collects and tidies the palettes of bitmaps. Files are
 * read only through the installed hook, so without readers no file yields a palette. Colours
 * travel as lists, which SetBitmapPalette turns into entries for formats that have a palette. The
 * pixel scans see bitmaps through TRowColors, which gives plain colours for any format, and number
 * distinct colours with TColorIndex.
 */
#include "raster/PaletteOps.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "base/Lists.h"
#include "base/Paths.h"
#include "platform/PaletteTables.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/BitmapAccess.h"
#include "raster/PaletteFileHook.h"
#include "raster/Palettes.h"

namespace {

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;

// Brightness as a plain sum, from 0 for black to 765 for white.
int Sum3(TColor c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

// The bitmap's palette as 256 entries; indices without an entry read as black.
std::array<TColor, 256> Palette256(const TBitmap& bitmap) {
  // Always 256 entries, so any pixel byte is a valid index even when the bitmap's palette is
  // shorter. The top byte is cleared so that colours compare equal by red, green and blue alone.
  std::array<TColor, 256> pal{};
  const std::vector<TColor>& entries = bitmap.Palette();
  const size_t n = std::min<size_t>(entries.size(), 256);
  for (size_t i = 0; i < n; ++i) pal[i] = entries[i] & 0xFFFFFF;
  return pal;
}

// Reads the colours (TColor, top byte 0) of whole rows of any format.
class TRowColors {
public:
  // Keeps a reference, so the bitmap must outlive the reader. The palette is copied here; a later
  // palette change is not seen.
  explicit TRowColors(const TBitmap& bitmap)
      : bitmap_(bitmap), bits_(bitmap.BitsPerPixel()), palette_(Palette256(bitmap)),
        row_(static_cast<size_t>(bitmap.Width())) {}

  // Returns the reader's own buffer, which the next call overwrites. y must be a valid row.
  const TColor* Read(int y) {
    const int width = bitmap_.Width();
    const uint8_t* src = bitmap_.ScanLine(y);
    TColor* out = row_.data();
    switch (bits_) {
      case 32:
        for (int x = 0; x < width; ++x, src += 4) out[x] = RGB(src[2], src[1], src[0]);
        break;
      case 24:
        for (int x = 0; x < width; ++x, src += 3) out[x] = RGB(src[2], src[1], src[0]);
        break;
      case 8:
        for (int x = 0; x < width; ++x) out[x] = palette_[src[x]];
        break;
      case 4:
        for (int x = 0; x < width; ++x) out[x] = palette_[GetNibblePixel(src, x)];
        break;
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        for (int x = 0; x < width; ++x) out[x] = palette_[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      default:
        for (int x = 0; x < width; ++x) out[x] = bitmap_.PixelColor(x, y) & 0xFFFFFF;
        break;
    }
    return out;
  }

private:
  const TBitmap& bitmap_;
  int bits_;
  std::array<TColor, 256> palette_;
  std::vector<TColor> row_;
};

// Colour -> list index, open addressing; grows to stay at most half full.
class TColorIndex {
public:
  // 512 slots hold 256 colours without growing; the 257th doubles the table.
  TColorIndex() { Rehash(512); }

  // -1 when absent.
  int Find(TColor color) const {
    // Linear probing that wraps around. It ends because Add keeps at least half of the slots free.
    for (size_t i = Slot(color);; i = (i + 1) & mask_) {
      if (slots_[i].index < 0) return -1;
      if (slots_[i].color == color) return slots_[i].index;
    }
  }

  // Keeps the first index of a colour.
  void Add(TColor color, int index) {
    // Grows before inserting, which keeps the free slots that Find and Insert rely on to stop.
    if (2 * (count_ + 1) > slots_.size()) Rehash(2 * slots_.size());
    if (Insert(color, index)) ++count_;
  }

private:
  struct Item {
    TColor color = 0;
    int index = -1;
  };

  size_t Slot(TColor color) const { return (color * 0x9E3779B1u >> 7) & mask_; }

  // False when the colour is already there, so that Add does not count it twice.
  bool Insert(TColor color, int index) {
    for (size_t i = Slot(color);; i = (i + 1) & mask_) {
      if (slots_[i].index < 0) {
        slots_[i] = Item{color, index};
        return true;
      }
      if (slots_[i].color == color) return false;
    }
  }

  // The size must be a power of two, since size - 1 serves as the bit mask. Items go back through
  // Insert, not Add, so count_ stays right.
  void Rehash(size_t size) {
    std::vector<Item> old = std::move(slots_);
    slots_.assign(size, Item{});
    mask_ = size - 1;
    for (const Item& item : old)
      if (item.index >= 0) Insert(item.color, item.index);
  }

  std::vector<Item> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

void ListFromEntries(const std::vector<TColor>& entries, size_t limit, TListLongint& list) {
  list.Clear();
  const size_t n = std::min(entries.size(), limit);
  list.SetCapacity(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) list.Add(static_cast<int32_t>(entries[i]));
}

bool IsPaletteFormat(const TBitmap& bitmap) { return PaletteSizeOf(bitmap.PixelFormat()) > 0; }

}  // namespace

// ---- Names and files ----

void LoadPaletteFromFile(const std::string& path, TListLongint& list) {
  list.Clear();
  const TPaletteFileHook& hook = GetPaletteFileHook();
  // Without a sniffer the list simply stays empty.
  if (!hook.DetectFileKind) return;
  int kind = 0;
  int sub = 0;
  hook.DetectFileKind(path, kind, sub);
  switch (kind) {
    case PaletteHookKindIcon:
    case PaletteHookKindAniCursor:
    case PaletteHookKindGif:
    case PaletteHookKindPng:
      if (hook.ExtractImageFilePalette) hook.ExtractImageFilePalette(path, kind, list);
      break;
    default:
      // The result is not passed on; a caller has to judge by the list, as GetPaletteByName does
      // with its count.
      if (hook.LoadPaletteFile) hook.LoadPaletteFile(path, list);
      break;
  }
}

// Tries a built-in name first, then a file, and falls back to the default table when neither gives
// a colour. No error reaches the caller from reading the file.
void GetPaletteByName(const std::string& name, TListLongint& list) {
  const std::string trimmed = Trim(name);
  list.Clear();
  if (!GetNamedPalette(list, trimmed) && !trimmed.empty()) {
    std::string path = trimmed;
    // A name without a leading slash or backslash is looked up from the program folder. path[0]
    // exists because an empty name was ruled out above.
    if (path[0] != '/' && path[0] != '\\') path = GetProgramFolder() + path;
    if (FileExists(path)) {
      try {
        LoadPaletteFromFile(path, list);
      } catch (const std::exception&) {
        // Drops colours read before the failure, so the fallback below takes over.
        list.Clear();
      }
    }
  }
  if (list.Count() == 0) LoadPaletteTable(kDefaultPaletteRgb, 255, list);
}

void ApplyPaletteByName(TBitmap& bitmap, const std::string& name) {
  TListLongint list;
  GetPaletteByName(name, list);
  SetBitmapPalette(bitmap, list);
}

// Calls the palette-file reader directly, without detecting the kind, so images go through the
// same reader. If it returns false the bitmap keeps its palette; an exception passes to the
// caller.
void LoadBitmapPalette(TBitmap& bitmap, const std::string& path) {
  const TPaletteFileHook& hook = GetPaletteFileHook();
  if (!hook.LoadPaletteFile) return;
  TListLongint list;
  if (hook.LoadPaletteFile(path, list)) SetBitmapPalette(bitmap, list);
}

// ---- Palettes on bitmaps ----

void SetDefaultPalette(TBitmap& bitmap) {
  TListLongint list;
  switch (bitmap.PixelFormat()) {
    case pf1bit: LoadPaletteTable(kMonoPaletteRgb, 1, list); break;
    case pf4bit: LoadPaletteTable(kStandard16PaletteRgb, 15, list); break;
    case pf8bit: LoadPaletteTable(kDefaultPaletteRgb, 255, list); break;
    // Formats other than these three are left as they are.
    default: return;
  }
  SetBitmapPalette(bitmap, list);
}

void SetBitmapPalette(TBitmap& bitmap, const TListLongint& list) {
  if (!IsPaletteFormat(bitmap)) return;
  // At most 256 colours are taken; the rest of a longer list is ignored. Entries keep their top
  // byte.
  const int n = std::min(list.Count(), 256);
  std::vector<TColor> entries(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) entries[static_cast<size_t>(i)] = static_cast<TColor>(list.Get(i));
  bitmap.SetPalette(std::move(entries));
}

void SetBitmapPaletteHandle(TBitmap& bitmap, const HPALETTE& palette) {
  if (!IsPaletteFormat(bitmap) || palette.IsNull()) return;
  bitmap.SetPaletteHandle(palette);
}

void SetBitmapPaletteFromHandle(TBitmap& bitmap, const HPALETTE& palette, bool forceBlackWhite) {
  const int size = PaletteSizeOf(bitmap.PixelFormat());
  if (size == 0) return;
  TListLongint list;
  // Takes no more entries than the format can index; a shorter palette is then filled up from the
  // defaults.
  ListFromEntries(palette.Entries(), static_cast<size_t>(size), list);
  if (list.Count() < size) PadPaletteWithDefaults(list, size);
  // Done after the padding, so black and white are looked after in the list that is really set.
  if (forceBlackWhite) EnsureBlackAndWhite(list);
  SetBitmapPalette(bitmap, list);
}

// Prefers the bitmap's own palette. Without one, the colours are gathered from the pixels, and the
// list is then set to 256 entries.
void GetBitmapPalette(const TBitmap& bitmap, TListLongint& list) {
  if (bitmap.PaletteCount() > 0) {
    ListFromEntries(bitmap.Palette(), 256, list);
    return;
  }
  ExtractBitmapPalette(bitmap, false, false, 256, list);
}

std::unique_ptr<TBitmap> CreateBitmapWithPalette(TPixelFormat format,
                                                 const std::string& palettePath, int width,
                                                 int height, uint32_t fill) {
  std::unique_ptr<TBitmap> bitmap = CreateBitmap(format, width, height, fill);
  // The file is used only for 8-bit bitmaps; an empty or missing path leaves the new bitmap with
  // the palette it was created with.
  if (bitmap->PixelFormat() == pf8bit && !palettePath.empty() && FileExists(palettePath))
    LoadBitmapPalette(*bitmap, palettePath);
  return bitmap;
}

// Counts how often each index occurs and blackens entries no pixel uses. The pixels are never
// changed, so with keepBlackWhite a taken entry that is in use changes the colour of its pixels.
void ClearUnreferencedPaletteColors(TBitmap& bitmap, bool keepBlackWhite) {
  if (bitmap.PixelFormat() != pf8bit || bitmap.PaletteCount() == 0 || bitmap.Empty()) return;
  // Sized for any byte value; counts for indices beyond the palette are collected but not looked
  // at.
  std::array<int64_t, 256> uses{};
  const int width = bitmap.Width();
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) ++uses[row[x]];
  }
  std::vector<TColor> pal = bitmap.Palette();
  const size_t n = pal.size();
  std::vector<bool> used(n);
  for (size_t i = 0; i < n; ++i) {
    used[i] = uses[i] > 0;
    if (!used[i]) pal[i] = kBlack;
  }
  if (keepBlackWhite) {
    for (TColor wanted : {kBlack, kWhite}) {
      bool present = false;
      // Only used entries count, as the cleared ones are black as well. With uses 5, 0, 3, 0 and
      // neither colour in use, black claims entry 1 and white entry 3; marking entry 1 as used
      // keeps white off it.
      for (size_t i = 0; i < n && !present; ++i) present = used[i] && pal[i] == wanted;
      if (present) continue;
      // The first unused entry, else the least-used one not yet taken.
      size_t slot = n;
      for (size_t i = 0; i < n && slot == n; ++i)
        if (!used[i]) slot = i;
      if (slot == n) {
        for (size_t i = 0; i < n; ++i)
          if (uses[i] >= 0 && (slot == n || uses[i] < uses[slot])) slot = i;
      }
      if (slot == n) continue;
      pal[slot] = wanted;
      used[slot] = true;
      uses[slot] = -1;  // taken: not chosen again
    }
  }
  bitmap.SetPalette(std::move(pal));
}

// Gives every distinct colour its own index, in order of first appearance, so nothing is
// approximated. Fails on the 257th colour; target then already has its new format and size and
// part of the pixels, but not the palette.
bool ConvertToExactPalette(const TBitmap& source, TBitmap& target, bool addBlackWhite, bool pad) {
  TListLongint list;
  TColorIndex index;
  // Black and white take indices 0 and 1 even if the picture lacks them, which leaves 254 for
  // other colours.
  if (addBlackWhite) {
    index.Add(kBlack, list.Add(static_cast<int32_t>(kBlack)));
    index.Add(kWhite, list.Add(static_cast<int32_t>(kWhite)));
  }
  const int width = source.Width();
  const int height = source.Height();
  bmpSetFormatAndSize(target, width, height, pf8bit);
  TRowColors reader(source);
  bool haveLast = false;
  TColor last = 0;
  uint8_t lastIndex = 0;
  for (int y = 0; y < height; ++y) {
    const TColor* colors = reader.Read(y);
    uint8_t* dst = target.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const TColor c = colors[x];
      // Neighbouring pixels often repeat, so a run of one colour needs a single lookup.
      if (!haveLast || c != last) {
        int i = index.Find(c);
        if (i < 0) {
          // The list is full and the colour is new. The check also keeps i within the byte it is
          // cast to below.
          if (list.Count() == 256) return false;
          i = list.Add(static_cast<int32_t>(c));
          index.Add(c, i);
        }
        last = c;
        lastIndex = static_cast<uint8_t>(i);
        haveLast = true;
      }
      dst[x] = lastIndex;
    }
  }
  // Done after the scan, so the added entries cannot use up places that picture colours need.
  if (pad)
    PadPaletteWithDefaults(list, 256);
  else
    list.SetCount(256);
  SetBitmapPalette(target, list);
  return true;
}

// Makes sure the palette holds pure black and pure white, then turns each pixel under white in the
// mask into whichever of the two is nearer to its brightness. The palette is changed even without
// a mask.
void ResolveMaskedPixels(TBitmap& bitmap, const TBitmap* mask) {
  if (bitmap.PixelFormat() != pf8bit || bitmap.Empty() || bitmap.PaletteCount() == 0) return;
  std::array<TColor, 256> pal = Palette256(bitmap);
  auto indexOf = [&pal](TColor c) {
    // Gives 256 when the colour is absent.
    return static_cast<int>(std::find(pal.begin(), pal.end(), c) - pal.begin());
  };
  if (indexOf(kBlack) == 256) {
    // The darkest entry becomes black, the first one on a tie; pixels using it change with it. A
    // palette shorter than 256 is already filled up with black and skips this step.
    int best = 0;
    for (int i = 1; i < 256; ++i)
      if (Sum3(pal[i]) < Sum3(pal[best])) best = i;
    pal[best] = kBlack;
  }
  if (indexOf(kWhite) == 256) {
    int best = 0;
    for (int i = 1; i < 256; ++i)
      if (Sum3(pal[i]) > Sum3(pal[best])) best = i;
    pal[best] = kWhite;
  }
  bitmap.SetPalette(std::vector<TColor>(pal.begin(), pal.end()));
  if (!mask || mask->Empty()) return;

  // Looked up after both replacements, so the indices are certain to be below 256.
  const uint8_t black = static_cast<uint8_t>(indexOf(kBlack));
  const uint8_t white = static_cast<uint8_t>(indexOf(kWhite));
  // Only the area common to both bitmaps is handled; the mask may differ in size and format.
  const int width = std::min(bitmap.Width(), mask->Width());
  const int height = std::min(bitmap.Height(), mask->Height());
  TRowColors maskRows(*mask);
  for (int y = 0; y < height; ++y) {
    const TColor* m = maskRows.Read(y);
    uint8_t* row = bitmap.ScanLine(y);
    // A grey of 128, 128, 128 sums to 384 and becomes black; 129, 128, 128 reaches 385 and becomes
    // white.
    for (int x = 0; x < width; ++x)
      if (m[x] == kWhite) row[x] = Sum3(pal[row[x]]) < 385 ? black : white;
  }
}

// Starts from a fixed base, the 16 standard colours or the mono table, and adds the picture's new
// colours row by row until max is reached. Colours found later than that are left out.
void ExtractBitmapPalette(const TBitmap& bitmap, bool base16, bool pad, int max,
                          TListLongint& list) {
  if (base16)
    LoadPaletteTable(kStandard16PaletteRgb, 15, list);
  else
    LoadPaletteTable(kMonoPaletteRgb, 1, list);
  const int base = list.Count();
  TColorIndex index;
  // The base colours are indexed first so that the picture's own black or white is not added
  // again.
  for (int i = 0; i < base; ++i) index.Add(static_cast<TColor>(list.Get(i)), i);

  if (list.Count() < max && !bitmap.Empty()) {
    TRowColors reader(bitmap);
    bool haveLast = false;
    TColor last = 0;
    const int width = bitmap.Width();
    // The count is tested here too, because the break below leaves only the inner loop.
    for (int y = 0; y < bitmap.Height() && list.Count() < max; ++y) {
      const TColor* colors = reader.Read(y);
      for (int x = 0; x < width; ++x) {
        const TColor c = colors[x];
        if (haveLast && c == last) continue;
        last = c;
        haveLast = true;
        if (index.Find(c) >= 0) continue;
        index.Add(c, list.Add(static_cast<int32_t>(c)));
        if (list.Count() >= max) break;
      }
    }
  }
  // With base16 the first 16 entries keep their places and only the gathered colours are sorted.
  // Sorting comes before the padding, so the filler stays behind the real colours.
  SortPaletteRange(list, base16 ? 16 : 0, list.Count() - 1);
  if (pad)
    PadPaletteWithDefaults(list, max);
  else
    list.SetCount(max);
}
