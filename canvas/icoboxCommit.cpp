// Tool commits: the pixel kernels that paint point sets and coverage maps with the pixel
// styles, gradient, "Paint Over" and the channel locks; the flood fill; flip, rotate, drop
// shadow and smooth.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/icobox.h"
#include "canvas/ShapeMasks.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/Effects.h"
#include "raster/Gradient.h"
#include "raster/MaskAlpha.h"
#include "raster/Primitives.h"
#include "raster/Transform.h"

namespace {

// Real colours are plain 24-bit values. The two pseudo values share the int32_t parameter with
// them, so they must be tested for before a colour is masked with 0xFFFFFF.
bool IsPseudo(int32_t c) { return c == ColorTransparent || c == ColorInverted; }

uint32_t* Row32(TBitmap& b, int y) { return reinterpret_cast<uint32_t*>(b.ScanLine(y)); }

// The last index from X (a match) up to Last of the run of byte V; eight bytes a step.
int RunEnd8(const uint8_t* m, int x, int last, uint8_t v) {
  const uint64_t vv = v * 0x0101010101010101ull;
  // The load covers x + 1 to x + 8, so this bound keeps it inside the range. With x = 0 and last =
  // 7 no block is read and the byte loop does the rest.
  while (x + 8 <= last) {
    uint64_t q;
    std::memcpy(&q, m + x + 1, sizeof q);
    if (q != vv) break;
    x += 8;
  }
  while (x < last && m[x + 1] == v) ++x;
  return x;
}

// Blocks of eight, which the compiler turns into vector code.
void FillRun32(uint32_t* __restrict d, int n, uint32_t v) {
  int x = 0;
  for (; x + 8 <= n; x += 8)
    for (int i = 0; i < 8; ++i) d[x + i] = v;
  for (; x < n; ++x) d[x] = v;
}

// Writes mask pixels white or black without a palette search per pixel; 1-bit rows directly.
class MaskWriter {
public:
  // A null or empty mask is kept as null, which turns each setter into a no-op, so the kernels
  // need no mask test of their own.
  explicit MaskWriter(TBitmap* mask)
      : mask_(mask && !mask->Empty() ? mask : nullptr),
        white_(mask_ ? mask_->ColorToRaw(0xFFFFFF) : 0),
        black_(mask_ ? mask_->ColorToRaw(0) : 0),
        oneBit_(mask_ && mask_->PixelFormat() == pf1bit) {}
  void Set(int x, int y, bool white) {
    if (!mask_ || x < 0 || y < 0 || x >= mask_->Width() || y >= mask_->Height()) return;
    if (oneBit_) {
      // The row pointer is fetched again when y changes, so the mask's buffer must stay in place
      // while a writer is in use. The start value -1 cannot match, as negative rows are rejected
      // above.
      if (y != rowY_) {
        row_ = mask_->ScanLine(y);
        rowY_ = y;
      }
      // The leftmost pixel is the top bit: x = 10 is byte 1, bit 0x80 >> 2 = 0x20. The bit to
      // write follows from the raw value of white or black, so either palette order works.
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if ((white ? white_ : black_) != 0)
        row_[x >> 3] |= bit;
      else
        row_[x >> 3] &= static_cast<uint8_t>(~bit);
      return;
    }
    mask_->SetRawPixel(x, y, white ? white_ : black_);
  }
  void SetColor(int x, int y, TColor c) { Set(x, y, c != 0); }
  // Pixels from..to (inclusive) of row y, inside the mask.
  void SetRun(int from, int to, int y, bool white) {
    if (!mask_ || y < 0 || y >= mask_->Height()) return;
    from = std::max(from, 0);
    to = std::min(to, mask_->Width() - 1);
    // A run of 17 or more pixels loses at most 14 to the two alignment loops, so at least one
    // whole byte is left for memset. For 3..30 the loops write 3..7 and 24..30, and memset fills
    // the two bytes of 8..23.
    if (!oneBit_ || to - from < 16) {
      for (int x = from; x <= to; ++x) Set(x, y, white);
      return;
    }
    while (from & 7) Set(from++, y, white);
    while ((to & 7) != 7) Set(to--, y, white);
    uint8_t* row = mask_->ScanLine(y);
    std::memset(row + (from >> 3), (white ? white_ : black_) != 0 ? 0xFF : 0x00,
                static_cast<size_t>((to - from + 1) >> 3));
  }

private:
  // Must stay the first member: members are initialised in declaration order, and the ones below
  // are computed from mask_.
  TBitmap* mask_;
  uint32_t white_, black_;
  bool oneBit_;
  uint8_t* row_ = nullptr;
  int rowY_ = -1;
};

bool Inside(const TBitmap& b, int x, int y) {
  return x >= 0 && y >= 0 && x < b.Width() && y < b.Height();
}

}  // namespace

// ---- Colours, styles and helpers ----

TSplitColor SplitPseudoColor(int32_t Colour) {
  // The values are image colour, mask colour and 32-bit pixel, the last unused here. A white mask
  // marks a pseudo colour, and the image colour tells the two apart: black is transparent, white
  // is inverted. GetMaskedPixel reads the pair back by the same rule.
  if (Colour == ColorTransparent) return {0x000000, 0xFFFFFF, 0};
  if (Colour == ColorInverted) return {0xFFFFFF, 0xFFFFFF, 0};
  return {static_cast<TColor>(Colour) & 0xFFFFFF, 0x000000, 0};
}

TSplitColor SplitPseudoColor32(int32_t Colour, uint8_t Alpha) {
  if (Colour == ColorTransparent) return {0, 0xFFFFFF, 0};
  // An inverted pixel of a 32-bit image is stored as 0x00FFFFFF.
  if (Colour == ColorInverted) return {0xFFFFFF, 0xFFFFFF, 0x00FFFFFF};
  const TColor c = static_cast<TColor>(Colour) & 0xFFFFFF;
  // TColor has red in the low byte and the pixel has blue there, hence the swap. Colour 0x0000FF
  // with alpha 128 becomes 0x80FF0000. A real colour with alpha 0 gets the white mask of a
  // transparent pixel.
  return {c, Alpha > 0 ? 0x000000u : 0xFFFFFFu, SwapRedBlue24(c) | (uint32_t(Alpha) << 24)};
}

