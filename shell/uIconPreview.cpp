// The image window's preview pane (rendering, height rules, its menu) and the canvas menu.
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <algorithm>

#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/Compose.h"
#include "shell/AppUtils.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"
#include "shell/uIcon.h"

namespace {

// Builds the context menus of the canvas and the preview pane, keeps the pane's height in range
// and renders the image or its layers into PreviewBitmap. BuildWindowMenus wires the signals; a
// pane resize or a visibility toggle leads to UpdatePreviewArea, which calls RenderPreview and
// then fits impreview to the result. The canvas is handed the same bitmap, or null while the pane
// is hidden or there is nothing to draw. Main-window actions are looked up by name, and every
// lookup copes with a null fmMain.
constexpr int kPreviewMinHeight = 70;
// Height in pnRight reserved for what stands above the pane: with pnRight 600 high the pane may
// take 276.
constexpr int kColumnAbovePreview = 324;
constexpr int kListItemMinHeight = 36;
constexpr int kPreviewMargin = 2;

// A menu item that runs a main-window action (its own enabled state is the menu's).
QAction* AddActionItem(QMenu* menu, const char* name) {
  // Without a main window or an action of that name the item is simply left out of the menu.
  QAction* target = fmMain ? fmMain->Action(name) : nullptr;
  if (!target) return nullptr;
  QAction* item = menu->addAction(target->icon(), target->text());
  // pmBoxPopup recognises the items by this name; an unnamed one would keep its enabled state.
  item->setObjectName(name);
  // The lambda holds a bare pointer, so the main-window action has to outlive the menu.
  QObject::connect(item, &QAction::triggered, menu, [target] { target->trigger(); });
  return item;
}

// A new pane size cuts and fits the preview again.
class TPreviewResizeWatch : public QObject {
public:
  TPreviewResizeWatch(TfmIcon* window, QObject* parent) : QObject(parent), window_(window) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Qt has already applied the new geometry when this event arrives, so the pane's width and
    // height are current.
    if (event->type() == QEvent::Resize && window_->box) window_->UpdatePreviewArea();
    return false;
  }

private:
  TfmIcon* window_;
};

}  // namespace

// Stretches the bitmap over the whole widget, so pixels appear at their own size only while the
// widget has the bitmap's size.
void TPreviewImage::paintEvent(QPaintEvent*) {
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return;
  QPainter painter(this);
  painter.drawImage(rect(), BitmapToQImage(*Bitmap));
}

