/*
 * Computes the colour of a pixel in a linear, radial, square or conical gradient and paints whole
 * bitmaps with it. Colour stops are spread into a ramp, and a pixel's position becomes a fraction
 * t that picks a ramp entry. Prepare derives the centre, axes, Extent and ramp from the stored
 * settings, and GetColorAt and the drawing methods only read them. So Prepare has to run after a
 * setting changes and before drawing, and MapToPalette belongs between the two. Saving and loading
 * use a length-prefixed chunk that holds the settings but none of the derived values.
 */
#include "raster/Gradient.h"

#include "base/StreamCoding.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

// Colours are laid out as 0xAABBGGRR: shift 0 gives red, 8 green, 16 blue and 24 the opacity.
uint32_t ByteOf(int32_t color, int shift) {
  return (static_cast<uint32_t>(color) >> shift) & 0xFF;
}

// lo + Round((hi - lo) × r) for the byte at shift, limited to 0..255.
uint32_t MixByte(int32_t lo, int32_t hi, int shift, double r) {
  // Signed 64-bit copies let b - a go negative; on the unsigned bytes it would wrap. With a = 200,
  // b = 100 and r = 0.25 the result is 200 - 25 = 175.
  int64_t a = ByteOf(lo, shift);
  int64_t b = ByteOf(hi, shift);
  int64_t v = a + Round(static_cast<double>(b - a) * r);
  // Shifted back to its own place, so that callers can join the mixed bytes with a plain OR.
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shift;
}

[[noreturn]] void ReadFailure() { throw EReadError(PlatformMessages::ReadError); }

// A list in its stream form, its count checked against the bytes left in the chunk.
void ReadStopList(TStream& stream, TListLongint& list, int64_t chunkEnd) {
  const int64_t count = stream.ReadI32();
  // Position is already past the count here, so only the entries, four bytes each, are measured.
  // The 64-bit product cannot overflow, and a bad count is refused before the list is loaded.
  if (count < 0 || count * 4 > chunkEnd - stream.Position()) ReadFailure();
  // Steps back over the count, because the list reads it again as part of its own form.
  stream.Seek(-4, soCurrent);
  list.LoadFromStream(stream);
}

double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// The largest distance of a border pixel of rect from the line through p1 and p2.
void ScanBorderExtent(const TRect& rect, const TPoint2d& p1, const TPoint2d& p2,
                      double& extent) {
  // extent is only ever raised, so the caller sets the starting value and can scan several lines
  // in turn to get the largest distance of them all.
  auto measure = [&](int64_t x, int64_t y) {
    double d = DistanceToLine(p1, p2, static_cast<double>(x), static_cast<double>(y));
    if (d > extent) extent = d;
  };
  // Right and Bottom are included. The 64-bit counter lets the loop end even when Bottom is the
  // largest 32-bit value.
  for (int64_t y = rect.Top; y <= rect.Bottom; ++y) {
    measure(rect.Left, y);
    measure(rect.Right, y);
  }
  for (int64_t x = rect.Left; x <= rect.Right; ++x) {
    measure(x, rect.Top);
    measure(x, rect.Bottom);
  }
}

// A second point 1024 units from the centre, enough to fix the direction of a line. Rounding the
// offset makes a line along x or y exactly parallel to it: at -Pi / 2 the tiny cosine rounds to 0,
// so both points share one x and DistanceToLine takes its short path.
TPoint2d AxisPoint(const TPoint2d& center, double angle) {
  return TPoint2d{center.x + static_cast<double>(Round(1024 * std::cos(angle))),
                  center.y + static_cast<double>(Round(1024 * std::sin(angle)))};
}

// The stored fields of a gradient, read before any of them is changed.
struct TGradientFields {
  std::string Name;
  TRect Rect;
  int32_t CenterOffsetX = 0;
  int32_t CenterOffsetY = 0;
  TListLongint Colors;
  TListLongint Positions;
  int32_t Flow = 0;
  int32_t Angle = 0;
  int32_t GradientType = 0;
  int32_t Steps = 0;
};

}  // namespace

