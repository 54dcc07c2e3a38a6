// The canvas: full repaints (back buffer and window image) at zoom 16 with both grids and at
// zoom 1 on a large image, one undo snapshot of a large image taken and restored, the flood
// fill of a large region, and the tools: one live step of an anti-aliased brush, a brush
// stroke's commit up to the repainted canvas, and the anti-aliased ellipse preview.
#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchSupport.h"
#include "canvas/Init.h"
#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/Init.h"
#include "document/subIcon.h"
#include "platform/Init.h"
#include "platform/Streams.h"
#include "platform/gui/Init.h"
#include "raster/Init.h"
#include "base/Init.h"

#include <QScrollBar>

namespace {

// Smooth colour fields with a little noise, opaque: compresses like a photograph.
std::unique_ptr<TBitmap> PhotoLike(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf32bit);
  uint32_t v = 12345;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      v = v * 1664525u + 1013904223u;
      const int n = static_cast<int>(v >> 29);  // 0..7
      const int r = static_cast<int>(127 + 100 * std::sin(x * 0.004 + y * 0.001)) + n;
      const int g = static_cast<int>(127 + 100 * std::sin(y * 0.003)) + n;
      const int bl = static_cast<int>(127 + 100 * std::cos((x + y) * 0.002)) + n;
      row[x] = 0xFF000000u | uint32_t(std::clamp(r, 0, 255)) << 16 |
               uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(bl, 0, 255));
    }
  }
  return b;
}

std::unique_ptr<TSubIcon> SubIconOf(TBitmap& b) {
  TSubIconList list;
  list.AddFromBitmap(&b, nullptr, 0);
  return list.DeleteAt(0, false);
}

std::unique_ptr<TibDrawBox> Box() {
  auto box = std::make_unique<TibDrawBox>();
  box->SetBorderStyle(bsNone);
  box->resize(1600, 1000);
  box->show();
  return box;
}

void Repaint(benchmark::State& state, TibDrawBox& box) {
  for (auto _ : state) {
    box.Dirty = true;
    box.Invalidate();
    box.EnsureComposed();
    benchmark::DoNotOptimize(box.WindowImage().constBits());
  }
  state.counters["viewport"] = box.viewport()->width() * 10000.0 + box.viewport()->height();
}

void BM_RepaintZoom16BothGrids(benchmark::State& state) {
  auto picture = MakeNoisePicture32(256, 7);
  auto icon = SubIconOf(*picture);
  auto box = Box();
  box->SetSubIcon(icon.get());
  box->SetScale(16);
  box->SetShowGrid(true);
  box->SetShowLargeGrid(true);
  box->SetTransparencyStyle(static_cast<int>(state.range(0)));
  Repaint(state, *box);
}
BENCHMARK(BM_RepaintZoom16BothGrids)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RepaintZoom1Large(benchmark::State& state) {
  auto picture = PhotoLike(5000, 5000);
  auto icon = SubIconOf(*picture);
  picture.reset();
  auto box = Box();
  box->SetSubIcon(icon.get());
  box->SetScale(1);
  box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum() / 2);
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
  Repaint(state, *box);
}
BENCHMARK(BM_RepaintZoom1Large)->Unit(benchmark::kMillisecond);

// Taking one snapshot after a small edit (what the user waits for; packing runs behind) after
// the previous one was packed, as between two edits, and restoring an older, packed one; the
// whole canvas undo besides.
void BM_UndoSnapshot5000(benchmark::State& state) {
  auto picture = PhotoLike(5000, 5000);
  auto icon = SubIconOf(*picture);
  picture.reset();
  auto box = Box();
  box->SetSubIcon(icon.get());
  using ms = std::chrono::duration<double, std::milli>;
  double take = 0, restore = 0;
  int64_t stored = 0, plain = 0;
  int runs = 0;
  // A 200 x 40 stroke-sized patch of the image.
  auto edit = [&](int n) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x)
        box->GetImage()->SetRawPixel(100 + x, 100 + 120 * n + y, 0xFF000000u | (n * 7919 + x));
  };
  for (int i = 0; i < 2; ++i) {
    edit(i);
    box->UndoList.Add("Draw", nullptr, nullptr);
    box->UndoList.Snapshot(i).WaitPacked();
  }
  for (auto _ : state) {
    edit(2 + runs);
    auto t0 = std::chrono::steady_clock::now();
    box->UndoList.Add("Draw", nullptr, nullptr);
    auto t1 = std::chrono::steady_clock::now();
    const TUndoSnapshot& shot = box->UndoList.Snapshot(box->UndoList.Count() - 1);
    stored = shot.StoredSize();  // waits for the packer
    plain = shot.PlainSize();
    const TUndoSnapshot& older = box->UndoList.Snapshot(box->UndoList.Count() - 2);
    older.WaitPacked();
    auto t2 = std::chrono::steady_clock::now();
    {
      auto stream = older.Open();
      box->UndoList.LoadState(*stream);
    }
    auto t3 = std::chrono::steady_clock::now();
    take += ms(t1 - t0).count();
    restore += ms(t3 - t2).count();
    ++runs;
  }
  auto t4 = std::chrono::steady_clock::now();
  box->Undo();  // the "*" snapshot, the restore, the view and the write-back
  auto t5 = std::chrono::steady_clock::now();
  box->WriteBackSubIcon();
  auto t6 = std::chrono::steady_clock::now();
  state.counters["take_ms"] = take / runs;
  state.counters["restore_ms"] = restore / runs;
  state.counters["canvas_undo_ms"] = ms(t5 - t4).count();
  state.counters["writeback_ms"] = ms(t6 - t5).count();
  state.counters["plain_MB"] = plain / 1e6;
  state.counters["stored_MB"] = stored / 1e6;
}
BENCHMARK(BM_UndoSnapshot5000)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_FloodFill5000(benchmark::State& state) {
  auto picture = std::make_unique<TBitmap>(5000, 5000, pf32bit);
  std::memset(picture->Bits(), 0xFF, picture->BufferSize());
  auto icon = SubIconOf(*picture);
  picture.reset();
  auto box = Box();
  box->SetSubIcon(icon.get());
  uint32_t colour = 0x102030;
  for (auto _ : state) {
    box->FloodFillRegion(2500, 2500, false, static_cast<int32_t>(colour), ColorTransparent, 255, 0);
    colour ^= 0x0F0F0F;
  }
  SetPixelsProcessed(state, 5000);
}
BENCHMARK(BM_FloodFill5000)->Unit(benchmark::kMillisecond);

