// Runs the built morvell-probe on small files and checks what it prints and writes.
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileKind.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/System.h"
#include "tests/common/IconFixtures.h"
#include "tests/common/PicturePattern.h"
#include "tests/common/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// The probe is looked for beside the running test program, so the working directory does not
// matter but both must be built into one folder.
std::string ProbePath() {
  return (fs::path(GetProgramPath()).parent_path() / "morvell-probe").string();
}

struct Result {
  int code = -1;  // the exit code; -1 when the probe did not exit normally
  std::string out, err;
};

// Runs the probe through the shell and collects its exit code and both output streams. Each
// argument stands in single quotes, so spaces reach the probe unchanged and an empty string still
// counts as an argument. An argument must not itself contain a single quote.
Result Probe(const std::vector<std::string>& args) {
  const std::string errFile = testsupport::MakeScratchDir("probe-stderr") + "/err.txt";
  // A sanitizer report in a sanitized build must not pass for an ordinary failure (exit 1).
  std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:exitcode=86\" "
                    "UBSAN_OPTIONS=\"${UBSAN_OPTIONS}:exitcode=86\" '" +
                    ProbePath() + "'";
  for (const std::string& arg : args) cmd += " '" + arg + "'";
  // A pipe opened for reading carries standard output alone, so the error text goes to a file and
  // the two can be checked apart.
  cmd += " 2>'" + errFile + "'";
  Result result;
  FILE* pipe = popen(cmd.c_str(), "r");
  // The code is still -1 here, which matches no expected exit code, so the calling test fails.
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  // pclose waits for the command to end. The error file is read after it, when it is complete.
  const int status = pclose(pipe);
  // When the probe dies from a signal, the shell may report that as a normal exit with a code
  // above 128. This too differs from the codes 0, 1 and 2 that the tests accept.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = testsupport::ReadFileBytes(errFile);
  return result;
}

// 0xAARRGGBB of each pixel of a PNG file, row by row.
std::vector<uint32_t> PngPixels(const std::string& path, int& w, int& h) {
  TPNGImage png;
  png.LoadFromFile(path);
  TBitmap bitmap;
  png.AssignTo(&bitmap);
  // This is an EXPECT because an ASSERT cannot be used in a function that returns a value. The raw
  // values below are alpha, red, green and blue only in a 32-bit bitmap.
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit) << path;
  w = bitmap.Width(), h = bitmap.Height();
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(bitmap.RawPixel(x, y));
  return pixels;
}


// A 24-bit image w x 2 whose pixel (x, y) is x * 40, y * 100, 7 with a mask made of maskBits
// (bit x of row 0 then row 1 set: white); the colour of white mask pixels is taken from
// whiteAt (a set bit: white, an inverted pixel; else black, a transparent one).
std::unique_ptr<TSubIcon> MaskedImage(int w, uint32_t maskBits, uint32_t whiteAt) {
  TBitmap colour(w, 2, pf24bit), mask(w, 2, pf1bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x) {
      // Bits count along the rows: with w = 3, pixel (1, 0) is bit 1 and pixel (0, 1) is bit 3. A
      // bit in whiteAt has no effect unless the same bit is set in maskBits.
      const bool masked = (maskBits >> (y * w + x)) & 1;
      const bool white = (whiteAt >> (y * w + x)) & 1;
      // Pixel (2, 0) gives red 80, green 0 and blue 7, which is 0x500007. The export test below
      // expects these values.
      colour.SetRawPixel(x, y, masked ? (white ? 0xFFFFFF : 0) : uint32_t(x * 40) << 16 |
                                                                  uint32_t(y * 100) << 8 | 7);
      // ColorToRaw finds the mask's own index for the colour, so the code does not assume which
      // index is white.
      mask.SetRawPixel(x, y, mask.ColorToRaw(masked ? clWhite : clBlack));
    }
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, &colour, &mask, 0);
  // Takes the image out of the temporary icon and hands it to the caller, so it outlives that
  // icon.
  return icon.Images.DeleteAt(0, false);
}

// A 32-bit image w x h with straight alpha: (x * 50, y * 60, 9, alpha a(x, y)).
std::unique_ptr<TSubIcon> AlphaImage(int w, int h, bool pack) {
  TBitmap bitmap(w, h, pf32bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Alpha runs in diagonals of 0, 255 and 99, so each image of some size has clear, opaque and
      // blended pixels. The colour is kept under alpha 0 as well: pixel (0, 0) is 0x00000009,
      // which shows whether a conversion drops hidden colour.
      const uint32_t a = (x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 255 : 99;
      bitmap.SetRawPixel(x, y, a << 24 | uint32_t(x * 50 % 256) << 16 |
                                   uint32_t(y * 60 % 256) << 8 | 9);
    }
  auto image = std::make_unique<TSubIcon>();
  image->AssignBitmap32(bitmap);
  // Packed decides whether the image is stored as PNG inside the icon file, which info shows as a
  // trailing "png".
  image->Packed = pack;
  return image;
}

// Gives each test a scratch folder and skips it when the probe was not built. Tests write their
// input into the folder through Path, and the probe's output goes there too.
class ProbeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!fs::exists(ProbePath())) GTEST_SKIP() << "morvell-probe is not built";
    dir = testsupport::MakeScratchDir("probe");
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // mixed.ico: a 3 x 2 24-bit image with one transparent and one inverted pixel, then a 5 x 4
  // 32-bit image stored packed, then a 2 x 2 opaque one.
  std::string WriteMixedIcon() {
    TAdvancedIcon icon;
    // The right-hand group of bits is row 0. Bits 0 and 1 are masked and bit 1 is also white, so
    // pixel (0, 0) is transparent and pixel (1, 0) inverted.
    icon.Images.Add(MaskedImage(3, 0b000'011, 0b000'010));
    icon.Images.Add(AlphaImage(5, 4, true));
    icon.Images.Add(MaskedImage(2, 0, 0));
    icon.SaveToFile(Path("mixed.ico"));
    return Path("mixed.ico");
  }

  std::string dir;
};

}  // namespace