// Starts with a ramp from black to white. Colors and Positions run in parallel: entry i of one
// belongs to entry i of the other.
TGradient::TGradient() {
  Colors.Add(0x00000000);
  Colors.Add(0x00FFFFFF);
  Positions.Add(0);
  Positions.Add(255);
}

TGradient::~TGradient() = default;

void TGradient::Prepare() {
  const int64_t left = Rect.Left, top = Rect.Top, right = Rect.Right, bottom = Rect.Bottom;
  // The offsets are thousandths of the rect's width and height, measured from its middle. With
  // Left = 0, Right = 200 and CenterOffsetX = 250 this gives (200 + 400 x 250 / 1000) x 0.5 = 150.
  Center.x = (static_cast<double>(left + right) +
              static_cast<double>(2 * (right - left)) * CenterOffsetX / 1000) * 0.5;
  Center.y = (static_cast<double>(top + bottom) +
              static_cast<double>(2 * (bottom - top)) * CenterOffsetY / 1000) * 0.5;

  // At least two entries, so that the ramp holds both its first and its last colour. The raised
  // value stays in Steps.
  if (Steps < 2) Steps = 2;
  Ramp.SetCount(Steps);
  BuildGradientRamp(Colors, Positions, Ramp);

  // Angle is in hundredths of a degree. One turn is added or taken off to bring it into 0..35999,
  // where the exact comparisons with 0, 9000, 18000 and 27000 here and in GetColorAt can match.
  if (Angle < 0)
    Angle += 36000;
  else if (Angle >= 36000)
    Angle -= 36000;
  // The axis is turned back by 90 degrees: Angle 0 gives a vertical axis, and since the colour
  // follows the distance from the axis, it then changes from left to right.
  AngleRad = (static_cast<double>(Angle) - 9000) * 0.01 * Pi / 180;

  switch (GradientType) {
    case gtLinear:
      // For these angles AxisPoint1 is not set, so GetColorAt must test for the same four values
      // and use plain x or y distances.
      if (Angle == 0 || Angle == 18000) {
        Extent = std::max(std::fabs(Center.x - Rect.Left), std::fabs(Center.x - Rect.Right));
      } else if (Angle == 9000 || Angle == 27000) {
        Extent = std::max(std::fabs(Center.y - Rect.Top), std::fabs(Center.y - Rect.Bottom));
      } else {
        // For a rect 0..100 on both sides and Angle 4500 the axis runs from (50, 50) to (774,
        // -674), and the corner (0, 0) gives an Extent of about 70.7.
        AxisPoint1 = AxisPoint(Center, AngleRad);
        Extent = 1;
        ScanBorderExtent(Rect, Center, AxisPoint1, Extent);
      }
      break;
    case gtRadial: {
      const TPoint2d corners[4] = {{double(Rect.Left), double(Rect.Top)},
                                   {double(Rect.Right), double(Rect.Top)},
                                   {double(Rect.Right), double(Rect.Bottom)},
                                   {double(Rect.Left), double(Rect.Bottom)}};
      // The farthest corner from the centre gets t = 1, wherever the centre has been moved.
      Extent = 0;
      for (const TPoint2d& c : corners) {
        const double dx = c.x - Center.x, dy = c.y - Center.y;
        Extent = std::max(Extent, std::sqrt(dx * dx + dy * dy));
      }
      break;
    }
    // Two axes at right angles through the centre. The second scan goes on from the first one's
    // Extent, so the larger distance counts.
    case gtSquare:
      AxisPoint1 = AxisPoint(Center, AngleRad);
      AxisPoint2 = AxisPoint(Center, AngleRad + Pi / 2);
      Extent = 1;
      ScanBorderExtent(Rect, Center, AxisPoint1, Extent);
      ScanBorderExtent(Rect, Center, AxisPoint2, Extent);
      break;
    case gtConical:
      // GetColorAt divides an angle of 0..Pi by this, not a distance.
      Extent = Pi;
      break;
    default:
      break;
  }
  // GetColorAt divides by Extent, so an empty rect must not leave it at 0. The negated test also
  // catches a NaN.
  if (!(Extent >= 1)) Extent = 1;
}