// Needs box, pnPreView and spPreview to exist, as it connects to their signals. The menus are
// children of the window and go with it.
void TfmIcon::BuildWindowMenus() {
  pmBox = new QMenu(this);
  pmBox->setObjectName("pmBox");
  for (const char* name : {"aEditCut", "aEditCopy", "aEditPaste", "aEditErase"})
    AddActionItem(pmBox, name);
  pmBox->addSeparator();
  AddActionItem(pmBox, "aEditSelectAll");
  pmBox->addSeparator();
  QMenu* rotate = pmBox->addMenu("Rotate");
  for (const char* name : {"aRotate90", "aRotate270", "aRotate180"}) AddActionItem(rotate, name);
  QMenu* flip = pmBox->addMenu("Flip");
  for (const char* name : {"aFlipH", "aFlipV"}) AddActionItem(flip, name);
  // Enabled states are worked out each time the menu opens, so nothing has to track selection
  // changes in between.
  QObject::connect(pmBox, &QMenu::aboutToShow, pmBox, [this] { pmBoxPopup(); });
  // The canvas menu belongs to the selector; the other tools use the right button to draw.
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(box, &QWidget::customContextMenuRequested, pmBox, [this](const QPoint& p) {
    if (box->Mode == 0) pmBox->popup(box->mapToGlobal(p));
  });

  pmPreviewArea = new QMenu(this);
  pmPreviewArea->setObjectName("pmPreviewArea");
  pmPreviewArea->addAction("Fit to Icon Size", pmPreviewArea, [this] { FitPreviewToIconSize(); })
      ->setObjectName("mnFitToIconSize");
  pmPreviewArea->addAction("Preview Pane Color...", pmPreviewArea, [this] { ChoosePreviewColor(); })
      ->setObjectName("mnPreviewPaneColor");
  pmPreviewArea->addAction("Hide Preview Pane", pmPreviewArea, [] {
    // Triggering the main action, rather than hiding the pane here, keeps its check mark right and
    // reaches the toggled handler below.
    if (QAction* a = fmMain ? fmMain->Action("mnViewPreviewArea") : nullptr) a->trigger();
  })->setObjectName("mnHidePreviewPane");
  pnPreView->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(pnPreView, &QWidget::customContextMenuRequested, pmPreviewArea,
                   [this](const QPoint& p) { pmPreviewArea->popup(pnPreView->mapToGlobal(p)); });

  // The splitter keeps the pane's height rules and remembers the height.
  QObject::connect(spPreview, &QSplitter::splitterMoved, spPreview, [this](int, int) {
    const int height = PreviewHeight();
    // The outer max keeps the limit at 70 or more when the window is too short for the reserved
    // column.
    const int limit = std::max(kPreviewMinHeight, pnRight->height() - kColumnAbovePreview);
    if (height < kPreviewMinHeight || height > limit) SetPreviewHeight(height);
    // Read back rather than taken from height, because SetPreviewHeight may have changed the
    // sizes. Its setSizes call does not emit splitterMoved, so this handler isn't re-entered.
    Cfg().PreviewAreaHeight = PreviewHeight();
  });
  pnPreView->installEventFilter(new TPreviewResizeWatch(this, pnPreView));

  // The main menu's toggles show or hide the pane and the local toolbar of every image window.
  if (QAction* a = fmMain ? fmMain->Action("mnViewPreviewArea") : nullptr) {
    // The toggled signal reports changes only, so the starting state is copied by hand.
    pnPreView->setVisible(a->isChecked());
    QObject::connect(a, &QAction::toggled, this, [this](bool on) {
      pnPreView->setVisible(on);
      // Must follow setVisible: UpdatePreviewArea tests isHidden to choose between rendering and
      // taking the canvas's bitmap away.
      UpdatePreviewArea();
    });
  }
  if (QAction* a = fmMain ? fmMain->Action("mnDisplayLocalToolBar") : nullptr)
    QObject::connect(a, &QAction::toggled, this, [this](bool on) { pnBar->setVisible(on); });
}

void TfmIcon::pmBoxPopup() {
  const bool bound = box->SubIcon != nullptr;
  for (QAction* item : pmBox->findChildren<QAction*>()) {
    const QString name = item->objectName();
    // Separators and the submenus' own actions have no name; the last loop deals with the
    // submenus. The search is recursive, so the Rotate and Flip items are covered here.
    if (name.isEmpty()) continue;
    const bool needsFrame = name == "aEditCut" || name == "aEditCopy";
    item->setEnabled(bound && (!needsFrame || box->Frame.Active));
  }
  for (QMenu* sub : pmBox->findChildren<QMenu*>()) sub->menuAction()->setEnabled(bound);
}

// ---- Preview pane ----

int TfmIcon::PreviewHeight() const {
  const QList<int> sizes = spPreview->sizes();
  return sizes.size() > 1 ? sizes[1] : pnPreView->height();
}

void TfmIcon::SetPreviewHeight(int height) {
  const int limit = pnRight->height() - kColumnAbovePreview;
  // The minimum is applied last and wins over the limit: with pnRight 300 high the limit is -24
  // and the result 70.
  height = std::max(kPreviewMinHeight, std::min(height, limit));
  const QList<int> sizes = spPreview->sizes();
  if (sizes.size() < 2) return;
  // The list above keeps room for one item when the tools above take more than their share.
  const int total = sizes[0] + sizes[1];
  height = std::min(height, total - kListItemMinHeight);
  // With 100 pixels to share, the list's 36 leave 64, below the minimum, so the splitter stays as
  // it is.
  if (height < kPreviewMinHeight) return;
  spPreview->setSizes({total - height, height});
}

