/*
 * Turns BMP files and in-memory DIBs into TBitmap images and back. Loading from a stream reads the
 * file header, works out where the rows end and passes a DIB of just that length to the in-memory
 * reader. That reader parses the header again and takes one of three paths for the rows: RLE
 * decoding, bit-field conversion or a plain copy. The result is bottom-up rows given to SetImage
 * as the last step, so input rejected earlier leaves the bitmap as it was. Files and DIBs share
 * one header writer, and the bitmap's buffer follows it unchanged.
 */
#include "platform/BmpCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
// RLE data may expand at most this much beyond a floor that any 6000 x 6000 picture fits in.
constexpr int64_t kRleFloorBytes = int64_t(64) << 20;
// The ratio takes over from the floor once the coded data passes 16384 bytes, since 16384 * 4096
// is exactly 64 MiB.
constexpr int64_t kRleMaxRatio = 4096;

[[noreturn]] void Invalid() { throw EInvalidGraphic(SInvalidBitmap); }
// Has the shape TByteReader takes for its error callback, so a read past the end raises the same
// exception as a bad field.
void RaiseInvalid(const char*) { Invalid(); }

// Sizes are held in 64 bits so that negating a stated 32-bit height, or multiplying by it, can't
// overflow.
struct DibHeader {
  uint32_t HeaderSize = 0;
  bool Core = false;
  int64_t Width = 0;
  int64_t Height = 0;  // negative: top-down rows
  int Bits = 0;
  uint32_t Compression = BI_RGB;
  uint32_t SizeImage = 0;
  uint32_t ColorsUsed = 0;
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t MasksEnd = 0;               // offset after the header and any masks that follow it
};

// The stated height and image size of an INFO or later header can be replaced before the
// checks.
struct DibHeaderPatch {
  int32_t Height;
  uint32_t SizeImage;
};

// Reads and checks the header from the start of the reader. On return the sides are within
// TBitmap::MaxSide, the depth and compression fit together, and MasksEnd is where a colour table
// would begin. A width or height of zero is accepted.
DibHeader ParseHeader(TByteReader& r, const DibHeaderPatch* patch = nullptr) {
  DibHeader h;
  h.HeaderSize = r.U32();
  switch (h.HeaderSize) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124: break;
    default: Invalid();
  }
  // The size field itself has been read, hence the 4 less.
  r.Need(h.HeaderSize - 4);
  if (h.HeaderSize == 12) {
    h.Core = true;
    h.Width = r.U16();
    h.Height = r.U16();
    r.U16();  // planes
    h.Bits = r.U16();
    if (h.Bits != 1 && h.Bits != 4 && h.Bits != 8 && h.Bits != 24) Invalid();
    h.MasksEnd = 12;
    return h;
  }
  h.Width = r.I32();
  h.Height = r.I32();
  r.U16();  // planes
  h.Bits = r.U16();
  h.Compression = r.U32();
  h.SizeImage = r.U32();
  r.U32();  // pixels per metre
  r.U32();
  h.ColorsUsed = r.U32();
  r.U32();  // colours important
  // Replaced here, so the range checks below apply to the patched height as well. A core header
  // has already returned and is not patched.
  if (patch != nullptr) {
    h.Height = patch->Height;
    h.SizeImage = patch->SizeImage;
  }
  // The 64-byte OS/2 header has other fields in this place, so no masks are taken from it. The
  // alpha mask exists from size 56 on.
  if (h.HeaderSize >= 52 && h.HeaderSize != 64) {
    h.Masks[0] = r.U32();
    h.Masks[1] = r.U32();
    h.Masks[2] = r.U32();
    if (h.HeaderSize >= 56) h.Masks[3] = r.U32();
  }
  h.MasksEnd = h.HeaderSize;

  switch (h.Bits) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: Invalid();
  }
  switch (h.Compression) {
    case BI_RGB: break;
    case BI_RLE8: if (h.Bits != 8) Invalid(); break;
    case BI_RLE4: if (h.Bits != 4) Invalid(); break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
      if (h.Bits != 16 && h.Bits != 32) Invalid();
      if (h.HeaderSize == 64) Invalid();  // OS/2 Huffman coding
      // With BI_BITFIELDS the three masks end at 40 + 12 = 52, with BI_ALPHABITFIELDS the four end
      // at 56. In longer headers the masks were inside the header and have been read above.
      if (h.HeaderSize == 40) {
        // The masks follow the header.
        r.Seek(40);
        h.Masks[0] = r.U32();
        h.Masks[1] = r.U32();
        h.Masks[2] = r.U32();
        if (h.Compression == BI_ALPHABITFIELDS) h.Masks[3] = r.U32();
        h.MasksEnd = r.Position();
      }
      break;
    default: Invalid();
  }
  // Longer headers have mask fields even for plain RGB rows; clearing them keeps stray values from
  // steering the format choice later.
  if (h.Compression == BI_RGB) std::fill(std::begin(h.Masks), std::end(h.Masks), 0u);
  if (h.Width < 0 || h.Width > TBitmap::MaxSide) Invalid();
  if (h.Height < -TBitmap::MaxSide || h.Height > TBitmap::MaxSide) Invalid();
  // Top-down order is not defined for RLE data, and DecodeRle writes its rows bottom-up.
  if (h.Height < 0 && (h.Compression == BI_RLE8 || h.Compression == BI_RLE4)) Invalid();
  return h;
}

