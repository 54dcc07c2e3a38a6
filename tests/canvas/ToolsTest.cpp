// The tools driven by Qt mouse events on a real canvas: each tool's pixels, its undo step, the
// curve and arc stages with their capture, the picker and the live previews.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>

#include <functional>
#include <set>

#include "canvas/ShapeMasks.h"
#include "raster/Compose.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

namespace {

// A mouse event of the viewport at the centre of an image pixel.
void Send(TibDrawBox& box, QEvent::Type type, TPoint pixel, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  const TPoint c = box.ImageToClient(pixel);
  const QPointF at(c.X + box.Scale / 2, c.Y + box.Scale / 2);
  // Our own device, so that Qt makes none that outlives the application.
  const QPointingDevice mouse("tools test mouse", 1, QInputDevice::DeviceType::Mouse,
                              QPointingDevice::PointerType::Generic,
                              QInputDevice::Capability::Position, 1, 3);
  QMouseEvent event(type, at, box.viewport()->mapToGlobal(at), button, buttons, keys, &mouse);
  QApplication::sendEvent(box.viewport(), &event);
}
void Press(TibDrawBox& box, TPoint p, Qt::MouseButton b = Qt::LeftButton,
           Qt::KeyboardModifiers keys = Qt::NoModifier) {
  Send(box, QEvent::MouseButtonPress, p, b, b, keys);
}
void Move(TibDrawBox& box, TPoint p, Qt::MouseButtons held = Qt::LeftButton,
          Qt::KeyboardModifiers keys = Qt::NoModifier) {
  Send(box, QEvent::MouseMove, p, Qt::NoButton, held, keys);
}
void Release(TibDrawBox& box, TPoint p, Qt::MouseButton b = Qt::LeftButton,
             Qt::KeyboardModifiers keys = Qt::NoModifier) {
  Send(box, QEvent::MouseButtonRelease, p, b, Qt::NoButton, keys);
}
void Drag(TibDrawBox& box, std::vector<TPoint> path, Qt::MouseButton b = Qt::LeftButton) {
  Press(box, path.front(), b);
  for (size_t i = 1; i < path.size(); ++i) Move(box, path[i], b);
  Release(box, path.back(), b);
}

// Every pixel of the edited image, with the mask bit for colour-plus-mask images.
std::vector<uint64_t> Pixels(TibDrawBox& box) {
  std::vector<uint64_t> out;
  TBitmap& image = *box.GetImage();
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      uint64_t v = image.RawPixel(x, y);
      if (image.PixelFormat() != pf32bit) v |= uint64_t(box.Mask->RawPixel(x, y)) << 32;
      out.push_back(v);
    }
  return out;
}

std::set<std::pair<int, int>> Changed(const std::vector<uint64_t>& a,
                                      const std::vector<uint64_t>& b, int w) {
  std::set<std::pair<int, int>> out;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) out.insert({int(i) % w, int(i) / w});
  return out;
}

std::unique_ptr<TibDrawBox> Canvas(TSubIcon& icon, int scale = 8) {
  auto box = MakeBox(120, 120);
  box->SetSubIcon(&icon);
  box->SetScale(scale);
  return box;
}

}  // namespace

