/*
 * Exercises the painting side of the drawing box, from pure colour and pixel-style helpers up to
 * whole commits. Typical tests bind a small image with SetSubIcon, set colours, style or Mode, run
 * a commit or operation, then read the image, mask and undo list back. Strokes pass through
 * StrokePoints, which the pen commits consume, while line and shape commits take coordinates and
 * are followed by ImageChanged. Where a result is hard to state by hand, it is compared with
 * PixelStyleAllows, ComposePixelRect or a simple search written in the test.
 */
#include <gtest/gtest.h>

#include "raster/Compose.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

TEST(CanvasKernels, SplitColoursAndPixelStyles) {
  // A pseudo colour is a pair: Mask FFFFFF marks it as special, and Image 0 or FFFFFF then tells
  // transparent from inverted. An ordinary colour has Mask 0.
  EXPECT_EQ(SplitPseudoColor(ColorTransparent).Image, 0u);
  EXPECT_EQ(SplitPseudoColor(ColorTransparent).Mask, 0xFFFFFFu);
  EXPECT_EQ(SplitPseudoColor(ColorInverted).Image, 0xFFFFFFu);
  EXPECT_EQ(SplitPseudoColor(ColorInverted).Mask, 0xFFFFFFu);
  EXPECT_EQ(SplitPseudoColor(0x123456).Mask, 0u);
  // Colours hold red in the low byte while 32-bit pixels hold blue there, so 0x123456 with alpha
  // 0x80 becomes 0x80563412. Alpha 0 on an ordinary colour sets the mask just as ColorTransparent
  // does.
  EXPECT_EQ(SplitPseudoColor32(0x123456, 0x80).Pixel, 0x80563412u);
  EXPECT_EQ(SplitPseudoColor32(0x123456, 0).Mask, 0xFFFFFFu);
  // A gradient towards transparent keeps the colour.
  TSplitColor a, b;
  // The flag before the two outputs says whether the pair is for a gradient. With it, b borrows
  // the colour of a at alpha 0 and leaves its mask clear; without it, b is plain empty.
  SplitColorPair32(0x123456, ColorTransparent, 255, 0, true, a, b);
  EXPECT_EQ(b.Pixel, 0x00563412u);
  EXPECT_EQ(b.Mask, 0u);
  SplitColorPair32(0x123456, ColorTransparent, 255, 0, false, a, b);
  EXPECT_EQ(b.Pixel, 0u);

  // (style, x, y, k, dy, dx) -> painted
  struct Case {
    // x and y are image coordinates, dy and dx the distance from the shape's origin. Style 2
    // refuses (0, 0) but takes (1, 0); style 4 refuses an odd dy and style 5 an odd dx. The case
    // with dx -2 covers pixels left of the origin.
    int style, x, y, k, dy, dx;
    bool allowed;
  } cases[] = {{0, 0, 0, 0, 0, 0, true},  {2, 0, 0, 0, 0, 0, false}, {2, 1, 0, 0, 0, 0, true},
               {3, 0, 0, 0, 0, 0, true},  {3, 1, 0, 1, 0, 0, true},  {1, 5, 5, 0, 0, 0, true},
               {1, 5, 5, 0, 1, 0, false}, {4, 0, 0, 0, 1, 0, false}, {4, 0, 0, 0, 0, 1, true},
               {5, 0, 0, 0, 1, 0, true},  {5, 0, 0, 0, 0, 1, false}, {5, 0, 0, 0, 0, -2, true}};
  for (const Case& c : cases)
    EXPECT_EQ(PixelStyleAllows(c.style, c.x, c.y, c.k, c.dy, c.dx), c.allowed) << c.style;

  TListPoint points;
  // An empty list gives a zero rectangle. Otherwise Right and Bottom are the largest coordinates
  // themselves, not one past them: (3, 7) and (-1, 9) give {-1, 7, 3, 9}.
  EXPECT_EQ(PointsBounds(points), (TRect{0, 0, 0, 0}));
  points.AddXY(3, 7);
  points.AddXY(-1, 9);
  EXPECT_EQ(PointsBounds(points), (TRect{-1, 7, 3, 9}));
}

