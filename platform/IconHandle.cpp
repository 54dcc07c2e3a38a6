/*
 * Keeps icons in one process-wide table and hands out integer handles to them. Creation decodes a
 * DIB or a PNG into a 32-bit colour bitmap and a 1-bit mask, stretches both when another size is
 * asked for, and enters the result in the table last, so a failed decode leaves no handle behind.
 * Drawing, copying and querying look the handle up and use the entry's bitmaps while they hold the
 * table's lock. Copies and query results are separate bitmap objects, so they outlive the icon
 * they came from.
 */
#include "platform/IconHandle.h"

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/BmpCodec.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"

namespace {

// What one handle names. Both bitmaps are set before an icon enters the table, so the functions
// that look it up use them without a null check. alpha decides whether drawing blends by the
// colour bitmap's alpha or combines mask and colour.
struct TIconData {
  bool isIcon = true;
  uint16_t hotX = 0;
  uint16_t hotY = 0;
  bool alpha = false;
  std::unique_ptr<TBitmap> color;  // pf32bit
  std::unique_ptr<TBitmap> mask;   // pf1bit, black and white
};

// lock guards both the map and next; code that touches either must hold it.
struct IconTable {
  std::mutex lock;
  std::map<HICON, std::unique_ptr<TIconData>> icons;
  HICON next = 1;
};

// A function-local static is built on the first call, so the table is ready even for callers that
// run during static initialisation.
IconTable& Icons() {
  static IconTable table;
  return table;
}

// Handles count upwards and wrap from INT32_MAX to 1, so they stay positive and 0 never names an
// icon. After 1, 2 and 3 are given out and 2 is destroyed, the next handle is still 4; a freed
// number returns only after the wrap, and the loop steps over numbers still in use.
HICON AddIcon(std::unique_ptr<TIconData> icon) {
  IconTable& table = Icons();
  std::lock_guard<std::mutex> guard(table.lock);
  while (table.icons.count(table.next)) table.next = table.next == INT32_MAX ? 1 : table.next + 1;
  const HICON handle = table.next;
  table.next = handle == INT32_MAX ? 1 : handle + 1;
  table.icons.emplace(handle, std::move(icon));
  return handle;
}

// Zero bits mean opaque: ANDed with the canvas they clear it, ready for the colour.
std::unique_ptr<TBitmap> BlackMask(int width, int height) {
  auto mask = std::make_unique<TBitmap>(width, height, pf1bit);
  if (mask->Bits()) std::memset(mask->Bits(), 0, static_cast<size_t>(mask->BufferSize()));
  return mask;
}

// A DIB with its AND rows; nullptr when the data does not hold all of it.
std::unique_ptr<TIconData> IconFromDib(const uint8_t* data, size_t size) {
  // The fixed fields read below reach up to byte 35, so a whole 40-byte header must be there
  // first.
  if (size < 40) return nullptr;
  const uint32_t headerSize = GetLE32(data);
  const int32_t width = static_cast<int32_t>(GetLE32(data + 4));
  const int32_t fullHeight = static_cast<int32_t>(GetLE32(data + 8));
  const uint16_t bits = GetLE16(data + 14);
  const uint32_t compression = GetLE32(data + 16);
  const uint32_t used = GetLE32(data + 32);
  // The stored height counts colour and AND rows together: 64 for a 32 x 32 icon. Negative heights
  // and a height of 1 are refused by the check below.
  const int32_t height = fullHeight / 2;
  if (headerSize < 40 || headerSize > size || width <= 0 || height <= 0 ||
      width > TBitmap::MaxSide || height > TBitmap::MaxSide)
    return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return nullptr;
  const bool fields = compression == BI_BITFIELDS && (bits == 16 || bits == 32);
  if (compression != BI_RGB && !fields) return nullptr;
  if (used > 256) return nullptr;
  // A count of 0 means the full palette up to 8 bits (16 entries at 4 bits) and no palette above
  // that.
  const int64_t colors = used ? used : (bits <= 8 ? int64_t(1) << bits : 0);
  // With a 40-byte header the three colour masks of BI_BITFIELDS follow it and take 12 bytes;
  // longer headers contain them. A 32 x 32 icon of 4 bits has tableEnd 40 + 64 = 104, then 512
  // colour and 128 mask bytes, so it needs 744 bytes.
  const int64_t tableEnd = headerSize + (fields && headerSize == 40 ? 12 : 0) + colors * 4;
  const int64_t colorBytes = DibStride(width, bits) * height;
  const int64_t maskBytes = DibStride(width, 1) * height;
  if (tableEnd + colorBytes + maskBytes > static_cast<int64_t>(size)) return nullptr;

  // The colour part alone: the header with the picture's height, the table and the rows.
  std::vector<uint8_t> dib(data, data + tableEnd + colorBytes);
  PutLE32(dib.data() + 8, static_cast<uint32_t>(height));
  PutLE32(dib.data() + 20, static_cast<uint32_t>(colorBytes));
  auto icon = std::make_unique<TIconData>();
  icon->color = std::make_unique<TBitmap>();
  ReadDib(dib.data(), dib.size(), static_cast<size_t>(tableEnd), *icon->color);
  if (icon->color->PixelFormat() == pf32bit) {
    // Many 32-bit icons leave the alpha byte 0 throughout and rely on the mask; blended by alpha
    // they would be invisible. One non-zero alpha byte is enough to choose blending.
    const TBitmap& c = *icon->color;
    for (int y = 0; y < height && !icon->alpha; ++y) {
      const uint8_t* row = c.ScanLine(y);
      for (int x = 0; x < width; ++x)
        if (row[4 * x + 3] != 0) {
          icon->alpha = true;
          break;
        }
    }
  } else {
    icon->color->SetPixelFormat(pf32bit);
  }
  icon->mask = std::make_unique<TBitmap>(width, height, pf1bit);
  // The AND rows are copied as one block, which works only if the bitmap's buffer is exactly as
  // large as the rows in the data.
  if (icon->mask->BufferSize() != maskBytes) return nullptr;
  std::memcpy(icon->mask->Bits(), data + tableEnd + colorBytes, static_cast<size_t>(maskBytes));
  return icon;
}

// An exception thrown while decoding passes through here to CreateIconFromResourceEx, which turns
// it into 0.
std::unique_ptr<TIconData> IconFromPng(const uint8_t* data, size_t size) {
  TPNGImage png;
  png.LoadFromMemory(data, size);
  auto icon = std::make_unique<TIconData>();
  icon->color = std::make_unique<TBitmap>();
  png.AssignTo(icon->color.get());
  const int width = png.Width();
  const int height = png.Height();
  icon->mask = BlackMask(width, height);
  if (icon->color->PixelFormat() == pf32bit) {
    icon->alpha = true;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = icon->color->ScanLine(y);
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only fully transparent
      // pixels are marked; partly transparent ones count as opaque in the mask.
      uint8_t* mask = icon->mask->ScanLine(y);
      for (int x = 0; x < width; ++x)
        if (row[4 * x + 3] == 0) mask[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  } else {
    // Without alpha the black mask stays as it is, so the picture is drawn opaque.
    icon->color->SetPixelFormat(pf32bit);
  }
  return icon;
}

// Keeps the source's pixel format, so a stretched mask is still 1-bit.
std::unique_ptr<TBitmap> Stretched(TBitmap& source, int width, int height) {
  auto out = std::make_unique<TBitmap>(width, height, source.PixelFormat());
  out->Canvas()->StretchBlt(0, 0, width, height, *source.Canvas(), 0, 0, source.Width(),
                            source.Height(), cmSrcCopy);
  return out;
}

// The caller must hold the table's lock while this reads an icon that is in the table.
std::unique_ptr<TIconData> CopyOf(const TIconData& icon) {
  auto copy = std::make_unique<TIconData>();
  copy->isIcon = icon.isIcon;
  copy->hotX = icon.hotX;
  copy->hotY = icon.hotY;
  copy->alpha = icon.alpha;
  copy->color = std::make_unique<TBitmap>();
  copy->color->Assign(icon.color.get());
  copy->mask = std::make_unique<TBitmap>();
  copy->mask->Assign(icon.mask.get());
  return copy;
}

}  // namespace

HICON CreateIconFromResourceEx(const uint8_t* data, size_t size, bool isIcon, uint32_t version,
                               int width, int height, uint32_t /*flags*/) {
  static const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (!data || version != 0x30000 || width < 0 || height < 0) return 0;
  uint16_t hotX = 0;
  uint16_t hotY = 0;
  if (!isIcon) {
    // The hot spot precedes the image; stepping past it lets the signature test and both decoders
    // start at the image's first byte.
    if (size < 4) return 0;
    hotX = GetLE16(data);
    hotY = GetLE16(data + 2);
    data += 4;
    size -= 4;
  }
  try {
    std::unique_ptr<TIconData> icon =
        size > 8 && std::memcmp(data, signature, 8) == 0 ? IconFromPng(data, size)
                                                         : IconFromDib(data, size);
    if (!icon) return 0;
    icon->isIcon = isIcon;
    icon->hotX = hotX;
    icon->hotY = hotY;
    // Each side falls back on its own: 0 x 48 asked of a 32 x 32 image gives 32 x 48.
    const int w = width ? width : icon->color->Width();
    const int h = height ? height : icon->color->Height();
    if (w != icon->color->Width() || h != icon->color->Height()) {
      if (w > TBitmap::MaxSide || h > TBitmap::MaxSide) return 0;
      icon->color = Stretched(*icon->color, w, h);
      icon->mask = Stretched(*icon->mask, w, h);
    }
    return AddIcon(std::move(icon));
  } catch (...) {
    // Undecodable data, or a size the bitmaps cannot take.
    return 0;
  }
}

bool DrawIconEx(TCanvas& canvas, int x, int y, HICON icon, int width, int height,
                uint32_t flags) {
  if ((flags & DI_NORMAL) == 0) return false;
  IconTable& table = Icons();
  // Held until the drawing is done, so DestroyIcon on another thread cannot free the bitmaps
  // meanwhile.
  std::lock_guard<std::mutex> guard(table.lock);
  const auto it = table.icons.find(icon);
  if (it == table.icons.end()) return false;
  TIconData& data = *it->second;
  TBitmap& color = *data.color;
  TBitmap& mask = *data.mask;
  const int w = width > 0 ? width : color.Width();
  const int h = height > 0 ? height : color.Height();
  if (data.alpha && (flags & DI_IMAGE)) {
    DrawAlphaBitmap(canvas, Bounds(x, y, w, h), color);
  } else if ((flags & DI_NORMAL) == DI_NORMAL) {
    // AND must come before XOR: it clears the canvas under the black mask bits, and the colour
    // then lands there unchanged. The other way round, the AND would wipe the colour just drawn.
    canvas.StretchBlt(x, y, w, h, *mask.Canvas(), 0, 0, mask.Width(), mask.Height(), cmSrcAnd);
    canvas.StretchBlt(x, y, w, h, *color.Canvas(), 0, 0, color.Width(), color.Height(),
                      cmSrcInvert);
  } else if (flags & DI_MASK) {
    canvas.StretchBlt(x, y, w, h, *mask.Canvas(), 0, 0, mask.Width(), mask.Height(), cmSrcCopy);
  } else {
    canvas.StretchBlt(x, y, w, h, *color.Canvas(), 0, 0, color.Width(), color.Height(),
                      cmSrcCopy);
  }
  return true;
}

// The inner block releases the lock before AddIcon takes it again; std::mutex is not recursive, so
// holding it across that call would deadlock.
HICON CopyIcon(HICON icon) {
  std::unique_ptr<TIconData> copy;
  {
    IconTable& table = Icons();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto it = table.icons.find(icon);
    if (it == table.icons.end()) return 0;
    copy = CopyOf(*it->second);
  }
  return AddIcon(std::move(copy));
}

bool DestroyIcon(HICON icon) {
  IconTable& table = Icons();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.icons.erase(icon) > 0;
}

// An unknown handle leaves info untouched. Icons report half their size, 16 for a side of 32,
// rather than the stored hot spot.
bool GetIconInfo(HICON icon, ICONINFO& info) {
  IconTable& table = Icons();
  std::lock_guard<std::mutex> guard(table.lock);
  const auto it = table.icons.find(icon);
  if (it == table.icons.end()) return false;
  const TIconData& data = *it->second;
  info.fIcon = data.isIcon;
  info.xHotspot = data.isIcon ? static_cast<uint32_t>(data.color->Width() / 2) : data.hotX;
  info.yHotspot = data.isIcon ? static_cast<uint32_t>(data.color->Height() / 2) : data.hotY;
  info.hbmColor = std::make_unique<TBitmap>();
  info.hbmColor->Assign(data.color.get());
  info.hbmMask = std::make_unique<TBitmap>();
  info.hbmMask->Assign(data.mask.get());
  return true;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    default:
      return 0;
  }
}
