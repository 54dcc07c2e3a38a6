// The image list of the image window: owner-drawn items (images, or the layers of the layer
// view), reordering by drag, dragging an image onto another document's tab, and the layer view.
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "base/Paths.h"
#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorReduce.h"
#include "shell/AppUtils.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/uIcon.h"

// Shows the project's images, or the layers of one image, as empty list items: the row number is
// the link to the data, and the delegate looks the object up when it paints or measures. A drag
// first copies the current image into the shared variables here. A drop on the same list then
// moves the image within its project, while a drop on another window's tab adds a copy there.
// FillImageList rebuilds the rows with signals blocked, so RefreshImageList follows it with the
// selection of the image. SetLayerMode switches what both the canvas and the rows stand for.
std::unique_ptr<TSubIcon> DraggedImage;
std::string DraggedImageName;

namespace {

constexpr int kListPictureMax = 96;
constexpr int kLayerVisibleGlyph = 114, kLayerHiddenGlyph = 115;
constexpr const char* kDragFormat = "application/x-morvell-list-image";

// The window the dragged image comes from (a drop on its own tab does nothing).
QPointer<TfmIcon> DraggedFrom;

// Red goes into the lowest byte and blue into the third: red 255, green 128, blue 0 gives
// 0x0080FF.
TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The picture height of a list row: the image's, or the layer's in the layer view.
int RowPictureHeight(const TfmIcon& w, int row) {
  // A row without an image or layer counts as height 0, which sizeHint then raises to its minimum.
  if (!w.LayerMode) {
    const TSubIcon* image = row >= 0 && row < w.Project->Icon->Images.Count()
                                ? w.Project->Icon->Images.Get(row) : nullptr;
    return image ? image->GetHeight() : 0;
  }
  const TIconLayersList* layers = w.box->Layers;
  if (!layers || row < 0 || row >= layers->Count()) return 0;
  return layers->GetLayer(row)->Bitmap->Height();
}

class TIconListDelegate : public QStyledItemDelegate {
public:
  explicit TIconListDelegate(TfmIcon* window) : QStyledItemDelegate(window), window_(window) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    if (r.width() <= 0 || r.height() <= 0) return;
    TfmIcon& w = *window_;
    // The item is drawn off screen with its own origin at 0, 0 and then copied to its place in the
    // view, so the drawing routines need no offset.
    TBitmap picture(r.width(), r.height(), pf24bit);
    TListItemState state;
    state.Selected = option.state & QStyle::State_Selected;
    state.Brush = state.Selected ? FromQColor(option.palette.highlight().color()) : clWindow;
    state.Text = index.data(Qt::DisplayRole).toString().toStdString();
    const TRect item{0, 0, r.width(), r.height()};
    const TConfig& c = Cfg();
    if (!w.LayerMode) {
      DrawImageListItem(*w.Project, index.row(), state, true, c.ListBGStyle, c.List, c.List2,
                        w.ListTextHeight, w.ListItemWidth, w.box, *picture.Canvas(), item);
    } else if (w.box->Layers) {
      DrawBitmapListItem(*w.box->Layers, index.row(), state, kLayerVisibleGlyph,
                         kLayerHiddenGlyph, fmMain ? fmMain->il.get() : nullptr, c.ListBGStyle,
                         c.List, c.List2, w.ListTextHeight, w.ListItemWidth, *picture.Canvas(),
                         item);
    }
    painter->drawImage(r.topLeft(), BitmapToQImage(picture));
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    // A picture 48 high gives a row of 52, one 16 high is raised to 36, and a tall one stops at
    // ListItemLimit. FillImageList sets that limit to 38 or more, so the lower bound stays below
    // the upper one, as std::clamp requires.
    const int height =
        std::clamp(RowPictureHeight(*window_, index.row()) + 4, 36, window_->ListItemLimit);
    return QSize(std::max(window_->lbIcon->viewport()->width(), window_->ListItemWidth), height);
  }

private:
  TfmIcon* window_;
};

// The list box: items are dragged with a private format; a drop on the list moves the item.
class TIconListBox : public QListWidget {
public:
  TIconListBox(TfmIcon* window, QWidget* parent) : QListWidget(parent), window_(window) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // DragDrop rather than InternalMove, because images may also leave the list for the tab bar.
    setDragDropMode(QAbstractItemView::DragDrop);
  }

protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QModelIndex at = indexAt(e->position().toPoint());
    if (window_->LayerMode && e->button() == Qt::LeftButton && at.isValid()) {
      const QRect r = visualRect(at);
      // QRect's right and bottom are the last pixels inside, while this TRect ends one past them,
      // hence the + 1.
      const TRect spot = GetCheckBoxSpot(TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1},
                                         r.left() + window_->ListItemWidth);
      const QPoint p = e->position().toPoint();
      if (p.x() >= spot.Left && p.x() < spot.Right && p.y() >= spot.Top && p.y() < spot.Bottom) {
        // The click ends here without reaching the base class, so hiding or showing a layer
        // neither selects the row nor starts a drag.
        window_->ToggleLayerVisible(at.row());
        return;
      }
    }
    QListWidget::mousePressEvent(e);
  }
  void startDrag(Qt::DropActions) override {
    // The copy must exist before exec, which does not return until the drag has ended; the drop
    // handlers run inside that call.
    window_->ListDragStarted();
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The format name is what marks the drag. The drop handlers do not read the row number stored
    // with it: they use the current row or DraggedImage.
    data->setData(kDragFormat, QByteArray::number(currentRow()));
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // However the drag ended, the copy is not kept.
    DraggedImage.reset();
    DraggedFrom = nullptr;
  }
  bool OwnDrag(const QDropEvent* e) const {
    // Both tests are needed: another window's list uses the same format, and its row would mean
    // nothing here.
    return e->source() == this && e->mimeData()->hasFormat(kDragFormat);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (OwnDrag(e)) e->acceptProposedAction(); else e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    // The base class does the scrolling and the drop indicator, but also sets its own answer, so
    // ours must come after it.
    QListWidget::dragMoveEvent(e);
    if (OwnDrag(e)) e->acceptProposedAction(); else e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    if (!OwnDrag(e)) {
      e->ignore();
      return;
    }
    const QModelIndex at = indexAt(e->position().toPoint());
    // A drop on the empty space below the items means the last place.
    const int to = at.isValid() ? at.row() : count() - 1;
    e->setDropAction(Qt::CopyAction);  // the view itself removes nothing
    e->accept();
    window_->ListDropped(currentRow(), to);
  }

private:
  TfmIcon* window_;
};

// The main window's tab bar takes images dragged from another window's list.
class TTabDropTarget : public QObject {
public:
  explicit TTabDropTarget(QTabBar* tabs) : QObject(tabs), tabs_(tabs) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
    // The drag enter and drag move events derive from QDropEvent, so one cast serves the three
    // types let through above.
    auto* e = static_cast<QDropEvent*>(event);
    if (!e->mimeData()->hasFormat(kDragFormat)) return false;
    TfmIcon* target = Target(e->position().toPoint());
    if (!target) {
      e->ignore();
      // A drag enter must be accepted for the moves over other tabs to arrive.
      if (t == QEvent::DragEnter) e->accept();
      return true;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (t == QEvent::Drop) target->DropDraggedImage();
    return true;
  }

private:
  TfmIcon* Target(const QPoint& p) const {
    // DraggedImage is empty when the drag began in the layer view or without a current image, so
    // no tab accepts such a drag.
    if (!fmMain || !DraggedImage) return nullptr;
    auto* doc = dynamic_cast<TfmIcon*>(fmMain->DocumentOfTab(tabs_->tabAt(p)));
    // Refuses tabs that hold no image window, the window the drag came from, and windows in the
    // layer view, whose list shows layers instead of images.
    if (!doc || doc == DraggedFrom || doc->LayerMode) return nullptr;
    return doc;
  }
  QTabBar* tabs_;
};

}  // namespace

