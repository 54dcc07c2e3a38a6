/*
 * Keeps one list of shape masks in function-local statics, filled on the first request and handed
 * out by reference.
 */
#include "shell/Brushes.h"

#include "base/Lists.h"
#include "base/Paths.h"
#include "platform/Exceptions.h"

namespace {

TShapeMaskList& List() {
  static TShapeMaskList list;
  return list;
}

bool& Loaded() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

std::string BrushesFilePath() { return GetProgramFolder() + "data/brushes.shp"; }

TShapeMaskList& ProgramBrushes() {
  if (!Loaded()) LoadProgramBrushes(BrushesFilePath());
  return List();
}

void LoadProgramBrushes(const std::string& path) {
  // Set before reading, so a failed load is not retried on every ProgramBrushes call.
  Loaded() = true;
  try {
    LoadBrushFile(path, List());
  } catch (const Exception&) {
    List().clear();
  }
}
