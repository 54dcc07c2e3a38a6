/*
 * Turns vector drawings into bitmaps by two separate routes. One runs an outside program that
 * writes a PNG into a scratch folder, loads that PNG and lets the folder's guard delete it; the
 * other has TSVG paint straight into a 32-bit bitmap. The converter's path is shared state, filled
 * on first use and searched for again once the file behind it is gone.
 */
#include "document/VectorImport.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "document/ImageImport.h"
#include "platform/Graphics.h"
#include "platform/Process.h"
#include "platform/Svg.h"
#include "platform/System.h"
#include "raster/BitmapAccess.h"

std::string VectorConverterPath;
int VectorConverterTimeLimitMs = DefaultVectorConverterTimeLimitMs;

namespace {

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// A fresh folder of its own inside the process's private temporary folder, removed with
// everything in it when the guard ends.
struct TScratchFolder {
  std::string path;
  TScratchFolder() {
    const std::string base = GetPrivateTempFolder();
    if (base.empty()) return;
    std::string pattern = base + "/vector-XXXXXX";
    // mkdtemp writes the real name over the X's in place. On failure path stays empty, which is
    // what callers test and what keeps the destructor from removing anything.
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TScratchFolder() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

std::string FindVectorConverter() { return FindProgramOnPath("inkscape"); }

bool RunVectorConverter(const std::string& input, const std::string& output, int width,
                        int height) {
  if (VectorConverterPath.empty() || !FileExists(VectorConverterPath))
    VectorConverterPath = FindVectorConverter();
  if (VectorConverterPath.empty()) return false;
  // The result is judged by whether the output exists, so a file left from an earlier run would
  // pass for a new one.
  DeleteFile(output);
  if (FileExists(output)) return false;
  // Absolute paths: a name that starts with "-" is never taken for an option.
  std::vector<std::string> arguments = {Absolute(input), "--export-type=png",
                                        "--export-filename=" + Absolute(output)};
  // A width of 0 drops the height too, even when height is not 0.
  if (width != 0) {
    arguments.push_back("-w");
    arguments.push_back(std::to_string(width));
    arguments.push_back("-h");
    arguments.push_back(std::to_string(height));
  }
  const TProcessResult run =
      RunProgram(VectorConverterPath, arguments, VectorConverterTimeLimitMs);
  if (!run.Started || run.TimedOut) return false;
  return FileExists(output);
}

bool ConvertVectorFileToPng(const std::string& input, TBitmap& colour, TBitmap* mask,
                            int threshold, int width, int height) {
  TScratchFolder folder;
  if (folder.path.empty()) return false;
  std::string name = std::filesystem::path(input).stem().string();
  if (name.empty()) name = "picture";
  const std::string output = folder.path + "/" + name + ".png";
  if (!RunVectorConverter(input, output, width, height)) return false;
  // The PNG must be loaded while folder is alive, because its destructor deletes the file.
  LoadPngFileIntoBitmaps(output, threshold, colour, mask);
  return true;
}

void RenderSvgFile(const std::string& file, int w, int h, TBitmap& bitmap) {
  TSVG svg;
  svg.LoadFromFile(file);
  // The picture reports its own size with every fallback applied, at least 1 x 1.
  const int width = w != 0 ? w : svg.Width();
  // Each side falls back on its own: w = 64 and h = 0 on a 200 x 100 drawing give 64 x 100.
  const int height = h != 0 ? h : svg.Height();
  bmpSetSize32Fill(bitmap, width, height, 0);
  svg.Render(bitmap, 0, 0, width, height);
}
