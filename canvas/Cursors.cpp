#include "canvas/Cursors.h"

QCursor CanvasCursor(int id) {
  if (id == 0) return QCursor(Qt::ArrowCursor);
  return QCursor(Qt::CrossCursor);
}
