// View and window commands of the main window.
#include <QAction>

#include "canvas/icobox.h"
#include "shell/Childwin.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/sellb.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"

namespace {
// The upper limit for zooming in, used by both the command and its enabled state. SetCanvasScale
// does not apply it, so a larger fixed scale would need its own check.
constexpr int MaxScale = 64;
}  // namespace

void TfmMain::aWindowNextExecute() { NextDocument(); }
void TfmMain::aWindowPrevExecute() { PrevDocument(); }

// The captions are gathered in tab order, so the index chosen in the list is also the tab number.
// Keep both in step if entries are ever skipped or sorted. The document found is tested for null
// before it is activated.
void TfmMain::aWindowAllExecute() {
  std::vector<std::string> captions;
  for (int i = 0; i < DocumentCount(); ++i) captions.push_back(DocumentOfTab(i)->GetCaption());
  const int chosen = SelectFromList(Msg(sWindowSelection), "", captions, 0);
  if (TfmChildAbstract* doc = DocumentOfTab(chosen)) doc->ShowAndActivate();
}

void TfmMain::mnHiddenTerminateExecute() {
  if (CurrentDocument) CurrentDocument->RequestStop();
}

void TfmMain::mnHiddenPreviousFrameExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->PrevImage();
}

// Ctrl+arrows move the selection by one pixel (the whole image rolls without one).
void TfmMain::mnHiddenMoveRightExecute() {
  if (CurrentCanvas) CurrentCanvas->MoveSelection(1, 0);
}
void TfmMain::mnHiddenMoveLeftExecute() {
  if (CurrentCanvas) CurrentCanvas->MoveSelection(-1, 0);
}
// Rows count downwards from the top, so up is -1 and down is +1.
void TfmMain::mnHiddenMoveUpExecute() {
  if (CurrentCanvas) CurrentCanvas->MoveSelection(0, -1);
}
void TfmMain::mnHiddenMoveDownExecute() {
  if (CurrentCanvas) CurrentCanvas->MoveSelection(0, 1);
}

// The limit is tested here as well as in UpdateViewActions, so the command keeps to it even when
// the action's enabled state is out of date.
void TfmMain::aDisplayZoomInExecute() {
  if (CurrentCanvas && CurrentCanvas->Scale < MaxScale) CurrentCanvas->ZoomIn();
}

void TfmMain::aDisplayZoomOutExecute() {
  if (CurrentCanvas && CurrentCanvas->Scale > 1) CurrentCanvas->ZoomOut();
}

// The fixed scales share this one place, so the test for a missing canvas is written once.
void TfmMain::SetCanvasScale(int scale) {
  if (CurrentCanvas) CurrentCanvas->SetScale(scale);
}

void TfmMain::mnScale1Execute() { SetCanvasScale(1); }
void TfmMain::mnScale2Execute() { SetCanvasScale(2); }
void TfmMain::mnScale4Execute() { SetCanvasScale(4); }
void TfmMain::mnScale8Execute() { SetCanvasScale(8); }
void TfmMain::mnScale10Execute() { SetCanvasScale(10); }
void TfmMain::mnScale16Execute() { SetCanvasScale(16); }

// Flips the state of the current canvas and stores nothing in the settings, unlike the grid
// commands below.
void TfmMain::aDisplayAutoZoomExecute() {
  if (CurrentCanvas) CurrentCanvas->SetAutoScale(!CurrentCanvas->AutoScale);
}

// The grid toggles keep the setting too, so that new windows show the same.
void TfmMain::aDisplayGridExecute() {
  Cfg().Grid = Action("aDisplayGrid")->isChecked();
  if (CurrentCanvas) CurrentCanvas->SetShowGrid(Cfg().Grid);
}

// The setting is written first and the canvas is then set from it, so the choice is kept with no
// canvas open.
void TfmMain::aDisplayGridPExecute() {
  Cfg().GridP = Action("aDisplayGridP")->isChecked();
  if (CurrentCanvas) CurrentCanvas->SetShowPerspectiveGrid(Cfg().GridP);
}

void TfmMain::aDisplayLargeGridExecute() {
  Cfg().GridL = Action("aDisplayLargeGrid")->isChecked();
  if (CurrentCanvas) CurrentCanvas->SetShowLargeGrid(Cfg().GridL);
}

void TfmMain::aDisplayCenterLinesExecute() {
  Cfg().CenterLines = Action("aDisplayCenterLines")->isChecked();
  if (CurrentCanvas) CurrentCanvas->SetShowCenterLines(Cfg().CenterLines);
}

// Scale sets the zoom limits: at 1 zooming out is off, at 64 zooming in is off, and between them
// both are on. The ticks for the grid, perspective grid and centre lines come from the settings,
// so they stay visible on the disabled items when there is no canvas. The auto zoom tick comes
// from the canvas, since each canvas has its own state.
void TfmMain::UpdateViewActions() {
  TibDrawBox* c = CurrentCanvas;
  Action("aDisplayZoomIn")->setEnabled(c && c->Scale < MaxScale);
  Action("aDisplayZoomOut")->setEnabled(c && c->Scale > 1);
  for (const char* name : {"mnScale1", "mnScale2", "mnScale4", "mnScale8", "mnScale10",
                           "mnScale16", "aDisplayAutoZoom", "aDisplayGrid", "aDisplayGridP",
                           "aDisplayLargeGrid", "aDisplayCenterLines"})
    Action(name)->setEnabled(c != nullptr);
  Action("aDisplayAutoZoom")->setChecked(c && c->AutoScale);
  Action("aDisplayGrid")->setChecked(Cfg().Grid);
  Action("aDisplayGridP")->setChecked(Cfg().GridP);
  Action("aDisplayLargeGrid")->setChecked(c && c->LargeGrid);
  Action("aDisplayCenterLines")->setChecked(Cfg().CenterLines);
}

// The local toolbar and the preview area of every image window.
void TfmMain::mnDisplayLocalToolBarExecute() {
  // The setting is stored first, then applied to the image windows already open; the cast skips
  // documents of other kinds.
  Cfg().LocalToolBar = Action("mnDisplayLocalToolBar")->isChecked();
  for (TfmChildAbstract* doc : TfmChildAbstract::Documents())
    if (auto* icon = dynamic_cast<TfmIcon*>(doc)) icon->pnBar->setVisible(Cfg().LocalToolBar);
}

// Acts on the open image windows only and keeps no setting; the action's tick is the sole source
// of the state.
void TfmMain::mnViewPreviewAreaExecute() {
  const bool show = Action("mnViewPreviewArea")->isChecked();
  for (TfmChildAbstract* doc : TfmChildAbstract::Documents())
    if (auto* icon = dynamic_cast<TfmIcon*>(doc)) {
      // The visibility is changed before the update, so UpdatePreviewArea runs with the panel in
      // its new state, both when showing and when hiding.
      icon->pnPreView->setVisible(show);
      icon->UpdatePreviewArea();
    }
}
