// The clipboard by integer format ids. Standard ids and names registered at run time (ids from
// 0xC000) are mapped to MIME types; the data behind them lives in a backend: the desktop's
// clipboard (installed by platform_gui) or an in-process store (the default, and for tests).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr uint32_t CF_TEXT = 1;
inline constexpr uint32_t CF_BITMAP = 2;
inline constexpr uint32_t CF_METAFILEPICT = 3;
inline constexpr uint32_t CF_SYLK = 4;
inline constexpr uint32_t CF_DIF = 5;
inline constexpr uint32_t CF_TIFF = 6;
inline constexpr uint32_t CF_OEMTEXT = 7;
inline constexpr uint32_t CF_DIB = 8;
inline constexpr uint32_t CF_PALETTE = 9;
inline constexpr uint32_t CF_PENDATA = 10;
inline constexpr uint32_t CF_RIFF = 11;
inline constexpr uint32_t CF_WAVE = 12;
inline constexpr uint32_t CF_UNICODETEXT = 13;
inline constexpr uint32_t CF_ENHMETAFILE = 14;
inline constexpr uint32_t CF_HDROP = 15;
inline constexpr uint32_t CF_LOCALE = 16;
inline constexpr uint32_t CF_DIBV5 = 17;
inline constexpr uint32_t CF_FIRSTREGISTERED = 0xC000;

// The id of a format name (case-insensitive; the same name always gives the same id in one
// process). 0 for an empty name.
uint32_t RegisterClipboardFormat(const std::string& name);
// The registered name of an id; empty for standard and unknown ids.
std::string GetClipboardFormatName(uint32_t format);

// The MIME type that carries a format: CF_TEXT "text/plain", CF_BITMAP and CF_DIB "image/bmp",
// CF_ENHMETAFILE "image/svg+xml", the registered name "PNG" "image/png", a registered name that
// is itself a MIME type that type, and a private type for every other name or standard id.
std::string ClipboardFormatToMime(uint32_t format);
// The formats that a MIME type offers, in enumeration order (image/bmp: CF_BITMAP, CF_DIB); a
// type we do not know is registered under its own name.
std::vector<uint32_t> ClipboardFormatsFromMime(const std::string& mime);

// What the clipboard holds: MIME types with their bytes, in the owner's order.
using TClipboardItems = std::vector<std::pair<std::string, std::string>>;

class IClipboardBackend {
public:
  virtual ~IClipboardBackend() = default;
  virtual std::vector<std::string> MimeTypes() = 0;
  // false when the type is not offered.
  virtual bool Data(const std::string& mime, std::string& bytes) = 0;
  // Replaces the whole content.
  virtual void SetItems(const TClipboardItems& items) = 0;
};

// The in-process store.
class TMemoryClipboardBackend : public IClipboardBackend {
public:
  std::vector<std::string> MimeTypes() override;
  bool Data(const std::string& mime, std::string& bytes) override;
  void SetItems(const TClipboardItems& items) override { items_ = items; }

private:
  TClipboardItems items_;
};

// The backend in use (not owned); nullptr goes back to the process's in-process store.
void SetClipboardBackend(IClipboardBackend* backend);
IClipboardBackend* GetClipboardBackend();
TMemoryClipboardBackend& MemoryClipboardBackend();

// Access by format id. Every call opens and closes the clipboard around itself; Open and Close
// nest. Writes collect in the open session: the first write of a session empties the clipboard
// (as does Clear), and the whole new content reaches the backend when the last Close runs.
class TClipboard {
public:
  void Open();
  void Close();
  void Clear();

  bool HasFormat(uint32_t format);
  // The formats offered, in the owner's order, without repeats.
  std::vector<uint32_t> GetFormats();
  int FormatCount() { return static_cast<int>(GetFormats().size()); }
  // The bytes of a format: for CF_DIB (and CF_BITMAP) the packed DIB without the 14-byte file
  // header. false when the format is not there.
  bool GetData(uint32_t format, std::string& bytes);
  // The data size of a format, -1 when it is not there.
  int64_t DataSize(uint32_t format);
  // Places data under a format (a packed DIB for CF_DIB and CF_BITMAP).
  void SetData(uint32_t format, const std::string& bytes);

  std::string AsText();
  void SetAsText(const std::string& text);

private:
  std::vector<std::string> MimeTypes();
  bool MimeData(const std::string& mime, std::string& bytes);

  int openCount_ = 0;
  bool written_ = false;
  TClipboardItems pending_;
};

TClipboard& Clipboard();

// true when the format is on the clipboard.
bool IsClipboardFormatAvailable(uint32_t format);

class TBitmap;

// Places a bitmap as CF_BITMAP/CF_DIB (a packed DIB) and, when it has a palette, CF_PALETTE (a
// logical palette: version 0x300, entry count, then R, G, B, flags per entry). The clipboard is
// emptied first unless the caller has an open session that already wrote.
void ClipboardSetBitmap(const TBitmap& bitmap);
// Reads the clipboard's DIB into the bitmap; false (the bitmap unchanged) when there is none.
// Bad data raises the bitmap's invalid-graphic error.
bool ClipboardGetBitmap(TBitmap& bitmap);

// The packed DIB (header, colour table, bits) inside a BMP file and back; empty on bad data.
std::string DibFromBmpFile(const std::string& bmp);
std::string BmpFileFromDib(const std::string& dib);