// The zero fill matters to RLE: pixels that a delta or an early end of line skips stay at index 0.
std::vector<uint8_t> NewBuffer(int64_t bytes) {
  if (bytes > TBitmap::MaxBufferBytes) throw EOutOfResources("Out of system resources");
  try {
    return std::vector<uint8_t>(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of system resources");
  }
}

// A colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  uint32_t Mask = 0;
  int Shift = 0;
  uint32_t Max = 0;
  explicit Channel(uint32_t mask) : Mask(mask) {
    if (mask == 0) return;
    // The mask 0x07E0 gives Shift 5 and Max 63. A split mask such as 0xF0F0 first gives 0xF0F; its
    // lowest run is four bits long, so Max becomes 15.
    Shift = std::countr_zero(mask);
    Max = mask >> Shift;
    // Non-contiguous masks are read by their lowest run of bits.
    Max = (Max & (Max + 1)) == 0 ? Max : (uint32_t(1) << std::countr_one(Max)) - 1;
  }
  uint32_t Get(uint32_t pixel) const {
    // A missing channel reads as 0, which also avoids the division by zero below.
    if (Max == 0) return 0;
    const uint32_t v = (pixel >> Shift) & Max;
    // Rounds to nearest: 32 out of 63 gives (32 * 255 + 31) / 63 = 130. The product needs 64 bits
    // because a mask may span the whole pixel.
    return static_cast<uint32_t>((static_cast<uint64_t>(v) * 255 + Max / 2) / Max);
  }
};

// Rows of any bit-field layout into 24 or 32-bit rows (B, G, R[, A]).
void DecodeBitfields(const uint8_t* src, int64_t srcStride, bool topDown, int width, int height,
                     int bits, const uint32_t masks[4], bool alpha, uint8_t* dst,
                     int64_t dstStride) {
  const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
  const int outBytes = alpha ? 4 : 3;
  for (int row = 0; row < height; ++row) {
    // Output rows are bottom-up. For a top-down source of height 3, output rows 0, 1, 2 come from
    // source rows 2, 1, 0.
    const uint8_t* s = src + (topDown ? height - 1 - row : row) * srcStride;
    uint8_t* d = dst + row * dstStride;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = bits == 16 ? GetLE16(s + 2 * x) : GetLE32(s + 4 * x);
      uint8_t* o = d + outBytes * x;
      o[0] = static_cast<uint8_t>(b.Get(p));
      o[1] = static_cast<uint8_t>(g.Get(p));
      o[2] = static_cast<uint8_t>(r.Get(p));
      if (alpha) o[3] = static_cast<uint8_t>(a.Get(p));
    }
  }
}

