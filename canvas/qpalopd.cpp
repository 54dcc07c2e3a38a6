/*
 * Fills the preview pane of the palette dialogs. PreviewFile detects the kind of the selected file
 * and shows either its colours as swatches or the rendered picture; whatever yields neither, an
 * exception included, ends in ResetPane. PreviewWindowImage works from the FileName and FileKind
 * that PreviewFile left behind, so a file has to be previewed first.
 */
#include "canvas/qpalopd.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <filesystem>

#include "base/Lists.h"
#include "document/FileKind.h"
#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/Picture.h"
#include "raster/PaletteOps.h"

QImage DrawPaletteSwatches(const TListLongint& colors, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int n = colors.Count();
  if (n <= 0) return image;
  // With the default 152 x 194, 16 colours give 4 columns of 38-pixel squares, and 256 colours
  // give 16 columns of 9-pixel squares that leave the rest white.
  const int columns = n <= 16 ? 4 : n <= 64 ? 8 : 16;
  const int rows = (n + columns - 1) / columns;
  const int w = std::max(1, width / columns);
  const int h = std::max(1, std::min(height / rows, w));
  QPainter p(&image);
  for (int i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(colors.Get(i));
    const QRect cell((i % columns) * w, (i / columns) * h, w, h);
    // Red is in the lowest byte: 0x0000FF is drawn as pure red.
    p.fillRect(cell, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    p.setPen(Qt::gray);
    // A one-pixel outline reaches a pixel past its rectangle on the right and bottom; the
    // adjustment keeps it inside the cell.
    p.drawRect(cell.adjusted(0, 0, -1, -1));
  }
  return image;
}

namespace {

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

TOpenPalDialog::TOpenPalDialog(QWidget* owner, bool save) : TPreviewFileDialog(owner, save) {}

bool TOpenPalDialog::ShowsPalette(int kind, const std::string& path) {
  switch (kind) {
    case fkIcon:
    case fkAniCursor:
    case fkBmp:
    case fkGif:
    case fkPng:
    case fkRiffPalette:
    case fkIconProject: return true;
    default: break;
  }
  // Kinds outside the list can still qualify by extension, compared in lower case without the dot.
  const std::string ext = LowerExtension(path);
  return ext == "pal" || ext == "act" || ext == "rc";
}

void TOpenPalDialog::PreviewFile(const std::string& path) {
  FileName = path;
  Icon.Images.Clear();
  if (GetFileSize64(path) <= 4) {
    ResetPane();
    return;
  }
  DetectFileKind(path, FileKind, FileSubKind);
  bool shown = false;
  try {
    if (FileKind == fkExecutable) {
      // no preview
    } else if (ShowsPalette(FileKind, path)) {
      TListLongint colors;
      LoadPaletteFromFile(path, colors);
      if (colors.Count() > 0) {
        ColorCount = colors.Count();
        PictureLabel->setText(QStringLiteral("%1 colors").arg(ColorCount));
        // The swatches are drawn at pane size already, so they are not resampled.
        ShowPicture(DrawPaletteSwatches(colors), false);
        shown = true;
      }
    } else {
      Picture->LoadFromFile(path);
      if (Picture->Graphic() && !Picture->Graphic()->Empty()) {
        PictureLabel->setText(QString::fromStdString(DescribePicture(*Picture->Graphic())));
        ShowPicture(RenderGraphicOver(*Picture->Graphic(), PaintColor()), true);
        shown = true;
      }
    }
  } catch (const std::exception&) {
    shown = false;
  }
  if (!shown) ResetPane();
}

QImage TOpenPalDialog::PreviewWindowImage() {
  switch (FileKind) {
    case fkIcon:
    case fkAniCursor:
    case fkBmp:
    case fkGif:
    case fkPng:
      try {
        // For these kinds the pane holds swatches, so the picture is loaded again into a local
        // object; if that fails, the pane's image is used.
        TPicture picture;
        picture.LoadFromFile(FileName);
        if (picture.Graphic()) return RenderGraphicOver(*picture.Graphic(), PaintColor());
      } catch (const std::exception&) {
      }
      break;
    default: break;
  }
  return PreviewImage;
}