TEST(CanvasKernels, ThirtyTwoBitPaintingRule) {
  auto box = MakeBox(40, 40);
  auto icon = Make32(2, 2, {0xFF000000});
  box->SetSubIcon(icon.get());
  const uint32_t existing = 0x80102030, paint = 0x40FF0000;
  // Without PaintOver the paint replaces the pixel, alpha included; with it the two are composed.
  EXPECT_EQ(box->BlendPixel32(paint, existing), paint);
  box->PaintOver = true;
  EXPECT_EQ(box->BlendPixel32(paint, existing), ComposePixelRect(paint, existing));
  // Coverage scales the alpha of the paint before composing: 128 of 255 turns 0xFFFF0000 into
  // 0x80FF0000.
  EXPECT_EQ(box->BlendPixel32Coverage(128, 0xFFFF0000, existing),
            ComposePixelRect(0x80FF0000, existing));
  box->PaintOver = false;
  // Erasing with alpha 0 takes alpha by the coverage and keeps the colour.
  EXPECT_EQ(box->BlendPixel32Coverage(255 - 64, 0x00000000, 0xFF102030), 0x40102030u);
  EXPECT_EQ(box->BlendPixel32(0x00ABCDEF, existing), 0x00ABCDEFu);
  box->SetLockRGB(true);
  // Under LockRGB a pixel takes only the paint's alpha, and one that is fully transparent stays as
  // it was, so its hidden colour never becomes visible.
  EXPECT_EQ(box->BlendPixel32(0x40FF0000, 0x00102030), 0x00102030u);
  EXPECT_EQ(box->BlendPixel32(0x40FF0000, 0x80102030), 0x40102030u);
  // The two locks exclude each other: turning one on clears the other. Turning LockRGB off, below,
  // must not touch LockAlpha.
  box->SetLockAlpha(true);
  EXPECT_FALSE(box->LockRGB);
  EXPECT_EQ(box->BlendPixel32(0x40FF0000, 0x80102030), 0x80FF0000u);
  box->SetLockRGB(false);
  EXPECT_TRUE(box->LockAlpha);
}


// Each commit paints exactly the pixels that its pixel style allows, on an 8-bit image with a
// mask and on a 32-bit image, with one snapshot per commit.
TEST(CanvasCommits, CommitsByPixelStyle) {
  for (int bits : {8, 32})
    for (int style = 0; style <= 5; ++style) {
      SCOPED_TRACE(testing::Message() << bits << "-bit style " << style);
      auto icon = bits == 8 ? MakeIndexed(6, 6) : Make32(6, 6, {0xFF000000});
      auto box = MakeBox(60, 60);
      box->SetSubIcon(icon.get());
      box->PixelStyle = static_cast<uint8_t>(style);
      box->SmoothLines = false;
      // Transparent paint shows in the mask at both depths; on 32 bits the pixel must also become
      // 0, alpha and colour alike.
      box->SetColorA(ColorTransparent);
      // A line from (1, 1) to (4, 1): origin (1, 1).
      box->CommitLine({1, 1}, {4, 1}, ssLeft);
      box->ImageChanged();
      EXPECT_EQ(box->UndoList.Count(), 1);
      for (int x = 1; x <= 4; ++x) {
        // dx counts from the start of the line, not from the image edge. With style 5, x = 2 has
        // dx 1 and so stays unpainted.
        const bool allowed = PixelStyleAllows(style, x, 1, 0, 0, x - 1);
        EXPECT_EQ(box->Mask->PixelColor(x, 1) != 0, allowed) << x;
        if (bits == 32) {
          EXPECT_EQ(box->GetImage()->RawPixel(x, 1) == 0, allowed) << x;
        }
      }
      EXPECT_EQ(box->Mask->PixelColor(0, 1), 0u);
      // A filled rectangle (2, 2)-(5, 5) clipped to the image, through the coverage map.
      box->Mode = 11;
      box->SetColorA(0x0000FF);
      // Right and Bottom are exclusive here, and the image is 6 wide, so columns 2 to 5 and rows 2
      // to 4 remain. The flag true paints with colour A; false, further down, paints with colour
      // B.
      box->CommitDraw({2, 2, 9, 5}, true);
      box->ImageChanged();
      EXPECT_EQ(box->UndoList.Count(), 2);
      for (int y = 2; y < 5; ++y)
        for (int x = 2; x < 6; ++x) {
          // The fourth argument is Left + Top of the rectangle, 2 + 2, and dy and dx run from its
          // top-left corner.
          const bool allowed = PixelStyleAllows(style, x - 2, y - 2, 2 + 2, y - 2, x - 2);
          EXPECT_EQ(box->GetImage()->PixelColor(x, y) == 0x0000FF, allowed) << x << "," << y;
        }
      // A rectangle wholly outside pushes nothing.
      box->CommitDraw({7, 7, 9, 9}, true);
      // The clip has to come before the snapshot, or a shape that changes no pixel would still add
      // an undo step.
      EXPECT_EQ(box->UndoList.Count(), 2);
      // One pixel, ignoring the gradient.
      box->SetColorB(0x00FF00);
      // A rectangle whose corners coincide still paints its one pixel. That pixel is its own
      // origin, so dy and dx are 0 and only styles 2 and 3, which look at the image position, can
      // refuse it.
      box->CommitDraw({0, 5, 0, 5}, false);
      EXPECT_EQ(box->GetImage()->PixelColor(0, 5) == 0x00FF00,
                (style != 2 && style != 3) || PixelStyleAllows(style, 0, 5, 0, 0, 0));
    }
}