TEST_F(ProbeTest, KindPrintsNumberSubAndName) {
  TBitmap bmp(3, 2, pf24bit);
  bmp.SaveToFile(Path("a.bmp"));
  TPNGImage png;
  png.Assign(&bmp);
  png.SaveToFile(Path("a.png"));
  TIconProject project;
  project.AddImage(MaskedImage(2, 0, 0));
  project.SaveToFile(Path("a.icpr"));
  testsupport::WriteFileBytes(Path("empty"), "");
  testsupport::WriteFileBytes(Path("text.txt"), "just some text\n");
  // A line is the kind number, the sub-kind and the name. Icons and cursors share kind 1 and
  // differ in the sub-kind.
  const struct {
    std::string file, line;
  } cases[] = {
      {kFixtures + "icon-depths.ico", "1 1 ico\n"},
      {kFixtures + "icon-hot.cur", "1 2 cur\n"},
      {Path("a.bmp"), "6 0 bmp\n"},
      {Path("a.png"), "8 0 png\n"},
      {Path("a.icpr"), "13 0 icpr\n"},
      {Path("empty"), "22 0 empty\n"},
      {Path("text.txt"), "0 0 unknown\n"},
      {Path("missing.ico"), "0 0 unknown\n"},
  };
  for (const auto& c : cases) {
    const Result r = Probe({"kind", c.file});
    // A missing or unrecognised file is an answer here and not a failure, so the exit code is 0
    // for them as well.
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.line) << c.file;
  }
}

TEST_F(ProbeTest, InfoListsImagesInFileOrder) {
  const std::string mixed = WriteMixedIcon();
  TAdvancedIcon cursor;
  cursor.Images.Add(MaskedImage(3, 0, 0));
  cursor.Images.Add(AlphaImage(4, 4, false));
  cursor.Images.Get(0)->HotSpotX = 2, cursor.Images.Get(0)->HotSpotY = 1;
  // A hot spot of 300 lies far outside the 4 x 4 image. It must be stored and printed as it is,
  // without clamping.
  cursor.Images.Get(1)->HotSpotX = 300, cursor.Images.Get(1)->HotSpotY = 0;
  cursor.SaveCursorToFile(Path("two.cur"));
  // Wider than an icon entry can state, as BMP and PNG.
  TBitmap wide(300, 2, pf24bit);
  wide.SaveToFile(Path("wide.bmp"));
  TBitmapFix32 alpha(4, 3, pf32bit);
  alpha.SetRawPixel(1, 1, 0x80102030);
  alpha.SaveToFile(Path("alpha.bmp"));
  TPNGImage png;
  png.Assign(&wide);
  png.SaveToFile(Path("wide.png"));
  TBitmap indexed(6, 5, pf8bit);
  // The same PNG object is filled three times, and each Assign replaces the picture before it. A
  // file must therefore be saved before the next Assign.
  png.Assign(&indexed);
  png.SaveToFile(Path("indexed.png"));
  png.Assign(&alpha);
  png.SaveToFile(Path("alpha.png"));
  // Files of no kind of their own go by extension; no size question on this road.
  testsupport::WriteFileBytes(Path("drawing.svg"),
                              "<svg xmlns='http://www.w3.org/2000/svg' width='400' "
                              "height='30'><circle cx='9' cy='9' r='5'/></svg>");

  // The trailing "png" marks an icon image stored packed and not the format of the file, so the
  // lines of the .png files do not have it.
  const struct {
    std::string file, lines;
  } cases[] = {
      {kFixtures + "icon-depths.ico",
       "0 5x3 1bpp\n1 7x5 4bpp\n2 9x7 8bpp\n3 11x9 24bpp\n4 13x11 32bpp\n"},
      {kFixtures + "icon-png256.ico", "0 16x16 24bpp\n1 256x256 32bpp png\n"},
      {kFixtures + "icon-hot.cur", "0 7x9 32bpp hotspot=3,5\n1 6x5 4bpp hotspot=1,4\n"},
      {mixed, "0 3x2 24bpp\n1 5x4 32bpp png\n2 2x2 24bpp\n"},
      {Path("two.cur"), "0 3x2 24bpp hotspot=2,1\n1 4x4 32bpp hotspot=300,0\n"},
      {Path("wide.bmp"), "0 300x2 24bpp\n"},
      {Path("alpha.bmp"), "0 4x3 32bpp\n"},
      {Path("wide.png"), "0 300x2 24bpp\n"},
      {Path("indexed.png"), "0 6x5 8bpp\n"},
      {Path("alpha.png"), "0 4x3 32bpp\n"},
      {Path("drawing.svg"), "0 400x30 32bpp\n"},
  };
  for (const auto& c : cases) {
    const Result r = Probe({"info", c.file});
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.lines) << c.file;
    // A successful run must also keep quiet on the error stream.
    EXPECT_EQ(r.err, "") << c.file;
  }
}