void SplitColorPair32(int32_t Paint, int32_t Other, uint8_t PaintAlpha, uint8_t OtherAlpha,
                      bool Gradient, TSplitColor& PaintOut, TSplitColor& OtherOut) {
  PaintOut = SplitPseudoColor32(Paint, PaintAlpha);
  OtherOut = SplitPseudoColor32(Other, OtherAlpha);
  if (!Gradient) return;
  // For a gradient the transparent end takes the RGB of the other end with alpha 0, so that only
  // the alpha fades and the colour does not drift towards black. Against 0xFFFF0000 it becomes
  // 0x00FF0000.
  auto fade = [](TSplitColor& transparent, const TSplitColor& colour) {
    transparent.Image = colour.Image;
    transparent.Pixel = colour.Pixel & 0xFFFFFF;
    transparent.Mask = 0;
  };
  if (Paint == ColorTransparent && !IsPseudo(Other)) fade(PaintOut, OtherOut);
  else if (Other == ColorTransparent && !IsPseudo(Paint)) fade(OtherOut, PaintOut);
}

// Styles 1, 4 and 5 count from the stroke's origin through Dx and Dy, so they move with the
// stroke. Styles 2 and 3 are complementary checkerboards fixed to X + Y, with K correcting for a
// buffer that starts elsewhere. The & 1 tests also hold for negative offsets, left of or above the
// origin.
bool PixelStyleAllows(int Style, int X, int Y, int K, int Dy, int Dx) {
  switch (Style) {
    case 1: return ((Dx + Dy) & 1) == 0;
    case 2: return ((X + Y + K) & 1) == 1;
    case 3: return ((X + Y + K) & 1) == 0;
    case 4: return (Dy & 1) == 0;
    case 5: return (Dx & 1) == 0;
    default: return true;
  }
}

// Right and Bottom are the last covered column and row, not one past them: a single point at (4,
// 7) gives {4, 7, 4, 7}. An empty list gives a default rect.
TRect PointsBounds(const TListPoint& Points) {
  if (Points.Count() == 0) return TRect{};
  const TPoint* p = Points.Items();
  TRect r{p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (int i = 1; i < Points.Count(); ++i) {
    r.Left = std::min(r.Left, p[i].X);
    r.Top = std::min(r.Top, p[i].Y);
    r.Right = std::max(r.Right, p[i].X);
    r.Bottom = std::max(r.Bottom, p[i].Y);
  }
  return r;
}

int32_t GetMaskedPixel(const TBitmap& Image, const TBitmap* Mask, TPoint P) {
  if (!Inside(Image, P.X, P.Y)) return ColorNoneValue;
  const TColor c = Image.PixelColor(P.X, P.Y);
  // A missing mask, or one too small to reach P, counts as opaque, and the image colour is
  // returned.
  if (!Mask || !Inside(*Mask, P.X, P.Y) || Mask->PixelColor(P.X, P.Y) == 0)
    return static_cast<int32_t>(c);
  return c == 0xFFFFFF ? ColorInverted : ColorTransparent;
}

// ---- 32-bit painting rule ----

namespace {
// With the colour locked, a pixel of alpha 0 stays as it is, since it has no visible colour to
// keep. Otherwise only the alpha changes: 0x80112233 under a result of 0xFF445566 becomes
// 0xFF112233. With the alpha locked instead it becomes 0x80445566.
uint32_t ApplyLocks(bool lockRGB, bool lockAlpha, uint32_t result, uint32_t existing) {
  if (lockRGB) return (existing >> 24) == 0 ? existing : (existing & 0xFFFFFF) | (result & 0xFF000000u);
  if (lockAlpha) return (result & 0xFFFFFF) | (existing & 0xFF000000u);
  return result;
}
}  // namespace

uint32_t TibDrawBox::BlendPixel32(uint32_t Paint, uint32_t Existing) const {
  // Paint of alpha 0 is stored as it is, even with PaintOver, because composing it would leave the
  // pixel unchanged and nothing could be erased. In a gradient alpha 0 is just one end of a fade,
  // so there it is composed.
  const uint32_t r = ((Paint >> 24) > 0 || UseGradient) && PaintOver
                         ? ComposePixelRect(Paint, Existing)
                         : Paint;
  return ApplyLocks(LockRGB, LockAlpha, r, Existing);
}

uint32_t TibDrawBox::BlendPixel32Coverage(uint8_t Coverage, uint32_t Paint,
                                          uint32_t Existing) const {
  uint32_t r;
  if ((Paint >> 24) > 0 || UseGradient) {
    // Coverage scales the paint's alpha: alpha 200 at coverage 128 gives 200 * 128 / 255 = 100.
    const uint32_t p = (Paint & 0xFFFFFF) | (((Paint >> 24) * Coverage / 255) << 24);
    r = PaintOver ? ComposePixelRect(p, Existing) : p;
  } else {
    // Transparent paint erases in proportion to the coverage, keeping the RGB: an opaque pixel at
    // coverage 64 is left with alpha 255 * 191 / 255 = 191.
    r = (Existing & 0xFFFFFF) | (((Existing >> 24) * (255u - Coverage) / 255) << 24);
  }
  return ApplyLocks(LockRGB, LockAlpha, r, Existing);
}

// ---- Gradient ----

bool TibDrawBox::GradientInUse(int32_t Paint, int32_t Other, bool Indexed) const {
  // SetUpGradient dereferences Gradient without a test, so callers must get true from here first.
  if (!UseGradient || !Gradient || Gradient->GradientType == 0) return false;
  if (Paint == ColorInverted || Other == ColorInverted) return false;
  // An image without alpha per pixel cannot show a fade to transparent, so such a pair is painted
  // in the plain paint colour instead.
  if (Indexed && (Paint == ColorTransparent || Other == ColorTransparent)) return false;
  return true;
}

void TibDrawBox::SetUpGradient(const TRect& R, uint32_t Stop0, uint32_t Stop1) {
  // Only the first and last stops are replaced; stops between them keep their colours. Lists that
  // are too short are padded first, so that both Put calls have an entry to write. Prepare runs
  // last, once rect, colours and positions are all in place.
  Gradient->Rect = R;
  while (Gradient->Colors.Count() < 2) Gradient->Colors.Add(0);
  while (Gradient->Positions.Count() < Gradient->Colors.Count())
    Gradient->Positions.Add(Gradient->Positions.Count() == 0 ? 0 : 255);
  Gradient->Colors.Put(0, static_cast<int32_t>(Stop0));
  Gradient->Colors.Put(Gradient->Colors.Count() - 1, static_cast<int32_t>(Stop1));
  Gradient->Prepare();
}

// ---- Point kernels ----

void TibDrawBox::PaintPoints(TBitmap& Target, TBitmap* TargetMask, int32_t Paint, int32_t Other,
                             const TRect& GradientRect, TPoint Origin) {
  const TSplitColor paint = SplitPseudoColor(Paint), other = SplitPseudoColor(Other);
  const bool gradient = GradientInUse(Paint, Other, true);
  // The stops are TColor values here and 32-bit pixels in PaintPoints32, so what GetColorAt
  // returns must be read in the format its kernel passed in.
  if (gradient) SetUpGradient(GradientRect, paint.Image, other.Image);
  // Converted once, as the plain colour is the same for each point; a gradient needs a conversion
  // per pixel.
  const uint32_t raw = Target.ColorToRaw(paint.Image);
  MaskWriter mask(TargetMask);
  const TPoint* p = StrokePoints.Items();
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const int x = p[i].X, y = p[i].Y;
    if (!Inside(Target, x, y) || !PixelStyleAllows(PixelStyle, x, y, 0, y - Origin.Y, x - Origin.X))
      continue;
    Target.SetRawPixel(x, y,
                       gradient ? Target.ColorToRaw(Gradient->GetColorAt(x, y) & 0xFFFFFF) : raw);
    mask.SetColor(x, y, paint.Mask);
  }
}

