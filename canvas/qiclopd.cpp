/*
 * Runs the open and save dialogs that embed Qt's file dialog beside a preview pane, with helpers
 * that parse filter strings and turn pictures and icons into QImage. When the current file
 * changes, PreviewFile detects its kind and either shows one picture in the paint box or lists
 * many icons in the grid, which share the pane so that one hides the other. The paint box reads
 * PreviewImage through a pointer, so replacing that image and calling update is enough to redraw
 * it. Execute copies the properties into the file dialog before it runs and drops the preview data
 * afterwards, so callers set properties first and read the chosen files and index after it
 * returns.
 */
#include "canvas/qiclopd.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "base/Geometry.h"
#include "base/Paths.h"
#include "document/FileKind.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/Compose.h"
#include "raster/Resample.h"

// ---- Filters ----

std::vector<TDialogFilter> ParseDialogFilter(const std::string& filter) {
  // Cuts the string at each bar, then takes the parts in pairs. "Icons|*.ico;*.cur" becomes one
  // filter with two patterns. A last part without a partner is dropped, so a trailing bar does no
  // harm and an empty string gives no filters.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<TDialogFilter> out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TDialogFilter f{parts[i], {}};
    size_t s = 0;
    const std::string& p = parts[i + 1];
    while (s <= p.size()) {
      const size_t semi = p.find(';', s);
      std::string one = p.substr(s, semi == std::string::npos ? std::string::npos : semi - s);
      // For a pattern of blanks only, the first search finds nothing and everything is erased; the
      // second search then returns npos, and npos + 1 wraps to 0, which is valid on the empty
      // string.
      one.erase(0, one.find_first_not_of(' '));
      one.erase(one.find_last_not_of(' ') + 1);
      if (!one.empty()) f.Patterns.push_back(one);
      if (semi == std::string::npos) break;
      s = semi + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The name must match a pattern as a whole, ignoring case. An empty list matches nothing here;
// TFileFilterProxy treats that case as no filter before it calls this.
bool MatchesFilterPatterns(const std::string& name, const std::vector<std::string>& patterns) {
  const QString n = QString::fromStdString(name);
  for (const std::string& p : patterns) {
    // Taken before the wildcard conversion because "*.*" read literally demands a dot and would
    // hide names without an extension.
    if (p == "*.*" || p == "*") return true;
    const QRegularExpression re(
        QRegularExpression::wildcardToRegularExpression(QString::fromStdString(p)),
        QRegularExpression::CaseInsensitiveOption);
    if (re.match(n).hasMatch()) return true;
  }
  return false;
}

void TFileFilterProxy::SetPatterns(std::vector<std::string> patterns) {
  patterns_ = std::move(patterns);
  invalidateFilter();
}

// Accepts everything when there are no patterns or the source is not a file system model. Folders
// pass whatever the patterns are, since otherwise the user could not browse into them.
bool TFileFilterProxy::filterAcceptsRow(int row, const QModelIndex& parent) const {
  auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
  if (!fs || patterns_.empty()) return true;
  const QModelIndex index = fs->index(row, 0, parent);
  if (fs->isDir(index)) return true;
  return MatchesFilterPatterns(fs->fileName(index).toStdString(), patterns_);
}

// ---- Pictures ----

namespace {

const char* DepthName(TPixelFormat format) {
  switch (format) {
    case pfDevice: return "Device";
    case pf1bit: return "2";
    case pf4bit: return "16";
    case pf8bit: return "256";
    case pf15bit: return "15bpp";
    case pf16bit: return "16k";
    case pf24bit: return "16M";
    case pf32bit: return "32bpp";
    default: return "Custom";
  }
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Packs red into the low byte, as TColor expects: red 255, green 128, blue 0 gives 0x0080FF. Alpha
// is dropped.
TColor FromQColor(const QColor& c) {
  return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

std::unique_ptr<TBitmap> FilledBitmap(int w, int h, TColor color) {
  auto bmp = std::make_unique<TBitmap>(w, h, pf24bit);
  TCanvas* canvas = bmp->Canvas();
  canvas->Brush.Color = color;
  canvas->FillRect(TRect{0, 0, w, h});
  return bmp;
}

}  // namespace

// Builds the label from the class name, the size and, for bitmaps, the depth: a 24-bit TBitmap of
// 16 by 16 gives "BMP 16x16x16M". Names that fit no known word give "Picture".
std::string DescribePicture(const TGraphic& graphic) {
  const std::string cls = graphic.ClassName();
  const std::string up = Upper(cls);
  std::string word;
  if (cls == "TBitmap")
    word = "BMP";
  else if (cls == "TMetafile")
    word = "WMF";
  else if (cls == "TIconProject")
    word = "ICPR";
  else if (up.find("WAP") != std::string::npos)
    word = "WBMP";
  else {
    // The comparison starts at position 1 to skip the leading T of the class name, so "TPNGIMAGE"
    // matches "PNG".
    for (const char* w : {"GIF", "JPEG", "ANI", "PSD", "PNG", "XBM", "XPM"})
      if (up.compare(1, std::strlen(w), w) == 0) {
        word = w;
        break;
      }
    if (word.empty()) word = "Picture";
  }
  std::string text = word + " " + std::to_string(graphic.Width()) + "x" +
                     std::to_string(graphic.Height());
  if (const auto* bmp = dynamic_cast<const TBitmap*>(&graphic))
    text += std::string("x") + DepthName(bmp->PixelFormat());
  else if (word == "XPM")
    text += "x16M";
  return text;
}

// Copies pixels from the blue, green, red byte order of the bitmap rows. Only 32-bit bitmaps keep
// their fourth byte as alpha; the result for other formats is opaque. An empty bitmap gives a null
// image.
QImage BitmapToImage(const TBitmap& bitmap) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) return {};
  const bool has32 = bitmap.PixelFormat() == pf32bit;
  const TBitmap* src = &bitmap;
  std::unique_ptr<TBitmap> copy;
  // The copy loop understands only 3 or 4 bytes per pixel, so palette and 15/16-bit bitmaps are
  // first drawn into a 24-bit copy, which must live until the loop ends.
  if (!has32 && bitmap.PixelFormat() != pf24bit) {
    copy = std::make_unique<TBitmap>(w, h, pf24bit);
    copy->Canvas()->Draw(0, 0, const_cast<TBitmap*>(&bitmap));
    src = copy.get();
  }
  QImage img(w, h, has32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = src->ScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x)
      out[x] = has32 ? qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3])
                     : qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  return img;
}

