/*
 * Reads and writes Photoshop pictures as a bitmap that also carries layers. Loading takes the rest
 * of the stream into memory, checks the header, lets ReadLayers fill Layers from their own
 * section, then decodes the flattened composite and converts it into the bitmap's own pixels.
 * Layer planes are held decoded, one byte per pixel, whatever the depth or packing in the file, so
 * GetLayerPixels and GetLayerBitmap can interleave them directly and SaveToStream writes them raw.
 * AddLayer builds new layers in the same form, and they reach a file at the next save.
 */
#include "document/psdimage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"

namespace {

// Limits the picture's own width and height; 6000 is already refused. Layers have their own,
// larger limit because they may reach beyond the picture.
constexpr int kMaxSide = 5999;
constexpr int kMaxChannels = 56;
// Layer planes are capped so that a small file cannot ask for gigabytes.
constexpr int64_t kMaxLayerSide = 30000;
// 268,435,456 bytes, tested per layer against width * height * channels. The side limit alone
// would not do: 30000 x 30000 is 900,000,000 bytes for a single channel.
constexpr int64_t kMaxLayerBytes = int64_t(1) << 28;

[[noreturn]] void Invalid() { throw EInvalidGraphic(PsdMessages::InvalidStreamFormat); }

// Rounds half away from zero, as the Windows routine does.
int64_t MulDiv(int64_t a, int64_t b, int64_t d) {
  // d must be positive. The half is added away from zero before the truncating division: 5 * 1 / 2
  // gives (5 + 1) / 2 = 3, and -5 gives (-5 - 1) / 2 = -3.
  const int64_t p = a * b;
  return p >= 0 ? (p + d / 2) / d : (p - d / 2) / d;
}

// Saturates instead of wrapping: a plain cast would turn 256 into 0 and -1 into 255.
uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// The format is big-endian; taking the bytes by shifts gives that order on any host.
void PutBE16(TStream& s, uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  s.WriteBuffer(b, 2);
}
void PutBE32(TStream& s, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  s.WriteBuffer(b, 4);
}

// Decodes `rows` rows of `rowBytes` from the reader: PackBits with the given byte counts, or
// raw.
void ReadPlaneRows(TByteReader& in, bool packed, const uint16_t* counts, int rows, size_t rowBytes,
                   uint8_t* out) {
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * rowBytes;
    if (packed) {
      // counts is read only when packed is set; the callers pass nullptr or an empty table's data
      // for raw rows.
      const size_t n = counts[y];
      // The reader moves on by the full n bytes even when Decode stops early, so the next row
      // still starts at its own data.
      const size_t got = TPackbitsRLE::Decode(in.Bytes(n), n, row, rowBytes);
      // A row that decodes too short is completed with zeros, which keeps old or undefined bytes
      // out of the plane.
      std::fill(row + got, row + rowBytes, 0);
    } else {
      std::memcpy(row, in.Bytes(rowBytes), rowBytes);
    }
  }
}

std::vector<uint16_t> ReadCounts(TByteReader& in, size_t count) {
  // Checked before the vector is made, so a count that the data cannot back does not cause an
  // allocation.
  in.Need(count * 2);
  std::vector<uint16_t> counts(count);
  for (size_t i = 0; i < count; ++i) counts[i] = in.U16BE();
  return counts;
}

}  // namespace

// ---- TPackbitsRLE ----

size_t TPackbitsRLE::Decode(const uint8_t* data, size_t size, uint8_t* out, size_t outSize) {
  // i walks the input and o the output; the loop ends when either is used up. The bytes 02 0A 0B
  // 0C FE 07 give 0A 0B 0C from the literal run and 07 07 07 from the repeat, since FE is -2 and 1
  // - (-2) = 3.
  size_t i = 0, o = 0;
  while (i < size && o < outSize) {
    const int c = static_cast<int8_t>(data[i++]);
    if (c >= 0) {
      // The copy is cut to what both buffers still hold. i then advances by the full run length,
      // so a truncated run pushes it past size and ends the loop.
      const size_t n = std::min<size_t>({static_cast<size_t>(c) + 1, size - i, outSize - o});
      std::memcpy(out + o, data + i, n);
      o += n;
      i += static_cast<size_t>(c) + 1;
    } else if (c != -128) {
      // A repeat code as the last byte has no value to repeat. The code -128 matches neither
      // branch and is skipped without output.
      if (i >= size) break;
      const size_t n = std::min<size_t>(static_cast<size_t>(1 - c), outSize - o);
      std::memset(out + o, data[i++], n);
      o += n;
    }
  }
  // May be less than outSize; ReadPlaneRows relies on this to know where to fill.
  return o;
}

