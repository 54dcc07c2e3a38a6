/*
 * Loads picture files into icon projects and checks the images, counts and messages that come out.
 * Random PNGs are encoded, written to a scratch directory and loaded through LoadFileIntoProject
 * and, as a reference, through the PNG class and bitmaps; the two stored records must be equal.
 * The same files then go straight to AddFromPngRows, which must either add an image or hand back a
 * decoded picture. Damaged and unreadable files must leave nothing behind and raise the expected
 * message. Loader registration outlives a single test, so whoever changes it has to restore it.
 */
#include "document/FileLoaders.h"

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/FileKind.h"
#include "document/IconFromBitmap.h"
#include "document/PngAdditions.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "tests/common/PngFixtures.h"
#include "tests/common/TestSupport.h"

#include <random>

namespace {

std::string Fixture(const char* name) { return std::string(MORVELL_TEST_FIXTURES) + "/" + name; }

int unknownCalls = 0;
// Adds nothing to the project, which is why a load that ends here reports 0 images instead of
// raising.
void CountUnknown(const TFileLoadRequest& request, TIconProject&) {
  ++unknownCalls;
  EXPECT_EQ(request.Kind, fkUnknown);
}

// The project a PNG file gave before its rows went straight into the image data: the PNG class,
// its colour bitmap and mask, and an image made from them.
void LoadPngThroughBitmaps(const std::string& file, TIconProject& project) {
  TBitmap colour, mask;
  TPNGImage png;
  png.LoadFromFile(file);
  SplitToColorAndMask(png, &colour, &mask, 80);
  project.AddFromBitmap(&colour, &mask, 0);
}

// Samples of every channel at random, alphas (the last channel of types 4 and 6) mostly 0 or
// 255 with some in between.
testsupport::PngLayout RandomPng(int width, int height, int type, int depth, bool interlace,
                                 std::mt19937& random) {
  testsupport::PngLayout layout(width, height, type, depth, interlace);
  const int channels = testsupport::Channels(type);
  // The largest sample value of the depth: 15 for 4 bits, 255 for 8, 65535 for 16.
  const unsigned top = (1u << depth) - 1;
  for (int i = 0; i < width * height; ++i)
    for (int c = 0; c < channels; ++c) {
      unsigned v = random() % (top + 1);
      if ((type == 4 || type == 6) && c == channels - 1) {
        const unsigned pick = random() % 4;
        // At depth 8, three picks of four give alpha 0, 255 or 1, and the fourth keeps the random
        // value, so both ends and the value next to 0 turn up even in small pictures.
        v = pick == 0 ? 0 : pick == 1 ? top : pick == 2 ? 1 : v;
      }
      layout.Samples.push_back(static_cast<uint16_t>(v));
    }
  // Three bytes for each possible index, 48 at depth 4, so no random sample points past the
  // palette.
  if (type == 3) layout.Plte = std::string(3 * (top + 1), '\x40');
  return layout;
}

}  // namespace

TEST(FileLoaders, PngRowsGoStraightIntoTheSameImageData) {
  struct Case {
    int width, height, type, depth;
    bool interlace;
    std::string trns;
    // Whether AddFromPngRows is expected to take the file by itself. In the table that holds for
    // 8-bit samples of types 2 and 6 without interlacing and without a tRNS chunk.
    bool direct;
  };
  // The length 6 is needed because the text starts with a zero byte, where a plain C string would
  // end. It holds three 16-bit samples, the colour key of a type 2 picture.
  const std::string key("\0\x10\0\x20\0\x30", 6);
  const Case cases[] = {
      {1, 1, 6, 8, false, "", true},    {7, 3, 6, 8, false, "", true},
      {33, 17, 6, 8, false, "", true},  {64, 40, 6, 8, false, "", true},
      {1, 1, 2, 8, false, "", true},    {5, 4, 2, 8, false, "", true},
      {33, 9, 2, 8, false, "", true},   {9, 5, 6, 8, true, "", false},
      {9, 5, 6, 16, false, "", false},  {9, 5, 2, 8, false, key, false},
      {9, 5, 3, 4, false, "", false},   {9, 5, 4, 8, false, "", false},
  };
  const std::string dir = testsupport::MakeScratchDir("png-rows");
  // The fixed seed gives the same pictures on each run, so a failing case can be repeated.
  std::mt19937 random(13);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.type << " depth "
                                    << c.depth << (c.interlace ? " interlaced" : ""));
    testsupport::PngLayout layout =
        RandomPng(c.width, c.height, c.type, c.depth, c.interlace, random);
    layout.Trns = c.trns;
    const std::string file = dir + "/in.png";
    testsupport::WriteFileBytes(file, testsupport::EncodePng(layout));

    TIconProject direct, through;
    EXPECT_EQ(LoadFileIntoProject(file, direct), 1);
    LoadPngThroughBitmaps(file, through);
    ASSERT_EQ(through.Icon->Images.Count(), 1);
    EXPECT_EQ(direct.LayerListCount(), through.LayerListCount());
    const TSubIcon& a = *direct.Icon->Images.Get(0);
    const TSubIcon& b = *through.Icon->Images.Get(0);
    EXPECT_TRUE(a.Entry == b.Entry);
    EXPECT_TRUE(a.Data == b.Data);
    // The record rebuilt from its own bitmaps is the same record.
    TBitmap colour, mask;
    a.GetBitmaps(nullptr, &colour, &mask, 0);
    TSubIconList rebuilt;
    rebuilt.AddFromBitmap(&colour, &mask, 0);
    ASSERT_EQ(rebuilt.Count(), 1);
    EXPECT_TRUE(rebuilt.Get(0)->Entry == a.Entry);
    EXPECT_TRUE(rebuilt.Get(0)->Data == a.Data);

    TSubIconList list;
    TPNGImage fallback;
    TFileStream stream(file, fmOpenRead);
    // The picture ends up in one place: either the list has one image and the fallback stays
    // empty, or the list stays empty and the fallback holds the decoded PNG.
    EXPECT_EQ(AddFromPngRows(list, stream, fallback, 5999), c.direct);
    EXPECT_EQ(list.Count(), c.direct ? 1 : 0);
    EXPECT_EQ(fallback.Empty(), c.direct);
  }
}

