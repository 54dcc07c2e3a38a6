// The tool cursors, registered under their ids -25 .. -44 and built once an application exists.
#pragma once
#include <QCursor>

// The cursor of an id; the arrow for 0 and for ids without a cursor.
QCursor CanvasCursor(int id);
