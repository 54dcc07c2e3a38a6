/*
 * Checks how picture files become images of an icon, from PNG and SVG to PDF, AI and base64 text,
 * and what happens when a file is too large, unreadable or needs an outside converter. Each test
 * writes its input into a scratch folder, runs it through a loading function and inspects the
 * icon's image count, sizes, colours and mask. The vector tests replace the converter with a shell
 * script placed first on PATH, and so depend on process-wide state: PATH, the remembered converter
 * path and its time limit. The loaders take their size results as height before width, which the
 * calls here must follow.
 */
#include "document/ImageImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/AdvancedIcon.h"
#include "document/FileLoaders.h"
#include "document/SizeQuestion.h"
#include "document/VectorImport.h"
#include "document/iconproject.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/System.h"
#include "tests/common/TestSupport.h"

namespace {

// The size of 12 x 7 is what the import must report. The rectangle has an opacity of 0.7, about
// 179 of 255, and the circle, spanning x 5 to 11 and y 0 to 6, is opaque and overlaps it. The
// picture therefore holds clear, partly clear and solid pixels.
const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='12' height='7'>"
    "<rect x='1' y='1' width='8' height='5' fill='#2060c0' fill-opacity='0.7'/>"
    "<circle cx='8' cy='3' r='3' fill='#e02010'/></svg>";

// A 24-bit PNG of the size: red left half, blue right half.
std::string SavePng(const std::string& path, int w, int h) {
  TBitmap b(w, h, pf24bit);
  // Raw pixels hold red in the high byte, unlike PixelColor, which gives red as 0x0000FF. The
  // integer half means that a picture one pixel wide is all blue.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetRawPixel(x, y, x < w / 2 ? 0xFF0000 : 0x0000FF);
  TPNGImage png;
  png.Assign(&b);
  png.SaveToFile(path);
  return path;
}

// Splits one image into colour and mask, where a white mask pixel is transparent and a black one
// opaque. The index must exist, so the tests assert the image count before calling this.
void Colour(const TAdvancedIcon& icon, int index, TBitmap& colour, TBitmap& mask) {
  icon.Images[index]->GetBitmaps(nullptr, &colour, &mask, clWhite);
}

// PATH holds only the given folder and the system's; the converter is looked up anew.
class VectorImport : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchDir("vector");
    bin_ = dir_ + "/bin";
    std::filesystem::create_directories(bin_);
    oldPath_ = GetEnvironmentVariable("PATH");
    ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
    VectorConverterPath.clear();
    VectorConverterTimeLimitMs = DefaultVectorConverterTimeLimitMs;
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    // A successful lookup stays in this global, so without the reset a later test would be given a
    // path inside this test's folder. The time limit is restored for the same reason, as one test
    // lowers it.
    VectorConverterPath.clear();
    VectorConverterTimeLimitMs = DefaultVectorConverterTimeLimitMs;
  }
  // A converter that logs its arguments, then runs body.
  void FakeConverter(const std::string& body) {
    const std::string path = bin_ + "/inkscape";
    // The arguments are logged before the body runs, so they can be read even when the body fails
    // or is killed. One argument goes on each line, and each run overwrites the log of the one
    // before.
    testsupport::WriteFileBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; "
                                      "done > '" + dir_ + "/argv'\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  // Splits the log at newlines. An argument that itself held a newline would come back as two
  // entries.
  std::vector<std::string> LoggedArguments() {
    std::vector<std::string> lines;
    std::string text = testsupport::ReadFileBytes(dir_ + "/argv"), line;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  std::string Write(const std::string& name, const std::string& text) {
    testsupport::WriteFileBytes(dir_ + "/" + name, text);
    return dir_ + "/" + name;
  }

  std::string dir_, bin_, oldPath_;
};

TEST_F(VectorImport, ConverterGetsAnArgumentVectorAndItsOutputIsRemoved) {
  const std::string png = SavePng(dir_ + "/made.png", 10, 6);
  // Writes the PNG where --export-filename points.
  FakeConverter("for a in \"$@\"; do case \"$a\" in --export-filename=*) "
                "cp '" + png + "' \"${a#--export-filename=}\";; esac; done\n");
  // The quotes, the space and $x would all be changed if a shell parsed the command line, so
  // finding this name intact in the log proves that the arguments are passed directly. The script
  // does not read the content.
  const std::string input = Write("odd \"name\" $x.pdf", "%PDF-1.4 not really");
  TAdvancedIcon icon;
  // Starts at -1, which no picture can have as its size, so that an untouched value can be told
  // from a reported one.
  int w = -1, h = -1;
  LoadImageFileIntoIcon(icon, input, false, h, w);
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images[0]->GetWidth(), 10);
  EXPECT_EQ(icon.Images[0]->GetHeight(), 6);
  EXPECT_EQ(w, -1);  // the vector path leaves the size alone

  const std::vector<std::string> args = LoggedArguments();
  // Only three arguments, as no size was asked for.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], input);
  EXPECT_EQ(args[1], "--export-type=png");
  const std::string prefix = "--export-filename=";
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(args[2].rfind(prefix, 0), 0u);
  const std::string output = args[2].substr(prefix.size());
  EXPECT_EQ(std::filesystem::path(output).filename(), "odd \"name\" $x.png");
  EXPECT_EQ(output.rfind(GetPrivateTempFolder() + "/", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(output));
  // The output gets a folder of its own, and that has to go as well as the file.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(output).parent_path()));
  EXPECT_EQ(VectorConverterPath, bin_ + "/inkscape");
}

// The four size arguments follow the usual three, giving seven. The script's exit status of 1 must
// make the call return false.
TEST_F(VectorImport, SizeArgumentsWhenAWidthIsWanted) {
  FakeConverter("exit 1\n");
  EXPECT_FALSE(RunVectorConverter(dir_ + "/a.svg", dir_ + "/out.png", 48, 32));
  const std::vector<std::string> args = LoggedArguments();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(args.begin() + 3, args.end()),
            (std::vector<std::string>{"-w", "48", "-h", "32"}));
}

