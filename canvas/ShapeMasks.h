// The shape and brush mask files: containers of byte masks with the magic "SHPS", a tag and a
// list of sized items. The circles file ("CIRCLE") holds ready-made ellipse outlines and filled
// ellipses of small sizes; the brushes file ("BRUSH") holds square brushes of weights.
//
// Circle item: width W (1..255), height H (1..255), kind (0x00 outline, 0xFF filled), fill
// flag (0xFF: the outline may not be flood-filled into a filled shape), then W x H coverage
// bytes, top row first. Brush item: a square of weights, row by row, 0 = not painted.
//
// Qt-free: the generator of the files and the fuzz target compile this file on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TListByte;
class TStream;

// An owning list of byte masks, in file order.
using TShapeMaskList = std::vector<std::unique_ptr<TListByte>>;

inline constexpr const char* CircleShapesTag = "CIRCLE";
inline constexpr const char* BrushesTag = "BRUSH";
inline constexpr uint8_t ShapeKindOutline = 0x00;
inline constexpr uint8_t ShapeKindFilled = 0xFF;
inline constexpr uint8_t ShapeNoFill = 0xFF;

// Reads a container from the stream's position. False, with the list untouched, when the magic
// or the tag differs. Otherwise the list is replaced by the items that pass the checks of the
// tag's layout (other items are skipped). A container whose item sizes run past the data (or
// are negative) raises EReadError and leaves the list empty; so does a tag that runs past the
// data, leaving the list untouched.
bool ReadShapeContainer(TStream& stream, const std::string& tag, TShapeMaskList& list);
// Writes the container (items of any size, empty ones included).
void WriteShapeContainer(TStream& stream, const std::string& tag, const TShapeMaskList& items);

// The process-wide shapes of the circles file; null until a load succeeds and after one fails.
const TShapeMaskList* CircleShapes();
// Frees the shapes (module end).
void FreeCircleShapes();

// Loads the circles file. A missing file, one of 9 bytes or less, and one of another magic or
// tag leave the shapes as they were; a damaged one frees them and reports nothing. Raises
// EFOpenError when the file exists but cannot be opened.
void LoadCircleShapes(const std::string& path);
// Fills an 8-bit bitmap with the circle mask of its size (filled or outline); false when there
// is none. A filled mask can come from an outline whose fill flag allows it, flood-filled from
// the middle.
bool LoadShapeMask(TBitmap& bitmap, bool filled);
// The same lookup in a given list.
bool CopyShapeMask(const TShapeMaskList& shapes, TBitmap& bitmap, bool filled);

// Loads the brushes file into the list. A missing file, one of 9 bytes or less, and one of
// another magic or tag leave the list as it was; a damaged one raises EReadError (emptying the
// list when its items are damaged); a file that cannot be opened raises EFOpenError.
void LoadBrushFile(const std::string& path, TShapeMaskList& list);

// The side of a square brush of count weights (Round of the square root).
int32_t BrushSide(int32_t count);
