#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "shell/AppUtils.h"
#include "shell/Config.h"

namespace {

// A project with one opaque red image of the size and depth.
void AddRedImage(TIconProject& project, int size, TPixelFormat format) {
  TBitmap b(size, size, format);
  b.Canvas()->Brush.Color = 0x0000FF;
  b.Canvas()->FillRect(TRect{0, 0, size, size});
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
