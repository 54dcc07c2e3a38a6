// Clipboard helpers by format id: the formats on the clipboard and the data of one format as
// bytes, a stream or a file; and the colour of one screen pixel.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

class TListLongint;
class TMemoryStream;

// The list is cleared and receives every format on the clipboard, in the owner's order.
bool GetClipboardFormats(TListLongint& list);
// The first count bytes of the format's data into buffer; false (buffer untouched) when the
// format is not there, its data is shorter than count, or count is negative.
bool ReadClipboardBytes(uint32_t format, void* buffer, int64_t count);
// All the format's data written to the stream at its position; false when it is not there.
bool ReadClipboardStream(uint32_t format, TMemoryStream& stream);
// The format's data written to a new file; false when it is not there. File errors raise.
bool SaveClipboardFormatToFile(uint32_t format, const std::string& fileName);
// The size of the format's data, -1 when it is not there.
int64_t GetClipboardDataSize(uint32_t format);

// The colour of a screen pixel. No screen is reachable from this layer: always 0 (black).
TColor GetScreenPixel(const TPoint& point);
