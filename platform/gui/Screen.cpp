/*
 * Answers screen queries from Qt's primary screen, which is looked up again on each call. With no
 * screen, the bounds are empty, the depth is 24 and a pixel reads as 0.
 */
#include "platform/gui/Screen.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "platform/gui/TextRender.h"

namespace {

class QtScreenImpl : public IScreen {
public:
  TRect Bounds() override {
    QScreen* s = Primary();
    if (s == nullptr) return Rect(0, 0, 0, 0);
    const QRect g = s->geometry();
    // The exclusive edges come from the width and height because QRect::right() is inclusive: a
    // 1920-wide screen at 0 has right() 1919 but Right 1920.
    return Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
  }
  int BitsPerPixel() override {
    QScreen* s = Primary();
    return s ? s->depth() : 24;
  }
  TColor Pixel(const TPoint& point) override {
    QScreen* s = Primary();
    if (s == nullptr) return 0;
    const QRect g = s->geometry();
    if (!g.contains(point.X, point.Y)) return 0;
    // grabWindow takes offsets within the screen, so the screen's origin is subtracted from the
    // desktop point.
    const QImage image =
        s->grabWindow(0, point.X - g.left(), point.Y - g.top(), 1, 1).toImage();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return 0;
    const QRgb c = image.pixel(0, 0);
    return RGB(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
               static_cast<uint8_t>(qBlue(c)));
  }

private:
  static QScreen* Primary() {
    EnsureGuiApplication();
    return QGuiApplication::primaryScreen();
  }
};

}  // namespace

IScreen& QtScreen() {
  static QtScreenImpl screen;
  return screen;
}