TEST_F(VectorImport, ConverterPastTheTimeLimitIsKilled) {
  FakeConverter("sleep 30\n");
  VectorConverterTimeLimitMs = 300;
  const auto start = std::chrono::steady_clock::now();
  TAdvancedIcon icon;
  int w = 0, h = 0;
  // An SVG then goes to the SVG picture; a PDF adds nothing.
  LoadImageFileIntoIcon(icon, Write("a.svg", kSvg), false, h, w);
  LoadImageFileIntoIcon(icon, Write("b.pdf", "%PDF"), false, h, w);
  // Two conversions stopped after 300 ms each take well under 5 seconds, while one left to finish
  // would take 30.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images[0]->GetWidth(), 12);
}

// An exit status of 0 is not enough for success: the output file must exist too.
TEST_F(VectorImport, ConverterThatWritesNothingFails) {
  FakeConverter("exit 0\n");
  TBitmap colour;
  EXPECT_FALSE(ConvertVectorFileToPng(Write("a.ai", "x"), colour, nullptr, 80, 0, 0));
}

// No converter installed: SVG files are painted by the SVG picture at their own size with
// alpha; AI and PDF files add nothing, and the open road reports the file as unreadable.
TEST_F(VectorImport, WithoutAConverter) {
  // Holds only where the system folders left on PATH contain no converter.
  EXPECT_EQ(FindVectorConverter(), "");
  TBitmap colour;
  EXPECT_FALSE(ConvertVectorFileToPng(Write("a.svg", kSvg), colour, nullptr, 80, 0, 0));

  TAdvancedIcon icon;
  EXPECT_EQ(ImportImageFile(icon, Write("c.pdf", "%PDF-1.4"), nullptr, ""),
            TImportResult::NothingFound);
  EXPECT_EQ(ImportImageFile(icon, Write("d.ai", "%!PS-Adobe"), nullptr, ""),
            TImportResult::NothingFound);
  EXPECT_EQ(icon.Images.Count(), 0);

  // Compared with Debian's renderer at the same size.
  const std::string svg = Write("b.svg", kSvg), png = dir_ + "/b.png";
  ASSERT_EQ(std::system(("/usr/bin/rsvg-convert -w 12 -h 7 -o '" + png + "' '" + svg + "'")
                            .c_str()), 0);
  TIconProject project;
  ASSERT_EQ(LoadFileIntoProject(svg, project), 1);
  TBitmap ours, mask;
  Colour(*project.Icon, 0, ours, mask);
  // The comparison below reads alpha from the top byte of each raw pixel, so the format has to be
  // 32-bit.
  ASSERT_EQ(ours.PixelFormat(), pf32bit);
  TPNGImage theirsPng;
  theirsPng.LoadFromFile(png);
  TBitmap theirs;
  theirs.Assign(&theirsPng);
  ASSERT_EQ(ours.Width(), theirs.Width());
  ASSERT_EQ(ours.Height(), theirs.Height());
  int worst = 0;
  bool partial = false;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x) {
      const uint32_t a = ours.RawPixel(x, y), b = theirs.RawPixel(x, y);
      // Visits the four bytes of the pixel, alpha included, and keeps the largest difference. A
      // difference of 1 is allowed for rounding.
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
      partial = partial || ((a >> 24) != 0 && (a >> 24) != 255);
    }
  EXPECT_LE(worst, 1);
  // Without this, a picture whose alpha was only 0 or 255 in both renderers could pass.
  EXPECT_TRUE(partial);
}

