/*
 * Presents clipboard content under integer format ids while keeping it as MIME types with bytes.
 * Two process-wide registries back the id mapping: a name's position gives its id, and a second
 * list marks ids whose name is itself the MIME type to use. Writes gather in a pending list and go
 * to the current backend in one piece when the outermost Close runs; reads look at that list
 * instead of the backend once the session has written. Bitmaps are held as BMP files but exchanged
 * with callers as packed DIBs, so the 14-byte file header is added on writing and removed on
 * reading.
 */
#include "platform/Clipboard.h"

#include <algorithm>
#include <cstdio>

#include "platform/Graphics.h"
#include "platform/HexEscape.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace {

constexpr const char* kTextMime = "text/plain";
constexpr const char* kBmpMime = "image/bmp";
constexpr const char* kSvgMime = "image/svg+xml";
constexpr const char* kPngMime = "image/png";
// Private types: standard ids without a MIME type of their own, and registered names.
constexpr const char* kStandardPrefix = "application/x-morvell-cf-";
constexpr const char* kNamePrefix = "application/x-morvell-fmt-";

// The id of a name is 0xC000 plus its index here, so entries must not be removed or reordered
// while ids are in use. The function-local static is built on first use, which lets registration
// work even during static initialisation elsewhere.
std::vector<std::string>& RegisteredNames() {
  static std::vector<std::string> names;
  return names;
}

// Ids registered for MIME types that other programs offered: their MIME type is their name.
std::vector<uint32_t>& ForeignIds() {
  static std::vector<uint32_t> ids;
  return ids;
}

// Not owned; while it is null, GetClipboardBackend falls back to the in-process store.
IClipboardBackend* gBackend = nullptr;

// "_" is left out on purpose: it starts an escape, so a literal one must itself be written as
// "_5F" for decoding to be unambiguous.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '+';
}

// A registered name as a MIME subtype: letters, digits and ".-+" stay, everything else is
// written as "_" and two hex digits.
std::string EncodeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (IsNameChar(c)) {
      out += c;
    } else {
      char buf[4];
      // The cast keeps bytes above 127 from being sign-extended, so each escape is exactly three
      // characters plus the terminator and fits buf. "My Format" becomes "My_20Format".
      std::snprintf(buf, sizeof buf, "_%02X", static_cast<unsigned char>(c));
      out += buf;
    }
  }
  return out;
}

// An empty result counts as failure, because an empty name cannot be registered.
bool DecodeName(const std::string& text, std::string& name) {
  return DecodeHexEscapes(text, '_', name) && !name.empty();
}

bool IsTokenChar(char c) {
  return IsNameChar(c) || c == '!' || c == '#' || c == '$' || c == '&' || c == '^' || c == '_';
}

// "type/subtype", optionally followed by ";parameters", without blanks.
bool IsMimeType(const std::string& s) {
  const size_t slash = s.find('/');
  if (slash == 0 || slash == std::string::npos) return false;
  size_t end = s.find(';');
  if (end == std::string::npos) end = s.size();
  // Rejects an empty subtype and also a ";" that stands before the slash. For
  // "text/html;charset=utf-8" slash is 4 and end is 9, so the type passes.
  if (end <= slash + 1) return false;
  for (size_t i = 0; i < end; ++i)
    if (i != slash && !IsTokenChar(s[i])) return false;
  // Parameters are checked for blanks and control characters alone; the unsigned cast lets bytes
  // above 127 through.
  for (size_t i = end; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) <= ' ') return false;
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Offset of the pixel bits inside a packed DIB; 0 when the header is not readable.
size_t DibBitsOffset(const std::string& dib) {
  const auto* p = reinterpret_cast<const uint8_t*>(dib.data());
  if (dib.size() < 12) return 0;
  const uint32_t headerSize = GetLE32(p);
  // The 12-byte core header has 16-bit sides, its bit count at offset 10 and three-byte colour
  // entries: 8 bits per pixel gives 12 + 3 * 256 = 780.
  if (headerSize == 12) {
    const uint16_t bits = GetLE16(p + 10);
    const size_t colours = bits <= 8 ? (size_t{1} << bits) : 0;
    return 12 + 3 * colours;
  }
  // Having at least 40 bytes present makes the field reads below, which end at offset 36, stay
  // inside the data.
  if (headerSize < 40 || headerSize > dib.size()) return 0;
  const uint16_t bits = GetLE16(p + 14);
  const uint32_t compression = GetLE32(p + 16);
  const uint32_t used = GetLE32(p + 32);
  if (used > 65536) return 0;
  // A count of 0 means the full table for the depth, and no table above 8 bits. An 8-bit picture
  // with a 40-byte header thus gives 40 + 4 * 256 = 1064, a plain 24-bit one 40.
  size_t colours = used != 0 ? used : (bits <= 8 ? (size_t{1} << bits) : 0);
  size_t masks = 0;
  // With the 40-byte header the channel masks follow as separate data: three for compression 3,
  // four for compression 6. Larger headers get no extra mask bytes here.
  if (headerSize == 40 && compression == 3) masks = 12;
  if (headerSize == 40 && compression == 6) masks = 16;
  return headerSize + masks + 4 * colours;
}

}  // namespace