TEST_F(ProbeTest, ExportWritesFixtureImagesAsRgba) {
  const Result r = Probe({"export", kFixtures + "icon-depths.ico", dir});
  ASSERT_EQ(r.code, 0) << r.err;
  const int depths[] = {1, 4, 8, 24, 32};
  for (int i = 0; i < 5; ++i) {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = PngPixels(Path(std::to_string(i) + ".png"), w, h);
    // The fixture's images grow by 2 in both directions: image 3 is 5 + 6 = 11 wide and 3 + 6 = 9
    // high.
    ASSERT_EQ(w, 5 + 2 * i);
    ASSERT_EQ(h, 3 + 2 * i);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = testsupport::IconFixturePattern(depths[i], x, y), got = pixels[y * w + x];
        if (depths[i] == 32) {
          // Alpha as stored; the colour under alpha 0 is whatever the file holds.
          EXPECT_EQ(got >> 24, p >> 24) << i << " " << x << "," << y;
          if (p >> 24 != 0) {
            EXPECT_EQ(got & 0xFFFFFF, p & 0xFFFFFF) << i << " " << x << "," << y;
          }
        } else {
          // The fixture's transparent pixels have colour 0 under a set mask bit.
          EXPECT_EQ(got, (p >> 24) <= 127 ? 0u : (0xFF000000 | p)) << i << " " << x << "," << y;
        }
      }
  }
}