// Each tool paints its pixels with the mouse and is one undo step, on an 8-bit image with a
// mask and on a 32-bit one.
TEST(CanvasTools, EveryToolPaintsAndUndoes) {
  struct Case {
    const char* name;
    int mode;
    std::function<void(TibDrawBox&)> act;
    std::vector<TPoint> include, exclude;
    bool someChange = true;
  };
  auto plus = [](TibDrawBox& b) {
    b.BrushPoints.Clear();
    for (TPoint p : {TPoint{0, 0}, TPoint{1, 0}, TPoint{-1, 0}, TPoint{0, 1}, TPoint{0, -1}})
      b.BrushPoints.Add(p);
  };
  auto one = [](TibDrawBox& b) {
    b.BrushPoints.Clear();
    b.BrushPoints.Add(TPoint{0, 0});
  };
  const std::vector<Case> cases = {
      {"pencil", 4, [](TibDrawBox& b) { Drag(b, {{1, 1}, {3, 1}, {5, 1}}); },
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {{6, 1}, {1, 2}}},
      {"brush", 5, [&](TibDrawBox& b) { plus(b); Drag(b, {{3, 3}}); },
       {{3, 3}, {4, 3}, {2, 3}, {3, 2}, {3, 4}}, {{4, 4}, {2, 2}}},
      {"spray", 3, [](TibDrawBox& b) { Drag(b, {{4, 4}, {4, 4}}); }, {}, {{0, 7}, {7, 0}}},
      {"flood", 6, [](TibDrawBox& b) { Press(b, {0, 0}); Release(b, {0, 0}); }, {{0, 0}}, {}},
      {"line", 8, [](TibDrawBox& b) { Drag(b, {{1, 2}, {4, 2}, {6, 2}}); },
       {{1, 2}, {3, 2}, {6, 2}}, {{7, 2}, {1, 3}}},
      {"line click", 8, [](TibDrawBox& b) { Drag(b, {{2, 5}}); }, {{2, 5}}, {{3, 5}}},
      {"rectangle", 10, [](TibDrawBox& b) { Drag(b, {{1, 1}, {5, 4}}); }, {{1, 1}}, {{3, 2}}},
      {"filled rectangle", 11, [](TibDrawBox& b) { Drag(b, {{1, 1}, {5, 4}}); },
       {{1, 1}, {3, 2}}, {{7, 7}}},
      {"rectangle click", 10, [](TibDrawBox& b) { Drag(b, {{6, 6}}); }, {{6, 6}}, {{5, 6}}},
      {"ellipse", 12, [](TibDrawBox& b) { Drag(b, {{0, 0}, {6, 6}}); }, {}, {{3, 3}, {7, 7}}},
      {"filled ellipse", 13, [](TibDrawBox& b) { Drag(b, {{0, 0}, {6, 6}}); }, {{3, 3}},
       {{7, 7}}},
      {"eraser", 18, [&](TibDrawBox& b) { one(b); Drag(b, {{2, 2}, {4, 2}}); },
       {{2, 2}, {3, 2}, {4, 2}}, {{5, 2}}},
  };
  for (bool is32 : {false, true}) {
    for (const Case& c : cases) {
      auto icon = is32 ? Make32(8, 8, {0xFF808080}) : MakeIndexed(8, 8);
      auto box = Canvas(*icon);
      box->SetColorA(is32 ? 0x0000FF : 0x000000);
      box->SetMode(c.mode);
      const auto before = Pixels(*box);
      c.act(*box);
      const auto after = Pixels(*box);
      const auto changed = Changed(before, after, 8);
      SCOPED_TRACE(std::string(c.name) + (is32 ? " 32-bit" : " 8-bit"));
      EXPECT_FALSE(box->Dragging);
      if (c.someChange) {
        EXPECT_FALSE(changed.empty());
      }
      for (TPoint p : c.include) EXPECT_TRUE(changed.count({p.X, p.Y})) << p.X << "," << p.Y;
      for (TPoint p : c.exclude) EXPECT_FALSE(changed.count({p.X, p.Y})) << p.X << "," << p.Y;
      ASSERT_TRUE(box->Undo());
      EXPECT_EQ(Pixels(*box), before);
      EXPECT_EQ(box->StrokePoints.Count() > 0 && box->Mode != 5, false);
    }
  }
}

// The replacer changes only the pixels of the paint colour (to the other colour); a right drag
// swaps the pair.
TEST(CanvasTools, ColorReplacerKeepsOtherColours) {
  auto icon = MakeIndexed(8, 8);
  auto box = Canvas(*icon);
  box->BrushPoints.Add(TPoint{0, 0});
  box->SetColorA(int32_t(box->GetImage()->PixelColor(2, 5)));
  box->SetColorB(ColorTransparent);
  box->SetMode(2);
  const auto before = Pixels(*box);
  Drag(*box, {{0, 5}, {7, 5}});
  const auto changed = Changed(before, Pixels(*box), 8);
  EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{2, 5}}));
  EXPECT_EQ(box->Mask->RawPixel(2, 5), 1u);
}

