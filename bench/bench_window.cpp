// The document window on big pictures, one job per run so that each has its own peak memory:
//   bench_window open FILE.png [RUNS]   a bare libpng decode of FILE against opening it in a
//                                       document window (the size question answered "as it
//                                       is") until the canvas has painted; best of RUNS each
//   bench_window save FILE OUT.png      opens FILE, then times Save As PNG from the window
//   bench_window strokes FILE [N]       opens FILE, makes N short brush strokes (each an undo
//                                       step) and prints the peak memory of the process
// Seconds and megabytes go to standard output as "name value" lines.
#include <png.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "base/Init.h"
#include "canvas/Init.h"
#include "canvas/icobox.h"
#include "document/Init.h"
#include "platform/Init.h"
#include "platform/System.h"
#include "platform/gui/Init.h"
#include "raster/Init.h"
#include "shell/Config.h"
#include "shell/DialogControls.h"
#include "shell/Init.h"
#include "shell/Main.h"
#include "shell/UiServices.h"
#include "shell/uIcon.h"
#include "shell/unewimagesize.h"

namespace {

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Resident memory now, from /proc.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024.0) / 1024.0;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// The whole file through libpng into one pixel buffer, no transforms but 16 to 8 bits and
// palettes to RGB; the pixel count.
size_t DecodeWithLibpng(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> pixels;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("libpng failed on " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t stride = png_get_rowbytes(png, info);
  pixels.resize(stride * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return size_t{width} * height;
}

// Notes the first paint of a widget.
class TPaintWatch : public QObject {
public:
  bool Painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) Painted = true;
    return false;
  }
};

// The size question answered with the picture's own size, every other dialog cancelled.
int AnswerDialog(QDialog& dialog) {
  if (auto* size = dynamic_cast<TfmNewImageSize*>(&dialog)) {
    size->rgSize->SetItemIndex(0);
    size->rgSizeClick();
    size->done(QDialog::Accepted);
    return size->result();
  }
  return QDialog::Rejected;
}

class TAnswers : public IMessageBoxes {
public:
  int Show(QWidget*, const std::string& text, const std::string&, TMsgIcon, int) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return idNo;
  }
};

// Opens path in a new document window and returns once its canvas has painted.
TfmIcon* OpenAndPaint(TfmMain& main, const std::string& path) {
  auto* doc = dynamic_cast<TfmIcon*>(main.OpenFile(path));
  if (!doc) throw std::runtime_error("no document window for " + path);
  TPaintWatch watch;
  doc->box->viewport()->installEventFilter(&watch);
  doc->box->viewport()->update();
  QElapsedTimer limit;
  limit.start();
  while (!watch.Painted && limit.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  doc->box->viewport()->removeEventFilter(&watch);
  if (!watch.Painted) throw std::runtime_error("the canvas never painted");
  return doc;
}

void CloseDocument(TfmIcon* doc) {
  doc->SetModified(false);
  doc->hide();
  delete doc;
  QApplication::processEvents();
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// A short diagonal stroke starting at (x, y) in the viewport.
void Stroke(QWidget* viewport, int x, int y) {
  SendMouse(viewport, QEvent::MouseButtonPress, {x, y}, Qt::LeftButton);
  for (int i = 1; i <= 8; ++i)
    SendMouse(viewport, QEvent::MouseMove, {x + 4 * i, y + 3 * i}, Qt::LeftButton);
  SendMouse(viewport, QEvent::MouseButtonRelease, {x + 32, y + 24}, Qt::NoButton);
  QApplication::processEvents();
}

int Run(TfmMain& main, int argc, char** argv) {
  const std::string job = argv[1];
  const std::string file = argv[2];
  {  // Both sides read the file from the page cache.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) throw std::runtime_error("cannot read " + file);
  }
  if (job == "open") {
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    double bare = 1e9, window = 1e9;
    for (int i = 0; i < runs; ++i) {
      double start = Seconds();
      DecodeWithLibpng(file);
      bare = std::min(bare, Seconds() - start);
      start = Seconds();
      TfmIcon* doc = OpenAndPaint(main, file);
      window = std::min(window, Seconds() - start);
      CloseDocument(doc);
    }
    std::printf("libpng_decode %.3f\nwindow_open %.3f\n", bare, window);
  } else if (job == "save" && argc > 3) {
    TfmIcon* doc = OpenAndPaint(main, file);
    const std::string out = argv[3];
    SetSaveDialogRunner([&](QWidget*, TFileDialogState& state) {
      state.FileName = out;
      state.FilterIndex = 7;  // PNG Image
      return true;
    });
    std::remove(out.c_str());
    const double start = Seconds();
    doc->SaveAs();
    const double took = Seconds() - start;
    if (doc->FileName != out || !std::ifstream(out).good())
      throw std::runtime_error("the save did not write " + out);
    std::printf("window_save %.3f\n", took);
    SetSaveDialogRunner(nullptr);
    CloseDocument(doc);
  } else if (job == "strokes") {
    const int strokes = argc > 3 ? std::atoi(argv[3]) : 10;
    TfmIcon* doc = OpenAndPaint(main, file);
    std::printf("open_peak_mb %.0f\nopen_resident_mb %.0f\n", PeakMegabytes(),
                ResidentMegabytes());
    main.Action("aToolBrush")->trigger();
    QWidget* viewport = doc->box->viewport();
    const double start = Seconds();
    for (int i = 0; i < strokes; ++i) Stroke(viewport, 40 + 30 * i, 40 + 20 * i);
    // Let the undo snapshots be packed.
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QThread::msleep(50);
    }
    std::printf("strokes %d\nstrokes_s %.3f\nundo_steps %d\nresident_mb %.0f\npeak_mb %.0f\n",
                strokes, Seconds() - start, doc->box->UndoList.Count(), ResidentMegabytes(),
                PeakMegabytes());
    CloseDocument(doc);
  } else {
    std::fprintf(stderr, "unknown job %s\n", job.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_window open|save|strokes FILE [OUT|RUNS|N]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  SetProgramArguments(1, argv);
  InitPlatform();
  InitPlatformGui();
  InitBase();
  InitRaster();
  InitDocument();
  InitCanvas();
  InitShell();
  Warn256 = false;
  TAnswers answers;
  SetMessageBoxes(&answers);
  SetDialogRunner(AnswerDialog);
  int result = 1;
  try {
    TfmMain main;
    main.resize(1000, 800);
    main.show();
    QApplication::processEvents();
    result = Run(main, argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_window: %s\n", e.what());
  }
  SetDialogRunner(nullptr);
  SetMessageBoxes(nullptr);
  return result;
}
