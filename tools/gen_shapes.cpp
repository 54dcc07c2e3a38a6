// Writes the shape and brush mask files: gen_shapes CIRCLES BRUSHES
//
// Circles: for every size of 1..32 by 1..32 pixels, the ellipse that touches the four sides of
// the box (a pixel belongs to it when its centre lies inside; the middle rows and columns always
// span the box, so that thin shapes reach its sides too), as an outline of the pixels that
// have a side neighbour outside. Where flood-filling the outline from the middle gives back the
// whole ellipse, the outline may be filled and no filled item is written; elsewhere the outline
// is marked as not fillable and the filled ellipse follows it.
//
// Brushes: round brushes of odd sides, hard ones with anti-aliased rims (the share of the pixel
// inside the disc) and soft ones whose weight falls off smoothly towards the rim.
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/Lists.h"
#include "canvas/ShapeMasks.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace {

constexpr int kLargestCircle = 32;
constexpr int kHardBrushes[] = {3, 5, 7, 9, 11, 13, 15, 19, 25};
constexpr int kSoftBrushes[] = {5, 9, 13, 17, 21};
constexpr int kSubsamples = 16;

using TMask = std::vector<uint8_t>;

std::unique_ptr<TListByte> MakeItem(const std::vector<uint8_t>& bytes) {
  auto item = std::make_unique<TListByte>();
  item->SetCount(int32_t(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) item->Put(int32_t(i), bytes[i]);
  return item;
}

std::unique_ptr<TListByte> CircleItem(int w, int h, uint8_t kind, uint8_t fill,
                                      const TMask& mask) {
  std::vector<uint8_t> bytes{uint8_t(w), uint8_t(h), kind, fill};
  bytes.insert(bytes.end(), mask.begin(), mask.end());
  return MakeItem(bytes);
}

TMask FilledEllipse(int w, int h) {
  TMask mask(size_t(w * h), 0);
  double rx = w / 2.0, ry = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double u = (x + 0.5 - rx) / rx;
      double v = (y + 0.5 - ry) / ry;
      bool middle = (2 * x + 1 - w) / 2 == 0 || (2 * y + 1 - h) / 2 == 0;
      if (u * u + v * v <= 1.0 || middle) mask[size_t(y * w + x)] = 255;
    }
  }
  return mask;
}

TMask OutlineOf(const TMask& filled, int w, int h) {
  auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && filled[size_t(y * w + x)] != 0;
  };
  TMask outline(filled.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (at(x, y) && (!at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1)))
        outline[size_t(y * w + x)] = 255;
  return outline;
}

// Whether the mask lookup, filling the outline from the middle, gives back the whole ellipse.
bool FillsToEllipse(const TMask& outline, const TMask& filled, int w, int h) {
  TShapeMaskList one;
  one.push_back(CircleItem(w, h, ShapeKindOutline, 0x00, outline));
  TBitmap bitmap(w, h, pf8bit);
  if (!CopyShapeMask(one, bitmap, true)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (bitmap.ScanLine(y)[x] != filled[size_t(y * w + x)]) return false;
  return true;
}

TShapeMaskList Circles() {
  TShapeMaskList items;
  for (int h = 1; h <= kLargestCircle; ++h) {
    for (int w = 1; w <= kLargestCircle; ++w) {
      TMask filled = FilledEllipse(w, h);
      TMask outline = OutlineOf(filled, w, h);
      bool fillable = FillsToEllipse(outline, filled, w, h);
      items.push_back(CircleItem(w, h, ShapeKindOutline, fillable ? 0x00 : ShapeNoFill, outline));
      if (!fillable) items.push_back(CircleItem(w, h, ShapeKindFilled, 0x00, filled));
    }
  }
  return items;
}

// Share of the pixel (x, y) inside the disc of radius side / 2 around the square's middle.
uint8_t DiscShare(int side, int x, int y) {
  double r = side / 2.0;
  int inside = 0;
  for (int sy = 0; sy < kSubsamples; ++sy) {
    for (int sx = 0; sx < kSubsamples; ++sx) {
      double u = x + (sx + 0.5) / kSubsamples - r;
      double v = y + (sy + 0.5) / kSubsamples - r;
      if (u * u + v * v <= r * r) ++inside;
    }
  }
  return uint8_t(Round32(255.0 * inside / (kSubsamples * kSubsamples)));
}

// (1 - (d / r)^2)^2 at the pixel's centre, 0 outside the disc.
uint8_t SoftWeight(int side, int x, int y) {
  double r = side / 2.0;
  double u = x + 0.5 - r;
  double v = y + 0.5 - r;
  double t = 1.0 - (u * u + v * v) / (r * r);
  return t <= 0 ? 0 : uint8_t(Round32(255.0 * t * t));
}

TShapeMaskList Brushes() {
  TShapeMaskList items;
  auto add = [&](int side, uint8_t (*weight)(int, int, int)) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) bytes.push_back(weight(side, x, y));
    items.push_back(MakeItem(bytes));
  };
  for (int side : kHardBrushes) add(side, DiscShare);
  for (int side : kSoftBrushes) add(side, SoftWeight);
  return items;
}

bool Write(const char* path, const char* tag, const TShapeMaskList& items) {
  try {
    TMemoryStream stream;
    WriteShapeContainer(stream, tag, items);
    stream.SaveToFile(path);
    return true;
  } catch (const Exception& e) {
    std::fprintf(stderr, "gen_shapes: %s: %s\n", path, e.what());
    std::remove(path);
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_shapes CIRCLES BRUSHES\n");
    return 2;
  }
  bool ok = Write(argv[1], CircleShapesTag, Circles());
  ok = Write(argv[2], BrushesTag, Brushes()) && ok;
  return ok ? 0 : 1;
}