// An anti-aliased round brush of the radius as square weights.
void RoundBrush(TibDrawBox& box, int radius) {
  box.BrushPoints.Clear();
  box.BrushWeights.Clear();
  const int side = 2 * radius + 1;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x - radius, y - radius);
      box.BrushWeights.Add(uint8_t(std::clamp((radius + 0.5 - d) * 255.0, 0.0, 255.0)));
    }
}

// One mouse move of the brush (radius 8) while a stroke is being drawn at zoom 1 on a
// 5000 x 5000 image; "with_repaint_ms" adds the repaint of the cells it drew.
void BM_LiveBrushStep5000(benchmark::State& state) {
  auto picture = PhotoLike(5000, 5000);
  auto icon = SubIconOf(*picture);
  picture.reset();
  auto box = Box();
  box->SetSubIcon(icon.get());
  box->SetScale(1);
  box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->maximum() / 2);
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum() / 2);
  RoundBrush(*box, 8);
  box->SetColorA(0x2040C0);
  box->SetMode(5);
  box->EnsureComposed();
  QApplication::processEvents();
  TPoint at{50, 50};
  box->MouseDown(TibDrawBox::TMouseButton::Left, ssLeft, at);
  using ms = std::chrono::duration<double, std::milli>;
  double repaint = 0;
  int steps = 0;
  for (auto _ : state) {
    at.X += 3;
    if (at.X > 1500) at = TPoint{50, at.Y + 20 > 950 ? 50 : at.Y + 20};
    box->MouseMove(ssLeft, at);
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    QApplication::processEvents();
    repaint += ms(std::chrono::steady_clock::now() - t0).count();
    ++steps;
    state.ResumeTiming();
  }
  state.counters["repaint_ms"] = repaint / std::max(steps, 1);
  box->MouseUp(TibDrawBox::TMouseButton::Left, ssLeft, at);
}
BENCHMARK(BM_LiveBrushStep5000)->Unit(benchmark::kMillisecond);

// A brush stroke of 100 segments on a 1000 x 1000 image, timed from the mouse release (the
// undo snapshot, the commit, the view) until the canvas is repainted.
void BM_BrushStrokeCommit1000(benchmark::State& state) {
  auto picture = PhotoLike(1000, 1000);
  auto icon = SubIconOf(*picture);
  picture.reset();
  auto box = Box();
  box->SetSubIcon(icon.get());
  box->SetScale(1);
  RoundBrush(*box, 8);
  box->SetColorA(0x2040C0);
  box->SetMode(5);
  box->EnsureComposed();
  QApplication::processEvents();
  const TPoint origin = box->ImageToClient(TPoint{100, 100});
  for (auto _ : state) {
    state.PauseTiming();
    TPoint at = origin;
    box->MouseDown(TibDrawBox::TMouseButton::Left, ssLeft, at);
    for (int i = 0; i < 100; ++i) {
      at = TPoint{origin.X + 8 * i, origin.Y + int(300 * std::sin(i * 0.1))};
      box->MouseMove(ssLeft, at);
    }
    QApplication::processEvents();
    state.ResumeTiming();
    box->MouseUp(TibDrawBox::TMouseButton::Left, ssLeft, at);
    box->EnsureComposed();
    box->viewport()->repaint();
  }
}
BENCHMARK(BM_BrushStrokeCommit1000)->Unit(benchmark::kMillisecond);

// The live preview of an anti-aliased ellipse of 256 x 256 pixels (the pointer moving by one
// pixel, so that each step draws a new outline).
void BM_EllipsePreview256(benchmark::State& state) {
  auto picture = PhotoLike(300, 300);
  auto icon = SubIconOf(*picture);
  picture.reset();
  auto box = Box();
  box->SetSubIcon(icon.get());
  box->SetScale(1);
  box->SmoothLines = true;
  box->SetMode(12);
  box->EnsureComposed();
  box->DownPoint = TPoint{10, 10};
  bool odd = false;
  for (auto _ : state) {
    box->ShowEllipsePreview(TPoint{10 + 255 - odd, 10 + 255});
    odd = !odd;
    state.PauseTiming();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["points"] = box->StrokePoints.Count();
}
BENCHMARK(BM_EllipsePreview256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int qargc = 1;
  static char name[] = "bench_canvas";
  static char* qargv[] = {name, nullptr};
  QApplication app(qargc, qargv);
  InitPlatform();
  InitPlatformGui();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  return RunBenchmarks(argc, argv);
}