// Run-length coded rows (8 or 4 bits) into bottom-up index rows.
void DecodeRle(const uint8_t* data, size_t size, int bits, int width, int height, uint8_t* dst,
               int64_t stride) {
  TByteReader r(data, size, SInvalidBitmap, RaiseInvalid);
  // Some writers code the padding pixels of a row too: those are dropped, anything further
  // out is an error.
  const int64_t paddedWidth = stride * 8 / bits;
  int64_t x = 0, y = 0;
  // Writes one index at the current place and moves right. This is where x and y are checked
  // against the buffer, so pixels must not be stored past it.
  auto put = [&](uint32_t index) {
    if (x >= paddedWidth || y >= height) Invalid();
    if (x >= width) {
      ++x;
      return;
    }
    uint8_t* row = dst + y * stride;
    if (bits == 8) {
      row[x] = static_cast<uint8_t>(index);
    } else if (x & 1) {
      // An even x takes the high half of the byte and an odd x the low half; the neighbour's half
      // is kept.
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
    } else {
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
    }
    ++x;
  };
  // The loop has one normal way out, the end-of-bitmap code. Data that stops without it runs into
  // the reader's end check.
  for (;;) {
    const uint8_t count = r.U8();
    const uint8_t value = r.U8();
    if (count > 0) {
      // In 4-bit runs the two halves of the value alternate, high half first: 3 pixels of 0x12 are
      // 1, 2, 1.
      for (int i = 0; i < count; ++i)
        put(bits == 8 ? value : ((i & 1) ? (value & 0x0F) : (value >> 4)));
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return;
      case 2: {  // delta
        x += r.U8();
        y += r.U8();
        // Standing exactly on the limit is allowed, as an end code may follow; a pixel put there
        // is refused.
        if (x > paddedWidth || y > height) Invalid();
        break;
      }
      default: {  // absolute run
        // The value is 3 or more here. Five 4-bit pixels take 3 bytes, and the run is then padded
        // to an even length with one more.
        const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
        const uint8_t* p = r.Bytes(bytes);
        for (int i = 0; i < value; ++i)
          put(bits == 8 ? p[i] : ((i & 1) ? (p[i >> 1] & 0x0F) : (p[i >> 1] >> 4)));
        if (bytes & 1) r.Skip(1);
        break;
      }
    }
  }
}

}  // namespace