// ---- TPSDLayer ----

TPSDLayer::TPSDLayer() : ExtraData(std::make_unique<TMemoryStream>()) {}
TPSDLayer::~TPSDLayer() = default;

// Finds the name in the raw extra data: two blocks, each led by a four-byte length, are stepped
// over, then comes a length byte and the characters. Data that ends too early gives an empty
// string.
std::string TPSDLayer::Name() const {
  const uint8_t* p = ExtraData->Memory();
  const size_t size = static_cast<size_t>(ExtraData->Size());
  size_t at = 0;
  for (int block = 0; block < 2; ++block) {
    if (at + 4 > size) return {};
    const uint32_t n = (uint32_t{p[at]} << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
    // Compared by subtraction, which cannot underflow because at + 4 <= size was just checked;
    // adding n to at first could pass the end unnoticed where size_t is 32 bits.
    if (n > size - at - 4) return {};
    at += 4 + n;
  }
  if (at >= size) return {};
  // A length byte larger than the remaining data is cut, so the name may come out shortened.
  const size_t length = std::min<size_t>(p[at], size - at - 1);
  return std::string(reinterpret_cast<const char*>(p + at + 1), length);
}

// ---- TPSDImage ----

TPSDImage::TPSDImage() = default;
TPSDImage::~TPSDImage() = default;

void TPSDImage::Assign(const TPersistent* source) {
  TBitmap::Assign(source);
  // Only the size fields follow the new pixels. Channels, Depth and Mode keep their values until
  // the next load or save sets them.
  if (dynamic_cast<const TBitmap*>(source) != nullptr) {
    Header.Width = static_cast<uint32_t>(Width());
    Header.Height = static_cast<uint32_t>(Height());
  }
}

// Works in two passes because the file holds the records of all layers first and their channel
// data afterwards, in the same order. The reader covers the section alone, so end and the
// positions count from the section's start.
void TPSDImage::ReadLayers(TByteReader& in, size_t end, int depth) {
  const size_t sample = depth == 16 ? 2 : 1;
  const uint32_t infoLength = in.U32BE();
  if (infoLength == 0) return;
  if (infoLength > end - in.Position()) Invalid();
  // The count is signed and a negative one still means that many layers: FFFD is -3 and gives 3.
  // Widening to 32 bits before abs keeps -32768 valid.
  const int32_t rawCount = static_cast<int16_t>(in.U16BE());
  const int32_t count = std::abs(rawCount);
  for (int32_t i = 0; i < count && in.Position() < end; ++i) {
    auto layer = std::make_unique<TPSDLayer>();
    layer->Top = static_cast<int32_t>(in.U32BE());
    layer->Left = static_cast<int32_t>(in.U32BE());
    layer->Bottom = static_cast<int32_t>(in.U32BE());
    layer->Right = static_cast<int32_t>(in.U32BE());
    // Computed in 64 bits, because the difference of two extreme 32-bit edges would overflow.
    // Empty layers pass; the second pass gives them an empty plane per channel.
    const int64_t w = int64_t{layer->Right} - layer->Left;
    const int64_t h = int64_t{layer->Bottom} - layer->Top;
    if (w < 0 || h < 0 || w > kMaxLayerSide || h > kMaxLayerSide) Invalid();
    layer->ChannelCount = static_cast<int16_t>(in.U16BE());
    if (layer->ChannelCount < 0 || layer->ChannelCount > kMaxChannels) Invalid();
    if (w * h * layer->ChannelCount > kMaxLayerBytes) Invalid();
    for (int c = 0; c < layer->ChannelCount; ++c) {
      // Read as signed: FFFF becomes -1, the id that GetLayerPixels takes as alpha.
      layer->ChannelIds.Add(static_cast<int16_t>(in.U16BE()));
      layer->ChannelLengths.Add(static_cast<int32_t>(in.U32BE()));
    }
    if (std::memcmp(in.Bytes(4), "8BIM", 4) != 0) Invalid();
    layer->BlendMode.assign(reinterpret_cast<const char*>(in.Bytes(4)), 4);
    layer->Opacity = in.U8();
    layer->Clipping = in.U8();
    layer->Flags = in.U8();
    in.U8();
    const uint32_t extra = in.U32BE();
    if (extra > end - in.Position()) Invalid();
    // Kept as raw bytes, so that Name can search it and SaveToStream can write it back unchanged.
    layer->ExtraData->WriteBuffer(in.Bytes(extra), extra);
    Layers.push_back(std::move(layer));
  }
  for (auto& layer : Layers) {
    const size_t w = static_cast<size_t>(layer->Width()), h = static_cast<size_t>(layer->Height());
    for (int c = 0; c < layer->ChannelLengths.Count(); ++c) {
      auto plane = std::make_unique<TMemoryStream>();
      // Taken as unsigned, so a stored negative length becomes a huge one and fails the check
      // below.
      const uint32_t length = static_cast<uint32_t>(layer->ChannelLengths.Get(c));
      const size_t start = in.Position();
      if (length > end - start) Invalid();
      if (w > 0 && h > 0) {
        // The plane may not claim more than PackBits can make of its bytes.
        const size_t available = length == 0 ? end - start : length;
        // Two PackBits bytes make at most 128, hence the factor 64. A 100 x 100 plane of 8-bit
        // samples passes with 155 bytes, as (155 + 2) * 64 = 10048, but not with 154, which allow
        // 9984.
        if (w * h * sample > (available + 2) * 64) Invalid();
        // One byte per pixel also for 16-bit files, as only the high bytes are kept.
        plane->SetSize(static_cast<int64_t>(w * h));
        TByteReader channel(in.Here(), available);
        const uint16_t compression = channel.U16BE();
        const bool packed = compression == 1;
        std::vector<uint16_t> counts;
        if (packed) counts = ReadCounts(channel, h);
        if (sample == 1) {
          ReadPlaneRows(channel, packed, counts.data(), static_cast<int>(h), w, plane->Memory());
        } else {
          // 16-bit samples: the high byte of each.
          std::vector<uint8_t> wide(w * h * sample);
          ReadPlaneRows(channel, packed, counts.data(), static_cast<int>(h), w * sample, wide.data());
          for (size_t i = 0; i < w * h; ++i) plane->Memory()[i] = wide[i * sample];
        }
        // Without a stated length, the next channel starts where decoding stopped.
        if (length == 0) in.Skip(channel.Position());
      }
      // Goes to the stated end whatever was consumed, so unread bytes, and the data of an empty
      // layer, do not shift the next channel.
      if (length != 0) in.Seek(start + length);
      layer->ChannelData.push_back(std::move(plane));
    }
  }
}

void TPSDImage::LoadFromStream(TStream& stream) {
  // The whole rest of the stream is consumed, including bytes that follow the picture.
  const int64_t size = stream.Remaining();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, size)));
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TByteReader in(bytes.data(), bytes.size());

  TPSDHeader header;
  std::memcpy(header.Signature, in.Bytes(4), 4);
  if (std::memcmp(header.Signature, "8BPS", 4) != 0) Invalid();
  header.Version = in.U16BE();
  std::memcpy(header.Reserved, in.Bytes(6), 6);
  header.Channels = in.U16BE();
  header.Height = in.U32BE();
  header.Width = in.U32BE();
  header.Depth = in.U16BE();
  header.Mode = in.U16BE();
  const int mode = header.Mode, depth = header.Depth;
  const int channels = header.Channels;
  if (header.Version != 1 || header.Width == 0 || header.Height == 0) Invalid();
  if (header.Width > kMaxSide || header.Height > kMaxSide) throw EInvalidGraphic(SInvalidImage);
  // These modes have one plane whose samples become the bitmap's pixels, through a palette. The
  // colour modes are RGB (3), CMYK (4) and Lab (9); they combine three or four planes.
  const bool single = mode == 0 || mode == 1 || mode == 2 || mode == 8;
  const bool colour = mode == 3 || mode == 4 || mode == 9;
  if (!single && !colour) Invalid();
  // One bit per pixel goes with mode 0 alone; the other modes need 8 or 16.
  if (mode == 0 ? depth != 1 : (depth != 8 && depth != 16)) Invalid();
  const int needChannels = mode == 4 ? 4 : colour ? 3 : 1;
  if (channels < needChannels || channels > kMaxChannels) Invalid();
  const int width = static_cast<int>(header.Width), height = static_cast<int>(header.Height);

  // Colour-mode data: the palette of indexed images.
  const uint32_t colourLength = in.U32BE();
  in.Need(colourLength);
  std::array<std::array<uint8_t, 256>, 3> colourData{};
  // The table is stored by component: 256 reds, then greens, then blues. Byte 300 lands in
  // colourData[1][44]. A shorter table leaves the remaining entries 0.
  for (size_t i = 0; i < std::min<size_t>(colourLength, 768); ++i)
    colourData[i / 256][i % 256] = in.Here()[i];
  in.Skip(colourLength);
  in.Skip(in.U32BE());  // image resources

  Layers.clear();
  const uint32_t sectionLength = in.U32BE();
  in.Need(sectionLength);
  // Fixed before the layers are read, so that the composite is found no matter how much of the
  // section ReadLayers used.
  const size_t sectionEnd = in.Position() + sectionLength;
  if (sectionLength >= 4) {
    // The layers are read within the section alone.
    TByteReader section(in.Here(), sectionLength);
    ReadLayers(section, sectionLength, depth);
  }
  in.Seek(sectionEnd);

  const bool packed = in.U16BE() == 1;
  // RGB takes a fourth channel as alpha when there is one; further channels are not decoded.
  const int planes = single ? 1 : std::min(channels, mode == 3 ? 4 : needChannels);
  // Rounded up to whole bytes: 10 pixels take 2 bytes at depth 1 and 20 bytes at depth 16.
  const size_t rowBytes = (static_cast<size_t>(width) * depth + 7) / 8;
  std::vector<uint16_t> counts;
  // The table covers all channels, also those not decoded, and has to be read in full to reach the
  // first row of pixels.
  if (packed) counts = ReadCounts(in, static_cast<size_t>(height) * channels);
  // Check the data is there before making room for it (PackBits makes at most 64 times its
  // bytes).
  const size_t total = rowBytes * height * planes;
  if (packed) {
    size_t sum = 0;
    for (size_t i = 0; i < static_cast<size_t>(height) * planes; ++i) sum += counts[i];
    in.Need(sum);
    if (total > sum * 64 + static_cast<size_t>(height) * planes) Invalid();
  } else {
    in.Need(total);
  }
  std::vector<uint8_t> data(total);
  for (int p = 0; p < planes; ++p)
    ReadPlaneRows(in, packed, packed ? counts.data() + static_cast<size_t>(p) * height : nullptr,
                  height, rowBytes, data.data() + rowBytes * height * p);

  // The high byte of a 16-bit sample comes first.
  const size_t step = depth == 16 ? 2 : 1;
  auto plane = [&](int p, int y) { return data.data() + rowBytes * (static_cast<size_t>(p) * height + y); };
  TPixelFormat format = pf24bit;
  std::vector<TColor> palette;
  if (mode == 0) {
    format = pf1bit;
    // A 0 bit is white and a 1 bit black in this mode.
    palette = {0xFFFFFF, 0x000000};
  } else if (single) {
    format = pf8bit;
    palette.resize(256);
    // Indexed images take the file's colours; the other modes get a grey ramp in which index i is
    // the grey level i.
    for (int i = 0; i < 256; ++i)
      palette[i] = mode == 2 ? TColor(colourData[0][i] | (colourData[1][i] << 8) |
                                      (colourData[2][i] << 16))
                             : TColor(i * 0x010101);
  } else if (mode == 3 && channels > 3) {
    format = pf32bit;
  }
  // Every byte is read: the pixels go straight into this bitmap.
  TBitmap* image = this;
  TBitmap::Assign(nullptr);
  image->SetPixelFormat(format);
  if (!palette.empty()) image->SetPalette(palette);
  image->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = image->ScanLine(y);
    if (single) {
      const uint8_t* src = plane(0, y);
      // For 16-bit samples only the high byte is kept. Otherwise the row is copied whole, which
      // also serves packed 1-bit rows.
      if (depth == 16)
        for (int x = 0; x < width; ++x) out[x] = src[2 * x];
      else
        std::memcpy(out, src, rowBytes);
      continue;
    }
    const uint8_t* p0 = plane(0, y);
    const uint8_t* p1 = plane(1, y);
    const uint8_t* p2 = plane(2, y);
    if (mode == 3) {
      const int bpp = format == pf32bit ? 4 : 3;
      const uint8_t* p3 = bpp == 4 ? plane(3, y) : nullptr;
      for (int x = 0; x < width; ++x, out += bpp) {
        const size_t i = x * step;
        // The planes come as red, green, blue, while the bitmap holds blue first, hence the
        // reversed order.
        out[0] = p2[i];
        out[1] = p1[i];
        out[2] = p0[i];
        if (p3) out[3] = p3[i];
      }
    } else if (mode == 4) {
      const uint8_t* p3 = plane(3, y);
      for (int x = 0; x < width; ++x, out += 3) {
        if (depth == 16) {
          // CMYK samples are stored inverted, 65535 meaning no ink, so this yields the amount of
          // ink. With full cyan and no black, v + k - v * k / 65535 is 65535, its high byte 255,
          // and red becomes 0.
          auto s = [&](const uint8_t* q) { return 65535 - ((q[2 * x] << 8) | q[2 * x + 1]); };
          const int64_t c = s(p0), m = s(p1), ye = s(p2), k = s(p3);
          auto ch = [&](int64_t v) { return Clamp255(255 - ((v + k - MulDiv(v, k, 65535)) >> 8)); };
          out[2] = ch(c);
          out[1] = ch(m);
          out[0] = ch(ye);
        } else {
          const int64_t c = 255 - p0[x], m = 255 - p1[x], ye = 255 - p2[x], k = 255 - p3[x];
          // Equals (255 - v) * (255 - k) / 255. Stored cyan 127 and black 155 give v = 128 and k =
          // 100: 50 - 128 - 100 + 255 = 77.
          auto ch = [&](int64_t v) { return Clamp255(MulDiv(v, k, 255) - v - k + 255); };
          out[2] = ch(c);
          out[1] = ch(m);
          out[0] = ch(ye);
        }
      }
    } else {
      for (int x = 0; x < width; ++x, out += 3) {
        const size_t i = x * step;
        // Scales the lightness byte to 0..100; a and b are stored with an offset of 128 and become
        // -128..127.
        const double l = p0[i] / 2.55;
        const double a = static_cast<int8_t>(p1[i] - 128), b = static_cast<int8_t>(p2[i] - 128);
        double X, Y, Z;
        // Lab uses a straight line near black and a cube above it. The limit is where both meet,
        // so there is no visible step between dark tones.
        if (l < 7.9996) {
          Y = l / 903.3;
          X = Y + a / 3893.5;
          Z = Y - b / 1557.4;
        } else {
          const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
          X = fx * fx * fx;
          Y = fy * fy * fy;
          Z = fz * fz * fz;
        }
        // X, Y and Z are relative to white. The bytes 255, 128, 128 give l = 100 and X = Y = Z =
        // 1, and as each row of factors sums to about 1, all three channels become 255. Strong
        // colours can fall outside 0..1, hence the clamp.
        out[0] = Clamp255(Round((0.099 * X - 0.198 * Y + 1.099 * Z) * 255));
        out[1] = Clamp255(Round((-0.952 * X + 1.893 * Y + 0.059 * Z) * 255));
        out[2] = Clamp255(Round((2.998 * X - 1.458 * Y - 0.541 * Z) * 255));
      }
    }
  }
  // Set after the pixels are in place, so an exception further up leaves the previous Header and
  // ColorData.
  Header = header;
  ColorData = colourData;
  Changed();
}

