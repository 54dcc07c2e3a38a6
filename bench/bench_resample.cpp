// Resampling a 2000 x 2000 32-bit image with each filter: enlarged to 5000 x 5000 and shrunk
// to 700 x 700, opaque and with soft alpha.
#include <benchmark/benchmark.h>

#include "base/Init.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "raster/Init.h"
#include "raster/Resample.h"

#include <cstdint>
#include <memory>

namespace {

// Both timed directions start from this side: 5000 / 2000 enlarges 2.5 times, 700 / 2000 shrinks
// to 0.35.
constexpr int kSide = 2000;

// A smooth picture with some edges; alpha either 255 or a ramp with a transparent corner.
std::unique_ptr<TBitmap> MakeSource(bool withAlpha) {
  auto b = std::make_unique<TBitmap>(kSide, kSide, pf32bit);
  for (int y = 0; y < kSide; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < kSide; ++x) {
      row[4 * x] = static_cast<uint8_t>(x * 255 / kSide);
      row[4 * x + 1] = static_cast<uint8_t>(y * 255 / kSide);
      // Squares of 50 pixels alternate between 220 and 30, which gives the filters hard edges
      // inside the two smooth ramps.
      row[4 * x + 2] = static_cast<uint8_t>(((x / 50 + y / 50) & 1) ? 220 : 30);
      uint8_t a = 255;
      // The corner where x + y is below 600 is fully transparent; elsewhere alpha climbs from 155
      // at x = 0 to 254 at x = 1999, so no pixel of this variant is fully opaque.
      if (withAlpha) a = (x + y < 600) ? 0 : static_cast<uint8_t>(155 + (x * 100) / kSide);
      row[4 * x + 3] = a;
    }
  }
  return b;
}

// The source and the destination are made once, outside the loop, so that only SmartResample is
// timed. The benchmark argument indexes ResampleFilters and must stay below ResampleFilterCount.
void Run(benchmark::State& state, int side, bool withAlpha) {
  const int filter = static_cast<int>(state.range(0));
  const std::unique_ptr<TBitmap> source = MakeSource(withAlpha);
  TBitmap dest(side, side, pf32bit);
  for (auto _ : state) {
    SmartResample(*source, dest, filter);
    benchmark::DoNotOptimize(dest.Bits());
  }
  // Items are destination pixels: 25,000,000 per pass when enlarging, 490,000 when shrinking.
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
  state.SetLabel(ResampleFilters[filter].Name);
}

void BM_Enlarge(benchmark::State& state) { Run(state, 5000, false); }
void BM_Shrink(benchmark::State& state) { Run(state, 700, false); }
void BM_EnlargeAlpha(benchmark::State& state) { Run(state, 5000, true); }
void BM_ShrinkAlpha(benchmark::State& state) { Run(state, 700, true); }

BENCHMARK(BM_Enlarge)->DenseRange(0, ResampleFilterCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shrink)->DenseRange(0, ResampleFilterCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnlargeAlpha)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkAlpha)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InitPlatform();
  InitBase();
  InitRaster();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so anything left over ends the program
  // before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