TEST_F(VectorImport, SvgAtTheSizeItsTextGives) {
  TAdvancedIcon icon;
  int w = 0, h = 0;
  LoadImageFileIntoIcon(icon,
                        Write("p.svg", "<svg xmlns='http://www.w3.org/2000/svg' "
                                       "width=\"30%\" height=\"20.5%\"><rect width='9' "
                                       "height='9'/></svg>"),
                        false, h, w);
  // The percent signs are ignored and the numbers taken as pixels: 30% gives 30 and 20.5% gives
  // 20, so the half is not rounded up. The rectangle's own width of 9 must not be picked up.
  ASSERT_EQ(icon.Images.Count(), 1);
  EXPECT_EQ(icon.Images[0]->GetWidth(), 30);
  EXPECT_EQ(icon.Images[0]->GetHeight(), 20);
}

// The size question: a picture over 256 pixels is added only after it was answered.
TEST(ImageImport, LargePictureAnsweredBothWays) {
  const std::string dir = testsupport::MakeScratchDir("import-large");
  const std::string file = SavePng(dir + "/wide.png", 300, 200);
  TAdvancedIcon icon;
  int w = 0, h = 0;
  LoadImageFileIntoIcon(icon, file, false, h, w);
  // Nothing is added, but the size is still reported, so that a caller can ask what to do with the
  // picture.
  EXPECT_EQ(icon.Images.Count(), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);

  TFixedImageSize cancel(TImageSizeChoice{}, true);
  EXPECT_EQ(ImportImageFile(icon, file, &cancel, "Open and Resize Image"),
            TImportResult::Cancelled);
  EXPECT_EQ(cancel.Asked, 1);
  EXPECT_EQ(icon.Images.Count(), 0);

  // 300 x 200 kept in proportion in 64 x 64: rows 10..52 (a 64 x 43 band centred) opaque.
  for (int filter : {0, 5}) {
    TAdvancedIcon resized;
    TFixedImageSize answer(TImageSizeChoice{64, 64, filter, true});
    ASSERT_EQ(ImportImageFile(resized, file, &answer, ""), TImportResult::Added);
    ASSERT_EQ(resized.Images.Count(), 1);
    TBitmap colour, mask;
    Colour(resized, 0, colour, mask);
    EXPECT_EQ(colour.Width(), 64);
    EXPECT_EQ(colour.Height(), 64);
    // The height is 200 * 64 / 300 = 42.67, rounded to 43, and the band starts at (64 - 43) / 2 =
    // 10. Rows 10, 11 and 51 to 53 are not sampled, which leaves the exact edge open.
    for (int y : {0, 9, 12, 32, 50, 54, 63})
      EXPECT_EQ(mask.PixelColor(32, y) == clWhite, y < 10 || y > 53) << "filter " << filter
                                                                      << " row " << y;
    // Column 5 of 64 comes from about column 23 of 300, well inside the red half.
    EXPECT_EQ(colour.PixelColor(5, 32), 0x0000FFu) << filter;  // red on the left
  }

  // Answered with the picture's own size.
  TAdvancedIcon own;
  TFixedImageSize same;
  EXPECT_EQ(ImportImageFile(own, file, &same, ""), TImportResult::Added);
  ASSERT_EQ(own.Images.Count(), 1);
  EXPECT_EQ(own.Images[0]->GetWidth(), 300);
}