// The file is built in memory and handed to the stream in one write at the end, so a failure while
// building leaves the stream untouched.
void TPSDImage::SaveToStream(TStream& stream) {
  // The source: 8, 24 and 32 bits as they are; 1 and 4 bits as 8-bit indices with their
  // palette; any other format as 24 bits.
  TBitmap source;
  source.Assign(this);
  const TPixelFormat format = PixelFormat();
  if (format == pf1bit || format == pf4bit) {
    std::vector<TColor> palette = Palette();
    // Filled up with black, as an 8-bit palette has 256 entries and the source has at most 16.
    palette.resize(256, 0);
    TBitmap wide;
    wide.SetPixelFormat(pf8bit);
    wide.SetPalette(palette);
    wide.SetSize(Width(), Height());
    for (int y = 0; y < Height(); ++y) {
      const uint8_t* in = ScanLine(y);
      uint8_t* out = wide.ScanLine(y);
      // The leftmost pixel sits in the highest bit: x = 10 is byte 1 shifted right by 5.
      for (int x = 0; x < Width(); ++x)
        out[x] = format == pf1bit ? (in[x / 8] >> (7 - x % 8)) & 1 : GetNibblePixel(in, x);
    }
    source.Assign(&wide);
  } else if (format != pf8bit && format != pf24bit && format != pf32bit) {
    source.SetPixelFormat(pf24bit);
  }
  const TPixelFormat f = source.PixelFormat();
  const int w = source.Width(), h = source.Height();
  const int channels = f == pf8bit ? 1 : f == pf32bit ? 4 : 3;
  TMemoryStream out;
  out.WriteBytes("8BPS");
  PutBE16(out, 1);
  const uint8_t reserved[6] = {};
  out.WriteBuffer(reserved, 6);
  PutBE16(out, static_cast<uint16_t>(channels));
  PutBE32(out, static_cast<uint32_t>(h));
  PutBE32(out, static_cast<uint32_t>(w));
  PutBE16(out, 8);
  // An 8-bit bitmap goes out as indexed, so a picture loaded as greyscale is saved with its grey
  // ramp as the palette.
  PutBE16(out, f == pf8bit ? 2 : 3);
  if (f == pf8bit) {
    // Cleared first: the table in the file has a fixed 768 bytes, and entries beyond the bitmap's
    // palette must be 0.
    ColorData = {};
    for (int i = 0; i < std::min(256, source.PaletteCount()); ++i) {
      const TColor c = source.PaletteEntry(i);
      ColorData[0][i] = GetRValue(c);
      ColorData[1][i] = GetGValue(c);
      ColorData[2][i] = GetBValue(c);
    }
    PutBE32(out, 768);
    for (const auto& plane : ColorData) out.WriteBuffer(plane.data(), 256);
  } else {
    PutBE32(out, 0);
  }
  PutBE32(out, 0);  // image resources

  if (Layers.empty()) {
    PutBE32(out, 0);
  } else {
    TMemoryStream info;
    PutBE32(info, 0);  // patched: the length of the info, its own field included
    // A negative count says the composite's fourth channel is its transparency.
    const int count = static_cast<int>(Layers.size());
    // Two layers over a 32-bit composite are written as FFFE; ReadLayers takes the absolute value.
    PutBE16(info, static_cast<uint16_t>(f == pf32bit ? -count : count));
    for (const auto& layer : Layers) {
      PutBE32(info, static_cast<uint32_t>(layer->Top));
      PutBE32(info, static_cast<uint32_t>(layer->Left));
      PutBE32(info, static_cast<uint32_t>(layer->Bottom));
      PutBE32(info, static_cast<uint32_t>(layer->Right));
      PutBE16(info, static_cast<uint16_t>(layer->ChannelIds.Count()));
      for (int c = 0; c < layer->ChannelIds.Count(); ++c) {
        PutBE16(info, static_cast<uint16_t>(layer->ChannelIds.Get(c)));
        PutBE32(info, static_cast<uint32_t>(layer->ChannelLengths.Get(c)));
      }
      info.WriteBytes("8BIM");
      std::string blend = layer->BlendMode;
      // The field is exactly four bytes wide; a shorter mode would shift the rest of the record.
      blend.resize(4, ' ');
      info.WriteBytes(blend);
      const uint8_t flags[4] = {layer->Opacity, layer->Clipping, layer->Flags, 0};
      info.WriteBuffer(flags, 4);
      PutBE32(info, static_cast<uint32_t>(layer->ExtraData->Size()));
      info.WriteBuffer(layer->ExtraData->Memory(), layer->ExtraData->Size());
    }
    for (const auto& layer : Layers)
      for (const auto& plane : layer->ChannelData) {
        PutBE16(info, 0);
        info.WriteBuffer(plane->Memory(), plane->Size());
      }
    // Pads to an even length; this must come before the size is taken for the patch.
    if (info.Size() % 2 != 0) info.WriteU8(0);
    const uint32_t a = static_cast<uint32_t>(info.Size());
    const uint8_t be[4] = {static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(a >> 16),
                           static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)};
    std::memcpy(info.Memory(), be, 4);
    // The 8 stands for the two zero fields that follow the info and belong to the section as well.
    PutBE32(out, a + 8);
    out.WriteBuffer(info.Memory(), info.Size());
    PutBE32(out, 0);  // global layer mask
    PutBE32(out, 0);
  }

  PutBE16(out, 0);  // raw composite
  std::vector<uint8_t> row(static_cast<size_t>(w));
  if (f == pf8bit) {
    for (int y = 0; y < h; ++y) out.WriteBuffer(source.ScanLine(y), w);
  } else {
    const int bpp = f == pf32bit ? 4 : 3;
    // Channels are written red, green, blue, alpha; the table gives the byte of each within a
    // pixel stored blue first.
    static constexpr int kByteOfChannel[4] = {2, 1, 0, 3};
    for (int c = 0; c < channels; ++c)
      for (int y = 0; y < h; ++y) {
        const uint8_t* in = source.ScanLine(y) + kByteOfChannel[c];
        for (int x = 0; x < w; ++x) row[x] = in[x * bpp];
        out.WriteBuffer(row.data(), w);
      }
  }
  // The header now describes what was written: a picture loaded at 16 bits has Depth 8 after a
  // save.
  Header.Channels = static_cast<uint16_t>(channels);
  Header.Width = static_cast<uint32_t>(w);
  Header.Height = static_cast<uint32_t>(h);
  Header.Depth = 8;
  Header.Mode = f == pf8bit ? 2 : 3;
  stream.WriteBuffer(out.Memory(), out.Size());
}

