/*
 * Converts bitmaps between sizes, pixel formats and palettes, carrying transparency along either
 * as a one-bit mask or as alpha. ConvertImage packs its settings into a ConvertArgs;
 * ConvertImageCore then picks a plain copy, a resize or a format change, and splits a job that
 * needs both size and format into two passes through temporary bitmaps. Reductions to 8 bits can
 * end in ReduceColors, ConvertToGrayscale8 or ConvertTo256Colors, depending on the mode.
 * ReduceColors gathers its palette in a ColorList from rows that ColorRows decodes. The files'
 * functions share no state between calls, but inside a call dest must have its format and palette
 * before pixels are drawn into it, because drawing matches colours to that palette.
 */
#include "raster/ColorReduce.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Geometry.h"
#include "base/Lists.h"
#include "platform/Canvas.h"
#include "platform/PaletteTables.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Effects.h"
#include "raster/MaskAlpha.h"
#include "raster/PaletteOps.h"
#include "raster/Quantize.h"
#include "raster/Resample.h"

namespace {

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;

// Values outside 1..8, not just 0, count as no filter and take the platform stretch.
inline bool HasFilter(int filter) { return filter >= 1 && filter <= 8; }
inline bool Is32(const TBitmap& b) { return b.PixelFormat() == pf32bit; }
inline bool HasPalette(const TListLongint* palette) { return palette && palette->Count() > 0; }

// Red sits in the low byte, so pure red is 0x0000FF. Bitmap rows store blue first, which is why
// callers pass s[2], s[1], s[0].
inline TColor PackRgb(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// ---- Drawing between bitmaps ----

// The whole source copied to (x, y) of dest, colours matched to dest's format and palette.
void DrawAt(TBitmap& source, TBitmap& dest, int x, int y) {
  if (source.Empty() || dest.Empty()) return;
  dest.Canvas()->BitBlt(x, y, source.Width(), source.Height(), *source.Canvas(), 0, 0, cmSrcCopy);
}

void StretchInto(TBitmap& source, TBitmap& dest, const TRect& rect, TStretchMode mode) {
  if (source.Empty() || dest.Empty() || rect.IsEmpty()) return;
  TCanvas& canvas = *dest.Canvas();
  // The stretch mode belongs to the caller's canvas, so it is saved here and put back after the
  // blit.
  const TStretchMode old = canvas.StretchMode;
  canvas.StretchMode = mode;
  canvas.StretchBlt(rect.Left, rect.Top, rect.Width(), rect.Height(), *source.Canvas(), 0, 0,
                    source.Width(), source.Height(), cmSrcCopy);
  canvas.StretchMode = old;
}

// The platform's halftone stretch of the source over the whole destination.
void Halftone(TBitmap& source, TBitmap& dest) {
  StretchInto(source, dest, Rect(0, 0, dest.Width(), dest.Height()), smHalftone);
}

// ---- Masks ----

void MakeMask(TBitmap& mask, int width, int height, bool white) {
  bmpSetFormatAndSize(mask, width, height, pf1bit);
  bmpFill(mask, white ? kWhite : kBlack);
}

// destMask becomes a one-bit copy of the source mask, or all black without one.
void CopyOrBlackMask(const TBitmap* sourceMask, TBitmap* destMask, int width, int height) {
  if (!destMask) return;
  if (!sourceMask || sourceMask->Empty()) {
    MakeMask(*destMask, width, height, false);
    return;
  }
  if (sourceMask->Width() == width && sourceMask->Height() == height) {
    destMask->Assign(sourceMask);
    destMask->SetPixelFormat(pf1bit);
    return;
  }
  // A mask of another size is not scaled. It is laid at the top-left over black, so pixels it does
  // not reach count as opaque and whatever sticks out is cut off.
  MakeMask(*destMask, width, height, false);
  TBitmap copy;
  copy.Assign(sourceMask);
  DrawAt(copy, *destMask, 0, 0);
}

std::unique_ptr<TBitmap> New32(int width, int height) {
  auto b = std::make_unique<TBitmap>();
  bmpSetSize32Fill(*b, width, height, 0);
  return b;
}

// ---- Reading pixels as colours ----

// Rows of any bitmap as TColor values; for 32-bit bitmaps also their alpha.
class ColorRows {
public:
  // Keeps a reference, so the bitmap must outlive this object. The buffers are sized here for the
  // current width and format; changing either afterwards would leave colors_ or alpha_ with the
  // wrong length.
  explicit ColorRows(const TBitmap& bitmap)
      : bitmap_(bitmap), colors_(static_cast<size_t>(bitmap.Width())) {
    if (Is32(bitmap)) alpha_.resize(colors_.size());
  }
  bool HasAlpha() const { return !alpha_.empty(); }
  // Decodes row y into one shared buffer. The returned pointer and the values behind Alpha()
  // describe the latest row only, and the next call overwrites them.
  const TColor* Row(int y) {
    const int w = bitmap_.Width();
    const uint8_t* s = bitmap_.ScanLine(y);
    switch (bitmap_.BitsPerPixel()) {
      case 24:
        for (int x = 0; x < w; ++x, s += 3)
          colors_[static_cast<size_t>(x)] = PackRgb(s[2], s[1], s[0]);
        break;
      case 32:
        for (int x = 0; x < w; ++x, s += 4) {
          colors_[static_cast<size_t>(x)] = PackRgb(s[2], s[1], s[0]);
          alpha_[static_cast<size_t>(x)] = s[3];
        }
        break;
      // Palette and other formats are decoded pixel by pixel. The mask drops the top byte, so
      // colours stay comparable with those from PackRgb and c + 1 cannot wrap to 0 in the hash
      // tables.
      default:
        for (int x = 0; x < w; ++x)
          colors_[static_cast<size_t>(x)] = bitmap_.RawToColor(bitmap_.RawPixel(x, y)) & 0xFFFFFF;
        break;
    }
    return colors_.data();
  }
  const uint8_t* Alpha() const { return alpha_.data(); }

private:
  const TBitmap& bitmap_;
  std::vector<TColor> colors_;
  std::vector<uint8_t> alpha_;
};

// ---- Colour lists with fast membership ----

// A list of colours in order with a hash index for membership; meant for a few hundred entries.
class ColorList {
public:
  // The slot count must stay a power of two, because probing wraps with size - 1 as a bit mask.
  ColorList() : slots_(1024, 0) {}
  int Count() const { return static_cast<int>(items_.size()); }
  const std::vector<TColor>& Items() const { return items_; }
  // Edits made through this reference do not reach slots_, so Contains and AddNew must not be
  // relied on afterwards.
  std::vector<TColor>& Mutable() { return items_; }
  // Linear probing from the hash slot. Slots hold colour + 1 so that 0 can mean empty and black,
  // which is 0, can still be stored. The search ends because at least half of the slots stay
  // empty.
  bool Contains(TColor c) const {
    const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
    for (uint32_t slot = Hash(c);; slot = (slot + 1) & mask) {
      const uint32_t k = slots_[slot];
      if (k == 0) return false;
      if (k == c + 1) return true;
    }
  }
  // Does not look for duplicates: items_ may hold a colour twice while the index holds it once.
  // The table grows when it would be more than half full, so with 1024 slots the 513th item (1026
  // > 1024) doubles it to 2048.
  void Append(TColor c) {
    items_.push_back(c);
    if (items_.size() * 2 > slots_.size())
      Rebuild();
    else
      Insert(c);
  }
  // Appends the colour when absent.
  void AddNew(TColor c) {
    if (!Contains(c)) Append(c);
  }
  // Rebuilds the whole index instead of clearing single slots, since a hole in a probe chain would
  // hide the colours stored beyond it.
  void Truncate(int count) {
    if (count >= Count()) return;
    items_.resize(static_cast<size_t>(std::max(count, 0)));
    Rebuild();
  }
  void CopyFrom(const ColorList& other) {
    items_ = other.items_;
    slots_ = other.slots_;
  }

private:
  uint32_t Hash(TColor c) const {
    return (c * 2654435761u) & (static_cast<uint32_t>(slots_.size()) - 1);
  }
  void Insert(TColor c) {
    const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
    uint32_t slot = Hash(c);
    while (slots_[slot] != 0 && slots_[slot] != c + 1) slot = (slot + 1) & mask;
    slots_[slot] = c + 1;
  }
  void Rebuild() {
    size_t n = slots_.size();
    while (items_.size() * 2 > n) n *= 2;
    slots_.assign(n, 0);
    for (TColor c : items_) Insert(c);
  }

  std::vector<TColor> items_;
  std::vector<uint32_t> slots_;
};

// Linear search that returns the first match or -1. It works on the bare vector, so it stays right
// after edits that bypass the hash index.
int IndexOfColor(const std::vector<TColor>& items, TColor c) {
  const auto it = std::find(items.begin(), items.end(), c);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// ---- Popularity of histogram cells ----

void AddPopularColors(TBitmap& source, ColorList& list, int maximum) {
  // Channels are rounded to the nearest multiple of 8, giving levels 0 to 32: 100 becomes (100 +
  // 4) >> 3 = 13, and 252 to 255 become 32.
  constexpr int kSide = 33;
  std::vector<uint8_t> counts(static_cast<size_t>(kSide * kSide * kSide), 0);
  ColorRows rows(source);
  for (int y = 0; y < source.Height(); ++y) {
    const TColor* row = rows.Row(y);
    for (int x = 0; x < source.Width(); ++x) {
      const TColor c = row[x];
      const int i = ((GetRValue(c) + 4) >> 3) * 1089 + ((GetGValue(c) + 4) >> 3) * 33 +
                    ((GetBValue(c) + 4) >> 3);
      uint8_t& n = counts[static_cast<size_t>(i)];
      // Counts stop at 255 to fit a byte, so cells with 255 or more pixels rank as equals.
      if (n < 255) ++n;
    }
  }
  // Turns a cell level back into a channel value. Level 13 gives 104, and level 32 gives 255
  // because 32 * 8 = 256 would not fit a byte.
  auto level = [](int i) { return i == 32 ? 255 : i * 8; };
  // The first pass looks only at every eighth level (0, 64, 128, 192, 255), later ones at finer
  // grids. Widely spaced colours therefore get in before close neighbours compete for the
  // remaining places.
  for (int step = 8; step >= 1; step /= 2) {
    int threshold = 255;
    for (;;) {
      // Each round takes the cells that reach the threshold and notes the largest count below it,
      // which becomes the next threshold. With counts 300, 40 and 7 the rounds use 255, 40 and 7,
      // then find nothing left.
      int highest = 0;
      for (int r = 0; r < kSide; r += step)
        for (int g = 0; g < kSide; g += step)
          for (int b = 0; b < kSide; b += step) {
            uint8_t& n = counts[static_cast<size_t>(r * 1089 + g * 33 + b)];
            if (n >= threshold) {
              // A taken cell is cleared so that neither a later round nor a finer grid, which
              // visits it again, picks it twice.
              n = 0;
              list.AddNew(PackRgb(level(r), level(g), level(b)));
              // Tested after each addition, so the list cannot pass maximum as long as it was
              // below it on entry.
              if (list.Count() >= maximum) return;
            } else if (n > highest) {
              highest = n;
            }
          }
      if (highest == 0) break;
      threshold = highest;
    }
  }
}

// ---- The 16-colour checker ----

struct ColorMix {
  // The channel-wise average of two standard colours. Its hue is kept beside it so that matching a
  // pixel need not work it out again for each candidate.
  TColor mix;
  uint8_t first, second;  // indices into the 16 colours
  int hue;
};

int HueOf(TColor c) {
  int h, s, v;
  ColorToHsvPercent(h, s, v, c);
  return h;
}

}  // namespace

// ---- ReduceColors ----

void ReduceColors(TBitmap& source, TBitmap& dest, bool reserveBlackWhite, bool add16Colors,
                  const TListLongint* startColors, const TListLongint* fixedOrder, int maximum,
                  int minimum, int alphaThreshold) {
  // dest is resized before the source is read, so converting in place needs a copy of the pixels
  // first.
  if (&source == &dest) {
    TBitmap copy;
    copy.Assign(&source);
    ReduceColors(copy, dest, reserveBlackWhite, add16Colors, startColors, fixedOrder, maximum,
                 minimum, alphaThreshold);
    return;
  }
  // Indices are stored in bytes, which limits the palette to 256 entries; negative arguments
  // become 0.
  maximum = std::clamp(maximum, 0, 256);
  minimum = std::clamp(minimum, 0, 256);
  const int w = source.Width(), h = source.Height();
  bmpSetFormatAndSize(dest, w, h, pf8bit);
  if (source.Empty()) return;
  const TPixelFormat f = source.PixelFormat();
  if (f == pf15bit || f == pf16bit || f == pfCustom) source.SetPixelFormat(pf24bit);
  const bool alpha = Is32(source);
  // Tells whether a pixel is opaque enough to influence the palette. It reads the alpha of the row
  // decoded last, so rows.Row(y) must come before it for each row.
  auto counts = [&](const ColorRows& rows, int x) {
    return !alpha || rows.Alpha()[x] >= alphaThreshold;
  };

  // 1. Start colours, then the 16 colours or black and white.
  ColorList list;
  // Start colours are appended unchecked, so repeated entries keep their places and use up room in
  // the palette.
  if (startColors)
    for (int i = 0; i < startColors->Count(); ++i)
      list.Append(static_cast<TColor>(startColors->Get(i)) & 0xFFFFFF);
  if (add16Colors) {
    for (uint32_t rgb : kStandard16PaletteRgb) list.AddNew(RgbToColor(rgb));
  } else if (reserveBlackWhite) {
    list.AddNew(kBlack);
    list.AddNew(kWhite);
  }
  // Start colours have priority: when 16 of them meet a maximum of 16, a black or white added
  // after them is cut off again.
  list.Truncate(maximum);

  ColorRows rows(source);
  if (list.Count() < maximum) {
    // Remembers where the given colours end, so that the popularity step can drop the image
    // colours collected meanwhile and start again from the given ones.
    const int countBefore = list.Count();
    // 3. The exact colours and their values with 1, 2 and 3 low bits cleared.
    {
      // The first pixel of the last row goes in before the scan. The three coarser lists are
      // copied from this list afterwards, so they too contain its exact colour.
      const TColor* bottom = rows.Row(h - 1);
      if (counts(rows, 0)) list.AddNew(bottom[0]);
    }
    // These lists collect the same pixels at falling precision, in one scan. The colour 0x030507
    // enters them as 0x020406, 0x000404 and 0x000000, so similar colours merge more and more.
    ColorList l7, l6, l5;
    l7.CopyFrom(list);
    l6.CopyFrom(list);
    l5.CopyFrom(list);
    bool previousValid = false;
    TColor previous = 0;
    // Declared outside the loop because the test for completeness needs it. Reaching h is not
    // proof by itself: a break in the last row still increments y to h, so the list counts are
    // tested as well.
    int y = 0;
    for (; y < h && l5.Count() <= maximum; ++y) {
      const TColor* row = rows.Row(y);
      for (int x = 0; x < w; ++x) {
        if (!counts(rows, x)) continue;
        const TColor c = row[x];
        // A repeated colour changes none of the lists.
        if (previousValid && c == previous) continue;
        previousValid = true;
        previous = c;
        // A list stops growing at maximum + 1 entries, which is enough to mark it as overflown and
        // keeps the scan cheap for images with very many colours.
        if (list.Count() <= maximum) list.AddNew(c);
        if (l7.Count() <= maximum) l7.AddNew(c & 0xFEFEFE);
        if (l6.Count() <= maximum) l6.AddNew(c & 0xFCFCFC);
        l5.AddNew(c & 0xF8F8F8);
        if (l5.Count() > maximum) break;
      }
    }
    // Every colour was met and L holds them all: step 6 has nothing to add.
    const bool complete = y == h && l5.Count() <= maximum && list.Count() <= maximum;
    // 4. The finest list that fits, topped up from the next finer one.
    if (list.Count() > maximum) {
      // Ordered from fine to coarse, and finer[i] is the list one step more exact than coarse[i].
      // The first coarse list that fits is chosen, so its finer partner is one that overflowed.
      ColorList* coarse[3] = {&l7, &l6, &l5};
      const ColorList* finer[3] = {&list, &l7, &l6};
      int chosen = -1;
      for (int i = 0; i < 3 && chosen < 0; ++i)
        if (coarse[i]->Count() <= maximum) chosen = i;
      if (chosen >= 0) {
        // Spare places go to more exact colours in the order they were met. If l6 holds 180 of 256
        // colours, entries of l7 that it lacks are added until 256 is reached.
        ColorList& pick = *coarse[chosen];
        for (TColor c : finer[chosen]->Items()) {
          if (pick.Count() >= maximum) break;
          pick.AddNew(c);
        }
        pick.Truncate(maximum);
        list.CopyFrom(pick);
      } else {
        // 5. Popularity.
        list.Truncate(countBefore);
        AddPopularColors(source, list, maximum);
      }
    }
    // 6. The pixel colours themselves until the list is full.
    for (int y = 0; !complete && y < h && list.Count() < maximum; ++y) {
      // Decoding the row again also refreshes the alpha values that counts reads.
      const TColor* row = rows.Row(y);
      for (int x = 0; x < w && list.Count() < maximum; ++x)
        if (counts(rows, x)) list.AddNew(row[x]);
    }
    // When no pixel passes the alpha test and nothing was given, one black entry keeps the palette
    // from being empty.
    if (alpha && list.Count() == 0 && maximum > 0) list.Append(kBlack);
  }

  // 7. Cut, fixed order, minimum, black and white in front.
  list.Truncate(maximum);
  // From here on the vector is edited directly and the hash index is stale, so lookups go through
  // IndexOfColor.
  std::vector<TColor>& items = list.Mutable();
  if (fixedOrder) {
    for (int i = 0; i < fixedOrder->Count(); ++i) {
      const TColor c = static_cast<TColor>(fixedOrder->Get(i)) & 0xFFFFFF;
      // A colour already present is moved to place i; a missing one is inserted only while there
      // is room. With items A B C and the order C, D, a maximum of 4 gives C D A B, while a
      // maximum of 3 skips D and gives C A B.
      const int at = IndexOfColor(items, c);
      if (at >= 0)
        items.erase(items.begin() + at);
      else if (static_cast<int>(items.size()) >= maximum)
        continue;
      if (i >= static_cast<int>(items.size()))
        items.push_back(c);
      else
        items.insert(items.begin() + i, c);
    }
  }
  while (static_cast<int>(items.size()) < minimum) items.push_back(kBlack);
  if (reserveBlackWhite) {
    // Runs after the fixed order and the padding, so it wins over them for places 0 and 1.
    // Swapping black first matters: from white at 0 and black at 1, that one swap puts both right.
    // A colour that was cut earlier is not added back.
    const int b = IndexOfColor(items, kBlack);
    if (b > 0) std::swap(items[0], items[static_cast<size_t>(b)]);
    const int wt = IndexOfColor(items, kWhite);
    if (wt > 1) std::swap(items[1], items[static_cast<size_t>(wt)]);
  }
  if (items.size() > 256) items.resize(256);

  // 8. Palette and nearest entries.
  dest.SetPalette(items);
  TNearestColorMap nearest(items);
  // Transparent pixels take the black entry, or entry 0 when the palette has no black.
  const int blackIndex = std::max(IndexOfColor(items, kBlack), 0);
  for (int y = 0; y < h; ++y) {
    const TColor* row = rows.Row(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x)
      d[x] = static_cast<uint8_t>(counts(rows, x) ? nearest.Find(row[x]) : blackIndex);
  }
}

// ---- Grey, quantised and checker images ----

void ConvertToGrayscale8(const TBitmap& source, TBitmap& dest, int alphaThreshold) {
  if (&source == &dest) {
    TBitmap copy;
    copy.Assign(&source);
    ConvertToGrayscale8(copy, dest, alphaThreshold);
    return;
  }
  const int w = source.Width(), h = source.Height();
  bmpSetFormatAndSize(dest, w, h, pf8bit);
  bmpSetGrayPalette(dest);
  if (source.Empty()) return;
  const TBitmap* image = &source;
  TBitmap copy;
  // Other formats are converted in a copy because the source is const; afterwards there are just
  // the 3-byte and 4-byte layouts to read.
  if (source.BitsPerPixel() != 24 && !Is32(source)) {
    copy.Assign(&source);
    copy.SetPixelFormat(pf24bit);
    image = &copy;
  }
  // The byte step doubles as the format test below: s[3] is read as alpha only when it is 4. Blue
  // 10, green 20 and red 40 give 70 / 3 = 23.
  const int step = Is32(*image) ? 4 : 3;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = image->ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x, s += step)
      d[x] =
          step == 4 && s[3] < alphaThreshold ? 0 : static_cast<uint8_t>((s[0] + s[1] + s[2]) / 3);
  }
}