TEST(CanvasCommits, PenReplaceAndErase) {
  auto icon = MakeIndexed(4, 1);
  auto box = MakeBox(40, 40);
  box->SetSubIcon(icon.get());
  const TColor c0 = box->GetImage()->PixelColor(0, 0);
  const TColor c1 = box->GetImage()->PixelColor(1, 0);
  // Colour A is read from pixel 0 itself, so that pixel matches exactly and pixel 1, of another
  // colour, must survive.
  box->SetColorA(static_cast<int32_t>(c0));
  box->SetColorB(ColorInverted);
  for (int x = 0; x < 4; ++x) box->StrokePoints.AddXY(x, 0);
  box->ControlPoints.AddXY(0, 0);
  // The replacer changes colour A only.
  box->CommitColorReplace(ssLeft);
  // Inverted is stored across image and mask together, so the pair has to be read through
  // GetMaskedPixel.
  EXPECT_EQ(GetMaskedPixel(*box->GetImage(), box->Mask.get(), {0, 0}), ColorInverted);
  EXPECT_EQ(box->GetImage()->PixelColor(1, 0), c1);
  EXPECT_EQ(box->ControlPoints.Count(), 0);
  // The eraser (Shift) paints colour B everywhere.
  for (int x = 0; x < 4; ++x) box->StrokePoints.AddXY(x, 0);
  box->SetColorB(ColorTransparent);
  // Shift drops the comparison with colour A. The points were gathered again because the previous
  // commit had used them up.
  box->CommitColorReplace(ssLeft | ssShift);
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(GetMaskedPixel(*box->GetImage(), box->Mask.get(), {x, 0}), ColorTransparent);
  // Nothing gathered: no snapshot.
  const int count = box->UndoList.Count();
  box->CommitPen(ssLeft);
  EXPECT_EQ(box->UndoList.Count(), count);
}

