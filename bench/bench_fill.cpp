// Rectangle fills of a 2000 x 2000 32-bit bitmap: raw values and brush fills.
#include "bench/BenchSupport.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "raster/BitmapAccess.h"

#include <benchmark/benchmark.h>

namespace {

// One fill covers 4,000,000 pixels, or 16,000,000 bytes at four bytes each.
constexpr int kSide = 2000;

void BM_bmpFillRect32(benchmark::State& state) {
  // Allocated once before the loop, so the timing covers the fills alone.
  auto bitmap = NewBitmap32(kSide, kSide);
  uint32_t value = 0xFF102030;
  for (auto _ : state) {
    // The value goes up by one on each pass, so no fill writes what the previous one left there.
    bmpFillRect32(*bitmap, value++, Rect(0, 0, kSide, kSide));
    benchmark::DoNotOptimize(bitmap->Bits());
    // Makes the compiler assume the pixels are read, so it cannot drop the writes.
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, kSide);
}
BENCHMARK(BM_bmpFillRect32)->Unit(benchmark::kMillisecond);

void BM_bmpFillRect(benchmark::State& state) {
  auto bitmap = NewBitmap32(kSide, kSide);
  TColor color = 0x102030;
  for (auto _ : state) {
    bmpFillRect(*bitmap, color, Rect(0, 0, kSide, kSide));
    // Alternates between 0x102030 and 0x112131.
    color ^= 0x010101;
    benchmark::DoNotOptimize(bitmap->Bits());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, kSide);
}
BENCHMARK(BM_bmpFillRect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  return RunBenchmarks(argc, argv);
}
