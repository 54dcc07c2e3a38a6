/*
 * Checks the image list's order and ownership, ICO, CUR and ANI files read and written, and the
 * export as resource script. Images come either from fixture files, compared pixel by pixel with
 * the pattern they were made from, or from SolidImage, where the width tells one image from
 * another. Damaged files start from a good icon saved to bytes and then altered at known offsets,
 * which count a 6-byte header and 16 bytes for each directory entry before the image data.
 */
#include "document/AdvancedIcon.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/IconFromBitmap.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "tests/common/IconFixtures.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = MORVELL_TEST_FIXTURES;


// Compares an image's colour and mask with the pattern; icotool masks alpha 127 and below.
void ExpectPattern(const TSubIcon& image, int depth) {
  TBitmap colour, mask;
  image.GetBitmaps(nullptr, &colour, &mask, 0);
  const int w = image.GetWidth(), h = image.GetHeight();
  ASSERT_EQ(colour.Width(), w);
  ASSERT_EQ(mask.Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = testsupport::IconFixturePattern(depth, x, y);
      const uint32_t alpha = p >> 24;
      // The pattern's alpha 128 falls just on the opaque side, so a limit that is off by one shows
      // up here.
      const bool transparent = alpha <= 127;
      EXPECT_EQ((mask.PixelColor(x, y) & 0xFFFFFF) == clWhite, transparent)
          << depth << " " << x << "," << y;
      if (depth == 32) {
        const uint32_t raw = colour.RawPixel(x, y);
        EXPECT_EQ(raw >> 24, alpha) << x << "," << y;
        if (alpha != 0) {
          EXPECT_EQ(raw & 0xFFFFFF, p & 0xFFFFFF) << x << "," << y;
        }
      } else if (!transparent) {
        const TColor c = colour.PixelColor(x, y);
        // TColor holds red in its low byte while the pattern holds it in bits 16 to 23, so both
        // sides are put together through RGB before comparing.
        EXPECT_EQ(RGB(GetRValue(c), GetGValue(c), GetBValue(c)),
                  RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)))
            << depth << " " << x << "," << y;
      }
    }
}

// An opaque 24-bit image w x h of one colour.
std::unique_ptr<TSubIcon> SolidImage(int w, int h, TColor colour,
                                     TPixelFormat format = pf24bit) {
  TBitmap b;
  b.SetPixelFormat(format);
  b.SetSize(w, h);
  bmpFill(b, colour);
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, &b, nullptr, 0);
  // With false the image is handed to the caller, so it outlives the local icon that built it.
  return icon.Images.DeleteAt(0, false);
}

std::vector<int> Widths(const TSubIconList& list) {
  std::vector<int> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i)->GetWidth());
  return out;
}

// The widths double as names: a test reads the order back with Widths and compares it with a plain
// list of numbers.
void FillList(TSubIconList& list, std::initializer_list<int> widths) {
  for (int w : widths) list.Add(SolidImage(w, 2, clRed));
}

std::string IcoBytes(const TAdvancedIcon& icon, bool cursor = false) {
  TMemoryStream stream;
  if (cursor)
    icon.SaveCursorToStream(stream);
  else
    icon.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

void Put32(std::string& s, size_t at, uint32_t v) {
  PutLE32(reinterpret_cast<uint8_t*>(s.data() + at), v);
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  Put32(s, 0, v);
  return s;
}

}  // namespace

// ---- The list ----

