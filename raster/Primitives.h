// Point and coverage primitives of the drawing tools: the pixels of lines, sprays, brush
// stamps, curves, arcs and ellipses as point sets (a TListPoint with a parallel TListByte of
// coverage 0..255, 255 full), and rectangle, rounded-rectangle and ellipse coverage drawn
// into 8-bit grey bitmaps.
//
// Every point generator adds only points inside its clip rectangle (Left <= x < Right,
// Top <= y < Bottom). The generators that take a coverage list clear both lists first; the
// others append to what the list holds. Widths are taken by value. Without anti-aliasing a
// coverage generator keeps only the points of coverage 80 or more, set to 255.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Canvas.h"
#include "platform/Types.h"

class TBitmap;
class TCanvas;
class TListByte;
class TListPoint;

// Coverage of an edge: v = o - s; 255 when v >= 3, 0 when v < 0, else a sine ramp.
uint8_t EdgeCoverage(double s, double o);
// The pen's half width and outer coverage value for a width. A width <= 1 grows by 0.1 in
// place first.
void WidthCurve(double& width, double& half, double& outer);

// The airbrush's pseudo-random source: a small deterministic generator that the canvas seeds
// from the clock and tests seed with a fixed value.
void SeedSprayRandom(uint64_t seed);
// A uniform integer 0..n-1 (0 when n <= 0).
int32_t SprayRandom(int32_t n);

// Bresenham line with both ends, appended as it is (no clipping, repeats kept). The ends are
// ordered so that the major coordinate rises: both directions give the same list.
void LinePoints(const TPoint& from, const TPoint& to, TListPoint& points);
// The same line; each point inside clip that the list does not hold yet is appended.
void LinePointsClipped(const TPoint& from, const TPoint& to, const TRect& clip,
                       TListPoint& points);
// Random points at a distance below radius from centre, appended without repeats.
void SprayPoints(const TPoint& centre, int32_t radius, const TRect& clip, TListPoint& points);
// The shape offsets stamped at every point of the line, appended without repeats.
void LineStampPoints(const TListPoint& shape, const TPoint& from, const TPoint& to,
                     const TRect& clip, TListPoint& points);
// A square brush of weights (row by row; 0 = not painted) centred on every point of the line,
// into cleared lists: each pixel once, with the largest weight that reaches it.
void LineStampWeighted(const TListByte& weights, const TPoint& from, const TPoint& to,
                       const TRect& clip, TListPoint& points, TListByte& pointWeights);

// A line of the width with coverage.
void AALinePoints(const TPoint& from, const TPoint& to, const TRect& clip, TListPoint& points,
                  TListByte& coverage, double width, bool antiAlias);
// A one-pixel cubic Bezier of the first four control points (three are padded with the
// third); one or two points give a point or a line. The curve is drawn on work (an 8-bit grey
// bitmap, resized and overwritten); without one, or with one of another format, a temporary
// bitmap is used.
void BezierPoints(const TListPoint& control, const TRect& clip, TListPoint& points,
                  TBitmap* work);
// A cubic Bezier of the width with coverage; work is not used.
void AABezierPoints(const TListPoint& control, const TRect& clip, TListPoint& points,
                    TListByte& coverage, double width, bool antiAlias, TBitmap* work);
// A one-pixel arc from the first control point through the second to the third; a line when
// they do not make a circle.
void CurvePoints(const TListPoint& control, const TRect& clip, TListPoint& points);
// The same arc of the width with coverage.
void AACurvePoints(const TListPoint& control, const TRect& clip, TListPoint& points,
                   TListByte& coverage, double width, bool antiAlias);
// The ellipse in the box of the two corners (corners included), outline or filled, with
// coverage; a box of zero width or height gives a line.
void AAEllipsePoints(const TPoint& corner1, const TPoint& corner2, const TRect& clip,
                     TListPoint& points, TListByte& coverage, double width, bool antiAlias,
                     bool filled);

// Coverage bitmaps: 8-bit bitmaps whose bytes are coverage values. Only pixels inside the
// bitmap are written; bitmaps of other formats are left unchanged.

// The outline of rect (right and bottom exclusive), bytes written as computed.
void AARectMask(TBitmap& bitmap, const TRect& rect, bool antiAlias, double width);
// A rounded rectangle. Without anti-aliasing values of 80 and more become 255, lower ones 0;
// a thin one is drawn by the bitmap's canvas with its pen and brush. The inside of a filled
// one takes the canvas pen's colour.
void AARoundRect(TBitmap& bitmap, const TRect& rect, bool antiAlias, double width,
                 bool filled);
// An ellipse; a filled one ignores the width. Without anti-aliasing values of 10 and more
// become 255 and lower ones leave the byte alone; a thin one is drawn by the bitmap's canvas
// with its pen (and, when filled, its brush).
void AAEllipse(TBitmap& bitmap, const TRect& rect, bool antiAlias, double width, bool filled);
// Thickens a one-pixel outline inwards to n pixels (8-bit bitmaps only). The colours are
// found as the first palette entries equal to them (0 when none is).
void bmpThickenOutline8(TBitmap& bitmap, int32_t n, TColor background, TColor outline);

// min(|width|, |height|) * 2 div 3.
int32_t RoundRectCorner(const TRect& rect);
// The canvas's rounded rectangle with that corner, in its current pen and brush.
void DrawRoundRect(TCanvas& canvas, const TRect& rect);
// A new empty 8-bit bitmap whose palette entry i is grey (i, i, i).
std::unique_ptr<TBitmap> NewGrayBitmap8();

// ---- Small drawing helpers ----

// An anti-aliased line of the width blended in the ARGB colour into a 24-bit bitmap; other
// formats are left unchanged.
void bmpDrawAALine(TBitmap& bitmap, const TPoint& from, const TPoint& to, double width,
                   uint32_t color, bool antiAlias);
// A brush of an 8 x 8 one-pixel checker (x + y even: color1); the pattern bitmap goes to the
// caller, who keeps it alive while the brush is used.
TBrush CreateCheckerBrush(TColor color1, TColor color2, std::unique_ptr<TBitmap>& bitmap);
// A small black triangle, apex up.
void DrawSmallTriangle(TCanvas& canvas, int x, int y);
// A small corner triangle whose right angle is near (x, y).
void DrawCornerMark(TCanvas& canvas, int x, int y);
// The text at the rectangle's top-left, shortened in the middle to fit its width.
void DrawTextEllipsis(TCanvas& canvas, const std::string& text, const TRect& rect);