void TibDrawBox::PaintPoints32(TBitmap& Target, TBitmap* TargetMask, int32_t Paint,
                               uint8_t PaintAlpha, int32_t Other, uint8_t OtherAlpha,
                               const TRect& GradientRect, TPoint Origin) {
  const bool gradient = GradientInUse(Paint, Other, false);
  TSplitColor paint, other;
  // The split has to know whether a gradient is in use, because that changes the transparent end
  // of the pair.
  SplitColorPair32(Paint, Other, PaintAlpha, OtherAlpha, gradient, paint, other);
  if (gradient) SetUpGradient(GradientRect, paint.Pixel, other.Pixel);
  MaskWriter mask(TargetMask);
  // StrokeCoverage runs parallel to StrokePoints by index. An empty list means a hard stroke, and
  // points beyond its end count as fully covered.
  const bool coverage = StrokeCoverage.Count() > 0;
  const TPoint* p = StrokePoints.Items();
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const int x = p[i].X, y = p[i].Y;
    if (!Inside(Target, x, y) || !PixelStyleAllows(PixelStyle, x, y, 0, y - Origin.Y, x - Origin.X))
      continue;
    const uint32_t colour = gradient ? uint32_t(Gradient->GetColorAt(x, y)) : paint.Pixel;
    // A reference, because the old pixel is both blended with and overwritten. A point listed
    // twice is therefore blended twice, which shows with half-transparent paint and PaintOver.
    uint32_t& px = Row32(Target, y)[x];
    const uint8_t c = coverage && i < StrokeCoverage.Count() ? StrokeCoverage.Get(i) : 255;
    px = coverage ? BlendPixel32Coverage(c, colour, px) : BlendPixel32(colour, px);
    // The mask follows the blended result, not the paint: it is white where the whole pixel is 0
    // and black elsewhere.
    mask.Set(x, y, px == 0);
  }
}

void TibDrawBox::ReplacePoints(TBitmap& Target, TBitmap* TargetMask, int32_t Paint,
                               int32_t Other, TPoint Origin) {
  const TSplitColor other = SplitPseudoColor(Other);
  const uint32_t raw = Target.ColorToRaw(other.Image);
  // Pseudo values must be compared whole, as GetMaskedPixel returns them; real colours lose any
  // bits above the 24 of the RGB.
  const int32_t want = IsPseudo(Paint) ? Paint : Paint & 0xFFFFFF;
  MaskWriter mask(TargetMask);
  const TPoint* p = StrokePoints.Items();
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const int x = p[i].X, y = p[i].Y;
    if (!Inside(Target, x, y) || GetMaskedPixel(Target, TargetMask, p[i]) != want ||
        !PixelStyleAllows(PixelStyle, x, y, 0, y - Origin.Y, x - Origin.X))
      continue;
    Target.SetRawPixel(x, y, raw);
    mask.SetColor(x, y, other.Mask);
  }
}

void TibDrawBox::ReplacePoints32(TBitmap& Target, TBitmap* TargetMask, int32_t Paint,
                                 uint8_t PaintAlpha, int32_t Other, uint8_t OtherAlpha,
                                 TPoint Origin) {
  const TSplitColor paint = SplitPseudoColor32(Paint, PaintAlpha);
  const TSplitColor other = SplitPseudoColor32(Other, OtherAlpha);
  MaskWriter mask(TargetMask);
  const TPoint* p = StrokePoints.Items();
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const int x = p[i].X, y = p[i].Y;
    if (!Inside(Target, x, y) || !PixelStyleAllows(PixelStyle, x, y, 0, y - Origin.Y, x - Origin.X))
      continue;
    uint32_t& px = Row32(Target, y)[x];
    // Two pixels of alpha 0 match whatever their RGB, so 0x00FFFFFF is replaced when 0x00000000 is
    // wanted. Other pixels must agree in all 32 bits, alpha included.
    if (px != paint.Pixel && !((px >> 24) == 0 && (paint.Pixel >> 24) == 0)) continue;
    px = other.Pixel;
    mask.SetColor(x, y, other.Mask);
  }
}

void TibDrawBox::FillPoints(TBitmap& Target, TBitmap* TargetMask, int32_t Other) {
  const TSplitColor other = SplitPseudoColor(Other);
  const uint32_t raw = Target.ColorToRaw(other.Image);
  MaskWriter mask(TargetMask);
  // Neither the old colour nor the pixel style is consulted, unlike in ReplacePoints: each listed
  // point inside the image is overwritten.
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const TPoint q = StrokePoints.Get(i);
    if (!Inside(Target, q.X, q.Y)) continue;
    Target.SetRawPixel(q.X, q.Y, raw);
    mask.SetColor(q.X, q.Y, other.Mask);
  }
}

void TibDrawBox::FillPoints32(TBitmap& Target, TBitmap* TargetMask, int32_t Other,
                              uint8_t OtherAlpha) {
  const TSplitColor other = SplitPseudoColor32(Other, OtherAlpha);
  MaskWriter mask(TargetMask);
  for (int i = 0; i < StrokePoints.Count(); ++i) {
    const TPoint q = StrokePoints.Get(i);
    if (!Inside(Target, q.X, q.Y)) continue;
    // The pixel is stored directly, so PaintOver and the channel locks have no effect here.
    Row32(Target, q.Y)[q.X] = other.Pixel;
    mask.SetColor(q.X, q.Y, other.Mask);
  }
}