void TfmIcon::BuildImageList(QWidget* parent) {
  lbIcon = new TIconListBox(this, parent);
  lbIcon->setObjectName("lbIcon");
  lbIcon->setSelectionMode(QAbstractItemView::SingleSelection);
  lbIcon->setItemDelegate(new TIconListDelegate(this));
  lbIcon->setUniformItemSizes(false);
  lbIcon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list is the context object, so the connection ends when the list is destroyed.
  QObject::connect(lbIcon, &QListWidget::currentRowChanged, lbIcon,
                   [this](int row) { ListRowChanged(row); });
  // A move through the model (as by the view) moves the image once the view has finished.
  QObject::connect(lbIcon->model(), &QAbstractItemModel::rowsMoved, lbIcon,
                   [this](const QModelIndex&, int first, int, const QModelIndex&, int before) {
                     // Qt reports the row the item was put in front of, counted before the move.
                     // Moving row 1 in front of row 4 leaves it at 3; moving row 4 in front of row
                     // 1 leaves it at 1.
                     const int to = before > first ? before - 1 : before;
                     // ListDropped clears and refills the list, which must not happen while the
                     // model is still reporting the move.
                     QTimer::singleShot(0, lbIcon, [this, first, to] { ListDropped(first, to); });
                   });
  // Image windows share the main window's tab bar, and the property makes sure that just one
  // filter is installed on it.
  if (fmMain && fmMain->pc && !fmMain->pc->property("imageDropTarget").toBool()) {
    fmMain->pc->setProperty("imageDropTarget", true);
    fmMain->pc->setAcceptDrops(true);
    fmMain->pc->installEventFilter(new TTabDropTarget(fmMain->pc));
  }
}

// Rebuilds the rows. A negative index keeps the selected object selected wherever it now stands,
// another value selects that row, and anything out of range falls back to row 0. CurrentImage is
// not touched.
void TfmIcon::FillImageList(int index) {
  // The object of the selected item: the image, or in the layer view the layer.
  const void* remembered = nullptr;
  if (index < 0) {
    if (!LayerMode) remembered = CurrentImage;
    else if (box->Layers && lbIcon->currentRow() >= 0 && lbIcon->currentRow() < box->Layers->Count())
      remembered = box->Layers->GetLayer(lbIcon->currentRow());
  }
  // Clearing the list and setting the row would otherwise call ListRowChanged and rebind the
  // canvas halfway through the rebuild.
  const QSignalBlocker block(lbIcon);
  lbIcon->clear();
  const QFontMetrics metrics(lbIcon->font());
  int widest = 32, tallest = 0;
  std::vector<const void*> objects;
  if (!LayerMode) {
    for (int i = 0; i < Project->Icon->Images.Count(); ++i) {
      const TSubIcon* image = Project->Icon->Images.Get(i);
      std::string size, depth;
      image->GetSizeTexts(size, depth);
      for (const std::string& line : {size, depth})
        tallest = std::max(tallest, metrics.boundingRect(QString::fromStdString(line)).height());
      widest = std::max(widest, image->GetWidth());
      objects.push_back(image);
    }
  } else if (box->Layers) {
    for (int i = 0; i < box->Layers->Count(); ++i) {
      const TIconLayer* layer = box->Layers->GetLayer(i);
      tallest = std::max(tallest, metrics.boundingRect(QString::fromStdString(layer->Name)).height());
      widest = std::max(widest, layer->Bitmap->Width());
      objects.push_back(layer);
    }
  }
  ListTextHeight = std::max(tallest, metrics.height());
  // With the widest image at 256 this gives 96 + 6 = 102; with nothing wider than 32 it gives 38.
  // It is set before the items are created because sizeHint reads it.
  ListItemLimit = ListItemWidth = std::min(kListPictureMax, widest) + 6;
  // The items carry no text or data, as the delegate fetches everything by row; the constructor
  // adds them to the list.
  for (size_t i = 0; i < objects.size(); ++i) new QListWidgetItem(lbIcon);
  const int count = static_cast<int>(objects.size());
  int row = index;
  if (index < 0) {
    // The remembered pointer is compared but not dereferenced, so an object deleted in the
    // meantime is simply not found and row 0 is taken.
    const auto found = std::find(objects.begin(), objects.end(), remembered);
    row = found == objects.end() ? 0 : static_cast<int>(found - objects.begin());
  }
  if (row < 0 || row >= count) row = 0;
  if (count > 0) lbIcon->setCurrentRow(row);
}

void TfmIcon::RefreshImageList(int index) {
  FillImageList(index);
  if (!LayerMode) {
    const int row = lbIcon->currentRow();
    // FillImageList blocked the row signal, so the canvas is bound to the selected image here.
    SelectImage(row >= 0 && row < Project->Icon->Images.Count() ? Project->Icon->Images.Get(row)
                                                                 : nullptr);
  }
  SyncPalette();
  UpdatePreviewArea();
}