void TPSDImage::GetLayerPixels(int index, TBitmap& bitmap) const {
  bitmap.Assign(nullptr);
  // This format is the sign of failure: each early return leaves it in place, and GetLayerBitmap
  // tests for it. Success sets pf24bit or pf32bit.
  bitmap.SetPixelFormat(pfDevice);
  if (index < 0 || index >= static_cast<int>(Layers.size())) return;
  const TPSDLayer& layer = *Layers[static_cast<size_t>(index)];
  const TMemoryStream* planes[4] = {};  // red, green, blue, alpha
  for (int c = 0; c < layer.ChannelIds.Count() && c < static_cast<int>(layer.ChannelData.size());
       ++c) {
    const int id = layer.ChannelIds.Get(c);
    // Planes are found by id, not by position, and channels with other ids are passed over.
    if (id >= 0 && id <= 2) planes[id] = layer.ChannelData[static_cast<size_t>(c)].get();
    if (id == -1) planes[3] = layer.ChannelData[static_cast<size_t>(c)].get();
  }
  const int count = layer.ChannelIds.Count();
  if (count < 2) return;
  // Two channels are taken as grey with alpha, so the one colour plane serves for red, green and
  // blue.
  if (count == 2) planes[1] = planes[2] = planes[0];
  // Exactly three channels mean a layer without alpha; any other count must include one.
  if (!planes[0] || !planes[1] || !planes[2] || (count != 3 && !planes[3])) return;
  const int w = layer.Width(), h = layer.Height();
  const bool alpha = count != 3;
  bitmap.SetPixelFormat(alpha ? pf32bit : pf24bit);
  bitmap.SetSize(w, h);
  const int bpp = alpha ? 4 : 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = bitmap.ScanLine(y);
    const size_t at = static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, out += bpp) {
      out[0] = planes[2]->Memory()[at + x];
      out[1] = planes[1]->Memory()[at + x];
      out[2] = planes[0]->Memory()[at + x];
      if (alpha) out[3] = planes[3]->Memory()[at + x];
    }
  }
}