// Turns the pixel into a fraction t of 0..1, bends it by Flow and looks it up in the ramp.
// Distances carry no sign, so the colours are mirrored on both sides of the axis or centre. Pixels
// outside Rect are allowed and end at t = 1 in the linear, radial and square types.
int32_t TGradient::GetColorAt(int32_t x, int32_t y) const {
  const double dx = x - Center.x;
  const double dy = y - Center.y;
  double t = 0;
  switch (GradientType) {
    case gtLinear: {
      double d;
      if (Angle == 0 || Angle == 18000)
        d = std::fabs(dx);
      else if (Angle == 9000 || Angle == 27000)
        d = std::fabs(dy);
      else
        d = DistanceToLine(Center, AxisPoint1, x, y);
      t = Clamp01(d / Extent);
      break;
    }
    case gtRadial: {
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r < 1)
        t = 0;
      else if (Extent - r < 1)
        t = 1;
      else
        t = r / Extent;
      break;
    }
    case gtSquare: {
      // The angle from the first axis, brought into -Pi / 4 .. 7 Pi / 4 so that the quarters
      // around both ends of that axis are two unbroken ranges.
      double a = ArcTanXY(dx, dy) - AngleRad;
      NormalizeSquareAngle(a);
      const bool nearAxis1 =
          (a >= -Pi / 4 && a <= Pi / 4) || (a >= 3 * Pi / 4 && a <= 5 * Pi / 4);
      // Near the first axis the distance to the second one is the larger of the two, and the other
      // way round, which makes lines of equal colour square. With AngleRad = 0 a pixel 30 right of
      // and 10 below the centre measures 30.
      const double d = DistanceToLine(Center, nearAxis1 ? AxisPoint2 : AxisPoint1, x, y);
      t = Clamp01(d / Extent);
      break;
    }
    case gtConical: {
      // Subtracting Pi / 2 undoes the quarter turn in AngleRad, so t is 0 along Angle itself and
      // reaches 1 on the opposite side.
      double a = ArcTanXY(dx, dy) - AngleRad - Pi / 2;
      NormalizeConicalAngle(a);
      t = std::fabs(a) / Extent;
      break;
    }
    default:
      break;
  }
  // Each curve keeps 0 and 1 in place and moves what lies between: t = 0.25 becomes 0.0625 with
  // gfSquare and 0.5 with gfSquareRoot.
  switch (Flow) {
    case gfSquare:
      t = t * t;
      break;
    case gfSquareRoot:
      t = std::sqrt(t);
      break;
    case gfFourthRoot:
      t = std::sqrt(std::sqrt(t));
      break;
    default:
      break;
  }
  return RampColorAt(Ramp, t);
}

// Covers the whole bitmap, not just Rect, with Rect only shaping the gradient. 24-bit rows are
// written directly in the order blue, green, red.
void TGradient::Draw(TBitmap& bitmap) const {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (bitmap.PixelFormat() == pf24bit) {
    for (int y = height - 1; y >= 0; --y) {
      uint8_t* p = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x, p += 3) {
        const int32_t c = GetColorAt(x, y);
        p[0] = static_cast<uint8_t>(ByteOf(c, 16));
        p[1] = static_cast<uint8_t>(ByteOf(c, 8));
        p[2] = static_cast<uint8_t>(ByteOf(c, 0));
      }
    }
    return;
  }
  // The opacity byte is no part of the colour here: as a top byte it would name a system
  // colour.
  TCanvas* canvas = bitmap.Canvas();
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      canvas->SetPixel(x, y, static_cast<TColor>(GetColorAt(x, y)) & 0xFFFFFF);
}

// Writes the opacity byte as alpha and leaves the colour bytes unscaled by it. Bitmaps of other
// formats are left untouched.
void TGradient::Draw32(TBitmap& bitmap) const {
  if (bitmap.PixelFormat() != pf32bit) return;
  const int width = bitmap.Width(), height = bitmap.Height();
  for (int y = height - 1; y >= 0; --y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 4) {
      const int32_t c = GetColorAt(x, y);
      p[0] = static_cast<uint8_t>(ByteOf(c, 16));
      p[1] = static_cast<uint8_t>(ByteOf(c, 8));
      p[2] = static_cast<uint8_t>(ByteOf(c, 0));
      p[3] = static_cast<uint8_t>(ByteOf(c, 24));
    }
  }
}

