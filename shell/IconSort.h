// The two fixed image orders of an icon: the standard set of sizes and depths, and the order
// that newer systems read (each depth from the largest square image down).
#pragma once

#include <string>

class TSubIconList;

// 48, 32, 24 and 16 pixels square at 4, then 8, then 32 bits first (the first image of each),
// the rest after them. message: the missing required formats and a line when images are
// left over; empty when neither.
void SortImagesStandard(TSubIconList& list, std::string& message);
// For each depth 4, 8 and 32 the square images from the largest down (each strictly smaller,
// at most 256), the rest after them. Only for two or more images that are not all alike and
// where some image's height equals the first image's width. True when the order changed.
bool SortImagesVista(TSubIconList& list);
