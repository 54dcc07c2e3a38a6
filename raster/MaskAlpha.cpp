/*
 * Converts between the two ways a picture can carry transparency: a colour bitmap with a separate
 * mask, where white means transparent, and a 32-bit bitmap with an opacity byte in each pixel.
 * MaskPixel and MaskWriter hide the mask's pixel format, while IntoTarget and Rows32To24 let an
 * output bitmap also be an input. Public routines that need a 32-bit input test for it first and
 * return when it is something else. The 8-bit routines put transparency into a palette entry
 * instead, merging two colours when no entry is free. RenderMetafile32 recovers opacity by drawing
 * the same picture on black and on white and comparing the results.
 */
#include "raster/MaskAlpha.h"

#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/RasterInternal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Opacity 0 with white colour bytes marks a pixel that inverts what lies behind it, the
// counterpart of a white colour pixel under a white mask pixel. Ordinary transparent pixels are
// stored as 0, so the whole 32-bit value has to be compared to tell the two apart.
constexpr uint32_t kInverted32 = 0x00FFFFFF;
constexpr TColor kWhite = 0xFFFFFF;
// What a pixel read outside a bitmap gives: neither white nor black.
constexpr TColor kInvalidColor = 0xFFFFFFFF;

inline bool HasPixels(const TBitmap& b) { return b.Width() > 0 && b.Height() > 0; }

// A mask pixel as a colour; outside the mask the invalid colour.
inline TColor MaskPixel(const TBitmap& mask, int x, int y) {
  // This value differs from both 0 and kWhite, so MaskWhite and MaskBlack are both false outside
  // the mask, and the caller's other branch decides what such a pixel becomes.
  if (x < 0 || y < 0 || x >= mask.Width() || y >= mask.Height()) return kInvalidColor;
  return mask.PixelColor(x, y);
}
inline bool MaskWhite(const TBitmap& mask, int x, int y) {
  return MaskPixel(mask, x, y) == kWhite;
}
inline bool MaskBlack(const TBitmap& mask, int x, int y) { return MaskPixel(mask, x, y) == 0; }

// Writes white or black into a mask of any format; writes outside are dropped.
class MaskWriter {
public:
  // Both raw values are looked up once here, so the mask must have its final pixel format before
  // the writer is made. Its size is read afresh on each call and may still change afterwards.
  explicit MaskWriter(TBitmap& mask)
      : mask_(mask), white_(mask.ColorToRaw(kWhite)), black_(mask.ColorToRaw(0)) {}
  void Set(int x, int y, bool white) {
    if (x < 0 || y < 0 || x >= mask_.Width() || y >= mask_.Height()) return;
    mask_.SetRawPixel(x, y, white ? white_ : black_);
  }
  void Fill(bool white) {
    const uint32_t raw = white ? white_ : black_;
    for (int y = 0; y < mask_.Height(); ++y)
      FillRowRaw(mask_.ScanLine(y), mask_.BitsPerPixel(), 0, mask_.Width(), raw);
  }
  // Pixels 0..count-1 of row y: white where white(x), else black (or left as they are with
  // onlyWhite). 1-bit masks are written eight pixels a byte.
  template <class Pred>
  void SetRow(int y, int count, Pred&& white, bool onlyWhite = false) {
    if (y < 0 || y >= mask_.Height()) return;
    count = std::min(count, mask_.Width());
    if (mask_.BitsPerPixel() != 1) {
      for (int x = 0; x < count; ++x) {
        const bool w = white(x);
        if (w || !onlyWhite) Set(x, y, w);
      }
      return;
    }
    uint8_t* row = mask_.ScanLine(y);
    // Either bit value can stand for white, depending on the mask, so the raw bit is widened to a
    // whole byte that can be combined with the hits.
    const uint8_t whiteOnes = (white_ & 1) ? 0xFF : 0x00;
    const uint8_t blackOnes = (black_ & 1) ? 0xFF : 0x00;
    for (int x0 = 0; x0 < count; x0 += 8) {
      const int n = std::min(8, count - x0);
      uint8_t hits = 0;
      for (int i = 0; i < n; ++i)
        if (white(x0 + i)) hits |= static_cast<uint8_t>(0x80 >> i);
      // span has a one for each pixel of this group that lies inside count. With count 10 the
      // second group has n = 2, and 0xFF00 >> 2 cut to a byte is 0xC0, so the other six bits of
      // that byte survive.
      const auto span = static_cast<uint8_t>(0xFF00 >> n);
      // With onlyWhite just the hit bits are replaced, so pixels that were white before stay
      // white; otherwise the whole span is rewritten.
      const uint8_t keep = onlyWhite ? static_cast<uint8_t>(~hits) : static_cast<uint8_t>(~span);
      const uint8_t put = static_cast<uint8_t>((hits & whiteOnes) |
                                               (onlyWhite ? 0 : (~hits & span & blackOnes)));
      uint8_t& byte = row[x0 >> 3];
      byte = static_cast<uint8_t>((byte & keep) | put);
    }
  }

private:
  TBitmap& mask_;
  uint32_t white_;
  uint32_t black_;
};