// Replaces each ramp entry by its nearest palette colour, so that drawing uses colours the bitmap
// has. The change lasts until Prepare builds the ramp again.
void TGradient::MapToPalette(const TBitmap& bitmap) {
  if (bitmap.BitsPerPixel() > 8 || bitmap.PaletteCount() == 0) return;
  constexpr int32_t NoColor = 0x1FFFFFFF;
  int32_t* ramp = Ramp.Items();
  int32_t mapped = 0;
  for (int32_t k = 0; k < Ramp.Count(); ++k) {
    // A marked entry repeats the mapped colour before it, or 0 when none came before.
    if (ramp[k] != NoColor) {
      const int index = bitmap.NearestPaletteIndex(static_cast<TColor>(ramp[k]) & 0xFFFFFF);
      mapped = static_cast<int32_t>(bitmap.PaletteEntry(index) & 0xFFFFFF);
    }
    ramp[k] = mapped;
  }
}

// Mirrors the stops: positions 0, 100, 255 become 0, 155, 255 with the colours in reverse order.
// Both lists are reversed before the subtraction, which keeps the positions ascending. The ramp
// follows at the next Prepare.
void TGradient::Reverse() {
  const int32_t n = Colors.Count();
  if (n == 0) return;
  const int32_t m = Positions.Get(n - 1);
  Colors.Reverse();
  Positions.Reverse();
  for (int32_t i = 0; i < Positions.Count(); ++i)
    Positions.Put(i, static_cast<int32_t>(static_cast<int64_t>(m) - Positions.Get(i)));
}

// Turns the centre offset about the middle together with the axis: an offset of (500, 0) turned by
// 90 degrees becomes (0, 500). Angle may leave 0..35999 here; Prepare brings it back, for example
// from 39000 to 3000.
void TGradient::Rotate(double degrees) {
  const int64_t d = Round(degrees * 100);
  const double ox = CenterOffsetX, oy = CenterOffsetY;
  const double r = std::sqrt(ox * ox + oy * oy);
  double phi = ArcTanXY(ox, oy) + static_cast<double>(d) * Pi / 18000;
  NormalizeSquareAngle(phi);
  CenterOffsetX = Round32(r * std::cos(phi));
  CenterOffsetY = Round32(r * std::sin(phi));
  // Wraps like the 32-bit sum it is.
  Angle = static_cast<int32_t>(static_cast<uint32_t>(Angle) + static_cast<uint32_t>(d));
}

// The limit of 2000 keeps the centre within two widths and two heights of the rect's middle. The
// sums are made in 64 bits so that they cannot overflow before the clamp.
void TGradient::MoveCenter(int32_t dx, int32_t dy) {
  CenterOffsetX = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(CenterOffsetX) + dx, -2000, 2000));
  CenterOffsetY = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(CenterOffsetY) + dy, -2000, 2000));
}

// Copies through the stream form, so a setting added to SaveToStream and LoadFromStream is copied
// too. The limits of LoadFromStream apply and can raise EReadError. Prepare then rebuilds the
// derived values, even on self-assignment.
void TGradient::Assign(const TGradient& Source) {
  if (&Source != this) {
    TMemoryStream stream;
    Source.SaveToStream(stream);
    stream.SetPosition(0);
    LoadFromStream(stream);
  }
  Prepare();
}

// The order of the fields is the format and must match LoadFromStream step by step.
void TGradient::SaveToStream(TStream& stream) const {
  const int64_t chunk = BeginChunk(stream, 0);
  WriteStreamString(stream, Name);
  stream.WriteI32(Rect.Left);
  stream.WriteI32(Rect.Top);
  stream.WriteI32(Rect.Right);
  stream.WriteI32(Rect.Bottom);
  stream.WriteI32(CenterOffsetX);
  stream.WriteI32(CenterOffsetY);
  Colors.SaveToStream(stream);
  Positions.SaveToStream(stream);
  stream.WriteI32(Flow);
  stream.WriteI32(Angle);
  stream.WriteI32(GradientType);
  stream.WriteI32(Steps);
  EndChunk(stream, chunk);
}

