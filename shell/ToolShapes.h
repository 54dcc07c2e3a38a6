// The built-in 7 by 7 brush and eraser shapes and the eraser squares.
#pragma once

class TListPoint;

inline constexpr int BuiltInShapeCount = 24;
// Eraser shapes: the patterns 0 to 8, then squares of 10, 12 and 16 pixels.
inline constexpr int EraserShapeCount = 12;

// Pixel (column, row) of a built-in pattern, each 0..6.
bool ShapePatternPixel(int pattern, int column, int row);
// The set pixels of a pattern as points (column - 3, row - 3) around the pointer.
void AddShapePatternPoints(int pattern, TListPoint& points);
// The side of eraser square 9, 10 or 11; 0 for the other shapes.
int EraserSquareSide(int index);
// The points of an eraser shape: a pattern (0..8) or a square (9..11); none for others.
void AddEraserShapePoints(int index, TListPoint& points);