TEST(ImageImport, PlainLimitIs256) {
  const std::string dir = testsupport::MakeScratchDir("import-limit");
  // The limit holds for each side by itself, so 257 x 1 is refused despite its small area, while
  // 256 is still accepted.
  struct Case {
    int w, h;
    bool added;
  } cases[] = {{256, 256, true}, {257, 1, false}, {1, 257, false}};
  for (const Case& c : cases) {
    TAdvancedIcon icon;
    int w = 0, h = 0;
    LoadImageFileIntoIcon(icon, SavePng(dir + "/p.png", c.w, c.h), false, h, w);
    EXPECT_EQ(icon.Images.Count(), c.added ? 1 : 0) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.w);
    // Passing true lifts the limit. The icon is kept from the first load, so the count rises by
    // one in each case.
    LoadImageFileIntoIcon(icon, dir + "/p.png", true, h, w);
    EXPECT_EQ(icon.Images.Count(), c.added ? 2 : 1);
  }
}

TEST(ImageImport, FilesOfNoKindGoByExtensionThroughTheLoaderTable) {
  const std::string dir = testsupport::MakeScratchDir("import-kind0");
  TIconProject project;
  // No size question on this road: a large picture is taken at its own size.
  testsupport::WriteFileBytes(dir + "/big.svg",
                              "<svg xmlns='http://www.w3.org/2000/svg' width='400' "
                              "height='300'/>");
  EXPECT_EQ(LoadFileIntoProject(dir + "/big.svg", project), 1);
  EXPECT_EQ(project.Icon->Images[0]->GetWidth(), 400);
  testsupport::WriteFileBytes(dir + "/a.unknownext", "nothing we know of");
  // An unknown extension raises an exception instead of returning a count of 0.
  EXPECT_THROW(LoadFileIntoProject(dir + "/a.unknownext", project), EInvalidGraphic);
}

// A small PNG as base64 "data:" text, in the forms it is pasted in.
class Base64Text : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = testsupport::MakeScratchDir("b64");
    const std::string png = testsupport::ReadFileBytes(SavePng(dir_ + "/s.png", 6, 4));
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Gathers bytes and emits the top six bits while at least six are waiting. Bits shifted out of
    // the 32 were emitted long before. A single last byte 0x4D gives T, leaves the bits 01, which
    // are widened to 010000 for Q, and is padded to TQ==.
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : png) {
      bits = (bits << 8) | c;
      count += 8;
      while (count >= 6) {
        count -= 6;
        data_ += alphabet[(bits >> count) & 63];
      }
    }
    if (count > 0) data_ += alphabet[(bits << (6 - count)) & 63];
    while (data_.size() % 4 != 0) data_ += '=';
  }
  // Loads the text as a file and returns how many images it gave. Exceptions pass through to the
  // caller, which the malformed cases rely on.
  int Images(const std::string& text) {
    testsupport::WriteFileBytes(dir_ + "/t.b64", text);
    TAdvancedIcon icon;
    int w = 0, h = 0;
    LoadImageFileIntoIcon(icon, dir_ + "/t.b64", false, h, w);
    if (icon.Images.Count() > 0) {
      EXPECT_EQ(icon.Images[0]->GetWidth(), 6);
    }
    return icon.Images.Count();
  }
  std::string dir_, data_;
};