// Returns an opaque image at the graphic's own size. A 32-bit bitmap is blended by
// bmpFlattenAlpha; other graphics draw themselves over a bitmap already filled with the
// background.
QImage RenderGraphicOver(TGraphic& graphic, TColor background) {
  const int w = graphic.Width(), h = graphic.Height();
  if (w <= 0 || h <= 0) return {};
  auto out = FilledBitmap(w, h, background);
  auto* bmp = dynamic_cast<TBitmap*>(&graphic);
  if (bmp && bmp->PixelFormat() == pf32bit)
    bmpFlattenAlpha(*bmp, *out, background);
  else
    out->Canvas()->StretchDraw(TRect{0, 0, w, h}, &graphic);
  return BitmapToImage(*out);
}

// Draws all images of the icon into one picture with 2-pixel gaps, centred across the direction of
// the row or column. Sizes 32x32 and 16x16 give a 50x32 picture with the second image at x 34, y
// 8.
QImage DrawIconImages(TAdvancedIcon& icon, TColor background) {
  const int n = icon.Images.Count();
  if (n == 0) return {};
  int maxW = 0, maxH = 0, sumW = 0, sumH = 0;
  for (int i = 0; i < n; ++i) {
    const TSubIcon* s = icon.Images[i];
    maxW = std::max(maxW, s->GetWidth());
    maxH = std::max(maxH, s->GetHeight());
    sumW += s->GetWidth() + (i ? 2 : 0);
    sumH += s->GetHeight() + (i ? 2 : 0);
  }
  // Images stand in a row unless the widest is at least twice the tallest, which would make the
  // row very long. With 64x16 images, 64 < 32 fails and they are stacked.
  const bool sideBySide = maxW < 2 * maxH;
  const int W = sideBySide ? sumW : maxW, H = sideBySide ? maxH : sumH;
  auto out = FilledBitmap(std::max(W, 1), std::max(H, 1), background);
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    TSubIcon* s = icon.Images[i];
    const int x = sideBySide ? pos : (W - s->GetWidth()) / 2;
    const int y = sideBySide ? (H - s->GetHeight()) / 2 : pos;
    try {
      s->DrawSubIcon(*out->Canvas(), x, y, nullptr, background);
    } catch (const Exception&) {
      // A damaged image stays blank.
    }
    // Advances even after a failed draw, so the images that follow keep the places counted in the
    // sums above.
    pos += (sideBySide ? s->GetWidth() : s->GetHeight()) + 2;
  }
  return BitmapToImage(*out);
}

