/*
 * Prints one picture, centred and as large as the printable area allows, through Qt's preview and
 * page setup dialogs. TPrintView owns the printer and the bitmap; each run first loads the page
 * layout from the "Print" section of the given file, so that the dialog opens with it, and may
 * save it afterwards. The preview calls PaintPrintBitmap whenever it needs the page drawn.
 */
#include "shell/uprint.h"

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cmath>

#include "canvas/ImageButton.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "shell/UiServices.h"

namespace {

constexpr const char* Section = "Print";
// Paper sides beyond this many inches are taken as damage.
constexpr double MaxPaperInches = 200;

// An absent key reads as empty text, which is no number and so gives the fallback.
double ReadInches(const TIniFile& ini, const char* key, double fallback) {
  return StrToFloatDef(ini.ReadString(Section, key, ""), fallback);
}

void WriteInches(TIniFile& ini, const char* key, double value) {
  // Four decimals are finer than any printer needs.
  ini.WriteString(Section, key, FloatToStr(std::nearbyint(value * 10000) / 10000));
}

}  // namespace

std::unique_ptr<TBitmap> MakePrintBitmap(TSubIcon& image) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(image.GetWidth(), image.GetHeight());
  // White goes in first, so whatever DrawSubIcon leaves untouched prints as bare paper.
  bmpFill(*bitmap, clWhite);
  image.DrawSubIcon(*bitmap->Canvas(), 0, 0, nullptr, clNone);
  return bitmap;
}

void PaintPrintBitmap(QPrinter& printer, const TBitmap& bitmap) {
  // Must come first: a side of 0 would be a divisor in the scale below.
  if (bitmap.Empty()) return;
  QPainter painter;
  if (!painter.begin(&printer)) throw Exception("Printing failed");
  const QRect area = printer.pageLayout().paintRectPixels(printer.resolution());
  // The smaller ratio lets both sides fit. For 32 by 16 pixels on an area of 2400 by 3000 the
  // ratios are 75 and 187.5; 75 gives 2400 by 1200, placed 900 from the top.
  const double scale = std::min(double(area.width()) / bitmap.Width(),
                                double(area.height()) / bitmap.Height());
  const QSizeF size(bitmap.Width() * scale, bitmap.Height() * scale);
  // The painter's origin is the top-left of the printable area.
  const QRectF target(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                      size);
  // Without smoothing, enlarged pixels keep their hard edges.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // PDF output would store the picture as JPEG, which blurs the pixels of small images.
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  painter.drawImage(target, BitmapToQImage(bitmap));
  painter.end();
}

void LoadPageSettings(QPrinter& printer, const std::string& iniFile) {
  const TIniFile ini(iniFile);
  // With nothing saved yet, the printer's own layout stays.
  if (!ini.SectionExists(Section)) return;
  const QPageLayout current = printer.pageLayout();
  const QSizeF paper = current.pageSize().size(QPageSize::Inch);
  const double width = ReadInches(ini, "PaperWidth", paper.width());
  const double height = ReadInches(ini, "PaperHeight", paper.height());
  const QMarginsF margins = current.margins(QPageLayout::Inch);
  const QMarginsF wanted(ReadInches(ini, "MarginLeft", margins.left()),
                         ReadInches(ini, "MarginTop", margins.top()),
                         ReadInches(ini, "MarginRight", margins.right()),
                         ReadInches(ini, "MarginBottom", margins.bottom()));
  const int orientation = ini.ReadInteger(Section, "Orientation", current.orientation());
  // One bad value discards the whole stored layout instead of mixing it with the printer's.
  // Negating the whole condition also turns away a NaN side, for which every comparison is false.
  if (!(width > 0 && height > 0 && width <= MaxPaperInches && height <= MaxPaperInches)) return;
  if (wanted.left() < 0 || wanted.top() < 0 || wanted.right() < 0 || wanted.bottom() < 0) return;
  // The margins must leave some paper between them: 4.5 and 4 on a width of 8.5 are refused.
  if (wanted.left() + wanted.right() >= width || wanted.top() + wanted.bottom() >= height) return;
  const QPageLayout layout(QPageSize(QSizeF(width, height), QPageSize::Inch),
                           orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                           wanted, QPageLayout::Inch);
  // A printer that refuses the margins keeps its own layout.
  if (layout.isValid()) printer.setPageLayout(layout);
}

void SavePageSettings(QPrinter& printer, const std::string& iniFile) {
  const QPageLayout layout = printer.pageLayout();
  // QPageLayout keeps the page size unrotated and the orientation beside it, so both have to be
  // saved to restore a landscape page.
  const QSizeF paper = layout.pageSize().size(QPageSize::Inch);
  const QMarginsF margins = layout.margins(QPageLayout::Inch);
  TIniFile ini(iniFile);
  ini.BeginUpdate();
  WriteInches(ini, "PaperWidth", paper.width());
  WriteInches(ini, "PaperHeight", paper.height());
  ini.WriteInteger(Section, "Orientation", layout.orientation() == QPageLayout::Landscape ? 1 : 0);
  WriteInches(ini, "MarginLeft", margins.left());
  WriteInches(ini, "MarginTop", margins.top());
  WriteInches(ini, "MarginRight", margins.right());
  WriteInches(ini, "MarginBottom", margins.bottom());
  ini.EndUpdate();
}

TPrintView::TPrintView() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // The page dialogs show inches unless the user picks another unit.
  QPageLayout layout = printer_->pageLayout();
  layout.setUnits(QPageLayout::Inch);
  printer_->setPageLayout(layout);
}

TPrintView::~TPrintView() = default;

// Takes ownership and frees the bitmap held before; with null the preview's pages stay blank.
void TPrintView::SetBitmap(std::unique_ptr<TBitmap> bitmap) { bitmap_ = std::move(bitmap); }

bool TPrintView::RunPreview(QWidget* owner, const std::string& iniFile) {
  LoadPageSettings(*printer_, iniFile);
  QPrintPreviewDialog dialog(printer_.get(), owner);
  dialog.setObjectName("dlgPrintPreview");
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this](QPrinter* p) {
    if (bitmap_) PaintPrintBitmap(*p, *bitmap_);
  });
  const bool accepted = RunDialog(dialog) == QDialog::Accepted;
  // Saved whatever the result, since the layout can also be changed inside the preview and closing
  // it is no refusal of that.
  SavePageSettings(*printer_, iniFile);
  return accepted;
}

bool TPrintView::RunPageSetup(QWidget* owner, const std::string& iniFile) {
  LoadPageSettings(*printer_, iniFile);
  QPageSetupDialog dialog(printer_.get(), owner);
  dialog.setObjectName("dlgPrint");
  const bool accepted = RunDialog(dialog) == QDialog::Accepted;
  // Here Cancel does refuse the changes, so the file keeps its earlier layout.
  if (accepted) SavePageSettings(*printer_, iniFile);
  return accepted;
}
