// Icon and cursor graphics: an ICO or CUR file held by any picture object, each image as its
// raw resource bytes; drawing, conversion of other graphics, the CF_DIB exchange, and the DIB
// helpers the resource graphics use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"

inline constexpr const char* SInvalidIconOrCursor = "Invalid Icon or Cursor";
inline constexpr const char* SInvalidCursor = "Invalid cursor";
inline constexpr const char* SInvalidPixelFormat = "Pixel Format Not Valid for Icons or Cursors";

// pf15bit stands for a 16-bit DIB without bit fields, pf16bit for one with them.
int PixelFormatToColorCount(TPixelFormat Format);
int PixelFormatToBitCount(TPixelFormat Format);
// 0 above 8 bits, else the colours used or 2^bits.
int GetDibColorCount(const BITMAPINFOHEADER& Header);
// Raises SInvalidPixelFormat for other depths and 16-bit compressions.
TPixelFormat GetDibPixelFormat(const BITMAPINFOHEADER& Header);
void GetDibSizes(const BITMAPINFOHEADER& Header, int64_t& InfoSize, int64_t& ImageSize,
                 bool HalfHeight);
// The colour table of a packed DIB (header first) as 0x00BBGGRR entries: none above 8 bits,
// black and white for a single colour; entries past Size are left out.
std::vector<TColor> CreateDibPalette(const uint8_t* Dib, size_t Size);

// One image: an icon's bytes (DIB with doubled height, XOR rows, AND rows, or a PNG file), a
// cursor's with a 4-byte hot spot first. Shared between graphics that were assigned.
struct TExIconImage {
  bool IsIcon = true;
  std::vector<uint8_t> Data;
  int32_t Width = 0;
  int32_t Height = 0;
  TPixelFormat PixelFormat = pf4bit;
  // Palette set through SetPalette in place of the DIB's colour table (when PaletteBuilt).
  std::vector<TColor> Palette;
  bool PaletteBuilt = false;
  bool HoldsPNG = false;
  uint16_t EntryWord1 = 0, EntryWord2 = 0;
};

class TExIconCursor : public TGraphic {
public:
  int Width() const override;
  int Height() const override;
  // A new size converts the current image to it.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool Empty() const override;
  bool Transparent() const override { return true; }
  TPixelFormat PixelFormat() const { return Current().PixelFormat; }
  // The current image's palette: its DIB colour table (none above 8 bits or for PNG data).
  HPALETTE PaletteHandle() const override;
  // 1-2 entries make the current image pf1bit, 3-16 pf4bit, 17-256 pf8bit, converted to the
  // palette; with no entries or more than 256 the image keeps no palette.
  void SetPaletteHandle(const HPALETTE& palette) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // Icons: type 1 only; cursors: any other type, hot spots from the entries. Every entry is
  // checked against the stream; a bad one raises SInvalidIconOrCursor.
  void LoadFromStream(TStream& stream) override;
  // Cursors write their hot spots into the entries, as a CUR file.
  void SaveToStream(TStream& stream) override;
  // Another icon graphic: its images (shared); nullptr: an empty image; another graphic:
  // converted into the current image.
  void Assign(const TPersistent* Source) override;
  // To a TBitmap: pf24bit, filled with TransparentColor (its transparent colour), drawn on.
  void AssignTo(TPersistent* Dest) const override;
  // The current image converted from Graphic at the current size and format (the format of
  // the current palette when there is one, pixels mapped to its nearest entries), its mask
  // from the transparent colour.
  void AssignGraphic(TGraphic* Graphic);
  // A packed DIB of the current image (colour rows and AND rows); and back, where a block
  // without its AND rows gets them zero (opaque).
  std::vector<uint8_t> SaveToClipboardFormat() const;
  void LoadFromClipboardFormat(const uint8_t* Data, size_t Size);

  int ImageCount() const { return static_cast<int>(Images.size()); }
  const TExIconImage& Image(int Index) const;
  const char* ClassName() const override { return "TExIconCursor"; }

  std::vector<std::shared_ptr<TExIconImage>> Images;
  int32_t CurrentIndex = 0;
  TColor TransparentColor = 0x00F8E6FE;

protected:
  explicit TExIconCursor(bool IsIcon);
  const TExIconImage& Current() const;
  TExIconImage& MutableCurrent();
  bool isIcon_;
};

class TExIcon : public TExIconCursor {
public:
  TExIcon();
  const char* ClassName() const override { return "TExIcon"; }
};

class TExCursor : public TExIconCursor {
public:
  TExCursor();
  // The file forms: the stream forms, with SInvalidCursor for a directory of another type.
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  const char* ClassName() const override { return "TExCursor"; }
};

// Registers TExIcon for "ICO" and TExCursor for "CUR" with the picture-format registry.
void RegisterIconGraphicFormats();
