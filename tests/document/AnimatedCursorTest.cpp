// Animated cursors: the ANI chunks read and written, the step and frame edits, and the frame
// scan of the icon container.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/AnimatedCursor.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// Four bytes in little-endian order, as RIFF stores its sizes and the values of the ANI chunks.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

// The size counts the data alone, not the eight bytes of id and size. No pad byte is added after
// data of odd length. Lists are made by passing finished chunks as the data.
std::string Chunk(const std::string& id, const std::string& data) {
  return id + U32(static_cast<uint32_t>(data.size())) + data;
}

std::string Ints(const std::vector<uint32_t>& values) {
  std::string s;
  for (uint32_t v : values) s += U32(v);
  return s;
}

std::string Riff(const std::string& body) { return Chunk("RIFF", "ACON" + body); }

// "anih" with the given frames, steps and default rate.
std::string Anih(uint32_t frames, uint32_t steps, uint32_t rate) {
  // Nine 32-bit values make the 36 bytes stated in the first one. The size is given as 32x32 and
  // the flags as 1, which marks icon frames but no sequence.
  return Chunk("anih", Ints({36, frames, steps, 32, 32, 4, 1, rate, 1}));
}

std::string Cursor() { return testsupport::ReadFileBytes(kFixtures + "arrow.cur"); }

// All n frames hold the same cursor file, so tests that must tell frames apart compare pointers or
// step numbers instead of pixels.
std::string Icons(int n) {
  std::string frames;
  for (int i = 0; i < n; ++i) frames += Chunk("icon", Cursor());
  return Chunk("LIST", "fram" + frames);
}

void Load(TAnimatedCursor& animation, const std::string& bytes) {
  TCustomMemoryStream s;
  s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  animation.LoadFromStream(s);
}

std::vector<int32_t> Values(const TListLongint& list) {
  std::vector<int32_t> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list.Get(i));
  return v;
}

// Takes the animation by non-const reference, as saving works on the object itself; the write test
// checks that its rates are complete again afterwards.
std::string Saved(TAnimatedCursor& animation) {
  TMemoryStream out;
  animation.SaveToStream(out);
  return std::string(reinterpret_cast<const char*>(out.Memory()), out.Size());
}

}  // namespace

TEST(AnimatedCursorTest, ReadsChunksInAnyCaseAndFillsMissingLists) {
  TAnimatedCursor animation;
  // With neither a "seq " nor a "rate" chunk, the steps become 0, 1, 2 and each gets the header's
  // rate of 8.
  Load(animation, Riff(Anih(3, 3, 8) + Icons(3)));
  EXPECT_EQ(animation.Frames.Count(), 3);
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{8, 8, 8}));
  EXPECT_EQ(animation.Frames[0], "Icon 1");
  EXPECT_EQ(animation.GetStepImage(2)->HotSpotX, 3);
  // The file's header says 32 and flags 1. After loading, the width is 16 and the flags are 3, so
  // both were set anew and not kept as read.
  EXPECT_EQ(animation.Header.Width, 16);
  EXPECT_EQ(animation.Header.Flags, 3);

  TAnimatedCursor upper;
  std::string list = Icons(2);
  // Offset 12 is the first frame's chunk id, after "LIST", the size and "fram". The second frame
  // keeps its lower-case id, so both spellings occur in one list.
  std::memcpy(list.data() + 12, "ICON", 4);
  Load(upper, Riff(Chunk("ANIH", Ints({36, 2, 3, 32, 32, 4, 1, 5, 3})) +
                   Chunk("RATE", Ints({1, 2, 3})) + Chunk("SEQ ", Ints({1, 0, 1})) + list +
                   Chunk("LIST", "INFO" + Chunk("INAM", std::string("Hi\0\0", 4)) +
                                     Chunk("IART", std::string("Me\0\0", 4)))));
  EXPECT_EQ(upper.Frames.Count(), 2);
  EXPECT_EQ(Values(upper.Sequence), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_EQ(Values(upper.Rates), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(upper.Title, "Hi");
  EXPECT_EQ(upper.Artist, "Me");
}

TEST(AnimatedCursorTest, DamagedFilesAreRefusedOrRepaired) {
  TAnimatedCursor animation;
  // The four inputs are a body of zero bytes with no header chunk, a RIFF size far beyond the
  // data, a form type other than ACON, and a file that ends after its first four bytes.
  for (const std::string& bad :
       {std::string("RIFF") + U32(30) + "ACON" + std::string(30, '\0'),
        std::string("RIFF") + U32(3000000) + "ACON" + Anih(0, 0, 1),
        Chunk("RIFF", "PAL " + Anih(0, 0, 1) + std::string(20, '\0')), std::string("RIFF")}) {
    EXPECT_THROW(Load(animation, bad), EReadError);
  }
  // Steps that show no frame are dropped; a huge step count in the header allocates nothing.
  Load(animation, Riff(Anih(2, 0x7FFFFFFF, 4) + Chunk("seq ", Ints({0, 9, 1, 0xFFFFFFFF})) +
                       Chunk("rate", Ints({1, 2, 3, 4, 5, 6})) + Icons(2)));
  // Only frames 0 and 1 exist, so the steps showing 9 and 0xFFFFFFFF go. Each kept step keeps its
  // own rate: steps 0 and 2 had rates 1 and 3. The two surplus rates go too, and the header's step
  // count becomes 2.
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(animation.Header.Steps, 2);
  // A long sequence of steps that show nothing is dropped in one pass.
  Load(animation, Riff(Anih(1, 1, 4) + Chunk("seq ", Ints(std::vector<uint32_t>(400000, 9))) +
                       Icons(1)));
  // Once every step has been dropped the sequence is empty, and it is filled again with one step
  // for the single frame.
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0}));
  // Chunk sizes past the end of the data are cut to it.
  Load(animation, Riff(Anih(1, 1, 4) + Chunk("LIST", "fram" + Chunk("icon", Cursor())) +
                       "rate" + U32(0x7FFFFFF0)));
  // The "rate" chunk claims almost 2 GB but has no data behind its size, so it is cut to nothing
  // and the frame read before it stays.
  EXPECT_EQ(animation.Frames.Count(), 1);
}

