// The image document window's tool options: the option buttons following the canvas, the
// local toolbar running the main window's commands, the shape choosers and the brush file,
// pixel style, gradient, paint over, the line-width box, the large grid size and the opacity
// bars.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "base/Lists.h"
#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "canvas/palview.h"
#include "document/Init.h"
#include "document/iconproject.h"
#include "document/AdvancedIcon.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "raster/Gradient.h"
#include "shell/Brushes.h"
#include "shell/PaintBox.h"
#include "shell/StatusPanels.h"
#include "shell/ToolOptionGlyphs.h"
#include "shell/ToolShapes.h"
#include "shell/uIcon.h"
#include "shell/ucustomsize.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// sendEvent returns after the event is handled, so the device and the event can live on the stack.
// A posted event would outlive them.
void SendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  const QPointingDevice mouse("tools test mouse", 2, QInputDevice::DeviceType::Mouse,
                              QPointingDevice::PointerType::Generic,
                              QInputDevice::Capability::Position, 1, 3);
  QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier, &mouse);
  QApplication::sendEvent(w, &event);
}

// Clicks the middle of the button with a full press and release pair.
void ClickButton(TImageButton* b, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF at(b->width() / 2.0, b->height() / 2.0);
  SendMouse(b, QEvent::MouseButtonPress, at, button, button);
  SendMouse(b, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

// Builds a square brush of side * side equal weights, so a side of 3 gives 9 items. The caller
// owns the list and can move it into a shape list.
std::unique_ptr<TListByte> Weights(int side, uint8_t value) {
  auto list = std::make_unique<TListByte>();
  for (int i = 0; i < side * side; ++i) list->Add(value);
  return list;
}

class IconTools : public WindowFixture {
protected:
  // The brush list is not part of the window, so tearing the window down does not undo what a test
  // loaded. The file at BrushesFilePath() is loaded again once the base class has finished.
  void TearDown() override {
    WindowFixture::TearDown();
    LoadProgramBrushes(BrushesFilePath());
  }
  // A brushes file of the given items.
  std::string BrushFile(const std::string& tag, const TShapeMaskList& items) {
    const std::string path = testsupport::MakeScratchDir("brushes") + "/brushes.shp";
    // The stream is closed when the function returns, so the file is complete before a test loads
    // it. The tag is a parameter because the loader checks it.
    TFileStream file(path, fmCreate);
    WriteShapeContainer(file, tag, items);
    return path;
  }
};

TEST_F(IconTools, OptionButtonsFollowTheCanvas) {
  TfmIcon* doc = NewDocument(24);
  TibDrawBox& box = *doc->box;
  // A new window paints over and draws without anti-aliasing.
  EXPECT_TRUE(box.PaintOver);
  EXPECT_FALSE(box.SmoothLines);
  // Set writes canvas fields directly, which tells nobody about the change; UpdateToolState then
  // has to bring Button into line with the fields.
  struct TCase {
    const char* Name;
    std::function<void(bool)> Set;
    TImageButton* Button;
  };
  // Two rows run against their field: replace is down when PaintOver is false, and every pixel is
  // down when PixelStyle is 0.
  const TCase cases[] = {
      {"lock rgb", [&](bool v) { box.LockRGB = v; }, doc->btLockRGB},
      {"lock alpha", [&](bool v) { box.LockAlpha = v; }, doc->btLockAlpha},
      {"grid", [&](bool v) { box.ShowGrid = v; }, doc->btGrid},
      {"perspective grid", [&](bool v) { box.PerspectiveGrid = v; }, doc->btGridP},
      {"large grid", [&](bool v) { box.LargeGrid = v; }, doc->btLargeGrid},
      {"centre lines", [&](bool v) { box.CenterLines = v; }, doc->btCenterLines},
      {"auto zoom", [&](bool v) { box.AutoScale = v; }, doc->btZoomAuto},
      {"smooth", [&](bool v) { box.ResampleFilter = v ? 6 : 0; }, doc->btDrawSmooth},
      {"anti-alias", [&](bool v) { box.SmoothLines = v; }, doc->btPaintAntiAlias},
      {"paint over", [&](bool v) { box.PaintOver = v; }, doc->btPaintOverOn},
      {"replace", [&](bool v) { box.PaintOver = !v; }, doc->btPaintOverOff},
      {"pixel style", [&](bool v) { box.PixelStyle = v ? 2 : 0; }, doc->btPixelStyle},
      {"every pixel", [&](bool v) { box.PixelStyle = v ? 0 : 3; }, doc->btPixelAll},
      {"gradient", [&](bool v) {
         // The type is set as well, because the button stays up for a gradient without one.
         box.UseGradient = v;
         box.Gradient->GradientType = 1;
       }, doc->btGrad},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Button, nullptr);
    // Going true, false, true covers a change in both directions whatever state the button starts
    // in.
    for (bool v : {true, false, true}) {
      c.Set(v);
      doc->UpdateToolState();
      EXPECT_EQ(c.Button->Down(), v);
    }
  }
  // A gradient of type 0 does not count as on.
  box.UseGradient = true;
  box.Gradient->GradientType = gtNone;
  doc->UpdateToolState();
  EXPECT_FALSE(doc->btGrad->Down());
  // The transparency display: one of three.
  box.SetImageTransparency(true);
  // Two flags feed three buttons: transparency without blending is On, blending is Blend, and with
  // both false it is Off.
  box.SetBlendImages(false);
  doc->UpdateToolState();
  EXPECT_TRUE(doc->btDrawTrOn->Down());
  EXPECT_FALSE(doc->btDrawTrOff->Down() || doc->btDrawTrBlend->Down());
  box.SetBlendImages(true);
  doc->UpdateToolState();
  EXPECT_TRUE(doc->btDrawTrBlend->Down());
  EXPECT_FALSE(doc->btDrawTrOn->Down());
  box.SetImageTransparency(false);
  box.SetBlendImages(false);
  doc->UpdateToolState();
  EXPECT_TRUE(doc->btDrawTrOff->Down());
}

TEST_F(IconTools, ZoomButtonsStopAtTheLimitsAndReplaceNeeds32Bits) {
  TfmIcon* doc = NewDocument(24);
  // 1 and 64 are the ends of the zoom range, and at each end just the button leading further out
  // of it is disabled.
  doc->box->SetScale(1);
  doc->UpdateToolState();
  EXPECT_FALSE(doc->btZoomOut->isEnabled());
  EXPECT_TRUE(doc->btZoomIn->isEnabled());
  doc->box->SetScale(64);
  doc->UpdateToolState();
  EXPECT_TRUE(doc->btZoomOut->isEnabled());
  EXPECT_FALSE(doc->btZoomIn->isEnabled());
  EXPECT_FALSE(doc->btPaintOverOff->isEnabled());
  EXPECT_TRUE(doc->pbWidth->isEnabled());
  TfmIcon* doc32 = NewDocument(32);
  doc32->UpdateToolState();
  EXPECT_TRUE(doc32->btPaintOverOff->isEnabled());
}

TEST_F(IconTools, LocalToolbarRunsTheMainWindowCommands) {
  TfmIcon* doc = NewDocument(32);
  // The toolbar buttons run main window commands, and those act on CurrentCanvas, so the rest of
  // the test depends on this.
  ASSERT_EQ(main->CurrentCanvas, doc->box);
  TibDrawBox& box = *doc->box;
  main->IdleUpdate();
  // The start value comes from the settings, so the test looks for a flip and not for a fixed
  // state.
  const bool grid = box.ShowGrid;
  ClickButton(doc->btGrid);
  EXPECT_NE(box.ShowGrid, grid);
  // The command also stores the new state in the configuration.
  EXPECT_EQ(Cfg().Grid, box.ShowGrid);
  main->IdleUpdate();
  EXPECT_EQ(doc->btGrid->Down(), box.ShowGrid);

  // Automatic zoom is turned off first so that the scale set next is the one the button starts
  // from; 4 leaves room to zoom in.
  box.SetAutoScale(false);
  box.SetScale(4);
  main->IdleUpdate();
  ClickButton(doc->btZoomIn);
  EXPECT_GT(box.Scale, 4);

  ClickButton(doc->btDrawTrBlend);
  EXPECT_TRUE(box.BlendImages);
  ClickButton(doc->btDrawTrOff);
  EXPECT_FALSE(box.BlendImages || box.ImageTransparency);

  ClickButton(doc->btLockAlpha);
  EXPECT_TRUE(box.LockAlpha);
  // Roll right moves column 0 to column 1.
  TBitmap& image = *box.GetImage();
  *reinterpret_cast<uint32_t*>(image.ScanLine(0)) = 0xFF0000FFu;
  ClickButton(doc->btRollR);
  // The bitmap is fetched again, since the roll may have given the canvas another one. A pixel is
  // four bytes here, so index 1 is column 1.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(box.GetImage()->ScanLine(0))[1], 0xFF0000FFu);
}

TEST_F(IconTools, BrushFileBrushesAreOfferedOn32BitImages) {
  TShapeMaskList items;
  items.push_back(Weights(3, 200));
  items.push_back(Weights(5, 100));
  items.push_back(Weights(7, 50));
  LoadProgramBrushes(BrushFile("BRUSH", items));
  ASSERT_EQ(ProgramBrushes().size(), 3u);

  TfmIcon* doc24 = NewDocument(24);
  doc24->ShowBrushMenu();
  ASSERT_NE(doc24->ShapeMenu, nullptr);
  // The 24 built-in shapes alone: at this depth the three brushes from the file are left out.
  EXPECT_EQ(doc24->ShapeMenu->actions().size(), 24);
  doc24->ShapeMenu->close();

  TfmIcon* doc = NewDocument(32);
  doc->ShowBrushMenu();
  const QList<QAction*> cells = doc->ShapeMenu->actions();
  // 24 built-in shapes plus the three from the file, which take the indexes 24 to 26.
  ASSERT_EQ(cells.size(), 27);
  EXPECT_TRUE(cells.at(6)->isChecked());
  cells.at(24)->trigger();
  EXPECT_EQ(doc->BrushIndex, 24);
  // A brush is held either as points or as weights, so choosing one from the file empties the
  // points. Its 3 by 3 weights make 9 items, and item 4 is the middle.
  EXPECT_EQ(doc->box->BrushPoints.Count(), 0);
  ASSERT_EQ(doc->box->BrushWeights.Count(), 9);
  EXPECT_EQ(doc->box->BrushWeights.Get(4), 200);
  // On an image of another depth the default shape stands in, and the choice is kept.
  doc->box->SetMode(5);
  // Remembered so that the test can come back to the 32-bit image after selecting the 8-bit one.
  TSubIcon* first = doc->CurrentImage;
  auto indexed = MakeNewImageBitmap(16, 16, 8, "");
  doc->Project->AddFromBitmap(indexed.get(), nullptr, 0);
  doc->SelectImage(doc->Project->Icon->Images.Get(1));
  TListPoint shape6;
  // Shape 6 is built by the shape function itself, so the comparison does not depend on a copied
  // list of points.
  AddShapePatternPoints(6, shape6);
  EXPECT_EQ(doc->BrushIndex, 24);
  EXPECT_EQ(doc->box->BrushWeights.Count(), 0);
  EXPECT_TRUE(doc->box->BrushPoints.IsEqual(shape6));
  // Returning to the 32-bit image brings the weights back from the kept index 24.
  doc->SelectImage(first);
  EXPECT_EQ(doc->box->BrushPoints.Count(), 0);
  EXPECT_EQ(doc->box->BrushWeights.Count(), 9);
  // A pattern brings back points and drops the weights.
  doc->BrushChosen(3);
  EXPECT_EQ(doc->box->BrushWeights.Count(), 0);
  EXPECT_EQ(doc->box->BrushPoints.Count(), 37);
}

TEST_F(IconTools, BrushListLoadingKeepsOrEmptiesAsTheFileSays) {
  TShapeMaskList items;
  items.push_back(Weights(3, 255));
  LoadProgramBrushes(BrushFile("BRUSH", items));
  ASSERT_EQ(ProgramBrushes().size(), 1u);
  // A foreign tag and a missing file keep what was read.
  LoadProgramBrushes(BrushFile("CIRCLE", items));
  EXPECT_EQ(ProgramBrushes().size(), 1u);
  LoadProgramBrushes(testsupport::MakeScratchDir("none") + "/missing.shp");
  EXPECT_EQ(ProgramBrushes().size(), 1u);
  // A damaged file (an item running past the end) empties the list without raising.
  const std::string path = BrushFile("BRUSH", items);
  {
    // The inner block closes the file before it is loaded. Cutting four bytes is enough to make
    // the single item incomplete.
    TFileStream file(path, fmOpenReadWrite);
    file.SetSize(file.Size() - 4);
  }
  EXPECT_NO_THROW(LoadProgramBrushes(path));
  EXPECT_TRUE(ProgramBrushes().empty());
  // Without file brushes the chooser falls back to the built-in shapes.
  TfmIcon* doc = NewDocument(32);
  doc->BrushChosen(24);
  // Index 24 does not exist without file brushes, so the choice becomes shape 6, the 4 by 4 square
  // with 16 points.
  EXPECT_EQ(doc->BrushIndex, 6);
  EXPECT_EQ(doc->box->BrushPoints.Count(), 16);
}

TEST_F(IconTools, ShapeToolsTakeTheirOwnShapeWhenSelected) {
  TfmIcon* doc = NewDocument(24);
  doc->EraserShapeChosen(10);
  doc->BrushChosen(0);
  // Brush and eraser share one point list, and the last choice wins: the single brush point has
  // replaced the 144 of the eraser.
  ASSERT_EQ(doc->box->BrushPoints.Count(), 1);
  // Selecting a tool reloads that tool's own shape: 144 points for the eraser and 1 for the brush.
  doc->box->SetMode(18);
  EXPECT_EQ(doc->box->BrushPoints.Count(), 144);
  doc->box->SetMode(5);
  EXPECT_EQ(doc->box->BrushPoints.Count(), 1);
  // Mode 2 takes the eraser's shape, not the brush's.
  doc->box->SetMode(2);
  EXPECT_EQ(doc->box->BrushPoints.Count(), 144);
}

TEST_F(IconTools, ShapeButtonsSelectTheirToolAndOpenTheirChooser) {
  TfmIcon* doc = NewDocument(24);
  main->IdleUpdate();
  struct TCase {
    int Mode;
    int Cells;
  };
  // Each pair is a tool mode and the number of cells its chooser offers.
  for (const TCase c : {TCase{3, 4}, TCase{18, 12}, TCase{2, 12}, TCase{5, 24}}) {
    SCOPED_TRACE(c.Mode);
    // Back to mode 0 each time, so that the mode found afterwards can come just from this release.
    doc->box->SetMode(0);
    TImageButton* b = doc->ToolButtons[static_cast<size_t>(c.Mode)];
    ASSERT_NE(b, nullptr);
    // A right release over the button does what the drop-down does.
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    // The release is enough to open the chooser; no press is sent.
    SendMouse(b, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(doc->box->Mode, c.Mode);
    ASSERT_NE(doc->ShapeMenu, nullptr);
    EXPECT_EQ(doc->ShapeMenu->actions().size(), c.Cells);
  }
  // The spray chooser sets the size.
  doc->ToolButtonDropDown(doc->ToolButtons[3]);
  doc->ShapeMenu->actions().at(2)->trigger();
  EXPECT_EQ(doc->box->SpraySize, 2);
  doc->ShowEraserMenu();
  doc->ShapeMenu->actions().at(11)->trigger();
  EXPECT_EQ(doc->EraserIndex, 11);
  // Eraser shape 11 is a 16 by 16 square, and its points reach the canvas as soon as it is chosen.
  EXPECT_EQ(doc->box->BrushPoints.Count(), 256);
}

TEST_F(IconTools, PixelStyleButtonsAndItems) {
  TfmIcon* doc = NewDocument(24);
  // The handler updates the canvas and both buttons at once, without a call to UpdateToolState.
  doc->pmPixelStyleEvenClick(4);
  EXPECT_EQ(doc->box->PixelStyle, 4);
  EXPECT_TRUE(doc->btPixelStyle->Down());
  EXPECT_FALSE(doc->btPixelAll->Down());
  EXPECT_EQ(doc->btPixelStyle->toolTip().toStdString(), "Paint Every Other Horizontal");
  // The glyphs of the styles follow one another, so style 4 is the first glyph plus 4.
  EXPECT_EQ(doc->btPixelStyle->ImageIndex(), ToolGlyphs::PixelStyle0 + 4);
  // Every pixel leaves the style button showing every other pixel.
  ClickButton(doc->btPixelAll);
  EXPECT_EQ(doc->box->PixelStyle, 0);
  EXPECT_TRUE(doc->btPixelAll->Down());
  EXPECT_EQ(doc->btPixelStyle->toolTip().toStdString(), "Paint Every Other Pixel");
  EXPECT_EQ(doc->btPixelStyle->ImageIndex(), ToolGlyphs::PixelStyle0 + 1);
  // The main window's fill items go the same way.
  main->IdleUpdate();
  main->Action("mnFillEvenpixel")->trigger();
  EXPECT_EQ(doc->box->PixelStyle, 2);
  EXPECT_TRUE(doc->btPixelStyle->Down());
  EXPECT_EQ(doc->btPixelStyle->toolTip().toStdString(), "Paint Even Pixels");
  // The style button applies the style it shows.
  ClickButton(doc->btPixelAll);
  // After every pixel the button is back to showing style 1, so that is what it applies, not the
  // style 2 chosen before.
  ClickButton(doc->btPixelStyle);
  EXPECT_EQ(doc->box->PixelStyle, 1);
}

TEST_F(IconTools, GradientOffAndTheStopsOfTheColors) {
  TfmIcon* doc = NewDocument(32);
  TibDrawBox& box = *doc->box;
  box.SetColorA(0x0000FF);
  box.SetAlphaA(128);
  box.SetColorB(0x00FF00);
  box.SetAlphaB(255);
  ClickButton(doc->btGrad);
  // The picker is not there yet: it says so, the stops carry the colours and alphas.
  ASSERT_EQ(boxes.Shown.size(), 1u);
  // A stop is the alpha in the top byte over the colour: 128 with red gives 0x800000FF, 255 with
  // green gives 0xFF00FF00.
  EXPECT_EQ(static_cast<uint32_t>(box.Gradient->Colors.Get(0)), 0x800000FFu);
  EXPECT_EQ(static_cast<uint32_t>(box.Gradient->Colors.Get(1)), 0xFF00FF00u);
  // The stops are filled in, yet the gradient itself stays off.
  EXPECT_FALSE(doc->btGrad->Down());
  // A gradient that is on is turned off by the toggle, with type 0.
  box.UseGradient = true;
  box.Gradient->GradientType = 1;
  doc->UpdateToolState();
  EXPECT_TRUE(doc->btGrad->Down());
  main->IdleUpdate();
  main->Action("mnGradientFill")->trigger();
  EXPECT_FALSE(box.UseGradient);
  EXPECT_EQ(box.Gradient->GradientType, gtNone);
  EXPECT_FALSE(doc->btGrad->Down());
  // Still one message: turning a gradient off asks nothing.
  EXPECT_EQ(boxes.Shown.size(), 1u);
  // Turned off and toggled again: the picker is asked.
  main->Action("mnGradientFill")->trigger();
  EXPECT_EQ(boxes.Shown.size(), 2u);
  box.UseGradient = true;
  box.Gradient->GradientType = 2;
  // The menu item clears both the flag and the type, here starting from type 2.
  doc->pmGradOffClick();
  EXPECT_FALSE(box.UseGradient);
  EXPECT_EQ(box.Gradient->GradientType, gtNone);
}

TEST_F(IconTools, PaintOverButtonsSetBlendingOnOrOff) {
  TfmIcon* doc = NewDocument(32);
  TibDrawBox& box = *doc->box;
  doc->UpdateToolState();
  ASSERT_TRUE(box.PaintOver);
  // The two buttons set a state and do not toggle it, so a repeated click has no further effect.
  ClickButton(doc->btPaintOverOff);
  EXPECT_FALSE(box.PaintOver);
  EXPECT_TRUE(doc->btPaintOverOff->Down());
  ClickButton(doc->btPaintOverOff);  // already off: stays off
  EXPECT_FALSE(box.PaintOver);
  ClickButton(doc->btPaintOverOn);
  EXPECT_TRUE(box.PaintOver);
  EXPECT_TRUE(doc->btPaintOverOn->Down());
  doc->btPaintOverOffClick();
  EXPECT_FALSE(box.PaintOver);
}

TEST_F(IconTools, LineWidthBoxDrawsTheWidthAndRunsTheCommand) {
  TfmIcon* doc = NewDocument(24);
  TPaintBox* pb = doc->pbWidth;
  const int w = pb->width(), h = pb->height();
  // A threshold instead of an exact black, so that smoothed edges and the style's colours do not
  // upset the test.
  auto dark = [&](const QImage& im, int x, int y) { return qGray(im.pixel(x, y)) < 64; };
  doc->LineWidthChosen(1);
  QImage image = pb->grab().toImage();
  // The line runs across the middle of the box from about x = 10 to w - 8; x = 5 lies before its
  // start and y = 3 above it.
  EXPECT_TRUE(dark(image, 10, h / 2));
  EXPECT_TRUE(dark(image, w - 8, h / 2));
  EXPECT_FALSE(dark(image, 5, h / 2));
  EXPECT_FALSE(dark(image, w / 2, 3));
  // A width of half the box height or more turns the line upright.
  doc->LineWidthChosen(h / 2.0);
  image = pb->grab().toImage();
  EXPECT_TRUE(dark(image, w / 2, 4));
  EXPECT_FALSE(dark(image, 10, h / 2));
  // Painting leaves the shared scratch bitmap empty.
  EXPECT_EQ(DocumentScratchBitmap().Height(), 0);
  // A press runs the Line Width command.
  QAction* lineWidth = main->Action("aLineWidth");
  // Qt does not run a disabled action, so it is enabled here whatever the last idle update
  // decided.
  lineWidth->setEnabled(true);
  int runs = 0;
  QObject::connect(lineWidth, &QAction::triggered, [&] { ++runs; });
  SendMouse(pb, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(pb->toolTip(), lineWidth->toolTip());
}

TEST_F(IconTools, LargeGridSizeFromTheCustomSizeDialog) {
  TfmIcon* doc = NewDocument(24);
  TibDrawBox& box = *doc->box;
  box.LargeGridWidth = 8;
  box.LargeGridHeight = 8;
  OnDialog = [](QDialog& d) {
    auto& dialog = static_cast<TfmCustomSize&>(d);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Select Custom Grid Size");
    // The dialog opens with the current size of the canvas grid.
    EXPECT_EQ(dialog.edW->value(), 8);
    dialog.edW->setValue(5);
    // 0 is accepted as a height and stored as it is.
    dialog.edH->setValue(0);
    return static_cast<int>(QDialog::Accepted);
  };
  // A right release on the large grid button asks.
  const QPointF at(5, 5);
  SendMouse(doc->btLargeGrid, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(box.LargeGridWidth, 5);
  EXPECT_EQ(box.LargeGridHeight, 0);
  // The new size goes to the configuration as well as to the canvas.
  EXPECT_EQ(Cfg().GridLW, 5);
  EXPECT_EQ(Cfg().GridLH, 0);
  // Cancel changes nothing.
  OnDialog = nullptr;
  SendMouse(doc->btCenterLines, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  // The second dialog shows that the centre lines button asks for the same size.
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(box.LargeGridWidth, 5);
}

TEST_F(IconTools, OpacityBarSetsTheAlphaFromTheMouse) {
  TfmIcon* doc = NewDocument(32);
  TibDrawBox& box = *doc->box;
  // A 32-bit image shows the true-colour panel, so the bars stay hidden.
  EXPECT_FALSE(doc->pbOpA->isVisible());
  // A fixed width of 88 gives the numbers below: 4 pixels of margin at each end leave 80 for the
  // range, so x = 44 gives 40 * 255 / 80 = 127.5, cut to 127. Positions beyond the ends are
  // limited to 0 and 255.
  doc->pbOpA->resize(88, 12);
  doc->pbOpB->resize(88, 12);
  box.SetColorA(0x0000FF);
  struct TCase {
    int X, Alpha;
  };
  for (const TCase c : {TCase{4, 0}, TCase{84, 255}, TCase{44, 127}, TCase{-10, 0}, TCase{200, 255}}) {
    SCOPED_TRACE(c.X);
    doc->pbOpMouse(true, c.X);
    EXPECT_EQ(box.AlphaA, c.Alpha);
  }
  doc->pbOpMouse(true, 44);
  // 127 of 255 is 49.8 percent, and the fraction is cut off.
  EXPECT_EQ(main->sBar->Texts[1], "Opacity: 127 (49%)");
  EXPECT_EQ(doc->pbOpA->toolTip().toStdString(), "Foreground opacity: 127 (49%)");
  box.SetColorB(ColorTransparent);
  doc->pbOpMouse(false, 84);
  EXPECT_EQ(box.AlphaB, 255);
  EXPECT_EQ(box.ColorB, 0);  // the transparent colour B became black when made opaque
}

TEST_F(IconTools, PaletteResizeLeavesRoomForTheOpacityBars) {
  TfmIcon* doc = NewDocument(8);
  QWidget* column = doc->pnPalette;
  // Without this the column's minimum height could override the 400 set next.
  column->setMinimumHeight(0);
  column->resize(82, 400);
  doc->pnPaletteResize();
  // Measured before the bars are made visible, as the height to compare with.
  const int without = doc->PalPanel->height();
  doc->pbOpA->setVisible(true);
  doc->pbOpB->setVisible(true);
  doc->pnPaletteResize();
  EXPECT_LT(doc->PalPanel->height(), without);
  // bottom() is the last row inside a rectangle, so a greater y means no overlap. Panel, bar A and
  // bar B stand below one another, and the last one still ends within the column.
  EXPECT_GT(doc->pbOpA->y(), doc->PalPanel->geometry().bottom());
  EXPECT_GT(doc->pbOpB->y(), doc->pbOpA->geometry().bottom());
  EXPECT_LE(doc->pbOpB->geometry().bottom(), column->height());
}

}  // namespace