void ConvertTo256Colors(TBitmap& source, TBitmap& dest, bool reserveBlackWhite, int exactPalette,
                        int flag) {
  if (&source == &dest) {
    TBitmap copy;
    copy.Assign(&source);
    ConvertTo256Colors(copy, dest, reserveBlackWhite, exactPalette, flag);
    return;
  }
  bmpSetFormatAndSize(dest, source.Width(), source.Height(), pf8bit);
  SetDefaultPalette(dest);
  if (source.Empty()) return;
  // The exact palette is tried only with a non-zero flag. When it reports false, the quantiser
  // below does the whole job.
  if (flag != 0 && ConvertToExactPalette(source, dest, reserveBlackWhite, exactPalette != 0))
    return;
  // Asking the quantiser for two colours fewer keeps indices 254 and 255 free for black and white.
  const int colors = reserveBlackWhite && flag != 0 ? 254 : 256;
  const std::unique_ptr<TBitmap> result = QuantizeImage(source, flag != 0, colors);
  dest.Assign(result.get());
  if (colors == 254) {
    std::vector<TColor> palette = dest.Palette();
    // The palette may come back shorter than 256, so it is padded with black before the last two
    // entries are written.
    palette.resize(256, kBlack);
    palette[254] = kBlack;
    palette[255] = kWhite;
    dest.SetPalette(std::move(palette));
  }
}

