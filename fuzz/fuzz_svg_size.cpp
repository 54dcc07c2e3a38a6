// SVG pictures: the drawing's own size with its fallbacks (units, view box, the numbers of the
// text's width= and height= attributes) and the side cap, then a small painting.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/Svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const char* text = reinterpret_cast<const char*>(data);
  for (const char* name : {"width", "height"}) {
    const int n = SvgAttributeNumber(text, size, name, TSVG::MaxSide);
    if (n < 0 || n > TSVG::MaxSide) std::abort();
  }
  FuzzRun([&] {
    TSVG svg;
    svg.LoadFromMemory(data, size);
    if (svg.Width() < 1 || svg.Width() > TSVG::MaxSide || svg.Height() < 1 ||
        svg.Height() > TSVG::MaxSide)
      std::abort();
    TBitmap bitmap(8, 8, pf32bit);
    svg.Render(bitmap, 0, 0, 8, 8);
  });
  return 0;
}
