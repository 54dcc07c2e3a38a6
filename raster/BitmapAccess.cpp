/*
 * Gives raster code direct access to bitmap pixels: format facts, single pixels, row sizes,
 * creation, fills, clipped copies, comparison and palettes. Comparison and colour collection see
 * any format as 24-bit rows through one row reader, while the 32-bit block copies share one
 * clipping step and one row-order helper. Stored pixels keep blue in the lowest byte and TColor
 * keeps red there, so values are swapped when they cross between the two. The block copies and
 * alpha writes do nothing when a bitmap is not pf32bit.
 */
#include "raster/BitmapAccess.h"

#include "base/Lists.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/PaletteTables.h"
#include "platform/Streams.h"
#include "raster/RasterInternal.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

struct FormatInfo {
  int Bits;
  int Colors;
  const char* ShortName;
};

// The position in the table is the pixel format's number, so the entries must stay in this order.
// Zero bits marks a format without a fixed depth.
constexpr FormatInfo kFormats[] = {
    {0, 0, "Dev"},        {1, 2, "2"},          {4, 16, "16"},
    {8, 256, "256"},      {16, 32768, "15b"},   {16, 65536, "65k"},
    {24, 16777216, "16M"}, {32, 16777216, "32b"}, {0, 0, "Custom"},
};

const FormatInfo* FormatOf(int format) {
  // Only the remainder counts, so 134 finds the same entry as 6. A negative remainder or one past
  // the table gives null, which the callers turn into 0 or an empty name.
  const int i = format % 128;
  if (i < 0 || i >= static_cast<int>(std::size(kFormats))) return nullptr;
  return &kFormats[i];
}

// The 1 x 1 one-bit BMP that every mask bitmap starts from.
constexpr uint8_t kMonochromeTemplate[66] = {
    'B',  'M',  66,   0,    0,    0,    0, 0, 0, 0, 62, 0, 0, 0,     // file header
    40,   0,    0,    0,    1,    0,    0, 0, 1, 0, 0,  0,           // size, width, height
    1,    0,    1,    0,    0,    0,    0, 0, 4, 0, 0,  0,           // planes, bits, BI_RGB, image size
    0xCE, 0x0E, 0,    0,    0xD8, 0x0E, 0, 0,                        // 3790, 3800 pixels per metre
    0,    0,    0,    0,    0,    0,    0, 0,                        // colours used, important
    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0,                     // black, white
    0x80, 0,    0,    0,                                             // the pixel: index 1
};

bool Inside(const TBitmap& bitmap, int x, int y) {
  return x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height();
}

// Resets colour, style and pattern together so that nothing of an earlier brush affects the fill.
// The canvas keeps this brush afterwards.
void SolidBrush(TCanvas& canvas, TColor color) {
  canvas.Brush.Color = color;
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Bitmap = nullptr;
}

// The rows of any bitmap as 24-bit B, G, R bytes: 24-bit rows in place, 32-bit rows with the
// alpha dropped, other formats copied through a one-row 24-bit work bitmap.
class TRowReader24 {
public:
  explicit TRowReader24(TBitmap& bitmap) : bitmap_(bitmap) {
    // Nothing is prepared for an empty bitmap, so callers must test for that before asking for a
    // row.
    if (bitmap.Empty()) return;
    if (bitmap.PixelFormat() == pf32bit) {
      buffer_.resize(static_cast<size_t>(bitmap.Width()) * 3);
    } else if (bitmap.BitsPerPixel() != 24) {
      work_ = std::make_unique<TBitmap>();
      work_->SetPixelFormat(pf24bit);
      work_->SetSize(bitmap.Width(), 1);
    }
  }

  // Converted rows share one buffer, so a returned pointer holds its row only until the next call.
  const uint8_t* Row(int y) {
    if (work_) {
      work_->Canvas()->BitBlt(0, 0, bitmap_.Width(), 1, *bitmap_.Canvas(), 0, y, cmSrcCopy);
      return work_->ScanLine(0);
    }
    const uint8_t* src = bitmap_.ScanLine(y);
    // With no work bitmap, an empty buffer marks the 24-bit case, and the bitmap's own row is
    // returned.
    if (buffer_.empty()) return src;
    uint8_t* out = buffer_.data();
    for (int x = 0; x < bitmap_.Width(); ++x, src += 4, out += 3) {
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
    }
    return buffer_.data();
  }

private:
  TBitmap& bitmap_;
  std::vector<uint8_t> buffer_;
  std::unique_ptr<TBitmap> work_;
};

