// Speed of colour reduction: the 256-colour quantiser with and without dithering, the
// nearest-colour reduction and whole conversions to 8 bits.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "base/Init.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "raster/ColorReduce.h"
#include "raster/Init.h"
#include "raster/Quantize.h"

namespace {

// A smooth picture with many colours: overlapping channel waves plus a little fixed noise.
std::unique_ptr<TBitmap> MakePicture(int width, int height, TPixelFormat format) {
  // The fixed seed and the position formulas make the picture the same for a given size, so runs
  // can be compared.
  auto b = std::make_unique<TBitmap>(width, height, format);
  const int step = format == pf32bit ? 4 : 3;
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Bits 16 to 18 are taken because the low bits of such a generator repeat after short
      // periods.
      const int noise = static_cast<int>((seed >> 16) & 7);
      uint8_t* p = row + static_cast<size_t>(x) * step;
      // The mask wraps values over 255: with width 2000, x = 1999 gives 254, and noise 7 makes
      // 261, stored as 5. Such jumps add a few hard edges to the smooth ramp.
      p[0] = static_cast<uint8_t>((x * 255 / width + noise) & 0xFF);
      p[1] = static_cast<uint8_t>(((x + y) * 127 / (width + height) + (y * 128 / height) + noise) &
                                  0xFF);
      // The exclusive or gives a blocky pattern instead of a plain ramp, which raises the number
      // of distinct colours.
      p[2] = static_cast<uint8_t>(((x ^ y) / 8 + y * 96 / height + noise) & 0xFF);
      if (step == 4) p[3] = 255;
    }
  }
  return b;
}

// Called at the start of each benchmark, as the library's main has no place for set-up. The
// library may call a benchmark function several times while it looks for an iteration count, so
// the flag limits the start-up to once.
void Init() {
  static bool done = false;
  if (done) return;
  InitPlatform();
  InitBase();
  InitRaster();
  done = true;
}

void BM_Quantize(benchmark::State& state) {
  Init();
  const int side = static_cast<int>(state.range(0));
  const bool dither = state.range(1) != 0;
  const std::unique_ptr<TBitmap> source = MakePicture(side, side, pf24bit);
  for (auto _ : state) {
    // Each pass gets a new bitmap, so its allocation and release count towards the time.
    std::unique_ptr<TBitmap> result = QuantizeImage(*source, dither, 256);
    benchmark::DoNotOptimize(result->Bits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}
// The pairs are side and dithering; the first is reported as BM_Quantize/2000/1.
BENCHMARK(BM_Quantize)
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReduceColors(benchmark::State& state) {
  Init();
  const int side = static_cast<int>(state.range(0));
  const std::unique_ptr<TBitmap> source = MakePicture(side, side, pf32bit);
  // Declared outside the loop, so later passes find the bitmap as the previous one left it.
  TBitmap dest;
  for (auto _ : state) {
    ReduceColors(*source, dest, true, false, nullptr, nullptr, 256, 0, 80);
    benchmark::DoNotOptimize(dest.Bits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}
BENCHMARK(BM_ReduceColors)->Arg(2000)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_ConvertImageTo8(benchmark::State& state) {
  Init();
  const int side = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const std::unique_ptr<TBitmap> source = MakePicture(side, side, pf32bit);
  TBitmap dest, mask;
  for (auto _ : state) {
    ConvertImage(*source, nullptr, dest, &mask, pf8bit, side, side, mode, 80, false, 0, nullptr,
                 true);
    benchmark::DoNotOptimize(dest.Bits());
  }
  // Counts source pixels, 4,000,000 per pass at side 2000, so the rates of different sizes can be
  // compared.
  state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}
// The second number is the conversion mode; both runs use the same picture, so the difference
// comes from the mode.
BENCHMARK(BM_ConvertImageTo8)->Args({2000, 2})->Args({2000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
