// PNG pictures over libpng: loading with bounds and a side limit, saving, the header, palette and
// transparency data, and the exchange with TBitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

// PNG colour types.
inline constexpr int PNG_COLOR_GRAY = 0;
inline constexpr int PNG_COLOR_RGB = 2;
inline constexpr int PNG_COLOR_PALETTE = 3;
inline constexpr int PNG_COLOR_GRAY_ALPHA = 4;
inline constexpr int PNG_COLOR_RGB_ALPHA = 6;

namespace PngMessages {
// Followed by ": " and the decoder's reason.
inline constexpr const char* Invalid = "Invalid PNG image";
inline constexpr const char* TooLarge = "PNG image too large (%d x %d)";
inline constexpr const char* SaveEmpty = "Cannot save an empty PNG image";
inline constexpr const char* NoResize = "Cannot change the size of a PNG image";
}  // namespace PngMessages

// Takes the rows of a PNG straight from the decoder, for callers that keep them in a layout of
// their own (8-bit RGB and RGB+alpha without tRNS, not interlaced: the common big pictures).
class TPngRowSink {
public:
  virtual ~TPngRowSink() = default;
  // Called once after the header of such a PNG (channels 3 or 4, sides below the side limit);
  // false leaves the image to the usual load.
  virtual bool Begin(int width, int height, int channels) = 0;
  // Room for row y (0 the top): width * channels bytes, filled as B, G, R (and alpha).
  virtual uint8_t* Row(int y) = 0;
};

// A PNG picture held decoded.
//
// What a load keeps, by colour type (16-bit samples are reduced to 8 bits, v * 255 / 65535
// rounded):
//   0 grey, 1/2/4/8 bits: rows of the grey values at 1, 4 or 8 bits per pixel (2-bit data is
//     held as 4 bits, one value per nibble, the high nibble first); 16 bits: 8-bit rows;
//   3 palette: rows of indices at 1, 4 or 8 bits per pixel as for grey, the PLTE entries and
//     the tRNS alpha of each index;
//   4 grey+alpha: 8-bit grey rows and a separate 8-bit alpha row per row;
//   2 RGB and 6 RGB+alpha: 24-bit rows of B, G, R; type 6 with its separate alpha rows.
// A grey or RGB image with a tRNS colour key gets alpha rows too: 0 where a pixel has the key
// (compared at the file's bit depth), 255 elsewhere.
//
// To a bitmap (AssignTo): any image with alpha rows or a tRNS chunk gives pf32bit with straight
// alpha; RGB gives pf24bit; palette without tRNS gives pf8bit with the PLTE entries; grey gives
// pf8bit with 256 greys (values scaled to 0..255).
// From a bitmap (Assign): pf1bit, pf4bit and pf8bit give palette images of that depth whose
// palette is the bitmap's padded with black to 2, 16 or 256 entries; pf32bit gives type 6 with
// the bitmap's alpha; every other format gives type 2.
//
// SaveToStream writes IHDR, PLTE (palette images), tRNS (when set), IDAT and IEND and nothing
// else, never interlaced. The held data is written: 16-bit sources at 8 bits, and images whose
// alpha rows came from a colour key as grey+alpha or RGB+alpha.
class TPNGImage : public TGraphic {
public:
  TPNGImage();
  ~TPNGImage() override;
  TPNGImage(const TPNGImage&) = delete;
  TPNGImage& operator=(const TPNGImage&) = delete;

  // Loads refuse an image with a side of SideLimit pixels or more, before any image data is
  // decoded (EInvalidGraphic PngMessages::TooLarge). New images start with DefaultSideLimit,
  // which the fuzz targets lower for the PNG data inside other files.
  static inline int DefaultSideLimit = 6000;
  int SideLimit = DefaultSideLimit;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // PNG images keep their size: both raise EInvalidGraphicOperation PngMessages::NoResize.
  void SetWidth(int width) override;
  void SetHeight(int height) override;