TEST(SubIconList, AddInsertDeleteKeepOrderAndCapacity) {
  TSubIconList list;
  FillList(list, {1, 2, 3});
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Capacity(), 3);
  list.Insert(1, SolidImage(9, 1, clRed));
  list.Insert(99, SolidImage(8, 1, clRed));
  EXPECT_EQ(Widths(list), (std::vector<int>{1, 9, 2, 3, 8}));
  list.Delete(0);
  // Deleting the first image moved the rest down to 9, 2, 3, 8, so index 3 is now 8.
  auto taken = list.DeleteAt(3, false);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetWidth(), 8);
  list.DeleteAt(7, true);  // past the end: nothing
  EXPECT_EQ(Widths(list), (std::vector<int>{9, 2, 3}));
  EXPECT_EQ(list.Capacity(), 5);  // never shrinks on delete
  EXPECT_EQ(list.Get(3), nullptr);
  EXPECT_EQ(list.Get(list.Count()), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  list.SetCapacity(1);
  EXPECT_EQ(list.Capacity(), 3);  // raised to the count
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(SubIconList, MoveExchangeReverseAndTake) {
  TSubIconList list;
  FillList(list, {1, 2, 3, 4, 5});
  // The target is the index the image has after the move: 1 leaves index 0 and ends at 3, with 2,
  // 3 and 4 moving down.
  list.Move(0, 3);
  EXPECT_EQ(Widths(list), (std::vector<int>{2, 3, 4, 1, 5}));
  list.Move(4, 1);
  EXPECT_EQ(Widths(list), (std::vector<int>{2, 5, 3, 4, 1}));
  list.Exchange(0, 4);
  EXPECT_EQ(Widths(list), (std::vector<int>{1, 5, 3, 4, 2}));
  list.Reverse();
  EXPECT_EQ(Widths(list), (std::vector<int>{2, 4, 3, 5, 1}));

  TAdvancedIcon other;
  FillList(other.Images, {7, 8, 9});
  // Taking appends the image and removes it from its source. Index 5 is past the two images then
  // left, and a null source has none, so the next two calls change nothing.
  list.TakeFrom(&other, 1);
  list.TakeFrom(&other, 5);
  list.TakeFrom(nullptr, 0);
  EXPECT_EQ(Widths(other.Images), (std::vector<int>{7, 9}));
  list.TakeAll(&other);
  EXPECT_EQ(Widths(list), (std::vector<int>{2, 4, 3, 5, 1, 8, 7, 9}));
  EXPECT_EQ(other.Images.Count(), 0);
}

TEST(SubIconList, Sorts) {
  TSubIconList list;
  list.Add(SolidImage(16, 2, clRed, pf24bit));
  list.Add(SolidImage(8, 2, clRed, pf8bit));
  list.Add(SolidImage(16, 2, clRed, pf4bit));
  list.Add(SolidImage(32, 2, clRed, pf4bit));
  const auto key = [&] {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < list.Count(); ++i)
      out.push_back({list.Get(i)->GetWidth(), list.Get(i)->GetBitsPerPixel()});
    return out;
  };
  // Equal widths are ordered by depth, so the 4-bit image passes the 24-bit one added before it.
  list.SortByWidth();
  EXPECT_EQ(key(), (std::vector<std::pair<int, int>>{{8, 8}, {16, 4}, {16, 24}, {32, 4}}));
  list.SortByBitCount();
  EXPECT_EQ(key(), (std::vector<std::pair<int, int>>{{16, 4}, {32, 4}, {8, 8}, {16, 24}}));
  // Descending applies to the width as well: of the two 4-bit images 32 now comes before 16, the
  // reverse of the order left by the previous sort.
  list.SortByDepthDescending();
  EXPECT_EQ(key(), (std::vector<std::pair<int, int>>{{16, 24}, {8, 8}, {32, 4}, {16, 4}}));
}

TEST(SubIconList, FindBestMatch) {
  struct Image {
    int side;
    TPixelFormat format;
  };
  // The expected value is an index into images. In the first row 24 is nearer to 32 than 48 is, 8
  // against 16, yet loses; in the fifth 29 wins, 3 away against 8. The rows with bpp 0 use one
  // depth throughout, so only the size can decide.
  struct Case {
    std::vector<Image> images;
    int w, h, bpp;
    int expected;
  } cases[] = {
      {{{24, pf24bit}, {48, pf24bit}}, 32, 32, 0, 1},  // 24 is over 12.5% too small
      {{{28, pf24bit}, {36, pf24bit}}, 32, 32, 0, 0},  // equal scores: the first
      {{{16, pf4bit}, {16, pf24bit}}, 16, 16, 16, 1},  // penalty 8 against 12 + 8
      {{{16, pf24bit}, {16, pf8bit}}, 16, 16, 8, 1},
      {{{29, pf24bit}, {40, pf24bit}}, 32, 32, 0, 0},  // 29 is within 12.5%
      {{{64, pf24bit}, {16, pf24bit}}, 0, 0, 0, 0},   // nothing wanted: the first
      {{{5, pf24bit}}, 32, 32, 32, 0},
  };
  for (const Case& c : cases) {
    TAdvancedIcon icon;
    for (const Image& image : c.images)
      icon.Images.Add(SolidImage(image.side, image.side, clBlue, image.format));
    EXPECT_EQ(icon.Images.FindBestMatch(c.w, c.h, c.bpp), c.expected)
        << c.w << " " << c.bpp << " " << c.images[0].side;
    EXPECT_EQ(icon.GetBestImage(c.w, c.h, c.bpp), icon.Images.Get(c.expected));
  }
  TAdvancedIcon empty;
  EXPECT_EQ(empty.GetBestImage(16, 16, 32), nullptr);
  EXPECT_EQ(empty.GetIconHandle(16, 16, 32), 0);
}

