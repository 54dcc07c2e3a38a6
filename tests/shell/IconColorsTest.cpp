// The image document window's colour controls: brush shapes applied at creation, the palette
// panel picking the canvas colours, and the colour buttons.
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "canvas/palview.h"
#include "document/ColorText.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/Graphics.h"
#include "shell/Config.h"
#include "shell/PaintBox.h"
#include "shell/StatusPanels.h"
#include "shell/uIcon.h"
#include "shell/uover.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Delivers a mouse event synchronously, so its effects can be checked on the next line. The button
// argument is the one that changed and buttons are those held afterwards, which is why a release
// passes NoButton there.
void Send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
  // Our own device, so that Qt makes none that outlives the application.
  const QPointingDevice mouse("colors test mouse", 1, QInputDevice::DeviceType::Mouse,
                              QPointingDevice::PointerType::Generic,
                              QInputDevice::Capability::Position, 1, 3);
  QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier, &mouse);
  QApplication::sendEvent(w, &event);
}

// A press and release of a button at the centre of an image pixel of the canvas.
void ClickPixel(TibDrawBox& box, TPoint pixel, Qt::MouseButton b = Qt::LeftButton) {
  // Aims at the middle of the zoomed pixel, so that rounding at its edges can't pick a neighbour.
  // The events go to the viewport, whose coordinates ImageToClient is used for here.
  const TPoint c = box.ImageToClient(pixel);
  const QPointF at(c.X + box.Scale / 2, c.Y + box.Scale / 2);
  Send(box.viewport(), QEvent::MouseButtonPress, at, b, b);
  Send(box.viewport(), QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}

// Counts by colour alone: the mask drops the top byte, so alpha does not affect a match. Colours
// have red in the low byte, as the canvas colours do.
int CountPixels(const TBitmap& image, uint32_t rgb) {
  int n = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      if ((image.PixelColor(x, y) & 0xFFFFFF) == rgb) ++n;
  return n;
}

class IconColors : public WindowFixture {};

TEST_F(IconColors, BrushAndEraserPaintWithTheShapeChosenAtCreation) {
  TfmIcon* doc = NewDocument(24);
  ASSERT_EQ(doc->BrushIndex, 6);
  ASSERT_EQ(doc->EraserIndex, 6);
  // Shape 6 is a 4 by 4 square.
  EXPECT_EQ(doc->box->BrushPoints.Count(), 16);
  doc->box->SetColorA(0x0000FF);
  // Mode 5 is the brush and mode 18 the eraser. One click stamps the whole shape, so the count
  // equals the number of shape points as long as the stamp lies fully inside the image.
  doc->box->SetMode(5);
  ClickPixel(*doc->box, {10, 10});
  EXPECT_EQ(CountPixels(*doc->box->GetImage(), 0x0000FF), 16);
  // The eraser paints colour B with the same shape.
  doc->box->SetColorB(0x00FF00);
  doc->box->SetMode(18);
  ClickPixel(*doc->box, {20, 20});
  EXPECT_EQ(CountPixels(*doc->box->GetImage(), 0x00FF00), 16);
}

TEST_F(IconColors, EraserSquaresAndPatterns) {
  TfmIcon* doc = NewDocument(24);
  doc->EraserShapeChosen(10);
  // A reference to the canvas's own list, so it shows the new points after each later choice
  // without being fetched again.
  const TListPoint& p = doc->box->BrushPoints;
  // Shape 10 is a 12 by 12 square. An even side has no middle pixel, so the offsets run from -6 to
  // 5, with the extra one on the negative side.
  ASSERT_EQ(p.Count(), 144);
  EXPECT_EQ(p.Get(0).X, -6);
  EXPECT_EQ(p.Get(0).Y, -6);
  EXPECT_EQ(p.Get(143).X, 5);
  EXPECT_EQ(p.Get(143).Y, 5);
  // The brush choice replaces the points that the eraser choice put in the same list.
  doc->BrushChosen(0);
  ASSERT_EQ(p.Count(), 1);
  EXPECT_EQ(p.Get(0).X, 0);
  EXPECT_EQ(p.Get(0).Y, 0);
  doc->BrushChosen(15);  // the full diagonal
  EXPECT_EQ(p.Count(), 7);
}

TEST_F(IconColors, PaletteCellClickSetsColorALeftAndColorBRight) {
  TfmIcon* doc = NewDocument(4);
  TPalPanel* panel = doc->PalPanel;
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->IsTrueColor());
  ASSERT_GE(panel->CellPositions.Count(), 16);
  // A cell position packs x into the low 16 bits and y into the high ones; half a cell is added to
  // hit its middle.
  auto cellCentre = [&](int k) {
    const int32_t pos = panel->CellPositions.Get(k);
    return QPointF((pos & 0xFFFF) + panel->CellWidth / 2, (pos >> 16) + panel->CellHeight / 2);
  };
  const int a = 9, b = 12;
  Send(panel, QEvent::MouseButtonPress, cellCentre(a), Qt::LeftButton, Qt::LeftButton);
  Send(panel, QEvent::MouseButtonRelease, cellCentre(a), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(static_cast<uint32_t>(doc->box->ColorA), panel->GetEntryColor(a));
  Send(panel, QEvent::MouseButtonPress, cellCentre(b), Qt::RightButton, Qt::RightButton);
  Send(panel, QEvent::MouseButtonRelease, cellCentre(b), Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(static_cast<uint32_t>(doc->box->ColorB), panel->GetEntryColor(b));
  // Checked again to show that the right click left colour A alone.
  EXPECT_EQ(static_cast<uint32_t>(doc->box->ColorA), panel->GetEntryColor(a));
  // The foreground button follows the pick with no explicit refresh.
  EXPECT_EQ(doc->btColorF->Color(), panel->GetEntryColor(a));
}

TEST_F(IconColors, TrueColorPickSetsTheCanvasColor) {
  TfmIcon* doc = NewDocument(24);
  TPalPanel* panel = doc->PalPanel;
  ASSERT_TRUE(panel->IsTrueColor());
  ASSERT_GE(panel->CellPositions.Count(), 1);
  const int32_t pos = panel->CellPositions.Get(0);
  const QPointF at((pos & 0xFFFF) + panel->CellWidth / 2, (pos >> 16) + panel->CellHeight / 2);
  // Starts from a known colour, so that a click without effect does not pass by chance.
  doc->box->SetColorB(0x123456);
  Send(panel, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
  Send(panel, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  // Compares the colour without the top byte.
  EXPECT_EQ(static_cast<uint32_t>(doc->box->ColorB) & 0xFFFFFF,
            panel->GetEntryColor(0) & 0xFFFFFF);
}

TEST_F(IconColors, FlipAndBlackWhiteButtons) {
  TfmIcon* doc = NewDocument(32);
  doc->box->SetColorA(0x0000FF);
  doc->box->SetAlphaA(200);
  doc->box->SetColorB(0xFF0000);
  doc->box->SetAlphaB(50);
  doc->btFlipColors->OnClick();
  // Colour and alpha change places together: A takes blue with 50, B takes red with 200. The
  // button's overlay further down is ARGB, so alpha 50 gives 0x32 in front and blue moves to the
  // low byte.
  EXPECT_EQ(doc->box->ColorA, 0xFF0000);
  EXPECT_EQ(doc->box->AlphaA, 50);
  EXPECT_EQ(doc->box->ColorB, 0x0000FF);
  EXPECT_EQ(doc->box->AlphaB, 200);
  // Partial alpha shows the transparent glyph with the colour over it (as ARGB).
  EXPECT_EQ(doc->btColorF->OverlayColor(), 0x320000FFu);
  doc->btColorBW->OnClick();
  EXPECT_EQ(doc->box->ColorA, 0);
  EXPECT_EQ(doc->box->ColorB, 0xFFFFFF);
}

}  // namespace

namespace {

TEST_F(IconColors, ToolButtonsFollowAndSetTheCanvasMode) {
  boxes.Answer = idNo;
  // OpenFile's result is cast because the test needs the image window type; another window type
  // would give null and stop at the ASSERT.
  auto* doc = dynamic_cast<TfmIcon*>(
      main->OpenFile(std::string(MORVELL_SOURCE_DIR) + "/tests/document/fixtures/icon-depths.ico"));
  ASSERT_NE(doc, nullptr);
  main->IdleUpdate();
  ASSERT_NE(doc->ToolButtons[5], nullptr);
  // The array is indexed by mode number and has null entries for modes without a button, so check
  // an entry before using it.
  EXPECT_EQ(doc->ToolButtons[16], nullptr);
  EXPECT_EQ(doc->ToolButtons[5]->objectName().toStdString(), "btBrush");
  EXPECT_TRUE(doc->ToolButtons[0]->Down());
  // SetMode alone moves the pressed state from one button to the other; no idle update is needed
  // in between.
  doc->box->SetMode(18);
  EXPECT_TRUE(doc->ToolButtons[18]->Down());
  EXPECT_FALSE(doc->ToolButtons[0]->Down());
  // A click on a button runs the main window's tool action on this canvas.
  const QPointF at(5, 5);
  Send(doc->ToolButtons[5], QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(doc->ToolButtons[5], QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(doc->box->Mode, 5);
  EXPECT_TRUE(doc->ToolButtons[5]->Down());
}

}  // namespace

namespace {

TEST_F(IconColors, PastedColorTextAndOpacity) {
  TfmIcon* doc = NewDocument(24);
  doc->box->SetColorA(0x0000FF);
  Clipboard().SetAsText("#00ff00 with more text to24");  // 24 characters or more
  // A text that is too long is refused as a whole, even though it begins with a valid colour, and
  // colour A stays as it was.
  EXPECT_FALSE(doc->PasteColorValue(true));
  EXPECT_EQ(doc->box->ColorA, 0x0000FF);
  // Blanks around the text are ignored. The eight digits are alpha, red, green, blue, so 112233 is
  // stored as 0x332211.
  Clipboard().SetAsText("  #80112233 ");
  EXPECT_TRUE(doc->PasteColorValue(true));
  EXPECT_EQ(doc->box->ColorA, 0x332211);
  EXPECT_EQ(doc->box->AlphaA, 255);  // no alpha on a 24-bit image

  TfmIcon* doc32 = NewDocument(32);
  Clipboard().SetAsText("#80112233");
  // The argument chooses the target: true is colour A, false colour B. At 32 bits the 0x80 is kept
  // as alpha.
  EXPECT_TRUE(doc32->PasteColorValue(false));
  EXPECT_EQ(doc32->box->ColorB, 0x332211);
  EXPECT_EQ(doc32->box->AlphaB, 0x80);
  doc32->CopyColorValue(false);
  EXPECT_FALSE(Clipboard().AsText().empty());
  // An opaque alpha on a pseudo colour makes it black.
  doc32->box->SetColorA(ColorTransparent);
  // 300 is limited to 255, which the tool tip then shows as 100%.
  doc32->SetOpacity(true, 300);
  EXPECT_EQ(doc32->box->ColorA, 0);
  EXPECT_EQ(doc32->box->AlphaA, 255);
  EXPECT_EQ(doc32->pbOpA->toolTip().toStdString(), "Foreground opacity: 255 (100%)");
}

}  // namespace

namespace {

TEST_F(IconColors, StatusBarShowsThePixelOrTheHeldColor) {
  TfmIcon* doc = NewDocument(24);
  ASSERT_NE(main->sBar, nullptr);
  const TPoint c = doc->box->ImageToClient({3, 3});
  // One pixel in from the corner is still inside image pixel (3, 3).
  doc->boxMouseMove(Qt::NoButton, c.X + 1, c.Y + 1);
  EXPECT_FALSE(main->sBar->Texts[1].empty());
  EXPECT_FALSE(main->sBar->Texts[2].empty());
  // The client origin lies outside the image here, so the text is cleared.
  doc->boxMouseMove(Qt::NoButton, 0, 0);
  EXPECT_EQ(main->sBar->Texts[1], "");
  doc->box->SetColorB(0xFFFFFF);
  // With the right button held the panel describes colour B instead of the pixel under the mouse.
  doc->boxMouseMove(Qt::RightButton, c.X + 1, c.Y + 1);
  EXPECT_EQ(main->sBar->Texts[1], ColorToIdentOrHex(0xFFFFFF));
}

}  // namespace

namespace {

TEST_F(IconColors, DoubleClickOnTheLastBlackEntryOnlyExplains) {
  TfmIcon* doc = NewDocument(4);
  TPalPanel* panel = doc->PalPanel;
  ASSERT_EQ(panel->FixedCount, 0);
  auto dblClick = [&](int k) {
    const int32_t pos = panel->CellPositions.Get(k);
    // The double-click handler takes the cell from LastX and LastY, so setting them stands in for
    // a real mouse move.
    panel->LastX = (pos & 0xFFFF) + panel->CellWidth / 2;
    panel->LastY = (pos >> 16) + panel->CellHeight / 2;
    // Emptied first, so that back() can't return the message of an earlier call.
    boxes.Shown.clear();
    doc->PalPanelDblClick();
    return boxes.Shown.empty() ? std::string() : boxes.Shown.back().Text;
  };
  const int black = panel->Colors.IndexOf(0);
  ASSERT_GE(black, 0);
  EXPECT_NE(dblClick(black).find("last Black entry"), std::string::npos);
  // Picks an entry that is not the black one: normally 1, or 2 when black itself sits at 1.
  const int other = black == 1 ? 2 : 1;
  EXPECT_NE(dblClick(other).find("not available"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(IconColors, AChangedPaletteBecomesTheImagesWithAnUndoStep) {
  TfmIcon* doc = NewDocument(4);
  doc->PalPanel->Colors.Put(1, 0x123456);
  // Put changes just the panel's list; this call carries the change into the image and records the
  // undo step.
  doc->PalPanel->PaletteChanged();
  EXPECT_EQ(doc->box->GetImage()->PaletteEntry(1) & 0xFFFFFF, 0x123456u);
  EXPECT_TRUE(doc->CanUndo());
  // A deep image keeps the edited palette for itself.
  TfmIcon* deep = NewDocument(24);
  deep->PalPanel->Colors.Put(20, 0x654321);
  deep->PalPanel->PaletteChanged();
  // The image itself did not change, so there is nothing to undo.
  EXPECT_FALSE(deep->CanUndo());
}

}  // namespace

namespace {

TEST_F(IconColors, A16ColorImageWithoutTheColorsTakesBlackAndTransparent) {
  TfmIcon* doc = NewDocument(4);
  doc->box->SetColorA(0x123456);
  doc->box->SetColorB(0x654321);
  // Neither colour is in the 16-colour palette, so each is replaced by its own default: black for
  // A, transparent for B.
  doc->SyncPalette();
  EXPECT_EQ(doc->box->ColorA, 0);
  EXPECT_EQ(doc->box->ColorB, ColorTransparent);
  // Colours of the palette stay.
  doc->box->SetColorA(0xFFFFFF);
  doc->box->SetColorB(0);
  // White for A and black for B differ from those defaults, so this shows that the colours are
  // kept and not merely reset.
  doc->SyncPalette();
  EXPECT_EQ(doc->box->ColorA, 0xFFFFFF);
  EXPECT_EQ(doc->box->ColorB, 0);
}

}  // namespace