uint32_t RegisterClipboardFormat(const std::string& name) {
  if (name.empty()) return 0;
  auto& names = RegisteredNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return CF_FIRSTREGISTERED + static_cast<uint32_t>(i);
  // Caps the ids at 0xFFFE, so they stay within 16 bits; a full registry yields 0, which callers
  // treat as no format.
  if (names.size() >= 0x3FFF) return 0;
  names.push_back(name);
  return CF_FIRSTREGISTERED + static_cast<uint32_t>(names.size() - 1);
}

std::string GetClipboardFormatName(uint32_t format) {
  const auto& names = RegisteredNames();
  if (format < CF_FIRSTREGISTERED || format - CF_FIRSTREGISTERED >= names.size()) return {};
  return names[format - CF_FIRSTREGISTERED];
}

std::string ClipboardFormatToMime(uint32_t format) {
  switch (format) {
    case CF_TEXT: return kTextMime;
    case CF_BITMAP:
    case CF_DIB: return kBmpMime;
    case CF_ENHMETAFILE: return kSvgMime;
    default: break;
  }
  if (format == 0) return {};
  if (format < CF_FIRSTREGISTERED) return kStandardPrefix + IntToStr(static_cast<int64_t>(format));
  const std::string name = GetClipboardFormatName(format);
  if (name.empty()) return {};
  if (SameText(name, "PNG")) return kPngMime;
  const auto& foreign = ForeignIds();
  // The foreign list matters for names that fail the strict syntax check but came in as MIME
  // types; without it they would be encoded as private names and no longer match what the backend
  // offers.
  if (IsMimeType(name) || std::find(foreign.begin(), foreign.end(), format) != foreign.end())
    return name;
  return kNamePrefix + EncodeName(name);
}

std::vector<uint32_t> ClipboardFormatsFromMime(const std::string& mime) {
  if (mime.empty()) return {};
  if (mime == kTextMime) return {CF_TEXT};
  if (mime == kBmpMime) return {CF_BITMAP, CF_DIB};
  if (mime == kSvgMime) return {CF_ENHMETAFILE};
  if (mime == kPngMime) return {RegisterClipboardFormat("PNG")};
  // A suffix that is no valid standard id falls through, and the whole string is registered as a
  // name below.
  if (StartsWith(mime, kStandardPrefix)) {
    int id = 0;
    if (TryStrToInt(mime.substr(std::char_traits<char>::length(kStandardPrefix)), id) && id > 0 &&
        static_cast<uint32_t>(id) < CF_FIRSTREGISTERED)
      return {static_cast<uint32_t>(id)};
  }
  if (StartsWith(mime, kNamePrefix)) {
    std::string name;
    if (DecodeName(mime.substr(std::char_traits<char>::length(kNamePrefix)), name)) {
      uint32_t id = RegisterClipboardFormat(name);
      if (id != 0) return {id};
    }
  }
  uint32_t id = RegisterClipboardFormat(mime);
  if (id == 0) return {};
  auto& foreign = ForeignIds();
  // Asks for the reverse mapping before marking the id. "text/html; charset=utf-8" has a blank, so
  // it would come back as an encoded private name; once marked, it comes back unchanged.
  if (ClipboardFormatToMime(id) != mime) foreign.push_back(id);
  return {id};
}

