/*
 * Exercises the table of file formats together with TPicture, which uses the file's extension to
 * decide which graphic class loads it. The table outlives a single test, so the test that adds
 * entries takes them out again before it ends. Pictures are then loaded from a scratch directory
 * and assigned to and from, with the checks on which graphic is held after a success, a failure or
 * a null source.
 */
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

// A graphic with empty bodies; the registration test needs just its class name, which is also the
// key for removing it.
class TTestGraphic : public TGraphic {
public:
  int Width() const override { return 7; }
  int Height() const override { return 3; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void Draw(TCanvas&, const TRect&) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  void Assign(const TPersistent*) override {}
  const char* ClassName() const override { return "TTestGraphic"; }
};

std::string SavePng(const std::string& path, int width, int height) {
  TBitmap bmp(width, height, pf24bit);
  TPNGImage png;
  png.Assign(&bmp);
  png.SaveToFile(path);
  return path;
}

TEST(Picture, StartUpRegistersBmpAndPng) {
  const TFileFormat* bmp = FindFileFormat("BMP");
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->ClassName, "TBitmap");
  EXPECT_EQ(bmp->Description, "Bitmap");
  // The lookup accepts a leading dot and ignores case.
  const TFileFormat* png = FindFileFormat(".Png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->ClassName, "TPNGImage");
  EXPECT_EQ(png->Factory()->ClassName(), std::string("TPNGImage"));
  EXPECT_EQ(FindFileFormat("wmf"), nullptr);
  EXPECT_EQ(FindFileFormat(""), nullptr);
}

TEST(Picture, NewestRegistrationWinsUntilItsClassIsRemoved) {
  const size_t before = RegisteredFileFormats().size();
  RegisterFileFormat<TTestGraphic>("png", "Test");
  RegisterFileFormat<TTestGraphic>("PNG", "Test again");
  RegisterFileFormat<TTestGraphic>("tst", "Test");
  // Three registrations add two entries: "png" and "PNG" from the same class count as one, and the
  // later description replaces the earlier.
  EXPECT_EQ(RegisteredFileFormats().size(), before + 2);
  EXPECT_EQ(FindFileFormat("png")->ClassName, "TTestGraphic");
  EXPECT_EQ(FindFileFormat("png")->Description, "Test again");
  // Drops the class's entries for both extensions and uncovers the built-in PNG entry again; left
  // in place, they would make later loads of .png files create the stub.
  UnregisterGraphicClass("TTestGraphic");
  EXPECT_EQ(RegisteredFileFormats().size(), before);
  EXPECT_EQ(FindFileFormat("png")->ClassName, "TPNGImage");
  EXPECT_EQ(FindFileFormat("tst"), nullptr);
}

TEST(Picture, LoadsByExtension) {
  const std::string dir = testsupport::MakeScratchDir("picture");
  TPicture picture;
  picture.LoadFromFile(SavePng(dir + "/a.PNG", 5, 4));
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_STREQ(picture.Graphic()->ClassName(), "TPNGImage");
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 4);

  TBitmap bmp(3, 2, pf8bit);
  bmp.SaveToFile(dir + "/b.bmp");
  picture.LoadFromFile(dir + "/b.bmp");
  EXPECT_STREQ(picture.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(picture.Bitmap()->PixelFormat(), pf8bit);

  // Failures keep the graphic held.
  testsupport::WriteFileBytes(dir + "/bad.png", "not a png at all");
  EXPECT_THROW(picture.LoadFromFile(dir + "/bad.png"), EInvalidGraphic);
  testsupport::WriteFileBytes(dir + "/c.wmf", "metafile");
  try {
    picture.LoadFromFile(dir + "/c.wmf");
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "Unknown picture file extension (.wmf)");
  }
  // The dot here belongs to the directory, so the file has no extension to look up.
  EXPECT_THROW(picture.LoadFromFile(dir + "/x.dir/noext"), EInvalidGraphic);
  EXPECT_STREQ(picture.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(picture.Width(), 3);
}

TEST(Picture, AssignCopiesTheGraphic) {
  TBitmap bmp(2, 2, pf32bit);
  // The alpha of 0x80 has to survive the PNG, the picture and the way back to a bitmap.
  bmp.SetRawPixel(1, 1, 0x80112233);
  TPNGImage png;
  png.Assign(&bmp);

  TPicture picture;
  picture.Assign(&png);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_NE(picture.Graphic(), &png);
  EXPECT_STREQ(picture.Graphic()->ClassName(), "TPNGImage");

  TBitmap out;
  out.Assign(&picture);
  EXPECT_EQ(out.RawPixel(1, 1), 0x80112233u);

  TPicture other;
  other.Assign(&picture);
  EXPECT_NE(other.Graphic(), picture.Graphic());
  EXPECT_EQ(other.Width(), 2);

  // Bitmap() swaps a non-bitmap graphic for an empty bitmap.
  TBitmap* empty = other.Bitmap();
  EXPECT_EQ(empty->Width(), 0);
  EXPECT_EQ(other.Graphic(), empty);

  picture.Assign(&bmp);
  EXPECT_EQ(picture.Bitmap()->RawPixel(1, 1), 0x80112233u);
  // A null source empties the picture, whose width then reads as 0 instead of raising.
  picture.Assign(nullptr);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
}

}  // namespace
