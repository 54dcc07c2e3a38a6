// Palette files: colour tables, resource scripts, RIFF and JASC palettes, source constants,
// swatch pictures and the preview.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "raster/PaletteFiles.h"
#include "tests/common/TestSupport.h"

namespace {

// Colour i is i * 0x010203.
const TListLongint& Colours(int n) {
  // Each count has its own static list, so references for different counts can be held at once. A
  // second call with the same n refills the same list, and n must lie in 0..256.
  static TListLongint lists[257];
  TListLongint& list = lists[n];
  list.Clear();
  // The product is taken before the mask. Within 256 colours only i = 255 passes 24 bits:
  // 0x10100FD is cut to 0x0100FD.
  for (int i = 0; i < n; ++i) list.Add(i * 0x010203 & 0xFFFFFF);
  return list;
}

void ExpectSame(const TListLongint& a, const TListLongint& b) {
  // A count mismatch ends this helper before the loop can read past the shorter list; the calling
  // test goes on.
  ASSERT_EQ(a.Count(), b.Count());
  for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(a.Get(i), b.Get(i)) << i;
}

class PaletteFiles : public ::testing::Test {
protected:
  void SetUp() override { dir = testsupport::MakeScratchDir("palette-files"); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(PaletteFiles, ColourTablesOfEachSize) {
  for (int n : {16, 256}) {
    SaveActPalette(Path("t.act"), Colours(n));
    EXPECT_EQ(testsupport::ReadFileBytes(Path("t.act")).size(), n == 256 ? 768u : 772u);
    TListLongint back;
    LoadActPalette(Path("t.act"), back);
    ExpectSame(back, Colours(n));
  }
  // 772 bytes: the count stored at 768 (with or without a transparent index), else 256.
  struct Case {
    std::string trailer;
    int count;
  };
  // The count is stored high byte first, so 00 10 gives 16 and 01 00 gives 256, while a stored 0
  // falls back to 256. The explicit length 4 keeps the zero bytes, which would otherwise end the
  // string early.
  for (const Case& c : std::vector<Case>{{std::string("\0\x10\xFF\xFF", 4), 16},
                                         {std::string("\0\x10\0\x03", 4), 16},
                                         {std::string("\x01\0\xFF\xFF", 4), 256},
                                         {std::string("\0\0\0\0", 4), 256}}) {
    testsupport::WriteFileBytes(Path("f.act"), std::string(768, '\x05') + c.trailer);
    TListLongint list;
    LoadActPalette(Path("f.act"), list);
    EXPECT_EQ(list.Count(), c.count);
  }
}

TEST_F(PaletteFiles, ResourceScriptLinesNamesAndRoundTrip) {
  SaveRcPalette(Path("20.rc"), Colours(20));
  TStringList lines;
  lines.LoadFromFile(Path("20.rc"));
  // Twenty colours make 60 bytes at 16 to a line: three full lines and one of 12 bytes, between
  // two lines before and the closing brace. The short line holds colours 16 to 19; colour 16 is
  // 0x102030, written red first as 30 20 10.
  ASSERT_EQ(lines.Count(), 7);
  EXPECT_EQ(lines.Get(0), "ACT20 RCDATA");
  EXPECT_EQ(lines.Get(2).size(), 2 + 16 * 3 - 1u);
  EXPECT_EQ(lines.Get(5), "'30 20 10 33 22 11 36 24 12 39 26 13'");
  EXPECT_EQ(lines.Get(6), "}");
  TListLongint back;
  LoadRcPalette(Path("20.rc"), back);
  ExpectSame(back, Colours(20));
  // Dashes and blanks drop out and letters become upper case, but an underscore stays. A name with
  // nothing left becomes 1.
  EXPECT_EQ(RcPaletteName("/x/2-my pal.rc"), "ACT2MYPAL");
  EXPECT_EQ(RcPaletteName("---.rc"), "ACT1");
  EXPECT_EQ(RcPaletteName("_a.rc"), "ACT_A");
}

TEST_F(PaletteFiles, SourceConstantText) {
  TListLongint list;
  list.Add(0x000000);
  list.Add(0x332211);
  SaveSourcePalette(Path("---.pas"), list);
  EXPECT_EQ(testsupport::ReadFileBytes(Path("---.pas")),
            " PalRGB_1:array [0..1] of TRGB=(\n  (R:$00;G:$00;B:$00), {clBlack}\n"
            "  (R:$11;G:$22;B:$33)\n  );\n");
}

TEST_F(PaletteFiles, RiffPalettes) {
  TListLongint list;
  list.Assign(&Colours(3));
  // The top byte must survive the round trip too, unlike the colour bytes alone that the other
  // formats here are tested with.
  list.Put(2, static_cast<int32_t>(0x01ABCDEF));
  SaveRiffPalette(Path("r.pal"), list);
  const std::string bytes = testsupport::ReadFileBytes(Path("r.pal"));
  EXPECT_EQ(bytes.size(), 24u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own tag and size field: 36 - 8 = 28.
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 28);
  TListLongint back;
  LoadRiffPalette(Path("r.pal"), back);
  ExpectSame(back, list);
  // The tag in lower case, after some bytes.
  std::string lower = bytes;
  lower.replace(8, 8, "pal data");
  TCustomMemoryStream s;
  s.SetPointer(lower.data(), static_cast<int64_t>(lower.size()));
  ReadRiffPalette(s, "x", back);
  EXPECT_EQ(back.Count(), 3);
  testsupport::WriteFileBytes(Path("bad.pal"), "RIFF\4\0\0\0WAVEfmt ");
  try {
    LoadRiffPalette(Path("bad.pal"), back);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid File, " + Path("bad.pal"));
  }
}

TEST_F(PaletteFiles, JascCountsAndDamage) {
  TStringList lines;
  lines.SetText("JASC-PAL\n0100\n2\n1 2 3\n300,4;5\n");
  TListLongint list;
  EXPECT_TRUE(ReadJascPalette(lines, list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), 0x030201);
  EXPECT_EQ(list.Get(1), 0x05042C);  // 300 cut to its low byte
  lines.SetText("JASC-PAL\n0100\n5\n1 2 3\n");
  // The header promises five rows but one follows, so reading runs off the end of the lines. A
  // negative count or a wrong first line gives false instead, and a row with too few numbers fails
  // in conversion.
  EXPECT_THROW(ReadJascPalette(lines, list), EListError);
  lines.SetText("JASC-PAL\n0100\n-4\n1 2 3\n");
  EXPECT_FALSE(ReadJascPalette(lines, list));
  lines.SetText("JASC-PAL\n0100\n1\n1 2\n");
  EXPECT_THROW(ReadJascPalette(lines, list), EConvertError);
  lines.SetText("GIMP Palette\n0100\n1\n1 2 3\n");
  EXPECT_FALSE(ReadJascPalette(lines, list));
}

TEST_F(PaletteFiles, SwatchPictureAndPreview) {
  TBitmap swatch;
  MakePaletteBitmap(Colours(17), swatch);
  EXPECT_EQ(swatch.PixelFormat(), pf8bit);
  EXPECT_EQ(swatch.Width(), 192);
  EXPECT_EQ(swatch.Height(), 24);
  EXPECT_EQ(swatch.ScanLine(12)[12], 0);   // cell 17: after the last colour, index 0
  EXPECT_EQ(swatch.ScanLine(12)[11], 16);
  EXPECT_EQ(swatch.PaletteEntry(200), TColor(Colours(1).Get(0)));
  SavePaletteAsPng(Path("s.png"), Colours(17));
  SavePaletteAsBmp(Path("s.bmp"), Colours(17));
  TBitmap bmp;
  bmp.LoadFromFile(Path("s.bmp"));
  EXPECT_EQ(bmp.Height(), 24);

  TBitmap preview;
  const TListLongint& three = Colours(3);
  DrawPalettePreview(three, preview, 152, 194);
  EXPECT_EQ(preview.PixelFormat(), pf24bit);
  // Three 19-pixel cells in one row plus a one-pixel border on each side give 59 by 21. The pixel
  // tested below lies 5 pixels inside the second cell.
  EXPECT_EQ(preview.Width(), 19 * 3 + 2);
  EXPECT_EQ(preview.Height(), 19 + 2);
  EXPECT_EQ(preview.PixelColor(1 + 19 + 5, 1 + 5), TColor(three.Get(1)));
  // Here the cells are 20 pixels, eight to a row. Twenty colours take three rows, leaving the last
  // four of the 24 cells without a colour.
  DrawPalettePreview(Colours(20), preview, 84, 100);
  EXPECT_EQ(preview.Width(), 20 * 8 + 2);
  EXPECT_EQ(preview.Height(), 20 * 3 + 2);
  EXPECT_EQ(preview.PixelColor(preview.Width() - 3, preview.Height() - 3) == 0xFFFFFF ||
                preview.PixelColor(preview.Width() - 3, preview.Height() - 3) == 0x808080,
            true);  // striped cells after the last colour
}

}  // namespace
