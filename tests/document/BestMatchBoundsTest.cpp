#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Streams.h"
#include "tests/common/ByteTestSupport.h"

namespace {

// An image read from a record as it stands, with the header's width and height.
std::unique_ptr<TSubIcon> RecordImage(uint32_t width, uint32_t height) {
  std::vector<uint8_t> record = {12, 1, 1, 0, 0, 1, 0, 32, 0};
  testsupport::Le32(record, 40);
  std::vector<uint8_t> header(40, 0);
  header[0] = 40;
  PutLE32(&header[4], width);
  PutLE32(&header[8], height);
  header[12] = 1;
  header[14] = 32;
  record.insert(record.end(), header.begin(), header.end());
  TCustomMemoryStream stream;
  stream.SetPointer(record.data(), static_cast<int64_t>(record.size()));
  auto image = std::make_unique<TSubIcon>();
  image->LoadFromStream(stream);
  return image;
}

}  // namespace

TEST(BestMatch, ExtremeSidesFromStoredDataDoNotOverflow) {
  TSubIconList list;
  list.Add(RecordImage(0x7FFFFFE0u, 0xFFFFFFFEu));
  list.Add(RecordImage(32, 64));
  list.Add(RecordImage(0x80000000u, 2));
  // Far too small (4096 + 4096) still beats two billion pixels too wide.
  EXPECT_EQ(list.FindBestMatch(4096, 4096, 32), 1);
  EXPECT_EQ(list.FindBestMatch(32, 32, 32), 1);
}
