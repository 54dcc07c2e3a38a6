// Pictures: the abstract graphic, palette handles and the bitmap that keeps its own DIB rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Colors.h"
#include "platform/Types.h"

class TCanvas;
class TStream;

enum TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};

// The bits one pixel takes in storage: pfDevice and pfCustom are kept as 24-bit rows.
int StorageBitsOf(TPixelFormat format);
// Number of palette entries a format holds (2, 16, 256), 0 for the direct formats.
int PaletteSizeOf(TPixelFormat format);
// DIB row size: ((width * bits + 31) div 32) * 4, in 64 bits.
int64_t DibStride(int64_t width, int bits);

// A palette handle: a logical palette held by value. Each entry is a TColor 0x00BBGGRR whose top
// byte carries the entry's flags (0 for plain colours). An empty handle stands for "no palette"
// (the 0 handle); copying a handle copies the palette.
class HPALETTE {
public:
  HPALETTE() = default;
  explicit HPALETTE(std::vector<TColor> entries) : entries_(std::move(entries)) {}
  bool IsNull() const { return entries_.empty(); }
  explicit operator bool() const { return !entries_.empty(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  TColor Entry(int index) const { return entries_.at(static_cast<size_t>(index)); }
  const std::vector<TColor>& Entries() const { return entries_; }
  friend bool operator==(const HPALETTE&, const HPALETTE&) = default;

private:
  std::vector<TColor> entries_;
};

// An abstract picture with a size that can stretch-draw itself onto a canvas and load and save
// itself as a stream. Vector pictures implement the same interface.
class TGraphic : public TPersistent {
public:
  ~TGraphic() override = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }

  // Paints the picture stretched into rect of the canvas.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  // The file is read whole through a file stream.
  virtual void LoadFromFile(const std::string& fileName);
  // Writes to a temporary file beside the target and renames it over the target only when the
  // writer succeeded.
  virtual void SaveToFile(const std::string& fileName);

  // The picture's palette; the null handle when it has none.
  virtual HPALETTE PaletteHandle() const { return HPALETTE(); }
  virtual void SetPaletteHandle(const HPALETTE& /*palette*/) {}

  // Whether drawing leaves the transparent colour's pixels out.
  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool value);

  bool Modified = false;
  std::function<void(TObject* sender)> OnChange;

  const char* ClassName() const override { return "TGraphic"; }

protected:
  // Marks the picture modified and raises OnChange.
  virtual void Changed();

private:
  bool transparent_ = false;
};