// ---- The icon grid ----

TIcoDrawGrid::TIcoDrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("Grid"));
  resize(145, 145);
  // The column count comes from the starting width. resizeEvent leaves it alone and adjusts only
  // the vertical scroll range.
  columns_ = 145 / CellSide;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  verticalScrollBar()->setSingleStep(CellSide);
}

// Rounds up so that a partly filled last row counts: 9 cells in 4 columns make 2 + 1 = 3 rows.
int TIcoDrawGrid::RowCount() const { return count_ / columns_ + (count_ % columns_ ? 1 : 0); }

// Replaces the whole content and returns to the first cell and the top. The loader is kept and
// called later from painting, so whatever it uses must stay alive until the next call. A null
// loader gives blank cells, and a negative count is taken as 0.
void TIcoDrawGrid::SetCells(int count, std::function<QImage(int)> loader) {
  IconHandles.clear();
  count_ = std::max(count, 0);
  loader_ = std::move(loader);
  IconHandles.resize(static_cast<size_t>(count_));
  Row = Col = 0;
  verticalScrollBar()->setValue(0);
  // Must follow the change of count_, from which the scroll range is computed.
  UpdateScroll();
  viewport()->update();
}

// Refuses positions outside the grid and those behind the last cell in a partly filled row,
// leaving the selection as it was. It does not scroll to the cell.
bool TIcoDrawGrid::SelectCell(int column, int row) {
  if (column < 0 || column >= columns_ || row < 0 || row * columns_ + column >= count_) return false;
  Col = column;
  Row = row;
  viewport()->update();
  return true;
}

// Loads a cell on first use. A null image also fills the slot, so a cell that failed to load is
// not tried again while slots are kept. The loader must not call SetCells, because slot refers
// into IconHandles.
QImage TIcoDrawGrid::CellImage(int index) {
  if (index < 0 || index >= count_) return {};
  auto& slot = IconHandles[static_cast<size_t>(index)];
  if (!slot) slot = loader_ ? loader_(index) : QImage();
  QImage image = *slot;
  // Long lists give up each image after use to limit memory, at the price of loading visible cells
  // again on every paint.
  if (count_ > KeepHandlesLimit) slot.reset();
  return image;
}

void TIcoDrawGrid::UpdateScroll() {
  const int total = RowCount() * CellSide;
  // The range is the height that does not fit, or 0 when all rows are visible. The scroll value is
  // thus a pixel offset into the rows, which painting and mouse handling both rely on.
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
  verticalScrollBar()->setPageStep(std::max(CellSide, viewport()->height()));
}

void TIcoDrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScroll();
}

// Visits just the rows that touch the viewport, so images are loaded as they scroll into view and
// not for the whole list at once.
void TIcoDrawGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QColor base = palette().color(QPalette::Base);
  p.fillRect(viewport()->rect(), base);
  const int offset = verticalScrollBar()->value();
  const int firstRow = offset / CellSide;
  const int lastRow = (offset + viewport()->height()) / CellSide;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int col = 0; col < columns_; ++col) {
      const int index = col + row * columns_;
      const QRect cell(col * CellSide, row * CellSide - offset, CellSide, CellSide);
      if (!Selectable) p.fillRect(cell, base);
      // The last row may be incomplete and the viewport may reach below it.
      if (index >= count_) continue;
      const QImage image = CellImage(index);
      if (!image.isNull()) p.drawImage(cell, image);
      if (Selectable && row == Row && col == Col) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // An outline drawn with a 1-pixel pen extends one pixel beyond the rectangle's width and
        // height, so it is shrunk to stay inside the cell.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
      }
    }
}

// Adds the scroll offset to get from viewport to content coordinates. Clicks beside or below the
// cells need no test here, since SelectCell rejects them.
void TIcoDrawGrid::mousePressEvent(QMouseEvent* event) {
  if (!Selectable || event->button() != Qt::LeftButton) return;
  const QPoint pt = event->position().toPoint();
  const int col = pt.x() / CellSide;
  const int row = (pt.y() + verticalScrollBar()->value()) / CellSide;
  SelectCell(col, row);
}

// ---- The pane ----

