// Geometry and colour effects on a 2000 x 2000 32-bit bitmap: flips, turning by an angle and
// greying.
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "raster/Effects.h"
#include "raster/Init.h"
#include "raster/Transform.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int kSide = 2000;

// A picture with varied, partly transparent pixels.
std::unique_ptr<TBitmap> MakePicture() {
  auto bitmap = std::make_unique<TBitmap>(kSide, kSide, pf32bit);
  uint32_t v = 0x9E3779B9u;
  for (int y = 0; y < kSide; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < kSide * 4; ++x) {
      v = v * 1664525u + 1013904223u;
      row[x] = static_cast<uint8_t>(v >> 24);
    }
  }
  return bitmap;
}

void SetPixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_bmpFlipHorizontal(benchmark::State& state) {
  auto bitmap = MakePicture();
  for (auto _ : state) {
    bmpFlipHorizontal(*bitmap);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}
BENCHMARK(BM_bmpFlipHorizontal)->Unit(benchmark::kMillisecond);

void BM_bmpFlipVertical(benchmark::State& state) {
  auto bitmap = MakePicture();
  for (auto _ : state) {
    bmpFlipVertical(*bitmap);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}
BENCHMARK(BM_bmpFlipVertical)->Unit(benchmark::kMillisecond);

void BM_bmpRotateAngle(benchmark::State& state) {
  auto source = MakePicture();
  const bool smooth = state.range(0) != 0;
  for (auto _ : state) {
    TBitmap dest;
    bmpRotateAngle(*source, dest, 0, 30.0, smooth);
    benchmark::DoNotOptimize(dest.Bits());
  }
  SetPixels(state);
}
BENCHMARK(BM_bmpRotateAngle)->Arg(0)->Arg(1)->ArgName("smooth")->Unit(benchmark::kMillisecond);

void BM_bmpGrayscaleRect(benchmark::State& state) {
  auto bitmap = MakePicture();
  for (auto _ : state) {
    bmpGrayscaleRect(*bitmap, TRect{});
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}
BENCHMARK(BM_bmpGrayscaleRect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  InitRaster();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