TEST(AdvancedIcon, AssignCopiesAndMaxSizeTakesEachLargest) {
  TAdvancedIcon icon;
  icon.Images.Add(SolidImage(40, 3, clRed, pf8bit));
  icon.Images.Add(SolidImage(5, 30, clRed, pf24bit));
  TAdvancedIcon copy;
  FillList(copy.Images, {1});
  // The one image put in before is replaced, hence a count of 2 rather than 3.
  copy.Assign(&icon);
  ASSERT_EQ(copy.Images.Count(), 2);
  EXPECT_EQ(copy.Images.Get(0)->Data, icon.Images.Get(0)->Data);
  EXPECT_NE(copy.Images.Get(0), icon.Images.Get(0));
  int w, h, bpp;
  copy.GetMaxSize(w, h, bpp);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(bpp, 24);
  // The variables still hold 40, 30 and 24, so a sum of 0 shows that an icon without images writes
  // its outputs too instead of leaving them as they were.
  TAdvancedIcon().GetMaxSize(w, h, bpp);
  EXPECT_EQ(w + h + bpp, 0);
}

// ---- ICO and CUR files made by icotool ----

TEST(IcoFiles, EveryDepthAndOddSizesReadAsTheirPixels) {
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromFile(kFixtures + "/icon-depths.ico"));
  ASSERT_EQ(icon.Images.Count(), 5);
  const int depths[5] = {1, 4, 8, 24, 32};
  for (int i = 0; i < 5; ++i) {
    const TSubIcon* image = icon.Images.Get(i);
    EXPECT_STREQ(image->ClassName(), "TFileIconImage");
    // The sizes run 5x3, 7x5, 9x7, 11x9 and 13x11, so rows can need padding: 11 pixels of 24 bits
    // take 33 bytes, stored as 36.
    EXPECT_EQ(image->GetWidth(), 5 + 2 * i);
    EXPECT_EQ(image->GetHeight(), 3 + 2 * i);
    EXPECT_EQ(image->GetBitsPerPixel(), depths[i]);
    ExpectPattern(*image, depths[i]);
  }
  // Written and read again, every image is the same.
  const std::string bytes = IcoBytes(icon);
  TMemoryStream stream;
  stream.WriteBytes(bytes);
  stream.SetPosition(0);
  TAdvancedIcon back;
  ASSERT_TRUE(back.LoadFromStream(stream));
  ASSERT_EQ(back.Images.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(back.Images.Get(i)->Data, icon.Images.Get(i)->Data);
  // The first entry starts at byte 6 and its offset field 12 bytes in, at 18; the first image
  // begins right behind five entries, at 86.
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 18), 6u + 16 * 5);
}

TEST(IcoFiles, PngCompressed256IsUnpackedAndWrittenAsPngAgain) {
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromFile(kFixtures + "/icon-png256.ico"));
  ASSERT_EQ(icon.Images.Count(), 2);
  const TSubIcon* big = icon.Images.Get(1);
  // Packed remembers that the file held a PNG, while the data in memory has been unpacked, so
  // IsPNG is false.
  EXPECT_TRUE(big->Packed);
  EXPECT_FALSE(big->IsPNG());
  EXPECT_EQ(big->GetWidth(), 256);
  // A directory byte cannot hold 256, so 0 stands for it.
  EXPECT_EQ(big->Entry.Width, 0);
  EXPECT_EQ(big->Entry.Height, 0);
  TBitmap colour;
  big->GetBitmaps(nullptr, &colour, nullptr, 0);
  EXPECT_EQ(colour.RawPixel(10, 20), 0xFFFF0000u);
  EXPECT_EQ(colour.RawPixel(200, 20), 0x8000FF00u);
  EXPECT_EQ(colour.RawPixel(10, 200) >> 24, 0u);
  EXPECT_EQ(colour.RawPixel(200, 220), 0xFF0000FFu);
  EXPECT_EQ(colour.RawPixel(77, 77), 0xFFFFFFFFu);
  ExpectPattern(*icon.Images.Get(0), 24);

  const std::string bytes = IcoBytes(icon);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint32_t offset = GetLE32(p + 6 + 16 + 12);
  ASSERT_LT(offset + 8u, bytes.size());
  EXPECT_EQ(std::memcmp(p + offset, "\x89PNG", 4), 0);
  EXPECT_EQ(p[6 + 16], 0);  // width byte of 256
  EXPECT_FALSE(icon.Images.Get(1)->IsPNG());  // the icon itself is not changed
}