TEST(CanvasCommits, FloodFillConnectsThroughEdgesOnly) {
  // A 32-bit picture: a diagonal of another colour splits the corners; alpha differs at (3, 0).
  std::vector<uint32_t> px(16, 0xFF112233);
  // The walls are (1, 1), (2, 2), (2, 0) and (3, 1). They close in (2, 1) on its four sides, so it
  // meets the region only at corners. From (0, 0) the way to (3, 3) goes down the left column and
  // along the bottom row.
  px[1 * 4 + 1] = px[2 * 4 + 2] = px[0 * 4 + 2] = px[1 * 4 + 3] = 0xFF000000;
  px[3] = 0x80112233;
  auto icon = Make32(4, 4, px);
  auto box = MakeBox(40, 40);
  box->SetSubIcon(icon.get());
  box->FloodFill(0, 0, false, 0x0000FF, ColorTransparent, 255, 0);
  TBitmap& image = *box->GetImage();
  EXPECT_EQ(image.RawPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image.RawPixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(image.RawPixel(0, 3), 0xFFFF0000u);
  EXPECT_EQ(image.RawPixel(3, 3), 0xFFFF0000u);  // along the bottom row
  // Pixels match on the full 32-bit value, so equal colour with alpha 0x80 instead of 0xFF is a
  // border.
  EXPECT_EQ(image.RawPixel(3, 0), 0x80112233u);  // other alpha
  EXPECT_EQ(image.RawPixel(1, 1), 0xFF000000u);
  EXPECT_EQ(box->UndoList.Count(), 1);
  // Column 9 lies outside the 4-pixel image: the fill returns before taking a snapshot.
  box->FloodFill(9, 0, false, 0x0000FF, ColorTransparent, 255, 0);
  EXPECT_EQ(box->UndoList.Count(), 1);
}

// A 1000 x 1000 maze of one long winding corridor fills without deep recursion.
TEST(CanvasCommits, FloodFillOfAMaze) {
  // Corridors are the 500 even rows, joined by one-pixel gaps, so the region is about half a
  // million pixels long. A fill that recursed per pixel would nest about that deep.
  const int n = 1000;
  std::vector<uint32_t> px(size_t(n) * n, 0xFF000000);
  // Serpentine: walls on every odd row, with a gap alternating at the ends.
  for (int y = 1; y < n; y += 2)
    for (int x = 0; x < n; ++x) {
      // Row 1 gives 1 / 2 = 0, even, so its gap is at the right end; row 3 gives 1, so its gap is
      // at the left. Each corridor must therefore be crossed in full.
      const bool gap = ((y / 2) % 2 == 0) ? x == n - 1 : x == 0;
      if (!gap) px[size_t(y) * n + x] = 0xFFFFFFFF;
    }
  auto icon = Make32(n, n, px);
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  box->FloodFill(0, 0, false, 0x00FF00, ColorTransparent, 255, 0);
  TBitmap& image = *box->GetImage();
  // Row 998 is entered from the right, through the gap in row 997, which makes its left end the
  // last stretch of the corridor.
  EXPECT_EQ(image.RawPixel(0, n - 2), 0xFF00FF00u);
  EXPECT_EQ(image.RawPixel(n - 1, n - 2), 0xFF00FF00u);
  EXPECT_EQ(image.RawPixel(5, 1), 0xFFFFFFFFu);
  // A second fill of another colour reuses the region map; the mask follows, its runs
  // written a byte at a time.
  const int xs[] = {0, 7, 8, 500, 998, 999};
  // The columns probe byte edges: 0 and 7 bound the first group of eight, 8 starts the next, 500
  // falls inside a group and 999 ends the row. These mask bits must not split the region, since a
  // 32-bit fill matches pixel values alone.
  for (int x : xs) box->Mask->SetRawPixel(x, 0, box->Mask->ColorToRaw(0xFFFFFF));
  box->FloodFill(0, 0, false, 0x0000FF, ColorTransparent, 255, 0);
  EXPECT_EQ(box->GetImage()->RawPixel(n - 1, n - 2), 0xFFFF0000u);
  for (int x : xs) EXPECT_EQ(box->Mask->PixelColor(x, 0), 0u) << x;
}

// The 32-bit fill takes exactly the 4-connected region of the seed's value: runs of every
// length, both image edges and the gaps of a noisy picture.
TEST(CanvasCommits, FloodFillRegionEqualsAPlainSearch) {
  const int w = 67, h = 45;
  std::vector<uint32_t> px(size_t(w) * h);
  uint32_t v = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, and the fixed start value makes the picture the
      // same on every run.
      v = v * 1664525u + 1013904223u;
      const bool block = x >= 3 && x < 60 && y >= 10 && y < 20;
      // The top four bits give 0 to 15, so about 9 in 16 pixels get the common value and the rest
      // one of four near-blacks. The solid block, 57 x 10, adds long runs to the short ones of the
      // noise.
      px[size_t(y) * w + x] = block || (v >> 28) < 9 ? 0xFF204060u : 0xFF000000u | (v >> 30);
    }
  for (TPoint seed : {TPoint{0, 0}, TPoint{30, 15}, TPoint{w - 1, h - 1}, TPoint{5, 40}}) {
    SCOPED_TRACE(testing::Message() << seed.X << "," << seed.Y);
    auto icon = Make32(w, h, px);
    auto box = MakeBox(100, 100);
    box->SetSubIcon(icon.get());
    std::vector<uint32_t> expected = px;
    const uint32_t from = px[size_t(seed.Y) * w + seed.X];
    std::vector<TPoint> todo{seed};
    while (!todo.empty()) {
      // Copied, not referenced, because pop_back destroys the element. The bounds test must also
      // precede the indexing into expected.
      const TPoint p = todo.back();
      todo.pop_back();
      if (p.X < 0 || p.Y < 0 || p.X >= w || p.Y >= h) continue;
      uint32_t& e = expected[size_t(p.Y) * w + p.X];
      if (e != from) continue;
      // The fill colour occurs nowhere in the source picture, so a painted pixel no longer equals
      // from. That doubles as the visited mark and ends the loop.
      e = 0xFFFF0000u;
      todo.insert(todo.end(), {{p.X - 1, p.Y}, {p.X + 1, p.Y}, {p.X, p.Y - 1}, {p.X, p.Y + 1}});
    }
    box->FloodFill(seed.X, seed.Y, false, 0x0000FF, ColorTransparent, 255, 0);
    std::vector<uint32_t> got;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) got.push_back(box->GetImage()->RawPixel(x, y));
    EXPECT_EQ(got, expected);
  }
}