// A device-independent bitmap stored as one contiguous bottom-up buffer: the buffer starts with
// row Height-1, ScanLine(y) = Bits() + (Height-1-y) * Stride(), y = 0 being the top row.
// Rows: pf1bit/pf4bit/pf8bit palette indices (4-bit: even pixel in the high nibble), pf15bit
// 5-5-5 and pf16bit 5-6-5 little-endian words, pf24bit B,G,R, pf32bit B,G,R,A (straight alpha).
// pfDevice and pfCustom are stored as 24-bit rows but report their own code.
class TBitmap : public TGraphic {
public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pfDevice);
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // Largest side and buffer accepted; bigger sizes raise EOutOfResources.
  static constexpr int MaxSide = 65535;
  static constexpr int64_t MaxBufferBytes = int64_t(1) << 30;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // A new image of the size: the old image stays at the top-left, the new area takes the canvas
  // brush colour (white by default; alpha 0 on 32-bit).
  void SetSize(int width, int height);
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  bool Empty() const override { return width_ == 0 || height_ == 0; }

  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels: to 32 bits alpha 0 (from 32 bits carried), from 32 bits alpha dropped;
  // to a palette format the new format's default palette and the nearest entry (squared RGB
  // distance, first on a tie); from a palette format the palette colours.
  void SetPixelFormat(TPixelFormat format);
  int BitsPerPixel() const { return StorageBitsOf(format_); }
  int Stride() const { return stride_; }

  // The whole pixel buffer (row Height-1 first); nullptr for an empty bitmap.
  uint8_t* Bits() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const uint8_t* Bits() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  int64_t BufferSize() const { return static_cast<int64_t>(pixels_.size()); }
  // Row y, 0 being the top; y must lie inside the bitmap.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;

  // The palette of a palette format (at most its 2, 16 or 256 entries; none for the direct
  // formats). Entries are 0x00BBGGRR; an index without an entry reads as black.
  int PaletteCount() const { return static_cast<int>(palette_.size()); }
  TColor PaletteEntry(int index) const;
  const std::vector<TColor>& Palette() const { return palette_; }
  // Replaces the palette without touching the indices; entries beyond the format's size are
  // dropped and the top bytes cleared. Ignored for the direct formats.
  void SetPalette(std::vector<TColor> entries);
  void SetPaletteEntry(int index, TColor color);
  // The index of the entry nearest to the colour's RGB (squared distance, first on a tie); 0
  // without a palette.
  int NearestPaletteIndex(TColor color) const;
  HPALETTE PaletteHandle() const override { return HPALETTE(palette_); }
  void SetPaletteHandle(const HPALETTE& palette) override { SetPalette(palette.Entries()); }

  // The colour of a pixel (0x00BBGGRR; alpha ignored) and the raw pixel value of the format
  // (index, packed word, 0x00RRGGBB for 24-bit, 0xAARRGGBB for 32-bit). x, y inside.
  TColor PixelColor(int x, int y) const;
  uint32_t RawPixel(int x, int y) const;
  void SetRawPixel(int x, int y, uint32_t value);
  // The raw value that a colour becomes in this format (nearest palette entry on palette
  // formats; alpha 0 on 32-bit).
  uint32_t ColorToRaw(TColor color) const;
  TColor RawToColor(uint32_t raw) const;

  // The drawing surface, made on first use.
  TCanvas* Canvas();

  // Colour left out when a transparent bitmap is drawn; clDefault (the default) means the colour
  // of the bottom-left pixel.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color) { transparentColor_ = color; }
  // Becomes a 1-bit mask of the same size (black, white palette): white where the pixel has
  // the colour's RGB, black elsewhere.
  void Mask(TColor transparentColor);

  // Stretch-draws the whole bitmap into rect (nearest pixels, the canvas's copy mode).
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // BMP files: every depth and header form on load; a BITMAPINFOHEADER file on save. Bad data
  // raises EInvalidGraphic "Bitmap image is not valid". Load reads the BMP from the stream's
  // position and leaves the position after it.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // A DIB in memory: BITMAPINFOHEADER (or another header form), colour masks, colour table and
  // the rows, without the file header.
  void LoadFromDIB(const uint8_t* data, size_t size);
  std::vector<uint8_t> SaveToDIB() const;

  // Deep copy of size, format, palette, pixels and transparency from another bitmap; a null
  // source empties the bitmap.
  void Assign(const TPersistent* source) override;

  const char* ClassName() const override { return "TBitmap"; }

  // Replaces the whole image at once: used by the readers. The pixels must hold
  // DibStride(width, StorageBitsOf(format)) * height bytes.
  void SetImage(int width, int height, TPixelFormat format, std::vector<TColor> palette,
                std::vector<uint8_t> pixels);

private:
  void Allocate(int width, int height, int bits, std::vector<uint8_t>& out, int& stride) const;
  TColor BrushColor() const;

  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  TPixelFormat format_ = pfDevice;
  std::vector<TColor> palette_;
  std::vector<uint8_t> pixels_;
  TColor transparentColor_ = clDefault;
  std::unique_ptr<TCanvas> canvas_;
};

// Fills a row of `count` pixels of the given storage bits (1, 4, 8, 16, 24, 32) with one raw
// value, starting at pixel `first`.
void FillRowRaw(uint8_t* row, int bits, int first, int count, uint32_t raw);
