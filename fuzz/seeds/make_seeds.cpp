// Writes small valid inputs for each fuzz target with our own writers:
//   fuzz_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Init.h"
#include "base/Lists.h"
#include "canvas/ShapeMasks.h"
#include "document/AdvancedIcon.h"
#include "document/AnimatedCursor.h"
#include "document/IconLibrary.h"
#include "document/ResFile.h"
#include "document/Init.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Filer.h"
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

// The folder is made first because fopen does not create one. Mode "wb" replaces an earlier seed
// of the same name. A file that can't be opened is skipped without a message and the run goes on.
void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(dir);
  FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The colour ramp must stay within a byte: at 5 x 3 the largest red is 4 * 40 = 160, green 2 * 60
// = 120 and blue 6 * 20 = 120. A much larger size needs smaller factors.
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
    // Five pixels leave padding at the end of a row in the formats below 32 bits: a 24-bit row
    // holds 15 bytes and takes 16.
    auto bytes = BmpBytes(f, 5, 3);
    Save(root / "fuzz_bmp", "bmp" + std::to_string(i), bytes);
    Save(root / "fuzz_sniffer", "bmp" + std::to_string(i), bytes);
    ++i;
  }
}

void PngSeeds(const fs::path& root) {
  // The order fixes the file names: png2 is the 8-bit image and png4 the 32-bit one. IconSeeds
  // reads those two back by name, so moving an entry changes what it picks up.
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
// Animated cursors, RES files and the component stream made from the icon's images.
void ResourceSeeds(const fs::path& root, const TAdvancedIcon& icon) {
  TAnimatedCursor animation;
  for (int i = 0; i < icon.Images.Count(); ++i) {
    // One image makes one icon and so one frame. The images are copied, not moved, because the
    // icon is used again for the RES and component seeds below.
    auto frame = std::make_unique<TAdvancedIcon>();
    frame->Images.Add(TSubIcon::CreateCopy(*icon.Images[i]));
    animation.AddFrame(std::move(frame), "");
  }
  animation.Rates.Put(0, 7);
  animation.Title = "ab";
  TMemoryStream ani;
  animation.SaveToStream(ani);
  Save(root / "fuzz_ani", "ani", Bytes(ani));
  Save(root / "fuzz_ico", "ani", Bytes(ani));

  TResModule module;
  // The module holds the icon twice, once under a name of letters and once under a name of digits,
  // with the flag and the last argument changed too.
  AddIconToResModule(module, icon, "MAIN", false, 1033);
  AddIconToResModule(module, icon, "7", true, 0);
  TMemoryStream res;
  module.SaveToStream(res);
  Save(root / "fuzz_res", "res", Bytes(res));
  Save(root / "fuzz_component_res", "res", Bytes(res));

  TIconListHolder holder;
  holder.Name = "Holder";
  for (int i = 0; i < 2; ++i) {
    // AddIcon takes its icon through a unique_ptr, so the caller's icon is duplicated for both
    // entries.
    auto copy = std::make_unique<TAdvancedIcon>();
    copy->Assign(&icon);
    holder.IconList.AddIcon(i == 0 ? "first" : "", std::move(copy));
  }
  TMemoryStream filer;
  TWriter writer(filer);
  writer.WriteRootComponent(holder);
  Save(root / "fuzz_filer", "holder", Bytes(filer));
}

void IconSeeds(const fs::path& root) {
  TAdvancedIcon icon;
  const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit};
  // The width runs from 3 to 7 over the five formats with the height one larger: 3 x 4, 4 x 5 and
  // so on up to 7 x 8.
  int size = 3;
  for (TPixelFormat f : formats) {
    TBitmap b(size, size + 1, f);
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        b.Canvas()->SetPixel(x, y, RGB(x * 50, y * 70, 120));
    // Byte 3 of a 32-bit row is the alpha of its first pixel. The cast wraps: rows 0 to 3 get 0,
    // 80, 160 and 240, and row 4 gets 320 - 256 = 64.
    if (f == pf32bit)
      for (int y = 0; y < b.Height(); ++y) b.ScanLine(y)[3] = static_cast<uint8_t>(y * 80);
    TBitmap mask(size, size + 1, pf1bit);
    mask.Canvas()->SetPixel(0, 0, clWhite);
    // The 32-bit image carries its transparency in the alpha bytes and is added without a mask.
    icon.Images.AddFromBitmap(&b, f == pf32bit ? nullptr : &mask, 0);
    ++size;
  }
  // The last image is the 32-bit one. The flag must be set before the saves below for them to see
  // it.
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

  // PngSeeds must have written these files under the same root; a missing one is skipped.
  for (const auto& name : {"png2", "png4"}) {
    auto path = root / "fuzz_png" / name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) continue;
    std::vector<uint8_t> png;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) png.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    Save(root / "fuzz_ico_png", name, png);
    Save(root / "fuzz_icon_clipboard", name, png);
  }
  ResourceSeeds(root, icon);
}