TEST(CurFiles, HotSpotsAreReadWrittenAndSet) {
  TAdvancedIcon cursor;
  ASSERT_TRUE(cursor.LoadCursorFromFile(kFixtures + "/icon-hot.cur"));
  ASSERT_EQ(cursor.Images.Count(), 2);
  EXPECT_STREQ(cursor.Images.Get(0)->ClassName(), "TFileCursorImage");
  EXPECT_EQ(cursor.Images.Get(0)->HotSpotX, 3);
  EXPECT_EQ(cursor.Images.Get(0)->HotSpotY, 5);
  EXPECT_EQ(cursor.Images.Get(1)->HotSpotX, 1);
  EXPECT_EQ(cursor.Images.Get(1)->HotSpotY, 4);
  EXPECT_EQ(cursor.Images.Get(0)->GetBitsPerPixel(), 32);
  EXPECT_EQ(cursor.Images.Get(1)->GetBitsPerPixel(), 4);
  ExpectPattern(*cursor.Images.Get(0), 32);
  ExpectPattern(*cursor.Images.Get(1), 4);

  // Written at a position other than 0 and read from there.
  TMemoryStream stream;
  stream.WriteBytes("pad");
  cursor.SaveCursorToStream(stream);
  stream.SetPosition(3);
  TAdvancedIcon back;
  FillList(back.Images, {1});
  ASSERT_TRUE(back.LoadCursorFromStreamAt(stream));
  ASSERT_EQ(back.Images.Count(), 3);  // added to the image already there
  EXPECT_EQ(back.Images.Get(1)->HotSpotX, 3);
  EXPECT_EQ(back.Images.Get(2)->HotSpotY, 4);
  EXPECT_EQ(back.Images.Get(2)->Data, cursor.Images.Get(1)->Data);

  const std::string dir = testsupport::MakeScratchDir("cursor-hot");
  // The hot spot is passed as one value with y in the high word and x in the low one, and goes to
  // both images.
  cursor.SaveAsCursorFile(dir + "/set.cur", 0x00070002);
  TAdvancedIcon set;
  ASSERT_TRUE(set.LoadCursorFromFile(dir + "/set.cur"));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(set.Images.Get(i)->HotSpotX, 2);
    EXPECT_EQ(set.Images.Get(i)->HotSpotY, 7);
  }
  EXPECT_EQ(cursor.Images.Get(0)->HotSpotX, 3);  // the source keeps its own
}

TEST(IcoFiles, StreamAtPositionAndEmptyIcons) {
  TAdvancedIcon icon;
  icon.Images.Add(SolidImage(3, 2, clRed));
  icon.Images.Add(SolidImage(4, 4, clBlue, pf8bit));
  TMemoryStream stream;
  stream.WriteBytes("0123456789");
  icon.SaveToStream(stream);
  stream.SetPosition(10);
  TAdvancedIcon back;
  ASSERT_TRUE(back.LoadFromStreamAt(stream));
  ASSERT_EQ(back.Images.Count(), 2);
  EXPECT_EQ(back.Images.Get(1)->Data, icon.Images.Get(1)->Data);
  // Offsets count from the icon's own start, giving 38 here; counted from the stream's start it
  // would be 48.
  EXPECT_EQ(GetLE32(stream.Memory() + 10 + 18), 6u + 32);  // offset from the directory

  TAdvancedIcon empty;
  // Without images the stream writers put out nothing, not even a header, while the file writers
  // throw.
  EXPECT_EQ(IcoBytes(empty), "");
  EXPECT_EQ(IcoBytes(empty, true), "");
  const std::string dir = testsupport::MakeScratchDir("ico-empty");
  try {
    empty.SaveToFile(dir + "/e.ico");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No images in icon");
  }
  try {
    empty.SaveCursorToFile(dir + "/e.cur");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No images in cursor");
  }
}