void TibDrawBox::PlotPixel(TBitmap& Target, int32_t Paint, uint8_t PaintAlpha, const TRect& R,
                           TBitmap* TargetMask, int K) {
  const int x = R.Left, y = R.Top;
  if (!Inside(Target, x, y)) return;
  // Styles 1, 4 and 5 count from the start of the stroke, and a lone pixel is that start, so they
  // would accept it anyway. Only the two fixed checkerboards can refuse it.
  if ((PixelStyle == 2 || PixelStyle == 3) && !PixelStyleAllows(PixelStyle, x, y, K, 0, 0)) return;
  MaskWriter mask(TargetMask);
  if (Target.PixelFormat() == pf32bit) {
    uint32_t& px = Row32(Target, y)[x];
    const uint32_t existing = px;
    uint32_t v = SplitPseudoColor32(Paint, PaintAlpha).Pixel;
    // The locks are applied in turn, both against the old pixel. With the colour locked,
    // 0x80445566 over 0xFF112233 gives 0x80112233; with both locks the old pixel comes out
    // unchanged.
    if (LockRGB) v = existing == 0 ? (v & 0xFF000000u) : (existing & 0xFFFFFF) | (v & 0xFF000000u);
    if (LockAlpha) v = existing == 0 ? (v & 0xFFFFFF) : (v & 0xFFFFFF) | (existing & 0xFF000000u);
    px = v;
    mask.Set(x, y, v == 0);
    return;
  }
  const TSplitColor paint = SplitPseudoColor(Paint);
  Target.SetRawPixel(x, y, Target.ColorToRaw(paint.Image));
  mask.SetColor(x, y, paint.Mask);
}

// Paints through an 8-bit map of coverage. Map position plus TargetOffset is the target pixel, and
// adding MapOffset to that gives the image pixel beneath. GradientRect, inclusive and in map
// coordinates, both spans the gradient and limits the area painted. The map is altered: pixels
// that the style refuses are set to 0.
void TibDrawBox::PaintCoverageMap(TBitmap& Map, TBitmap& Target, TPoint MapOffset, int32_t Paint,
                                  int32_t Other, uint8_t PaintAlpha, uint8_t OtherAlpha,
                                  TRect GradientRect, TPoint TargetOffset, TBitmap* TargetMask) {
  if (Map.Empty() || Map.PixelFormat() != pf8bit) return;
  // The format is taken from the image even when Target is another bitmap, so a preview splits its
  // colours as the commit will.
  const bool is32 = Image && GetImage()->PixelFormat() == pf32bit;
  const bool gradient = GradientInUse(Paint, Other, !is32);
  TSplitColor paint, other;
  if (is32) {
    SplitColorPair32(Paint, Other, PaintAlpha, OtherAlpha, gradient, paint, other);
  } else {
    paint = SplitPseudoColor(Paint);
    other = SplitPseudoColor(Other);
  }
  const int mw = Map.Width(), mh = Map.Height();
  // A Top of -1 asks for the bounds of the non-zero coverage. The rect starts inside out, so the
  // first covered pixel sets all four sides, and a Right still at -1 means that the map is empty
  // and there is nothing to paint.
  if (GradientRect.Top == -1) {
    TRect b{mw, mh, -1, -1};
    for (int i = 0; i < mh; ++i) {
      const uint8_t* m = Map.ScanLine(i);
      for (int j = 0; j < mw; ++j)
        if (m[j]) {
          b.Left = std::min(b.Left, j);
          b.Right = std::max(b.Right, j);
          b.Top = std::min(b.Top, i);
          b.Bottom = std::max(b.Bottom, i);
        }
    }
    if (b.Right < 0) return;
    GradientRect = b;
  }
  if (gradient) SetUpGradient(GradientRect, is32 ? paint.Pixel : paint.Image,
                              is32 ? other.Pixel : other.Image);
  // Keeps styles 2 and 3 in step between preview and commit. For a shape at (3, 4) the preview
  // passes that as MapOffset and the commit as TargetOffset, and both give k = 7.
  const int k = MapOffset.X + MapOffset.Y + TargetOffset.X + TargetOffset.Y;
  const int left = std::max(0, GradientRect.Left), right = std::min(mw - 1, GradientRect.Right);
  const int top = std::max(0, GradientRect.Top), bottom = std::min(mh - 1, GradientRect.Bottom);
  MaskWriter mask(TargetMask);
  const TPixelFormat format = Target.PixelFormat();
  const uint32_t raw = format == pf32bit ? 0 : Target.ColorToRaw(paint.Image);
  const bool readImage = Mode != 0 || &Target == GetImage();
  const bool styled = PixelStyle != 0;
  // Full coverage without blending or locks is the paint colour itself.
  const bool plainPaint = !PaintOver && !LockRGB && !LockAlpha;
  for (int i = bottom; i >= top; --i) {
    uint8_t* m = Map.ScanLine(i);
    const int ty = i + TargetOffset.Y;
    if (ty < 0 || ty >= Target.Height()) continue;
    uint32_t* t32 = format == pf32bit ? Row32(Target, ty) : nullptr;
    const uint32_t* under = nullptr;
    const int uy = ty + MapOffset.Y;
    if (t32 && readImage && is32 && uy >= 0 && uy < GetImage()->Height()) under = Row32(*GetImage(), uy);
    // The fast path needs one colour for the whole run and no dependence on the old pixel. Paint
    // of alpha 0 is excluded because erasing keeps the old RGB, and so has to read it.
    const bool runs = t32 && !styled && !gradient && plainPaint && (paint.Pixel >> 24) != 0 &&
                      &Target == GetImage();
    for (int j = left; j <= right; ++j) {
      if (m[j] == 0) continue;
      if (runs && m[j] == 255) {
        // A run of full coverage is the paint colour.
        const int end = RunEnd8(m, j, right, 255);
        // The run is measured in map columns and then shifted and clipped to the target. j moves
        // to the run's end even when all of it falls outside, and the loop's own step goes past
        // it.
        const int from = std::max(j + TargetOffset.X, 0);
        const int to = std::min(end + TargetOffset.X, Target.Width() - 1);
        if (from <= to) {
          FillRun32(t32 + from, to - from + 1, paint.Pixel);
          mask.SetRun(from, to, ty, paint.Pixel == 0);
        }
        j = end;
        continue;
      }
      if (styled && !PixelStyleAllows(PixelStyle, j, i, k, i, j)) {
        // Refused: not covered, so that a shown shape leaves the image there.
        m[j] = 0;
        continue;
      }
      const int tx = j + TargetOffset.X;
      if (tx < 0 || tx >= Target.Width()) continue;
      if (t32) {
        const int ux = tx + MapOffset.X;
        // A separate target such as the preview's float image does not hold the picture, so the
        // blend reads the image pixel beneath it, or 0 where there is none.
        const uint32_t existing =
            &Target == GetImage() ? t32[tx]
            : (under && ux >= 0 && ux < GetImage()->Width()) ? under[ux] : 0;
        const uint32_t colour = gradient ? uint32_t(Gradient->GetColorAt(j, i)) : paint.Pixel;
        // Gives what BlendPixel32Coverage would: at coverage 255 the alpha is unchanged, and
        // without PaintOver or locks nothing else touches the colour.
        const uint32_t v = m[j] == 255 && plainPaint && (colour >> 24) != 0
                               ? colour
                               : BlendPixel32Coverage(m[j], colour, existing);
        t32[tx] = v;
        mask.Set(tx, ty, v == 0);
      } else {
        // Without alpha per pixel there is no partial coverage: any non-zero map value paints the
        // full colour.
        Target.SetRawPixel(tx, ty, gradient ? Target.ColorToRaw(Gradient->GetColorAt(j, i) & 0xFFFFFF)
                                            : raw);
        mask.SetColor(tx, ty, paint.Mask);
      }
    }
  }
}