// A copy of a w x h block from (sx, sy) of one bitmap to (dx, dy) of another, after clipping.
struct TCopyBlock {
  int sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

bool ClipCopy(const TBitmap& source, const TBitmap& dest, const TRect& rect, int x, int y,
              TCopyBlock& out) {
  // 64-bit values keep the sums and differences from overflowing with extreme rectangles or
  // positions.
  int64_t sl = rect.Left, st = rect.Top, sr = rect.Right, sb = rect.Bottom;
  int64_t dx = x, dy = y;
  if (sl < 0) dx -= sl, sl = 0;
  if (st < 0) dy -= st, st = 0;
  sr = std::min<int64_t>(sr, source.Width());
  sb = std::min<int64_t>(sb, source.Height());
  if (dx < 0) sl -= dx, dx = 0;
  if (dy < 0) st -= dy, dy = 0;
  const int64_t w = std::min<int64_t>(sr - sl, dest.Width() - dx);
  const int64_t h = std::min<int64_t>(sb - st, dest.Height() - dy);
  // The edge shifts can push the start past the end, so negative sizes are expected here and mean
  // no overlap.
  if (w <= 0 || h <= 0) return false;
  out = TCopyBlock{static_cast<int>(sl), static_cast<int>(st), static_cast<int>(dx),
                   static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h)};
  return true;
}

// Calls copyRow(sourceRow, destRow) for every row of the block, in an order that is safe when
// source and destination are the same bitmap.
template <typename CopyRow>
void ForEachBlockRow(const TBitmap& source, TBitmap& dest, const TCopyBlock& b, CopyRow copyRow) {
  // Moving a block down within one bitmap must start at the bottom. Copying rows 0..2 to 1..3 runs
  // 2, 1, 0, so that each row is read before it is overwritten. Overlap inside a single row is
  // left to copyRow.
  const bool upward = &source == &dest && b.dy > b.sy;
  for (int i = 0; i < b.h; ++i) {
    const int r = upward ? b.h - 1 - i : i;
    copyRow(source.ScanLine(b.sy + r), dest.ScanLine(b.dy + r));
  }
}

// Adds the bitmap's distinct colours to the list, which is held in pixel byte order during the
// scan. A negative maximum means no limit. Otherwise false is returned at the first new colour
// that finds the list full, and the colours added before it stay.
bool CollectColors(TBitmap& bitmap, TListLongint& list, int maximum) {
  SwapRedBlueArray(list.Items(), list.Count());
  // The list goes back to TColor order on every path.
  struct Restore {
    TListLongint& list;
    ~Restore() { SwapRedBlueArray(list.Items(), list.Count()); }
  } restore{list};

  // Colours already in the list are not added again, but they do count towards the maximum.
  std::unordered_set<int32_t> known(list.Items(), list.Items() + list.Count());
  if (bitmap.Empty()) return true;
  TRowReader24 reader(bitmap);
  // The flag is needed because 0 is a real colour: without it, black in the first pixel would pass
  // for a repeat and be missed.
  bool havePrevious = false;
  int32_t previous = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* p = reader.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3) {
      const int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
      // Runs of one colour skip the set lookup.
      if (havePrevious && v == previous) continue;
      havePrevious = true;
      previous = v;
      if (known.count(v)) continue;
      if (maximum >= 0 && list.Count() >= maximum) return false;
      list.Add(v);
      known.insert(v);
    }
  }
  return true;
}

}  // namespace

// ---- Pixel formats ----

int PixelFormatBits(int format) {
  const FormatInfo* f = FormatOf(format);
  return f ? f->Bits : 0;
}

int PixelFormatColors(int format) {
  const FormatInfo* f = FormatOf(format);
  return f ? f->Colors : 0;
}

std::string PixelFormatShortName(int format) {
  const FormatInfo* f = FormatOf(format);
  return f ? f->ShortName : "";
}

// The 15-bit format occupies 16 bits in the table, so converting a format to its depth and back
// turns it into pf16bit.
TPixelFormat BitCountToPixelFormat(int bits) {
  switch (bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfDevice;
  }
}

// ---- Raw pixel and row access ----