// Runs body on the target, or on a work bitmap assigned to the target afterwards when the
// target is also one of the inputs.
template <class Body>
void IntoTarget(TBitmap& target, bool aliased, Body&& body) {
  // The bodies passed in set format and size before they read any pixels, which would destroy an
  // input that is the same object. The work bitmap keeps that input readable until the body has
  // finished.
  if (!aliased) {
    body(target);
    return;
  }
  TBitmap work;
  body(work);
  target.Assign(&work);
}

void MakeFormatSize(TBitmap& b, TPixelFormat format, int width, int height) {
  b.SetPixelFormat(format);
  b.SetSize(width, height);
}

// The target made a 24-bit bitmap of the 32-bit source's size, then row(y, s, d) for every row
// y, s the source row and d the target row (through a work bitmap when the target is the
// source).
template <class Row>
void Rows32To24(const TBitmap& source, TBitmap& target, Row&& row) {
  // Callers have already checked that the source is 32-bit, since row receives its raw scan lines
  // and steps four bytes per pixel.
  const int w = source.Width(), h = source.Height();
  IntoTarget(target, &target == &source, [&](TBitmap& out) {
    MakeFormatSize(out, pf24bit, w, h);
    for (int y = 0; y < h; ++y) row(y, source.ScanLine(y), out.ScanLine(y));
  });
}

// ---- Palette helpers of the 8-bit routines ----

struct Palette256 {
  // Entries beyond the end of the image's own palette stay 0 and so read as black.
  std::array<TColor, 256> Colors{};
  std::array<int, 256> Counts{};
};

Palette256 ReadPalette256(const TBitmap& image) {
  Palette256 p;
  const int n = std::min(image.PaletteCount(), 256);
  for (int i = 0; i < n; ++i) p.Colors[i] = image.PaletteEntry(i) & 0xFFFFFF;
  return p;
}

// Usage of every index, each count saturating at 255.
void CountUsage(const TBitmap& image, Palette256& p) {
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      // Pixel bytes are used directly as indices, so the image must be 8-bit. Because of the
      // limit, entries used 300 and 5000 times both weigh 255.
      int& c = p.Counts[row[x]];
      if (c < 255) ++c;
    }
  }
}

inline int SquaredDistance(TColor a, TColor b) {
  // The result runs from 0 for equal colours to 3 × 255 × 255 = 195075 for black against white.
  const int dr = static_cast<int>(GetRValue(a)) - GetRValue(b);
  const int dg = static_cast<int>(GetGValue(a)) - GetGValue(b);
  const int db = static_cast<int>(GetBValue(a)) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

inline bool IsBlackOrWhite(TColor c) { return c == 0 || c == kWhite; }

// Merges the two closest entries and returns the index that became free: the dropped entry's
// pixels take the kept entry, which becomes the usage-weighted mean of both unless it is black
// or white.
int MergeClosestPair(TBitmap& image, Palette256& p) {
  // All 32640 pairs are compared. Equal distances are settled by the smaller combined usage, so
  // the merge falls on the less used pair; a negative bestDist means that no pair has been taken
  // yet.
  int bestI = 0, bestJ = 1;
  int bestDist = -1, bestSum = 0;
  for (int i = 0; i < 256; ++i) {
    for (int j = i + 1; j < 256; ++j) {
      const int dist = SquaredDistance(p.Colors[i], p.Colors[j]);
      const int sum = p.Counts[i] + p.Counts[j];
      if (bestDist < 0 || dist < bestDist || (dist == bestDist && sum < bestSum)) {
        bestDist = dist;
        bestSum = sum;
        bestI = i;
        bestJ = j;
      }
    }
  }
  int i = bestI, j = bestJ;
  // From here on i is dropped and j is kept. The pair's first entry is the one kept if it is used
  // more often or is black or white, otherwise the second.
  if (p.Counts[j] < p.Counts[i] || IsBlackOrWhite(p.Colors[i])) std::swap(i, j);
  TColor& kept = p.Colors[j];
  const int ci = p.Counts[i], cj = p.Counts[j];
  // The sum test avoids dividing by zero when neither entry is used. With counts 1 and 3 and
  // channel values 100 and 200 the mean is (100 + 600) / 4 = 175.
  if (!IsBlackOrWhite(kept) && ci + cj > 0) {
    const TColor a = p.Colors[i];
    auto mean = [&](uint8_t va, uint8_t vb) {
      return static_cast<uint8_t>((ci * va + cj * vb) / (ci + cj));
    };
    kept = RGB(mean(GetRValue(a), GetRValue(kept)), mean(GetGValue(a), GetGValue(kept)),
               mean(GetBValue(a), GetBValue(kept)));
  }
  const uint8_t from = static_cast<uint8_t>(i), to = static_cast<uint8_t>(j);
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (row[x] == from) row[x] = to;
  }
  return i;
}

void WritePalette256(TBitmap& image, const Palette256& p) {
  // All 256 entries are written, so a shorter palette grows to full size.
  image.SetPalette(std::vector<TColor>(p.Colors.begin(), p.Colors.end()));
}

