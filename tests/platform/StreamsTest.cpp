/*
 * Covers the memory and file streams and TByteReader: byte order, positions, and which calls raise
 * when data runs short.
 */
#include <gtest/gtest.h>

#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

TEST(Streams, MemoryStreamReadsWritesLittleEndian) {
  TMemoryStream m;
  m.WriteU16(0x1234);
  m.WriteI32(-2);
  m.WriteF64(1.5);
  // 2 + 4 + 8 bytes, packed without padding.
  ASSERT_EQ(m.Size(), 14);
  EXPECT_EQ(m.Memory()[0], 0x34);
  // The integer starts at offset 2, and -2 is stored as FE FF FF FF.
  EXPECT_EQ(m.Memory()[2], 0xFE);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadU16(), 0x1234);
  EXPECT_EQ(m.ReadI32(), -2);
  EXPECT_EQ(m.ReadF64(), 1.5);
  EXPECT_EQ(m.Remaining(), 0);
}

TEST(Streams, ShortTransfersRaiseButReadDoesNot) {
  TMemoryStream m;
  m.WriteU8(7);
  m.SetPosition(0);
  uint8_t buf[4] = {};
  // Read returns the count it managed, while ReadBuffer below demands the full amount.
  EXPECT_EQ(m.Read(buf, 4), 1);
  m.SetPosition(0);
  try {
    m.ReadBuffer(buf, 2);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  m.SetPosition(0);
  EXPECT_THROW(m.ReadBytes(5), EReadError);
  TCustomMemoryStream view;
  view.SetPointer(buf, 4);
  // The view has a fixed size over memory it was given, so even one byte is refused.
  EXPECT_THROW(view.WriteBuffer(buf, 1), EWriteError);
}

TEST(Streams, FileStreamRoundTripAndOpenErrors) {
  std::string dir = testsupport::MakeScratchDir("streams");
  std::string path = dir + "/f.bin";
  {
    // The inner scope closes the file before it is opened again.
    TFileStream f(path, fmCreate);
    f.WriteBytes("hello");
  }
  {
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(f.Size(), 5);
    f.SetPosition(1);
    EXPECT_EQ(f.ReadBytes(3), "ell");
  }
  EXPECT_THROW(TFileStream(dir + "/missing", fmOpenRead), EFOpenError);
  // POSIX can open a folder for reading, so this case has to be refused separately.
  EXPECT_THROW(TFileStream(dir, fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir + "/no/such/dir/x", fmCreate), EFCreateError);
}

TEST(Streams, ByteReaderNeverReadsPastTheEnd) {
  const uint8_t data[] = {1, 2, 3, 4, 5};
  TByteReader r(data, sizeof data);
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U16BE(), 0x0304);
  EXPECT_THROW(r.U16(), EReadError);
  // The failed read consumed nothing, so the last byte can still be read below.
  EXPECT_EQ(r.Position(), 4u);
  EXPECT_THROW(r.Seek(6), EReadError);
  // Added to position 4, this count would wrap round to 3 and seem to fit.
  EXPECT_THROW(r.Bytes(SIZE_MAX), EReadError);
  EXPECT_EQ(r.U8(), 5);
  EXPECT_TRUE(r.AtEnd());
}