std::vector<std::string> TMemoryClipboardBackend::MimeTypes() {
  std::vector<std::string> out;
  for (const auto& item : items_) out.push_back(item.first);
  return out;
}

bool TMemoryClipboardBackend::Data(const std::string& mime, std::string& bytes) {
  for (const auto& item : items_) {
    if (item.first == mime) {
      bytes = item.second;
      return true;
    }
  }
  return false;
}

void SetClipboardBackend(IClipboardBackend* backend) { gBackend = backend; }

IClipboardBackend* GetClipboardBackend() {
  return gBackend ? gBackend : &MemoryClipboardBackend();
}

TMemoryClipboardBackend& MemoryClipboardBackend() {
  static TMemoryClipboardBackend backend;
  return backend;
}

void TClipboard::Open() { ++openCount_; }

void TClipboard::Close() {
  // An unmatched Close is ignored, so the count cannot go negative.
  if (openCount_ == 0) return;
  if (--openCount_ > 0) return;
  if (written_) {
    // The session state is reset and the items are moved out before the backend is called, so a
    // write made from inside SetItems starts a new session with an empty list.
    written_ = false;
    TClipboardItems items;
    items.swap(pending_);
    GetClipboardBackend()->SetItems(items);
  }
}

void TClipboard::Clear() {
  Open();
  pending_.clear();
  // Marks the session as written even though nothing is pending, so the closing call hands the
  // backend an empty list. Inside an outer session that waits for the outer Close, and later
  // writes add to the emptied list.
  written_ = true;
  Close();
}

std::vector<std::string> TClipboard::MimeTypes() {
  if (written_) {
    std::vector<std::string> out;
    for (const auto& item : pending_) out.push_back(item.first);
    return out;
  }
  return GetClipboardBackend()->MimeTypes();
}

bool TClipboard::MimeData(const std::string& mime, std::string& bytes) {
  if (written_) {
    for (const auto& item : pending_) {
      if (item.first == mime) {
        bytes = item.second;
        return true;
      }
    }
    return false;
  }
  return GetClipboardBackend()->Data(mime, bytes);
}

bool TClipboard::HasFormat(uint32_t format) {
  const std::string mime = ClipboardFormatToMime(format);
  if (mime.empty()) return false;
  Open();
  std::vector<std::string> types = MimeTypes();
  Close();
  return std::find(types.begin(), types.end(), mime) != types.end();
}

// Unknown MIME types get registered along the way, so enumerating can create new ids.
std::vector<uint32_t> TClipboard::GetFormats() {
  Open();
  std::vector<std::string> types = MimeTypes();
  Close();
  std::vector<uint32_t> out;
  for (const std::string& mime : types)
    for (uint32_t id : ClipboardFormatsFromMime(mime))
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  return out;
}

// On false, bytes is left as it was.
bool TClipboard::GetData(uint32_t format, std::string& bytes) {
  const std::string mime = ClipboardFormatToMime(format);
  if (mime.empty()) return false;
  Open();
  std::string raw;
  bool found = MimeData(mime, raw);
  Close();
  if (!found) return false;
  if (format == CF_BITMAP || format == CF_DIB) {
    // A file we cannot make sense of still goes to the caller without its file header, so that
    // the DIB reader reports it.
    std::string dib = DibFromBmpFile(raw);
    if (dib.empty() && raw.size() >= 14 && raw[0] == 'B' && raw[1] == 'M') dib = raw.substr(14);
    if (!dib.empty()) raw = std::move(dib);
  }
  bytes = std::move(raw);
  return true;
}

// Fetches and converts the whole data, so for bitmaps the size is that of the packed DIB, not of
// the stored BMP file.
int64_t TClipboard::DataSize(uint32_t format) {
  std::string bytes;
  if (!GetData(format, bytes)) return -1;
  return static_cast<int64_t>(bytes.size());
}