void TfmIcon::ListRowChanged(int row) {
  // Rows are layers in this view, and a layer's row number must not be taken for an image index.
  if (LayerMode) return;
  SelectImage(row >= 0 && row < Project->Icon->Images.Count() ? Project->Icon->Images.Get(row)
                                                              : nullptr);
}

void TfmIcon::ListDragStarted() {
  // Cleared before the checks, so a drag that carries no image cannot deliver the one from an
  // earlier drag.
  DraggedImage.reset();
  DraggedFrom = nullptr;
  if (LayerMode || !CurrentImage) return;
  DraggedImage = TSubIcon::CreateCopy(*CurrentImage);
  DraggedImageName = GetCaption();
  const std::string ext = GetFileExtLower(DraggedImageName);
  // Cuts the extension and its dot: "app.ico" has 7 characters, and 7 - 3 - 1 leaves "app".
  if (!ext.empty()) DraggedImageName.resize(DraggedImageName.size() - ext.size() - 1);
  DraggedFrom = this;
}

// Receives drops on the list as well as moves reported by the model; "to" is the row the image
// shall have after the move.
void TfmIcon::ListDropped(int from, int to) {
  // The layer view shows the layers of one image: its items are not reordered.
  if (LayerMode) return;
  const int count = Project->Icon->Images.Count();
  if (from < 0 || from >= count || count == 0) return;
  to = std::clamp(to, 0, count - 1);
  if (to == from) {
    // The project's order is unchanged, so the rows are just built anew from it and Modified stays
    // as it was.
    FillImageList(-1);
    return;
  }
  Modified = true;
  Project->MoveImage(from, to);
  FillImageList(to);
}

// Called on the receiving window while the source list is still inside its drag. The project gets
// its own copy, and the shared one is released.
void TfmIcon::DropDraggedImage() {
  if (!DraggedImage || LayerMode) return;
  Project->AddImage(TSubIcon::CreateCopy(*DraggedImage));
  DraggedImage.reset();
  Modified = true;
  RefreshImageList(Project->Icon->Images.Count() - 1);
  MarkMainForUpdate();
}

// ---- Layer view ----

void TfmIcon::ToggleLayerVisible(int index) {
  TIconLayersList* layers = box->Layers;
  if (!LayerMode || !layers || index < 0 || index >= layers->Count()) return;
  TIconLayer* layer = layers->GetLayer(index);
  layer->Hidden = !layer->Hidden;
  layer->Changed = true;
  Modified = true;
  box->ResetView();
  // Row sizes and order stay the same, so a repaint is enough: the delegate reads the new Hidden
  // value itself.
  lbIcon->viewport()->update();
  RenderPreview();
}

void TfmIcon::SetLayerMode(bool on) {
  if (on == LayerMode) return;
  if (box->IsModified()) Modified = true;  // binding clears the canvas's change count
  if (on) {
    // Set before FillImageList, which goes by it to list layers instead of images.
    LayerMode = true;
    // The canvas edits the layers of the current image; leaving returns to it.
    LayerReturnIndex = ImageIndexOf(CurrentImage);
    if (CurrentImage) {
      // The layer lists must exist before the one for this image is fetched.
      Project->EnsureLayerLists();
      box->SetLayers(Project->GetLayerList(LayerReturnIndex), CurrentImage);
    }
    FillImageList(0);
    UpdatePreviewArea();
  } else {
    const int count = Project->Icon->Images.Count();
    // The stored index is used if it still lies within the list; otherwise the current image is
    // looked up.
    const int index = LayerReturnIndex >= 0 && LayerReturnIndex < count ? LayerReturnIndex
                                                                        : ImageIndexOf(CurrentImage);
    TSubIcon* image = index >= 0 ? Project->Icon->Images.Get(index) : nullptr;
    // The image's own depth, read before the canvas is bound to it again; without an image, 32
    // means no conversion follows.
    const int bits = image ? image->GetBitsPerPixel() : 32;
    // Cleared before the refresh below, which lists and selects images just when this is off.
    LayerMode = false;
    box->SetLayers(nullptr, image);
    CurrentImage = image;
    // Needs both the canvas and CurrentImage bound to the image, since ChangeDepth reads from the
    // one and writes into the other. The list is refreshed after it, so that the rows show the
    // converted image.
    if (image && bits != 32) ChangeDepth(bits);
    RefreshImageList(index);
    LayerReturnIndex = -1;
  }
  MarkMainForUpdate();
}