void QuantizeTo255Colors(TBitmap& source, TBitmap& dest, int flag) {
  const std::unique_ptr<TBitmap> result = QuantizeImage(source, flag != 0, 255);
  dest.Assign(result.get());
}

void ConvertTo16ColorsPattern(TGraphic& source, TBitmap& dest) {
  std::array<TColor, 16> base{};
  for (size_t i = 0; i < 16; ++i) base[i] = RgbToColor(kStandard16PaletteRgb[i]);
  // Exact match only: returns the position among the 16 colours, or -1.
  auto baseIndex = [&](TColor c) {
    for (size_t i = 0; i < 16; ++i)
      if (base[i] == c) return static_cast<int>(i);
    return -1;
  };
  std::vector<ColorMix> mixes;
  for (int i = 0; i < 16; ++i)
    for (int j = i + 1; j < 16; ++j) {
      const TColor a = base[static_cast<size_t>(i)], b = base[static_cast<size_t>(j)];
      const TColor mix =
          PackRgb((GetRValue(a) + GetRValue(b)) >> 1, (GetGValue(a) + GetGValue(b)) >> 1,
                  (GetBValue(a) + GetBValue(b)) >> 1);
      // A pair whose average is itself a standard colour is left out, as that colour can be drawn
      // solid without a pattern.
      if (baseIndex(mix) >= 0) continue;
      mixes.push_back(ColorMix{mix, static_cast<uint8_t>(i), static_cast<uint8_t>(j), HueOf(mix)});
    }

  const int w = source.Width(), h = source.Height();
  TBitmap work;
  work.SetPixelFormat(pf24bit);
  work.SetSize(w, h);
  // Drawing through the canvas lets any TGraphic serve as source, not only a bitmap, and gives
  // 24-bit rows to read below.
  if (w > 0 && h > 0) work.Canvas()->Draw(0, 0, &source);
  bmpSetFormatAndSize(dest, w, h, pf4bit);
  bmpSet16ColorPalette(dest);
  if (w <= 0 || h <= 0) return;
  // SetNibblePixel sets one pixel of a byte that holds two, so clearing the rows first gives a
  // defined value to the unused half at the end of an odd width.
  for (int y = 0; y < h; ++y) std::memset(dest.ScanLine(y), 0, static_cast<size_t>(dest.Stride()));

  // The choice for a colour: a base index (bit 8 set) or the mix's pair.
  constexpr uint32_t kSlots = 4096;
  // A direct-mapped cache of earlier choices. Keys are colour + 1 so that 0 means unused; two
  // colours sharing a slot evict each other, which costs a new search but does not change the
  // result.
  std::vector<uint32_t> keys(kSlots, 0);
  std::vector<uint16_t> values(kSlots, 0);
  auto choose = [&](TColor c) -> uint16_t {
    // Channels with their two low bits cleared, 252 standing for 255.
    auto snap = [](int v) { return (v & 0xFC) == 0xFC ? 0xFF : v & 0xFC; };
    // Snapping lets slightly different values still hit a standard colour: 130 becomes 128, and
    // 253 becomes 255.
    const int exact =
        baseIndex(PackRgb(snap(GetRValue(c)), snap(GetGValue(c)), snap(GetBValue(c))));
    // Bit 8 marks a solid colour. A pair needs just the lower eight bits, four for each index, so
    // the two kinds cannot be confused.
    if (exact >= 0) return static_cast<uint16_t>(0x100 | exact);
    const int r = GetRValue(c) > 251 ? 255 : GetRValue(c);
    const int g = GetGValue(c) == 252 ? 255 : GetGValue(c);
    const int b = GetBValue(c) == 252 ? 255 : GetBValue(c);
    const int hue = HueOf(c);
    // Negative means no candidate yet. The strict comparison below keeps the earliest mix on a
    // tie.
    int64_t best = -1;
    size_t pick = 0;
    for (size_t k = 0; k < mixes.size(); ++k) {
      const ColorMix& m = mixes[k];
      const int dr = r - GetRValue(m.mix), dg = g - GetGValue(m.mix), db = b - GetBValue(m.mix);
      const int dh = hue - m.hue;
      // The squared hue difference is added to the squared RGB distance, so of two mixes equally
      // far in RGB the one closer in hue wins.
      const int64_t d = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db + int64_t{dh} * dh;
      if (best < 0 || d < best) best = d, pick = k;
    }
    return static_cast<uint16_t>((mixes[pick].first << 4) | mixes[pick].second);
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = work.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 3) {
      const TColor c = PackRgb(s[2], s[1], s[0]);
      // The top 12 bits of the 32-bit product give 0 to 4095, matching kSlots; changing the table
      // size means changing this shift too.
      const uint32_t slot = (c * 2654435761u) >> 20;
      if (keys[slot] != c + 1) {
        keys[slot] = c + 1;
        values[slot] = choose(c);
      }
      const uint16_t v = values[slot];
      // A solid colour ignores the position. For a pair, odd x + y takes the first colour and even
      // the second: the value 0x0F gives 15 at (0, 0) and 0 at (1, 0).
      int index;
      if (v & 0x100)
        index = v & 0x0F;
      else
        index = ((x + y) & 1) ? (v >> 4) & 0x0F : v & 0x0F;
      SetNibblePixel(d, x, static_cast<uint8_t>(index));
    }
  }
}

