// Colour gradients of two or more stops laid over a rectangle: linear, radial, square and
// conical kinds, their colour ramp, rendering into bitmaps and a sized binary chunk.
#pragma once

#include <cstdint>
#include <string>

#include "base/Geo2d.h"
#include "base/Lists.h"
#include "platform/Classes.h"
#include "platform/Types.h"

class TBitmap;
class TStream;

// Gradient kinds (GradientType).
inline constexpr int32_t gtNone = 0;
inline constexpr int32_t gtLinear = 1;
inline constexpr int32_t gtRadial = 2;
inline constexpr int32_t gtSquare = 3;
inline constexpr int32_t gtConical = 4;

// Shaping of the fraction (Flow).
inline constexpr int32_t gfLinear = 0;
inline constexpr int32_t gfSquare = 1;
inline constexpr int32_t gfSquareRoot = 2;
inline constexpr int32_t gfFourthRoot = 3;

// The most ramp steps a loaded gradient may ask for.
inline constexpr int32_t MaxGradientSteps = 65536;

// Colours are 0x00BBGGRR with an opacity 0..255 in the top byte, interpolated like the colour
// bytes. Call Prepare after changing any stored field and before rendering.
class TGradient : public TObject {
public:
  TGradient();
  ~TGradient() override;
  TGradient(const TGradient&) = delete;
  TGradient& operator=(const TGradient&) = delete;

  // Derived by Prepare.
  TListLongint Ramp;
  double Extent = 0.0;  // distance (conical: angle) that maps to fraction 1
  double AngleRad = 0.0;
  TPoint2d Center;
  TPoint2d AxisPoint1;
  TPoint2d AxisPoint2;

  // Stored fields.
  std::string Name;
  TRect Rect;             // inclusive of Right and Bottom
  TListLongint Colors;    // stop colours
  TListLongint Positions; // stop positions 0..255, ascending, the first 0
  int32_t Angle = 0;      // hundredths of a degree
  int32_t CenterOffsetX = 0;  // thousandths of the rect width, 0 = middle
  int32_t CenterOffsetY = 0;  // thousandths of the rect height
  int32_t GradientType = gtNone;
  int32_t Steps = 256;
  int32_t Flow = gfLinear;

  void Prepare();
  int32_t GetColorAt(int32_t x, int32_t y) const;
  // Paints every pixel; 24-bit rows get B, G, R (the opacity is dropped), other formats go
  // through the canvas pixel by pixel.
  void Draw(TBitmap& bitmap) const;
  // 32-bit bitmaps only: B, G, R and the opacity as alpha.
  void Draw32(TBitmap& bitmap) const;
  // Replaces every ramp colour by the nearest colour of the palette of a bitmap of at most
  // 8 bits per pixel.
  void MapToPalette(const TBitmap& bitmap);
  void Reverse();
  // Turns the direction and the centre offset about the rect centre.
  void Rotate(double degrees);
  // Shifts the centre offset, each limited to -2000..2000.
  void MoveCenter(int32_t dx, int32_t dy);
  // Copies every stored field through the stream form, then prepares.
  void Assign(const TGradient& Source);
  void SaveToStream(TStream& stream) const;
  // Raises EReadError on a chunk that does not fit the stream or its own size; the gradient is
  // unchanged then. Does not prepare.
  void LoadFromStream(TStream& stream);

  const char* ClassName() const override { return "TGradient"; }
};

// The colour of the stop list at fraction t (0..1): only the colour bytes are interpolated
// (the top byte 0); at the ends and at exact stop positions the stop colour as it is.
int32_t GradientColorAt(const TListLongint& colors, const TListLongint& positions, double t);
// Fills every entry of ramp from the stops (all four bytes interpolated).
void BuildGradientRamp(const TListLongint& colors, const TListLongint& positions,
                       TListLongint& ramp);
// The entry at Round(Count × t), limited to the list; 0 for an empty ramp.
int32_t RampColorAt(const TListLongint& ramp, double t);
// Distance of (x, y) from the line through p1 and p2.
double DistanceToLine(const TPoint2d& p1, const TPoint2d& p2, double x, double y);
// Angle of the vector in radians (see VectorAngle).
double ArcTanXY(double x, double y);
double ArcTanXYInt(int32_t x, int32_t y);
// Into -π/4..7π/4.
void NormalizeSquareAngle(double& a);
// Into -π..π.
void NormalizeConicalAngle(double& a);

// Sized chunks: an int32 size (of what follows it) and a version byte, then the content.
// BeginChunk returns the position after the size field; EndChunk patches the size there.
int64_t BeginChunk(TStream& stream, uint8_t version);
void EndChunk(TStream& stream, int64_t position);
// Reads the size and the version; returns the position after the size field. Raises
// EReadError when the size is below 1 or beyond the bytes left.
int64_t ReadChunkHeader(TStream& stream, uint8_t& version, int32_t& size);
