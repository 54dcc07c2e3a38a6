/*
 * Reads and writes TIFF pictures through libtiff, whose functions are looked up at run time and
 * reached through Tiff(). libtiff sees memory as a file by way of MemFile and the Mem callbacks,
 * over the input when loading and over a growing vector when saving. Loading copies bilevel
 * pictures bit for bit, converts common palette, grey and RGB layouts by scan line, and leaves the
 * rest to libtiff's RGBA reader. The bitmap is replaced at the very end of loading, and the stream
 * is written after libtiff has closed the finished file.
 */
#include "platform/TiffImage.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

// The types are taken from the tiffio.h declarations without calling the functions directly, so
// the program needs no link to libtiff. A further function needs both a field here and a
// BindSymbol line in LoadTTiffApi.
struct TTiffApi {
  decltype(&::TIFFScanlineSize64) TIFFScanlineSize64 = nullptr;
  decltype(&::TIFFClientOpenExt) TIFFClientOpenExt = nullptr;
  decltype(&::TIFFClose) TIFFClose = nullptr;
  decltype(&::TIFFDefaultStripSize) TIFFDefaultStripSize = nullptr;
  decltype(&::TIFFGetField) TIFFGetField = nullptr;
  decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted = nullptr;
  decltype(&::TIFFIsTiled) TIFFIsTiled = nullptr;
  decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc = nullptr;
  decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree = nullptr;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR = nullptr;
  decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc = nullptr;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR = nullptr;
  decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented = nullptr;
  decltype(&::TIFFReadScanline) TIFFReadScanline = nullptr;
  decltype(&::TIFFSetField) TIFFSetField = nullptr;
  decltype(&::TIFFWriteScanline) TIFFWriteScanline = nullptr;
};

// nullptr when the library cannot be loaded.
const TTiffApi* LoadTTiffApi() {
  static TTiffApi api;
  void* library = OpenLibrary("libtiff.so.6");
  if (library == nullptr) return nullptr;
  // Binding stops at the first missing symbol, and then nullptr is returned, so callers do not get
  // a table with null entries.
  const bool complete = BindSymbol(library, "TIFFScanlineSize64", api.TIFFScanlineSize64) &&
         BindSymbol(library, "TIFFClientOpenExt", api.TIFFClientOpenExt) &&
         BindSymbol(library, "TIFFClose", api.TIFFClose) &&
         BindSymbol(library, "TIFFDefaultStripSize", api.TIFFDefaultStripSize) &&
         BindSymbol(library, "TIFFGetField", api.TIFFGetField) &&
         BindSymbol(library, "TIFFGetFieldDefaulted", api.TIFFGetFieldDefaulted) &&
         BindSymbol(library, "TIFFIsTiled", api.TIFFIsTiled) &&
         BindSymbol(library, "TIFFOpenOptionsAlloc", api.TIFFOpenOptionsAlloc) &&
         BindSymbol(library, "TIFFOpenOptionsFree", api.TIFFOpenOptionsFree) &&
         BindSymbol(library, "TIFFOpenOptionsSetErrorHandlerExtR", api.TIFFOpenOptionsSetErrorHandlerExtR) &&
         BindSymbol(library, "TIFFOpenOptionsSetMaxSingleMemAlloc", api.TIFFOpenOptionsSetMaxSingleMemAlloc) &&
         BindSymbol(library, "TIFFOpenOptionsSetWarningHandlerExtR", api.TIFFOpenOptionsSetWarningHandlerExtR) &&
         BindSymbol(library, "TIFFReadRGBAImageOriented", api.TIFFReadRGBAImageOriented) &&
         BindSymbol(library, "TIFFReadScanline", api.TIFFReadScanline) &&
         BindSymbol(library, "TIFFSetField", api.TIFFSetField) &&
         BindSymbol(library, "TIFFWriteScanline", api.TIFFWriteScanline);
  return complete ? &api : nullptr;
}