inline int Alpha(uint32_t v) { return static_cast<int>(v >> 24); }

}  // namespace

// ---- Between the two forms ----

void bmpTo32WithMask(TBitmap& color, const TBitmap* mask, TBitmap& dest) {
  const bool same = &dest == &color;
  if (same && Is32(color)) return;
  if (color.Width() == 0) return;
  IntoTarget(dest, same || &dest == mask, [&](TBitmap& out) {
    const int w = color.Width(), h = color.Height();
    MakeFormatSize(out, pf32bit, w, h);
    if (h == 0) return;
    // A 32-bit source already carries its opacity, so it is copied as it stands and the mask is
    // not consulted.
    if (Is32(color)) {
      for (int y = 0; y < h; ++y) std::memcpy(out.ScanLine(y), color.ScanLine(y), size_t(w) * 4);
      return;
    }
    if (mask == nullptr) {
      out.Canvas()->BitBlt(0, 0, w, h, *color.Canvas(), 0, 0, cmSrcCopy);
      // The blit brings no usable opacity from a source that has none, so each fourth byte is set
      // to opaque afterwards.
      for (int y = 0; y < h; ++y) {
        uint8_t* row = out.ScanLine(y);
        for (int x = 0; x < w; ++x) row[4 * x + 3] = 255;
      }
      return;
    }
    for (int y = 0; y < h; ++y) {
      uint8_t* row = out.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const TColor c = color.PixelColor(x, y);
        uint32_t v;
        // White under a white mask pixel becomes the inverted mark, and other colours there become
        // 0. Pixels beyond the edge of a smaller mask fail this test and come out opaque. SwapRB
        // is needed because a TColor has red in its low byte while the pixel has blue there.
        if (MaskWhite(*mask, x, y))
          v = c == kWhite ? kInverted32 : 0;
        else
          v = SwapRB(c) | 0xFF000000u;
        Store32(row + 4 * x, v);
      }
    }
  });
}

// Opacity strictly below threshold counts as transparent: with 128, a pixel of 127 gives black
// colour and white mask, while 128 keeps its colour and gives black mask. A threshold of 0
// therefore leaves every pixel opaque. Partial opacity is not carried over into either output.
void bmpSplitAlpha(const TBitmap& source, TBitmap& color, TBitmap* mask, int threshold,
                   bool keepInverted) {
  if (!Is32(source)) return;
  const int w = source.Width(), h = source.Height();
  IntoTarget(color, &color == &source, [&](TBitmap& out) {
    MakeFormatSize(out, pf24bit, w, h);
    if (mask) mask->SetSize(w, h);
    std::unique_ptr<MaskWriter> writer;
    if (mask) writer = std::make_unique<MaskWriter>(*mask);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = out.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const uint32_t v = Load32(s + 4 * x);
        const bool transparent = Alpha(v) < threshold;
        uint32_t c = v;
        if (transparent) c = keepInverted && v == kInverted32 ? 0xFFFFFF : 0;
        d[3 * x] = static_cast<uint8_t>(c);
        d[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        d[3 * x + 2] = static_cast<uint8_t>(c >> 16);
      }
      if (writer) writer->SetRow(y, w, [&](int x) { return s[4 * x + 3] < threshold; });
    }
  });
}

// Neither copy nor mask is resized, and pixels that fall outside them are skipped. Only
// transparent pixels of copy are written, so it must already hold the picture's colours.
void bmpMaskByAlpha(const TBitmap& source, TBitmap& copy, TBitmap* mask, int threshold,
                    bool keepInverted) {
  if (!Is32(source) || &copy == &source) return;
  std::unique_ptr<MaskWriter> writer;
  if (mask) writer = std::make_unique<MaskWriter>(*mask);
  const bool direct = Is24(copy);
  const int w = source.Width(), h = source.Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    const bool copyRow = y < copy.Height();
    for (int x = 0; x < w; ++x) {
      const uint32_t v = Load32(s + 4 * x);
      const bool transparent = Alpha(v) < threshold;
      if (writer) writer->Set(x, y, transparent);
      if (!transparent || !copyRow || x >= copy.Width()) continue;
      const TColor c = keepInverted && v == kInverted32 ? kWhite : 0;
      if (direct) {
        uint8_t* d = copy.ScanLine(y) + 3 * x;
        // c is either black or white here, so its low byte serves all three channels.
        d[0] = d[1] = d[2] = static_cast<uint8_t>(c);
      } else {
        copy.Canvas()->SetPixel(x, y, c);
      }
    }
  }
}