namespace {

// The picture as a 24-bit bitmap.
std::unique_ptr<TBitmap> ImageToBitmap24(const QImage& image) {
  // Gives every source format the same 4-byte pixels, so that one loop can read them all.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  auto bmp = std::make_unique<TBitmap>(rgb.width(), rgb.height(), pf24bit);
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uint8_t* row = bmp->ScanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      row[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
      row[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
    }
  }
  return bmp;
}

// The picture frame's image control: the picture centred, or fitted when it is larger (then
// resampled with the filter when one is set, else stretched).
class TPaintBox : public QWidget {
public:
  // The image is not owned and must outlive the widget. It is read anew at each paint, so the
  // owner may assign a new picture to it at any time.
  TPaintBox(QWidget* parent, const QImage* image, std::function<void()> onDoubleClick)
      : QWidget(parent), image_(image), onDoubleClick_(std::move(onDoubleClick)) {
    setObjectName(QStringLiteral("PaintBox"));
  }
  void SetFilter(int filter) {
    Filter = filter;
    resampled_ = QImage();
  }
  int Filter = 0;

protected:
  // Smaller pictures are centred at their own size and not enlarged. Larger ones are fitted into
  // the area inside a 2-pixel border, keeping their proportions.
  void paintEvent(QPaintEvent*) override {
    if (image_->isNull()) return;
    QPainter p(this);
    const TRect inner{2, 2, width() - 2, height() - 2};
    const int w = image_->width(), h = image_->height();
    const bool larger = w > inner.Width() || h > inner.Height();
    const TRect r = larger ? FitAspectRect(inner, w, h) : CenterRectIn(inner, w, h);
    // At least one pixel each way, as a very long picture or a tiny pane could otherwise round to
    // an empty target and an empty bitmap for the resampler.
    const QRect target(r.Left, r.Top, std::max(r.Width(), 1), std::max(r.Height(), 1));
    if (larger && Filter > 0) {
      // Resampling is slow, so the result is kept until the target size or the picture changes.
      // cacheKey differs for a newly assigned image; a change of filter is covered by SetFilter,
      // which empties the cache.
      if (resampled_.size() != target.size() || resampledFrom_ != image_->cacheKey()) {
        auto source = ImageToBitmap24(*image_);
        TBitmap dest(target.width(), target.height(), pf24bit);
        ResampleRGB(*source, dest, Filter);
        resampled_ = BitmapToImage(dest);
        resampledFrom_ = image_->cacheKey();
      }
      p.drawImage(target.topLeft(), resampled_);
      return;
    }
    p.drawImage(target, *image_);
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    if (onDoubleClick_) onDoubleClick_();
  }

private:
  const QImage* image_;
  std::function<void()> onDoubleClick_;
  QImage resampled_;
  qint64 resampledFrom_ = 0;
};

// The embedded file dialog: a confirmed file may be refused, and the dialog then stays as it is.
class TEmbeddedFileDialog : public QFileDialog {
public:
  TEmbeddedFileDialog(QWidget* parent, std::function<bool()> canClose)
      : QFileDialog(parent), canClose_(std::move(canClose)) {}

protected:
  // Returning before the base call means that no accepted signal is sent and the dialog stays
  // visible. Cancelling is not subject to the check.
  void done(int result) override {
    if (result == QDialog::Accepted && !canClose_()) return;
    QFileDialog::done(result);
  }

private:
  std::function<bool()> canClose_;
};

}  // namespace