const TTiffApi& Tiff() {
  // Initialised once, even with several threads. A failed load is remembered too, so each later
  // call throws without trying again.
  static const TTiffApi* api = LoadTTiffApi();
  if (api == nullptr) throw EInvalidGraphic("TIFF pictures need libtiff, which cannot be loaded");
  return *api;
}

}  // namespace


namespace {

// 256 MiB, the limit for a single allocation inside libtiff, not for their sum. It keeps damaged
// size fields from asking for huge blocks.
constexpr tmsize_t kMaxAlloc = 256 << 20;

[[noreturn]] void Invalid() { throw EInvalidGraphic(TiffMessages::Invalid); }

// A file in memory for libtiff: read-only over the input, or growing for output.
struct MemFile {
  // Borrowed input; it must stay valid until the TIFF handle is closed.
  const uint8_t* data = nullptr;
  // Selects the mode: when set, reads and writes use this vector and data is ignored; when null,
  // the file is read-only.
  std::vector<uint8_t>* out = nullptr;
  uint64_t size = 0;
  // May lie beyond size after a seek. A read there returns 0 bytes, and a write fills the gap with
  // zeros.
  uint64_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  const uint8_t* base = f->out ? f->out->data() : f->data;
  if (n < 0 || f->pos >= f->size) return 0;
  // A read across the end is shortened: at position 90 of 100, a request for 20 bytes gives 10.
  const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), f->size - f->pos);
  std::memcpy(buf, base + f->pos, k);
  f->pos += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemFile*>(h);
  if (!f->out || n < 0) return -1;
  const uint64_t end = f->pos + static_cast<uint64_t>(n);
  // Grows the vector only when the write passes its end. libtiff also goes back to patch offsets
  // it wrote earlier, and such writes must overwrite without cutting off what follows.
  if (end > f->out->size()) f->out->resize(end);
  std::memcpy(f->out->data() + f->pos, buf, static_cast<size_t>(n));
  f->pos = end;
  f->size = std::max(f->size, end);
  return n;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemFile*>(h);
  uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  // Offsets are unsigned, so a step back arrives as a wrapped value and the addition wraps again:
  // position 100 with -20 gives 80. A target before the start turns into a huge number, fails the
  // limit below and leaves pos unchanged.
  const uint64_t target = base + off;
  if (target > (uint64_t{1} << 40)) return static_cast<toff_t>(-1);
  f->pos = target;
  return target;
}

int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->size; }
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemFile*>(h);
  // The output vector can move when it grows, so a pointer into it must not be given out as a
  // mapping.
  if (f->out) return 0;
  *base = const_cast<uint8_t*>(f->data);
  *size = f->size;
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// The non-zero result tells libtiff that the message is dealt with, so its global handlers do not
// print it. Failures show in the return values of the calls instead.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the handle on every way out, including the exceptions thrown by Invalid. It must be
// declared after the MemFile, because closing may still use the callbacks.
struct TiffCloser {
  TIFF* tif;
  ~TiffCloser() {
    if (tif) Tiff().TIFFClose(tif);
  }
};

// The handle keeps the address of file, which must therefore neither move nor end before the
// handle is closed. The options are needed just for the opening call and are freed at once.
// Returns nullptr when libtiff rejects the data.
TIFF* Open(MemFile& file, const char* mode) {
  TIFFOpenOptions* options = Tiff().TIFFOpenOptionsAlloc();
  Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxAlloc);
  Tiff().TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  Tiff().TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TIFF* tif = Tiff().TIFFClientOpenExt("memory", mode, &file, MemRead, MemWrite, MemSeek, MemClose,
                                MemSize, MemMap, MemUnmap, options);
  Tiff().TIFFOpenOptionsFree(options);
  return tif;
}

