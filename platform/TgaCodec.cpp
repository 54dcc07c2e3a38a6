/*
 * Decodes TGA data held in memory and encodes bitmaps back to it. Loading checks the header, reads
 * the colour map, expands run-length packets into a plain pixel array, and then converts that
 * array row by row into a TCodecImage. The caller's bitmap is touched only by the final MoveInto,
 * so data rejected earlier leaves it as it was. Saving builds the complete file in a buffer and
 * hands it to the stream in one write.
 */
#include "platform/TgaCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(TgaMessages::Invalid); }
void RaiseInvalid(const char*) { Invalid(); }

// One stored pixel or map entry of 15/16/24/32 bits as 0xAARRGGBB; alpha 255 unless the value
// carries it.
uint32_t DecodeColor(const uint8_t* p, int bits, bool attribute) {
  switch (bits) {
    case 15:
    case 16: {
      const uint16_t v = GetLE16(p);
      // Repeats the top three bits at the bottom so that the full range is reached: 31 becomes 255
      // and 16 becomes 132, where a plain shift would stop at 248.
      auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
      const uint32_t a = attribute ? ((v & 0x8000) ? 255u : 0u) : 255u;
      return (a << 24) | (five((v >> 10) & 31) << 16) | (five((v >> 5) & 31) << 8) | five(v & 31);
    }
    case 24:
      return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    // Taken for 32 bits only, because the loader rejects other depths before it decodes map
    // entries or pixels.
    default:
      return GetLE32(p);
  }
}

}  // namespace

void LoadTgaFromMemory(const uint8_t* data, size_t size, TBitmap& bitmap, int maxSide) {
  TByteReader in(data, size, TgaMessages::Invalid, RaiseInvalid);
  const int idLength = in.U8();
  const int mapType = in.U8();
  const int type = in.U8();
  const int mapFirst = in.U16();
  const int mapLength = in.U16();
  const int mapBits = in.U8();
  in.Skip(4);  // origin
  const int width = in.U16();
  const int height = in.U16();
  const int bits = in.U8();
  const int descriptor = in.U8();
  const int kind = type & 7;  // 1 colour-mapped, 2 true colour, 3 grey
  const bool rle = (type & 8) != 0;
  // The mask lets through types 1 to 3 and their run-length forms 9 to 11; 0 and 8 pass it but
  // have kind 0.
  if ((type & ~11) != 0 || kind == 0 || mapType > 1) Invalid();
  if (width < 1 || height < 1 || width > maxSide || height > maxSide) Invalid();
  const int attributeBits = descriptor & 15;
  bool indexed = kind == 1, grey = kind == 3;
  if (indexed && (mapType != 1 || (bits != 8 && bits != 16))) Invalid();
  if (kind == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) Invalid();
  if (grey && bits != 8 && bits != 16) Invalid();
  in.Skip(static_cast<size_t>(idLength));

  // The colour map, as 0xAARRGGBB entries.
  std::vector<uint32_t> map;
  bool alpha = false;
  if (mapType == 1) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) Invalid();
    const size_t entryBytes = static_cast<size_t>((mapBits + 7) / 8);
    // A map in a true-colour or grey file is not used, yet its bytes must be consumed so that the
    // pixel data starts at the right place.
    const uint8_t* p = in.Bytes(entryBytes * static_cast<size_t>(mapLength));
    if (indexed) {
      map.resize(static_cast<size_t>(mapLength));
      const bool attribute = mapBits == 16 && attributeBits > 0;
      for (int i = 0; i < mapLength; ++i)
        map[static_cast<size_t>(i)] = DecodeColor(p + entryBytes * static_cast<size_t>(i), mapBits, attribute);
      alpha = mapBits == 32 || attribute;
    }
  }
  if (kind == 2) alpha = bits == 32 || (bits == 16 && attributeBits > 0);
  if (grey) alpha = bits == 16;

  // The stored pixels in file order, bytes per pixel each.
  const size_t bpp = static_cast<size_t>((bits + 7) / 8);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> plain;
  const uint8_t* pixels;
  if (!rle) {
    pixels = in.Bytes(count * bpp);
  } else {
    // Every packet of 1 + bpp bytes or more gives at most 128 pixels.
    if (count > (in.Remaining() / (1 + bpp) + 1) * 128) Invalid();
    // Allocated after the bound above, so the buffer stays in proportion to the input: with 3
    // bytes per pixel and 40 bytes left, at most (40 / 4 + 1) * 128 = 1408 pixels are accepted.
    plain.resize(count * bpp);
    size_t done = 0;
    while (done < count) {
      const uint8_t head = in.U8();
      // The low seven bits hold the length minus one: 0x83 repeats one value for 4 pixels, 0x03 is
      // followed by 4 separate pixels. Packets may run across row ends, and the last one is
      // clipped to the pixels still needed.
      const size_t n = std::min<size_t>((head & 0x7F) + 1u, count - done);
      uint8_t* out = plain.data() + done * bpp;
      if (head & 0x80) {
        const uint8_t* value = in.Bytes(bpp);
        for (size_t i = 0; i < n; ++i) std::memcpy(out + i * bpp, value, bpp);
      } else {
        std::memcpy(out, in.Bytes(n * bpp), n * bpp);
      }
      done += n;
    }
    pixels = plain.data();
  }

  TCodecImage result;
  result.Allocate(width, height, alpha ? pf32bit : pf24bit, maxSide, TgaMessages::Invalid);
  const bool topDown = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  const bool attribute16 = bits == 16 && attributeBits > 0;
  bool anyAlpha = false;
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * bpp;
    // Without the top-down flag the first stored row is the bottom one, so in a picture 10 rows
    // high row 0 goes to row 9.
    uint8_t* dest = result.Row(topDown ? row : height - 1 - row);
    for (int i = 0; i < width; ++i, src += bpp) {
      const int x = rightToLeft ? width - 1 - i : i;
      uint32_t c;
      if (indexed) {
        const size_t index = (bits == 8 ? src[0] : GetLE16(src));
        // Stored indices count from mapFirst. With mapFirst 16 and 240 entries, index 20 reads
        // entry 4, while index 5 lies outside the map and becomes opaque black.
        c = index >= static_cast<size_t>(mapFirst) && index - mapFirst < map.size()
                ? map[index - mapFirst]
                : 0xFF000000u;
      } else if (grey) {
        // The multiplication copies the grey byte into all three channels, 0x80 giving 0x808080.
        // In 16-bit grey the second byte is the alpha.
        c = (bits == 16 ? uint32_t{src[1]} << 24 : 0xFF000000u) | (uint32_t{src[0]} * 0x010101u);
      } else {
        c = DecodeColor(src, bits, attribute16);
      }
      if (alpha) {
        PutLE32(dest + 4 * x, c);
        anyAlpha |= (c >> 24) != 0;
      } else {
        uint8_t* d = dest + 3 * x;
        d[0] = static_cast<uint8_t>(c);
        d[1] = static_cast<uint8_t>(c >> 8);
        d[2] = static_cast<uint8_t>(c >> 16);
      }
    }
  }
  // Reached when every pixel had alpha 0, which would otherwise make the whole picture invisible.
  if (alpha && !anyAlpha) OpaqueIfNoAlpha(result);
  result.MoveInto(bitmap);
}