TEST(CanvasOps, OperationsOnImageAndSelection) {
  auto icon = MakeIndexed(4, 2, {{0, 0}});
  auto box = MakeBox(60, 60);
  box->SetSubIcon(icon.get());
  const TColor right = box->GetImage()->PixelColor(3, 0);
  box->FlipHorizontal();
  EXPECT_EQ(box->GetImage()->PixelColor(0, 0), right);
  EXPECT_NE(box->Mask->PixelColor(3, 0), 0u);
  EXPECT_EQ(box->UndoList.Caption(0), "Flip horizontally");
  const int changes = box->ChangeCount;
  // A roll by nothing still counts as a change and takes its own snapshot. Captions are numbered
  // from the oldest step.
  box->Roll(0, 0);
  EXPECT_EQ(box->ChangeCount, changes + 1);
  EXPECT_EQ(box->UndoList.Caption(1), "Roll");
  // Rotating a 4 x 2 image resizes the view.
  box->Rotate(90);
  EXPECT_EQ(box->ImageRect, (TRect{0, 0, 2, 4}));
  EXPECT_EQ(icon->GetWidth(), 2);

  // SetColorA32 on 8-bit and 32-bit images.
  struct Case {
    // An 8-bit image has no alpha, so values with alpha 0 turn into the pseudo colours and AlphaA
    // stays 255. A 32-bit image keeps colour and alpha as given. The value holds its colour in
    // TColor order, so red and blue are not swapped.
    bool is32;
    uint32_t value;
    int32_t colour;
    uint8_t alpha;
  } cases[] = {{false, 0x00000000, ColorTransparent, 255}, {false, 0x00FFFFFF, ColorInverted, 255},
               {false, 0xFF112233, 0x112233, 255},         {true, 0x00000000, 0, 0},
               {true, 0x00FFFFFF, 0xFFFFFF, 0},            {true, 0x80112233, 0x112233, 0x80}};
  auto icon32 = Make32(2, 2, {0xFF000000});
  for (const Case& c : cases) {
    box->SetSubIcon(c.is32 ? icon32.get() : icon.get());
    // The start colour differs from the colour of every case, so the first call is a real change;
    // the repeated call must raise no second event.
    box->ColorA = 0x445566;
    box->AlphaA = 255;
    int events = 0;
    box->OnChangeColorA = [&](TibDrawBox*) { ++events; };
    box->SetColorA32(c.value, true);
    box->SetColorA32(c.value, true);
    EXPECT_EQ(box->ColorA, c.colour);
    EXPECT_EQ(box->AlphaA, c.alpha);
    EXPECT_EQ(events, 1);
  }
}