uint32_t bmpGetPixel32(const TBitmap& bitmap, int x, int y) {
  // 0 is also a possible pixel value, so callers cannot tell a transparent black pixel from a
  // wrong format or a point outside.
  if (bitmap.PixelFormat() != pf32bit || !Inside(bitmap, x, y)) return 0;
  return Load32(bitmap.ScanLine(y) + static_cast<size_t>(x) * 4);
}

uint32_t bmpGetPixelColor32(const TBitmap& bitmap, int x, int y) {
  const uint32_t v = bmpGetPixel32(bitmap, x, y);
  // Alpha and green stay in place while red and blue change places: 0x80112233 becomes 0x80332211.
  return (v & 0xFF00FF00) | SwapRB(v);
}

void bmpSetPixel32(TBitmap& bitmap, int x, int y, uint32_t value) {
  if (bitmap.PixelFormat() != pf32bit || !Inside(bitmap, x, y)) return;
  Store32(bitmap.ScanLine(y) + static_cast<size_t>(x) * 4, value);
}

// The even pixel of each pair is the high nibble: in 0xA5, pixel 0 is 10 and pixel 1 is 5.
uint8_t GetNibblePixel(const uint8_t* row, int i) {
  const uint8_t b = row[i / 2];
  return (i & 1) ? (b & 0x0F) : (b >> 4);
}

void SetNibblePixel(uint8_t* row, int i, uint8_t value) {
  // The neighbouring pixel in the byte is kept, and value is cut to four bits: writing 0x1C to
  // pixel 1 of 0xA5 gives 0xAC.
  uint8_t& b = row[i / 2];
  if (i & 1)
    b = static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
  else
    b = static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
}

TColor GetPixel24(const uint8_t* topRow, int width, int x, int y) {
  // Rows are stored bottom-up, so a lower row has a smaller address. With width 5 the stride is
  // 16, and pixel (2, 1) lies at -16 + 6 = -10 from topRow. The coordinates are not checked.
  const uint8_t* p = topRow - static_cast<ptrdiff_t>(y) * DibRowStride(width, 24) +
                     static_cast<ptrdiff_t>(x) * 3;
  return RGB(p[2], p[1], p[0]);
}

void SetPixel24(uint8_t* topRow, int width, int x, int y, TColor color) {
  // Uses the same bottom-up addressing as GetPixel24, again without bounds checks.
  uint8_t* p = topRow - static_cast<ptrdiff_t>(y) * DibRowStride(width, 24) +
               static_cast<ptrdiff_t>(x) * 3;
  p[0] = GetBValue(color);
  p[1] = GetGValue(color);
  p[2] = GetRValue(color);
}

int64_t AlignedRowBytes(int64_t width, int bits, int alignment) {
  const int64_t a = alignment;
  // The alignment is in bits and must be a power of two for the mask to work. Ten 1-bit pixels
  // aligned to 16 give (10 + 15) & ~15 = 16 bits, or 2 bytes.
  return ((width * bits + a - 1) & ~(a - 1)) / 8;
}

// Rounds each row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words
// or 16 bytes.
int64_t DibRowStride(int64_t width, int bits) { return ((width * bits + 31) / 32) * 4; }

int64_t bmpRowBytes(const TBitmap& bitmap) {
  // A format with table depth 0 gives a row size of 0.
  return DibRowStride(bitmap.Width(), PixelFormatBits(bitmap.PixelFormat()));
}

int64_t GetDibHeaderSize(const BITMAPINFOHEADER& header) {
  if (header.biBitCount <= 8) {
    // A colour count of 0 stands for the full palette: at 8 bits that is 40 + 4 * 256 = 1064
    // bytes, while a count of 2 gives 48.
    const int64_t colors =
        header.biClrUsed != 0 ? int64_t{header.biClrUsed} : int64_t{1} << header.biBitCount;
    return 40 + 4 * colors;
  }
  // The 12 extra bytes are the three colour masks that follow the header with BI_BITFIELDS (3).
  return (header.biCompression & 3) != 0 ? 52 : 40;
}

// ---- Creation and formats ----

void bmpMakeMonochrome(TBitmap& bitmap) {
  // Loading the template replaces the previous contents with a 1 x 1 one-bit image whose palette
  // is black, white.
  TCustomMemoryStream stream;
  stream.SetPointer(kMonochromeTemplate, sizeof(kMonochromeTemplate));
  bitmap.LoadFromStream(stream);
}

