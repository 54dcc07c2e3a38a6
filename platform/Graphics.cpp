/*
 * Keeps bitmaps as bottom-up DIB rows of 1 to 32 bits per pixel, and gives pictures their file and
 * change handling. Format conversion and masking decode one row at a time into 0xAARRGGBB values,
 * which conversion then packs into the new depth, through a palette search for indexed formats.
 * Size, stride, format, palette and pixel buffer describe one image and have to change together.
 * Resizing, converting and masking therefore build the new buffer aside and replace the members
 * only once allocation has succeeded, then call Changed. Single-pixel writes do not notify, so
 * their caller calls Changed when it is done.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/PaletteTables.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

namespace {

constexpr const char* kOutOfResources = "Out of system resources";

// Pixels move between formats as 0xAARRGGBB values (pixel order).
inline uint32_t ColorToArgb(TColor c) {
  // Swaps the red and blue bytes and drops the top byte, so the result has alpha 0: the TColor
  // 0x0000FF, pure red, becomes 0xFF0000.
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline TColor ArgbToColor(uint32_t v) {
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 | 7 = 255,
// where a plain shift would stop at 248, and 0 stays 0.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// Keeps the top five bits of each channel and drops alpha, leaving bit 15 clear: 0xFF8040 gives
// 31, 16 and 8, packed as 0x7E08.
inline uint16_t Pack555(uint32_t argb) {
  return static_cast<uint16_t>((((argb >> 19) & 0x1F) << 10) | (((argb >> 11) & 0x1F) << 5) |
                               ((argb >> 3) & 0x1F));
}
// Green keeps six bits here, so it is shifted by 10 instead of 11: 0xFF8040 gives 31, 32 and 8,
// packed as 0xFC08.
inline uint16_t Pack565(uint32_t argb) {
  return static_cast<uint16_t>((((argb >> 19) & 0x1F) << 11) | (((argb >> 10) & 0x3F) << 5) |
                               ((argb >> 3) & 0x1F));
}
inline uint32_t Unpack555(uint32_t w) {
  return (Expand5((w >> 10) & 0x1F) << 16) | (Expand5((w >> 5) & 0x1F) << 8) | Expand5(w & 0x1F);
}
inline uint32_t Unpack565(uint32_t w) {
  return (Expand5((w >> 11) & 0x1F) << 16) | (Expand6((w >> 5) & 0x3F) << 8) | Expand5(w & 0x1F);
}

// The leftmost pixel sits in the highest bits of a byte. At 1 bit, pixel 10 is in byte 1, shifted
// down by 7 - 2 = 5.
inline uint32_t GetIndex(const uint8_t* row, int bits, int x) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

// Below 8 bits this is a read-modify-write that leaves the neighbouring pixels in the byte as they
// are; bits of v beyond the depth are ignored.
inline void SetIndex(uint8_t* row, int bits, int x, uint32_t v) {
  switch (bits) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (v & 1) row[x >> 3] |= bit;
      else row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 4:
      if (x & 1) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
      else row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
      break;
    default: row[x] = static_cast<uint8_t>(v);
  }
}

// Direct formats get an empty list, which callers store as "no palette".
std::vector<TColor> DefaultPaletteOf(TPixelFormat format) {
  const uint32_t* table = nullptr;
  size_t count = 0;
  switch (format) {
    case pf1bit: table = kMonoPaletteRgb; count = 2; break;
    case pf4bit: table = kStandard16PaletteRgb; count = 16; break;
    case pf8bit: table = kDefaultPaletteRgb; count = 256; break;
    default: return {};
  }
  std::vector<TColor> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = RgbToColor(table[i]);
  return out;
}

// Returns 0 for an empty palette, so callers must not take the result as proof that the entry
// exists.
int NearestIndex(const std::vector<TColor>& palette, TColor color) {
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  int best = 0;
  int bestDistance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = GetRValue(palette[i]) - r;
    const int dg = GetGValue(palette[i]) - g;
    const int db = GetBValue(palette[i]) - b;
    const int d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the first of equally near entries. A negative bestDistance means
    // that nothing has been compared yet.
    if (bestDistance < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
      // An exact match cannot be beaten, and a later duplicate would lose the tie anyway.
      if (d == 0) break;
    }
  }
  return best;
}

// Nearest-entry search with a small direct-mapped cache of colours already seen.
class NearestCache {
public:
  // No slots are allocated for an empty palette, as with direct formats. The key 0xFFFFFFFF marks
  // an unused slot and cannot match a real key, which has only 24 bits. values_ takes its size
  // from keys_, so keys_ must stay declared before it.
  explicit NearestCache(const std::vector<TColor>& palette)
      : palette_(palette), keys_(palette.empty() ? 0 : kSlots, 0xFFFFFFFFu),
        values_(keys_.size(), 0) {}
  uint32_t IndexOf(uint32_t argb) {
    if (palette_.empty()) return 0;
    const uint32_t key = argb & 0xFFFFFF;
    // The multiplication wraps at 32 bits and the shift leaves its top 15 bits, which is the range
    // 0 to 32767 of kSlots. Changing kSlots means changing the shift too.
    const uint32_t slot = ((key * 2654435761u) >> 17) & (kSlots - 1);
    // A colliding colour simply takes over the slot. That costs another search later but never
    // gives a wrong index, because the whole key is compared.
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = static_cast<uint8_t>(NearestIndex(palette_, ArgbToColor(key)));
    }
    return values_[slot];
  }

private:
  static constexpr uint32_t kSlots = 32768;
  // Held by reference: the palette must outlive the cache and stay unchanged, or the remembered
  // indices no longer fit it.
  const std::vector<TColor>& palette_;
  std::vector<uint32_t> keys_;
  // One byte is enough because the palettes used here have at most 256 entries.
  std::vector<uint8_t> values_;
};

// One row of a format into 0xAARRGGBB values; alpha is 0 unless the row is 32-bit.
void DecodeRow(const uint8_t* row, int bits, const std::vector<TColor>& palette, int width,
               uint32_t* out) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
      for (int x = 0; x < width; ++x) {
        const uint32_t i = GetIndex(row, bits, x);
        // A palette may be shorter than its format allows, so an index without an entry decodes as
        // black.
        out[x] = i < palette.size() ? ColorToArgb(palette[i] & 0xFFFFFF) : 0;
      }
      break;
    case 15:
      for (int x = 0; x < width; ++x) out[x] = Unpack555(GetLE16(row + 2 * x));
      break;
    case 16:
      for (int x = 0; x < width; ++x) out[x] = Unpack565(GetLE16(row + 2 * x));
      break;
    case 24:
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + 3 * x;
        out[x] = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
      }
      break;
    case 32:
      for (int x = 0; x < width; ++x) out[x] = GetLE32(row + 4 * x);
      break;
  }
}

// The cache is used only for the palette depths, where it must not be null. Alpha survives only in
// 32-bit rows.
void EncodeRow(const uint32_t* in, int width, int bits, NearestCache* cache, uint8_t* row) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
      for (int x = 0; x < width; ++x) SetIndex(row, bits, x, cache->IndexOf(in[x]));
      break;
    case 15:
      for (int x = 0; x < width; ++x) PutLE16(row + 2 * x, Pack555(in[x]));
      break;
    case 16:
      for (int x = 0; x < width; ++x) PutLE16(row + 2 * x, Pack565(in[x]));
      break;
    case 24:
      for (int x = 0; x < width; ++x) {
        uint8_t* p = row + 3 * x;
        p[0] = static_cast<uint8_t>(in[x]);
        p[1] = static_cast<uint8_t>(in[x] >> 8);
        p[2] = static_cast<uint8_t>(in[x] >> 16);
      }
      break;
    case 32:
      for (int x = 0; x < width; ++x) PutLE32(row + 4 * x, in[x]);
      break;
  }
}

// The conversion tables use 15 for the 5-5-5 words to tell them from 5-6-5.
int CodecBits(TPixelFormat format) {
  return format == pf15bit ? 15 : StorageBitsOf(format);
}

}  // namespace

int StorageBitsOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

int PaletteSizeOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 2;
    case pf4bit: return 16;
    case pf8bit: return 256;
    default: return 0;
  }
}

// Rounds the row up to whole 32-bit words. Ten pixels at 24 bits need 240 bits: (240 + 31) / 32 =
// 8 words, or 32 bytes.
int64_t DibStride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

void FillRowRaw(uint8_t* row, int bits, int first, int count, uint32_t raw) {
  // SetSize relies on this when the width does not grow and nothing is left to fill.
  if (count <= 0) return;
  switch (bits) {
    case 1:
    case 4: {
      // Whole bytes at once, the partial bytes at either end pixel by pixel.
      const int perByte = 8 / bits;
      int x = first;
      const int end = first + count;
      // With 1 bit, first 5 and count 14, this loop sets pixels 5 to 7, the memset covers 8 to 15
      // as one byte, and the last loop sets 16 to 18.
      for (; x < end && x % perByte; ++x) SetIndex(row, bits, x, raw);
      const int bytes = (end - x) / perByte;
      if (bytes > 0) {
        // Repeats the value across the byte: at 4 bits the index 0x0A becomes 0x0A * 0x11 = 0xAA.
        const uint8_t pattern = bits == 1 ? ((raw & 1) ? 0xFF : 0x00)
                                          : static_cast<uint8_t>((raw & 0x0F) * 0x11);
        std::memset(row + x / perByte, pattern, static_cast<size_t>(bytes));
        x += bytes * perByte;
      }
      for (; x < end; ++x) SetIndex(row, bits, x, raw);
      break;
    }
    case 8:
      std::memset(row + first, static_cast<int>(raw & 0xFF), static_cast<size_t>(count));
      break;
    case 16:
      for (int x = first; x < first + count; ++x) PutLE16(row + 2 * x, static_cast<uint16_t>(raw));
      break;
    case 24:
      for (int x = first; x < first + count; ++x) {
        uint8_t* p = row + 3 * x;
        p[0] = static_cast<uint8_t>(raw);
        p[1] = static_cast<uint8_t>(raw >> 8);
        p[2] = static_cast<uint8_t>(raw >> 16);
      }
      break;
    case 32:
      for (int x = first; x < first + count; ++x) PutLE32(row + 4 * x, raw);
      break;
  }
}

// ---- TGraphic ----

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
  SaveStreamReplacing(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGraphic::SetTransparent(bool value) {
  // Setting the same value again neither marks the picture modified nor calls OnChange.
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TGraphic::Changed() {
  // Set before the callback, so a handler already sees the picture as modified and may clear the
  // flag itself.
  Modified = true;
  if (OnChange) OnChange(this);
}

// ---- TBitmap ----

TBitmap::TBitmap() = default;

// The format comes first, while the bitmap is still 0 by 0: no pixels need converting, and SetSize
// then allocates once, with the palette in place for finding the fill index.
TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  SetPixelFormat(format);
  SetSize(width, height);
}

// Defined here because the header only declares TCanvas, and the unique_ptr needs the complete
// type to delete it.
TBitmap::~TBitmap() = default;

// Hands back a zeroed buffer and its stride without touching the bitmap, so a throw leaves the
// caller's image whole. Sides are checked before any multiplication; the largest product, 262140 *
// 65535, fits in 64 bits and is then held against MaxBufferBytes.
void TBitmap::Allocate(int width, int height, int bits, std::vector<uint8_t>& out,
                       int& stride) const {
  if (width < 0 || height < 0 || width > MaxSide || height > MaxSide)
    throw EOutOfResources(kOutOfResources);
  const int64_t rowBytes = DibStride(width, bits);
  const int64_t total = rowBytes * height;
  if (total > MaxBufferBytes) throw EOutOfResources(kOutOfResources);
  try {
    out.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources(kOutOfResources);
  }
  stride = static_cast<int>(rowBytes);
}

// Looks at the canvas only if one exists, so resizing does not create one.
TColor TBitmap::BrushColor() const {
  return ColorToRGB(canvas_ ? canvas_->Brush.Color : clWhite);
}

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  const int bits = StorageBitsOf(format_);
  std::vector<uint8_t> pixels;
  int stride = 0;
  Allocate(width, height, bits, pixels, stride);
  // With one side 0 there are no rows to fill, yet the other side is still stored below. Setting
  // the width and then the height of a new bitmap works because of this.
  if (!pixels.empty()) {
    const uint32_t fill = ColorToRaw(BrushColor());
    const int keepW = std::min(width, width_);
    const int keepH = std::min(height, height_);
    for (int y = 0; y < height; ++y) {
      uint8_t* dst = pixels.data() + static_cast<size_t>(height - 1 - y) * stride;
      if (y < keepH) {
        const uint8_t* src = ScanLine(y);
        const int64_t keepBits = static_cast<int64_t>(keepW) * bits;
        // Copies the whole bytes; the loop after it moves the pixels of a partly used last byte.
        // Keeping 13 pixels at 1 bit copies one byte and then pixels 8 to 12. From 8 bits up the
        // loop has nothing to do.
        std::memcpy(dst, src, static_cast<size_t>(keepBits / 8));
        for (int x = static_cast<int>((keepBits / 8) * 8 / bits); x < keepW; ++x)
          SetIndex(dst, bits, x, GetIndex(src, bits, x));
        FillRowRaw(dst, bits, keepW, width - keepW, fill);
      } else if (y > keepH) {
        // Rows below the old image are all alike: copy the first of them.
        std::memcpy(dst, pixels.data() + static_cast<size_t>(height - 1 - keepH) * stride,
                    static_cast<size_t>(stride));
      } else {
        // Reached only for y equal to keepH. Rows are visited from the top down, so this one is
        // complete before the rows below copy it.
        FillRowRaw(dst, bits, 0, width, fill);
      }
    }
  }
  width_ = width;
  height_ = height;
  stride_ = stride;
  pixels_ = std::move(pixels);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == format_) return;
  const int oldBits = CodecBits(format_);
  const int newBits = CodecBits(format);
  std::vector<TColor> palette = DefaultPaletteOf(format);
  // The format differs at this point, so equal codec bits mean that both are 24-bit layouts. 5-5-5
  // and 5-6-5 do not match, as CodecBits gives them 15 and 16.
  if (oldBits == newBits && PaletteSizeOf(format) == 0) {
    // pfDevice, pfCustom and pf24bit share their rows.
    format_ = format;
    Changed();
    return;
  }
  std::vector<uint8_t> pixels;
  int stride = 0;
  Allocate(width_, height_, StorageBitsOf(format), pixels, stride);
  if (!pixels.empty()) {
    std::vector<uint32_t> row(static_cast<size_t>(width_));
    // One cache serves all rows, so a repeated colour is searched again only after a collision. It
    // refers to the local palette and must be gone before that palette is moved into the member.
    NearestCache cache(palette);
    for (int y = 0; y < height_; ++y) {
      // Decoding needs the old palette_ and format, which is why the members are replaced only
      // after the loop.
      DecodeRow(ScanLine(y), oldBits, palette_, width_, row.data());
      EncodeRow(row.data(), width_, newBits, &cache,
                pixels.data() + static_cast<size_t>(height_ - 1 - y) * stride);
    }
  }
  format_ = format;
  palette_ = std::move(palette);
  pixels_ = std::move(pixels);
  stride_ = stride;
  Changed();
}

// The top row is the last one in the buffer: with height 4, row 0 starts at 3 * stride. y is not
// checked here. The product is taken in size_t because a buffer may be large.
uint8_t* TBitmap::ScanLine(int y) {
  return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(stride_);
}

const uint8_t* TBitmap::ScanLine(int y) const {
  return pixels_.data() + static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(stride_);
}

TColor TBitmap::PaletteEntry(int index) const {
  if (index < 0 || index >= PaletteCount()) return 0;
  return palette_[static_cast<size_t>(index)];
}

// A shorter list is kept at its own length, and pixels whose index lies beyond it then read as
// black.
void TBitmap::SetPalette(std::vector<TColor> entries) {
  const size_t limit = static_cast<size_t>(PaletteSizeOf(format_));
  if (limit == 0) return;
  if (entries.size() > limit) entries.resize(limit);
  // Palette colours are compared with 24-bit keys, so flag bits in the top byte must not remain.
  for (TColor& c : entries) c &= 0xFFFFFF;
  palette_ = std::move(entries);
  Changed();
}

void TBitmap::SetPaletteEntry(int index, TColor color) {
  if (index < 0 || index >= PaletteCount()) return;
  palette_[static_cast<size_t>(index)] = color & 0xFFFFFF;
  Changed();
}

int TBitmap::NearestPaletteIndex(TColor color) const { return NearestIndex(palette_, color); }

uint32_t TBitmap::RawPixel(int x, int y) const {
  const uint8_t* row = ScanLine(y);
  switch (StorageBitsOf(format_)) {
    case 1:
    case 4:
    case 8: return GetIndex(row, StorageBitsOf(format_), x);
    case 16: return GetLE16(row + 2 * x);
    case 24: {
      const uint8_t* p = row + 3 * x;
      return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    default: return GetLE32(row + 4 * x);
  }
}

// Neither checks the position nor calls Changed; a loop over many pixels notifies once at the end,
// as Draw does.
void TBitmap::SetRawPixel(int x, int y, uint32_t value) {
  FillRowRaw(ScanLine(y), StorageBitsOf(format_), x, 1, value);
}

uint32_t TBitmap::ColorToRaw(TColor color) const {
  const uint32_t argb = ColorToArgb(color & 0xFFFFFF);
  switch (format_) {
    case pf1bit:
    case pf4bit:
    // Searches the whole palette on each call, without the cache that SetPixelFormat uses.
    case pf8bit: return static_cast<uint32_t>(NearestIndex(palette_, color));
    case pf15bit: return Pack555(argb);
    case pf16bit: return Pack565(argb);
    default: return argb;
  }
}

TColor TBitmap::RawToColor(uint32_t raw) const {
  switch (format_) {
    case pf1bit:
    case pf4bit:
    case pf8bit: return raw < palette_.size() ? palette_[raw] & 0xFFFFFF : 0;
    case pf15bit: return ArgbToColor(Unpack555(raw));
    case pf16bit: return ArgbToColor(Unpack565(raw));
    default: return ArgbToColor(raw & 0xFFFFFF);
  }
}

TColor TBitmap::PixelColor(int x, int y) const { return RawToColor(RawPixel(x, y)); }

TCanvas* TBitmap::Canvas() {
  // The bitmap owns the canvas, so the returned pointer is valid only as long as the bitmap lives.
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(this);
  return canvas_.get();
}

TColor TBitmap::TransparentColor() const {
  if (transparentColor_ != clDefault) return transparentColor_;
  // There is no corner pixel to read, so the unresolved clDefault is returned.
  if (Empty()) return clDefault;
  return PixelColor(0, height_ - 1);
}

void TBitmap::Mask(TColor transparentColor) {
  const TColor key = ColorToRGB(transparentColor) & 0xFFFFFF;
  const int oldBits = CodecBits(format_);
  std::vector<uint8_t> pixels;
  int stride = 0;
  Allocate(width_, height_, 1, pixels, stride);
  if (!pixels.empty()) {
    // The key is in TColor order while decoded rows are in pixel order, so it is converted once
    // before comparing.
    const uint32_t keyArgb = ColorToArgb(key);
    std::vector<uint32_t> row(static_cast<size_t>(width_));
    for (int y = 0; y < height_; ++y) {
      DecodeRow(ScanLine(y), oldBits, palette_, width_, row.data());
      uint8_t* dst = pixels.data() + static_cast<size_t>(height_ - 1 - y) * stride;
      // The new buffer starts as all zeros, index 0, so only matching pixels are written. The
      // comparison leaves alpha out.
      for (int x = 0; x < width_; ++x)
        if ((row[static_cast<size_t>(x)] & 0xFFFFFF) == keyArgb) SetIndex(dst, 1, x, 1);
    }
  }
  format_ = pf1bit;
  palette_ = DefaultPaletteOf(pf1bit);
  pixels_ = std::move(pixels);
  stride_ = stride;
  Changed();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty() || rect.IsEmpty()) return;
  if (!Transparent()) {
    canvas.StretchBlt(rect.Left, rect.Top, rect.Width(), rect.Height(), *Canvas(), 0, 0, width_,
                      height_, canvas.CopyMode);
    return;
  }
  // Transparent drawing: nearest source pixel per target pixel, the key colour left out.
  TBitmap* target = canvas.Bitmap();
  if (!target || target->Empty()) return;
  // Resolved to plain RGB so that it can be compared with PixelColor, whose top byte is 0.
  const TColor key = ColorToRGB(TransparentColor()) & 0xFFFFFF;
  TRect clip = Rect(0, 0, target->Width(), target->Height());
  if (canvas.HasClipRect()) {
    const TRect c = canvas.ClipRect();
    clip = Rect(std::max(clip.Left, c.Left), std::max(clip.Top, c.Top),
                std::min(clip.Right, c.Right), std::min(clip.Bottom, c.Bottom));
  }
  // Limits the loops to the part of rect that lies inside both the target and the clip area.
  // SetRawPixel has no bounds check, so this is what keeps the writes inside the buffer.
  const int x0 = std::max(rect.Left, clip.Left), x1 = std::min(rect.Right, clip.Right);
  const int y0 = std::max(rect.Top, clip.Top), y1 = std::min(rect.Bottom, clip.Bottom);
  const int64_t w = rect.Width(), h = rect.Height();
  for (int y = y0; y < y1; ++y) {
    // Scales the offset within rect to a source row, rounding down. For 10 rows drawn 25 high,
    // offset 24 gives 240 / 25 = 9, the last row. The 64-bit product avoids overflow with large
    // rectangles.
    const int sy = static_cast<int>((y - rect.Top) * static_cast<int64_t>(height_) / h);
    for (int x = x0; x < x1; ++x) {
      const int sx = static_cast<int>((x - rect.Left) * static_cast<int64_t>(width_) / w);
      const TColor c = PixelColor(sx, sy);
      if (c != key) target->SetRawPixel(x, y, target->ColorToRaw(c));
    }
  }
  target->Changed();
}

void TBitmap::Assign(const TPersistent* source) {
  if (source == nullptr) {
    // Swapping with an empty vector releases the memory, which clear would keep. Format and
    // palette stay as they were.
    std::vector<uint8_t>().swap(pixels_);
    width_ = height_ = stride_ = 0;
    Changed();
    return;
  }
  const TBitmap* other = dynamic_cast<const TBitmap*>(source);
  if (!other) {
    // Sources that are not bitmaps are left to the base class.
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  width_ = other->width_;
  height_ = other->height_;
  stride_ = other->stride_;
  format_ = other->format_;
  palette_ = other->palette_;
  pixels_ = other->pixels_;
  transparentColor_ = other->transparentColor_;
  const bool transparent = other->Transparent();
  // Runs after the image is copied, because it calls Changed itself and a handler must see the new
  // picture. OnChange is then called a second time below.
  if (Transparent() != transparent) TGraphic::SetTransparent(transparent);
  Changed();
}

void TBitmap::SetImage(int width, int height, TPixelFormat format, std::vector<TColor> palette,
                       std::vector<uint8_t> pixels) {
  if (width < 0 || height < 0 || width > MaxSide || height > MaxSide)
    throw EOutOfResources(kOutOfResources);
  const int64_t stride = DibStride(width, StorageBitsOf(format));
  // The size must match exactly, row padding included: 3 by 2 pixels at 24 bits take 12 bytes per
  // row, 24 in all. Both checks come before any member changes, so a refused image leaves the old
  // one in place.
  if (static_cast<int64_t>(pixels.size()) != stride * height)
    throw EInvalidArgument("Bitmap rows do not match the size");
  const size_t limit = static_cast<size_t>(PaletteSizeOf(format));
  // The limit is 0 for direct formats, which drops any palette passed along with them.
  if (palette.size() > limit) palette.resize(limit);
  for (TColor& c : palette) c &= 0xFFFFFF;
  width_ = width;
  height_ = height;
  stride_ = static_cast<int>(stride);
  format_ = format;
  palette_ = std::move(palette);
  pixels_ = std::move(pixels);
  Changed();
}
