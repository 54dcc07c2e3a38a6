// The 16 by 16 glyphs of the option buttons that have no toolbar image: transparency display,
// smooth resampling, grids, rolls, paint over, smooth lines, the pixel styles and the airbrush
// sizes.
#pragma once

class TImageList;

namespace ToolGlyphs {
enum : int {
  TrOff, TrOn, TrBlend, Smooth, GridP, LargeGrid, CenterLines, RollL, RollU, RollD, RollR,
  PaintOverOn, PaintOverOff, AntiAlias, PixelStyle0, Spray0 = PixelStyle0 + 6, Count = Spray0 + 4
};
}  // namespace ToolGlyphs

TImageList* ToolOptionGlyphs();