namespace {

// A bitsOffset of 0 means that the rows follow the table. Otherwise it counts from data, not from
// the start of a BMP file.
void ReadDibPatched(const uint8_t* data, size_t size, size_t bitsOffset, TBitmap& bitmap,
                    const DibHeaderPatch* patch) {
  TByteReader r(data, size, SInvalidBitmap, RaiseInvalid);
  const DibHeader h = ParseHeader(r, patch);
  const int width = static_cast<int>(h.Width);
  const int height = static_cast<int>(h.Height < 0 ? -h.Height : h.Height);
  const bool topDown = h.Height < 0;

  // The colour table.
  const size_t entrySize = h.Core ? 3 : 4;
  uint32_t tableCount = 0;
  if (h.Bits <= 8) {
    // A count of 0 stands for the full table, for example 16 entries at 4 bits. The cap also keeps
    // the size arithmetic below small.
    tableCount = h.ColorsUsed ? h.ColorsUsed : (1u << h.Bits);
    if (tableCount > 256) Invalid();
  } else if (bitsOffset == 0) {
    // An optional table of deep DIBs is only skipped.
    if (h.ColorsUsed > 256) Invalid();
    tableCount = h.ColorsUsed;
  }
  const size_t tableStart = h.MasksEnd;
  size_t tableEnd = tableStart + tableCount * entrySize;
  if (bitsOffset == 0) {
    bitsOffset = tableEnd;
  } else if (bitsOffset < tableStart) {
    Invalid();
  } else if (bitsOffset < tableEnd) {
    // The rows start inside the stated table: it holds only the entries before them.
    tableCount = static_cast<uint32_t>((bitsOffset - tableStart) / entrySize);
    // With a 40-byte header and rows at 60, a stated 256-entry table shrinks to (60 - 40) / 4 = 5
    // entries.
    tableEnd = tableStart + tableCount * entrySize;
  }
  // Must come before the palette loop and before size - bitsOffset, which would wrap round.
  if (tableEnd > size || bitsOffset > size) Invalid();

  std::vector<TColor> palette;
  if (h.Bits <= 8) {
    // Entries beyond what the depth can index are dropped, though tableEnd has counted them, so
    // the rows are still found after the whole table.
    const uint32_t keep = std::min(tableCount, 1u << h.Bits);
    palette.resize(keep);
    for (uint32_t i = 0; i < keep; ++i) {
      const uint8_t* e = data + tableStart + i * entrySize;
      // Entries are stored blue, green, red; the core form has no fourth byte.
      palette[i] = RGB(e[2], e[1], e[0]);
    }
  }

  const int64_t srcStride = DibStride(width, h.Bits);
  const uint8_t* bits = data + bitsOffset;
  const size_t available = size - bitsOffset;

  TPixelFormat format = pf24bit;
  std::vector<uint8_t> pixels;

  if (h.Compression == BI_RLE8 || h.Compression == BI_RLE4) {
    format = h.Bits == 8 ? pf8bit : pf4bit;
    size_t rleSize = available;
    if (h.SizeImage != 0) rleSize = std::min<size_t>(rleSize, h.SizeImage);
    const int64_t outBytes = srcStride * height;
    // Checked before the allocation, so a few bytes of data can't claim a huge picture.
    if (outBytes > std::max(kRleFloorBytes, kRleMaxRatio * static_cast<int64_t>(rleSize)))
      Invalid();
    pixels = NewBuffer(outBytes);
    if (outBytes > 0) DecodeRle(bits, rleSize, h.Bits, width, height, pixels.data(), srcStride);
  } else {
    const int64_t srcBytes = srcStride * height;
    // The rows must be there in full before a buffer of that size is made.
    if (srcBytes > static_cast<int64_t>(available)) Invalid();

    bool copyRows = true;
    bool alphaOut = false;
    switch (h.Bits) {
      case 1: format = pf1bit; break;
      case 4: format = pf4bit; break;
      case 8: format = pf8bit; break;
      case 24: format = pf24bit; break;
      case 16:
        // Plain 16-bit rows are 5-5-5 by definition. The 5-6-5 layout must be stated by masks, and
        // other layouts are converted.
        if (h.Compression == BI_RGB || (h.Masks[0] == 0x7C00 && h.Masks[1] == 0x03E0 &&
                                        h.Masks[2] == 0x001F && h.Masks[3] == 0)) {
          format = pf15bit;
        } else if (h.Masks[0] == 0xF800 && h.Masks[1] == 0x07E0 && h.Masks[2] == 0x001F &&
                   h.Masks[3] == 0) {
          format = pf16bit;
        } else {
          copyRows = false;
        }
        break;
      case 32:
        if (h.Compression == BI_RGB ||
            (h.Masks[0] == 0x00FF0000 && h.Masks[1] == 0x0000FF00 && h.Masks[2] == 0x000000FF &&
             (h.Masks[3] == 0 || h.Masks[3] == 0xFF000000))) {
          format = pf32bit;
        } else {
          copyRows = false;
        }
        break;
    }
    if (!copyRows) {
      const uint32_t used = h.Masks[0] | h.Masks[1] | h.Masks[2] | h.Masks[3];
      if ((h.Masks[0] | h.Masks[1] | h.Masks[2]) == 0) Invalid();
      // A 16-bit pixel has no bits above 15, so a mask that reaches higher is an error.
      if (h.Bits == 16 && used > 0xFFFF) Invalid();
      alphaOut = h.Masks[3] != 0;
      format = alphaOut ? pf32bit : pf24bit;
      const int64_t dstStride = DibStride(width, alphaOut ? 32 : 24);
      pixels = NewBuffer(dstStride * height);
      DecodeBitfields(bits, srcStride, topDown, width, height, h.Bits, h.Masks, alphaOut,
                      pixels.data(), dstStride);
    } else {
      pixels = NewBuffer(srcBytes);
      if (!topDown) {
        if (srcBytes > 0) std::memcpy(pixels.data(), bits, static_cast<size_t>(srcBytes));
      } else if (srcStride > 0) {
        // Top-down rows are turned over one at a time, because TBitmap keeps the bottom row first.
        for (int row = 0; row < height; ++row)
          std::memcpy(pixels.data() + row * srcStride, bits + (height - 1 - row) * srcStride,
                      static_cast<size_t>(srcStride));
      }
    }
  }
  bitmap.SetImage(width, height, format, std::move(palette), std::move(pixels));
}

}  // namespace

