// Writes small valid inputs for each fuzz target with our own writers:
//   fuzz_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Init.h"
#include "document/Init.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/Init.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/Init.h"

namespace fs = std::filesystem;

namespace {

void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::vector<uint8_t> BmpBytes(TPixelFormat format, int w, int h) {
  TBitmap b(w, h, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Canvas()->SetPixel(x, y, RGB(x * 40, y * 60, (x + y) * 20));
  TMemoryStream m;
  b.SaveToStream(m);
  return m.Bytes();
}

void BmpSeeds(const fs::path& root) {
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
  int i = 0;
  for (TPixelFormat f : formats) {
    auto bytes = BmpBytes(f, 5, 3);
    Save(root / "fuzz_bmp", "bmp" + std::to_string(i), bytes);
    Save(root / "fuzz_sniffer", "bmp" + std::to_string(i), bytes);
    ++i;
  }
}

void PngSeeds(const fs::path& root) {
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit};
  int i = 0;
  for (TPixelFormat f : formats) {
    TBitmap b(4, 3, f);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) b.Canvas()->SetPixel(x, y, RGB(x * 60, y * 90, 200));
    TPNGImage png;
    png.Assign(&b);
    TMemoryStream m;
    png.SaveToStream(m);
    Save(root / "fuzz_png", "png" + std::to_string(i), m.Bytes());
    Save(root / "fuzz_sniffer", "png" + std::to_string(i), m.Bytes());
    ++i;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
    return 2;
  }
  InitPlatform();
  InitBase();
  InitRaster();
  InitDocument();
  fs::path root = argv[1];
  BmpSeeds(root);
  PngSeeds(root);
  return 0;
}