// A curve takes three clicks; the canvas holds the mouse between them and lets it go on the
// commit and when another tool is chosen.
TEST(CanvasTools, CurveAndArcStagesHoldAndReleaseTheMouse) {
  auto icon = Make32(8, 8, {0xFF808080});
  auto box = Canvas(*icon);
  box->SetColorA(0x0000FF);
  box->SmoothLines = false;
  box->SetMode(9);
  const auto before = Pixels(*box);
  Press(*box, {1, 6});
  Move(*box, {6, 6});
  Release(*box, {6, 6});
  EXPECT_EQ(box->CurveStage, 2);
  EXPECT_EQ(box->ControlPoints.Count(), 4);
  EXPECT_TRUE(box->HasCapture());
  EXPECT_EQ(Pixels(*box), before);  // previews only
  Move(*box, {3, 1}, Qt::NoButton);
  EXPECT_EQ(box->ControlPoints.Get(1), (TPoint{3, 1}));
  EXPECT_EQ(box->ControlPoints.Get(2), (TPoint{3, 1}));
  Press(*box, {3, 1});
  Release(*box, {3, 1});
  EXPECT_EQ(box->CurveStage, 3);
  EXPECT_TRUE(box->HasCapture());
  Move(*box, {4, 1}, Qt::NoButton);
  // The second click of a double click reaches the state machine as a press.
  Send(*box, QEvent::MouseButtonDblClick, {4, 1}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(box->DownShift & ssDouble, ssDouble);
  Release(*box, {4, 1});
  EXPECT_EQ(box->CurveStage, 0);
  EXPECT_FALSE(box->HasCapture());
  EXPECT_FALSE(box->Dragging);
  const auto changed = Changed(before, Pixels(*box), 8);
  EXPECT_TRUE(changed.count({1, 6}));
  EXPECT_TRUE(changed.count({6, 6}));
  ASSERT_TRUE(box->Undo());
  EXPECT_EQ(Pixels(*box), before);

  // An arc: drag, then the click that bends it commits.
  box->SetMode(19);
  Press(*box, {1, 4});
  Move(*box, {6, 4});
  Release(*box, {6, 4});
  EXPECT_EQ(box->CurveStage, 2);
  EXPECT_TRUE(box->HasCapture());
  Move(*box, {3, 1}, Qt::NoButton);
  EXPECT_EQ(box->ControlPoints.Get(1), (TPoint{3, 1}));
  Press(*box, {3, 1});
  Release(*box, {3, 1});
  EXPECT_EQ(box->CurveStage, 0);
  EXPECT_FALSE(box->HasCapture());
  const auto arc = Changed(before, Pixels(*box), 8);
  EXPECT_TRUE(arc.count({1, 4}) && arc.count({6, 4}) && arc.count({3, 1}));
  // A first drag that ends on its start commits a single point at once.
  const auto single = Pixels(*box);
  Press(*box, {7, 7});
  Release(*box, {7, 7});
  EXPECT_EQ(box->CurveStage, 0);
  EXPECT_EQ(Changed(single, Pixels(*box), 8), (std::set<std::pair<int, int>>{{7, 7}}));

  // Choosing a tool between the clicks lets the mouse go and ends the curve.
  box->SetMode(9);
  Press(*box, {1, 1});
  Release(*box, {5, 5});
  ASSERT_TRUE(box->HasCapture());
  box->SetMode(4);
  EXPECT_FALSE(box->HasCapture());
  EXPECT_FALSE(box->Dragging);
  EXPECT_EQ(box->CurveStage, 0);
  // So does focus loss.
  box->SetMode(19);
  Press(*box, {1, 1});
  Move(*box, {5, 5});
  Release(*box, {5, 5});
  ASSERT_TRUE(box->HasCapture());
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(box.get(), &out);
  EXPECT_FALSE(box->HasCapture());
}

TEST(CanvasTools, PickerSetsTheColourByButtonAndReturnsToTheTool) {
  auto icon = Make32(4, 1, {0x80123456, 0x00ABCDEF, 0xFF000000, 0xFFFFFFFF});
  auto box = Canvas(*icon);
  box->SetMode(4);
  box->SetMode(1);
  Press(*box, {0, 0});
  Release(*box, {0, 0});
  EXPECT_EQ(box->ColorA, 0x563412);
  EXPECT_EQ(box->AlphaA, 0x80);
  EXPECT_EQ(box->Mode, 4);
  box->SetMode(1);
  box->SetMode(1);  // chosen again: the tool to return to stays the pencil
  Press(*box, {1, 0}, Qt::RightButton, Qt::ShiftModifier);
  Release(*box, {1, 0}, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_EQ(box->ColorB, 0xEFCDAB);
  EXPECT_EQ(box->AlphaB, 0);
  EXPECT_EQ(box->Mode, 4);
  box->SetMode(1);
  Press(*box, {2, 0}, Qt::MiddleButton);
  Release(*box, {2, 0}, Qt::MiddleButton);
  EXPECT_EQ(box->ColorB, 0x000000);
  EXPECT_EQ(box->AlphaB, 255);
  // Outside the image nothing is picked and the picker stays.
  box->SetMode(1);
  Press(*box, {9, 0});
  Release(*box, {9, 0});
  EXPECT_EQ(box->Mode, 1);

  auto masked = MakeIndexed(3, 1, {{0, 0}}, {{1, 0}});
  auto indexed = Canvas(*masked);
  indexed->SetMode(1);
  Press(*indexed, {0, 0});
  Release(*indexed, {0, 0});
  EXPECT_EQ(indexed->ColorA, ColorTransparent);
  indexed->SetMode(1);
  Press(*indexed, {1, 0}, Qt::RightButton);
  Release(*indexed, {1, 0}, Qt::RightButton);
  EXPECT_EQ(indexed->ColorB, ColorInverted);
  indexed->SetMode(1);
  Press(*indexed, {2, 0});
  Release(*indexed, {2, 0});
  EXPECT_EQ(TColor(indexed->ColorA), indexed->GetImage()->PixelColor(2, 0));
}

// A translucent stroke of more than a thousand pixels that crosses itself blends each pixel
// once, and a right-button stroke paints with colour B.
TEST(CanvasTools, LongCrossingStrokeBlendsEachPixelOnce) {
  auto icon = Make32(64, 64, {0xFFFFFFFF});
  auto box = MakeBox(300, 300);
  box->SetSubIcon(icon.get());
  box->SetScale(4);
  box->PaintOver = true;
  box->SetColorB(0x0000FF);
  box->SetAlphaB(128);
  box->SetMode(4);
  std::vector<TPoint> path;
  for (int row = 0; row < 20; ++row) {
    path.push_back({0, row});
    path.push_back({63, row});
  }
  path.push_back({10, 0});
  path.push_back({10, 30});
  Drag(*box, path, Qt::RightButton);
  const uint32_t once = ComposePixelRect(0x80FF0000, 0xFFFFFFFF);
  int painted = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = box->GetImage()->RawPixel(x, y);
      if (v == 0xFFFFFFFF) continue;
      ++painted;
      ASSERT_EQ(v, once) << x << "," << y;
    }
  EXPECT_GT(painted, 1000);
  EXPECT_EQ(box->OutlineColor, box->ColorB);
}

// With pixel style 4 a vertical pencil stroke paints the rows at an even distance from the
// press, whichever rows the pointer passes.
TEST(CanvasTools, PixelStyleFollowsTheStrokeOrigin) {
  auto icon = Make32(4, 8, {0xFF808080});
  auto box = Canvas(*icon);
  box->PixelStyle = 4;
  box->SetColorA(0x0000FF);
  box->SetMode(4);
  Drag(*box, {{1, 1}, {1, 4}, {1, 6}});
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(box->GetImage()->RawPixel(1, y) == 0xFFFF0000u, y >= 1 && y <= 6 && (y - 1) % 2 == 0)
        << y;
}

// The live cells show what the commit will paint ("red shows red" on a plain display) and
// the hover outline restores the cell it leaves.
TEST(CanvasTools, LivePreviewsShowThePaintAndRestoreTheirCells) {
  auto icon = Make32(8, 8, {0xFF808080});
  auto box = Canvas(*icon);
  box->SetTransparencyStyle(0);
  box->SetColorA(0x0000FF);
  box->SetMode(4);
  auto cell = [&](TPoint p) {
    const TPoint c = box->ImageToClient(p);
    return ScreenPixel(*box, c.X + 4, c.Y + 4);
  };
  Move(*box, {3, 3}, Qt::NoButton);
  EXPECT_EQ(cell({3, 3}), 0xFF0000u);
  Move(*box, {5, 5}, Qt::NoButton);
  EXPECT_EQ(cell({3, 3}), 0x808080u);
  EXPECT_EQ(cell({5, 5}), 0xFF0000u);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(box.get(), &leave);
  EXPECT_EQ(cell({5, 5}), 0x808080u);

  // A stroke in progress shows red cells and leaves the image alone.
  const auto before = Pixels(*box);
  Press(*box, {1, 1});
  Move(*box, {4, 1});
  EXPECT_EQ(cell({2, 1}), 0xFF0000u);
  EXPECT_EQ(Pixels(*box), before);
  Release(*box, {4, 1});
  EXPECT_EQ(box->GetImage()->RawPixel(2, 1), 0xFFFF0000u);

  // A line preview follows the pointer and gives back the cells it left.
  box->SmoothLines = false;
  box->SetMode(8);
  Press(*box, {0, 6});
  Move(*box, {7, 6});
  EXPECT_EQ(cell({6, 6}), 0xFF0000u);
  Move(*box, {0, 7});
  EXPECT_EQ(cell({6, 6}), 0x808080u);
  Release(*box, {0, 7});

  // A weighted brush on the 32-bit image: the outline follows the pointer.
  box->BrushWeights.Clear();
  for (int i = 0; i < 9; ++i) box->BrushWeights.Add(i == 4 ? 255 : 128);
  box->SetMode(5);
  Move(*box, {5, 3}, Qt::NoButton);
  EXPECT_EQ(box->StrokePoints.Count(), 9);
  Move(*box, {-5, -5}, Qt::NoButton);
  EXPECT_EQ(cell({5, 3}), 0x808080u);
}

// Without anti-aliasing the ellipses of the sizes the circles file holds are its masks.
TEST(CanvasTools, EllipsesTakeTheMasksOfTheCirclesFile) {
  for (int mode : {12, 13}) {
    auto icon = MakeIndexed(9, 9);
    auto box = Canvas(*icon);
    box->SetColorA(0x000000);
    box->SetMode(mode);  // loads the circles file
    TBitmap mask(7, 5, pf8bit);
    ASSERT_TRUE(LoadShapeMask(mask, mode == 13));
    const auto before = Pixels(*box);
    box->CommitDraw(TRect{1, 2, 8, 7}, true);
    const auto changed = Changed(before, Pixels(*box), 9);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x)
        EXPECT_EQ(changed.count({x + 1, y + 2}) == 1, mask.ScanLine(y)[x] != 0)
            << mode << ": " << x << "," << y;
  }
}