// Mask containers: small circles and brushes, and damaged forms of them (cut short, a negative
// item size, masks shorter than their sizes, a brush that is not square).
void ShapeSeeds(const fs::path& root) {
  auto item = [](std::vector<uint8_t> bytes) {
    auto list = std::make_unique<TListByte>();
    for (uint8_t b : bytes) list->Add(b);
    return list;
  };
  auto save = [&](const std::string& name, const char* tag, const TShapeMaskList& items) {
    TMemoryStream m;
    WriteShapeContainer(m, tag, items);
    std::vector<uint8_t> bytes = m.Bytes();
    Save(root / "fuzz_shapes", name, bytes);
    // The damaged twin loses its last 7 bytes; a container of 20 bytes or fewer gets none.
    if (bytes.size() > 20) {
      bytes.resize(bytes.size() - 7);
      Save(root / "fuzz_shapes", name + "-cut", bytes);
    }
  };
  TShapeMaskList circles;
  // A circle item is width, height, two more bytes and then width * height mask bytes: 4 + 3 * 3 =
  // 13 here.
  circles.push_back(item({3, 3, 0x00, 0x00, 0, 255, 0, 255, 0, 255, 0, 255, 0}));
  circles.push_back(item({}));
  circles.push_back(item({2, 2, 0xFF, 0x00, 255, 255, 255, 255}));
  circles.push_back(item({4, 3, 0x00, 0xFF, 0, 255, 255, 0, 255, 0, 0, 255, 0, 255, 255, 0}));
  save("circles", CircleShapesTag, circles);
  // Added after the sound list was saved: 9 x 9 calls for 81 mask bytes and 3 are given.
  circles.push_back(item({9, 9, 0x00, 0x00, 1, 2, 3}));
  save("circles-short-mask", CircleShapesTag, circles);

  TShapeMaskList brushes;
  // Brush items are bare masks, so the side follows from the length: 9 bytes make 3 x 3, 1 byte
  // makes 1 x 1, and 7 is no square.
  brushes.push_back(item({0, 128, 0, 128, 255, 128, 0, 128, 0}));
  brushes.push_back(item({255}));
  brushes.push_back(item({1, 2, 3, 4, 5, 6, 7}));
  save("brushes", BrushesTag, brushes);

  TMemoryStream negative;
  WriteShapeContainer(negative, BrushesTag, {});
  // Stepping back four bytes puts the 2 over the end of the empty container; the -4 and the 1 are
  // then appended.
  negative.SetPosition(negative.Size() - 4);
  negative.WriteI32(2);
  negative.WriteI32(-4);
  negative.WriteI32(1);
  Save(root / "fuzz_shapes", "brushes-negative", negative.Bytes());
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
    // JPEG has no alpha channel, so the 32-bit bitmap is left out and the numbering ends at jpeg2.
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
  // The palette changes between the two calls, so the frames are handed over with different colour
  // tables.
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
  // Must run before IconSeeds, which reads two of these files from the folder.
  PngSeeds(root);
  IconSeeds(root);
  ShapeSeeds(root);
  PictureSeeds(root);
  return 0;
}
