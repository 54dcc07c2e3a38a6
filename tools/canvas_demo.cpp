// A developer program that shows the canvas bound to a small icon at zoom 8 with the pixel
// grid and a floating selection that was lifted and moved, for a look under a real X server.
// With --tools two more canvases show a brush stroke and an ellipse being drawn (the button
// still held).
//   canvas-demo [--tools] [--quit-after MS]
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/Init.h"
#include "canvas/Init.h"
#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/Init.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/gui/Init.h"
#include "raster/Init.h"

namespace {

// A 32 x 32 icon: a shaded disc with a soft edge on a transparent ground and a bar.
std::unique_ptr<TSubIcon> DemoIcon() {
  TBitmap b(32, 32, pf32bit);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double d = std::hypot(x - 15.5, y - 15.5);
      uint32_t a = d < 11 ? 255 : d < 14 ? static_cast<uint32_t>(255 * (14 - d) / 3) : 0;
      uint32_t r = 40 + x * 6, g = 90 + y * 4, bl = 200 - x * 3;
      if (y >= 26 && y < 29 && x >= 3 && x < 29) a = 255, r = 240, g = 200, bl = 20;
      b.SetRawPixel(x, y, a << 24 | r << 16 | g << 8 | bl);
    }
  TSubIconList list;
  list.AddFromBitmap(&b, nullptr, 0);
  return list.DeleteAt(0, false);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InitPlatform();
  InitPlatformGui();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  int quitAfter = 0;
  bool tools = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tools") == 0) tools = true;
    if (i + 1 < argc && std::strcmp(argv[i], "--quit-after") == 0) quitAfter = std::atoi(argv[i + 1]);
  }

  auto icon = DemoIcon();
  TibDrawBox box;
  box.setWindowTitle("canvas demo");
  box.resize(420, 420);
  box.move(20, 20);
  box.TransparencyColor = 0xFFFFFF;
  box.TransparencyColor2 = 0xC0C0C0;
  box.show();
  box.SetSubIcon(icon.get());
  box.SetTransparencyStyle(1);
  box.SetScale(8);
  box.SetShowGrid(true);
  box.SetColorB(ColorTransparent);
  // Lift the top-left quarter of the disc and move it right and down.
  box.SourceRect = TRect{6, 6, 16, 16};
  box.LiftSelection();
  box.TargetRect = box.SourceRect;
  box.Frame.SetVisible(true);
  box.Frame.SetActive(true);
  box.Frame.SetBounds(box.ImageRectToClient(box.SourceRect));
  box.MoveSelection(12, 4);
  box.Invalidate();
  std::unique_ptr<TSubIcon> strokeIcon, shapeIcon;
  std::unique_ptr<TibDrawBox> stroke, shape;
  if (tools) {
    strokeIcon = DemoIcon();
    shapeIcon = DemoIcon();
    auto canvas = [&](TSubIcon* subIcon, int x, const char* title) {
      auto c = std::make_unique<TibDrawBox>();
      c->setWindowTitle(title);
      c->resize(400, 400);
      c->move(x, 460);
      c->TransparencyColor = 0xFFFFFF;
      c->TransparencyColor2 = 0xC0C0C0;
      c->show();
      c->SetSubIcon(subIcon);
      c->SetTransparencyStyle(1);
      c->SetScale(8);
      c->SetShowGrid(true);
      return c;
    };
    stroke = canvas(strokeIcon.get(), 20, "brush stroke");
    shape = canvas(shapeIcon.get(), 440, "ellipse preview");
    QTimer::singleShot(300, [&] {
      // A translucent red brush that crosses itself: each pixel blended once.
      stroke->BrushWeights.Clear();
      for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
          stroke->BrushWeights.Add(uint8_t(std::clamp((2.5 - std::hypot(x, y)) * 255.0, 0.0, 255.0)));
      stroke->PaintOver = true;
      stroke->SetColorA(0x0000FF);
      stroke->SetAlphaA(140);
      stroke->SetMode(5);
      auto client = [&](TibDrawBox& b, int x, int y) {
        const TPoint c = b.ImageToClient(TPoint{x, y});
        return TPoint{c.X + 4, c.Y + 4};
      };
      stroke->MouseDown(TibDrawBox::TMouseButton::Left, ssLeft, client(*stroke, 4, 6));
      for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0 * 6.2832;
        stroke->MouseMove(ssLeft, client(*stroke, 16 + int(11 * std::sin(t)), 16 + int(10 * std::sin(2 * t))));
      }
      shape->SetColorA(0x00C000);
      shape->SetAlphaA(255);
      shape->SetMode(12);
      shape->MouseDown(TibDrawBox::TMouseButton::Left, ssLeft, client(*shape, 3, 5));
      shape->MouseMove(ssLeft, client(*shape, 28, 24));
    });
  }
  if (quitAfter > 0) QTimer::singleShot(quitAfter, &app, &QApplication::quit);
  return app.exec();
}
