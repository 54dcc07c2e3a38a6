// Vector files (AI, PDF, SVG) into bitmaps: the outside converter, found on PATH and run with
// an argument vector and a time limit, and the SVG picture.
#pragma once

#include <string>

class TBitmap;

// The converter's full path once found; "" at start. Tested for existence before each use.
extern std::string VectorConverterPath;
// The converter is killed after this many milliseconds and counts as failed.
extern int VectorConverterTimeLimitMs;
inline constexpr int DefaultVectorConverterTimeLimitMs = 60000;

// "inkscape" on PATH; "" when it is not installed.
std::string FindVectorConverter();
// Runs the converter from input to a PNG at output (width 0: the drawing's own size). False
// when there is no converter, the old output cannot be deleted, the time limit passed or no
// PNG was written.
bool RunVectorConverter(const std::string& input, const std::string& output, int width,
                        int height);
// Converts through a PNG in a private temporary folder, which is removed afterwards, and loads
// it into colour and mask (LoadPngFileIntoBitmaps); the converter's success.
bool ConvertVectorFileToPng(const std::string& input, TBitmap& colour, TBitmap* mask,
                            int threshold, int width, int height);
// The bitmap becomes 32-bit, w x h (0: the drawing's own size, see TSVG), fully transparent,
// with the drawing painted into it. Errors of the file and the SVG picture pass.
void RenderSvgFile(const std::string& file, int w, int h, TBitmap& bitmap);