void TPSDImage::GetLayerBitmap(int index, TBitmap& bitmap) const {
  TBitmap own;
  GetLayerPixels(index, own);
  // Past this check the index is known to be valid, which the access to Layers below depends on.
  if (own.PixelFormat() != pf24bit && own.PixelFormat() != pf32bit) {
    bitmap.Assign(nullptr);
    return;
  }
  const TPSDLayer& layer = *Layers[static_cast<size_t>(index)];
  const int bpp = own.PixelFormat() == pf32bit ? 4 : 3;
  bitmap.SetPixelFormat(own.PixelFormat());
  bitmap.SetSize(Width(), Height());
  // What the layer does not cover stays 0: transparent black with alpha, plain black without.
  if (bitmap.Bits()) std::memset(bitmap.Bits(), 0, static_cast<size_t>(bitmap.BufferSize()));
  const int64_t left = layer.Left, top = layer.Top;
  // x0 and x1 bound the visible columns in the layer's own coordinates. A layer 50 wide at left =
  // -10 in a picture 30 wide gives x0 = 10 and x1 = 40, so 30 pixels are copied to column 0.
  // 64-bit edges keep the negation from overflowing.
  const int x0 = static_cast<int>(std::max<int64_t>(0, -left));
  const int x1 = static_cast<int>(std::min<int64_t>(own.Width(), Width() - left));
  // Rows are clipped the same way. A layer entirely beside the picture has x1 <= x0 and copies
  // nothing; without that test the negative width would turn into a huge size.
  for (int y = static_cast<int>(std::max<int64_t>(0, -top)); y < own.Height() && top + y < Height(); ++y)
    if (x1 > x0)
      std::memcpy(bitmap.ScanLine(static_cast<int>(top + y)) + static_cast<size_t>(left + x0) * bpp,
                  own.ScanLine(y) + static_cast<size_t>(x0) * bpp,
                  static_cast<size_t>(x1 - x0) * bpp);
}

