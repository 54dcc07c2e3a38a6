// Saving a large 32-bit picture as PNG: libpng on one thread (level 6, adaptive filters)
// against the banded writer. The picture is the PNG file named by MORVELL_BENCH_PNG, or a
// 3000 x 3000 smooth picture with noise and an alpha ramp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/Init.h"
#include "bench/BenchSupport.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/Init.h"

namespace {

std::unique_ptr<TPNGImage> Source() {
  auto png = std::make_unique<TPNGImage>();
  // A picture from the environment replaces the generated one for both benchmarks, so their
  // results stay comparable within a run.
  if (const char* file = std::getenv("MORVELL_BENCH_PNG")) {
    png->LoadFromFile(file);
    return png;
  }
  constexpr int kSide = 3000;
  TBitmap bitmap(kSide, kSide, pf32bit);
  // The fixed seed gives the same picture on each run, which keeps file_bytes comparable.
  uint32_t v = 7;
  for (int y = 0; y < kSide; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < kSide; ++x) {
      v = v * 1664525u + 1013904223u;
      // The top three bits give noise from 0 to 7.
      const int noise = static_cast<int>(v >> 29);
      // The cast wraps past 255: at x = 2999 the ramp is 254, and noise 7 makes 261, stored as 5.
      row[4 * x] = static_cast<uint8_t>(x * 255 / kSide + noise);
      row[4 * x + 1] = static_cast<uint8_t>(y * 255 / kSide + noise);
      row[4 * x + 2] = static_cast<uint8_t>((x * y) >> 14);
      // Alpha falls from 255 in the top row to 56 in the last (2999 * 200 / 3000 = 199), so no
      // pixel is fully transparent.
      row[4 * x + 3] = static_cast<uint8_t>(255 - y * 200 / kSide);
    }
  }
  png->Assign(&bitmap);
  return png;
}

void Save(benchmark::State& state, bool banded) {
  const std::unique_ptr<TPNGImage> png = Source();
  int64_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each pass starts empty, so Size is the length of one file; its growth is
    // part of the time.
    TMemoryStream stream;
    if (banded)
      png->SaveToStream(stream);
    else
      png->SaveToStreamInBands(stream, 1);
    bytes = stream.Size();
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * int64_t{png->Width()} * png->Height());
}

void BM_SaveLibpngOneThread(benchmark::State& state) { Save(state, false); }
void BM_SaveBanded(benchmark::State& state) { Save(state, true); }

// Real time is used because CPU time counts the main thread by default and would miss work done on
// others. Each benchmark runs for at least three seconds.
BENCHMARK(BM_SaveLibpngOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_SaveBanded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  InitPlatform();
  InitBase();
  InitRaster();
  return RunBenchmarks(argc, argv);
}
