// Compiled resource files: the 32-bit RES form as a resource module (TResModule), and the
// component resource files (32-bit RES and the older 16-bit form) read into icon libraries.
#pragma once

#include <string>

#include "document/ResourceModule.h"

class TAdvancedIcon;
class TIconLibrary;

inline constexpr const char* SInvalidResFile = "Invalid stream format";

class TResModule : public TResourceList {
public:
  // Every entry is checked against the stream; a damaged one raises SInvalidResFile.
  void LoadFromStream(TStream& Stream) override;
  // The null entry first unless the module was read from a file without one.
  void SaveToStream(TStream& Stream) override;
  const char* ClassName() const override { return "TResModule"; }

  uint8_t NoNullEntry = 0;
};

// Fills Library's icons with the icons, cursors and bitmaps of a component resource file.
void LoadResourceFileIntoLibrary(const std::string& FileName, TIconLibrary& Library);
// The same, with every image of every library icon moved into Icon in order.
void LoadResourceFileIntoIcon(const std::string& FileName, TAdvancedIcon& Icon);

// Adds Icon's images to Module as icon (or cursor) image resources named by the next free
// numbers, then their group under GroupName.
void AddIconToResModule(TResourceModule& Module, const TAdvancedIcon& Icon,
                        const std::string& GroupName, bool Cursor, int32_t Language);
