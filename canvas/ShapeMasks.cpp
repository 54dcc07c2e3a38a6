/*
 * Reads and writes tagged containers of byte masks and copies a stored circle mask into an 8-bit
 * bitmap of the same size. ReadShapeContainer is the common entry for both kinds of file:
 * LoadCircleShapes puts its result in a process-wide list that LoadShapeMask searches, while
 * LoadBrushFile fills a list of the caller. Items are checked against the layout of their tag
 * while they are read, and those that do not fit are dropped.
 */
#include "canvas/ShapeMasks.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/Lists.h"
#include "base/Paths.h"
#include "base/StreamCoding.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "platform/System.h"

namespace {

constexpr char kMagic[4] = {'S', 'H', 'P', 'S'};
// Files of this size or less hold no container.
constexpr int32_t kTinyFile = 9;
constexpr int32_t kCircleHeader = 4;

std::unique_ptr<TShapeMaskList> gCircleShapes;

// Whether an item's bytes fit the layout of the file it comes from.
bool ItemFits(const std::string& tag, const uint8_t* bytes, int32_t size) {
  if (tag == CircleShapesTag) {
    // The size test comes first, so that the header bytes are read only when they exist. An 8 x 8
    // circle needs 4 + 64 = 68 bytes; a longer item passes too.
    if (size < kCircleHeader || bytes[0] == 0 || bytes[1] == 0) return false;
    return size - kCircleHeader >= int32_t(bytes[0]) * bytes[1];
  }
  if (tag == BrushesTag) {
    int64_t side = BrushSide(size);
    // Only perfect squares pass: 25 bytes give side 5 and fit, 24 bytes also round to side 5 but
    // 25 differs from 24.
    return side * side == size;
  }
  return true;
}

[[noreturn]] void Damaged() { throw EReadError(PlatformMessages::ReadError); }

bool FileHoldsContainer(const std::string& path) {
  return FileExists(path) && FileSizeOf(path) > kTinyFile;
}

// Fills the 0-valued pixels 4-connected to (x, y) with 255.
void FillZeroRegion(TBitmap& bitmap, int32_t x, int32_t y) {
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  if (bitmap.ScanLine(y)[x] != 0) return;
  std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
  // Pixels are marked when pushed, not when popped, so that none enters the stack twice.
  bitmap.ScanLine(y)[x] = 255;
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    // Four neighbours only: with diagonals the fill would leak through an outline whose pixels
    // touch just at their corners.
    const int32_t next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
      uint8_t& v = bitmap.ScanLine(n[1])[n[0]];
      if (v != 0) continue;
      v = 255;
      stack.push_back({n[0], n[1]});
    }
  }
}

void CopyMaskRows(const TListByte& item, TBitmap& bitmap) {
  // The mask rows lie w bytes apart without padding, so each row is copied to its own scan line.
  // The caller must have checked the item's size.
  const int32_t w = bitmap.Width();
  const uint8_t* mask = item.Items() + kCircleHeader;
  for (int32_t r = 0; r < bitmap.Height(); ++r)
    std::memcpy(bitmap.ScanLine(r), mask + int64_t(r) * w, size_t(w));
}

}  // namespace

int32_t BrushSide(int32_t count) {
  return count <= 0 ? 0 : Round32(std::sqrt(static_cast<double>(count)));
}

bool ReadShapeContainer(TStream& stream, const std::string& tag, TShapeMaskList& list) {
  char magic[4];
  stream.ReadBuffer(magic, 4);
  std::string fileTag = ReadStreamString(stream);
  // Both fields are consumed before the test, so the stream has moved on even when the result is
  // false.
  if (std::memcmp(magic, kMagic, 4) != 0 || fileTag != tag) return false;
  list.clear();
  try {
    int32_t count = stream.ReadI32();
    for (int32_t i = 0; i < count; ++i) {
      if (stream.Remaining() < 4) Damaged();
      int32_t size = stream.ReadI32();
      // Tested before SetCount, so that a bad size raises instead of asking for the memory.
      if (size < 0 || size > stream.Remaining()) Damaged();
      // Empty items are not kept, so a list written with some comes back shorter.
      if (size == 0) continue;
      auto item = std::make_unique<TListByte>();
      item->SetCount(size);
      stream.ReadBuffer(item->Items(), size);
      // The bytes of a rejected item have been read by now, so the next item still starts at the
      // right place.
      if (ItemFits(tag, item->Items(), size)) list.push_back(std::move(item));
    }
  } catch (...) {
    list.clear();
    throw;
  }
  return true;
}

void WriteShapeContainer(TStream& stream, const std::string& tag, const TShapeMaskList& items) {
  stream.WriteBuffer(kMagic, 4);
  WriteStreamString(stream, tag);
  stream.WriteI32(static_cast<int32_t>(items.size()));
  for (const auto& item : items) {
    stream.WriteI32(item->Count());
    if (item->Count() > 0) stream.WriteBuffer(item->Items(), item->Count());
  }
}

const TShapeMaskList* CircleShapes() { return gCircleShapes.get(); }

void FreeCircleShapes() { gCircleShapes.reset(); }

void LoadCircleShapes(const std::string& path) {
  if (!FileHoldsContainer(path)) return;
  // Opened outside the try block: a failure to open reaches the caller, while read errors are
  // caught below.
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  try {
    // Read into a local list first, so that a file with another tag leaves the current shapes
    // alone.
    TShapeMaskList loaded;
    if (!ReadShapeContainer(file, CircleShapesTag, loaded)) return;
    if (!gCircleShapes) gCircleShapes = std::make_unique<TShapeMaskList>();
    *gCircleShapes = std::move(loaded);
  } catch (const Exception&) {
    gCircleShapes.reset();
  }
}

bool LoadShapeMask(TBitmap& bitmap, bool filled) {
  return gCircleShapes && CopyShapeMask(*gCircleShapes, bitmap, filled);
}

bool CopyShapeMask(const TShapeMaskList& shapes, TBitmap& bitmap, bool filled) {
  if (bitmap.PixelFormat() != pf8bit) return false;
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  const uint8_t kind = filled ? ShapeKindFilled : ShapeKindOutline;
  // The sizes are stored in single bytes, so a bitmap wider or higher than 255 matches no item.
  auto matches = [&](const TListByte& item) {
    const uint8_t* b = item.Items();
    return item.Count() >= kCircleHeader + int64_t(w) * h && b[0] == w && b[1] == h;
  };
  // The search does not stop at a hit: of several matching items the last one stays in the bitmap.
  bool copied = false;
  for (const auto& item : shapes) {
    if (!matches(*item) || item->Items()[2] != kind) continue;
    CopyMaskRows(*item, bitmap);
    copied = true;
  }
  if (copied || !filled) return copied;
  // No ready-made filled mask exists, so one is made from an outline. The fill starts in the
  // middle, at (3, 3) for 7 x 7, and turns only zeros into 255; the coverage values of the edge
  // stay.
  for (const auto& item : shapes) {
    if (!matches(*item) || item->Items()[3] == ShapeNoFill) continue;
    CopyMaskRows(*item, bitmap);
    FillZeroRegion(bitmap, w / 2, h / 2);
    copied = true;
  }
  return copied;
}

void LoadBrushFile(const std::string& path, TShapeMaskList& list) {
  if (!FileHoldsContainer(path)) return;
  TFileStream file(path, fmOpenRead | fmShareDenyNone);
  ReadShapeContainer(file, BrushesTag, list);
}