void Unpremultiply(uint8_t* p) {
  const unsigned a = p[3];
  if (a == 0 || a == 255) return;
  // Divides by alpha with rounding: a stored 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
  // The minimum catches colours larger than their alpha, which would overflow the byte.
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::min(255u, (p[i] * 255u + a / 2) / a));
}

// Any layout libtiff can render: through its RGBA reader (premultiplied output).
void ReadRgba(TIFF* tif, int width, int height, bool alpha, TCodecImage& result) {
  std::vector<uint32_t> raster(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Top-left orientation makes raster row 0 the top row whatever the file says. The final 0 asks
  // libtiff to carry on after a read error where it can.
  if (!Tiff().TIFFReadRGBAImageOriented(tif, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 raster.data(), ORIENTATION_TOPLEFT, 0))
    Invalid();
  for (int y = 0; y < height; ++y) {
    uint8_t* d = result.Row(y);
    const uint32_t* s = raster.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x, d += alpha ? 4 : 3) {
      d[0] = static_cast<uint8_t>(TIFFGetB(s[x]));
      d[1] = static_cast<uint8_t>(TIFFGetG(s[x]));
      d[2] = static_cast<uint8_t>(TIFFGetR(s[x]));
      if (alpha) {
        d[3] = static_cast<uint8_t>(TIFFGetA(s[x]));
        // Needed for both kinds of alpha here, because libtiff multiplies straight alpha into the
        // colours as well. The scan line path does this for associated alpha only.
        Unpremultiply(d);
      }
    }
  }
}

}  // namespace