void bmpAlphaToMask(TBitmap& source, TBitmap& dest, TBitmap& mask, int threshold,
                    bool keepInverted) {
  if (!Is32(source) || &mask == &source || &mask == &dest) return;
  const int w = source.Width(), h = source.Height();
  mask.SetSize(w, h);
  MaskWriter writer(mask);
  // The mask starts white and only opacity above threshold turns it black, so a pixel equal to
  // threshold is transparent. With threshold 0 just the pixels of opacity 0 stay white.
  writer.Fill(true);
  // After this dest holds the source's 32-bit pixels, so the loop can read and clear them in
  // place; when dest is the source itself the same loop works without a copy.
  if (&dest != &source) dest.Assign(&source);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = dest.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t v = Load32(row + 4 * x);
      if (Alpha(v) > threshold)
        writer.Set(x, y, false);
      else if (!(keepInverted && v == kInverted32))
        Store32(row + 4 * x, 0);
    }
  }
}

// Opacity up to and including threshold adds white. With keepMask the mask keeps its size and its
// white pixels, which gives the union of both; without it the mask is resized and blackened first.
void bmpAddMaskFromAlpha(const TBitmap& source, TBitmap& mask, int threshold, bool keepMask) {
  if (!Is32(source) || &mask == &source) return;
  const int w = source.Width(), h = source.Height();
  MaskWriter writer(mask);
  if (!keepMask) {
    mask.SetSize(w, h);
    writer.Fill(false);
  }
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    writer.SetRow(y, w, [&](int x) { return s[4 * x + 3] <= threshold; }, true);
  }
}

// A pixel whose opacity equals threshold turns black here, whereas bmpAddMaskFromAlpha would make
// it white.
void bmpMaskFromAlpha(const TBitmap& source, TBitmap& mask, int threshold) {
  if (!Is32(source) || &mask == &source) return;
  const int w = source.Width(), h = source.Height();
  mask.SetSize(w, h);
  MaskWriter writer(mask);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = source.ScanLine(y);
    writer.SetRow(y, w, [&](int x) { return s[4 * x + 3] < threshold; });
  }
}

// The mask keeps its own size: image pixels beyond it are dropped, and mask pixels beyond the
// image keep their old value. Only opacity 0 gives white, so even the faintest pixel counts as
// opaque.
void bmpUpdateMaskFromAlpha(const TBitmap* image, TBitmap* mask) {
  if (image == nullptr || mask == nullptr || !Is32(*image) || image == mask) return;
  MaskWriter writer(*mask);
  for (int y = 0; y < image->Height(); ++y) {
    const uint8_t* s = image->ScanLine(y);
    writer.SetRow(y, image->Width(), [&](int x) { return s[4 * x + 3] == 0; });
  }
}

// With a mask only its black pixels receive alpha; white ones, other colours and positions outside
// the mask get 0.
void bmpSetAlpha(TBitmap& image, const TBitmap* mask, uint8_t alpha) {
  if (!Is32(image)) return;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      row[4 * x + 3] = mask == nullptr || MaskBlack(*mask, x, y) ? alpha : 0;
  }
}

// Doubtful pixels go the other way from bmpSetAlpha: only white gives 0, so other colours and
// positions outside the mask become opaque.
void bmpAlphaFromMask(TBitmap& image, const TBitmap& mask) {
  if (!Is32(image)) return;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) row[4 * x + 3] = MaskWhite(mask, x, y) ? 0 : 255;
  }
}

// Black under a white mask pixel leaves the background unchanged in the XOR of bmpRenderOnColor. A
// white pixel there inverts the background instead, which is why keepInverted spares it.
void bmpClearMasked(TBitmap& color, const TBitmap& mask, bool keepInverted) {
  if (&color == &mask) return;
  const uint32_t black = color.ColorToRaw(0);
  for (int y = 0; y < color.Height(); ++y) {
    for (int x = 0; x < color.Width(); ++x) {
      if (!MaskWhite(mask, x, y)) continue;
      if (keepInverted && color.PixelColor(x, y) == kWhite) continue;
      color.SetRawPixel(x, y, black);
    }
  }
}

void bmpRenderOnColor(const TBitmap& color, const TBitmap& mask, TBitmap& dest,
                      TColor background) {
  // The assignment below would overwrite the mask before it is read.
  if (&dest == &mask) return;
  dest.Assign(&color);
  // The fill the device would use for the background: the nearest colour it can show.
  TColor fill;
  // A 1-bit bitmap has no nearest shade to offer, so a background other than 0 is taken as white.
  if (dest.PixelFormat() == pf1bit && background != 0)
    fill = kWhite;
  else
    fill = dest.RawToColor(dest.ColorToRaw(ColorToRGB(background) & 0xFFFFFF));
  // (fill AND mask) XOR colour, per colour channel.
  for (int y = 0; y < dest.Height(); ++y) {
    for (int x = 0; x < dest.Width(); ++x) {
      // Outside the mask the invalid colour is cut to 0xFFFFFF, so those pixels act as if masked
      // white. With fill 0x0000FF and a white mask, colour 0 gives 0x0000FF and white gives
      // 0xFFFF00; a black mask pixel leaves the colour as it is.
      const TColor m = MaskPixel(mask, x, y) & 0xFFFFFF;
      const TColor c = dest.PixelColor(x, y);
      dest.SetRawPixel(x, y, dest.ColorToRaw((fill & m) ^ c));
    }
  }
}

// ---- Transparency in 8-bit images ----