TEST(IcoFiles, PackedImagesAreWrittenAsPng) {
  TAdvancedIcon icon;
  icon.Images.Add(SolidImage(5, 5, clRed));
  icon.Images.Add(SolidImage(6, 6, clBlue));
  icon.Images.Get(1)->Packed = true;
  const std::string bytes = IcoBytes(icon);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(GetLE32(p + GetLE32(p + 18)), 40u);  // the first image as a DIB
  const uint32_t second = GetLE32(p + 6 + 16 + 12);
  EXPECT_EQ(std::memcmp(p + second, "\x89PNG", 4), 0);
  EXPECT_FALSE(icon.Images.Get(1)->IsPNG());
  TMemoryStream stream;
  stream.WriteBytes(bytes);
  stream.SetPosition(0);
  TAdvancedIcon back;
  ASSERT_TRUE(back.LoadFromStream(stream));
  EXPECT_TRUE(back.Images.Get(1)->Packed);
  TBitmap colour;
  back.Images.Get(1)->GetBitmaps(nullptr, &colour, nullptr, 0);
  EXPECT_EQ(colour.PixelColor(3, 3) & 0xFFFFFF, clBlue);
}

TEST(IcoFiles, HostileDirectoriesKeepTheGoodImages) {
  TAdvancedIcon icon;
  icon.Images.Add(SolidImage(3, 2, clRed));
  icon.Images.Add(SolidImage(4, 4, clBlue));
  // The file is 214 bytes long: a 38-byte directory, then 72 bytes for the 3x2 image and 104 for
  // the 4x4 one. Length fields lie at 14 and 30, offset fields at 18 and 34.
  const std::string good = IcoBytes(icon);
  const uint32_t firstOffset = 6 + 32;
  struct Case {
    const char* name;
    std::string bytes;
    int images;  // -1: not read at all
  };
  std::vector<Case> cases;
  cases.push_back({"good", good, 2});
  // The cut at 14 bytes falls inside the first entry, so no image can be located.
  cases.push_back({"truncated directory", good.substr(0, 14), -1});
  std::string inside = good;
  Put32(inside, 18, 2);  // first offset inside the directory: reading stops
  cases.push_back({"offset inside directory", inside, -1});
  std::string pastEnd = good;
  Put32(pastEnd, 14, static_cast<uint32_t>(good.size()));  // offset + length past the end
  cases.push_back({"length past end", pastEnd, 1});
  std::string tiny = good;
  Put32(tiny, 14, 40);
  cases.push_back({"length 40", tiny, 1});
  std::string huge = good;
  // Added to the offset 38 in 32 bits this wraps round to 22, which would look like an end within
  // the file.
  Put32(huge, 14, 0xFFFFFFF0u);
  cases.push_back({"huge length", huge, 1});
  std::string badImage = good;
  // The bit count of a DIB header is its field at byte 14.
  badImage[firstOffset + 14] = 33;  // 33 bits per pixel
  cases.push_back({"invalid image", badImage, 1});
  std::string offsetPastEnd = good;
  Put32(offsetPastEnd, 18 + 16, static_cast<uint32_t>(good.size()));
  cases.push_back({"second offset at the end", offsetPastEnd, 1});
  std::string badReserved = good;
  badReserved[0] = 2;
  cases.push_back({"not an icon", badReserved, -1});

  const std::string dir = testsupport::MakeScratchDir("ico-hostile");
  for (const Case& c : cases) {
    const std::string path = dir + "/x.ico";
    testsupport::WriteFileBytes(path, c.bytes);
    TAdvancedIcon read;
    const bool ok = read.LoadFromFile(path);
    EXPECT_EQ(ok, c.images > 0) << c.name;
    EXPECT_EQ(read.Images.Count(), std::max(c.images, 0)) << c.name;
    if (c.images == 1) {
      const int w = read.Images.Get(0)->GetWidth();
      EXPECT_TRUE(w == 3 || w == 4) << c.name;
    }
  }
  // The stream reader refuses a length past the end before allocating.
  TMemoryStream stream;
  stream.WriteBytes(huge);
  stream.SetPosition(0);
  TAdvancedIcon read;
  // The file reader drops this entry and keeps the other image; the stream reader gives up with an
  // exception.
  EXPECT_THROW(read.LoadFromStream(stream), EReadError);
}

