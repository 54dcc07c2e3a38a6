// The refresh of a menu when it drops down: what each menu enables, shows and checks by the
// current document, its canvas, the image depth, the selection and the current colours.
#include <QAction>
#include <QMenu>

#include "canvas/icobox.h"
#include "platform/Graphics.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/uiconorani.h"

namespace {

constexpr int32_t TransparentMarker = 0x20000001;
constexpr int32_t InvertedMarker = 0x20000002;

// The position in this list is the canvas's PixelStyle value, so the order must stay: style 2
// checks "mnFillEvenpixel".
const char* const PixelStyleItems[] = {"mnFillEveryPixel", "mnFillOtherpixel", "mnFillEvenpixel",
                                       "mnFillOddpixel", "mnFillOtherHPixel", "mnFillOtherVPixel"};

// Gives 0 without a canvas or image, which makes every depth test in the menus fail.
int CanvasBits(const TibDrawBox* c) {
  return c && c->GetImage() ? StorageBitsOf(c->GetImage()->PixelFormat()) : 0;
}

bool IsMarker(int32_t color) { return color == TransparentMarker || color == InvertedMarker; }

// A command runs only once it has its effect: one without stays disabled.
void Enable(QAction* a, bool on) {
  // An action that never got the property counts as having no handler, and a null action is
  // skipped.
  if (a) a->setEnabled(on && a->property("hasHandler").toBool());
}

void EnableMenu(QMenu* parent, const char* name, bool on) {
  if (QMenu* m = parent->findChild<QMenu*>(name)) m->menuAction()->setEnabled(on);
}

// "|Paints every other pixel" for "Every &other pixel".
void UpdateFillStyleItem(QAction* item) {
  // Works on a copy of the caption, so repeated refreshes give the same hint. An empty tooltip
  // makes Qt fall back to the action's text.
  const QString caption = item->text().remove('&').toLower();
  item->setStatusTip(QString::fromStdString(Msg(sPaints) + " ") + caption);
  item->setToolTip("");
}

}  // namespace

// Chooses the refresh by the menu's object name; a menu with a name not handled here opens
// unchanged.
void TfmMain::InitMenuPopup(QMenu* menu) {
  const std::string name = menu->objectName().toStdString();
  TibDrawBox* c = CurrentCanvas;
  if (name == "mnEdit") {
    Enable(Action("mnApplyselection"), c && c->Frame.Active);
  } else if (name == "mnTools") {
    Action("mnToolsCanvasSize")->setVisible(CurrentIconOrAni && !CurrentIconOrAni->LayerMode);
  } else if (name == "mnToolsColorFill") {
    Action("mnGradientFill")->setChecked(c && c->UseGradient);
    for (int tag = 0; tag < int(std::size(PixelStyleItems)); ++tag) {
      QAction* item = Action(PixelStyleItems[tag]);
      UpdateFillStyleItem(item);
      // Only the matching item is checked here; without a canvas the check marks stay as they
      // were.
      if (c && c->PixelStyle == tag) item->setChecked(true);
    }
  } else if (name == "mnWindow") {
    UpdateWindowMenu();
  } else if (name == "mnImport") {
    Enable(Action("mnImportImage"), CurrentIconOrAni != nullptr);
    Action("mnImportImage")->setVisible(CurrentIconOrAni != nullptr);
  } else if (name == "mnPredefined") {
    // The predefined palettes need more than 4 bits per pixel: an 8-bit image enables them, a
    // 4-bit one does not.
    const bool deep = CanvasBits(c) > 4;
    for (const char* item : {"mnPalSys", "mnPalWindows", "mnPalWindowsXP", "mnPalMacOS", "mnPalWeb",
                             "mnPalBlackBody", "mnPalSpectrum", "mnPalGrayScale"})
      Enable(Action(item), deep);
  } else if (name == "mnEffects") {
    UpdateEffectsMenu();
  }
}

void TfmMain::UpdateEffectsMenu() {
  TibDrawBox* c = CurrentCanvas;
  const int bits = CanvasBits(c);
  const bool canvas = c != nullptr;
  for (const char* sub : {"mnRotate", "mnFlip", "mnRoll"}) EnableMenu(mnEffects, sub, canvas);
  // A 1-bit image has no Palette submenu to enter.
  EnableMenu(mnEffects, "mnPalette", canvas && bits > 1);
  // Built anew on each call because the conditions depend on the current canvas. "canvas &&" comes
  // before each use of c, which may be null.
  const struct {
    const char* Item;
    bool On;
  } rules[] = {
      {"mnEffectsDropShadow", bits == 32},
      {"mnEffectsSmoothSharp", bits == 24 || bits == 32},
      {"mnEffectsHueSaturation", true},
      {"mnEffectsContrast", true},
      {"mnEffectsOpacity", bits == 32},
      {"mnEffectsColorize", canvas},
      {"mnEffectsGrayscale", canvas},
      {"mnEffectsNegative", canvas},
      {"mnEffectsReplaceColor", true},
      {"mnEffectsStroke", canvas && !IsMarker(c->ColorA)},
      {"mnEffectsHotImage", true},
      {"mnEffectsDisabledImage", true},
      {"mnEffectsMergeBC", canvas && (bits == 32 || !IsMarker(c->ColorB))},
      {"mnPalDef", true},
      {"aPalOpen", true},
      {"aPalSave", canvas},
  };
  // Enable also asks for a handler, so an entry with true is still disabled while its action has
  // none.
  for (const auto& rule : rules) Enable(Action(rule.Item), rule.On);
}

// Every menu and submenu refreshes when it drops down; submenus filled later are hooked then.
void TfmMain::HookMenuRefresh(QMenu* root) {
  QList<QMenu*> menus = root->findChildren<QMenu*>();
  // findChildren returns all nested menus but not the root itself.
  menus.prepend(root);
  for (QMenu* menu : menus) {
    // The mark lets this run again after submenus were added without connecting a menu twice,
    // which would refresh it twice per opening.
    if (menu->property("refreshHooked").toBool()) continue;
    menu->setProperty("refreshHooked", true);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { InitMenuPopup(menu); });
  }
}