void bmpMaskToIndex8(TBitmap& image, const TBitmap& mask, TColor color) {
  if (image.PixelFormat() != pf8bit) return;
  const TColor key = color & 0xFFFFFF;
  // The first matching entry wins, and index 0 is used when the palette lacks the colour. The
  // palette itself is not changed.
  int index = 0;
  for (int i = 0; i < image.PaletteCount(); ++i) {
    if ((image.PaletteEntry(i) & 0xFFFFFF) == key) {
      index = i;
      break;
    }
  }
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (MaskWhite(mask, x, y)) row[x] = static_cast<uint8_t>(index);
  }
}

// The transparent colour always ends up at index 0, whatever index held on entry. An unused entry
// is looked for first, and two colours are merged only when all 256 are in use.
void bmpMakeTransparentIndex8(TBitmap& image, const TBitmap& mask, int& index,
                              TColor transparentColor) {
  if (image.PixelFormat() != pf8bit || image.PaletteCount() == 0 || &image == &mask) return;
  Palette256 p = ReadPalette256(image);
  CountUsage(image, p);
  int f = -1;
  for (int i = 0; i < 256 && f < 0; ++i)
    if (p.Counts[i] == 0) f = i;
  if (f < 0) f = MergeClosestPair(image, p);
  // The free entry's old colour must not block the search below. Setting it to 0 also guarantees
  // that black is present, so the colour chosen for clNone is the smallest absent value from 1
  // upwards: with 0, 1 and 2 present it is 3.
  p.Colors[f] = 0;
  if (transparentColor == clNone) {
    TColor n = 0;
    while (std::find(p.Colors.begin(), p.Colors.end(), n) != p.Colors.end()) ++n;
    transparentColor = n;
  }
  // Entries below f move up one place to make room at index 0, and the pixel loop adds one to the
  // indices below f to match. With f = 3, old indices 0, 1 and 2 become 1, 2 and 3, while 4 and
  // above stay.
  for (int i = f; i > 0; --i) p.Colors[i] = p.Colors[i - 1];
  p.Colors[0] = transparentColor & 0xFFFFFF;
  index = 0;
  WritePalette256(image, p);
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      if (MaskWhite(mask, x, y))
        row[x] = 0;
      else if (row[x] < f)
        ++row[x];
    }
  }
}

// If the colour is already in the palette its entry is reused, and masked pixels then share an
// index with pixels that had this colour before. Otherwise an entry is freed and recoloured, which
// disturbs no other pixel because none uses it by then.
void bmpPutMaskColorIndex8(TBitmap& image, const TBitmap& mask, TColor color) {
  if (image.PixelFormat() != pf8bit || &image == &mask) return;
  const TColor key = color & 0xFFFFFF;
  Palette256 p = ReadPalette256(image);
  int d = -1;
  for (int i = 0; i < 256 && d < 0; ++i)
    if (p.Colors[i] == key) d = i;
  if (d < 0) {
    CountUsage(image, p);
    const auto whites = std::count(p.Colors.begin(), p.Colors.end(), kWhite);
    const auto blacks = std::count(p.Colors.begin(), p.Colors.end(), TColor{0});
    for (int i = 0; i < 256 && d < 0; ++i) {
      if (p.Counts[i] != 0) continue;
      const TColor c = p.Colors[i];
      // The only white or only black entry is passed over even when unused, so that a simple
      // replacement does not remove that colour from the palette.
      if (c == kWhite && whites <= 1) continue;
      if (c == 0 && blacks <= 1) continue;
      d = i;
    }
    if (d < 0) d = MergeClosestPair(image, p);
  }
  p.Colors[d] = key;
  WritePalette256(image, p);
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (MaskWhite(mask, x, y)) row[x] = static_cast<uint8_t>(d);
  }
}

// ---- 32-bit helpers ----

void bmpSplitColor24(const TBitmap& source, TBitmap& color, bool& invertedFound) {
  invertedFound = false;
  if (!Is32(source)) return;
  const int w = source.Width();
  Rows32To24(source, color, [&](int, const uint8_t* s, uint8_t* d) {
    for (int x = 0; x < w; ++x) {
      std::memcpy(d + 3 * x, s + 4 * x, 3);
      if (Load32(s + 4 * x) == kInverted32) invertedFound = true;
    }
  });
}

void bmpSplitColorAlpha(const TBitmap& source, TBitmap& color, TBitmap& alpha, bool& anyNonZero,
                        bool& anyNotOpaque) {
  // Both flags stay false when the arguments are refused or the image is empty. Opacity 128 sets
  // both, 0 sets only anyNotOpaque and 255 only anyNonZero.
  anyNonZero = false;
  anyNotOpaque = false;
  if (!Is32(source) || &alpha == &source || &alpha == &color) return;
  const int w = source.Width(), h = source.Height();
  // alpha is reshaped before the source is read, which is why it may be neither the source nor the
  // colour output.
  MakeFormatSize(alpha, pf24bit, w, h);
  Rows32To24(source, color, [&](int y, const uint8_t* s, uint8_t* d) {
    uint8_t* a = alpha.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      std::memcpy(d + 3 * x, s + 4 * x, 3);
      const uint8_t v = s[4 * x + 3];
      a[3 * x] = a[3 * x + 1] = a[3 * x + 2] = v;
      if (v > 0) anyNonZero = true;
      if (v < 255) anyNotOpaque = true;
    }
  });
}