TEST(IcoFiles, SingleImageIconFile) {
  auto image = SolidImage(5, 4, clGreen);
  // This form has no directory: 18 header bytes with 1 in the first, where an ordinary icon file
  // has 0, the image length at 10, and then one image's data.
  std::string file(18, '\0');
  file[0] = 1;
  Put32(file, 10, image->DataSize());
  file.append(reinterpret_cast<const char*>(image->Data.data()), image->Data.size());
  const std::string dir = testsupport::MakeScratchDir("ico-single");
  testsupport::WriteFileBytes(dir + "/s.ico", file);
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromFile(dir + "/s.ico"));
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images.Get(0)->Data, image->Data);
  Put32(file, 10, 99999);
  testsupport::WriteFileBytes(dir + "/t.ico", file);
  EXPECT_FALSE(icon.LoadFromFile(dir + "/t.ico"));
}

// ---- Animated cursor frames ----

namespace {

// The length leaves out the padding byte that keeps chunks at even positions: a 5-byte body is
// recorded as 5 and takes up 14 bytes with its header.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string s = id + Le32(static_cast<uint32_t>(body.size())) + body;
  if (body.size() % 2) s += '\0';
  return s;
}

// A form other than ACON is followed by eight zero bytes and then ACON, at file offset 20. The
// cases below expect this late ACON to count after anih but not after XXXX.
std::string MakeAni(const std::vector<std::string>& frames, const std::string& iconId = "icon",
                    const std::string& form = "ACON") {
  std::string list = "fram";
  for (const std::string& f : frames) list += Chunk(iconId, f);
  std::string body = form;
  if (form != "ACON") body += std::string(8, '\0') + "ACON";
  // The animation header is all zeros, so it gives no frame count and the frames have to be found
  // by their chunks.
  body += Chunk("anih", std::string(36, '\0')) + Chunk("LIST", list);
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

std::string Frame(int side, TColor colour) {
  TAdvancedIcon icon;
  icon.Images.Add(SolidImage(side, side, colour));
  return IcoBytes(icon);
}

}  // namespace

TEST(AniFrames, FramesAreFoundAndCounted) {
  const std::string dir = testsupport::MakeScratchDir("ani");
  const std::vector<std::string> frames = {Frame(4, clRed), Frame(5, clBlue), Frame(6, clLime)};
  struct Case {
    const char* name;
    std::string bytes;
    // 0 sets no limit: the first case expects all three frames.
    int maxFrames;
    int expected;
  } cases[] = {
      {"all", MakeAni(frames), 0, 3},
      {"max 1", MakeAni(frames), 1, 1},
      {"max 2", MakeAni(frames), 2, 2},
      {"upper-case ids", MakeAni(frames, "ICON"), 0, 3},
      {"anih before the form", MakeAni(frames, "icon", std::string("anih", 4)), 0, 3},
      {"no ACON", MakeAni(frames, "icon", "XXXX"), 0, 0},
  };
  for (const Case& c : cases) {
    testsupport::WriteFileBytes(dir + "/a.ani", c.bytes);
    TAdvancedIcon icon;
    EXPECT_EQ(icon.LoadFromAniFile(dir + "/a.ani", c.maxFrames, nullptr), c.expected > 0)
        << c.name;
    EXPECT_EQ(icon.Images.Count(), c.expected) << c.name;
    std::vector<std::unique_ptr<TAdvancedIcon>> list;
    TAdvancedIcon holder;
    // Given a list, the loader makes one icon per frame there and leaves its own Images empty;
    // without one the frames are added to Images.
    holder.LoadFromAniFile(dir + "/a.ani", c.maxFrames, &list);
    EXPECT_EQ(static_cast<int>(list.size()), c.expected) << c.name;
    EXPECT_EQ(holder.Images.Count(), 0);
    if (c.expected == 3) {
      EXPECT_EQ(list[2]->Images.Get(0)->GetWidth(), 6);
      EXPECT_EQ(icon.Images.Get(1)->GetWidth(), 5);
    }
  }
}

