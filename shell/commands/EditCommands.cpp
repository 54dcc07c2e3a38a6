// Commands on the current document: new, save, the Edit menu and the tool choice.
#include <QAction>

#include "canvas/icobox.h"
#include "document/IconFromBitmap.h"
#include "shell/Childwin.h"
#include "shell/Main.h"
#include "shell/uIcon.h"
#include "shell/uiconorani.h"

namespace {

// The tool actions and the canvas modes they select.
constexpr struct {
  const char* Action;
  // Passed to SetMode and compared with the canvas's Mode. The modes 7, 16 and 17 have no entry,
  // so UpdateEditActions checks no tool for them.
  int Mode;
} ToolModes[] = {
    {"aToolSelector", 0},   {"aToolColorPick", 1},   {"aToolColorReplace", 2},
    {"aToolSpray", 3},      {"aToolPencil", 4},      {"aToolBrush", 5},
    {"aToolFlood", 6},      {"aToolLine", 8},        {"aToolCurve", 9},
    {"aToolRect", 10},      {"aToolRectF", 11},      {"aToolEllipse", 12},
    {"aToolEllipseF", 13},  {"aToolRoundRect", 14},  {"aToolRoundRectF", 15},
    {"aToolErase", 18},     {"aToolArc", 19},
};

}  // namespace

void TfmMain::aFileNewIconExecute() {
  if (TfmIcon* document = NewImageDocument()) document->ShowDocument();
}

void TfmMain::aFileSaveExecute() {
  MarkMainForUpdate();
  if (CurrentDocument) CurrentDocument->Save();
}

void TfmMain::aFileSaveAsExecute() {
  if (CurrentDocument) CurrentDocument->SaveAs();
}

void TfmMain::aEditUndoExecute() {
  if (CurrentDocument) CurrentDocument->Undo();
}

void TfmMain::aEditRedoExecute() {
  if (CurrentDocument) CurrentDocument->Redo();
}

void TfmMain::aEditCutExecute() {
  if (CurrentDocument) CurrentDocument->Cut();
}

void TfmMain::aEditCopyExecute() {
  if (CurrentDocument) CurrentDocument->CopyToClipboard();
}

void TfmMain::aEditPasteExecute() {
  // Without a document the image becomes a new one; UpdateEditActions enables Paste for that case
  // through CanPasteIconImage.
  if (CurrentDocument) CurrentDocument->PasteFromClipboard();
  else PasteAsNewDocument();
}

void TfmMain::aEditEraseExecute() {
  if (CurrentDocument) CurrentDocument->EraseImage();
}

void TfmMain::aEditCropExecute() {
  if (CurrentIconOrAni) CurrentIconOrAni->CropToSelection();
}

void TfmMain::aEditSelectAllExecute() {
  if (!CurrentDocument) return;
  CurrentDocument->SelectAll();
  UpdateStatusBar();
}

void TfmMain::mnApplyselectionExecute() {
  if (CurrentCanvas) CurrentCanvas->ApplySelection();
}

// Meant to run once, since each further call would connect every tool again and repeat SetMode on
// a click.
void TfmMain::ConnectToolActions() {
  for (const auto& tool : ToolModes) {
    QAction* action = Action(tool.Action);
    if (!action) continue;
    // The menu refresh keeps actions without this property disabled.
    action->setProperty("hasHandler", true);
    const int mode = tool.Mode;
    // The mode is captured by value, but CurrentCanvas is read on each click, so one connection
    // serves whichever canvas is current.
    connect(action, &QAction::triggered, this, [this, mode] {
      if (CurrentCanvas) CurrentCanvas->SetMode(mode);
    });
  }
}

// Sets the state of the file and edit actions from the current document, which may be null. The
// actions named directly here must exist because the result of Action is used unchecked; a tool
// missing from the window is skipped.
void TfmMain::UpdateEditActions() {
  TfmChildAbstract* d = CurrentDocument;
  QAction* save = Action("aFileSave");
  save->setEnabled(d && d->IsModified());
  save->setText("&Save");
  // The hint follows the caption: "Save|Saves/Updates the current file".
  save->setToolTip("Save");
  Action("aFileSaveAs")->setEnabled(d != nullptr);
  Action("aEditUndo")->setEnabled(d && d->CanUndo());
  Action("aEditRedo")->setEnabled(d && d->CanRedo());
  Action("aEditCut")->setEnabled(d && d->CanCopy());
  Action("aEditCopy")->setEnabled(d && d->CanCopy());
  Action("aEditPaste")->setEnabled(d ? d->CanPaste() : CanPasteIconImage());
  Action("aEditErase")->setEnabled(d && d->CanErase());
  Action("aEditCrop")->setEnabled(d && d->CanCrop());
  Action("aEditCrop")->setVisible(CurrentIconOrAni != nullptr);
  // One action serves two purposes: with an active selection frame it reads as erasing the
  // selection, otherwise as clearing the whole image. For other documents the last texts stay.
  if (CurrentIconOrAni) {
    QAction* erase = Action("aEditErase");
    const bool selection = CurrentCanvas && CurrentCanvas->Frame.Active;
    erase->setText(selection ? "&Erase" : "Cl&ear Image");
    erase->setToolTip(selection ? "Erase" : "Clear image");
    erase->setStatusTip(selection ? "Erases the selection" : "Clears the image");
  }
  Action("aEditSelectAll")->setEnabled(d && d->CanSelectAll());
  // -1 matches no entry of ToolModes.
  const int mode = CurrentCanvas ? CurrentCanvas->Mode : -1;
  for (const auto& tool : ToolModes) {
    QAction* action = Action(tool.Action);
    if (!action) continue;
    action->setEnabled(CurrentCanvas != nullptr);
    // Follows mode changes made elsewhere than by a click. setChecked does not emit triggered, so
    // this does not call SetMode again.
    if (CurrentCanvas && tool.Mode == mode && !action->isChecked()) action->setChecked(true);
  }
}