void ReadDib(const uint8_t* data, size_t size, size_t bitsOffset, TBitmap& bitmap) {
  ReadDibPatched(data, size, bitsOffset, bitmap, nullptr);
}

void ReadDib(const uint8_t* data, size_t size, size_t bitsOffset, TBitmap& bitmap,
             int32_t height, uint32_t sizeImage) {
  const DibHeaderPatch patch{height, sizeImage};
  ReadDibPatched(data, size, bitsOffset, bitmap, &patch);
}

std::vector<uint8_t> WriteDibHeader(const TBitmap& bitmap) {
  const TPixelFormat format = bitmap.PixelFormat();
  const int bits = bitmap.BitsPerPixel();
  // Without stated masks a reader takes 16-bit rows as 5-5-5, so 5-6-5 needs BI_BITFIELDS and its
  // 12 mask bytes.
  const uint32_t compression = format == pf16bit ? BI_BITFIELDS : BI_RGB;
  const size_t masksBytes = format == pf16bit ? 12 : 0;
  std::vector<TColor> table;
  if (PaletteSizeOf(format) > 0) {
    table = bitmap.Palette();
    // A palette format without a palette gets a full table of black entries, so the table has
    // bytes in the file.
    if (table.empty()) table.assign(static_cast<size_t>(PaletteSizeOf(format)), 0);
  }
  const int64_t imageBytes = static_cast<int64_t>(bitmap.Stride()) * bitmap.Height();
  std::vector<uint8_t> out(kInfoHeaderSize + masksBytes + table.size() * 4, 0);
  uint8_t* p = out.data();
  PutLE32(p, kInfoHeaderSize);
  PutLE32(p + 4, static_cast<uint32_t>(bitmap.Width()));
  PutLE32(p + 8, static_cast<uint32_t>(bitmap.Height()));
  PutLE16(p + 12, 1);
  PutLE16(p + 14, static_cast<uint16_t>(bits));
  PutLE32(p + 16, compression);
  PutLE32(p + 20, static_cast<uint32_t>(imageBytes));
  PutLE32(p + 32, static_cast<uint32_t>(PaletteSizeOf(format) > 0 ? bitmap.PaletteCount() : 0));
  p += kInfoHeaderSize;
  if (format == pf16bit) {
    PutLE32(p, 0xF800);
    PutLE32(p + 4, 0x07E0);
    PutLE32(p + 8, 0x001F);
    p += 12;
  }
  for (TColor c : table) {
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
    p += 4;
  }
  return out;
}

std::vector<uint8_t> WriteDib(const TBitmap& bitmap) {
  std::vector<uint8_t> out = WriteDibHeader(bitmap);
  const size_t imageBytes = static_cast<size_t>(bitmap.Stride()) * static_cast<size_t>(bitmap.Height());
  if (imageBytes > 0) out.insert(out.end(), bitmap.Bits(), bitmap.Bits() + imageBytes);
  return out;
}

// ---- TBitmap's BMP members ----

void TBitmap::LoadFromDIB(const uint8_t* data, size_t size) { ReadDib(data, size, 0, *this); }

std::vector<uint8_t> TBitmap::SaveToDIB() const { return WriteDib(*this); }