// ---- ConvertImage ----

namespace {

// The settings of one conversion, copied and altered for the first pass of a two-pass job. It is
// filled by position in ConvertImage, so the order of the fields matters.
struct ConvertArgs {
  TPixelFormat format;
  int width, height, mode, threshold;
  bool keepProportions;
  int filter;
  // Borrowed from the caller and not freed here; null and empty both mean no palette.
  const TListLongint* palette;
  bool keepInverted;
  // A given palette also caps the result. With 16 start colours the cap is 16, so ReduceColors
  // finds its list full and adds no image colours.
  int MaxColors() const { return HasPalette(palette) ? std::min(palette->Count(), 256) : 256; }
};

// Black and white stay in 8-bit results: the colour-and-mask form needs them.
constexpr bool kReserveBlackWhite = true;

// Declared early because the two-pass branch of ConvertImageCore calls ConvertImageFull, which
// calls ConvertImageCore again.
void ConvertImageCore(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                      const ConvertArgs& a);

// Same size, same format.
void ConvertCopy(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                 const ConvertArgs& a) {
  const int W = a.width, H = a.height;
  // With a palette given, even an 8-bit source is redrawn, because its indices refer to its own
  // palette and would show wrong colours under the new one.
  if (a.format == pf8bit && HasPalette(a.palette)) {
    bmpSetFormatAndSize(dest, W, H, pf8bit);
    SetBitmapPalette(dest, *a.palette);
    if (a.mode == ConvertModeDither) {
      Halftone(source, dest);
    } else {
      DrawAt(source, dest, 0, 0);
      // Dither was handled above, so here anything but nearest means grey.
      if (a.mode != ConvertModeNearest) bmpToGrayscale(dest);
    }
  } else if (a.format == pf8bit && a.mode == ConvertModeGray) {
    // The grey palette is set before drawing, so that the blit matches the colours to grey levels.
    bmpSetFormatAndSize(dest, W, H, pf8bit);
    bmpSetGrayPalette(dest);
    DrawAt(source, dest, 0, 0);
  } else {
    dest.Assign(&source);
  }
  CopyOrBlackMask(sourceMask, destMask, W, H);
}

// Same format, other size.
void ConvertSize(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                 const ConvertArgs& a) {
  const int W = a.width, H = a.height, w = source.Width(), h = source.Height();
  const TPixelFormat F = source.PixelFormat();
  TRect rect = Rect(0, 0, W, H);
  if (a.keepProportions) {
    rect = FitAspectRect(rect, w, h);
    // A very long or narrow picture can round to a side of 0, which would draw nothing, so at
    // least one pixel is kept.
    if (rect.Width() == 0) ++rect.Right;
    if (rect.Height() == 0) ++rect.Bottom;
  }
  const bool full = rect == Rect(0, 0, W, H);
  const int rw = rect.Width(), rh = rect.Height();

  bmpSetFormatAndSize(dest, W, H, a.format);
  // Palette formats keep the source's palette.
  if (PaletteSizeOf(a.format) > 0) dest.SetPalette(source.Palette());
  // When the picture does not fill the target, the mask starts white, which makes the borders
  // around it transparent.
  if (destMask) MakeMask(*destMask, W, H, !full);
  if (!full) {
    if (a.format == pf32bit)
      bmpFill32(dest, 0);
    else
      bmpFill(dest, kBlack);
  }

  // The source (as 32 bits) resampled into a W x H 32-bit image, the picture in the rect.
  auto resampled = [&](TBitmap& source32) {
    // Starts as zeros, so the area around the picture has alpha 0 and becomes transparent when
    // alpha is turned into a mask.
    std::unique_ptr<TBitmap> t = New32(W, H);
    if (full) {
      SmartResample(source32, *t, a.filter);
    } else {
      std::unique_ptr<TBitmap> part = New32(rw, rh);
      SmartResample(source32, *part, a.filter);
      bmpPut32(*part, *t, rect.Left, rect.Top);
    }
    return t;
  };

  if (HasFilter(a.filter)) {
    // A 32-bit source carries transparency in its alpha, so sourceMask is not consulted and
    // destMask is derived from the resampled alpha.
    if (F == pf32bit) {
      if (full) {
        SmartResample(source, dest, a.filter);
      } else {
        std::unique_ptr<TBitmap> part = New32(rw, rh);
        SmartResample(source, *part, a.filter);
        bmpPut32(*part, dest, rect.Left, rect.Top);
      }
      if (destMask) bmpMaskFromAlpha(dest, *destMask, a.threshold);
      return;
    }
    TBitmap source32;
    // The mask is merged into the alpha first, so that colour and transparency pass through the
    // same filter and keep matching edges; the threshold later makes one bit of it again.
    bmpTo32WithMask(source, sourceMask, source32);
    const std::unique_ptr<TBitmap> t = resampled(source32);
    if (F == pf24bit) {
      bmpSplitAlpha(*t, dest, destMask, a.threshold, a.keepInverted);
    } else if (F == pf8bit) {
      if (a.mode == ConvertModeNearest)
        ReduceColors(*t, dest, kReserveBlackWhite, false, a.palette, nullptr, a.MaxColors(), 0,
                     a.threshold);
      else if (a.mode == ConvertModeGray)
        ConvertToGrayscale8(*t, dest, a.threshold);
      else
        ConvertTo256Colors(*t, dest, kReserveBlackWhite, 0, a.mode);
      // Comes after the reduction, because each of the three branches sets up dest anew and would
      // discard anything written to it earlier.
      bmpMaskByAlpha(*t, dest, destMask, a.threshold, a.keepInverted);
    } else {
      // The remaining formats cannot be split into directly, so the colour part goes to a
      // temporary bitmap and the blit matches it to dest's format and palette.
      TBitmap color;
      bmpSplitAlpha(*t, color, destMask, a.threshold, a.keepInverted);
      DrawAt(color, dest, 0, 0);
    }
    return;
  }

  if (F == pf32bit) {
    // This mode drops or repeats pixels without blending them, so each result pixel keeps a colour
    // and alpha that belong together.
    StretchInto(source, dest, rect, smColorOnColor);
    if (destMask) bmpMaskFromAlpha(dest, *destMask, a.threshold);
    return;
  }
  TBitmap source32;
  bmpTo32WithMask(source, sourceMask, source32);
  // Zero-filled like the filtered case, so the parts outside rect keep alpha 0.
  const std::unique_ptr<TBitmap> t = New32(W, H);
  StretchInto(source32, *t, rect, smColorOnColor);
  if (a.format == pf24bit) {
    bmpSplitAlpha(*t, dest, destMask, a.threshold, a.keepInverted);
  } else {
    DrawAt(*t, dest, 0, 0);
    if (destMask) bmpMaskFromAlpha(*t, *destMask, a.threshold);
  }
}

// Same size, other format.
void ConvertFormat(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                   const ConvertArgs& a) {
  const int W = a.width, H = a.height;
  const TPixelFormat F = source.PixelFormat(), P = a.format;
  bmpSetFormatAndSize(dest, W, H, P);
  switch (P) {
    case pf1bit:
    case pf4bit: {
      // The blits below match colours to the palette in place at that moment, so it has to be set
      // first.
      if (P == pf4bit) SetDefaultPalette(dest);
      // Points at the source or at its colour part. The bitmap is declared outside the branch so
      // that it outlives the pointer's use.
      TBitmap* drawn = &source;
      TBitmap color;
      if (F == pf32bit) {
        bmpSplitAlpha(source, color, destMask, a.threshold, a.keepInverted);
        drawn = &color;
      } else {
        CopyOrBlackMask(sourceMask, destMask, W, H);
      }
      if (a.mode == ConvertModeDither && P == pf1bit) {
        Halftone(*drawn, dest);
      } else if (a.mode == ConvertModeDither) {
        ConvertTo16ColorsPattern(*drawn, dest);
      } else if (P == pf4bit && a.mode == ConvertModeGray) {
        // Greying is done on a copy, since the source has to stay unchanged.
        TBitmap gray;
        gray.Assign(drawn);
        bmpToGrayscale(gray);
        DrawAt(gray, dest, 0, 0);
      } else {
        DrawAt(*drawn, dest, 0, 0);
      }
      return;
    }
    case pf8bit: {
      if (F == pf1bit || F == pf4bit) {
        // The source's few colours are taken over as the palette before drawing, so no reduction
        // is needed.
        SetBitmapPaletteFromHandle(dest, source.PaletteHandle(), true);
        DrawAt(source, dest, 0, 0);
        // Grey levels mean a grey result here as from every other source.
        if (a.mode == ConvertModeGray) bmpToGrayscale(dest);
        CopyOrBlackMask(sourceMask, destMask, W, H);
        return;
      }
      TBitmap* image = &source;
      std::unique_ptr<TBitmap> copy24;
      if (F != pf24bit && F != pf32bit) {
        // Besides giving a readable layout, the 24-bit copy protects the source: ReduceColors
        // would convert a 15-bit or 16-bit one in place.
        copy24 = bmpCopyTo24(source);
        image = copy24.get();
      }
      if (a.mode == ConvertModeNearest) {
        ReduceColors(*image, dest, kReserveBlackWhite, false, a.palette, nullptr, a.MaxColors(), 0,
                     a.threshold);
      } else if (a.mode == ConvertModeGray) {
        ConvertToGrayscale8(*image, dest, a.threshold);
      } else if (HasPalette(a.palette)) {
        // Reached in dither mode only, as the other two modes were handled above. The given
        // palette is fixed, so the platform halftone is used instead of a quantiser that builds
        // its own.
        SetBitmapPalette(dest, *a.palette);
        Halftone(*image, dest);
      } else {
        ConvertTo256Colors(*image, dest, kReserveBlackWhite, 0, a.mode);
      }
      if (F == pf32bit) {
        if (destMask) MakeMask(*destMask, W, H, false);
        bmpMaskByAlpha(source, dest, destMask, a.threshold, a.keepInverted);
      } else {
        CopyOrBlackMask(sourceMask, destMask, W, H);
      }
      // Needs both the final pixels and the finished mask, hence its place at the end.
      if (a.mode == ConvertModeDither) ResolveMaskedPixels(dest, destMask);
      return;
    }
    case pf24bit:
      if (F == pf32bit) {
        bmpSplitAlpha(source, dest, destMask, a.threshold, a.keepInverted);
      } else {
        DrawAt(source, dest, 0, 0);
        CopyOrBlackMask(sourceMask, destMask, W, H);
      }
      return;
    case pf32bit:
      // Transparency is delivered twice: as alpha in dest, and as a mask for callers that asked
      // for one.
      bmpTo32WithMask(source, sourceMask, dest);
      CopyOrBlackMask(sourceMask, destMask, W, H);
      return;
    default:
      DrawAt(source, dest, 0, 0);
      CopyOrBlackMask(sourceMask, destMask, W, H);
      return;
  }
}

void ConvertImageFull(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                      const ConvertArgs& a) {
  // Formats of up to 8 bits are made grey inside the conversion, where the palette is chosen;
  // deeper ones have no palette and are greyed afterwards.
  ConvertImageCore(source, sourceMask, dest, destMask, a);
  if (a.mode == ConvertModeGray && StorageBitsOf(a.format) > 8) bmpToGrayscale(dest);
}

void ConvertImageCore(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                      const ConvertArgs& a) {
  // Fixes the mask's format up front, so it is one-bit whichever branch fills it.
  if (destMask) destMask->SetPixelFormat(pf1bit);
  const int w = source.Width(), h = source.Height(), W = a.width, H = a.height;
  const TPixelFormat F = source.PixelFormat(), P = a.format;
  if (source.Empty() || W <= 0 || H <= 0) {
    // Empty input or a target without area still leaves dest in the requested format, at size 0 x
    // 0.
    bmpSetFormatAndSize(dest, 0, 0, P);
    if (destMask) MakeMask(*destMask, 0, 0, false);
    return;
  }
  const bool sameSize = W == w && H == h;
  if (sameSize && P == F) {
    ConvertCopy(source, sourceMask, dest, destMask, a);
  } else if (P == F) {
    ConvertSize(source, sourceMask, dest, destMask, a);
  } else if (sameSize) {
    ConvertFormat(source, sourceMask, dest, destMask, a);
  } else {
    bool formatFirst;
    if (HasFilter(a.filter)) {
      // Filters blend colours, so they should run at high depth. From 4 to 24 bits the format
      // comes first, giving blends more than 16 colours to land on; from 24 to 8 bits the size
      // comes first, so the palette is built from the resized picture.
      formatFirst = P == pf32bit || (F < P && F < pf15bit);
    } else {
      // Unfiltered, going down to a palette format or enlarging means size first. An 8-bit 100 x
      // 100 image going to 24 bits is resized first for 200 x 200 (40000 > 10000) but converted
      // first for 50 x 50. The 64-bit products avoid overflow on large images.
      const bool sizeFirst = (P <= pf8bit && P < F) || int64_t{W} * H > int64_t{w} * h;
      formatFirst = !sizeFirst;
    }
    TBitmap temp, tempMask;
    // The first pass changes either size or format and the second does the rest. Each then matches
    // a single-step branch, so the recursion goes no deeper, and tempMask hands the transparency
    // from one to the other.
    ConvertArgs first = a;
    if (formatFirst) {
      first.width = w;
      first.height = h;
    } else {
      first.format = F;
    }
    ConvertImageFull(source, sourceMask, temp, &tempMask, first);
    ConvertImageFull(temp, &tempMask, dest, destMask, a);
  }
}

}  // namespace