TEST_F(ProbeTest, ExportGivesInvertedAndTransparentPixelsAlphaZero) {
  const std::string mixed = WriteMixedIcon();
  const Result r = Probe({"export", mixed, dir});
  ASSERT_EQ(r.code, 0) << r.err;
  int w = 0, h = 0;
  // Row 0: transparent (black under the mask), inverted (white under it), opaque.
  EXPECT_EQ(PngPixels(Path("0.png"), w, h),
            (std::vector<uint32_t>{0x00000000, 0x00FFFFFF, 0xFF500007, 0xFF006407, 0xFF286407,
                                   0xFF506407}));
  const std::vector<uint32_t> packed = PngPixels(Path("1.png"), w, h);
  ASSERT_EQ(w, 5);
  ASSERT_EQ(h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The formulas of AlphaImage again; a change there must be made here too. The colour is
      // compared for alpha 0 as well, so the export may not clear it.
      const uint32_t a = (x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 255 : 99;
      EXPECT_EQ(packed[y * w + x],
                a << 24 | uint32_t(x * 50 % 256) << 16 | uint32_t(y * 60 % 256) << 8 | 9)
          << x << "," << y;
    }
  EXPECT_TRUE(fs::exists(Path("2.png")));
  // Files are numbered from 0, so an icon of three images ends at 2.png.
  EXPECT_FALSE(fs::exists(Path("3.png")));
}

TEST_F(ProbeTest, ConvertKeepsImagesOrderAndHotSpots) {
  const std::string mixed = WriteMixedIcon();
  TAdvancedIcon source;
  ASSERT_TRUE(source.LoadCursorFromFile(kFixtures + "icon-hot.cur"));
  TAdvancedIcon sourceIcon;
  ASSERT_TRUE(sourceIcon.LoadFromFile(mixed));

  // Compares the stored bytes of the images, not just their pixels, so a conversion that encoded
  // an image anew could fail here even if it looked the same.
  auto expectSame = [](const TAdvancedIcon& expected, const TAdvancedIcon& got, bool hotSpots,
                       const std::string& what) {
    // The counts must agree before the loop asks for images by index. A failed ASSERT leaves the
    // lambda only, and the test goes on.
    ASSERT_EQ(got.Images.Count(), expected.Images.Count()) << what;
    for (int i = 0; i < expected.Images.Count(); ++i) {
      const TSubIcon& e = *expected.Images.Get(i);
      const TSubIcon& g = *got.Images.Get(i);
      EXPECT_EQ(g.Data, e.Data) << what << " " << i;
      EXPECT_EQ(g.Packed, e.Packed) << what << " " << i;
      if (hotSpots) {
        EXPECT_EQ(g.HotSpotX, e.HotSpotX) << what << " " << i;
        EXPECT_EQ(g.HotSpotY, e.HotSpotY) << what << " " << i;
      }
    }
  };

  ASSERT_EQ(Probe({"convert", kFixtures + "icon-hot.cur", Path("o.cur")}).code, 0);
  TAdvancedIcon cur;
  ASSERT_TRUE(cur.LoadCursorFromFile(Path("o.cur")));
  expectSame(source, cur, true, "cur");

  ASSERT_EQ(Probe({"convert", mixed, Path("o.ico")}).code, 0);
  TAdvancedIcon ico;
  ASSERT_TRUE(ico.LoadFromFile(Path("o.ico")));
  expectSame(sourceIcon, ico, false, "ico");

  // The extension in capitals must be recognised as well.
  ASSERT_EQ(Probe({"convert", kFixtures + "icon-hot.cur", Path("o.ICPR")}).code, 0);
  TIconProject project;
  project.LoadFromFile(Path("o.ICPR"));
  ASSERT_NE(project.Icon, nullptr);
  expectSame(source, *project.Icon, true, "icpr");
  // The project has one layer list for each image.
  EXPECT_EQ(project.LayerListCount(), source.Images.Count());

  // A cursor written as an icon and back as a cursor loses nothing but its hot spots.
  ASSERT_EQ(Probe({"convert", kFixtures + "icon-hot.cur", Path("c.ico")}).code, 0);
  ASSERT_EQ(Probe({"convert", Path("c.ico"), Path("c.cur")}).code, 0);
  TAdvancedIcon back;
  ASSERT_TRUE(back.LoadCursorFromFile(Path("c.cur")));
  expectSame(source, back, false, "ico to cur");
  // The source has its first hot spot at 3,5. An icon has no place for it, so the way back gives
  // 0.
  EXPECT_EQ(back.Images.Get(0)->HotSpotX, 0);
}

TEST_F(ProbeTest, ConvertToBmpAndPngWritesImageZeroAsExported) {
  const std::string mixed = WriteMixedIcon();
  ASSERT_EQ(Probe({"export", mixed, dir}).code, 0);
  ASSERT_EQ(Probe({"convert", mixed, Path("o.png")}).code, 0);
  ASSERT_EQ(Probe({"convert", mixed, Path("o.bmp")}).code, 0);
  int w = 0, h = 0, w2 = 0, h2 = 0;
  const std::vector<uint32_t> exported = PngPixels(Path("0.png"), w, h);
  // Image 0 holds the transparent and the inverted pixel, so both ways of writing a PNG must treat
  // them alike.
  EXPECT_EQ(PngPixels(Path("o.png"), w2, h2), exported);
  TBitmapFix32 bmp;
  bmp.LoadFromFile(Path("o.bmp"));
  // The BMP has to keep its alpha channel, or the comparison with the exported pixels could not
  // tell an inverted pixel from an opaque white one.
  ASSERT_EQ(bmp.PixelFormat(), pf32bit);
  ASSERT_EQ(bmp.Width(), w);
  ASSERT_EQ(bmp.Height(), h);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(bmp.RawPixel(x, y));
  EXPECT_EQ(pixels, exported);

  // A BMP becomes a one-image icon of its own size.
  TBitmap wide(300, 2, pf24bit);
  wide.SaveToFile(Path("wide.bmp"));
  ASSERT_EQ(Probe({"convert", Path("wide.bmp"), Path("wide.ico")}).code, 0);
  // The width field of an icon entry is one byte and cannot hold 300, so the size printed here has
  // to come from the image data itself.
  EXPECT_EQ(Probe({"info", Path("wide.ico")}).out, "0 300x2 24bpp\n");
}

TEST_F(ProbeTest, FailuresAndWrongArgumentsExitWithAMessage) {
  testsupport::WriteFileBytes(Path("bad.bmp"), "BM this is no bitmap at all");
  // The signature is that of a real PNG, so the file is taken for one and has to fail later, in
  // decoding.
  testsupport::WriteFileBytes(Path("bad.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "junk");
  testsupport::WriteFileBytes(Path("text.txt"), "just some text\n");
  testsupport::WriteFileBytes(Path("empty.ico"), "");
  // An icon directory whose one entry has too little data to be an image.
  std::string hollow("\0\0\1\0\1\0", 6);
  // The entry states 4 x 4 pixels, 1 plane, 32 bits, 8 bytes of data and the offset 0x16, which is
  // 22 = 6 + 16, just behind the entry. The entry itself is consistent, but 8 bytes cannot hold
  // even the 40-byte bitmap header.
  hollow += std::string("\4\4\0\0\1\0\x20\0", 8) + std::string("\x08\0\0\0\x16\0\0\0", 8);
  hollow += std::string(8, '\0');
  testsupport::WriteFileBytes(Path("hollow.ico"), hollow);
  TBitmap bmp(2, 2, pf24bit);
  bmp.SaveToFile(Path("plain.bmp"));
  fs::create_directory(Path("folder"));

  // Code 1 stands for a file that cannot be read or written, and code 2 for a wrong call: a
  // missing or extra argument, an empty folder name, an unknown command, or an output extension
  // that convert does not write.
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"info", Path("missing.ico")}, 1},
      {{"info", Path("bad.bmp")}, 1},
      {{"info", Path("bad.png")}, 1},
      {{"info", Path("text.txt")}, 1},
      {{"info", Path("empty.ico")}, 1},
      {{"info", Path("hollow.ico")}, 1},
      {{"info", Path("folder")}, 1},
      {{"export", Path("plain.bmp"), Path("no-such-folder")}, 1},
      {{"export", Path("bad.bmp"), dir}, 1},
      {{"convert", Path("missing.ico"), Path("out.ico")}, 1},
      {{"convert", Path("plain.bmp"), Path("no-such-folder/out.ico")}, 1},
      {{}, 2},
      {{"kind"}, 2},
      {{"info", Path("plain.bmp"), "extra"}, 2},
      {{"export", Path("plain.bmp")}, 2},
      {{"export", Path("plain.bmp"), ""}, 2},
      {{"convert", Path("plain.bmp"), Path("out.webp")}, 2},
      {{"convert", Path("plain.bmp"), Path("out")}, 2},
      {{"frobnicate", Path("plain.bmp")}, 2},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += " [" + a + "]";
    const Result r = Probe(c.args);
    EXPECT_EQ(r.code, c.code) << text << ": " << r.err;
    EXPECT_FALSE(r.err.empty()) << text;
    // A failing run prints nothing on standard output, so a caller never takes part of a listing
    // for a result.
    EXPECT_EQ(r.out, "") << text;
  }
  // Nothing half-written is left behind.
  EXPECT_FALSE(fs::exists(Path("out.ico")));
  EXPECT_FALSE(fs::exists(Path("out.webp")));
}