TEST(CanvasOps, StrokeHelpers) {
  auto box = MakeBox(40, 40);
  box->StrokePoints.AddXY(1, 1);
  box->StrokeCoverage.Add(100);
  box->StrokePoints.AddXY(2, 1);
  box->StrokeCoverage.Add(200);
  TListPoint points, outPoints;
  TListByte bytes, outBytes;
  points.AddXY(3, 3);  // new
  bytes.Add(50);
  points.AddXY(1, 1);  // raised
  bytes.Add(150);
  points.AddXY(2, 1);  // kept
  bytes.Add(150);
  // Points and coverage are parallel lists. A known point keeps the larger coverage, not the sum:
  // 100 and 150 give 150, 200 and 150 stay 200. The out lists receive only what is new or raised,
  // in input order, so that (1, 1) comes second.
  box->MergeStrokePoints(points, &bytes, &outPoints, &outBytes);
  EXPECT_EQ(box->StrokePoints.Count(), 3);
  EXPECT_EQ(box->StrokeCoverage.Get(0), 150);
  EXPECT_EQ(box->StrokeCoverage.Get(1), 200);
  EXPECT_EQ(box->StrokeCoverage.Get(2), 50);
  ASSERT_EQ(outPoints.Count(), 2);
  EXPECT_EQ(outBytes.Get(1), 150);

  box->PixelStyle = 4;
  // Coverage goes in with the points so that both lists lose the same entries.
  box->FilterByPixelStyle(box->StrokePoints, &box->StrokeCoverage, 0, {0, 0});
  EXPECT_EQ(box->StrokePoints.Count(), 0);  // rows 1 and 3 are odd
}

// The pending shape shows what the commit then paints, pixel styles and blending included.
TEST(CanvasCommits, ShapePreviewShowsTheCommit) {
  auto indexed = MakeIndexed(8, 6, {{2, 2}});
  auto argb = Make32(8, 6, {0xFF0000FF, 0x80FF0000, 0x00000000, 0x40102030});
  // Both images outlive the passes, so each pass starts from what the commit before it painted.
  // Only equality within one pass matters.
  for (TSubIcon* icon : {indexed.get(), argb.get()})
    for (int mode : {10, 11, 13})
      for (int style : {0, 1})
        for (int pixelStyle : {0, 2}) {
          SCOPED_TRACE(testing::Message() << icon->GetBitsPerPixel() << " bits, mode " << mode
                                          << " style " << style << " pixel style " << pixelStyle);
          auto box = MakeBox(120, 120);
          box->SetSubIcon(icon);
          box->SetTransparencyStyle(style);
          box->PixelStyle = static_cast<uint8_t>(pixelStyle);
          box->PaintOver = true;
          box->SetColorA(0x00FF00);
          box->SetAlphaA(160);
          box->Mode = static_cast<uint8_t>(mode);
          // The preview takes its button from DownShift, while CommitDraw gets it as the flag
          // true; both have to mean colour A for the pictures to agree.
          box->DownShift = ssLeft;
          box->SourceRect = TRect{1, 1, 7, 5};
          box->ShapePreview = true;
          auto cells = [&] {
            box->Invalidate();
            box->EnsureComposed();
            std::vector<uint32_t> v;
            for (int y = 0; y < 6; ++y)
              for (int x = 0; x < 8; ++x) {
                const TPoint c = box->ImageToClient({x, y});
                // Half the scale is added to sample the middle of each cell, away from its edges.
                v.push_back(box->WindowImage().pixel(c.X + box->Scale / 2, c.Y + box->Scale / 2));
              }
            return v;
          };
          // Must be taken before the commit, which ends the preview by clearing ShapePreview.
          const auto shown = cells();
          box->CommitDraw(box->SourceRect, true);
          box->ImageChanged();
          EXPECT_FALSE(box->ShapePreview);
          EXPECT_EQ(shown, cells());
        }
}
