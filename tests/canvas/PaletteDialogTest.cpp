/*
 * Checks how the palette dialog previews files by writing small samples to a scratch folder and
 * passing them to PreviewFile. File kind detection and palette loading go through a process-wide
 * hook, which the fixture points at the real detector and a simple test reader. One dialog is
 * reused for several files in a row, so each preview must also clear what the last one left
 * behind.
 */
#include "canvas/qpalopd.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include "base/Lists.h"
#include "document/FileKind.h"
#include "platform/Graphics.h"
#include "raster/PaletteFileHook.h"
#include "tests/common/TestSupport.h"

using namespace testsupport;

namespace {

// A stand-in for the palette-file readers: "TESTPAL" and a count gives that many greys; BMP
// files give their palette.
bool ReadTestPalette(const std::string& path, TListLongint& list) {
  // The prefix with its space is 8 characters long, so "TESTPAL 40" leaves "40" for stoi. Calling
  // rfind with position 0 matches at the start only.
  const std::string bytes = ReadFileBytes(path);
  if (bytes.rfind("TESTPAL ", 0) == 0) {
    const int n = std::stoi(bytes.substr(8));
    for (int i = 0; i < n; ++i) list.Add(i * 0x010101);
    return true;
  }
  if (bytes.rfind("BM", 0) == 0) {
    TBitmap bmp;
    bmp.LoadFromFile(path);
    for (TColor c : bmp.Palette()) list.Add(static_cast<int32_t>(c & 0xFFFFFF));
    return list.Count() > 0;
  }
  return false;
}

// The hook is global, so the previous one is saved before being replaced and put back afterwards;
// otherwise later tests would load palettes through the test reader.
class PaletteDialog : public ::testing::Test {
protected:
  void SetUp() override {
    saved = GetPaletteFileHook();
    TPaletteFileHook hook;
    hook.DetectFileKind = DetectFileKind;
    hook.LoadPaletteFile = ReadTestPalette;
    SetPaletteFileHook(hook);
  }
  void TearDown() override { SetPaletteFileHook(saved); }
  TPaletteFileHook saved;
};

std::string Label(const TPreviewFileDialog& d) { return d.PictureLabel->text().toStdString(); }

}  // namespace

TEST_F(PaletteDialog, PreviewByKind) {
  const std::string dir = MakeScratchDir("paldlg");
  TOpenPalDialog dialog;

  WriteFileBytes(dir + "/greys.PAL", "TESTPAL 40");  // a text palette sniffs as kind 0
  dialog.PreviewFile(dir + "/greys.PAL");
  EXPECT_EQ(Label(dialog), "40 colors");
  EXPECT_EQ(dialog.ColorCount, 40);
  EXPECT_TRUE(dialog.PreviewButton->isEnabled());
  EXPECT_EQ(dialog.PreviewImage.size(), QSize(152, 194));

  WriteFileBytes(dir + "/notes.txt", "plain words, no picture here");
  // The palette before it left a label and an image, so this also shows that an unsupported file
  // resets both.
  dialog.PreviewFile(dir + "/notes.txt");
  EXPECT_EQ(Label(dialog), "Picture");
  EXPECT_TRUE(dialog.PreviewImage.isNull());

  // A program module gets no preview.
  std::string mz(0x200, '\0');
  mz[0] = 'M';
  mz[1] = 'Z';
  // Offset 0x3C of an MZ file holds the position of its PE header, here 0x40. The explicit length
  // 4 below keeps the two zero bytes, which a plain literal would lose.
  mz[0x3C] = 0x40;
  mz.replace(0x40, 4, std::string("PE\0\0", 4));
  WriteFileBytes(dir + "/tool.exe", mz);
  int kind = 0, sub = 0;
  DetectFileKind(dir + "/tool.exe", kind, sub);
  // Makes sure the missing preview is due to the executable kind and not to a file that went
  // unrecognised.
  ASSERT_EQ(kind, fkExecutable);
  dialog.PreviewFile(dir + "/tool.exe");
  EXPECT_EQ(Label(dialog), "Picture");
  EXPECT_FALSE(dialog.PreviewButton->isEnabled());

  // An 8-bit BMP: swatches in the pane, the image itself in the preview window.
  TBitmap bmp(30, 20, pf8bit);
  bmp.SaveToFile(dir + "/eight.bmp");
  dialog.PreviewFile(dir + "/eight.bmp");
  EXPECT_EQ(Label(dialog), "256 colors");
  EXPECT_EQ(dialog.PreviewImage.size(), QSize(152, 194));
}

TEST_F(PaletteDialog, PreviewWindowShowsImagesOfPaletteKinds) {
  const std::string dir = MakeScratchDir("paldlg-window");
  TBitmap bmp(30, 20, pf8bit);
  bmp.SaveToFile(dir + "/eight.bmp");
  TOpenPalDialog dialog;
  dialog.PreviewFile(dir + "/eight.bmp");
  // The window shows the bitmap at its own 30x20, whereas the pane draws swatches at a fixed
  // 152x194.
  EXPECT_EQ(dialog.PreviewWindowImage().size(), QSize(30, 20));
  EXPECT_TRUE(TOpenPalDialog::ShowsPalette(fkUnknown, "x.ACT"));
  EXPECT_FALSE(TOpenPalDialog::ShowsPalette(fkJpeg, "x.jpg"));
  TSavePalDialog save;
  EXPECT_TRUE(save.ConfirmOverwrite);
}