void TClipboard::SetData(uint32_t format, const std::string& bytes) {
  std::string mime = ClipboardFormatToMime(format);
  if (mime.empty()) return;
  std::string data = bytes;
  if (format == CF_BITMAP || format == CF_DIB) {
    data = BmpFileFromDib(bytes);
    // Leaves before the session is marked as written, so an unreadable DIB does not empty the
    // clipboard.
    if (data.empty()) return;
  }
  Open();
  if (!written_) {
    pending_.clear();
    written_ = true;
  }
  // One entry per MIME type: a repeated write replaces the bytes but keeps the position. CF_BITMAP
  // and CF_DIB share one entry, so the later of the two wins.
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [&](const auto& item) { return item.first == mime; });
  if (it != pending_.end())
    it->second = std::move(data);
  else
    pending_.emplace_back(mime, std::move(data));
  Close();
}

// Absent text and empty text both give an empty string; HasFormat tells them apart.
std::string TClipboard::AsText() {
  std::string text;
  if (!GetData(CF_TEXT, text)) return {};
  return text;
}

void TClipboard::SetAsText(const std::string& text) { SetData(CF_TEXT, text); }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

bool IsClipboardFormatAvailable(uint32_t format) { return Clipboard().HasFormat(format); }

std::string DibFromBmpFile(const std::string& bmp) {
  // The file header plus the smallest info header is the least that can be parsed.
  if (bmp.size() < 14 + 12 || bmp[0] != 'B' || bmp[1] != 'M') return {};
  const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
  std::string dib = bmp.substr(14);
  const size_t bitsOffset = DibBitsOffset(dib);
  if (bitsOffset == 0 || bitsOffset > dib.size()) return {};
  // This offset counts from the start of the file, bitsOffset from the end of the file header.
  // With 1100 stored and 1064 computed, 1100 - 14 - 1064 = 22 bytes are erased. A packed DIB has
  // no field for the position of its bits, so they must directly follow the colour table.
  const uint32_t fileOffset = GetLE32(p + 10);
  // Bits placed further back than the colour table ends: close the gap.
  if (fileOffset >= 14 && fileOffset - 14 > bitsOffset && fileOffset <= bmp.size())
    dib.erase(bitsOffset, fileOffset - 14 - bitsOffset);
  return dib;
}

std::string BmpFileFromDib(const std::string& dib) {
  const size_t bitsOffset = DibBitsOffset(dib);
  // The upper limit keeps the total, header included, within the 32-bit size field.
  if (bitsOffset == 0 || bitsOffset > dib.size() || dib.size() > 0xFFFFFFFFu - 14) return {};
  std::string bmp(14, '\0');
  auto* p = reinterpret_cast<uint8_t*>(bmp.data());
  p[0] = 'B';
  p[1] = 'M';
  PutLE32(p + 2, static_cast<uint32_t>(14 + dib.size()));
  // Bytes 6 to 9 stay zero. For a 24-bit DIB with a 40-byte header this stores 54.
  PutLE32(p + 10, static_cast<uint32_t>(14 + bitsOffset));
  bmp += dib;
  return bmp;
}

void ClipboardSetBitmap(const TBitmap& bitmap) {
  const std::vector<uint8_t> dib = bitmap.SaveToDIB();
  TClipboard& clip = Clipboard();
  // The outer session holds both writes together; without it the palette write would open a
  // session of its own and replace the bitmap just placed.
  clip.Open();
  clip.SetData(CF_DIB, std::string(dib.begin(), dib.end()));
  const std::vector<TColor>& palette = bitmap.Palette();
  if (!palette.empty()) {
    std::string logPalette(4 + 4 * palette.size(), '\0');
    auto* p = reinterpret_cast<uint8_t*>(logPalette.data());
    PutLE16(p, 0x300);
    PutLE16(p + 2, static_cast<uint16_t>(palette.size()));
    // The mask clears the fourth byte, the entry's flags. Sixteen colours make a block of 4 + 4 *
    // 16 = 68 bytes.
    for (size_t i = 0; i < palette.size(); ++i) PutLE32(p + 4 + 4 * i, palette[i] & 0xFFFFFF);
    clip.SetData(CF_PALETTE, logPalette);
  }
  clip.Close();
}

bool ClipboardGetBitmap(TBitmap& bitmap) {
  std::string dib;
  if (!Clipboard().GetData(CF_DIB, dib)) return false;
  bitmap.LoadFromDIB(reinterpret_cast<const uint8_t*>(dib.data()), dib.size());
  return true;
}