TEST_F(ProbeTest, TruncatedFilesNeverCrash) {
  // Both fixtures have two images, so their directory is 6 + 2 * 16 = 38 bytes long. The cut at 10
  // falls inside the first entry, 22 just behind it, 37 one byte before the end of the directory,
  // and 40 two bytes past it. The longer cuts leave the directory whole and shorten the data.
  const std::string full = testsupport::ReadFileBytes(kFixtures + "icon-png256.ico");
  const std::string cursor = testsupport::ReadFileBytes(kFixtures + "icon-hot.cur");
  ASSERT_GT(full.size(), 1000u);
  const struct {
    std::string bytes;
    size_t length;
  } cases[] = {
      {full, 10},  {full, 22},  {full, 37},          {full, 300},
      {full, 1100}, {full, full.size() - 5}, {cursor, 40}, {cursor, cursor.size() / 2},
  };
  for (const auto& c : cases) {
    const std::string name = Path("cut.ico");
    testsupport::WriteFileBytes(name, c.bytes.substr(0, c.length));
    for (const char* command : {"info", "export"}) {
      std::vector<std::string> args{command, name};
      if (std::string(command) == "export") args.push_back(dir);
      const Result r = Probe(args);
      // A cut file may still give some images or be refused; both are accepted. A sanitizer report
      // ends with code 86 and a crash with another code, so those fail.
      EXPECT_TRUE(r.code == 0 || r.code == 1) << command << " " << c.length << ": " << r.err;
      if (r.code == 1) {
        EXPECT_FALSE(r.err.empty()) << command << " " << c.length;
      }
    }
  }
}

