#include <gtest/gtest.h>

#include "document/iconproject.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

namespace {

// A canvas over two 6 x 4 layers: the top one (edited, index 0) translucent and partly
// empty, the bottom one an opaque pattern that shows through it.
struct LayeredBox {
  std::unique_ptr<TSubIcon> icon =
      Make32(6, 4, {0xFF0000FF, 0x80FF0000, 0x00000000, 0x00000000, 0x40102030});
  TIconLayersList layers;
  std::unique_ptr<TibDrawBox> box = MakeBox(120, 120);

  explicit LayeredBox(int style) {
    box->TransparencyColor = 0x00FF00;
    box->TransparencyColor2 = 0xFF00FF;
    box->SetSubIcon(icon.get());
    box->SetTransparencyStyle(style);
    box->SetLayers(&layers, icon.get());
    auto bottom = std::make_unique<TIconLayer>();
    bottom->Bitmap->SetSize(6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        bottom->Bitmap->SetRawPixel(x, y, (x + y) % 2 ? 0xFFFFFF00u : 0xFF404040u);
    layers.Layers.push_back(std::move(bottom));
    box->RefreshView();
  }
};

}  // namespace

// With several layers the moved selection and the pending shape show the composition of the
// visible layers, as applying or committing them leaves it.
TEST(CanvasLayers, FloatAndShapeShowTheComposition) {
  for (int style : {0, 1})
    for (bool bottomHidden : {false, true}) {
      SCOPED_TRACE(testing::Message() << "style " << style << " bottom hidden " << bottomHidden);
      {
        LayeredBox l(style);
        l.layers.GetLayer(1)->Hidden = bottomHidden;
        l.box->RefreshView();
        l.box->SetColorB(ColorTransparent);
        LiftAndMove(*l.box, TRect{0, 0, 3, 2}, 2, 1);
        const auto shown = ScreenCells(*l.box);
        l.box->ApplySelection();
        EXPECT_EQ(shown, ScreenCells(*l.box));
      }
      {
        LayeredBox l(style);
        l.layers.GetLayer(1)->Hidden = bottomHidden;
        l.box->RefreshView();
        l.box->PaintOver = true;
        l.box->SetColorA(0x0000FF);
        l.box->SetAlphaA(120);
        l.box->Mode = 11;
        l.box->DownShift = ssLeft;
        l.box->SourceRect = TRect{1, 0, 5, 3};
        l.box->ShapePreview = true;
        const auto shown = ScreenCells(*l.box);
        l.box->CommitDraw(l.box->SourceRect, true);
        l.box->ImageChanged();
        EXPECT_EQ(shown, ScreenCells(*l.box));
      }
    }
}

// Edits of a hidden layer are not shown while they are pending.
TEST(CanvasLayers, HiddenCurrentLayerShowsNoPendingEdit) {
  LayeredBox l(1);
  l.layers.GetLayer(0)->Hidden = true;
  l.box->RefreshView();
  const auto before = ScreenCells(*l.box);
  LiftAndMove(*l.box, TRect{0, 0, 3, 2}, 2, 1);
  EXPECT_EQ(ScreenCells(*l.box), before);
  l.box->ApplySelection();
  l.box->SetColorA(0x0000FF);
  l.box->Mode = 11;
  l.box->DownShift = ssLeft;
  l.box->SourceRect = TRect{1, 0, 5, 3};
  l.box->ShapePreview = true;
  EXPECT_EQ(ScreenCells(*l.box), before);
}
