// The over rule over a whole 2000 x 2000 32-bit bitmap.
#include "bench/BenchSupport.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "raster/Compose.h"
#include "raster/Init.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kSide = 2000;

// Composes a source over a fresh copy of the destination in every iteration; only the
// composing is timed.
void RunCompose(benchmark::State& state, int srcLow, int srcHigh, int destLow, int destHigh) {
  auto source = MakeNoisePicture32(kSide, 0x9E3779B9u, srcLow, srcHigh);
  auto original = MakeNoisePicture32(kSide, 0x7F4A7C15u, destLow, destHigh);
  TBitmap dest(kSide, kSide, pf32bit);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dest.Bits(), original->Bits(), static_cast<size_t>(original->BufferSize()));
    state.ResumeTiming();
    bmpAlphaCompose32(*source, dest);
    benchmark::DoNotOptimize(dest.Bits());
  }
  SetPixelsProcessed(state, kSide);
}

// Every alpha 0..255 on both sides: all steps of the rule.
void BM_Compose_Mixed(benchmark::State& state) { RunCompose(state, 0, 255, 0, 255); }
// Both partly transparent: the table step for every pixel.
void BM_Compose_PartialOverPartial(benchmark::State& state) { RunCompose(state, 1, 254, 1, 254); }
// Partly transparent over opaque: the step without the table.
void BM_Compose_PartialOverOpaque(benchmark::State& state) { RunCompose(state, 1, 254, 255, 255); }

BENCHMARK(BM_Compose_Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose_PartialOverPartial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose_PartialOverOpaque)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  InitPlatform();
  InitRaster();
  return RunBenchmarks(argc, argv);
}
