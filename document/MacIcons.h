// Mac icon data: "icns" files and classic resource forks (bare, AppleDouble, or holding an
// "icns" resource). Read only.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TAdvancedIcon;
class TBitmap;
class TByteReader;

using TMacBitmaps = std::vector<std::unique_ptr<TBitmap>>;

// Replaces the icon's images by those of the file, deepest first, then widest; images of 256
// pixels or more are stored packed.
void LoadMacIconFile(const std::string& file, TAdvancedIcon& icon);
// The images of the file and their masks (a null mask: none); both lists are emptied first.
void ReadMacIconFile(const std::string& file, TMacBitmaps& images, TMacBitmaps& masks);
// The same from bytes in memory.
void ReadMacIconData(const uint8_t* data, size_t size, TMacBitmaps& images, TMacBitmaps& masks);
// The elements of an icns stream, the reader standing on its total-length field. Element
// lengths that run past the data end the reading; unknown elements are skipped.
void ReadIcnsStream(TByteReader& stream, TMacBitmaps& images, TMacBitmaps& masks);
