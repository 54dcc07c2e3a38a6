// Pixel geometry of the canvas shapes, free of any bitmap: line points, the rows of ellipses,
// rounded rectangles and polygons, and the flattening of Bezier curves. Coordinates are pixels;
// boxes exclude their right and bottom edges, as the canvas calls do.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"

// An inclusive run of pixels of one row; empty when Right < Left.
struct TSpan {
  int Left = 0;
  int Right = -1;
  bool Empty() const { return Right < Left; }
  friend bool operator==(const TSpan&, const TSpan&) = default;
};

// The pixels of a one-pixel line from `from` towards `to`, in drawing order, the end pixel left
// out (Bresenham; a step on the minor axis happens only past the half-way mark). With a clip
// rectangle only the pixels inside it are appended; they are consecutive steps of the line, and
// the result is the step number (0 = the start pixel) of the first one appended.
int CanvasLinePoints(TPoint from, TPoint to, std::vector<TPoint>& points,
                     const TRect* clip = nullptr);
// The number of pixels of that line: the larger of |dx| and |dy|.
int CanvasLineLength(TPoint from, TPoint to);

// The filled ellipse inside the box (x1, y1)-(x2, y2), one span per row from y1 to y2 - 1. The
// shape touches all four sides of the box and is symmetric in both axes. The box is normalised.
// With a row window only the rows firstRow..lastRow of the box are returned (the first span
// being row max(y1, firstRow)).
std::vector<TSpan> CanvasEllipseSpans(int x1, int y1, int x2, int y2, int firstRow = INT32_MIN,
                                      int lastRow = INT32_MAX);

// The filled rounded rectangle: corners are quarters of an ellipse of cornerWidth x cornerHeight
// (each clamped to the box). The row window as above.
std::vector<TSpan> CanvasRoundRectSpans(int x1, int y1, int x2, int y2, int cornerWidth,
                                        int cornerHeight, int firstRow = INT32_MIN,
                                        int lastRow = INT32_MAX);

// Splits the rows of a convex shape into its one-pixel outline (pixels with a 4-neighbour outside
// the shape) and its interior span. outline receives up to two spans per row (left, right).
void CanvasSplitOutline(const std::vector<TSpan>& rows, std::vector<TSpan>& outlineLeft,
                        std::vector<TSpan>& outlineRight, std::vector<TSpan>& interior);

// The pixels whose centres lie inside the polygon (even-odd rule): one list of spans per row,
// Rows[0] being row Top. Empty when the polygon has fewer than 3 points. With a clip rectangle
// only its rows are listed and the spans are cut to it.
struct TPolygonRows {
  int Top = 0;
  std::vector<std::vector<TSpan>> Rows;
};
TPolygonRows CanvasPolygonSpans(const std::vector<TPoint>& points, const TRect* clip = nullptr);

// The vertices of a polyline that follows the cubic Bezier segments (1 + 3n points; extra points
// are ignored), ending exactly at the last end point. Consecutive duplicates are left out.
std::vector<TPoint> CanvasBezierPolyline(const std::vector<TPoint>& points);