void TPSDImage::AddLayer(const TBitmap& bitmap, const TBitmap* mask, int top, int left) {
  TBitmap source;
  source.Assign(&bitmap);
  const bool hasMask = mask != nullptr && !mask->Empty();
  // The mask counts only for bitmaps without alpha of their own. A set mask bit makes the pixel
  // transparent, a clear one opaque, and columns beyond the mask are opaque.
  if (hasMask && source.PixelFormat() != pf32bit) {
    TBitmap mono;
    bmpCopyToBlackWhite(*mask, mono);
    source.SetPixelFormat(pf24bit);
    source.SetPixelFormat(pf32bit);
    for (int y = 0; y < source.Height() && y < mono.Height(); ++y) {
      uint8_t* row = source.ScanLine(y);
      const uint8_t* m = mono.ScanLine(y);
      for (int x = 0; x < source.Width(); ++x)
        row[4 * x + 3] = x < mono.Width() && ((m[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
  } else if (source.PixelFormat() != pf32bit) {
    source.SetPixelFormat(pf24bit);
  }
  auto layer = std::make_unique<TPSDLayer>();
  layer->Top = top;
  layer->Left = left;
  // Right and Bottom lie one past the last pixel, so that their differences to Left and Top are
  // the size.
  layer->Right = left + source.Width();
  layer->Bottom = top + source.Height();
  const bool alpha = source.PixelFormat() == pf32bit;
  const int bpp = alpha ? 4 : 3;
  const int w = source.Width(), h = source.Height();
  static constexpr int kIds[4] = {-1, 0, 1, 2};
  static constexpr int kByteOfId[4] = {3, 2, 1, 0};
  // Entry 0 of both tables is the alpha channel; starting at 1 leaves it out for 24-bit sources.
  for (int c = alpha ? 0 : 1; c < 4; ++c) {
    auto plane = std::make_unique<TMemoryStream>();
    plane->SetSize(int64_t{w} * h);
    for (int y = 0; y < h; ++y) {
      const uint8_t* in = source.ScanLine(y) + kByteOfId[c];
      uint8_t* out = plane->Memory() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) out[x] = in[x * bpp];
    }
    layer->ChannelIds.Add(kIds[c]);
    // The plane plus the two-byte compression word that SaveToStream puts before it: 10 x 10
    // pixels give 102.
    layer->ChannelLengths.Add(w * h + 2);
    layer->ChannelData.push_back(std::move(plane));
  }
  layer->ChannelCount = static_cast<int16_t>(layer->ChannelIds.Count());
  // Other readers need the mask and blending-range blocks and a name padded to four bytes.
  const std::string name = "Layer " + IntToStr(static_cast<int64_t>(Layers.size()) + 1);
  // Two blocks of length 0, which Name steps over to reach the string.
  PutBE32(*layer->ExtraData, 0);
  PutBE32(*layer->ExtraData, 0);
  std::string pascal(1, static_cast<char>(name.size()));
  pascal += name;
  // The length byte counts towards the padding: "Layer 1" fills 8 bytes exactly, "Layer 10" needs
  // 9 and is padded to 12.
  pascal.resize((pascal.size() + 3) / 4 * 4, '\0');
  layer->ExtraData->WriteBytes(pascal);
  Layers.push_back(std::move(layer));
}

void RegisterPsdFormat() {
  RegisterFileFormat<TPSDImage>("PSD", "Photoshop Image");
  RegisterFileFormat<TPSDImage>("PDD", "Photoshop Image");
}