void TGradient::LoadFromStream(TStream& stream) {
  uint8_t version = 0;
  int32_t size = 0;
  const int64_t start = ReadChunkHeader(stream, version, size);
  // The size counts from the version byte, which is where start points.
  const int64_t end = start + size;

  TGradientFields f;
  f.Name = ReadStreamString(stream);
  f.Rect.Left = stream.ReadI32();
  f.Rect.Top = stream.ReadI32();
  f.Rect.Right = stream.ReadI32();
  f.Rect.Bottom = stream.ReadI32();
  f.CenterOffsetX = stream.ReadI32();
  f.CenterOffsetY = stream.ReadI32();
  ReadStopList(stream, f.Colors, end);
  ReadStopList(stream, f.Positions, end);
  f.Flow = stream.ReadI32();
  f.Angle = stream.ReadI32();
  f.GradientType = stream.ReadI32();
  f.Steps = stream.ReadI32();
  // Catches fields that ran past the chunk into the data behind it, lists that don't pair up and a
  // ramp too large to build. A low Steps passes, since Prepare raises it.
  if (stream.Position() > end || f.Colors.Count() != f.Positions.Count() ||
      f.Steps > MaxGradientSteps)
    ReadFailure();

  Name = std::move(f.Name);
  Rect = f.Rect;
  CenterOffsetX = f.CenterOffsetX;
  CenterOffsetY = f.CenterOffsetY;
  Colors.Assign(&f.Colors);
  Positions.Assign(&f.Positions);
  Flow = f.Flow;
  Angle = f.Angle;
  GradientType = f.GradientType;
  Steps = f.Steps;
  // Moves to the end of the chunk even if bytes are left in it, so the next reader starts at the
  // right place.
  stream.SetPosition(end);
}

// Finds the colour straight from the stops, without a ramp. For black at 0 and white at 255, t =
// 0.4 gives v = 102 and r = 0.4, so each colour byte is 102.
int32_t GradientColorAt(const TListLongint& colors, const TListLongint& positions, double t) {
  const int32_t n = std::min(colors.Count(), positions.Count());
  if (n == 0) return 0;
  const int32_t* C = colors.Items();
  const int32_t* P = positions.Items();
  const int32_t last = n - 1;
  const int64_t v = Round(static_cast<double>(static_cast<int64_t>(P[last]) - P[0]) * t);
  if (v <= P[0]) return C[0];
  if (v >= P[last]) return C[last];
  for (int32_t i = 1; i <= last; ++i) {
    if (v == P[i]) return C[i];
    if (P[i - 1] <= v && v < P[i]) {
      const double r = static_cast<double>(v - P[i - 1]) /
                       static_cast<double>(static_cast<int64_t>(P[i]) - P[i - 1]);
      return static_cast<int32_t>(MixByte(C[i - 1], C[i], 0, r) | MixByte(C[i - 1], C[i], 8, r) |
                                  MixByte(C[i - 1], C[i], 16, r));
    }
  }
  // Only stops out of order get here.
  return C[last];
}