TEST(FileLoaders, BrokenPngRowsAddNothingAndKeepTheMessage) {
  std::mt19937 random(5);
  const std::string png = testsupport::EncodePng(RandomPng(20, 20, 6, 8, false, random));
  const std::string dir = testsupport::MakeScratchDir("png-rows-broken");
  std::string corrupt = png;
  corrupt[corrupt.size() - 20] ^= 0x55;  // inside the IDAT data: its CRC no longer matches
  // The first variant loses its last 40 bytes: the 12 of IEND, the 4 of the IDAT CRC and the end
  // of the data. The second keeps its length and has one changed byte.
  for (const std::string& bytes : {png.substr(0, png.size() - 40), corrupt}) {
    const std::string file = dir + "/in.png";
    testsupport::WriteFileBytes(file, bytes);
    // The wanted text is taken from the PNG class at run time, so the test follows that class if
    // its wording changes.
    std::string expected;
    try {
      TPNGImage old;
      old.LoadFromFile(file);
      ADD_FAILURE() << "the PNG class loaded it";
    } catch (const EInvalidGraphic& e) {
      expected = e.what();
    }
    TIconProject project;
    try {
      LoadFileIntoProject(file, project);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(project.Icon->Images.Count(), 0);
    EXPECT_EQ(project.LayerListCount(), 0);
  }
}

TEST(FileLoaders, IconsAndCursorsAddEveryImage) {
  TIconProject project;
  const int icons = LoadFileIntoProject(Fixture("icon-depths.ico"), project);
  EXPECT_GT(icons, 1);
  const int cursors = LoadFileIntoProject(Fixture("icon-hot.cur"), project);
  EXPECT_GT(cursors, 0);
  // The second load appends to the project and leaves the images of the first in place.
  EXPECT_EQ(project.Icon->Images.Count(), icons + cursors);
  EXPECT_EQ(project.LayerListCount(), icons + cursors);
}

TEST(FileLoaders, FilesNobodyReadsAreRefusedWithTheOpenMessage) {
  const std::string dir = testsupport::MakeScratchDir("loaders");
  const std::string tiny = dir + "/tiny.xyz", other = dir + "/other.xyz";
  testsupport::WriteFileBytes(tiny, "abc");
  testsupport::WriteFileBytes(other, "not a picture at all");
  TIconProject project;
  // Kept so that the last line of the test can put it back; otherwise later tests in the process
  // would meet CountUnknown.
  TFileKindLoader saved = FindFileKindLoader(fkUnknown);
  RegisterFileKindLoader(fkUnknown, nullptr);
  for (const std::string& file : {tiny, other, dir + "/missing.png"}) {
    try {
      LoadFileIntoProject(file, project);
      ADD_FAILURE() << file;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Can't found image in file: " + file);
    }
  }
  // With a loader for unknown kinds, files of 4 bytes or more reach it; shorter ones never do.
  RegisterFileKindLoader(fkUnknown, CountUnknown);
  unknownCalls = 0;
  EXPECT_EQ(LoadFileIntoProject(other, project), 0);
  EXPECT_THROW(LoadFileIntoProject(tiny, project), Exception);
  // The 20 bytes of other.xyz reached the loader once; the 3 bytes of tiny.xyz raised before it
  // was called.
  EXPECT_EQ(unknownCalls, 1);
  RegisterFileKindLoader(fkUnknown, saved);
}