namespace {

TEST_F(ProbeTest, LayersOfPsdAndProjectFiles) {
  const Result psd = Probe({"layers", kFixtures + "psd-layers.psd", dir});
  ASSERT_EQ(psd.code, 0) << psd.err;
  // A line gives the image, the layer, the layer's offset, its size and its name. The pixels go to
  // a file named after the first two numbers, so 0-0.png is the front layer.
  EXPECT_EQ(psd.out, "0 0 1,2 4x3 Front layer\n0 1 5,4 3x2 Back\n");
  int w = 0, h = 0;
  const std::vector<uint32_t> front = PngPixels(Path("0-0.png"), w, h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(front[1], 0u);  // the fixture's pixel (1, 0) is transparent
  EXPECT_EQ(front[0], 0xFF0A0500u);

  // A project: its layer names escaped.
  TIconProject project;
  TBitmap bitmap(3, 2, pf32bit);
  project.AddFromBitmap(&bitmap, nullptr, 0);
  // Creates the layer lists, so that list 0 can be fetched on the next line and given a layer by
  // hand.
  project.EnsureLayerLists();
  TIconLayersList* list = project.GetLayerList(0);
  ASSERT_NE(list, nullptr);
  list->Layers.push_back(std::make_unique<TIconLayer>());
  list->Layers.back()->Bitmap->SetSize(3, 2);
  {
    // The name holds a backslash and a letter of two bytes in UTF-8. The expected text has the
    // backslash as \x5C and one escape for each of the two bytes, so the output stays plain ASCII
    // and can be read back without doubt.
    list->GetLayer(0)->Name = "a\\b\xC3\xA9";
    list->GetLayer(0)->OffsetX = 2;
    project.SaveToFile(Path("p.icpr"));
    const Result icpr = Probe({"layers", Path("p.icpr"), dir});
    ASSERT_EQ(icpr.code, 0) << icpr.err;
    // The first nine characters cover image 0, layer 0, the offset 2,0 and the start of the width
    // 3.
    EXPECT_EQ(icpr.out.substr(0, 9), "0 0 2,0 3");
    EXPECT_NE(icpr.out.find("a\\x5Cb\\xC3\\xA9"), std::string::npos) << icpr.out;
  }
  // A cursor is a valid file but has no layers to list, so this is a failure (1) and not a wrong
  // call (2).
  EXPECT_EQ(Probe({"layers", kFixtures + "icon-hot.cur", dir}).code, 1);
}

TEST_F(ProbeTest, PalettesPrintedAndConverted) {
  const Result jasc = Probe({"palette", kFixtures + "pal-jasc.pal"});
  ASSERT_EQ(jasc.code, 0) << jasc.err;
  EXPECT_EQ(jasc.out, "COUNT 4\n0 FF0000\n1 00FF00\n2 0000FF\n3 0A141E\n");
  for (const char* ext : {"pal", "act", "rc", "png", "bmp"}) {
    const std::string out = Path(std::string("p.") + ext);
    ASSERT_EQ(Probe({"palette", kFixtures + "pal-jasc.pal", out}).code, 0) << ext;
    const Result back = Probe({"palette", out});
    // Eight characters are compared. The text formats keep the 4 colours, and "COUNT 4" with its
    // line end fills all eight. The image formats come back with a filled-up table, and "COUNT 25"
    // is how 256 begins.
    EXPECT_EQ(back.out.substr(0, 8), std::string(std::string(ext) == "png" || std::string(ext) == "bmp" ? "COUNT 25" : "COUNT 4\n")) << ext;
    // The last of the four colours must keep both its place and its value in each format.
    EXPECT_NE(back.out.find("3 0A141E\n"), std::string::npos) << ext;
  }
  ASSERT_EQ(Probe({"palette", kFixtures + "pal-jasc.pal", Path("p.pas")}).code, 0);
  // Pascal source is written but not read back here, so its text is checked: pure red appears as
  // three hex bytes with the name of the colour in a comment.
  EXPECT_NE(testsupport::ReadFileBytes(Path("p.pas")).find("(R:$FF;G:$00;B:$00), {clRed}"),
            std::string::npos);
  // The palette of an image file.
  const Result icon = Probe({"palette", kFixtures + "icon-depths.ico"});
  EXPECT_EQ(icon.code, 0) << icon.err;
  EXPECT_EQ(icon.out.substr(0, 6), "COUNT ");
  // An unknown output extension is a wrong call (2), while a missing input file is a failure (1).
  EXPECT_EQ(Probe({"palette", kFixtures + "pal-jasc.pal", Path("p.txt")}).code, 2);
  EXPECT_EQ(Probe({"palette", Path("missing.pal")}).code, 1);
}

TEST_F(ProbeTest, ConvertWritesTheFormatWritersFromImageZero) {
  ASSERT_EQ(Probe({"info", kFixtures + "psd-rgb.psd"}).out, "0 6x4 24bpp\n");
  for (const char* ext : {"psd", "xpm", "xbm", "wbmp"}) {
    const std::string out = Path(std::string("o.") + ext);
    const Result r = Probe({"convert", kFixtures + "psd-rgb.psd", out});
    ASSERT_EQ(r.code, 0) << ext << ": " << r.err;
    EXPECT_TRUE(fs::exists(out)) << ext;
  }
  // The source was 24-bit, but the PSD written from it is reported with 32 bits.
  EXPECT_EQ(Probe({"info", Path("o.psd")}).out, "0 6x4 32bpp\n");
  EXPECT_EQ(testsupport::ReadFileBytes(Path("o.xpm")).substr(0, 10), "/* XPM */ ");
  // A WBMP starts with two zero bytes, then the width 6 and the height 4 in one byte each. The
  // length is given because of the zeros.
  EXPECT_EQ(testsupport::ReadFileBytes(Path("o.wbmp")).substr(0, 4), std::string("\0\0\6\4", 4));
  EXPECT_EQ(Probe({"info", kFixtures + "mac-icons.icns"}).out, "0 32x32 32bpp\n1 16x16 32bpp\n");
}

}  // namespace

TEST_F(ProbeTest, InfoListsTheGroupsOfLibrariesAndTheFramesOfAnimatedCursors) {
  // The image numbers run on across the groups, and a group of two images appears on two lines. A
  // group with a number in place of a name prints that number, here 7. The .res file below holds
  // the same images but is listed without groups and without the hot spot.
  const std::string groups = "0 16x16 4bpp hotspot=3,5 group=POINTER\n"
                             "1 16x16 4bpp group=MAINICON\n"
                             "2 32x32 1bpp group=MAINICON\n"
                             "3 24x24 32bpp group=7\n";
  const struct {
    std::string file, out;
  } cases[] = {
      {kFixtures + "icons.dll", groups},
      {kFixtures + "icons.exe", groups},
      {kFixtures + "lib.icl",
       "0 16x16 4bpp group=FIRST\n1 32x32 1bpp group=FIRST\n2 24x24 32bpp group=SECOND\n"},
      {kFixtures + "icons.res", "0 16x16 4bpp\n1 16x16 4bpp\n2 32x32 1bpp\n3 24x24 32bpp\n"},
      {kFixtures + "button16.res", "0 5x3 4bpp\n"},
  };
  for (const auto& c : cases) {
    const Result r = Probe({"info", c.file});
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.file;
  }
  ASSERT_EQ(Probe({"export", kFixtures + "icons.dll", dir}).code, 0);
  // Number 3 is the image of the last group, so export goes through all groups with the same
  // numbering as info.
  EXPECT_TRUE(fs::exists(Path("3.png")));

  // An animated cursor of one frame per image, then its frames and header.
  ASSERT_EQ(Probe({"convert", kFixtures + "icon-hot.cur", Path("two.ani")}).code, 0);
  Result r = Probe({"info", Path("two.ani")});
  // The second image had its hot spot at 1,4 in the source. As a frame it has 3,5, the hot spot of
  // the first image.
  EXPECT_EQ(r.out, "0 7x9 32bpp hotspot=3,5 frame=0\n1 6x5 4bpp hotspot=3,5 frame=1\n") << r.err;
  r = Probe({"ani", Path("two.ani")});
  // Width, height and bits are those of the first frame. The rates are empty, so the common rate
  // of 10 holds for both steps, while the sequence is written out.
  EXPECT_EQ(r.out,
            "frames=2\nsteps=2\nwidth=7\nheight=9\nbits=32\nplanes=1\nrate=10\nflags=1\n"
            "rates=\nsequence=0,1\n")
      << r.err;
  EXPECT_EQ(Probe({"ani", kFixtures + "icons.res"}).code, 1);
}

TEST_F(ProbeTest, ConvertWritesResFilesOtherToolsRead) {
  ASSERT_EQ(Probe({"convert", kFixtures + "icon-depths.ico", Path("out.res")}).code, 0);
  const Result info = Probe({"info", Path("out.res")});
  // Comparing with the listing of the source shows that number, order, size and depth of the
  // images are unchanged.
  EXPECT_EQ(info.out, Probe({"info", kFixtures + "icon-depths.ico"}).out) << info.err;
  // Has windres turn the file back into resource script, as a reader independent of the probe.
  FILE* pipe = popen(("i686-w64-mingw32-windres -J res -O rc -i '" + Path("out.res") +
                      "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string rc;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) rc.append(buffer, n);
  // Where windres is not installed the shell returns an error, and the checks are passed over
  // without failing the test.
  if (pclose(pipe) == 0) {
    // In Windows resources type 14 is an icon group and type 3 a single icon. The five images have
    // their own ids, so the last one is 5.
    EXPECT_NE(rc.find("1 14 /* RT_GROUP_ICON */"), std::string::npos) << rc;
    EXPECT_NE(rc.find("5 3 /* RT_ICON */"), std::string::npos) << rc;
  }
}

TEST_F(ProbeTest, InfoOpensPictureKindsAndEveryGifFrame) {
  // Picture files are listed with the depth after decoding and not the one in the file: the
  // palette TGA and the 1-bit TIFF both give 24 bits. The GIF keeps its 8 bits and gives one line
  // per frame.
  const struct {
    const char* file;
    const char* out;
  } cases[] = {
      {"tga-rgba-rle.tga", "0 7x5 32bpp\n"},
      {"tga-palette.tga", "0 7x5 24bpp\n"},
      {"tiff-alpha.tif", "0 7x5 32bpp\n"},
      {"tiff-1bit.tif", "0 7x5 24bpp\n"},
      {"jpeg-rgb.jpg", "0 7x5 24bpp\n"},
      {"jpeg-cmyk.jpg", "0 7x5 24bpp\n"},
      {"gif-frames.gif", "0 7x5 8bpp\n1 7x5 8bpp\n2 7x5 8bpp\n"},
  };
  for (const auto& c : cases) {
    const Result r = Probe({"info", kFixtures + c.file});
    EXPECT_EQ(r.code, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.file;
  }
}

// convert writes TGA, TIFF and GIF from image 0; ImageMagick reads them to the exported pixels.
TEST_F(ProbeTest, ConvertToTgaTiffAndGifReadBackByImageMagick) {
  const std::string alpha = kFixtures + "tga-rgba-rle.tga", opaque = kFixtures + "tga-rgb.tga";
  ASSERT_EQ(Probe({"export", alpha, dir}).code, 0);
  // The exported PNG is the reference and is read by the same outside program as the converted
  // files, so a difference comes from the writers.
  const std::string exported = picturepattern::MagickRgba(Path("0.png"));
  ASSERT_EQ(exported.size(), 7u * 5u * 4u);
  for (const char* name : {"o.tga", "o.tif", "o.TIFF"}) {
    ASSERT_EQ(Probe({"convert", alpha, Path(name)}).code, 0) << name;
    EXPECT_EQ(picturepattern::MagickRgba(Path(name)), exported) << name;
  }
  ASSERT_EQ(Probe({"convert", opaque, Path("o.gif")}).code, 0);
  const std::string gif = picturepattern::MagickRgba(Path("o.gif"));
  // 7 x 5 pixels of 4 bytes each make 140. The size must be right before the loop cuts the text
  // into pixels.
  ASSERT_EQ(gif.size(), 7u * 5u * 4u);
  for (int i = 0; i < 35; ++i) {
    const uint32_t p = picturepattern::Pixel(i % 7, i / 7, false);
    // The 35 pixels cannot need more than 35 colours, which fit into a GIF palette, so the colours
    // are compared exactly. Index 10, for example, is pixel (3, 1).
    EXPECT_EQ(gif.substr(4 * i, 4), std::string({char(p >> 16), char(p >> 8), char(p), char(255)}));
  }
  // Pixels of alpha 80 or less are transparent in a GIF.
  ASSERT_EQ(Probe({"convert", alpha, Path("a.gif")}).code, 0);
  const std::string clear = picturepattern::MagickRgba(Path("a.gif"));
  ASSERT_EQ(clear.size(), 7u * 5u * 4u);
  for (int i = 0; i < 35; ++i) {
    const uint32_t a = picturepattern::Pixel(i % 7, i / 7, true) >> 24;
    // The limit belongs to the transparent side: alpha 80 gives 0 and 81 gives 255. No blended
    // value may remain.
    EXPECT_EQ(uint8_t(clear[4 * i + 3]), a <= 80 ? 0 : 255) << i;
  }
}

// convert to jpg or jpeg composes image 0 over the export background: the transparent pixels
// of the alpha pattern come out as C0C0C0, the opaque ones as they are (the blended ones are not
// looked at).
TEST_F(ProbeTest, ConvertToJpegComposesOverTheBackground) {
  const std::string alpha = kFixtures + "tga-rgba-rle.tga";
  for (const char* name : {"o.jpg", "o.JPEG"}) {
    ASSERT_EQ(Probe({"convert", alpha, Path(name)}).code, 0) << name;
    int kind = 0, sub = 0;
    DetectFileKind(Path(name), kind, sub);
    EXPECT_EQ(kind, fkJpeg) << name;
    const std::string jpeg = picturepattern::MagickRgba(Path(name));
    ASSERT_EQ(jpeg.size(), 7u * 5u * 4u) << name;
    int64_t error = 0, count = 0;
    for (int i = 0; i < 35; ++i) {
      const uint32_t p = picturepattern::Pixel(i % 7, i / 7, true);
      if ((p >> 24) != 0 && (p >> 24) != 255) continue;
      ++count;
      const uint32_t want = (p >> 24) == 0 ? 0xC0C0C0 : p & 0xFFFFFF;
      // The shifts are 16, 8 and 0 for red, green and blue, in the order of the bytes that
      // ImageMagick returns.
      for (int c = 0; c < 3; ++c)
        error += std::abs(int(uint8_t(jpeg[4 * i + c])) - int(want >> (16 - 8 * c) & 255));
    }
    // Without this check a pattern with no usable pixel would divide by zero below.
    ASSERT_GT(count, 0);
    // JPEG loses detail, so the mean error per channel may be up to 24. A wrong background, such
    // as black for C0C0C0, is off by 192 on each transparent pixel.
    EXPECT_LE(error / (count * 3), 24) << name;
  }
}

TEST_F(ProbeTest, ColorPrintsWhatPastedTextStandsFor) {
  // The output is the colour as RRGGBB and then its alpha, both in hex. 50% is half of 255,
  // rounded to 128 or 80 in hex. Eight digits after # have the alpha in front. Hue, saturation and
  // lightness run to 240, so h=80 is a third of the circle, which is green, and l=120 is half
  // lightness.
  const struct {
    std::string text, out;
  } cases[] = {
      {"50% red", "FF0000 80\n"},
      {"r=10 g=20 b=30", "0A141E FF\n"},
      {"r=300 g=20 b=30 a=128", "FF141E 80\n"},  // values clamped to a byte
      {"#80efcdab", "EFCDAB 80\n"},
      {"#efcdab", "EFCDAB FF\n"},
      {"c=0 m=255 y=255 k=0", "FF0000 FF\n"},
      {"h=80 s=240 l=120", "00FF00 FF\n"},
      {"Red (255,0,0)", "FF0000 FF\n"},
      {"clMoneyGreen", "C0DCC0 FF\n"},
      {"200%blue", "0000FF FF\n"},  // opacity clamped to 100
      {"transparent", "transparent\n"},
      {"0%black", "transparent\n"},  // the value 0
      {"Inverted", "inverted\n"},
  };
  for (const auto& c : cases) {
    const Result r = Probe({"color", c.text});
    EXPECT_EQ(r.code, 0) << c.text << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
  // The whole text must be a colour: a missing blue value, or a character left over at the end,
  // makes it invalid and is not ignored.
  for (const char* text : {"foo", "-red", "r=10 g=20", "#12345678z", "red!"}) {
    const Result r = Probe({"color", text});
    EXPECT_EQ(r.code, 1) << text;
    EXPECT_EQ(r.err, "not a colour\n") << text;
    EXPECT_EQ(r.out, "") << text;
  }
  EXPECT_EQ(Probe({"color"}).code, 2);
}

// psd: every image a layer under the composite over white; xpm and xbm: the image that best
// fits 255 x 255 (of images all smaller than that, the first), xbm with its hot spot.
TEST_F(ProbeTest, ConvertWritesThroughTheExportHelpers) {
  ASSERT_EQ(Probe({"convert", kFixtures + "icon-depths.ico", Path("o.psd")}).code, 0);
  Result r = Probe({"info", Path("o.psd")});
  // Image 0 is the composite, which has no alpha and so has 24 bits; the five layers follow. All
  // have the size of the canvas, 5 x 3, taken from the first image.
  EXPECT_EQ(r.out, "0 5x3 24bpp\n1 5x3 32bpp\n2 5x3 32bpp\n3 5x3 32bpp\n4 5x3 32bpp\n"
                   "5 5x3 32bpp\n")
      << r.err;
  r = Probe({"layers", Path("o.psd"), dir});
  EXPECT_EQ(r.out.substr(0, 18), "0 0 0,0 5x3 Layer ") << r.err;
  // The layers command gives the layer's own size, so the last image still has its 13 x 11
  // although the canvas is smaller.
  EXPECT_NE(r.out.find("0 4 0,0 13x11 "), std::string::npos) << r.out;

  ASSERT_EQ(Probe({"convert", kFixtures + "icon-depths.ico", Path("o.xpm")}).code, 0);
  // The array is named after the output file, with the dot turned into an underscore. The size 5 x
  // 3 shows that image 0 was chosen.
  EXPECT_NE(testsupport::ReadFileBytes(Path("o.xpm")).find(" o_xpm[] = {\n\"5 3 "),
            std::string::npos);
  ASSERT_EQ(Probe({"convert", kFixtures + "icon-hot.cur", Path("c.xbm")}).code, 0);
  const std::string xbm = testsupport::ReadFileBytes(Path("c.xbm"));
  EXPECT_NE(xbm.find("#define c_width 7\n#define c_height 9\n#define c_x_hot 3\n"
                     "#define c_y_hot 5\n"),
            std::string::npos)
      << xbm;
  // XBM has one bit per pixel and no room for transparency, so the mask goes to a second file
  // beside it.
  EXPECT_TRUE(fs::exists(Path("c.xbm.mask")));
}