void SaveTgaToStream(const TBitmap& bitmap, TStream& stream) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // The header stores each side in 16 bits, so a larger one cannot be written.
  if (width < 1 || height < 1 || width > 65535 || height > 65535) Invalid();
  const TPixelFormat format = bitmap.PixelFormat();
  const bool indexed = format == pf1bit || format == pf4bit || format == pf8bit;
  const int bits = format == pf32bit ? 32 : indexed ? 8 : 24;
  uint8_t header[18] = {};
  header[2] = indexed ? 1 : 2;
  std::vector<uint8_t> map;
  if (indexed) {
    const int entries = std::max(1, bitmap.PaletteCount());
    header[1] = 1;
    PutLE16(header + 5, static_cast<uint16_t>(entries));
    header[7] = 24;
    for (int i = 0; i < entries; ++i) {
      const TColor c = bitmap.PaletteEntry(i);
      // TColor keeps red in the lowest byte while the file wants blue, green, red, so 0x0000FF is
      // written as 00 00 FF.
      map.push_back(static_cast<uint8_t>(c >> 16));
      map.push_back(static_cast<uint8_t>(c >> 8));
      map.push_back(static_cast<uint8_t>(c));
    }
  }
  PutLE16(header + 12, static_cast<uint16_t>(width));
  PutLE16(header + 14, static_cast<uint16_t>(height));
  header[16] = static_cast<uint8_t>(bits);
  // 0x20 marks the first row as the top one, matching the loop below, and 8 is the number of alpha
  // bits per pixel.
  header[17] = static_cast<uint8_t>(0x20 | (bits == 32 ? 8 : 0));
  std::vector<uint8_t> out(header, header + 18);
  out.insert(out.end(), map.begin(), map.end());
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bits / 8);
  out.reserve(out.size() + rowBytes * static_cast<size_t>(height));
  // Rows are packed without padding. Copying exactly rowBytes leaves out whatever a bitmap scan
  // line may hold beyond its pixels.
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    if (format == pf32bit || format == pf24bit || format == pf8bit) {
      std::memcpy(row.data(), src, rowBytes);
    } else if (indexed) {
      // Indices packed several to a byte are spread to one byte each, as the 8 bits per pixel in
      // the header require.
      for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>(bitmap.RawPixel(x, y));
    } else {
      for (int x = 0; x < width; ++x) {
        const TColor c = bitmap.PixelColor(x, y);
        uint8_t* d = row.data() + 3 * x;
        d[0] = static_cast<uint8_t>(c >> 16);
        d[1] = static_cast<uint8_t>(c >> 8);
        d[2] = static_cast<uint8_t>(c);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TTGAImage::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadStreamBytes(stream);
  LoadTgaFromMemory(data.data(), data.size(), *this);
}