void LoadTiffFromMemory(const uint8_t* data, size_t size, TBitmap& bitmap, int maxSide) {
  MemFile file;
  file.data = data;
  file.size = size;
  // The "m" switches off libtiff's use of file mapping, so the input is read through MemRead.
  TIFF* tif = Open(file, "rm");
  if (!tif) Invalid();
  TiffCloser closer{tif};
  uint32_t w = 0, h = 0;
  uint16_t spp = 1, bps = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, orientation = 1;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  if (!Tiff().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !Tiff().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
    Invalid();
  // Compared as unsigned before the conversion to int, so a side above the int range cannot turn
  // negative and slip through.
  if (w < 1 || h < 1 || w > static_cast<uint32_t>(maxSide) || h > static_cast<uint32_t>(maxSide))
    Invalid();
  Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  Tiff().TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  // Without the tag the meaning is inferred from the sample count: three or more are taken as RGB,
  // fewer as grey with 0 as black.
  if (!Tiff().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  const int width = static_cast<int>(w), height = static_cast<int>(h);
  const int colourSamples = photometric == PHOTOMETRIC_RGB ? 3 : 1;
  // The first extra sample counts as alpha only when the file declares it so; with an unspecified
  // extra sample the result stays pf24bit. The extra array belongs to libtiff and is valid while
  // tif is open.
  const bool hasAlpha = extraCount > 0 && spp > colourSamples && extra != nullptr &&
                        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
  const bool associated = hasAlpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;
  // True when scan lines can be read from top to bottom with the samples of each pixel side by
  // side. Tiled, rotated or plane-separated pictures fail this and go through ReadRgba.
  const bool simple = !Tiff().TIFFIsTiled(tif) && orientation == ORIENTATION_TOPLEFT &&
                      (planar == PLANARCONFIG_CONTIG || spp == 1) &&
                      Tiff().TIFFScanlineSize64(tif) > 0;

  TCodecImage result;
  if (simple && bps == 1 && spp == 1 &&
      (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
    result.Allocate(width, height, pf1bit, maxSide, TiffMessages::Invalid);
    std::vector<uint8_t> line(static_cast<size_t>(Tiff().TIFFScanlineSize64(tif)));
    const size_t bytes = static_cast<size_t>((width + 7) / 8);
    if (line.size() < bytes) Invalid();
    for (int y = 0; y < height; ++y) {
      if (Tiff().TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) Invalid();
      uint8_t* d = result.Row(y);
      // Where 0 means white the bits are inverted, so that in both cases 0 selects black and 1
      // selects white in the palette passed below.
      for (size_t i = 0; i < bytes; ++i)
        d[i] = photometric == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(~line[i]) : line[i];
    }
    result.MoveInto(bitmap, {clBlack, clWhite});
    return;
  }
  const bool palette = photometric == PHOTOMETRIC_PALETTE && spp == 1 &&
                       (bps == 1 || bps == 2 || bps == 4 || bps == 8);
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
                    (bps == 8 || bps == 16);
  const bool rgb = photometric == PHOTOMETRIC_RGB && (bps == 8 || bps == 16) && spp >= 3;
  result.Allocate(width, height, hasAlpha ? pf32bit : pf24bit, maxSide, TiffMessages::Invalid);
  if (!simple || !(palette || grey || rgb)) {
    ReadRgba(tif, width, height, hasAlpha, result);
  } else {
    std::vector<TColor> colours;
    if (palette) {
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!Tiff().TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) Invalid();
      // Each of the three map arrays, owned by libtiff, has one entry per possible index, such as
      // 16 for 4-bit pixels.
      const size_t n = size_t{1} << bps;
      bool wide = false;
      // Map values are meant to span 16 bits, but some files store 8-bit ones. One value above 255
      // proves the wide form, and 0xFF00 is then shifted to 255; otherwise the values are used
      // unchanged.
      for (size_t i = 0; i < n; ++i) wide |= r[i] > 255 || g[i] > 255 || b[i] > 255;
      const int shift = wide ? 8 : 0;
      for (size_t i = 0; i < n; ++i)
        colours.push_back(RGB(r[i] >> shift, g[i] >> shift, b[i] >> shift));
    }
    std::vector<uint8_t> line(static_cast<size_t>(Tiff().TIFFScanlineSize64(tif)) + 1);
    const size_t need = palette ? (static_cast<size_t>(width) * bps + 7) / 8
                                : static_cast<size_t>(width) * spp * (bps / 8);
    if (line.size() < need) Invalid();
    // 16-bit samples (in host order) become 8 bits, rounded.
    std::vector<uint8_t> narrow(bps == 16 ? static_cast<size_t>(width) * spp : 0);
    const int out = hasAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
      if (Tiff().TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) Invalid();
      uint8_t* d = result.Row(y);
      const uint8_t* s = line.data();
      if (!palette && bps == 16) {
        for (size_t i = 0; i < narrow.size(); ++i) {
          uint16_t v;
          std::memcpy(&v, line.data() + 2 * i, 2);
          // Scales by 255 / 65535 to the nearest value: 65535 gives 255, 129 gives 1 and 128 gives
          // 0. The largest product fits in 32 bits.
          narrow[i] = static_cast<uint8_t>((v * 255u + 32767u) / 65535u);
        }
        // After narrowing, a sample takes one byte, so the pixel loop below works the same way for
        // 8-bit and 16-bit files.
        s = narrow.data();
      }
      for (int x = 0; x < width; ++x, d += out) {
        if (palette) {
          const unsigned bit = static_cast<unsigned>(x) * bps;
          // The leftmost pixel sits in the highest bits. At 4 bits, pixel 3 starts at bit 12, so
          // it is taken from byte 1 with a shift of 0, its low half. The mask keeps the index
          // inside colours.
          const unsigned index = (s[bit / 8] >> (8 - bps - bit % 8)) & ((1u << bps) - 1);
          const TColor c = colours[index];
          d[0] = static_cast<uint8_t>(c >> 16), d[1] = static_cast<uint8_t>(c >> 8), d[2] = static_cast<uint8_t>(c);
        } else if (grey) {
          // Steps by spp, so further samples are passed over; with alpha, the sample right after
          // the grey one holds it.
          const uint8_t* p = s + static_cast<size_t>(x) * spp;
          const uint8_t v = photometric == PHOTOMETRIC_MINISWHITE ? static_cast<uint8_t>(255 - p[0]) : p[0];
          d[0] = d[1] = d[2] = v;
          if (hasAlpha) d[3] = p[1];
        } else {
          const uint8_t* p = s + static_cast<size_t>(x) * spp;
          // The file has red first and the bitmap blue first, so the outer samples change places.
          d[0] = p[2], d[1] = p[1], d[2] = p[0];
          if (hasAlpha) d[3] = p[3];
        }
        if (associated) Unpremultiply(d);
      }
    }
  }
  if (hasAlpha) OpaqueIfNoAlpha(result);
  result.MoveInto(bitmap);
}

void SaveTiffToStream(const TBitmap& bitmap, TStream& stream) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width < 1 || height < 1) Invalid();
  std::vector<uint8_t> bytes;
  MemFile file;
  file.out = &bytes;
  TIFF* tif = Open(file, "w");
  if (!tif) Invalid();
  {
    // The extra scope matters: closing writes the remaining data and the directory through
    // MemWrite, so bytes is complete only after this object is destroyed.
    TiffCloser closer{tif};
    const TPixelFormat format = bitmap.PixelFormat();
    const bool alpha = format == pf32bit, mono = format == pf1bit;
    const uint16_t spp = alpha ? 4 : mono ? 1 : 3;
    // The layout tags must be set before the first scan line is written. TIFFSetField is variadic
    // and converts nothing, so integer arguments need the width libtiff expects for the tag, hence
    // the casts.
    Tiff().TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    Tiff().TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    Tiff().TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    Tiff().TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(mono ? 1 : 8));
    Tiff().TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, mono ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    Tiff().TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    Tiff().TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    Tiff().TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (alpha) {
      // Declares the fourth sample as straight alpha, which matches the colours being written
      // without multiplication.
      const uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
      Tiff().TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    // Passing 0 lets libtiff choose the strip height. It works from the scan line size, so the
    // width, sample and depth tags have to be set already.
    Tiff().TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, Tiff().TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> line(static_cast<size_t>(width) * 4 + 4);
    // The file declares 0 as black, so the bits are flipped when the palette has black at entry 1
    // and another colour at entry 0. The colours themselves are not stored; any other palette has
    // its bits written unchanged.
    const bool monoInverted = mono && (bitmap.PaletteEntry(0) & 0xFFFFFF) != 0 &&
                              (bitmap.PaletteEntry(1) & 0xFFFFFF) == 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = bitmap.ScanLine(y);
      if (mono) {
        for (int i = 0; i < (width + 7) / 8; ++i) line[static_cast<size_t>(i)] = monoInverted ? ~s[i] : s[i];
      } else if (alpha) {
        for (int x = 0; x < width; ++x) {
          uint8_t* d = line.data() + 4 * x;
          d[0] = s[4 * x + 2], d[1] = s[4 * x + 1], d[2] = s[4 * x], d[3] = s[4 * x + 3];
        }
      } else {
        for (int x = 0; x < width; ++x) {
          // 24-bit pixels are read straight from the scan line, while the remaining formats let
          // PixelColor work out the colour. Both give a TColor with red in the lowest byte, so the
          // low byte is written first.
          const TColor c = format == pf24bit ? RGB(s[3 * x + 2], s[3 * x + 1], s[3 * x]) : bitmap.PixelColor(x, y);
          uint8_t* d = line.data() + 3 * x;
          d[0] = static_cast<uint8_t>(c), d[1] = static_cast<uint8_t>(c >> 8), d[2] = static_cast<uint8_t>(c >> 16);
        }
      }
      if (Tiff().TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) < 0) Invalid();
    }
  }
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TTIFFImage::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadStreamBytes(stream);
  LoadTiffFromMemory(data.data(), data.size(), *this);
}

void TTIFFImage::SaveToStream(TStream& stream) { SaveTiffToStream(*this, stream); }
