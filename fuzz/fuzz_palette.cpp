// Palette files: RIFF, colour table, JASC and resource-script text, each reader on the input.
#include "base/Lists.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Classes.h"
#include "platform/Streams.h"
#include "raster/PaletteFiles.h"

// Offers the same bytes to the binary palette readers and, split into lines, to the text ones. All
// four share one list, so a reader may start with entries left by an earlier one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  TListLongint list;
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    ReadRiffPalette(s, "fuzz", list);
  });
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    ReadActPalette(s, list);
  });
  TStringList lines;
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    lines.LoadFromStream(s);
  });
  // Runs even if loading the lines threw, on whatever they then hold.
  FuzzRun([&] { ReadJascPalette(lines, list); });
  FuzzRun([&] { ReadRcPalette(lines, list); });
  return 0;
}
