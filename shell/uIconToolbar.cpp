// The image document window's local toolbar: image buttons bound to the main window's undo,
// transparency display, grid, zoom, crop, rotate, flip and roll commands.
#include <QAction>
#include <QHBoxLayout>

#include "canvas/ImageButton.h"
#include "platform/ImageList.h"
#include "shell/Main.h"
#include "shell/PaintBox.h"
#include "shell/ToolOptionGlyphs.h"
#include "shell/uIcon.h"

namespace {

// One row of the button table. Field is a pointer to a member of TfmIcon, so a single loop can
// create each button and still store it in the window's own named field. Action is the name that
// the main window's Action looks up.
struct TBarButton {
  TImageButton* TfmIcon::*Field;
  const char* Name;
  const char* Action;
  int Glyph;       // own glyph when the action has no toolbar image
  int Group;       // 0 push button, 1 the transparency display, above 1 a toggle
  bool Repeat;
  bool GapBefore;
};

// The rows stand in left-to-right order, as SetupLocalToolbar inserts them one after the other.
// The six toggles have a group each, 2 to 7, so pressing one leaves the others alone, while the
// three transparency buttons share group 1 and exclude one another.
constexpr TBarButton kBar[] = {
    {&TfmIcon::btUndo, "btUndo", "aEditUndo", -1, 0, false, false},
    {&TfmIcon::btRedo, "btRedo", "aEditRedo", -1, 0, false, false},
    {&TfmIcon::btDrawTrOff, "btDrawTrOff", "aDrawTrOff", ToolGlyphs::TrOff, 1, false, true},
    {&TfmIcon::btDrawTrOn, "btDrawTrOn", "aDrawTrOn", ToolGlyphs::TrOn, 1, false, false},
    {&TfmIcon::btDrawTrBlend, "btDrawTrBlend", "aDrawTrBlend", ToolGlyphs::TrBlend, 1, false, false},
    {&TfmIcon::btDrawSmooth, "btDrawSmooth", "aDrawSmooth", ToolGlyphs::Smooth, 2, false, false},
    {&TfmIcon::btGrid, "btGrid", "aDisplayGrid", -1, 3, false, true},
    {&TfmIcon::btLargeGrid, "btLargeGrid", "aDisplayLargeGrid", ToolGlyphs::LargeGrid, 4, false, false},
    {&TfmIcon::btCenterLines, "btCenterLines", "aDisplayCenterLines", ToolGlyphs::CenterLines, 5, false, false},
    {&TfmIcon::btGridP, "btGridP", "aDisplayGridP", ToolGlyphs::GridP, 6, false, false},
    {&TfmIcon::btZoomIn, "btZoomIn", "aDisplayZoomIn", -1, 0, true, true},
    {&TfmIcon::btZoomOut, "btZoomOut", "aDisplayZoomOut", -1, 0, true, false},
    {&TfmIcon::btZoomAuto, "btZoomAuto", "aDisplayAutoZoom", -1, 7, false, false},
    {&TfmIcon::btCrop, "btCrop", "aEditCrop", -1, 0, false, true},
    {&TfmIcon::btRotate270, "btRotate270", "aRotate270", -1, 0, false, false},
    {&TfmIcon::btRotate90, "btRotate90", "aRotate90", -1, 0, false, false},
    {&TfmIcon::btFlipH, "btFlipH", "aFlipH", -1, 0, false, false},
    {&TfmIcon::btFlipV, "btFlipV", "aFlipV", -1, 0, false, false},
    {&TfmIcon::btRollL, "btRollL", "aRollL", ToolGlyphs::RollL, 0, true, true},
    {&TfmIcon::btRollU, "btRollU", "aRollU", ToolGlyphs::RollU, 0, true, false},
    {&TfmIcon::btRollD, "btRollD", "aRollD", ToolGlyphs::RollD, 0, true, false},
    {&TfmIcon::btRollR, "btRollR", "aRollR", ToolGlyphs::RollR, 0, true, false},
};

}  // namespace

// Without a QHBoxLayout on pnBar no button is created at all, which is why UpdateToolState can
// test btDrawTrBlend alone before it uses the rest.
void TfmIcon::SetupLocalToolbar() {
  auto* bar = qobject_cast<QHBoxLayout*>(pnBar->layout());
  if (!bar) return;
  bar->setSpacing(0);
  TImageList* images = fmMain ? fmMain->il.get() : nullptr;
  int at = 0;
  for (const TBarButton& def : kBar) {
    // A gap takes a layout position of its own, so the counter moves on for it too: after undo at
    // 0 and redo at 1, the first gap lies at 2 and btDrawTrOff at 3.
    if (def.GapBefore) bar->insertSpacing(at++, 6);
    auto* b = new TImageButton(pnBar);
    b->setObjectName(def.Name);
    b->setFixedSize(23, 22);
    b->SetFlat(true);
    b->AutoRepeat = def.Repeat;
    b->SetGroupIndex(def.Group);
    // A toggle can be released by a second click. Group 1 goes without this, so that one
    // transparency mode stays pressed.
    if (def.Group > 1) b->SetAllowAllUp(true);
    QAction* action = fmMain ? fmMain->Action(def.Action) : nullptr;
    const int image = action ? action->property("imageIndex").toInt() : -1;
    // toInt gives 0 for a property that was never set, and 0 passes as an image index, so isValid
    // has to be tested as well.
    const bool ownGlyph = !images || !action || !action->property("imageIndex").isValid() ||
                          image < 0;
    // A row with Glyph -1 goes to the second branch even when the action has no image.
    if (ownGlyph && def.Glyph >= 0)
      b->SetAction(action, ToolOptionGlyphs(), def.Glyph);
    else
      b->SetAction(action, images, image);
    // The large grid and centre line buttons ask for the large grid size on a right release.
    if (def.Field == &TfmIcon::btLargeGrid || def.Field == &TfmIcon::btCenterLines)
      OnRightRelease(b, [this] { AskLargeGridSize(); });
    bar->insertWidget(at++, b);
    this->*def.Field = b;
  }
}
