/*
 * Reads and writes 1-bit wireless bitmaps through an inner TBitmap that also answers for size,
 * palette and drawing. Loading checks the header and both sides, reads the rows into a buffer and
 * only then swaps in a new bitmap, so a failed load leaves the old picture in place. Saving from
 * the class and from SaveWbmpFile meet in WriteWbmp.
 */
#include "document/WBMPIMAGE.h"

#include <algorithm>
#include <vector>

#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"

namespace {

constexpr int kMaxSide = 5999;
// Four 7-bit groups hold every side the program takes.
constexpr int kMaxIntegerBytes = 4;

// The high bit of a byte says that another follows: 0x81 0x00 gives (1 << 7) | 0 = 128. A fourth
// byte that still has it set raises the error.
uint32_t ReadInteger(TStream& stream) {
  uint32_t value = 0;
  for (int i = 0; i < kMaxIntegerBytes; ++i) {
    const uint8_t b = stream.ReadU8();
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return value;
  }
  throw EInvalidGraphic(SInvalidImage);
}

// Rows through the black-and-white copy, so a 1-bit bitmap of another palette keeps its look.
void WriteWbmp(TStream& stream, const TBitmap& bitmap) {
  TBitmap mono;
  bmpCopyToBlackWhite(bitmap, mono);
  stream.WriteU16(0);
  WriteWbmpInteger(stream, static_cast<uint32_t>(mono.Width()));
  WriteWbmpInteger(stream, static_cast<uint32_t>(mono.Height()));
  // Rows are packed to whole bytes, so 9 pixels take 2; any alignment padding of the scan line is
  // left out.
  const int rowBytes = (mono.Width() + 7) / 8;
  for (int y = 0; y < mono.Height(); ++y) stream.WriteBuffer(mono.ScanLine(y), rowBytes);
}

}  // namespace

// Groups are collected low first and written in reverse: 300 = 2 * 128 + 44 becomes 0x82 0x2C. The
// loop runs at least once, so 0 is still written as one byte, and five groups cover all 32 bits.
void WriteWbmpInteger(TStream& stream, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) stream.WriteU8(static_cast<uint8_t>(groups[--n] | 0x80));
  stream.WriteU8(groups[0]);
}

TWapBitmap::TWapBitmap() : bitmap_(std::make_unique<TBitmap>()) {
  bitmap_->SetPixelFormat(pf1bit);
}

TWapBitmap::~TWapBitmap() = default;

void TWapBitmap::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TWapBitmap*>(source)) {
    bitmap_->Assign(other->bitmap_.get());
    Changed();
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source);
      bitmap != nullptr && bitmap->PixelFormat() == pf1bit) {
    bitmap_->Assign(bitmap);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TWapBitmap::AssignTo(TPersistent* dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    bitmap->Assign(bitmap_.get());
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
    graphic->Assign(bitmap_.get());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TWapBitmap::Draw(TCanvas& canvas, const TRect& rect) { canvas.StretchDraw(rect, bitmap_.get()); }

void TWapBitmap::LoadFromStream(TStream& stream) {
  if (stream.ReadU16() != 0) throw EInvalidGraphic(WbmpMessages::InvalidHeader);
  const uint32_t width = ReadInteger(stream);
  const uint32_t height = ReadInteger(stream);
  if (width > kMaxSide || height > kMaxSide) throw EInvalidGraphic(SInvalidImage);
  const int rowBytes = static_cast<int>((width + 7) / 8);
  const int64_t need = int64_t{rowBytes} * height;
  // Checked before the buffer is allocated, so a short stream with a large header costs no memory;
  // 5999 x 5999 would need 750 * 5999 = 4499250 bytes.
  if (need > stream.Remaining()) throw EReadError(PlatformMessages::ReadError);
  std::vector<uint8_t> rows(static_cast<size_t>(need));
  stream.ReadBuffer(rows.data(), need);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf1bit);
  bitmap->SetPalette({0x000000, 0xFFFFFF});
  bitmap->SetSize(static_cast<int>(width), static_cast<int>(height));
  for (uint32_t y = 0; y < height; ++y)
    std::copy_n(rows.data() + size_t{y} * rowBytes, rowBytes, bitmap->ScanLine(static_cast<int>(y)));
  bitmap_ = std::move(bitmap);
  Changed();
}

void TWapBitmap::SaveToStream(TStream& stream) {
  // Bitmap() hands out the inner bitmap for changes, so its format may no longer be the one the
  // constructor set.
  if (bitmap_->PixelFormat() != pf1bit) {
    auto mono = std::make_unique<TBitmap>();
    bmpCopyToBlackWhite(*bitmap_, *mono);
    bitmap_ = std::move(mono);
  }
  WriteWbmp(stream, *bitmap_);
}

void SaveWbmpFile(const TBitmap& bitmap, const std::string& file) {
  TMemoryStream out;
  WriteWbmp(out, bitmap);
  out.SaveToFile(file);
}

void RegisterWbmpFormat() { RegisterFileFormat<TWapBitmap>("WBMP", "WAP Bitmap"); }