// ---- Commits ----

void TibDrawBox::GetStrokeColors(TShiftState Shift, int32_t& Paint, int32_t& Other,
                                 uint8_t& PaintAlpha, uint8_t& OtherAlpha) const {
  // The right button swaps the two colours together with their alphas, so each alpha stays with
  // its colour.
  const bool right = (Shift & ssRight) != 0;
  Paint = right ? ColorB : ColorA;
  Other = right ? ColorA : ColorB;
  PaintAlpha = right ? AlphaB : AlphaA;
  OtherAlpha = right ? AlphaA : AlphaB;
}

void TibDrawBox::CommitStroke(const char* Caption, TShiftState Shift, TPoint Origin,
                              const TRect& GradientRect) {
  // An empty stroke returns before SaveUndo, so it leaves no undo step. The undo state must be
  // saved before the kernels change any pixel.
  if (StrokePoints.Count() == 0 || !HasImage()) return;
  SaveUndo(Caption);
  int32_t paint, other;
  uint8_t paintAlpha, otherAlpha;
  GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
  if (Is32())
    PaintPoints32(*GetImage(), EditedMask(), paint, paintAlpha, other, otherAlpha, GradientRect, Origin);
  else
    PaintPoints(*GetImage(), EditedMask(), paint, other, GradientRect, Origin);
  // Both lists are cleared together: coverage left over from this stroke would be matched by index
  // to the points of the next one.
  StrokePoints.Clear();
  StrokeCoverage.Clear();
}

namespace {
TPoint FirstOr(const TListPoint& points) {
  return points.Count() > 0 ? points.Get(0) : TPoint{};
}
// ImageRect ends one past the last pixel, while gradient rects include it: a width of 16 gives a
// Right of 15.
TRect Inclusive(const TRect& r) { return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1}; }
}  // namespace

void TibDrawBox::CommitPen(TShiftState Shift) {
  // The first control point is the origin from which the pixel styles count.
  CommitStroke("Pen", Shift, FirstOr(ControlPoints), Inclusive(ImageRect));
  ControlPoints.Clear();
}

void TibDrawBox::CommitSpray(TShiftState Shift) {
  // Shift spans the gradient over the sprayed points instead of the image. The bounds have to be
  // taken before CommitStroke, which clears the points.
  const TRect gradient = (Shift & ssShift) ? PointsBounds(StrokePoints) : Inclusive(ImageRect);
  CommitStroke("Spray", Shift, FirstOr(ControlPoints), gradient);
  ControlPoints.Clear();
}

void TibDrawBox::CommitColorReplace(TShiftState Shift) {
  if (StrokePoints.Count() > 0 && HasImage()) {
    SaveUndo("Color replace");
    int32_t paint, other;
    uint8_t paintAlpha, otherAlpha;
    GetStrokeColors(Shift, paint, other, paintAlpha, otherAlpha);
    const TPoint origin = FirstOr(ControlPoints);
    // With Shift all the stroke's points get the other colour; without it only those that match
    // the paint colour do.
    const bool fill = (Shift & ssShift) != 0;
    if (Is32()) {
      if (fill)
        FillPoints32(*GetImage(), EditedMask(), other, otherAlpha);
      else
        ReplacePoints32(*GetImage(), EditedMask(), paint, paintAlpha, other, otherAlpha, origin);
    } else if (fill) {
      FillPoints(*GetImage(), EditedMask(), other);
    } else {
      ReplacePoints(*GetImage(), EditedMask(), paint, other, origin);
    }
    StrokePoints.Clear();
    StrokeCoverage.Clear();
  }
  // Outside the test, so that the control points are dropped even when there was nothing to
  // replace.
  ControlPoints.Clear();
}

namespace {
// The origin and gradient rect of the geometric strokes.
void GeometryFrames(const TListPoint& points, const TRect& image, TShiftState shift,
                    TPoint& origin, TRect& gradient) {
  const TRect b = PointsBounds(points);
  origin = TPoint{b.Left, b.Top};
  // The reverse of the spray: geometric strokes span their own bounds by default and the whole
  // image with Shift.
  gradient = (shift & ssShift) ? TRect{image.Left, image.Top, image.Right - 1, image.Bottom - 1} : b;
}
}  // namespace

void TibDrawBox::CommitGeometry(const char* Caption, TShiftState Shift,
                                const std::function<void(bool)>& Points) {
  // The callback appends to these lists, so leftovers must go first. Its result is measured before
  // CommitStroke, which consumes the points.
  StrokePoints.Clear();
  StrokeCoverage.Clear();
  // Smoothing is limited to 32-bit images because its partial coverage is stored as alpha.
  Points(SmoothLines && Is32());
  TPoint origin;
  TRect gradient;
  GeometryFrames(StrokePoints, ImageRect, Shift, origin, gradient);
  CommitStroke(Caption, Shift, origin, gradient);
}

void TibDrawBox::CommitLine(TPoint From, TPoint To, TShiftState Shift) {
  CommitGeometry("Line", Shift, [&](bool smooth) {
    // Widths other than 1 also take the AA routine, with smooth passed as false when smoothing is
    // off; the plain routine has no width parameter.
    if (smooth || LineWidth != 1.0)
      AALinePoints(From, To, ImageRect, StrokePoints, StrokeCoverage, LineWidth, smooth);
    else
      LinePointsClipped(From, To, ImageRect, StrokePoints);
  });
}

