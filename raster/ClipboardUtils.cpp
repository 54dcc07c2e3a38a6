/*
 * Reads clipboard data by format id and hands it on as bytes, a stream or a file. The byte and
 * stream readers go through ReadFormat, which fetches the whole data into a string, and the file
 * writer builds on the stream reader. Calls that list, fetch or measure data run inside a
 * TClipboardSession, which pairs Open with Close even when an exception leaves the scope.
 */
#include "raster/ClipboardUtils.h"

#include "platform/Screen.h"

#include "base/Lists.h"
#include "platform/Clipboard.h"
#include "platform/Streams.h"

#include <cstring>

namespace {

// Keeps the clipboard open for the lifetime of the object.
class TClipboardSession {
public:
  TClipboardSession() { Clipboard().Open(); }
  ~TClipboardSession() { Clipboard().Close(); }
  // A copied session would close the clipboard a second time.
  TClipboardSession(const TClipboardSession&) = delete;
  TClipboardSession& operator=(const TClipboardSession&) = delete;
};

// The data of an available format; false when it is not on the clipboard.
bool ReadFormat(uint32_t format, std::string& bytes) {
  if (!IsClipboardFormatAvailable(format)) return false;
  TClipboardSession session;
  return Clipboard().GetData(format, bytes);
}

}  // namespace

bool GetClipboardFormats(TListLongint& list) {
  list.Clear();
  TClipboardSession session;
  for (uint32_t format : Clipboard().GetFormats()) list.Add(static_cast<int32_t>(format));
  return true;
}

bool ReadClipboardBytes(uint32_t format, void* buffer, int64_t count) {
  if (count < 0) return false;
  std::string bytes;
  if (!ReadFormat(format, bytes) || static_cast<int64_t>(bytes.size()) < count) return false;
  // With count 0 the copy is skipped, so buffer may then be null.
  if (count > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(count));
  return true;
}

bool ReadClipboardStream(uint32_t format, TMemoryStream& stream) {
  std::string bytes;
  if (!ReadFormat(format, bytes)) return false;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return true;
}

bool SaveClipboardFormatToFile(uint32_t format, const std::string& fileName) {
  // The data is gathered in memory first, so no file is created when the format is absent.
  TMemoryStream stream;
  if (!ReadClipboardStream(format, stream)) return false;
  stream.SaveToFile(fileName);
  return true;
}

int64_t GetClipboardDataSize(uint32_t format) {
  if (!IsClipboardFormatAvailable(format)) return -1;
  TClipboardSession session;
  return Clipboard().DataSize(format);
}

TColor GetScreenPixel(const TPoint& point) { return Screen().Pixel(point); }