// Fills the entries the ramp already has, so the caller sets its count first. For black at 0,
// white at 255 and five entries the step is 63.75, and entry 1 gets r = 0.25 and bytes of 64.
void BuildGradientRamp(const TListLongint& colors, const TListLongint& positions,
                       TListLongint& ramp) {
  const int32_t count = ramp.Count();
  if (count == 0) return;
  int32_t* out = ramp.Items();
  const int32_t n = std::min(colors.Count(), positions.Count());
  // A single stop fills the ramp with its colour; without stops it becomes 0.
  if (n < 2) {
    std::fill(out, out + count, n == 0 ? 0 : colors.Get(0));
    return;
  }
  const int32_t* C = colors.Items();
  const int32_t* P = positions.Items();
  const int32_t last = n - 1;
  const double span = static_cast<double>(static_cast<int64_t>(P[last]) - P[0]);
  const double step = count > 1 ? span / (count - 1) : 0.0;
  for (int32_t k = 0; k < count; ++k) {
    const double p = step * k;
    int32_t i = 1;
    for (int32_t j = 1; j <= last; ++j) {
      // The first matching pair wins, so a p exactly on an inner stop ends the segment before it
      // with r = 1.
      if (P[j] >= p && P[j - 1] <= p) {
        i = j;
        break;
      }
    }
    const double width = static_cast<double>(static_cast<int64_t>(P[i]) - P[i - 1]);
    // Two stops at one position: the later stop takes over.
    const double r = width != 0 ? (p - P[i - 1]) / width : 1.0;
    out[k] = static_cast<int32_t>(MixByte(C[i - 1], C[i], 0, r) | MixByte(C[i - 1], C[i], 8, r) |
                                  MixByte(C[i - 1], C[i], 16, r) | MixByte(C[i - 1], C[i], 24, r));
  }
}

int32_t RampColorAt(const TListLongint& ramp, double t) {
  const int32_t count = ramp.Count();
  if (count == 0) return 0;
  // Round(count x t) can reach count itself: with 256 entries t = 0.25 picks entry 64, while t = 1
  // gives 256 and is limited to 255.
  const int64_t index = std::clamp<int64_t>(Round(count * t), 0, count - 1);
  return ramp.Items()[index];
}

// The line is endless in both directions. The first test also covers two equal points, which would
// otherwise divide by 0. For the line through (0, 0) and (3, 4) the point (5, 0) gives |-20| / 5 =
// 4.
double DistanceToLine(const TPoint2d& p1, const TPoint2d& p2, double x, double y) {
  if (p1.x == p2.x) return std::fabs(x - p2.x);
  if (p1.y == p2.y) return std::fabs(y - p2.y);
  const double A = p1.y - p2.y;
  const double B = p2.x - p1.x;
  const double C = p1.x * p2.y - p2.x * p1.y;
  return std::fabs(A * x + B * y + C) / std::sqrt(A * A + B * B);
}

double ArcTanXY(double x, double y) { return VectorAngle(x, y); }

double ArcTanXYInt(int32_t x, int32_t y) { return VectorAngle(x, y); }

// Two passes bring in angles up to two turns outside the range: -3 Pi becomes -Pi and then Pi.
void NormalizeSquareAngle(double& a) {
  for (int pass = 0; pass < 2; ++pass) {
    if (a < -Pi / 4)
      a += 2 * Pi;
    else if (a > 7 * Pi / 4)
      a -= 2 * Pi;
  }
}

// Centres the range on 0, so that the absolute value is the shorter way round to the start
// direction.
void NormalizeConicalAngle(double& a) {
  for (int pass = 0; pass < 2; ++pass) {
    if (a < -Pi)
      a += 2 * Pi;
    else if (a > Pi)
      a -= 2 * Pi;
  }
}

// Writes a size of 0 to be filled in later and returns the position just behind it, which EndChunk
// needs.
int64_t BeginChunk(TStream& stream, uint8_t version) {
  stream.WriteI32(0);
  const int64_t position = stream.Position();
  stream.WriteU8(version);
  return position;
}

void EndChunk(TStream& stream, int64_t position) {
  const int64_t current = stream.Position();
  // The size field lies in the four bytes before position. Afterwards the stream returns to the
  // end of the chunk, so that later writes follow it.
  stream.SetPosition(position - 4);
  stream.WriteI32(static_cast<int32_t>(current - position));
  stream.SetPosition(current);
}

int64_t ReadChunkHeader(TStream& stream, uint8_t& version, int32_t& size) {
  const int32_t stored = stream.ReadI32();
  const int64_t position = stream.Position();
  // The size includes the version byte and so is at least 1, and it may not reach beyond the end
  // of the stream.
  if (stored < 1 || stored > stream.Remaining()) ReadFailure();
  version = stream.ReadU8();
  size = stored;
  return position;
}
