// The tool cursors, registered under their ids -25 .. -44 and built once an application exists.
#pragma once
#include <QCursor>

// The cursor of an id: the arrow for 0 and for ids without a cursor; the size cursors of the
// frame handles for 1 .. 8 (handle index + 1).
QCursor CanvasCursor(int id);
// The name of a tool cursor id ("" for others).
const char* CanvasCursorName(int id);
// The hot spot of a tool cursor.
bool CanvasCursorHotSpot(int id, int& x, int& y);
// The cursor id of each tool mode; the arrow (0) for the others.
int ModeCursorId(int mode);