TEST(AnimatedCursorTest, WritesTheChunksAndReadsThemBack) {
  TAnimatedCursor animation;
  Load(animation, Riff(Anih(3, 3, 10) + Icons(3)));
  for (int i = 0; i < 3; ++i) animation.Rates.Put(i, 5);
  animation.Title = "ab";
  const std::string bytes = Saved(animation);
  EXPECT_EQ(bytes.find("rate"), std::string::npos);  // all rates equal: only the header's
  // The size of 3 counts "ab" and its terminating zero; the fourth byte is padding to an even
  // length and is not counted.
  EXPECT_NE(bytes.find(std::string("INAM") + U32(3) + std::string("ab\0\0", 4)),
            std::string::npos);
  // An empty artist is still written, as a lone terminating zero of size 1 with one pad byte.
  EXPECT_NE(bytes.find(std::string("IART") + U32(1) + std::string("\0\0", 2)), std::string::npos);
  // The RIFF size leaves out its own id and size field, eight bytes in all.
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4), bytes.size() - 8);
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{5, 5, 5}));  // complete again
  TAnimatedCursor back;
  Load(back, bytes);
  // The file was loaded with a default rate of 10. Because no "rate" chunk is written, the new
  // common rate of 5 must reach the header or it would be lost.
  EXPECT_EQ(back.Header.DisplayRate, 5);
  EXPECT_EQ(Values(back.Rates), (std::vector<int32_t>{5, 5, 5}));
  EXPECT_EQ(back.Title, "ab");
  EXPECT_EQ(back.Artist, "");
  ASSERT_EQ(back.Frames.Count(), 3);
  EXPECT_EQ(back.GetFrameImage(1)->Data, animation.GetFrameImage(1)->Data);
  EXPECT_EQ(back.GetFrameImage(1)->HotSpotY, 5);

  // One differing rate and a sequence other than 0, 1, 2 mean that the header can no longer stand
  // for the lists, so both must come back from the file.
  back.Rates.Put(1, 9);
  back.Sequence.Put(2, 0);
  TAnimatedCursor third;
  Load(third, Saved(back));
  EXPECT_EQ(Values(third.Rates), (std::vector<int32_t>{5, 9, 5}));
  EXPECT_EQ(Values(third.Sequence), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(third.Header.Flags, 3);
}