void ConvertImage(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest, TBitmap* destMask,
                  TPixelFormat format, int width, int height, int mode, int alphaThreshold,
                  bool keepProportions, int filter, const TListLongint* palette,
                  bool keepInverted) {
  const ConvertArgs args{format,          width,  height,  mode,        alphaThreshold,
                         keepProportions, filter, palette, keepInverted};
  // The result must not overwrite an input while it is being read.
  const bool aliased = &source == &dest || sourceMask == &dest ||
                       (destMask && (destMask == &source || destMask == sourceMask));
  // The conversions resize dest and destMask before they have finished reading, so any shared
  // bitmap is read from a copy.
  if (aliased) {
    TBitmap sourceCopy, maskCopy;
    sourceCopy.Assign(&source);
    if (sourceMask) maskCopy.Assign(sourceMask);
    ConvertImageFull(sourceCopy, sourceMask ? &maskCopy : nullptr, dest, destMask, args);
    return;
  }
  ConvertImageFull(source, sourceMask, dest, destMask, args);
}

// ---- DrawScaledWithMask ----

void DrawScaledWithMask(TBitmap& source, const TBitmap* sourceMask, TBitmap& dest,
                        TBitmap* destMask, const TRect& rect, int mode, int alphaThreshold,
                        int filter) {
  const int rw = rect.Width(), rh = rect.Height();
  if (rw <= 0 || rh <= 0 || source.Empty()) return;
  // The mask of the drawn picture goes into destMask at the rect's top-left.
  auto drawMask = [&](const TBitmap* mask) {
    if (!destMask) return;
    if (!mask) {
      bmpFillRect(*destMask, kBlack, Rect(rect.Left, rect.Top, rect.Left + rw, rect.Top + rh));
      return;
    }
    TBitmap copy;
    copy.Assign(mask);
    DrawAt(copy, *destMask, rect.Left, rect.Top);
  };
  if (rw == source.Width() && rh == source.Height()) {
    // The direct 32-bit copy needs that layout on both sides; any other pairing goes through the
    // canvas, which matches colours to dest's format and palette.
    if (Is32(source) && Is32(dest))
      bmpPut32(source, dest, rect.Left, rect.Top);
    else
      DrawAt(source, dest, rect.Left, rect.Top);
    drawMask(sourceMask);
    return;
  }
  if (HasFilter(filter)) {
    TBitmap temp, tempMask;
    // Proportions are not kept, so the result fills the rect exactly, and asking for dest's own
    // format leaves no reduction to the final draw.
    ConvertImage(source, sourceMask, temp, &tempMask, dest.PixelFormat(), rw, rh, mode,
                 alphaThreshold, false, filter, nullptr, false);
    if (Is32(temp) && Is32(dest))
      bmpPut32(temp, dest, rect.Left, rect.Top);
    else
      DrawAt(temp, dest, rect.Left, rect.Top);
    drawMask(&tempMask);
    return;
  }
  // Without a filter the work is done in 32 bits whatever dest's format is, so one stretch moves
  // colour and transparency together; mode plays no part on this path.
  const std::unique_ptr<TBitmap> t = New32(rw, rh);
  if (Is32(source)) {
    StretchInto(source, *t, Rect(0, 0, rw, rh), smColorOnColor);
  } else {
    // Only sources without alpha need their mask merged in; for a 32-bit source the alpha alone
    // decides the mask drawn below.
    TBitmap source32;
    bmpTo32WithMask(source, sourceMask, source32);
    StretchInto(source32, *t, Rect(0, 0, rw, rh), smColorOnColor);
  }
  DrawAt(*t, dest, rect.Left, rect.Top);
  TBitmap mask;
  MakeMask(mask, rw, rh, false);
  // Stretched alpha becomes one bit at alphaThreshold and is then placed in destMask at the same
  // spot as the picture.
  bmpMaskFromAlpha(*t, mask, alphaThreshold);
  drawMask(&mask);
}
