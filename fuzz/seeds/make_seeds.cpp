// Writes small valid inputs for each fuzz target with our own writers:
//   fuzz_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Init.h"
#include "document/AdvancedIcon.h"
#include "document/Init.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/Jpeg2000Bitmap.h"
#include "platform/JpegImage.h"
#include "platform/Init.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/TgaCodec.h"
#include "platform/TiffImage.h"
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

std::vector<uint8_t> Bytes(TMemoryStream& m) { return m.Bytes(); }

// An icon of every depth, one image packed as PNG.
void IconSeeds(const fs::path& root) {
  TAdvancedIcon icon;
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit};
  int size = 3;
  for (TPixelFormat f : formats) {
    TBitmap b(size, size + 1, f);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.Canvas()->SetPixel(x, y, RGB(x * 50, y * 70, 120));
    if (f == pf32bit)
      for (int y = 0; y < b.Height(); ++y) b.ScanLine(y)[3] = static_cast<uint8_t>(y * 80);
    TBitmap mask(size, size + 1, pf1bit);
    mask.Canvas()->SetPixel(0, 0, clWhite);
    icon.Images.AddFromBitmap(&b, f == pf32bit ? nullptr : &mask, 0);
    ++size;
  }
  icon.Images[icon.Images.Count() - 1]->Packed = true;
  TMemoryStream ico;
  icon.SaveToStream(ico);
  for (const char* target : {"fuzz_ico", "fuzz_sniffer", "fuzz_icon_clipboard"})
    Save(root / target, "ico", Bytes(ico));
  TMemoryStream cur;
  icon.SaveCursorToStream(cur);
  Save(root / "fuzz_ico", "cur", Bytes(cur));
  Save(root / "fuzz_sniffer", "cur", Bytes(cur));

  for (int i = 0; i < icon.Images.Count(); ++i) {
    TMemoryStream record;
    icon.Images[i]->SaveToStream(record);
    Save(root / "fuzz_subicon", "record" + std::to_string(i), Bytes(record));
  }

  TIconProject project;
  project.Assign(&icon);
  TMemoryStream icpr;
  project.SaveToStream(icpr);
  Save(root / "fuzz_icpr", "icpr", Bytes(icpr));
  Save(root / "fuzz_sniffer", "icpr", Bytes(icpr));

  for (const auto& name : {"png2", "png4"}) {
    auto path = root / "fuzz_png" / name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) continue;
    std::vector<uint8_t> png;
    int c;
    while ((c = std::fgetc(f)) != EOF) png.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    Save(root / "fuzz_ico_png", name, png);
    Save(root / "fuzz_icon_clipboard", name, png);
  }
}

// TGA, TIFF, JPEG, JPEG 2000 and GIF files of each form our writers make.
void PictureSeeds(const fs::path& root) {
  const TPixelFormat formats[] = {pf1bit, pf8bit, pf24bit, pf32bit};
  int i = 0;
  for (TPixelFormat f : formats) {
    TBitmap b(6, 4, f);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) b.Canvas()->SetPixel(x, y, RGB(x * 40, y * 60, (x + y) * 20));
    if (f == pf32bit)
      for (int y = 0; y < 4; ++y) b.ScanLine(y)[3] = 0;
    const std::string n = std::to_string(i++);
    TMemoryStream tga, tiff, jpeg, jp2;
    SaveTgaToStream(b, tga);
    Save(root / "fuzz_tga", "tga" + n, tga.Bytes());
    SaveTiffToStream(b, tiff);
    Save(root / "fuzz_tiff", "tiff" + n, tiff.Bytes());
    if (f != pf32bit) {
      SaveJpegToStream(b, jpeg, 75);
      Save(root / "fuzz_jpeg", "jpeg" + n, jpeg.Bytes());
    }
    TJpeg2000Bitmap j;
    j.Assign(&b);
    j.Lossless = f == pf32bit;
    j.SaveToStream(jp2);
    Save(root / "fuzz_jpeg2000", "jp2" + n, jp2.Bytes());
  }
  TGIFImage gif;
  TBitmap frame(5, 3, pf8bit), mask(5, 3, pf1bit);
  mask.Canvas()->SetPixel(1, 1, clWhite);
  gif.AddFrame(frame, &mask, 0, 0, 5, 2);
  frame.SetPaletteEntry(3, clRed);
  gif.AddFrame(frame, nullptr, 1, 1, 0, 3);
  TMemoryStream out;
  gif.SaveToStream(out);
  Save(root / "fuzz_gif_frames", "gif0", out.Bytes());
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
  IconSeeds(root);
  PictureSeeds(root);
  return 0;
}
