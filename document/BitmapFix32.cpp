/*
 * Reads and writes BMP streams so that 32-bit pixels keep their alpha bytes. Loading is a look
 * ahead followed by a rewind: the headers are examined to work out a final stream position, the
 * base class then decodes from the start, and the position is corrected afterwards. Saving builds
 * both headers by hand for 32-bit bitmaps and leaves other formats to the base class.
 */
#include "document/BitmapFix32.h"

#include <algorithm>
#include <cstdint>

#include "platform/BmpCodec.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "raster/MaskAlpha.h"

namespace {

constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kInfoHeaderSize = 40;

// Where the stream must be left after a 32-bit BMP whose stated image size exceeds its rows;
// -1 when the rows end the picture (the platform reader's position then holds).
int64_t PaddedImageEnd(TStream& stream, int64_t start, int64_t avail, uint32_t offBits,
                       uint32_t headerSize) {
  // With at least 40 header bytes present, the 36-byte read below, which follows the size field
  // already consumed, stays inside the stream.
  if (headerSize < kInfoHeaderSize || headerSize > avail - kFileHeaderSize) return -1;
  uint8_t h[kInfoHeaderSize - 4];
  stream.ReadBuffer(h, sizeof h);
  const int64_t width = static_cast<int32_t>(GetLE32(h + 0));
  const int64_t height = static_cast<int32_t>(GetLE32(h + 4));
  const int bits = GetLE16(h + 10);
  const uint32_t compression = GetLE32(h + 12);
  const uint32_t sizeImage = GetLE32(h + 16);
  const uint32_t colorsUsed = GetLE32(h + 28);
  if (bits != 32 || (compression != BI_RGB && compression != BI_BITFIELDS) || width < 0)
    return -1;

  // The rows follow the masks and the colour table, or lie where the file header says.
  int64_t rowsAt = kFileHeaderSize + headerSize;
  // A 40-byte header keeps its three 4-byte channel masks behind it, while longer headers include
  // them.
  if (headerSize == kInfoHeaderSize && compression == BI_BITFIELDS) rowsAt += 12;
  rowsAt += static_cast<int64_t>(colorsUsed) * 4;
  if (offBits >= kFileHeaderSize + headerSize && offBits <= avail) rowsAt = offBits;
  int64_t rest = avail - rowsAt;
  const int64_t rowBytes = AlignedRowBytes(width, 32, 32) * (height < 0 ? -height : height);
  const int64_t imageSize = sizeImage != 0 ? sizeImage : rowBytes;
  rest = std::min(rest, imageSize);
  // A 2 by 2 picture has 16 row bytes; with a stated size of 20 and 74 bytes available, rest is 20
  // and the end is start + 74. A stated size of 0, or a stream that ends within the rows, gives
  // -1.
  return rowBytes < rest ? start + rowsAt + rest : -1;
}

}  // namespace

void TBitmapFix32::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t avail = stream.Size() - start;
  uint8_t head[kFileHeaderSize + 4];
  stream.ReadBuffer(head, kFileHeaderSize);
  if (head[0] != 'B' || head[1] != 'M') throw EInvalidGraphic(SInvalidBitmap);
  stream.ReadBuffer(head + kFileHeaderSize, 4);
  const int64_t end =
      PaddedImageEnd(stream, start, avail, GetLE32(head + 10), GetLE32(head + kFileHeaderSize));
  // The look ahead has moved the position, and the base reader needs the file header again.
  stream.SetPosition(start);
  TBitmap::LoadFromStream(stream);
  if (end >= 0) stream.SetPosition(end);
  if (PixelFormat() == pf32bit) bmpOpaqueIfNoAlpha(*this);
}

void TBitmapFix32::SaveToStream(TStream& stream) {
  if (PixelFormat() != pf32bit) {
    TBitmap::SaveToStream(stream);
    return;
  }
  // Rows of 4-byte pixels need no padding, so Bits() goes out as one block: 16 by 16 gives 1024
  // bytes and a file size of 1078.
  const int64_t imageBytes = static_cast<int64_t>(Width()) * Height() * 4;
  uint8_t head[kFileHeaderSize + kInfoHeaderSize] = {'B', 'M'};
  PutLE32(head + 2, static_cast<uint32_t>(imageBytes + kFileHeaderSize + kInfoHeaderSize));
  PutLE32(head + 10, static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize));
  uint8_t* info = head + kFileHeaderSize;
  PutLE32(info + 0, static_cast<uint32_t>(kInfoHeaderSize));
  PutLE32(info + 4, static_cast<uint32_t>(Width()));
  PutLE32(info + 8, static_cast<uint32_t>(Height()));
  PutLE16(info + 12, 1);
  PutLE16(info + 14, 32);
  PutLE32(info + 20, static_cast<uint32_t>(imageBytes));
  stream.WriteBuffer(head, sizeof head);
  if (imageBytes > 0) stream.WriteBuffer(Bits(), imageBytes);
}

void RegisterBitmapFix32Format() { RegisterFileFormat<TBitmapFix32>("BMP", "Bitmap"); }