void TibDrawBox::CommitSmoothEllipse(TPoint From, TPoint To, TShiftState Shift) {
  CommitGeometry("Line", Shift, [&](bool smooth) {
    AAEllipsePoints(From, To, ImageRect, StrokePoints, StrokeCoverage, LineWidth, smooth, false);
  });
}

void TibDrawBox::CommitCurve(const TListPoint& Control, TShiftState Shift) {
  CommitGeometry("Curve", Shift, [&](bool smooth) {
    if (smooth || LineWidth != 1.0)
      AABezierPoints(Control, ImageRect, StrokePoints, StrokeCoverage, LineWidth, smooth,
                     WorkBitmap.get());
    else
      BezierPoints(Control, ImageRect, StrokePoints, WorkBitmap.get());
  });
}

void TibDrawBox::CommitArc(const TListPoint& Control, TShiftState Shift) {
  CommitGeometry("Arc", Shift, [&](bool smooth) {
    if (smooth || LineWidth != 1.0)
      AACurvePoints(Control, ImageRect, StrokePoints, StrokeCoverage, LineWidth, smooth);
    else
      CurvePoints(Control, ImageRect, StrokePoints);
  });
}

namespace {

// The shape of a drawing mode in white on the 8-bit work bitmap, in the rect (0, 0, w, h).
void DrawShape(TBitmap& work, int mode, const TRect& R, bool is32, bool smooth, double width) {
  const bool wide = width != 1.0;
  TCanvas& canvas = *work.Canvas();
  canvas.Pen.Color = 0xFFFFFF;
  canvas.Pen.Width = 1;
  canvas.Pen.Style = psSolid;
  canvas.Brush.Color = 0xFFFFFF;
  auto outline = [&] { canvas.Brush.Style = bsClear; };
  auto filled = [&] { canvas.Brush.Style = bsSolid; };
  switch (mode) {
    case 10:
      // The AA routine takes the line width, while the canvas pen stays at 1. That is why a wide
      // outline goes this way on any image format.
      if (is32 || wide) {
        AARectMask(work, R, smooth, width);
      } else {
        outline();
        canvas.Rectangle(R);
      }
      break;
    case 11:
      filled();
      canvas.FillRect(R);
      break;
    case 12:
      if (smooth) {
        AAEllipse(work, R, smooth, width, false);
      } else {
        // The ready-made outline of the circles file for this size, else the platform's.
        if (!LoadShapeMask(work, false)) {
          outline();
          canvas.Ellipse(R);
        }
        // The thickening step takes a whole number. In the default rounding mode nearbyint sends
        // halves to the even neighbour, so a width of 2.5 becomes 2 and 3.5 becomes 4.
        if (wide) bmpThickenOutline8(work, static_cast<int32_t>(std::nearbyint(width)), 0, 0xFFFFFF);
      }
      break;
    case 13:
      if (is32 && (smooth || wide)) {
        AAEllipse(work, R, smooth, width, true);
      } else if (!LoadShapeMask(work, true)) {
        filled();
        canvas.Ellipse(R);
      }
      break;
    case 14:
      if (is32 || wide) {
        AARoundRect(work, R, smooth, width, false);
      } else {
        outline();
        DrawRoundRect(canvas, R);
      }
      break;
    case 15:
      if (smooth) {
        AARoundRect(work, R, smooth, width, true);
      } else {
        filled();
        DrawRoundRect(canvas, R);
      }
      break;
    default: break;
  }
  // The outline modes leave the brush clear, so it is set back to solid for whoever draws on this
  // canvas next.
  canvas.Brush.Style = bsSolid;
}

}  // namespace

void TibDrawBox::CommitDraw(TRect R, bool LeftButton) {
  ShapePreview = false;
  if (!HasImage()) return;
  // A drag with no width or height still covers one pixel, so a plain click draws.
  if (R.Right == R.Left) R.Right = R.Left + 1;
  if (R.Bottom == R.Top) R.Bottom = R.Top + 1;
  // The shape is fitted to the clipped area, not cut off by it: a drag from x = -5 to 10 draws a
  // shape 10 pixels wide, starting at 0. An empty area returns before SaveUndo and leaves no undo
  // step.
  const TRect area{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, GetImage()->Width()),
                   std::min(R.Bottom, GetImage()->Height())};
  if (area.IsEmpty()) return;
  SaveUndo("Draw");
  const int32_t paint = LeftButton ? ColorA : ColorB, other = LeftButton ? ColorB : ColorA;
  const uint8_t paintAlpha = LeftButton ? AlphaA : AlphaB, otherAlpha = LeftButton ? AlphaB : AlphaA;
  // Tests the drag and not the clipped area, so a larger shape of which one pixel lies inside the
  // image still goes through DrawShape.
  if (R.Width() == 1 && R.Height() == 1) {
    PlotPixel(*GetImage(), paint, paintAlpha, area, EditedMask());
    WorkBitmap.reset();
    return;
  }
  WorkBitmap = NewGrayBitmap8();
  WorkBitmap->SetSize(area.Width(), area.Height());
  // DrawShape adds coverage on top of what is there, so the map has to start at 0, which means
  // unpainted.
  std::memset(WorkBitmap->Bits(), 0, WorkBitmap->BufferSize());
  const TRect shape{0, 0, area.Width(), area.Height()};
  const bool is32 = Is32();
  DrawShape(*WorkBitmap, Mode, shape, is32, SmoothLines && is32, LineWidth);
  PaintCoverageMap(*WorkBitmap, *GetImage(), TPoint{0, 0}, paint, other, paintAlpha, otherAlpha,
                   Inclusive(shape), TPoint{area.Left, area.Top}, EditedMask());
  WorkBitmap.reset();
}

// ---- Flood fill ----

void TibDrawBox::ColorMatchMask(const TBitmap& Bitmap, const TBitmap* BitmapMask, TBitmap& Out,
                                uint8_t V, int Y, int X) const {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (Out.PixelFormat() != pf8bit) Out.SetPixelFormat(pf8bit);
  Out.SetSize(w, h);
  if (Out.Bits()) std::memset(Out.Bits(), 0, Out.BufferSize());
  // Out is sized and cleared before this test, so a seed outside the bitmap yields an all-zero map
  // rather than old contents.
  if (!Inside(Bitmap, X, Y)) return;
  if (Bitmap.PixelFormat() == pf32bit) {
    const uint32_t seed = Bitmap.RawPixel(X, Y);
    for (int y = 0; y < h; ++y) {
      const uint32_t* s = reinterpret_cast<const uint32_t*>(Bitmap.ScanLine(y));
      uint8_t* o = Out.ScanLine(y);
      for (int x = 0; x < w; ++x) o[x] = s[x] == seed ? V : 0;
    }
    return;
  }
  // The mask has to match too, because a transparent pixel and a black one have the same image
  // colour. A mask smaller than the bitmap is ignored, which keeps the reads below in range.
  const bool masked = BitmapMask && BitmapMask->Width() >= w && BitmapMask->Height() >= h;
  const TColor seed = Bitmap.PixelColor(X, Y);
  const uint32_t seedMask = masked ? BitmapMask->RawPixel(X, Y) : 0;
  for (int y = 0; y < h; ++y) {
    uint8_t* o = Out.ScanLine(y);
    for (int x = 0; x < w; ++x)
      if (Bitmap.PixelColor(x, y) == seed && (!masked || BitmapMask->RawPixel(x, y) == seedMask))
        o[x] = V;
  }
}