// A selector drag frames whole pixels and lifts them; a press outside the frame applies it and
// starts a new one.
TEST(CanvasTools, SelectorDragLiftsTheFramedPixels) {
  auto icon = Make32(8, 8, {0xFF808080, 0xFF102030});
  auto box = Canvas(*icon);
  box->SetMode(0);
  Press(*box, {1, 1});
  Move(*box, {3, 2});
  EXPECT_TRUE(box->Frame.Visible);
  EXPECT_FALSE(box->Frame.Active);
  Move(*box, {4, 3});
  Release(*box, {4, 3});
  EXPECT_TRUE(box->Frame.Active);
  EXPECT_EQ(box->SourceRect, box->TargetRect);
  EXPECT_EQ(box->SourceRect.Left, 1);
  EXPECT_EQ(box->SourceRect.Top, 1);
  EXPECT_GE(box->SourceRect.Right, 4);
  EXPECT_EQ(box->FloatImage->Width(), box->SourceRect.Width());
  // A click without a drag frames nothing.
  Press(*box, {7, 7});
  EXPECT_FALSE(box->Frame.Active);
  Release(*box, {7, 7});
  EXPECT_FALSE(box->Frame.Visible);
  EXPECT_FALSE(box->Dragging);
}

// The preview bitmap shows the live stroke in the colours of the cells (red as red).
TEST(CanvasTools, PreviewBitmapFollowsTheLiveStroke) {
  auto icon = Make32(6, 4, {0xFF808080});
  auto box = Canvas(*icon);
  TBitmap preview(6, 4, pf24bit);
  box->SetPreviewBitmap(&preview);
  box->PreviewBack->SetSize(6, 4);
  bmpFill(*box->PreviewBack, 0x00FF00);
  box->PreviewBase->Assign(&preview);
  box->SetTransparencyStyle(0);
  box->SetColorA(0x0000FF);
  box->SetMode(4);
  Press(*box, {1, 1});
  Move(*box, {4, 1});
  EXPECT_EQ(preview.PixelColor(2, 1), 0x0000FFu);
  EXPECT_EQ(box->PreviewBase->PixelColor(2, 1), 0x0000FFu);
  const TPoint c = box->ImageToClient(TPoint{2, 1});
  EXPECT_EQ(ScreenPixel(*box, c.X + 4, c.Y + 4), 0xFF0000u);
  Release(*box, {4, 1});
  box->SetPreviewBitmap(nullptr);
}