void bmpJoinColorAlpha(TBitmap& dest, const TBitmap& color, const TBitmap* alpha) {
  if (!Is24(color)) return;
  const int w = color.Width(), h = color.Height();
  const bool alpha24 = alpha != nullptr && Is24(*alpha);
  IntoTarget(dest, &dest == &color || &dest == alpha, [&](TBitmap& out) {
    MakeFormatSize(out, pf32bit, w, h);
    for (int y = 0; y < h; ++y) {
      const uint8_t* c = color.ScanLine(y);
      uint8_t* d = out.ScanLine(y);
      const bool alphaRow = alpha != nullptr && y < alpha->Height();
      const uint8_t* a = alphaRow && alpha24 ? alpha->ScanLine(y) : nullptr;
      for (int x = 0; x < w; ++x) {
        std::memcpy(d + 4 * x, c + 3 * x, 3);
        uint8_t v = 255;
        // Either way the blue channel supplies the opacity. Pixels beyond the edge of a smaller
        // alpha bitmap, or with none given, keep 255.
        if (alphaRow && x < alpha->Width())
          v = a != nullptr ? a[3 * x] : GetBValue(alpha->PixelColor(x, y));
        d[4 * x + 3] = v;
      }
    }
  });
}

void bmpAlphaToGray24(const TBitmap& source, TBitmap& dest) {
  if (!Is32(source)) return;
  const int w = source.Width();
  Rows32To24(source, dest, [&](int, const uint8_t* s, uint8_t* d) {
    for (int x = 0; x < w; ++x) d[3 * x] = s[4 * x + 3];
  });
}

// The white pixels written here are in the form that bmpRestoreInvertedPixels reads, so the marks
// can be put back into a 32-bit image later.
void bmpInvertedPixelsMask(const TBitmap& source, TBitmap& dest, bool& any) {
  any = false;
  if (!Is32(source)) return;
  const int w = source.Width();
  Rows32To24(source, dest, [&](int, const uint8_t* s, uint8_t* d) {
    for (int x = 0; x < w; ++x) {
      const bool inverted = Load32(s + 4 * x) == kInverted32;
      if (inverted) any = true;
      std::memset(d + 3 * x, inverted ? 255 : 0, 3);
    }
  });
}

void bmpRestoreInvertedPixels(TBitmap& gray, TBitmap& dest, int threshold) {
  if (!Is32(dest) || &gray == &dest) return;
  MakeFormatSize(gray, pf24bit, dest.Width(), dest.Height());
  // Comparing the sum of three channels with three times the threshold avoids a division. With
  // threshold 100 the limit is 300, so channels 100, 100 and 101 pass and three times 100 does
  // not.
  const int limit = 3 * threshold;
  for (int y = 0; y < dest.Height(); ++y) {
    const uint8_t* g = gray.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < dest.Width(); ++x)
      if (g[3 * x] + g[3 * x + 1] + g[3 * x + 2] > limit) Store32(d + 4 * x, kInverted32);
  }
}

void bmpSetChannel(TBitmap& dest, TBitmap& gray, int channel) {
  // The 8-bit pixel values are used directly as opacity, without looking at the palette. Other
  // channels and formats are ignored.
  if (channel != ChannelAlpha || !Is32(dest) || gray.PixelFormat() != pf8bit) return;
  gray.SetSize(dest.Width(), dest.Height());
  for (int y = 0; y < dest.Height(); ++y) {
    const uint8_t* g = gray.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < dest.Width(); ++x) {
      d[4 * x + 3] = g[x];
      // A white pixel that has just received opacity 0 would equal the inverted mark, so it is
      // cleared to ordinary transparency.
      if (Load32(d + 4 * x) == kInverted32) Store32(d + 4 * x, 0);
    }
  }
}

// One non-zero opacity byte anywhere is enough to leave the image alone. If all are 0 they are
// taken as unset and become 255, which also turns inverted marks into opaque white.
void bmpOpaqueIfNoAlpha(TBitmap& image) {
  if (!Is32(image)) return;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (row[4 * x + 3] != 0) return;
  }
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) row[4 * x + 3] = 255;
  }
}

// Inverted marks have opacity 0 as well and are cleared with the rest; ClearWhiteTransparent32
// clears only them and leaves other colours of opacity 0 in place.
void bmpClearTransparent32(TBitmap& image) {
  if (!Is32(image)) return;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (row[4 * x + 3] == 0) Store32(row + 4 * x, 0);
  }
}

void ClearWhiteTransparent32(TBitmap& image) {
  if (!Is32(image)) return;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x)
      if (Load32(row + 4 * x) == kInverted32) Store32(row + 4 * x, 0);
  }
}