TPreviewFileDialog::TPreviewFileDialog(QWidget* owner, bool save)
    : QDialog(owner), Picture(std::make_unique<TPicture>()) {
  setSizeGripEnabled(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 10);
  FileDialog = new TEmbeddedFileDialog(this, [this] {
    // The selection is taken before the check so that CanClose can examine DialogFile and
    // DialogFiles.
    TakeSelectedFiles();
    return !CanClose || CanClose();
  });
  // Makes the file dialog an ordinary child in the layout instead of a window. This and the proxy
  // model work only with Qt's own dialog, hence DontUseNativeDialog below.
  FileDialog->setWindowFlags(Qt::Widget);
  FileDialog->setOption(QFileDialog::DontUseNativeDialog);
  FileDialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  FileDialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  FilterProxy = new TFileFilterProxy(FileDialog);
  FileDialog->setProxyModel(FilterProxy);
  layout->addWidget(FileDialog, 1);

  PicturePanel = new QWidget(this);
  PicturePanel->setObjectName(QStringLiteral("PicturePanel"));
  PicturePanel->setFixedWidth(170);
  auto* pane = new QVBoxLayout(PicturePanel);
  pane->setContentsMargins(6, 6, 6, 6);
  auto* top = new QHBoxLayout;
  PictureLabel = new QLabel(QStringLiteral("Picture"), PicturePanel);
  PictureLabel->setObjectName(QStringLiteral("PictureLabel"));
  PreviewButton = new QToolButton(PicturePanel);
  PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
  PreviewButton->setFixedSize(22, 23);
  PreviewButton->setToolTip(QStringLiteral("Preview"));
  PreviewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  PreviewButton->setEnabled(false);
  top->addWidget(PictureLabel, 1);
  top->addWidget(PreviewButton);
  pane->addLayout(top);
  PaintPanel = new QFrame(PicturePanel);
  PaintPanel->setObjectName(QStringLiteral("PaintPanel"));
  PaintPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PaintPanel->setLineWidth(2);
  PaintPanel->setAutoFillBackground(true);
  auto* frame = new QVBoxLayout(PaintPanel);
  frame->setContentsMargins(2, 2, 2, 2);
  // Receives the address of PreviewImage, so ResetPane and ShowPicture only need to change that
  // member and call update.
  PaintBox = new TPaintBox(PaintPanel, &PreviewImage, [this] { ShowPreviewWindow(); });
  frame->addWidget(PaintBox);
  pane->addWidget(PaintPanel, 1);
  layout->addWidget(PicturePanel);

  connect(PreviewButton, &QToolButton::clicked, this, [this] { ShowPreviewWindow(); });
  connect(FileDialog, &QFileDialog::currentChanged, this,
          [this](const QString& path) { PreviewFile(path.toStdString()); });
  // The signal carries the description, not the index, so the filter is looked up by its text. If
  // two filters share a description, the later one wins.
  connect(FileDialog, &QFileDialog::filterSelected, this, [this](const QString& name) {
    const auto filters = ParseDialogFilter(Filter);
    for (size_t i = 0; i < filters.size(); ++i)
      if (QString::fromStdString(filters[i].Description) == name) UseFilter(static_cast<int>(i));
    if (OnTypeChange) OnTypeChange();
  });
  // The embedded dialog hides itself when it is accepted or rejected; these two handlers end the
  // outer dialog with the same result.
  connect(FileDialog, &QFileDialog::accepted, this, [this] {
    TakeSelectedFiles();
    accept();
  });
  connect(FileDialog, &QFileDialog::rejected, this, [this] { reject(); });
  resize(820, 460);
}

TPreviewFileDialog::~TPreviewFileDialog() = default;

// Mirrors the selection into DialogFiles, with its first entry in DialogFile, or an empty string
// when nothing is selected.
void TPreviewFileDialog::TakeSelectedFiles() {
  DialogFiles.clear();
  for (const QString& file : FileDialog->selectedFiles()) DialogFiles.push_back(file.toStdString());
  DialogFile = DialogFiles.empty() ? std::string() : DialogFiles.front();
}

// The pane's own colour serves as background for transparent pictures, so their see-through parts
// blend into the pane.
TColor TPreviewFileDialog::PaintColor() const {
  return FromQColor(PaintPanel->palette().color(QPalette::Window));
}

// Takes an index from 0, whereas FilterIndex counts from 1. An index outside the list clears the
// patterns, and the proxy then shows every file.
void TPreviewFileDialog::UseFilter(int index) {
  const auto filters = ParseDialogFilter(Filter);
  // The file dialog's own patterns match case-sensitively; the proxy does the matching.
  if (auto* fs = qobject_cast<QFileSystemModel*>(FilterProxy->sourceModel()))
    fs->setNameFilters({});
  FilterProxy->SetPatterns(index >= 0 && index < static_cast<int>(filters.size())
                               ? filters[static_cast<size_t>(index)].Patterns
                               : std::vector<std::string>());
  FilterIndex = index + 1;
}

