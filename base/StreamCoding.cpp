/*
 * Keeps small integers to one byte and marks the others with a tag byte that tells the reader what
 * follows. Strings build on this: their length goes through the integer coding and the raw bytes
 * come after it. Writer and reader must therefore change together. Reading the head of a file
 * stands apart and uses no coding.
 */
#include "base/StreamCoding.h"

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

constexpr uint8_t WordTag = 0xFC;
constexpr uint8_t MinusOneTag = 0xFD;
constexpr uint8_t LongTag = 0xFE;

}  // namespace

void WriteCompactInt(TStream& stream, int32_t value) {
  if (value >= 0 && value <= 251) {
    stream.WriteU8(static_cast<uint8_t>(value));
  } else if (value >= 252 && value <= 65535) {
    // 252 is the first value that needs the word, because its own byte would read back as WordTag;
    // 300 becomes FC 2C 01.
    stream.WriteU8(WordTag);
    stream.WriteU16(static_cast<uint16_t>(value));
  } else if (value == -1) {
    stream.WriteU8(MinusOneTag);
  } else {
    stream.WriteU8(LongTag);
    stream.WriteI32(value);
  }
}

int32_t ReadCompactInt(TStream& stream) {
  uint8_t tag = stream.ReadU8();
  switch (tag) {
    case WordTag:
      return stream.ReadU16();
    case MinusOneTag:
      return -1;
    case LongTag:
      return stream.ReadI32();
    default:
      return tag;
  }
}

void WriteStreamString(TStream& stream, const std::string& text) {
  WriteCompactInt(stream, static_cast<int32_t>(text.size()));
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string ReadStreamString(TStream& stream) {
  int32_t length = ReadCompactInt(stream);
  // Checked before the string is allocated, so a damaged length cannot request a huge block.
  if (length < 0 || length > stream.Remaining()) throw EReadError(PlatformMessages::ReadError);
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0) stream.ReadBuffer(text.data(), length);
  return text;
}

void ReadFileHead(void* buffer, int count, const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  // Read may deliver less than asked, so the loop runs until count is reached or nothing more
  // comes.
  while (done < count) {
    int64_t n = file.Read(p + done, count - done);
    if (n <= 0) break;
    done += n;
  }
}