// ---- Transparency from colours and renderings ----

namespace {

// Pixels of the 32-bit image whose colour bytes equal the key (pixel order) become 0 and, with
// a mask, white in it.
void ColorToTransparent32(TBitmap& image, uint32_t key, TBitmap* mask) {
  // The mask is neither resized nor cleared, so new white pixels add to those already there.
  std::unique_ptr<MaskWriter> writer;
  if (mask) writer = std::make_unique<MaskWriter>(*mask);
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      // The opacity byte is left out of the comparison, so a half-transparent pixel of the key
      // colour matches too.
      if ((Load32(row + 4 * x) & 0xFFFFFF) != key) continue;
      Store32(row + 4 * x, 0);
      if (writer) writer->Set(x, y, true);
    }
  }
}

void ColorToTransparent24(TBitmap& image, TColor color, TBitmap& mask) {
  MaskWriter writer(mask);
  const uint8_t b = GetBValue(color), g = GetGValue(color), r = GetRValue(color);
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x, p += 3) {
      if (p[0] != b || p[1] != g || p[2] != r) continue;
      p[0] = p[1] = p[2] = 0;
      writer.Set(x, y, true);
    }
  }
}

}  // namespace

void bmpColorToTransparent32Mask(TColor color, TBitmap& image, TBitmap& mask) {
  if (color == clNone || !Is32(image) || &image == &mask) return;
  // The key has to be in pixel order to compare with loaded pixels: red as a TColor is 0x0000FF
  // and becomes 0xFF0000.
  ColorToTransparent32(image, SwapRB(ColorToRGB(color) & 0xFFFFFF), &mask);
}

void bmpColorToTransparent32(TBitmap& image, TColor color) {
  if (color == clNone || !Is32(image)) return;
  ColorToTransparent32(image, SwapRB(ColorToRGB(color) & 0xFFFFFF), nullptr);
}

void bmpColorToTransparent(TColor color, TBitmap& image, TBitmap& mask) {
  if (Is32(image)) {
    bmpColorToTransparent32Mask(color, image, mask);
    return;
  }
  if (color == clNone || &image == &mask) return;
  const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
  if (Is24(image)) {
    ColorToTransparent24(image, rgb, mask);
    return;
  }
  if (!HasPixels(image)) return;
  // Other formats are handled in a 24-bit copy, so matching works on full colours and not on raw
  // indices, and the result is blitted back into the image's own format.
  std::unique_ptr<TBitmap> work = bmpCopyTo24(image);
  ColorToTransparent24(*work, rgb, mask);
  image.Canvas()->BitBlt(0, 0, image.Width(), image.Height(), *work->Canvas(), 0, 0, cmSrcCopy);
}

// Takes one picture rendered on black and on white. A pixel that differs let the background
// through, so it turns white in the mask and black in onBlack, which is changed in place. If the
// sizes differ, only the common area is compared and the rest of the mask stays black.
void bmpMaskFromDifference(TBitmap& onBlack, const TBitmap& onWhite, TBitmap& mask) {
  if (!Is24(onBlack) || !Is24(onWhite) || &mask == &onBlack ||
      &mask == &onWhite)
    return;
  mask.SetSize(onBlack.Width(), onBlack.Height());
  MaskWriter writer(mask);
  writer.Fill(false);
  const int w = std::min(onBlack.Width(), onWhite.Width());
  const int h = std::min(onBlack.Height(), onWhite.Height());
  for (int y = 0; y < h; ++y) {
    uint8_t* a = onBlack.ScanLine(y);
    const uint8_t* b = onWhite.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      if (std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) continue;
      std::memset(a + 3 * x, 0, 3);
      writer.Set(x, y, true);
    }
  }
}

// Equal pixels become opaque and differing ones 0. Each pair is read before its result is stored,
// so dest may be either input; if it is b it keeps its size. allEqual speaks only for the area
// common to all three bitmaps.
void bmpMergeEqual32(const TBitmap& a, const TBitmap& b, TBitmap& dest, bool& allEqual) {
  allEqual = false;
  if (!Is32(a) || !Is32(b)) return;
  allEqual = true;
  if (&dest != &b) MakeFormatSize(dest, pf32bit, a.Width(), a.Height());
  const int w = std::min({a.Width(), b.Width(), dest.Width()});
  const int h = std::min({a.Height(), b.Height(), dest.Height()});
  for (int y = 0; y < h; ++y) {
    const uint8_t* pa = a.ScanLine(y);
    const uint8_t* pb = b.ScanLine(y);
    uint8_t* d = dest.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t va = Load32(pa + 4 * x);
      if (va == Load32(pb + 4 * x)) {
        Store32(d + 4 * x, va | 0xFF000000u);
      } else {
        Store32(d + 4 * x, 0);
        allEqual = false;
      }
    }
  }
}

namespace {

// Work bitmaps are drawn in bands of output rows so that their size stays bounded.
constexpr int64_t kMaxWorkBytes = int64_t(48) << 20;

void FillBitmap24(TBitmap& b, uint8_t value) {
  for (int y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), value, size_t(b.Width()) * 3);
}

}  // namespace