void TPreviewFileDialog::ApplyProperties() {
  // Without a title of its own the dialog takes the platform's usual one.
  const bool save = FileDialog->acceptMode() == QFileDialog::AcceptSave;
  setWindowTitle(Title.empty() ? QString(save ? "Save As" : "Open") : QString::fromStdString(Title));
  const auto filters = ParseDialogFilter(Filter);
  QStringList names;
  for (const auto& f : filters) names << QString::fromStdString(f.Description);
  FileDialog->setNameFilters(names);
  // Brings FilterIndex into the range of the list and makes it count from 0: with 5 filters, 0
  // gives index 0 and 9 gives index 4. The inner max keeps the range valid when there are no
  // filters.
  const int index = std::clamp(FilterIndex, 1, std::max<int>(1, static_cast<int>(names.size()))) - 1;
  if (!names.isEmpty()) FileDialog->selectNameFilter(names[index]);
  // Must come after selectNameFilter, which puts the file dialog's own name filters on the model;
  // UseFilter removes them again.
  UseFilter(index);
  FileDialog->setDefaultSuffix(QString::fromStdString(DefaultExt));
  if (FileDialog->acceptMode() == QFileDialog::AcceptOpen)
    FileDialog->setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  FileDialog->setOption(QFileDialog::DontConfirmOverwrite, !ConfirmOverwrite);
  if (!InitialDir.empty()) FileDialog->setDirectory(QString::fromStdString(InitialDir));
  // Comes after setDirectory because a full path also moves the dialog to that file's folder, so
  // DialogFile prevails over InitialDir.
  if (!DialogFile.empty()) FileDialog->selectFile(QString::fromStdString(DialogFile));
}

bool TPreviewFileDialog::Execute() {
  ScreenBits = 32;
  IconWidth = IconHeight = 32;
  ApplyProperties();
  // The embedded dialog was hidden when an earlier run ended, so it has to be shown again for the
  // dialog to be reusable.
  FileDialog->show();
  const bool ok = exec() == QDialog::Accepted;
  QToolTip::hideText();
  // Releases the preview on acceptance and on cancel alike. DialogFile, DialogFiles and
  // FilterIndex stay for the caller, while InitialDir holds for one run only.
  PreviewImage = QImage();
  Picture->Assign(nullptr);
  Icon.Images.Clear();
  InitialDir.clear();
  return ok;
}

// Brings the pane back to its state without a picture. The grid is not touched; callers that may
// have shown it hide it themselves.
void TPreviewFileDialog::ResetPane() {
  PaintPanel->show();
  PictureLabel->setText(QStringLiteral("Picture"));
  PreviewButton->setEnabled(false);
  PreviewImage = QImage();
  Picture->Assign(nullptr);
  PaintBox->update();
}

// Reads FileKind, so that must already describe the new file. The resample flag lets
// ResampleFilter apply when the picture is larger than the pane; without it the picture is simply
// stretched.
void TPreviewFileDialog::ShowPicture(const QImage& image, bool resample) {
  // Kinds whose pictures may be transparent: repaint the pane under them first.
  if (FileKind == fkUnknown || FileKind == fkAniCursor || FileKind == fkGif ||
      FileKind == fkPng || FileKind == fkTga || FileKind == fkIconProject) {
    PaintBox->hide();
    PaintPanel->repaint();
    PaintBox->show();
  }
  PreviewImage = image;
  static_cast<TPaintBox*>(PaintBox)->SetFilter(resample ? ResampleFilter : 0);
  PaintPanel->show();
  PreviewButton->setEnabled(!image.isNull());
  PaintBox->update();
}

QImage TPreviewFileDialog::PreviewWindowImage() { return PreviewImage; }

// Runs a modal window that lives on the stack, and its child widgets go with it. The label scales
// its contents, so the picture follows when the window is resized.
void TPreviewFileDialog::ShowPreviewWindow() {
  const QImage image = PreviewWindowImage();
  QDialog form(this, Qt::Tool);
  form.setObjectName(QStringLiteral("PreviewForm"));
  form.setWindowTitle(QStringLiteral("Preview"));
  form.setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(&form);
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, ToQColor(PaintColor()));
  panel->setPalette(pal);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(5, 5, 5, 5);
  auto* label = new QLabel(panel);
  label->setScaledContents(true);
  label->setPixmap(QPixmap::fromImage(image));
  inner->addWidget(label);
  layout->addWidget(panel);
  // Adds the 5-pixel margins on both sides so that the picture opens at about its own size: 32
  // wide gives 42. A null image leaves the default size.
  if (image.width() > 0) form.resize(image.width() + 10, image.height() + 10);
  form.exec();
}

// ---- The picture dialogs ----

const char* const TOpenIcoDialog::DefaultFilter =
    "Icon files (*.ico;*.icl;*.nil;*.exe;*.dll;*.cpl;*.ocx;*.vbx)|*.exe;*.dll;*.ico;*.cpl;*.icl;"
    "*.nil;*.ocx;*.vbx;*.il;*.icc;*.icpr|Libraries (*.icl;*.nil;*.dll;*.exe;*.cpl;*.ocx;*.vbx)|"
    "*.exe;*.dll;*.cpl;*.icl;*.nil;*.ocx;*.vbx;*.il;*.icc|Icons (*.ico)|*.ico|Cursors (*.cur)|"
    "*.cur|All files(*.*)|*.*";