TEST(AnimatedCursorTest, StepAndFrameEdits) {
  TAnimatedCursor animation;
  Load(animation, Riff(Anih(4, 5, 10) + Chunk("seq ", Ints({0, 1, 2, 3, 3})) +
                       Chunk("rate", Ints({1, 2, 3, 4, 5})) + Icons(4)));
  // Frames are tracked by pointer, since their numbers shift with the edits below.
  TAdvancedIcon* third = animation.GetFrame(3);
  animation.DeleteStep(2);  // the only step showing frame 2
  EXPECT_EQ(animation.Frames.Count(), 3);
  // Frame 2 went with its only step, so old frame 3 is now frame 2 and both steps that showed it
  // are renumbered.
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(animation.GetFrame(2), third);
  animation.DeleteStep(3);  // frame 2 is still shown by step 2
  EXPECT_EQ(animation.Frames.Count(), 3);

  // The identity sequence moves and reverses frames; the rates follow.
  TAdvancedIcon* first = animation.GetFrame(0);
  // Each frame is shown once and in order here, so the frames themselves move and the sequence
  // stays 0, 1, 2. The rates turn from 1, 2, 4 into 2, 4, 1.
  animation.MoveStep(0, 2);
  EXPECT_EQ(animation.GetFrame(2), first);
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{2, 4, 1}));
  animation.ReverseSteps();
  EXPECT_EQ(animation.GetFrame(0), first);
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{1, 4, 2}));

  auto extra = std::make_unique<TAdvancedIcon>();
  // The plain pointer is taken first, because extra is null once it has been moved into the call.
  TAdvancedIcon* added = extra.get();
  animation.InsertFrame(1, std::move(extra), "new");
  EXPECT_EQ(animation.GetFrame(1), added);
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0, 1, 2, 3}));
  // The new step takes the rate of the step it pushes back: 4 at position 1 is doubled, not the 1
  // before it.
  EXPECT_EQ(Values(animation.Rates), (std::vector<int32_t>{1, 4, 4, 2}));

  TAnimatedCursor other;
  Load(other, Riff(Anih(2, 3, 7) + Chunk("seq ", Ints({1, 1, 0})) + Icons(2)));
  TAdvancedIcon* shown = other.GetFrame(1);
  // Frames are handed over, not copied, which leaves the other animation empty. They are numbered
  // in the order the steps first show them: 1, 1, 0 becomes 4, 4, 5 after the four frames already
  // here.
  animation.AppendAnimation(other);
  EXPECT_EQ(animation.Frames.Count(), 6);
  EXPECT_EQ(animation.GetStepFrame(4), shown);
  EXPECT_EQ(Values(animation.Sequence), (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 5}));
  EXPECT_EQ(other.Frames.Count(), 0);

  TAnimatedCursor copy;
  copy.Assign(&animation);
  EXPECT_EQ(copy.Frames.Count(), 6);
  // Assign makes copies of the frames, so the two animations share no icon object.
  EXPECT_NE(copy.GetFrame(0), animation.GetFrame(0));
  EXPECT_EQ(Values(copy.Sequence), Values(animation.Sequence));
}

TEST(AnimatedCursorTest, FrameScanKeepsTheGoodImagesOfAFrame) {
  // A frame of two cursor images, the second with a bit count of 64.
  const std::string cursor = Cursor();
  // The image size is at offset 8 of the directory entry, which follows the 6-byte icon header: 6
  // + 8 = 14. The image itself is taken from offset 22, after the header and one 16-byte entry.
  const uint32_t size = GetLE32(reinterpret_cast<const uint8_t*>(cursor.data()) + 14);
  const std::string image = cursor.substr(22, size);
  // Reserved 0, type 2 for a cursor, and a count of 2 images.
  std::string frame = std::string("\0\0\2\0\2\0", 6);
  // The first 12 bytes of the entry are reused and only the offset is new. Two entries take 32
  // bytes, so the images start at 38 and at 38 + size.
  for (int i = 0; i < 2; ++i)
    frame += cursor.substr(6, 12) + U32(6 + 32 + size * static_cast<uint32_t>(i));
  std::string bad = image;
  // Offset 14 of the bitmap header is the bit count.
  PutLE16(reinterpret_cast<uint8_t*>(bad.data()) + 14, 64);
  frame += image + bad;
  const std::string file = testsupport::MakeScratchDir("ani") + "/two.ani";
  testsupport::WriteFileBytes(file, Riff(Anih(1, 1, 3) + Chunk("LIST", "fram" + Chunk("icon", frame))));

  TAdvancedIcon icon;
  // The scan of one frame and the full load below must agree: both keep the first image and drop
  // the damaged one without refusing the frame.
  ASSERT_TRUE(icon.LoadFromAniFile(file, 0, nullptr));
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images[0]->Data, std::vector<uint8_t>(image.begin(), image.end()));
  EXPECT_EQ(icon.Images[0]->HotSpotX, 3);
  TAnimatedCursor animation;
  animation.LoadFromFile(file);
  ASSERT_EQ(animation.Frames.Count(), 1);
  EXPECT_EQ(animation.GetFrame(0)->Images.Count(), 1);
}
