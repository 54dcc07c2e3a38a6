// The program's one list of brush masks, read from data/brushes.shp in the program folder.
#pragma once

#include <string>

#include "canvas/ShapeMasks.h"

// Read on first use; a missing or damaged file leaves the list empty.
TShapeMaskList& ProgramBrushes();
// Reads the list again from a brushes file: a missing, tiny or foreign file keeps the list, a
// damaged one empties it. A file that exists but cannot be opened also empties it.
void LoadProgramBrushes(const std::string& path);
// The brushes file beside the executable.
std::string BrushesFilePath();