std::unique_ptr<TBitmap> NewMonochromeBitmap() {
  auto bitmap = std::make_unique<TBitmap>();
  bmpMakeMonochrome(*bitmap);
  return bitmap;
}

std::unique_ptr<TBitmap> NewBitmap32(int width, int height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(width, height);
  return bitmap;
}

void bmpSetFormatAndSize(TBitmap& bitmap, int width, int height, TPixelFormat format) {
  // The format comes first because the one-bit template resets the size to 1 x 1.
  if (format == pf1bit)
    bmpMakeMonochrome(bitmap);
  else
    bitmap.SetPixelFormat(format);
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
}

void bmpSetFormatSizeFill(TBitmap& bitmap, int width, int height, TColor color,
                          TPixelFormat format) {
  bmpSetFormatAndSize(bitmap, width, height, format);
  bmpFill(bitmap, color);
}

void bmpSetSizeFill(TBitmap& bitmap, int width, int height, TColor color) {
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  bmpFill(bitmap, color);
}

void bmpSetSize32Fill(TBitmap& bitmap, int width, int height, uint32_t value) {
  // Here value is a raw pixel with alpha in the top byte, not a TColor.
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(width, height);
  bmpFillRect32(bitmap, value, Rect(0, 0, width, height));
}

void bmpFill32(TBitmap& bitmap, uint32_t value) {
  // Any other format is converted to pf32bit first, and the size is kept.
  bitmap.SetPixelFormat(pf32bit);
  bmpFillRect32(bitmap, value, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

// The meaning of fill depends on the format: a raw pixel with alpha for pf32bit, a TColor for the
// others. In every format clNone means that no fill is requested.
std::unique_ptr<TBitmap> CreateBitmap(TPixelFormat format, int width, int height, uint32_t fill) {
  auto bitmap = std::make_unique<TBitmap>();
  if (format == pf1bit) {
    bmpSetFormatAndSize(*bitmap, width, height, pf1bit);
    if (fill != clNone) bmpFill(*bitmap, fill);
  } else if (format == pf32bit) {
    if (fill == clNone) {
      bitmap->SetPixelFormat(pf32bit);
      bitmap->SetSize(width, height);
    } else {
      bmpSetSize32Fill(*bitmap, width, height, fill);
    }
  } else {
    if (format != pfDevice) bitmap->SetPixelFormat(format);
    // For these formats the fill is handed over only as the canvas brush colour, set before the
    // size; no explicit fill follows.
    if (fill != clNone) bitmap->Canvas()->Brush.Color = fill;
    bitmap->SetSize(width, height);
  }
  return bitmap;
}

std::unique_ptr<TBitmap> bmpCopyTo24(TBitmap& bitmap) {
  auto copy = std::make_unique<TBitmap>();
  copy->SetPixelFormat(pf24bit);
  copy->SetSize(bitmap.Width(), bitmap.Height());
  // An empty bitmap has nothing to draw, so only the format and size are carried over.
  if (!bitmap.Empty())
    copy->Canvas()->BitBlt(0, 0, bitmap.Width(), bitmap.Height(), *bitmap.Canvas(), 0, 0,
                           cmSrcCopy);
  return copy;
}

void bmpCopyToBlackWhite(const TBitmap& source, TBitmap& dest) {
  dest.Assign(&source);
  const std::vector<TColor> blackWhite = {0x000000, 0xFFFFFF};
  // A bitmap that is already one-bit with this palette needs no conversion.
  if (dest.PixelFormat() == pf1bit && dest.Palette() == blackWhite) return;
  // Paletted copies, including one-bit ones with other colours, are widened to 24 bits first, so
  // the reduction starts from real colours instead of palette indices.
  if (PaletteSizeOf(dest.PixelFormat()) > 0) dest.SetPixelFormat(pf24bit);
  dest.SetPixelFormat(pf1bit);
  dest.SetPalette(blackWhite);
}

// ---- Fills and copies ----

void bmpFillRect(TBitmap& bitmap, TColor color, const TRect& rect) {
  // System colours are resolved to plain RGB before drawing.
  color = ColorToRGB(color);
  TCanvas& canvas = *bitmap.Canvas();
  if (bitmap.PixelFormat() == pf1bit) {
    // One-bit bitmaps are set pixel by pixel, so the rectangle is clipped first to keep the loops
    // within the bitmap.
    const TRect r = ClipToBitmap(rect, bitmap);
    for (int x = r.Left; x < r.Right; ++x)
      for (int y = r.Top; y < r.Bottom; ++y) canvas.SetPixel(x, y, color);
    return;
  }
  SolidBrush(canvas, color);
  canvas.FillRect(rect);
}

void bmpFill(TBitmap& bitmap, TColor color) {
  // The raw value is compared, so a system colour that resolves to black or white takes the
  // general path, where it is resolved.
  if (color == 0x000000 || color == 0xFFFFFF) {
    // Black and white are single byte values when the rows hold them directly; a one-bit
    // palette other than black, white takes the general path.
    const bool mono = bitmap.PixelFormat() == pf1bit && bitmap.PaletteCount() == 2 &&
                      bitmap.PaletteEntry(0) == 0x000000 && bitmap.PaletteEntry(1) == 0xFFFFFF;
    if (mono || bitmap.PixelFormat() == pf24bit) {
      // The fill covers the whole buffer, including the padding at the row ends.
      if (bitmap.Bits())
        std::memset(bitmap.Bits(), color == 0 ? 0x00 : 0xFF,
                    static_cast<size_t>(bitmap.BufferSize()));
      return;
    }
  }
  bmpFillRect(bitmap, color, Rect(0, 0, bitmap.Width(), bitmap.Height()));
}

void bmpFillRect32(TBitmap& bitmap, uint32_t value, const TRect& rect) {
  if (bitmap.PixelFormat() != pf32bit || bitmap.Empty()) return;
  const TRect r = ClipToBitmap(rect, bitmap);
  if (r.IsEmpty()) return;
  // One row is filled pixel by pixel; the others are copies of it.
  const size_t offset = static_cast<size_t>(r.Left) * 4;
  const size_t bytes = static_cast<size_t>(r.Width()) * 4;
  uint8_t* first = bitmap.ScanLine(r.Top) + offset;
  for (size_t i = 0; i < bytes; i += 4) Store32(first + i, value);
  for (int y = r.Top + 1; y < r.Bottom; ++y) std::memcpy(bitmap.ScanLine(y) + offset, first, bytes);
}

void bmpSetAlphaRect(TBitmap& bitmap, const TRect& rect, uint8_t alpha) {
  if (bitmap.PixelFormat() != pf32bit || bitmap.Empty()) return;
  const TRect r = ClipToBitmap(rect, bitmap);
  if (r.IsEmpty()) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    // Pixels are stored as B, G, R, A, so the alpha is byte 3 of each; the colour bytes stay
    // untouched.
    uint8_t* p = bitmap.ScanLine(y) + static_cast<size_t>(r.Left) * 4 + 3;
    for (int x = r.Left; x < r.Right; ++x, p += 4) *p = alpha;
  }
}

void bmpCopyAlphaRect(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x,
                      int y) {
  if (source.PixelFormat() != pf32bit || dest.PixelFormat() != pf32bit) return;
  TCopyBlock b;
  if (!ClipCopy(source, dest, sourceRect, x, y, b)) return;
  // Each row's alpha is read out in full before any is written, so source and destination may
  // overlap within a row.
  std::vector<uint8_t> alpha(static_cast<size_t>(b.w));
  ForEachBlockRow(source, dest, b, [&](const uint8_t* src, uint8_t* dst) {
    src += static_cast<size_t>(b.sx) * 4 + 3;
    dst += static_cast<size_t>(b.dx) * 4 + 3;
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = src[i * 4];
    for (size_t i = 0; i < alpha.size(); ++i) dst[i * 4] = alpha[i];
  });
}

void bmpCopyRect32(const TBitmap& source, TBitmap& dest, const TRect& sourceRect, int x, int y) {
  if (source.PixelFormat() != pf32bit || dest.PixelFormat() != pf32bit) return;
  TCopyBlock b;
  if (!ClipCopy(source, dest, sourceRect, x, y, b)) return;
  ForEachBlockRow(source, dest, b, [&](const uint8_t* src, uint8_t* dst) {
    // memmove is needed because a sideways copy within one bitmap can overlap in the same row.
    std::memmove(dst + static_cast<size_t>(b.dx) * 4, src + static_cast<size_t>(b.sx) * 4,
                 static_cast<size_t>(b.w) * 4);
  });
}

void bmpPut32(const TBitmap& source, TBitmap& dest, int x, int y) {
  bmpCopyRect32(source, dest, Rect(0, 0, source.Width(), source.Height()), x, y);
}

// Compares size and colours only. Alpha and pixel format are ignored, so a pf32bit and a pf24bit
// bitmap with the same colours are equal.
bool bmpEquals(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.Empty()) return true;
  TRowReader24 ra(a), rb(b);
  // Only pixel bytes are compared, since the padding after them may differ.
  const size_t bytes = static_cast<size_t>(a.Width()) * 3;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(ra.Row(y), rb.Row(y), bytes) != 0) return false;
  return true;
}

