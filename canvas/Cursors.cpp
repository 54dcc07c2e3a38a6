/*
 * Turns cursor ids into Qt cursors and tool modes into cursor ids. The pictures come from the
 * included table, and Find is the one lookup behind the name, the hot spot and the drawn cursor. A
 * mode goes through ModeCursorId first, and the id it gives is then passed to CanvasCursor.
 */
#include "canvas/Cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <map>

namespace {

// Each row holds 32 characters, one per pixel: '#' is black, 'o' is white and anything else is
// transparent.
struct CursorPicture {
  int id;
  const char* name;
  int hotX, hotY;
  const char* rows[32];
};

#include "CanvasCursors.inc"

const CursorPicture* Find(int id) {
  for (const CursorPicture& p : kCursorPictures)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

const char* CanvasCursorName(int id) {
  const CursorPicture* p = Find(id);
  return p ? p->name : "";
}

// When the id is unknown, x and y keep the values the caller gave them.
bool CanvasCursorHotSpot(int id, int& x, int& y) {
  const CursorPicture* p = Find(id);
  if (!p) return false;
  x = p->hotX;
  y = p->hotY;
  return true;
}

QCursor CanvasCursor(int id) {
  // The frame handles: 0 top-left .. 7 left.
  static const Qt::CursorShape handles[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                             Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                             Qt::SizeBDiagCursor, Qt::SizeHorCursor};
  // Opposite handles share a shape: id 1 and id 5 (handles[0] and handles[4]) both give the
  // falling diagonal.
  if (id >= 1 && id <= 8) return QCursor(handles[id - 1]);
  const CursorPicture* p = Find(id);
  // QPixmap needs a running application. The arrow returned here is not stored, so a later call
  // can still build the real cursor.
  if (!p || !QGuiApplication::instance()) return QCursor(Qt::ArrowCursor);
  // Built on first use and kept for the run.
  static std::map<int, QCursor> built;
  auto it = built.find(id);
  if (it != built.end()) return it->second;
  QImage image(32, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const char c = p->rows[y][x];
      image.setPixel(x, y, c == '#' ? 0xFF000000u : c == 'o' ? 0xFFFFFFFFu : 0u);
    }
  QCursor cursor(QPixmap::fromImage(image), p->hotX, p->hotY);
  built.emplace(id, cursor);
  return cursor;
}

int ModeCursorId(int mode) {
  // Modes 2 and 18 share -33, and modes 12 and 19 share -36; modes 7, 16 and 17 keep the arrow.
  static const int ids[20] = {-28, -29, -33, -42, -30, -31, -32, 0,   -38, -39,
                              -34, -35, -36, -37, -43, -44, 0,   0,   -33, -36};
  return mode >= 0 && mode < 20 ? ids[mode] : 0;
}
