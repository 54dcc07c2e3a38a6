/*
 * Reads icon collection files entry by entry without keeping them open. CountEntries checks only
 * the header, while ReadEntry opens the file anew and walks the records up to the one wanted.
 * LastDrawnIndex and StreamPosition carry the place from one call to the next, so reading forwards
 * does not parse earlier entries again.
 */
#include "canvas/IconCollection.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/StreamCoding.h"
#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/Streams.h"

int TIconCollectionReader::CountEntries(const std::string& path) {
  const int64_t size = GetFileSize64(path);
  if (size < HeaderSize) return 0;
  uint8_t head[HeaderSize];
  try {
    ReadFileHead(head, HeaderSize, path);
  } catch (const Exception&) {
    return 0;
  }
  TByteReader r(head, sizeof head);
  if (std::memcmp(r.Bytes(4), "ICC0", 4) != 0 || r.I32() != 1 ||
      std::memcmp(r.Bytes(4), "ICON", 4) != 0)
    return 0;
  const int32_t count = r.I32();
  // Each entry takes at least 13 bytes: a name length, the image count and two values.
  const int64_t fits = (size - HeaderSize) / 13;
  // A file of 146 bytes can hold (146 - 16) / 13 = 10 entries, so a header count of 5000 becomes
  // 10; a negative count becomes 0.
  return static_cast<int>(std::clamp<int64_t>(count, 0, std::min<int64_t>(fits, MaxEntries)));
}

void TIconCollectionReader::ReadEntry(int index, TAdvancedIcon& icon) {
  TFileStream file(path_, fmOpenRead);
  const int64_t size = file.Size();
  int current = 0;
  // After entry 3, asking for 5 resumes at 4, skips it and loads 5; asking for 3 again starts from
  // entry 0.
  if (LastDrawnIndex >= 0 && index > LastDrawnIndex) {
    file.SetPosition(StreamPosition);
    current = LastDrawnIndex + 1;
  } else {
    file.SetPosition(HeaderSize);
  }
  ReadStarts.push_back(file.Position());
  for (; current <= index; ++current) {
    ReadStreamString(file);
    const int32_t n = file.ReadI32();
    // An image count above the number of bytes left cannot be true, and refusing it bounds the
    // loop below.
    if (n < 0 || n > file.Remaining()) throw EReadError(PlatformMessages::ReadError);
    for (int i = 0; i < n; ++i) {
      if (current == index) {
        auto image = std::make_unique<TSubIcon>();
        image->LoadFromStream(file);
        // Records without data are dropped, so the icon may end up with fewer than n images.
        if (image->HasData()) icon.Images.Add(std::move(image));
      } else {
        TSubIcon::SkipSubIconRecord(file);
      }
      if (file.Position() > size) throw EReadError(PlatformMessages::ReadError);
    }
    file.ReadI32();
    file.ReadI32();
    // The two values move on together, and only after a whole entry; if a read throws, they still
    // describe the last complete one.
    LastDrawnIndex = current;
    StreamPosition = file.Position();
  }
}