TEST(AniFrames, BadChunksAndFilesAreSkipped) {
  const std::string dir = testsupport::MakeScratchDir("ani-bad");
  // A zero chunk length and a bad directory before a good frame.
  std::string frame = Frame(4, clRed);
  std::string bytes = MakeAni({frame});
  const size_t at = bytes.find("icon");
  // The bad chunk claims 10 bytes but brings 6, so its length reaches over the id of the good
  // frame behind it; a scan that jumped by that length would miss the frame.
  bytes.insert(at, "icon" + Le32(0) + "ICON" + Le32(10) + std::string("\1\0\1\0\1\0", 6));
  Put32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
  testsupport::WriteFileBytes(dir + "/b.ani", bytes);
  TAdvancedIcon icon;
  EXPECT_TRUE(icon.LoadFromAniFile(dir + "/b.ani", 0, nullptr));
  EXPECT_EQ(icon.Images.Count(), 1);

  // A frame whose image is broken is left out; the next one is kept.
  std::string broken = Frame(3, clBlue);
  broken[6 + 16 + 14] = 40;  // 40 bits per pixel
  testsupport::WriteFileBytes(dir + "/c.ani", MakeAni({broken, frame}));
  TAdvancedIcon two;
  EXPECT_TRUE(two.LoadFromAniFile(dir + "/c.ani", 0, nullptr));
  EXPECT_EQ(two.Images.Count(), 1);

  // Files over 2,000,000 bytes are not scanned; a RIFF length past the file is refused.
  std::string large = MakeAni({frame});
  large.resize(2000001, '\0');
  // The length is made to fit the padded file, so that the size, one byte over the limit, is the
  // one reason for refusal.
  Put32(large, 4, static_cast<uint32_t>(large.size() - 8));
  testsupport::WriteFileBytes(dir + "/d.ani", large);
  TAdvancedIcon none;
  EXPECT_FALSE(none.LoadFromAniFile(dir + "/d.ani", 0, nullptr));
  EXPECT_EQ(none.Images.Count(), 0);
  std::string shortFile = MakeAni({frame});
  Put32(shortFile, 4, static_cast<uint32_t>(shortFile.size() + 100));
  testsupport::WriteFileBytes(dir + "/e.ani", shortFile);
  EXPECT_FALSE(none.LoadFromAniFile(dir + "/e.ani", 0, nullptr));
}

// ---- Resource-script export ----

TEST(AdvancedIconExport, ResourceScriptText) {
  TAdvancedIcon icon;
  icon.Images.Add(SolidImage(2, 2, clRed));
  const std::string ico = IcoBytes(icon);
  const std::string dir = testsupport::MakeScratchDir("rc");
  // An expected text without a space lacks the ICON keyword, which the loop adds: ICON1 stands for
  // the line ICON1 ICON, the name used when no usable character is left.
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {{"my icon-1", "MYICON1 ICON"}, {"---", "ICON1"}, {"", "ICON1"}, {"a_b", "A_B ICON"}};
  for (const Case& c : cases) {
    // Letters are raised to upper case, spaces and hyphens dropped, and underscores kept.
    icon.ExportAsRC(dir + "/x.rc", c.name);
    TStringList lines;
    lines.LoadFromFile(dir + "/x.rc");
    ASSERT_GE(lines.Count(), 3);
    const std::string first = std::string(c.expected).find(' ') == std::string::npos
                                  ? std::string(c.expected) + " ICON"
                                  : std::string(c.expected);
    EXPECT_EQ(lines[0], first) << c.name;
    EXPECT_EQ(lines[1], "{");
    EXPECT_EQ(lines[lines.Count() - 1], "}");
    // The 86 bytes of the icon give 6 rows of 16 or fewer, plus the name line and the two braces:
    // 9 lines.
    EXPECT_EQ(lines.Count(), 3 + static_cast<int>((ico.size() + 15) / 16));
  }
  TStringList lines;
  lines.LoadFromFile(dir + "/x.rc");
  // After the 6-byte header come width and height 2, one plane, 18 hex for 24 bits, and 40 hex for
  // the 64 bytes of the image: 40 of header, 16 of pixels, 8 of mask.
  EXPECT_EQ(lines[2], "'00 00 01 00 01 00 02 02 00 00 01 00 18 00 40 00'");
  const size_t lastBytes = ico.size() % 16 == 0 ? 16 : ico.size() % 16;
  // Each byte takes two digits and a space, but the last has no space, and two quotes surround the
  // row: 6 bytes give 19 characters.
  EXPECT_EQ(lines[lines.Count() - 2].size(), 2 + 3 * lastBytes - 1);
}
