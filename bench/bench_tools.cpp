// The drawing tools' pixel work: the anti-aliased ellipse preview of 256 x 256 pixels (as
// points and as a coverage bitmap; "EveryPixel" measures every pixel against every edge, the
// way the scan replaced), and one step of a radius-8 weighted brush on a 5000 x 5000 32-bit
// image (the stamp's pixels composited with their weights; the canvas adds its cells).
#include "bench/BenchSupport.h"
#include "base/Lists.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/BitmapAccess.h"
#include "raster/Compose.h"
#include "raster/Init.h"
#include "raster/Primitives.h"
#include "raster/PrimitivesInternal.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kEllipse = 256;

// Arguments: filled (0/1), the box's height (256 wide; 256 high is a circle, which needs no
// polygon).
void EllipsePoints(benchmark::State& state, TEllipseMeasure measure) {
  const bool filled = state.range(0) != 0;
  const int height = int(state.range(1));
  TListPoint points;
  TListByte coverage;
  for (auto _ : state) {
    AAEllipsePointsBy(measure, {0, 0}, {kEllipse - 1, height - 1},
                      TRect{0, 0, kEllipse, kEllipse}, points, coverage, 1.0, true, filled);
    benchmark::DoNotOptimize(points.Items());
  }
  state.counters["points"] = points.Count();
  SetPixelsProcessed(state, kEllipse);
}

void BM_AAEllipsePoints(benchmark::State& state) { EllipsePoints(state, TEllipseMeasure::Scan); }
#define ELLIPSE_ARGS                                          \
  ArgsProduct({{0, 1}, {255, 128, 256}})                      \
      ->ArgNames({"filled", "height"})                        \
      ->Unit(benchmark::kMillisecond)
BENCHMARK(BM_AAEllipsePoints)->ELLIPSE_ARGS;

void BM_AAEllipsePointsEveryPixel(benchmark::State& state) {
  EllipsePoints(state, TEllipseMeasure::EveryPixel);
}
BENCHMARK(BM_AAEllipsePointsEveryPixel)->ELLIPSE_ARGS;

// An ellipse (not a circle: that one needs no polygon) of width 2 into a coverage bitmap.
void BM_AAEllipse(benchmark::State& state) {
  auto plane = NewGrayBitmap8();
  plane->SetSize(kEllipse, kEllipse);
  for (auto _ : state) {
    AAEllipse(*plane, TRect{0, 0, kEllipse, kEllipse - 40}, true, 2.0, state.range(0) != 0);
    benchmark::DoNotOptimize(plane->Bits());
  }
  SetPixelsProcessed(state, kEllipse);
}
BENCHMARK(BM_AAEllipse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A segment of a few pixels, as the mouse moves between two events.
void BM_BrushStep(benchmark::State& state) {
  constexpr int kSide = 5000;
  constexpr int kRadius = 8;
  constexpr int kBrush = 2 * kRadius + 1;
  auto image = NewBitmap32(kSide, kSide);
  bmpFillRect32(*image, 0xFF808080, Rect(0, 0, kSide, kSide));
  TListByte brush;
  for (int y = 0; y < kBrush; ++y)
    for (int x = 0; x < kBrush; ++x) {
      double d = std::hypot(x - kRadius, y - kRadius);
      brush.Add(d > kRadius + 0.5 ? 0 : uint8_t(Round32(255 * std::fmin(1.0, kRadius + 0.5 - d))));
    }
  TListPoint points;
  TListByte weights;
  const uint32_t colour = 0xC0FF2010;
  const TRect clip{0, 0, kSide, kSide};
  int step = 0;
  for (auto _ : state) {
    TPoint from{2500 + step % 40, 2500};
    TPoint to{from.X + 3, from.Y + 2};
    ++step;
    LineStampWeighted(brush, from, to, clip, points, weights);
    for (int32_t i = 0; i < points.Count(); ++i) {
      TPoint p = points.Items()[i];
      uint32_t* pixel = reinterpret_cast<uint32_t*>(image->ScanLine(p.Y)) + p.X;
      uint32_t alpha = (colour >> 24) * weights.Items()[i] / 255;
      *pixel = ComposePixel((colour & 0xFFFFFF) | (alpha << 24), *pixel);
    }
    benchmark::DoNotOptimize(image->Bits());
  }
  state.counters["pixels"] = points.Count();
}
BENCHMARK(BM_BrushStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  InitRaster();
  return RunBenchmarks(argc, argv);
}
