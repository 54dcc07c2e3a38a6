/*
 * Turns a font and a string into sizes and coverage masks with Qt's font engine. Both measuring
 * and rendering first ensure the application object, then build the Qt font through one helper, so
 * they share the same height rules. Rendering paints white text on a transparent image and keeps
 * only its alpha, with offsets that tell where the mask lies relative to the text origin.
 */
#include "platform/gui/TextRender.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>

#include "platform/SysUtils.h"

namespace {

QFont MakeQFont(const TFont& font, bool antialias) {
  QFont q(QString::fromStdString(font.Name));
  q.setBold((font.Style & fsBold) != 0);
  q.setItalic((font.Style & fsItalic) != 0);
  q.setUnderline((font.Style & fsUnderline) != 0);
  q.setStrikeOut((font.Style & fsStrikeOut) != 0);
  q.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
  int height = font.Height();
  // Height 0 means unspecified and takes the height of a default TFont.
  if (height == 0) height = TFont().Height();
  if (height < 0) {
    // A negative height is the character (em) height.
    q.setPixelSize(std::min(-height, 4096));
  } else {
    // A positive height is the cell height: scale the em size to make ascent + descent fit.
    QFont probe(q);
    probe.setPixelSize(100);
    QFontMetricsF m(probe);
    const double cell = m.ascent() + m.descent();
    // If the 100-pixel probe has a cell of 125, a height of 20 gives 20 * 100 / 125 = 16 pixels.
    const int px = cell > 0 ? Round32(std::min(height, 4096) * 100.0 / cell) : height;
    q.setPixelSize(std::max(px, 1));
  }
  return q;
}

}  // namespace

bool EnsureGuiApplication() {
  // An existing application object is never replaced; the cast tells whether it is a GUI one.
  if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // QGuiApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 3;
  static char arg0[] = "morvell";
  static char arg1[] = "-platform";
  static char arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
  return true;
}

TSize TQtTextRenderer::Measure(const TFont& font, const std::string& text) {
  if (!EnsureGuiApplication()) return {};
  QFontMetrics m(MakeQFont(font, true));
  return TSize{m.horizontalAdvance(QString::fromStdString(text)), m.height()};
}

TTextMask TQtTextRenderer::Render(const TFont& font, const std::string& text, bool antialias) {
  TTextMask mask;
  if (!EnsureGuiApplication() || text.empty()) return mask;
  const QFont qfont = MakeQFont(font, antialias);
  const QString qtext = QString::fromStdString(text);
  QFontMetrics m(qfont);
  const int width = m.horizontalAdvance(qtext);
  const int height = m.height();
  // Room for glyphs that reach past the advance (italics, overhangs) or the cell.
  const int padX = height;
  // A text 100 wide and 20 high gets padX 20 and padY 6, so its mask is 140 x 32.
  const int padY = height / 4 + 1;
  const int64_t w = static_cast<int64_t>(width) + 2 * padX;
  const int64_t h = static_cast<int64_t>(height) + 2 * padY;
  // The product is taken in 64 bits, and a mask of more than 2^28 pixels is refused by returning
  // it empty.
  if (width < 0 || w <= 0 || h <= 0 || w * h > (int64_t{1} << 28)) return mask;
  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setFont(qfont);
    painter.setPen(Qt::white);
    // drawText places the baseline, so the ascent is added to the top padding.
    painter.drawText(QPointF(padX, padY + m.ascent()), qtext);
  }
  mask.Width = static_cast<int>(w);
  mask.Height = static_cast<int>(h);
  // Negative offsets shift the mask back by the padding, so the text itself starts at the caller's
  // origin.
  mask.OffsetX = -padX;
  mask.OffsetY = -padY;
  mask.Coverage.resize(static_cast<size_t>(w * h));
  for (int y = 0; y < mask.Height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    uint8_t* out = mask.Coverage.data() + static_cast<size_t>(y) * mask.Width;
    for (int x = 0; x < mask.Width; ++x) {
      const int a = qAlpha(row[x]);
      // Without antialiasing the coverage is forced to 0 or 255, split at 128, even if Qt produced
      // soft edges.
      out[x] = static_cast<uint8_t>(antialias ? a : (a >= 128 ? 255 : 0));
    }
  }
  return mask;
}

TQtTextRenderer& QtTextRenderer() {
  static TQtTextRenderer renderer;
  return renderer;
}
