// Set-up shared by the benchmark programs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "platform/Graphics.h"

// A square 32-bit picture of pseudo-random bytes from the seed; alpha bytes forced into
// [lowAlpha, highAlpha].
inline std::unique_ptr<TBitmap> MakeNoisePicture32(int side, uint32_t seed, int lowAlpha = 0,
                                                   int highAlpha = 255) {
  auto bitmap = std::make_unique<TBitmap>(side, side, pf32bit);
  uint32_t v = seed;
  const int span = highAlpha - lowAlpha + 1;
  for (int y = 0; y < side; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    for (int x = 0; x < side * 4; ++x) {
      v = v * 1664525u + 1013904223u;
      const uint8_t b = static_cast<uint8_t>(v >> 24);
      row[x] = (x & 3) == 3 ? static_cast<uint8_t>(lowAlpha + b % span) : b;
    }
  }
  return bitmap;
}

// Items per second counted as pixels of a side x side picture per iteration.
inline void SetPixelsProcessed(benchmark::State& state, int side) {
  state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}

// Runs the benchmarks the command line selects; main's result. The layers are started first.
inline int RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
