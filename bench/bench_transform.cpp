// Geometry and colour effects on a 2000 x 2000 32-bit bitmap: flips, turning by an angle and
// greying.
#include "bench/BenchSupport.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "raster/Effects.h"
#include "raster/Init.h"
#include "raster/Transform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSide = 2000;

// A picture with varied, partly transparent pixels.
std::unique_ptr<TBitmap> MakePicture() { return MakeNoisePicture32(kSide, 0x9E3779B9u); }

// The flip works in place, so each pass turns over the result of the pass before; the picture
// alternates between two states.
void BM_bmpFlipHorizontal(benchmark::State& state) {
  auto bitmap = MakePicture();
  for (auto _ : state) {
    bmpFlipHorizontal(*bitmap);
    // No result is handed to DoNotOptimize here; the clobber makes the compiler treat the pixel
    // writes as observed.
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, kSide);
}
BENCHMARK(BM_bmpFlipHorizontal)->Unit(benchmark::kMillisecond);

void BM_bmpFlipVertical(benchmark::State& state) {
  auto bitmap = MakePicture();
  for (auto _ : state) {
    bmpFlipVertical(*bitmap);
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, kSide);
}
BENCHMARK(BM_bmpFlipVertical)->Unit(benchmark::kMillisecond);

void BM_bmpRotateAngle(benchmark::State& state) {
  auto source = MakePicture();
  const bool smooth = state.range(0) != 0;
  for (auto _ : state) {
    // A new bitmap for each pass keeps one turn from reusing the storage of the last, so creating
    // and freeing it is part of the time.
    TBitmap dest;
    bmpRotateAngle(*source, dest, 0, 30.0, smooth);
    benchmark::DoNotOptimize(dest.Bits());
  }
  // The rate is based on the source side, not on the size of the turned picture.
  SetPixelsProcessed(state, kSide);
}
BENCHMARK(BM_bmpRotateAngle)->Arg(0)->Arg(1)->ArgName("smooth")->Unit(benchmark::kMillisecond);

// In place as well: from the second pass on, the input is the output of the previous pass.
void BM_bmpGrayscaleRect(benchmark::State& state) {
  auto bitmap = MakePicture();
  for (auto _ : state) {
    bmpGrayscaleRect(*bitmap, TRect{});
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, kSide);
}
BENCHMARK(BM_bmpGrayscaleRect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  InitRaster();
  return RunBenchmarks(argc, argv);
}