// Each output pixel is judged from 8 × 8 samples, drawn once on black and once on white. A width
// or height of 0 takes the picture's own; if the result is still not positive, dest is left empty.
void RenderMetafile32(TGraphic& metafile, TBitmap& dest, int width, int height) {
  const int W = width != 0 ? width : metafile.Width();
  const int H = height != 0 ? height : metafile.Height();
  dest.SetPixelFormat(pf32bit);
  dest.SetSize(std::max(W, 0), std::max(H, 0));
  if (W <= 0 || H <= 0) return;
  const int64_t workW = int64_t(8) * W, workH = int64_t(8) * H;
  const int mw = metafile.Width(), mh = metafile.Height();

  // A picture much smaller than the target is drawn at a moderate size first and enlarged.
  std::unique_ptr<TBitmap> interBlack, interWhite;
  if (mw > 0 && mh > 0 && (workW / mw > 24 || workH / mh > 24)) {
    // With a 16 × 16 picture and a 64 × 64 target the work size is 512, and 512 / 16 = 32 exceeds
    // 24. k is then (1024 / 32) / 12 = 2, so the picture is drawn at 256 × 256 and stretched from
    // there.
    const int64_t k = std::max<int64_t>(1, ((workW + workH) / (int64_t(mh) + mw)) / 12);
    const int iw = static_cast<int>(workW / k), ih = static_cast<int>(workH / k);
    interBlack = std::make_unique<TBitmap>(iw, ih, pf24bit);
    interWhite = std::make_unique<TBitmap>(iw, ih, pf24bit);
    FillBitmap24(*interBlack, 0);
    FillBitmap24(*interWhite, 255);
    metafile.Draw(*interBlack->Canvas(), Rect(0, 0, iw, ih));
    metafile.Draw(*interWhite->Canvas(), Rect(0, 0, iw, ih));
  }

  // One output row needs eight sample rows of 8 × W pixels at three bytes, or 192 × W bytes. For W
  // = 256 that is 49152, so a band holds up to 1024 rows; a band has at least one row however wide
  // the target is.
  const int64_t bytesPerOutputRow = workW * 3 * 8;
  const int bandRows =
      static_cast<int>(std::clamp<int64_t>(kMaxWorkBytes / bytesPerOutputRow, 1, H));
  TBitmap black(static_cast<int>(workW), 8 * bandRows, pf24bit);
  TBitmap white(static_cast<int>(workW), 8 * bandRows, pf24bit);
  for (int top = 0; top < H; top += bandRows) {
    const int rows = std::min(bandRows, H - top);
    // Both backgrounds are laid afresh for each band, since samples left from the previous band
    // would be read as part of the picture.
    FillBitmap24(black, 0);
    FillBitmap24(white, 255);
    // The whole picture placed so that work row 0 is output row `top`'s first sample row.
    const int offset = -8 * top;
    for (int pass = 0; pass < 2; ++pass) {
      TBitmap& work = pass == 0 ? black : white;
      if (interBlack) {
        TBitmap& inter = pass == 0 ? *interBlack : *interWhite;
        work.Canvas()->StretchBlt(0, offset, static_cast<int>(workW), static_cast<int>(workH),
                                  *inter.Canvas(), 0, 0, inter.Width(), inter.Height(),
                                  cmSrcCopy);
      } else {
        metafile.Draw(*work.Canvas(), Rect(0, offset, static_cast<int>(workW),
                                           static_cast<int>(workH) + offset));
      }
    }
    for (int oy = 0; oy < rows; ++oy) {
      uint8_t* d = dest.ScanLine(top + oy);
      for (int ox = 0; ox < W; ++ox) {
        int n = 0;
        int sum[3] = {0, 0, 0};
        for (int sy = 8 * oy; sy < 8 * oy + 8; ++sy) {
          const uint8_t* pb = black.ScanLine(sy) + size_t(24) * ox;
          const uint8_t* pw = white.ScanLine(sy) + size_t(24) * ox;
          for (int i = 0; i < 8; ++i, pb += 3, pw += 3) {
            // A sample that differs between the two drawings shows background and is left out, so
            // the colour is the mean of covered samples alone and is not darkened by partial
            // coverage.
            if (pb[0] != pw[0] || pb[1] != pw[1] || pb[2] != pw[2]) continue;
            ++n;
            sum[0] += pb[0];
            sum[1] += pb[1];
            sum[2] += pb[2];
          }
        }
        uint32_t v = 0;
        if (n > 0) {
          // Coverage is scaled by four: 32 of 64 samples give 128 and 63 give 252. Full coverage
          // would give 256, which does not fit the byte, so it is set to 255.
          const uint32_t alpha = n == 64 ? 255 : 4 * n;
          v = uint32_t(sum[0] / n) | (uint32_t(sum[1] / n) << 8) | (uint32_t(sum[2] / n) << 16) |
              (alpha << 24);
        }
        Store32(d + 4 * ox, v);
      }
    }
  }
}