TEST_F(Base64Text, Forms) {
  const std::string head = "data:image/png;base64,";
  // The cut falls after 20 characters, a whole number of four-character groups.
  const std::string a = data_.substr(0, 20), b = data_.substr(20);
  EXPECT_EQ(Images(head + data_), 1);
  EXPECT_EQ(Images("  " + head + a + "\n\n  " + b + "  \r\n\n"), 1);
  EXPECT_EQ(Images("data: image/png ;\tbase64 , " + a + "\n" + b.substr(0, 8) + " \t" +
                   b.substr(8)),
                   1);
  EXPECT_EQ(Images("data%3Aimage%2Fpng%3Bbase64%2C" + data_), 1);
  // Eight characters decode to six bytes, fewer than the eight of a PNG signature.
  EXPECT_EQ(Images("data:image/jpeg;base64," + data_.substr(0, 8)), 0);
  EXPECT_EQ(Images("data:image/png;base64,AAAA"), 0);  // three bytes
  EXPECT_EQ(Images("base64,image/png" + data_), 0);     // marker before the media type
  EXPECT_EQ(Images(""), 0);
  // Broken percent escapes raise an error instead of giving no image: G is no hex digit, and %4
  // ends too early.
  EXPECT_THROW(Images("data:image/png;base64,%G1" + data_), EConvertError);
  EXPECT_THROW(Images("data:image/png;base64,abc%4"), EConvertError);
}

}  // namespace

namespace {

// The resized forms: an SVG counts as the vector picture (drawn at twice the size and
// filtered down), a bitmap is converted in its own format.
TEST(ImageImport, ResizedVectorAndBitmapForms) {
  const std::string dir = testsupport::MakeScratchDir("import-resized");
  testsupport::WriteFileBytes(dir + "/r.svg",
                              "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                              "<rect width='40' height='20' fill='#ff0000'/></svg>");
  for (int filter : {0, 5}) {
    TAdvancedIcon icon;
    LoadImageFileIntoIconResized(icon, dir + "/r.svg", 32, filter, 80, true, 32);
    ASSERT_EQ(icon.Images.Count(), 1) << filter;
    TBitmap colour, mask;
    Colour(icon, 0, colour, mask);
    EXPECT_EQ(colour.Width(), 32);
    // A 40 x 20 picture fitted into 32 x 32 becomes 32 x 16 and fills rows 8 to 23, so rows 4 and
    // 28 are transparent and row 16 is red.
    EXPECT_EQ(mask.PixelColor(16, 4), clWhite) << filter;
    EXPECT_EQ(mask.PixelColor(16, 16), clBlack) << filter;
    EXPECT_EQ(colour.PixelColor(16, 16), clRed) << filter;
    EXPECT_EQ(mask.PixelColor(16, 28), clWhite) << filter;
  }

  TAdvancedIcon icon;
  TBitmap b(10, 5, pf8bit);
  // Height comes before width here too: 5, 10 is the bitmap's own size. In the second call 10 x 5
  // doubles to 20 x 10 and is centred in rows 5 to 14.
  AddBitmapToIconConverted(icon, b, nullptr, true, 5, 10);
  AddBitmapToIconConverted(icon, b, nullptr, true, 20, 20);
  ASSERT_EQ(icon.Images.Count(), 2);
  EXPECT_EQ(icon.Images[0]->GetWidth(), 10);
  EXPECT_EQ(icon.Images[1]->GetWidth(), 20);
  EXPECT_EQ(icon.Images[1]->GetBitsPerPixel(), 8);
  TBitmap colour, mask;
  Colour(icon, 1, colour, mask);
  EXPECT_EQ(mask.PixelColor(10, 0), clWhite);  // outside the 20 x 10 band
  EXPECT_EQ(mask.PixelColor(10, 10), clBlack);
}

}  // namespace
