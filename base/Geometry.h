// Integer rectangle and point helpers on TRect and TPoint (Right and Bottom exclusive unless a
// routine says otherwise).
#pragma once

#include <cstdint>

#include "platform/Types.h"

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
TPoint MakePoint(int32_t x, int32_t y);

// Left <= x < Right and Top <= y < Bottom.
bool PointInRect(const TPoint& point, const TRect& rect);
bool XYInRect(int32_t x, int32_t y, const TRect& rect);

void InflateRectBy(TRect& rect, int32_t dx, int32_t dy);
void OffsetRectBy(TRect& rect, int32_t dx, int32_t dy);
// Left <= Right and Top <= Bottom, by exchanging.
TRect NormalizeRect(const TRect& rect);
// Right - 1 and Bottom - 1.
TRect RectToInclusive(const TRect& rect);
int32_t RectWidth(const TRect& rect);
int32_t RectHeight(const TRect& rect);

// The top-left corner takes the minima, the bottom-right corner the maxima of itself and the
// point (the bounds are inclusive here).
void ExtendBoundsByPoint(const TPoint& point, TRect& bounds);
// The smallest and largest of the four x and the four y values, whatever the orientation.
TRect BoundsOfRects(const TRect& r1, const TRect& r2);
// A w × h rectangle centred in outer (integer division truncating toward zero).
TRect CenterRectIn(const TRect& outer, int32_t w, int32_t h);
// The largest rectangle of aspect a:b (width:height) centred in outer; outer itself when a, b
// or a side of outer is 0.
TRect FitAspectRect(const TRect& outer, int32_t a, int32_t b);
// Each x limited to 0..limit.Right and each y to 0..limit.Bottom.
TRect ClampRectToSize(const TRect& rect, const TRect& limit);
// end moved onto the nearest diagonal through start (the larger of |dx|, |dy| on both axes,
// keeping their signs; a zero difference stays zero).
TPoint ConstrainToDiagonal(const TPoint& start, const TPoint& end);
