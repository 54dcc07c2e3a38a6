// Toolbar image strips (BMP or PNG, one image per cell) turned into image lists, with an
// optional greyed copy for disabled buttons.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Types.h"

class TBitmap;
class TImageList;

// Fills list (and disabled, when given) from the strip file; the background is the button
// face colour. True when the list then holds any image. Load errors are not reported.
bool LoadImageStripIntoImageLists(const std::string& fileName, TImageList& list,
                                  TImageList* disabled);
// The same for a strip that is already in memory as PNG bytes (the built-in strip).
bool LoadImageStripFromPng(const void* data, size_t size, TImageList& list, TImageList* disabled);
// The same for a strip bitmap.
bool LoadImageStripFromBitmap(TBitmap& strip, TImageList& list, TImageList* disabled);