bool bmpContainsColor(TBitmap& bitmap, TColor color) {
  if (bitmap.Empty()) return false;
  const TColor c = ColorToRGB(color);
  const uint8_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (bitmap.PixelFormat() == pf32bit) {
    // The colour is swapped once into pixel order, so that each pixel needs only its alpha masked
    // off: red 0x0000FF is looked for as 0xFF0000.
    const uint32_t want = SwapRB(c);
    for (int y = 0; y < bitmap.Height(); ++y) {
      const uint8_t* p = bitmap.ScanLine(y);
      for (int x = 0; x < bitmap.Width(); ++x, p += 4)
        if ((Load32(p) & 0xFFFFFF) == want) return true;
    }
    return false;
  }
  TRowReader24 reader(bitmap);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* p = reader.Row(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3)
      if (p[0] == b && p[1] == g && p[2] == r) return true;
  }
  return false;
}

// ---- Palettes and colour lists ----

void bmpSet16ColorPalette(TBitmap& bitmap) {
  std::vector<TColor> entries;
  for (uint32_t rgb : kStandard16PaletteRgb) entries.push_back(RgbToColor(rgb));
  bitmap.SetPalette(std::move(entries));
}

void bmpSetMonoPalette(TBitmap& bitmap) { bitmap.SetPalette({clBlack, clWhite}); }

