// Shape and brush mask files, the mask lookup and the brush stamp over what they hold.
#include "base/Lists.h"
#include "canvas/ShapeMasks.h"
#include "fuzz/FuzzFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "raster/Primitives.h"

namespace {

// Reads the input as a shape container under two tags, using circle lists for mask lookups and
// brush lists for stamping, then repeats the loading through the functions that take a path.
void UseCircles(const TShapeMaskList& shapes) {
  size_t tried = 0;
  for (const auto& item : shapes) {
    // The count rises before the test, so items 1 to 8 are used and the ninth ends the loop.
    if (++tried > 8) break;
    // The item's first two values become the bitmap's sides, so the lookup asks for a size taken
    // from the list itself.
    TBitmap bitmap(item->Items()[0], item->Items()[1], pf8bit);
    CopyShapeMask(shapes, bitmap, true);
    CopyShapeMask(shapes, bitmap, false);
  }
}

void UseBrushes(const TShapeMaskList& brushes) {
  for (const auto& brush : brushes) {
    TListPoint points;
    TListByte weights;
    LineStampWeighted(*brush, {0, 0}, {3, 2}, TRect{-8, -8, 8, 8}, points, weights);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  for (const char* tag : {CircleShapesTag, BrushesTag}) {
    FuzzRun([&] {
      TCustomMemoryStream s;
      s.SetPointer(data, static_cast<int64_t>(size));
      TShapeMaskList list;
      if (!ReadShapeContainer(s, tag, list)) return;
      // Comparing pointers is enough, as tag was copied from one of these two constants.
      if (tag == CircleShapesTag)
        UseCircles(list);
      else
        UseBrushes(list);
    });
  }
  const std::string& path = FuzzWriteFile(data, size);
  FuzzRun([&] {
    LoadCircleShapes(path);
    TBitmap bitmap(7, 7, pf8bit);
    LoadShapeMask(bitmap, true);
  });
  // Stands outside the FuzzRun so that it is reached even when the loading above throws.
  FreeCircleShapes();
  FuzzRun([&] {
    TShapeMaskList brushes;
    LoadBrushFile(path, brushes);
  });
  return 0;
}