void TBitmap::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t avail = stream.Remaining();
  // 18 bytes are the file header and the size field of the DIB header, both needed to go on.
  if (avail < static_cast<int64_t>(kFileHeaderSize + 4)) Invalid();
  uint8_t head[kFileHeaderSize + 4];
  stream.ReadBuffer(head, sizeof head);
  if (head[0] != 'B' || head[1] != 'M') Invalid();
  const uint32_t fileSize = GetLE32(head + 2);
  const uint32_t offBits = GetLE32(head + 10);
  const uint32_t headerSize = GetLE32(head + 14);
  // A rough range that bounds the read below; ParseHeader then accepts just the known sizes.
  if (headerSize < 12 || headerSize > 124) Invalid();
  const int64_t dibAvail = avail - static_cast<int64_t>(kFileHeaderSize);
  if (offBits != 0 &&
      (offBits < kFileHeaderSize || static_cast<int64_t>(offBits - kFileHeaderSize) > dibAvail))
    Invalid();

  // Read the header and the masks after it, then work out where the rows end.
  const size_t infoBytes = std::min<int64_t>(headerSize + 16, dibAvail);
  std::vector<uint8_t> info(infoBytes);
  std::memcpy(info.data(), head + kFileHeaderSize, 4);
  stream.ReadBuffer(info.data() + 4, static_cast<int64_t>(infoBytes) - 4);
  DibHeader h;
  {
    TByteReader r(info.data(), info.size(), SInvalidBitmap, RaiseInvalid);
    h = ParseHeader(r);
  }
  // From here offsets count from the DIB: an offBits of 54 becomes 40. The value -1 marks an
  // offset to be worked out from the table.
  int64_t bitsStart = offBits != 0 ? offBits - kFileHeaderSize : -1;
  if (bitsStart < 0) {
    uint32_t count = 0;
    if (h.Bits <= 8) count = h.ColorsUsed ? h.ColorsUsed : (1u << h.Bits);
    if (count > 256) Invalid();
    bitsStart = static_cast<int64_t>(h.MasksEnd + count * (h.Core ? 3 : 4));
  }
  int64_t end = 0;
  if (h.Compression == BI_RLE8 || h.Compression == BI_RLE4) {
    // The length of RLE rows can't be computed from the sides, so the stated image size is used,
    // then the stated file size, then everything left.
    end = dibAvail;
    if (h.SizeImage != 0) end = std::min<int64_t>(end, bitsStart + h.SizeImage);
    else if (fileSize > offBits && static_cast<int64_t>(fileSize - kFileHeaderSize) <= dibAvail)
      end = fileSize - kFileHeaderSize;
  } else {
    const int64_t height = h.Height < 0 ? -h.Height : h.Height;
    end = bitsStart + DibStride(h.Width, h.Bits) * height;
  }
  if (end > dibAvail || end < bitsStart) Invalid();
  // A stated file size that covers more (a colour profile after the rows) is consumed too.
  int64_t consumed = end;
  if (fileSize > kFileHeaderSize && static_cast<int64_t>(fileSize - kFileHeaderSize) > end &&
      static_cast<int64_t>(fileSize - kFileHeaderSize) <= dibAvail)
    consumed = fileSize - kFileHeaderSize;

  std::vector<uint8_t> dib;
  try {
    dib.resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of system resources");
  }
  // Goes back over the header bytes read so far, as ReadDib needs the DIB from its first byte.
  stream.SetPosition(start + static_cast<int64_t>(kFileHeaderSize));
  stream.ReadBuffer(dib.data(), end);
  ReadDib(dib.data(), dib.size(), static_cast<size_t>(bitsStart), *this);
  // Leaves the stream just after this picture, so data stored behind it can be read next.
  stream.SetPosition(start + static_cast<int64_t>(kFileHeaderSize) + consumed);
}

void TBitmap::SaveToStream(TStream& stream) {
  const std::vector<uint8_t> header = WriteDibHeader(*this);
  const size_t rows = static_cast<size_t>(Stride()) * static_cast<size_t>(Height());
  uint8_t head[kFileHeaderSize] = {'B', 'M'};
  // A 5 x 3 bitmap of 24 bits has 48 bytes of rows: the size is 14 + 40 + 48 = 102 and the rows
  // start at 54.
  PutLE32(head + 2, static_cast<uint32_t>(kFileHeaderSize + header.size() + rows));
  PutLE32(head + 10, static_cast<uint32_t>(kFileHeaderSize + header.size()));
  stream.WriteBuffer(head, sizeof head);
  stream.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
  if (rows > 0) stream.WriteBuffer(Bits(), static_cast<int64_t>(rows));
}