void bmpSetGrayPalette8(TBitmap& bitmap) {
  // The format is set first so that the 256 greys go to an 8-bit bitmap; bmpSetGrayPalette itself
  // leaves the format alone.
  bitmap.SetPixelFormat(pf8bit);
  bmpSetGrayPalette(bitmap);
}

void bmpSetGrayPalette(TBitmap& bitmap) {
  std::vector<TColor> entries(256);
  // The multiplication repeats the index in all three channels: 128 gives 0x808080.
  for (uint32_t i = 0; i < 256; ++i) entries[i] = i * 0x010101;
  bitmap.SetPalette(std::move(entries));
}

void bmpSetPaletteEntry(TBitmap& bitmap, int index, TColor color) {
  // Formats without a palette, and bitmaps whose palette is empty, are left unchanged.
  if (PaletteSizeOf(bitmap.PixelFormat()) == 0 || bitmap.PaletteCount() == 0) return;
  bitmap.SetPaletteEntry(index, color);
}

void bmpSetPaletteEntries(TBitmap& bitmap, const TColor* colors, int count) {
  for (int i = 0; i < count; ++i) bmpSetPaletteEntry(bitmap, i, colors[i]);
}

void SwapRedBlueArray(uint32_t* items, int count) {
  // Swapping twice restores a plain colour, which CollectColors relies on to return the list in
  // TColor order.
  for (int i = 0; i < count; ++i) items[i] = SwapRB(items[i]);
}

void SwapRedBlueArray(int32_t* items, int count) {
  for (int i = 0; i < count; ++i)
    items[i] = static_cast<int32_t>(SwapRB(static_cast<uint32_t>(items[i])));
}

// With no limit the scan always finishes, so the result carries no information and is dropped.
void bmpCollectColors(TBitmap& bitmap, TListLongint& list) { CollectColors(bitmap, list, -1); }

bool bmpCollectColorsMax(TBitmap& bitmap, TListLongint& list, int maximum) {
  // A negative maximum is raised to 0, because below zero it would mean no limit. With 0, any
  // colour not yet listed gives false.
  return CollectColors(bitmap, list, std::max(maximum, 0));
}