// The grid goes into the same pane as the paint frame and starts hidden; ListIcons and PreviewFile
// switch between the two.
TOpenIcoDialog::TOpenIcoDialog(QWidget* owner, bool save) : TPreviewFileDialog(owner, save) {
  Filter = DefaultFilter;
  Grid = new TIcoDrawGrid(PicturePanel);
  PicturePanel->layout()->addWidget(Grid);
  Grid->hide();
}

void TOpenIcoDialog::SetIconSelectable(bool on) {
  IconSelectable = on;
  Grid->Selectable = on;
  Grid->viewport()->update();
}

// Prepares the next Execute from a stored path. A file that can be opened is selected again,
// otherwise the dialog starts in a folder found from the path. Without a stored path nothing
// changes.
void TOpenIcoDialog::RestoreLastFile(const std::string& iniPath, const std::string& section,
                                     const std::string& key) {
  TIniFile ini(iniPath);
  const std::string path = ini.ReadString(section, key, "");
  if (path.empty()) return;
  bool readable = false;
  if (GetFileSize64(path) >= 0) {
    try {
      // Opened only to learn whether reading is possible; the stream closes at the end of the
      // block.
      TFileStream f(path, fmOpenRead);
      readable = true;
    } catch (const Exception&) {
    }
  }
  if (readable)
    DialogFile = path;
  else
    InitialDir = FindExistingFolder(path);
}

bool TOpenIcoDialog::Execute() {
  const bool ok = TPreviewFileDialog::Execute();
  // isHidden tells whether the grid itself was hidden. isVisible would be false here in either
  // case, because the dialog around it is already closed.
  if (!Grid->isHidden())
    SelectedIconIndex = Grid->CurrentIndex() < Grid->CellCount() ? Grid->CurrentIndex() : -1;
  else
    SelectedIconIndex = 0;
  // Done after the index has been read, since SetCells returns the selection to 0. Both statements
  // also run after a cancel.
  Grid->SetCells(0, nullptr);
  Collection.reset();
  return ok;
}

// Switches the pane from picture to grid. The large preview is disabled because a list has no
// single picture to enlarge.
void TOpenIcoDialog::ListIcons(int count, std::function<QImage(int)> loader) {
  Grid->SetCells(count, std::move(loader));
  PaintPanel->hide();
  Grid->show();
  PreviewButton->setEnabled(false);
  PictureLabel->setText(QStringLiteral("Icons: %1").arg(count));
  Grid->viewport()->update();
}

// Called by the grid when a cell is painted. It reads one entry, takes the image that fits 32x32
// at 32 bits best and scales it without keeping proportions, so 48x32 is squeezed to 32x32. Every
// failure gives a null image, which keeps exceptions out of painting.
QImage TOpenIcoDialog::LoadCollectionCell(int index) {
  if (!Collection) return {};
  try {
    TAdvancedIcon entry;
    Collection->ReadEntry(index, entry);
    TSubIcon* best = entry.GetBestImage(32, 32, 32);
    if (!best) return {};
    // Large and packed images are drawn on white, then stretched to the cell.
    const bool onWhite = best->GetWidth() >= 128 || best->IsPNG();
    const TColor bg = onWhite ? clWhite : FromQColor(Grid->palette().color(QPalette::Base));
    TBitmap preview;
    best->GetBitmaps(&preview, nullptr, nullptr, bg);
    return BitmapToImage(preview).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  } catch (const Exception&) {
    return {};  // drawn empty, and not read again
  }
}