  // Stretches the image into rect (nearest pixels); an image with alpha is laid over what the
  // canvas holds.
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // Reads one PNG from the stream's position and leaves the position after its IEND chunk.
  // Bad, truncated or too large data raises EInvalidGraphic and leaves the image as it was.
  void LoadFromStream(TStream& stream) override;
  void LoadFromMemory(const void* data, size_t size);
  // As LoadFromStream, but an image the sink takes goes to its rows only and this image stays
  // as it was (true); otherwise the image is loaded as usual (false). Errors raise as for
  // LoadFromStream, also after rows have gone to the sink.
  bool LoadFromStreamInto(TStream& stream, TPngRowSink& sink);
  // Raises EInvalidGraphic PngMessages::SaveEmpty for an empty image. Images of 1 MB of rows
  // or more are compressed in bands on several cores (SaveToStreamInBands).
  void SaveToStream(TStream& stream) override;
  // Writes with the rows compressed in the given number of bands, one thread each, into one
  // zlib stream; below 2, libpng writes the file on this thread.
  void SaveToStreamInBands(TStream& stream, int bands);

  // The header as loaded or assigned (0 for an empty image).
  int ColorType() const { return colorType_; }
  int BitDepth() const { return bitDepth_; }
  bool Interlaced() const { return interlaced_; }
  // Bits per pixel of the rows ScanLine gives: 1, 4 or 8 for grey and palette images, 8 for
  // 16-bit grey and for grey+alpha, 24 for RGB and RGB+alpha.
  int PixelBits() const { return pixelBits_; }
  int RowBytes() const { return rowBytes_; }
  // Row y (0 the top) of the decoded data; y must lie inside the image.
  const uint8_t* ScanLine(int y) const;
  // The 8-bit alpha values of row y; nullptr when the image has no alpha rows.
  const uint8_t* AlphaScanline(int y) const;
  bool HasAlphaRows() const { return !alpha_.empty(); }

  // PLTE entries (0x00BBGGRR) of a palette image; empty for the other types.
  const std::vector<TColor>& Palette() const { return palette_; }
  bool HasPalette() const { return !palette_.empty(); }
  // Replaces the entries of a palette image (at most 256); ignored for the other types.
  void SetPalette(std::vector<TColor> entries);

  // Whether the image has a tRNS chunk (a palette alpha table or a colour key).
  bool HasTransparency() const { return hasTransparency_; }
  // The tRNS alpha values of a palette image, index by index.
  const std::vector<uint8_t>& TransparencyTable() const { return transparency_; }
  // The alpha of a palette index: its tRNS value, 255 past the table's end or without tRNS.
  uint8_t IndexAlpha(int index) const;
  // Sets the alpha table of a palette image (at most 256 values; an empty table removes the
  // tRNS chunk); ignored for the other types.
  void SetTransparencyTable(std::vector<uint8_t> alphas);

  // From nullptr (empties the image), another TPNGImage or a TBitmap.
  void Assign(const TPersistent* source) override;
  // Into a TBitmap.
  void AssignTo(TPersistent* dest) const override;

  const char* ClassName() const override { return "TPNGImage"; }

private:
  friend struct PngCodec;
  void Take(TPNGImage& other);
  bool Load(TStream& stream, TPngRowSink* sink);
  void AssignFromBitmap(const TBitmap& bitmap);
  void Clear();

  int width_ = 0;
  int height_ = 0;
  int colorType_ = 0;
  int bitDepth_ = 0;
  bool interlaced_ = false;
  int pixelBits_ = 0;
  int rowBytes_ = 0;
  std::vector<uint8_t> rows_;
  std::vector<uint8_t> alpha_;
  std::vector<TColor> palette_;
  bool hasTransparency_ = false;
  std::vector<uint8_t> transparency_;
  bool keyedAlpha_ = false;
};

using TPngImage = TPNGImage;

// Lays a pf32bit bitmap with straight alpha over the canvas, stretched into dest (nearest
// pixels; an empty or inverted dest draws nothing) and clipped to the canvas: each colour byte becomes (s * a + d * (255 - a)) / 255
// rounded, and on a 32-bit canvas the alpha a + d * (255 - a) / 255. Other formats are
// stretch-drawn as they are.
void DrawAlphaBitmap(TCanvas& canvas, const TRect& dest, TBitmap& source);
