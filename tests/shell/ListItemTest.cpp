/*
 * Draws list rows onto small in-memory bitmaps and checks single pixels to see which picture or
 * glyph landed there. Image rows are drawn from a project's stored images or, when an editing box
 * is passed along, from that box's working picture; layer rows are drawn from a layer list and a
 * two-cell glyph strip. The image tests change the resample filter in the shared configuration, so
 * they put the defaults back at their end.
 */
#include <gtest/gtest.h>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "shell/AppUtils.h"
#include "shell/Config.h"

namespace {

// A project with one opaque red image of the size and depth.
void AddRedImage(TIconProject& project, int size, TPixelFormat format) {
  TBitmap b(size, size, format);
  b.Canvas()->Brush.Color = 0x0000FF;
  b.Canvas()->FillRect(TRect{0, 0, size, size});
  // Raw 32-bit pixels are written as alpha, red, green, blue, so 0xFFFF0000 is opaque red. Brush
  // colours keep red in the low byte, so the same red is 0x0000FF there.
  if (format == pf32bit)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) b.SetRawPixel(x, y, 0xFFFF0000);
  AddFromBitmap(project.Icon->Images, &b, nullptr, 0);
}

}  // namespace

TEST(ListItems, ImagesAreDrawnInTheirPictureBox) {
  struct Case {
    int size;
    TPixelFormat format;
    int style;
    // Goes into the shared configuration before the draw, since the item drawing takes no filter
    // argument.
    int filter;
  } cases[] = {
      {16, pf24bit, 0, 0}, {16, pf32bit, 0, 6}, {16, pf32bit, 1, 0}, {200, pf24bit, 1, 6},
      {200, pf32bit, 0, 0}, {200, pf24bit, 0, 0}, {16, pf24bit, 2, 0},
  };
  for (const auto& c : cases) {
    TIconProject project;
    AddRedImage(project, c.size, c.format);
    Cfg().ResampleFilter = c.filter;
    TBitmap target(200, 60, pf24bit);
    // White background: if no picture were drawn at the probed point, the pixel could not pass for
    // red.
    target.Canvas()->Brush.Color = 0xFFFFFF;
    target.Canvas()->FillRect(TRect{0, 0, 200, 60});
    TListItemState state;
    state.Text = "first=second";
    DrawImageListItem(project, 0, state, true, c.style, 0xC0C0C0, 0xFFFFFF, 12, 64, nullptr,
                      *target.Canvas(), TRect{0, 0, 200, 60});
    // The picture part's centre shows the red image, whatever the size and the path.
    EXPECT_EQ(target.PixelColor(32, 30), 0x0000FFu) << c.size << " " << c.style << " " << c.filter;
  }
  Cfg() = TConfig{};
}

// A null box in the test above means the stored image is drawn; here the box holds the same image,
// and its unsaved pixels must win. Image 0 is 24-bit and image 1 is 32-bit, so both depths run
// under both filters.
TEST(ListItems, TheCanvasEditingAnImageLendsItsWorkingPicture) {
  TIconProject project;
  AddRedImage(project, 200, pf24bit);
  AddRedImage(project, 200, pf32bit);
  for (int filter : {0, 6}) {
    for (int index : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " image " << index);
      Cfg().ResampleFilter = filter;
      TibDrawBox box;
      box.SetSubIcon(project.Icon->Images.Get(index));
      // A reference into the box, so writing these pixels changes what the next draw sees without
      // a store into the project.
      TBitmap& working = *box.GetImage();
      // Green on the canvas only: the stored image stays red.
      for (int y = 0; y < working.Height(); ++y)
        for (int x = 0; x < working.Width(); ++x)
          working.SetRawPixel(x, y, working.PixelFormat() == pf32bit ? 0xFF00FF00u : 0x00FF00u);
      // The row is 60 or 66 pixels high depending on the filter, and the point (32, 30) lies
      // inside the picture for both.
      TBitmap target(200, 60 + filter, pf24bit);
      DrawImageListItem(project, index, TListItemState{}, true, 0, 0xC0C0C0, 0xFFFFFF, 12, 64,
                        &box, *target.Canvas(), TRect{0, 0, 200, 60 + filter});
      EXPECT_EQ(target.PixelColor(32, 30), 0x00FF00u);
      // The working picture changes again (a cancelled stroke, say) without the image's
      // stamp moving: the list follows it.
      for (int y = 0; y < working.Height(); ++y)
        for (int x = 0; x < working.Width(); ++x)
          working.SetRawPixel(x, y, working.PixelFormat() == pf32bit ? 0xFF0000FFu : 0x0000FFu);
      DrawImageListItem(project, index, TListItemState{}, true, 0, 0xC0C0C0, 0xFFFFFF, 12, 64,
                        &box, *target.Canvas(), TRect{0, 0, 200, 60 + filter});
      // Raw 0x0000FF is blue, which PixelColor reports as 0xFF0000. Green here would mean that a
      // picture kept from the first draw was reused.
      EXPECT_EQ(target.PixelColor(32, 30), 0xFF0000u);
    }
  }
  Cfg() = TConfig{};
}

TEST(ListItems, LayersShowTheirVisibilityBox) {
  TIconLayersList layers;
  auto layer = std::make_unique<TIconLayer>();
  layer->Bitmap = std::make_unique<TBitmap>(8, 8, pf32bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) layer->Bitmap->SetRawPixel(x, y, 0xFF00FF00);
  layer->Name = "Background";
  layers.Layers.push_back(std::move(layer));
  TImageList glyphs(4, 4);
  // Two 4x4 cells side by side: red for a visible layer, blue for a hidden one. The mask colour,
  // magenta, occurs in neither, so both glyphs stay solid.
  TBitmap strip(8, 4, pf24bit);
  strip.Canvas()->Brush.Color = 0x0000FF;
  strip.Canvas()->FillRect(TRect{0, 0, 4, 4});
  strip.Canvas()->Brush.Color = 0xFF0000;
  strip.Canvas()->FillRect(TRect{4, 0, 8, 4});
  glyphs.AddMasked(strip, 0xFF00FF);
  TBitmap target(200, 40, pf24bit);
  TListItemState state;
  DrawBitmapListItem(layers, 0, state, 0, 1, &glyphs, 0, 0, 0xFFFFFF, 12, 64, *target.Canvas(),
                     TRect{0, 0, 200, 40});
  EXPECT_EQ(target.PixelColor(32, 20), 0x00FF00u);  // the layer, centred
  const TRect box = GetCheckBoxSpot(TRect{0, 0, 200, 40}, 64);
  EXPECT_EQ(target.PixelColor(box.Left + 8, box.Top + 7), 0x0000FFu);  // the visible glyph
  // Changing the flag alone must switch the glyph on the next draw over the same target.
  layers.Layers[0]->Hidden = true;
  DrawBitmapListItem(layers, 0, state, 0, 1, &glyphs, 0, 0, 0xFFFFFF, 12, 64, *target.Canvas(),
                     TRect{0, 0, 200, 40});
  EXPECT_EQ(target.PixelColor(box.Left + 8, box.Top + 7), 0xFF0000u);
}