// A tool chosen in the middle of a stroke ends the stroke unpainted; the new tool starts idle.
TEST(CanvasTools, ChoosingAToolMidStrokeDropsTheStroke) {
  for (int next : {9, 19, 8, 0}) {
    auto icon = Make32(8, 8, {0xFF808080});
    auto box = Canvas(*icon);
    box->SetColorA(0x0000FF);
    box->SetMode(4);
    const auto before = Pixels(*box);
    Press(*box, {1, 1});
    Move(*box, {4, 1});
    box->SetMode(next);
    EXPECT_FALSE(box->Dragging);
    Move(*box, {5, 5});
    Release(*box, {5, 5});
    EXPECT_EQ(Pixels(*box), before) << next;
    EXPECT_FALSE(box->Dragging);
    EXPECT_EQ(box->CurveStage, 0);
  }
}

// Over the replacer, Shift switches the outline to the eraser's (every pixel in the other
// colour); a pixel that the pixel style refuses keeps showing the image under the outline.
TEST(CanvasTools, ReplacerOutlineFollowsShiftAndStylesRefuseOutlines) {
  auto icon = Make32(8, 8, {0xFF808080});
  auto box = Canvas(*icon);
  box->SetTransparencyStyle(0);
  box->BrushPoints.Add(TPoint{0, 0});
  box->SetColorA(0x00FF00);
  box->SetColorB(0xFFFFFF);
  box->SetAlphaB(255);
  box->SetMode(2);
  auto cell = [&](TPoint p) {
    const TPoint c = box->ImageToClient(p);
    return ScreenPixel(*box, c.X + 4, c.Y + 4);
  };
  Move(*box, {3, 3}, Qt::NoButton);
  EXPECT_EQ(cell({3, 3}), 0x808080u);
  Move(*box, {3, 3}, Qt::NoButton, Qt::ShiftModifier);
  EXPECT_EQ(cell({3, 3}), 0xFFFFFFu);
  Move(*box, {4, 3}, Qt::NoButton);
  EXPECT_EQ(cell({3, 3}), 0x808080u);
  EXPECT_EQ(cell({4, 3}), 0x808080u);

  box->PixelStyle = 2;
  box->SetMode(4);
  box->SetColorA(0x0000FF);
  for (TPoint p : {TPoint{0, 0}, TPoint{1, 0}}) {
    Move(*box, p, Qt::NoButton);
    EXPECT_EQ(cell(p), PixelStyleAllows(2, p.X, p.Y, 0, 0, 0) ? 0xFF0000u : 0x808080u);
  }
}

// Hovering (moves without a button) over and off the image, in tools with and without hover
// outlines, then leaving: Qt is never asked for a pointing device of its own (one made then
// would outlive the application).
TEST(CanvasTools, HoverMakesNoPointingDevice) {
  auto icon = Make32(8, 8, {0xFF0000FF, 0x80FF0000});
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  box->BrushPoints.Add(TPoint{0, 0});
  const auto devices = QInputDevice::devices();
  for (int mode : {0, 2, 5, 10, 16}) {
    box->SetMode(mode);
    for (TPoint p : {TPoint{1, 1}, TPoint{6, 3}, TPoint{-4, -4}}) Move(*box, p, Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(box.get(), &leave);
    box->EnsureComposed();
  }
  EXPECT_EQ(QInputDevice::devices(), devices);
}