// Drops everything from the previous file, then loads by kind and records the outcome: shown for a
// picture, listed for a filled grid. If neither is set at the end, whether through an empty file,
// an unsupported kind or an exception, the pane is reset.
void TOpenIcoDialog::PreviewFile(const std::string& path) {
  FileName = path;
  Icon.Images.Clear();
  Collection.reset();
  Grid->hide();
  Grid->SetCells(0, nullptr);
  // Also covers a negative size, which RestoreLastFile treats as a file that cannot be used.
  // FileKind keeps its previous value on this path.
  if (GetFileSize64(path) <= 4) {
    ResetPane();
    return;
  }
  // Has to precede all calls of ShowPicture, which looks at FileKind.
  DetectFileKind(path, FileKind, FileSubKind);
  const TColor bg = PaintColor();
  bool shown = false, listed = false;
  try {
    switch (FileKind) {
      case fkExecutable: {
        // The icons of program modules are not read here yet: the count only.
        const int count = CountExeGroupIcons(path);
        if (count > 0) {
          ListIcons(count, nullptr);
          listed = true;
        }
        break;
      }
      case fkIcon:
      case fkIconProject: {
        std::string type;
        if (FileKind == fkIcon) {
          type = FileSubKind == 1 ? "ICO" : FileSubKind == 2 ? "CUR" : "";
          if (FileSubKind == 2)
            Icon.LoadCursorFromFile(path);
          else
            Icon.LoadFromFile(path);
        } else {
          type = "ICPR";
          LoadIconProjectFile(Icon, path);
        }
        const int n = Icon.Images.Count();
        // One image gives its type and description; several give a count, such as "ICO, formats:
        // 3".
        if (n == 1)
          PictureLabel->setText(QString::fromStdString(type + " " + Icon.Images[0]->GetDescription()));
        else
          PictureLabel->setText(QString::fromStdString(type) + QStringLiteral(", formats: %1").arg(n));
        if (n > 0) {
          AssignIconToPicture(*Picture, Icon, IconWidth, IconHeight, ScreenBits, bg);
          // The assignment may leave no graphic. Then shown stays false and the pane is reset
          // below, which also replaces the label set above.
          if (Picture->Graphic()) {
            ShowPicture(RenderGraphicOver(*Picture->Graphic(), bg), true);
            shown = true;
          }
        }
        break;
      }
      case fkPng: {
        auto png = std::make_unique<TPNGImage>();
        png->LoadFromFile(path);
        Picture->SetGraphic(std::move(png));
        PictureLabel->setText(QString::fromStdString(DescribePicture(*Picture->Graphic())));
        ShowPicture(RenderGraphicOver(*Picture->Graphic(), bg), true);
        shown = true;
        break;
      }
      case fkIconCollection: {
        const int count = TIconCollectionReader::CountEntries(path);
        if (count > 0) {
          // The cells are read from Collection while painting, so it stays open as long as the
          // list is shown. PreviewFile and Execute release it together with the cells.
          Collection = std::make_unique<TIconCollectionReader>(path);
          ListIcons(count, [this](int i) { return LoadCollectionCell(i); });
          listed = true;
        }
        break;
      }
      case fkMacIcon:
      case fkRes32:
      case fkRes16:
        break;  // no reader for these yet: no preview
      default: {
        Picture->LoadFromFile(path);
        if (Picture->Graphic() && !Picture->Graphic()->Empty()) {
          PictureLabel->setText(QString::fromStdString(DescribePicture(*Picture->Graphic())));
          // Animated cursors, GIF and SVG pictures are stretched instead of resampled when they
          // are too large for the pane.
          ShowPicture(RenderGraphicOver(*Picture->Graphic(), bg),
                      FileKind != fkAniCursor && FileKind != fkGif &&
                          std::string(Picture->Graphic()->ClassName()) != "TSVG");
          shown = true;
        }
        break;
      }
    }
  } catch (const std::exception&) {
    // A reader may fail after part of the work is done, so both results are withdrawn and the
    // reset below clears what was already displayed.
    shown = listed = false;
  }
  // Icon and icon project files keep their images, because PreviewWindowImage draws the full set
  // from them. For other kinds it must find none, so that it returns PreviewImage.
  if (FileKind == fkPng || (!listed && FileKind != fkIcon && FileKind != fkIconProject))
    Icon.Images.Clear();
  if (!shown && !listed) {
    Collection.reset();
    Grid->hide();
    ResetPane();
  }
  // Works once, for the first list after the flag was set. With 4 columns, index 9 becomes column
  // 1, row 2; if the file now has fewer icons, SelectCell refuses and the first cell stays
  // selected.
  if (listed && RestoreGridPosition) {
    RestoreGridPosition = false;
    if (SelectedIconIndex >= 0)
      Grid->SelectCell(SelectedIconIndex % Grid->ColCount(), SelectedIconIndex / Grid->ColCount());
  }
}

// The pane shows a single picture of an icon, but the preview window gets all its images side by
// side or stacked.
QImage TOpenIcoDialog::PreviewWindowImage() {
  if (Icon.Images.Count() > 0) return DrawIconImages(Icon, PaintColor());
  return PreviewImage;
}