void TfmIcon::FitPreviewToIconSize() {
  const TSubIcon* best = Project->Icon->GetBestImage(256, 256, 32);
  if (!best) return;
  const int side = std::max(best->GetWidth(), best->GetHeight());
  // The 4 is the margin on both sides: a 128-pixel image asks for 132, a 48-pixel one for 52,
  // which the next line raises to 70.
  int height = side > 256 ? 260 : side + 4;
  height = std::max(kPreviewMinHeight, std::min(height, pnRight->height() - 327));
  SetPreviewHeight(height);
  // SetPreviewHeight can settle for less or do nothing, so the result is checked before the height
  // is remembered.
  if (PreviewHeight() != height) {
    MessageBoxes().Show(this, "Can not set preview area height. Try to enlarge window.", "",
                        TMsgIcon::None, mbOK);
    return;
  }
  Cfg().PreviewAreaHeight = height;
  UpdatePreviewArea();
}

void TfmIcon::ChoosePreviewColor() { DialogNotAvailable(this, "Preview Pane Color"); }

void TfmIcon::UpdatePreviewArea() {
  if (pnPreView->isHidden()) {
    box->SetPreviewBitmap(nullptr);
    return;
  }
  RenderPreview();
  // Comes after RenderPreview, which sets the bitmap's size, 0 by 0 when there is nothing to show.
  FitImageInPanel(impreview, pnPreView, PreviewBitmap->Width(), PreviewBitmap->Height(),
                  kPreviewMargin);
  pnPreView->update();
  if (box->PreviewBitmap) box->SetPreviewControl(impreview);
}

void TfmIcon::RenderPreview() {
  if (pnPreView->isHidden()) {
    box->SetPreviewBitmap(nullptr);
    return;
  }
  TBitmap* image = box->Image.get();
  const bool layers = LayerMode && box->Layers && box->Layers->Count() > 0;
  // Layers can be previewed without a CurrentImage, but box->Image must exist and have a size in
  // both cases.
  if ((!CurrentImage && !layers) || !image || image->Width() <= 0 || image->Height() <= 0) {
    PreviewBitmap->SetSize(0, 0);
    box->SetPreviewBitmap(nullptr);
    impreview->update();
    return;
  }
  const TConfig& c = Cfg();
  TBitmap& preview = *PreviewBitmap;
  int w = layers ? box->Layers->GetLayer(0)->Bitmap->Width() : image->Width();
  int h = layers ? box->Layers->GetLayer(0)->Bitmap->Height() : image->Height();
  // Cut to the pane: the pixels are shown at their own size, so only the top-left part that
  // fits is made.
  const int pw = pnPreView->width() - 2 * kPreviewMargin, ph = pnPreView->height() - 2 * kPreviewMargin;
  // A pane of 204 by 104 leaves 200 by 100, so a 256 by 64 image is cut to 200 by 64.
  if (pw > 0 && ph > 0 && (w > pw || h > ph)) {
    w = std::min(w, pw);
    h = std::min(h, ph);
  }
  if (preview.PixelFormat() != pf24bit) preview.SetPixelFormat(pf24bit);
  preview.SetSize(w, h);
  bmpFillPattern(preview, TRect{0, 0, w, h}, c.PreviewBGStyle, c.Preview, c.Preview2, 0, 0);
  box->SetPreviewBitmap(&preview);
  // Copied before the image is drawn, so PreviewBack holds the bare pattern; PreviewBase below
  // gets the finished picture.
  if (box->PreviewBack) box->PreviewBack->Assign(&preview);
  if (layers) {
    TBitmap flat(0, 0, pf32bit);
    box->Layers->Flatten(flat, clNone);
    // If the flattened size differs from layer 0, nothing is drawn and the pattern alone remains.
    if (flat.Width() == box->Layers->GetLayer(0)->Bitmap->Width() &&
        flat.Height() == box->Layers->GetLayer(0)->Bitmap->Height())
      bmpAlphaDraw(flat, preview);
  } else if (image->PixelFormat() == pf32bit) {
    bmpAlphaDraw(*image, preview);
  } else {
    // Images below 32 bits are drawn with the separate mask, not blended by alpha.
    DrawEffectPreviewBitmap(*preview.Canvas(), *image, box->Mask.get(), 0, 0, 0);
  }
  if (box->PreviewBase) box->PreviewBase->Assign(&preview);
  impreview->update();
}