void TibDrawBox::KeepFilledRegion(TBitmap& Bitmap, uint8_t V) const {
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    // 255 marks the filled region, so V replaces the matching pixels that the fill did not reach
    // as well as the background.
    for (int x = 0; x < Bitmap.Width(); ++x)
      if (row[x] != 255) row[x] = V;
  }
}

namespace {

// Scan-line fill of the 4-connected region of value `from` around the seed with `to`, on an
// explicit stack: no recursion whatever the region's shape.
void SurfaceFill8(TBitmap& map, int seedX, int seedY, uint8_t from, uint8_t to) {
  const int w = map.Width(), h = map.Height();
  // `from` and `to` must differ: a filled pixel stops matching, and that is what ends the fill.
  if (!Inside(map, seedX, seedY) || map.ScanLine(seedY)[seedX] != from) return;
  std::vector<TPoint> stack{{seedX, seedY}};
  while (!stack.empty()) {
    const TPoint p = stack.back();
    stack.pop_back();
    uint8_t* row = map.ScanLine(p.Y);
    // A span can be pushed from more than one neighbour, so by the time it is popped it may
    // already be filled.
    if (row[p.X] != from) continue;
    int l = p.X, r = p.X;
    while (l > 0 && row[l - 1] == from) --l;
    while (r + 1 < w && row[r + 1] == from) ++r;
    std::memset(row + l, to, r - l + 1);
    for (int ny : {p.Y - 1, p.Y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = map.ScanLine(ny);
      // One point is pushed for each run that touches l..r. The run may reach beyond that range;
      // it is widened to its full length when popped. Only columns l..r are scanned, which makes
      // the region 4-connected.
      for (int x = l; x <= r; ++x) {
        if (next[x] != from) continue;
        stack.push_back({x, ny});
        while (x + 1 <= r && next[x + 1] == from) ++x;
      }
    }
  }
}

}  // namespace

namespace {

// The last index from X (a match) up to Last of the run of V; eight pixels a step.
int RunEnd32(const uint32_t* s, int x, int last, uint32_t v) {
  // Two copies of the pixel fill a 64-bit word, so four words compare eight pixels, and the OR of
  // the XORs is 0 when all eight match.
  const uint64_t vv = uint64_t(v) << 32 | v;
  while (x + 8 <= last) {
    uint64_t q[4];
    std::memcpy(q, s + x + 1, sizeof q);
    if (((q[0] ^ vv) | (q[1] ^ vv) | (q[2] ^ vv) | (q[3] ^ vv)) != 0) break;
    x += 8;
  }
  while (x < last && s[x + 1] == v) ++x;
  return x;
}

// The first index of the run of V that ends at X (a match).
int RunStart32(const uint32_t* s, int x, uint32_t v) {
  const uint64_t vv = uint64_t(v) << 32 | v;
  // The load covers x - 8 to x - 1, so x must be at least 8 to stay inside the row.
  while (x >= 8) {
    uint64_t q[4];
    std::memcpy(q, s + x - 8, sizeof q);
    if (((q[0] ^ vv) | (q[1] ^ vv) | (q[2] ^ vv) | (q[3] ^ vv)) != 0) break;
    x -= 8;
  }
  while (x > 0 && s[x - 1] == v) --x;
  return x;
}

// The same region as ColorMatchMask, SurfaceFill8 and KeepFilledRegion give, found in one
// scan-line pass over a 32-bit image: 255 where filled, 0 elsewhere; bounds (inclusive) too.
// Each filled span is a whole run of the seed colour, so every run is filled in full or not at
// all: new runs are found on the pixels, filled ones are skipped on the map.
void FillRegion32(const TBitmap& image, TBitmap& map, int seedX, int seedY, TRect& bounds) {
  // The seed must lie inside the image, and the map must have the image's size and be all 0, since
  // any non-zero byte is taken as filled.
  bounds = TRect{seedX, seedY, seedX, seedY};
  const int w = image.Width(), h = image.Height();
  const uint32_t seed = image.RawPixel(seedX, seedY);
  auto pixels = [&](int y) { return reinterpret_cast<const uint32_t*>(image.ScanLine(y)); };
  std::vector<TPoint> stack{{seedX, seedY}};
  while (!stack.empty()) {
    const TPoint p = stack.back();
    stack.pop_back();
    uint8_t* row = map.ScanLine(p.Y);
    if (row[p.X]) continue;
    const uint32_t* src = pixels(p.Y);
    const int l = RunStart32(src, p.X, seed), r = RunEnd32(src, p.X, w - 1, seed);
    std::memset(row + l, 255, r - l + 1);
    bounds.Left = std::min(bounds.Left, l);
    bounds.Right = std::max(bounds.Right, r);
    bounds.Top = std::min(bounds.Top, p.Y);
    bounds.Bottom = std::max(bounds.Bottom, p.Y);
    for (int ny : {p.Y - 1, p.Y + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* next = map.ScanLine(ny);
      const uint32_t* nsrc = pixels(ny);
      for (int x = l; x <= r; ++x) {
        if (next[x]) {
          // Jumps to the end of the filled stretch, so that a row already done is not examined
          // pixel by pixel again.
          x = RunEnd8(next, x, r, 255);
        } else if (nsrc[x] == seed) {
          stack.push_back({x, ny});
          x = RunEnd32(nsrc, x, r, seed);
        }
      }
    }
  }
}

}  // namespace

void TibDrawBox::FloodFillRegion(int X, int Y, bool WholeImageGradient, int32_t Paint,
                                 int32_t Other, uint8_t PaintAlpha, uint8_t OtherAlpha) {
  // The map is kept between fills and made anew when the image's size changes. The caller must
  // make sure that there is an image and that the seed is inside it.
  if (!FillMap || FillMap->Width() != GetImage()->Width() || FillMap->Height() != GetImage()->Height()) {
    FillMap = NewGrayBitmap8();
    FillMap->SetSize(GetImage()->Width(), GetImage()->Height());
  }
  TBitmap* map = FillMap.get();
  // The region's bounds, which the gradient spans without the whole-image flag.
  TRect region{-1, -1, -1, -1};
  if (Is32()) {
    // A reused map still holds the previous fill, which FillRegion32 would take as already done.
    std::memset(map->Bits(), 0, map->BufferSize());
    FillRegion32(*GetImage(), *map, X, Y, region);
  } else {
    // Matching pixels become 128, the connected ones turn to 255, and the remaining 128s are
    // cleared to 0. No bounds are gathered on this path, so region keeps its Top of -1 and
    // PaintCoverageMap finds them itself.
    ColorMatchMask(*GetImage(), EditedMask(), *map, 128, Y, X);
    SurfaceFill8(*map, X, Y, 128, 255);
    KeepFilledRegion(*map, 0);
  }
  const TRect gradient = WholeImageGradient ? TRect{0, 0, GetImage()->Width() - 1, GetImage()->Height() - 1}
                                            : region;
  PaintCoverageMap(*map, *GetImage(), TPoint{0, 0}, Paint, Other, PaintAlpha, OtherAlpha, gradient,
                   TPoint{0, 0}, EditedMask());
}

void TibDrawBox::FloodFill(int X, int Y, bool WholeImageGradient, int32_t Paint, int32_t Other,
                           uint8_t PaintAlpha, uint8_t OtherAlpha) {
  // Checked before SaveUndo, so a click outside the image changes nothing and adds no undo step.
  if (!HasImage() || !Inside(*GetImage(), X, Y)) return;
  SaveUndo("Flood");
  FloodFillRegion(X, Y, WholeImageGradient, Paint, Other, PaintAlpha, OtherAlpha);
  ImageChanged();
}

// ---- Shape preview ----

void TibDrawBox::PaintShapePreview() {
  if (!HasImage() || CurrentLayerHidden()) return;
  // Works on an ordered copy, as SourceRect may have been dragged up or to the left.
  TRect R = SourceRect;
  if (R.Left > R.Right) std::swap(R.Left, R.Right);
  if (R.Top > R.Bottom) std::swap(R.Top, R.Bottom);
  if (R.Right == R.Left) R.Right = R.Left + 1;
  if (R.Bottom == R.Top) R.Bottom = R.Top + 1;
  const TRect area{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, GetImage()->Width()),
                   std::min(R.Bottom, GetImage()->Height())};
  if (area.IsEmpty()) return;
  const int w = area.Width(), h = area.Height();
  WorkBitmap = NewGrayBitmap8();
  WorkBitmap->SetSize(w, h);
  std::memset(WorkBitmap->Bits(), 0, WorkBitmap->BufferSize());
  const bool is32 = Is32();
  FloatImage = std::make_unique<TBitmap>(w, h, GetImage()->PixelFormat());
  // The float image needs the image's palette so that raw values found for its colours mean the
  // same as in the image.
  if (!GetImage()->Palette().empty()) FloatImage->SetPalette(GetImage()->Palette());
  if (FloatImage->Bits()) std::memset(FloatImage->Bits(), 0, FloatImage->BufferSize());
  FloatMask = std::make_unique<TBitmap>(w, h, pf1bit);
  bmpFill(*FloatMask, 0);
  const bool left = (DownShift & ssLeft) != 0;
  const int32_t paint = left ? ColorA : ColorB, other = left ? ColorB : ColorA;
  const uint8_t paintAlpha = left ? AlphaA : AlphaB, otherAlpha = left ? AlphaB : AlphaA;
  if (R.Width() == 1 && R.Height() == 1) {
    // The pixel sits at (0, 0) of the float image, so its real position goes in as K: at (3, 4)
    // the checkerboard sees 0 + 0 + 7, as the commit does.
    PlotPixel(*FloatImage, paint, paintAlpha, TRect{0, 0, 1, 1}, FloatMask.get(),
              area.Left + area.Top);
    // PlotPixel does not touch the coverage map, so the pixel is marked here by the same rule;
    // left at 0, a refused pixel does not count as covered.
    if ((PixelStyle != 2 && PixelStyle != 3) ||
        PixelStyleAllows(PixelStyle, 0, 0, area.Left + area.Top, 0, 0))
      WorkBitmap->ScanLine(0)[0] = 255;
  } else {
    const TRect shape{0, 0, w, h};
    DrawShape(*WorkBitmap, Mode, shape, is32, SmoothLines && is32, LineWidth);
    // The offsets are the reverse of CommitDraw's: the float image starts at the shape's corner,
    // and MapOffset leads from there to the image pixels to blend with.
    PaintCoverageMap(*WorkBitmap, *FloatImage, TPoint{area.Left, area.Top}, paint, other,
                     paintAlpha, otherAlpha, Inclusive(shape), TPoint{0, 0}, FloatMask.get());
  }
  // The shape painters show the float pixels at the shape's place.
  const TRect saved = SourceRect;
  // PaintShape places the float image by SourceRect, so the clipped area stands in for the drag
  // rect until PreviewShape has run, and is then undone.
  SourceRect = area;
  if (TransparencyStyle == 0) {
    PaintShapePlain();
  } else if (is32) {
    PaintShapePattern32(paintAlpha != 255 || (UseGradient && otherAlpha != 255));
  } else {
    PaintShapePattern(IsPseudo(paint));
  }
  if (PreviewBitmap) PreviewShape();
  SourceRect = saved;
  // Must come after the painters, which read the coverage from WorkBitmap. FloatImage and
  // FloatMask are kept.
  WorkBitmap.reset();
}

void TibDrawBox::PaintShape() {
  // Takes its size from the float image and its place from SourceRect. FloatImage must exist, as
  // it is dereferenced without a test; the mask and the coverage go along as plain pointers and
  // stay owned here.
  PaintRegion(*FloatImage, FloatMask.get(),
              TRect{SourceRect.Left, SourceRect.Top, SourceRect.Left + FloatImage->Width(),
                    SourceRect.Top + FloatImage->Height()},
              WorkBitmap.get());
}

void TibDrawBox::PaintShapePlain() {
  if (Is32()) {
    PaintShapePlain32();
    return;
  }
  PaintShape();
}

void TibDrawBox::PaintShapePlain32() { PaintShape(); }

// The pattern is the back buffer's own (drawn with it), so there is nothing to prepare.
void TibDrawBox::PaintShapePattern(bool) { PaintShape(); }
void TibDrawBox::PaintShapePattern32(bool) { PaintShape(); }
