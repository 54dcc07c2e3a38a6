// The data module: its dialogs' lifetime and remembered files, the overwrite question of the
// save dialog, the palette save dialog's extension, and the writer of one image by format.
#include <QCoreApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "canvas/palview.h"
#include "canvas/qiclopd.h"
#include "canvas/qpalopd.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileLoaders.h"
#include "document/IconFromBitmap.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "shell/ShellHelpers.h"
#include "shell/dmu.h"
#include "shell/uIcon.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Tests share main and the recorded message boxes from the base fixture, and the global dm, which
// lives only as long as main.
class DataModule : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    dir = testsupport::MakeScratchDir("data-module");
  }
  std::string dir;
};

// An 8 x 8 image of the depth: white, its left half transparent.
std::unique_ptr<TSubIcon> HalfTransparent(int bits) {
  auto colour = MakeNewImageBitmap(8, 8, bits, "");
  TAdvancedIcon icon;
  // At 32 bits the alpha byte carries the transparency, so zeroing the four left pixels of a row
  // is enough and no mask is passed.
  if (bits == 32) {
    bmpFill32(*colour, 0xFFFFFFFF);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(colour->ScanLine(y))[x] = 0;
    AddFromBitmap(icon.Images, colour.get(), nullptr, 80);
  } else {
    bmpFill(*colour, 0xFFFFFF);
    TBitmap mask(8, 8, pf1bit);
    // In the mask black is opaque and white is transparent: all 8 columns are made black first,
    // then columns 0 to 3 white.
    mask.Canvas()->Brush.Color = clBlack;
    mask.Canvas()->FillRect({0, 0, 8, 8});
    mask.Canvas()->Brush.Color = clWhite;
    mask.Canvas()->FillRect({0, 0, 4, 8});
    // The colour under the transparent half is black as well, the usual form for an icon, where a
    // masked pixel of another colour would invert what lies behind it.
    colour->Canvas()->Brush.Color = clBlack;
    colour->Canvas()->FillRect({0, 0, 4, 8});
    AddFromBitmap(icon.Images, colour.get(), &mask, 0);
  }
  // The image belongs to the local icon and goes with it, so the caller gets a copy of its own.
  return TSubIcon::CreateCopy(*icon.Images.Get(0));
}

// The written file read back, drawn over magenta: the colour of pixel (x, y).
TColor ReadBackPixel(const std::string& path, int x, int y) {
  TIconProject back;
  if (LoadFileIntoProject(path, back) != 1) return clNone;
  TBitmap preview;
  // Magenta stands behind the image, so a pixel still transparent in the file comes out as
  // 0xFF00FF and cannot pass for one of the background colours the tests expect.
  back.Icon->Images.Get(0)->GetBitmaps(&preview, nullptr, nullptr, 0xFF00FF);
  return preview.PixelColor(x, y) & 0xFFFFFF;
}

// Compares channel by channel with a tolerance of 8, because JPEG does not keep exact colours:
// 0xC0C0C0 is near 0xC4BDC0 (4, 3 and 0 apart) but not near 0xC9C0C0 (9 apart).
bool Near(TColor a, TColor b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
  return true;
}

// The result counts from 1, as FilterIndex does, and can be assigned to it directly.
int Filter(const std::string& ext) { return FindFilterByExt(SaveImageFilter, ext); }

}  // namespace

TEST_F(DataModule, LivesWithTheMainWindowAndKeepsItsFiles) {
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->SaveFilterIndex, Filter("ico"));
  EXPECT_EQ(dm->SaveImageDialog->Filter, SaveImageFilter);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(dm->ImportFileDialog->Filter.rfind("Images (*.bmp;*.gif;*.jpg;*.psd;*.wmf...)|", 0), 0u);
  EXPECT_EQ(ParseDialogFilter(dm->OpenPaletteDialog->Filter).size(), 7u);
  EXPECT_EQ(ParseDialogFilter(dm->SavePaletteDialog->Filter).size(), 6u);
  EXPECT_FALSE(dm->OpenImageDialog->IconSelectable);

  // SaveConfig writes the open and import dialogs' files; a new module restores the open one.
  const std::string opened = dir + "/opened.ico", imported = dir + "/imported.png";
  testsupport::WriteFileBytes(opened, std::string(64, 'x'));
  dm->OpenImageDialog->DialogFile = opened;
  dm->ImportFileDialog->DialogFile = imported;
  main->SaveConfig();
  {
    TIniFile ini(ConfigFile());
    EXPECT_EQ(ini.ReadString("Last", "Open", ""), opened);
    EXPECT_EQ(ini.ReadString("Last", "opd", ""), imported);
  }
  // The old window has to go before the new one is built. Assigning make_unique alone would
  // construct the second while the first still lived, and the first one's end, which clears dm,
  // would come last.
  main.reset();
  EXPECT_EQ(dm, nullptr);
  main = std::make_unique<TfmMain>();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->OpenImageDialog->DialogFile, opened);
}

TEST_F(DataModule, DialogsAreMadeOnFirstUseWithTheFilesOpenedBefore) {
  // A file opened from the command line before any dialog was made.
  EXPECT_EQ(dm->OpenImageDialog.IfMade(), nullptr);
  // IfMade looks without creating, while the arrow operator makes the dialog. These checks
  // therefore come before any use of the arrow.
  EXPECT_EQ(dm->SaveImageDialog.IfMade(), nullptr);
  const std::string path = dir + "/first.ico";
  dm->RememberOpenedFile(path);
  dm->RememberOpenedFile(dir + "/second.ico");  // the save dialog keeps the first
  dm->RememberLastOpened(path, dir);
  main->SaveConfig();
  // No dialog exists at this point, so the saved name comes from what the module itself
  // remembered.
  EXPECT_EQ(TIniFile(ConfigFile()).ReadString("Last", "Open", ""), path);
  EXPECT_EQ(dm->SaveImageDialog->DialogFile, path);
  EXPECT_EQ(dm->OpenImageDialog->DialogFile, path);
  EXPECT_EQ(dm->OpenImageDialog->InitialDir, dir);
  // Once made, the dialogs themselves take the files.
  dm->RememberLastOpened(dir + "/third.ico", dir);
  EXPECT_EQ(dm->OpenImageDialog->DialogFile, dir + "/third.ico");
}

// The name asked about is the typed one with the filter's extension added if it lacks it. "x.jpg"
// under png becomes x.jpg.png, since .jpg is not the chosen extension; "b" under png becomes
// b.png, which does not exist, so b.bmp raises no question.
TEST_F(DataModule, ConfirmOverwriteAsksAboutTheNameThatWillBeWritten) {
  testsupport::WriteFileBytes(dir + "/a.png", "old");
  testsupport::WriteFileBytes(dir + "/x.jpg.png", "old");
  testsupport::WriteFileBytes(dir + "/b.bmp", "old");
  struct Case {
    std::string Typed, Ext, Asked;  // Asked empty: no question
  };
  TPreviewFileDialog& dialog = *dm->SaveImageDialog;
  for (const Case& c : {Case{"a", "png", "a.png"}, Case{"a.png", "png", "a.png"},
                        Case{"A.PNG", "png", ""},  // another file on Linux
                        Case{"x.jpg", "png", "x.jpg.png"}, Case{"b", "png", ""},
                        Case{"b", "bmp", "b.bmp"}}) {
    SCOPED_TRACE(c.Typed + " " + c.Ext);
    for (int answer : {idYes, idNo}) {
      // Cleared for each answer, so that the count of one below belongs to this pass alone.
      boxes.Shown.clear();
      boxes.Answer = answer;
      dialog.DialogFile = dir + "/" + c.Typed;
      dialog.FilterIndex = Filter(c.Ext);
      const bool closes = dm->ConfirmOverwrite(dialog);
      if (c.Asked.empty()) {
        EXPECT_TRUE(closes);
        EXPECT_TRUE(boxes.Shown.empty());
        continue;
      }
      // True lets the dialog close, so only Yes may give it.
      EXPECT_EQ(closes, answer == idYes);
      ASSERT_EQ(boxes.Shown.size(), 1u);
      EXPECT_EQ(boxes.Shown[0].Text, "File " + dir + "/" + c.Asked + " already exists. Overwrite?");
      EXPECT_EQ(boxes.Shown[0].Caption, "Warning");
      EXPECT_EQ(boxes.Shown[0].Icon, TMsgIcon::Warning);
    }
  }
  // The dialog's own name is left as typed.
  EXPECT_EQ(dialog.DialogFile, dir + "/b");
}

TEST_F(DataModule, SaveAsOverAnExistingFileWritesOnlyOnYes) {
  Cfg().ChooseInitalImageFormat = false;
  TfmIcon* doc = NewImageDocument();
  doc->ShowDocument();
  const std::string target = dir + "/taken.png";
  testsupport::WriteFileBytes(target, "keep");
  // The runner stands in for the user: it picks png and accepts the bare name "taken". The
  // question can only concern taken.png if the extension is added before the check for an existing
  // file.
  SetSaveDialogRunner([&](QWidget*, TFileDialogState& d) {
    d.FilterIndex = FindFilterByExt(d.Filter, "png");
    d.FileName = dir + "/taken";
    return true;
  });
  boxes.Answer = idNo;
  doc->SaveAs();
  EXPECT_EQ(testsupport::ReadFileBytes(target), "keep");
  // After No the document must stay unnamed, or a later plain save would go to a file the user
  // refused to overwrite.
  EXPECT_TRUE(doc->FileName.empty());
  ASSERT_EQ(boxes.Shown.size(), 1u);
  boxes.Answer = idYes;
  doc->SaveAs();
  EXPECT_EQ(doc->FileName, target);
  EXPECT_NE(testsupport::ReadFileBytes(target), "keep");
  EXPECT_EQ(dm->SaveFilterIndex, Filter("png"));
}

TEST_F(DataModule, PaletteSaveDialogTakesTheChosenFiltersExtension) {
  TSavePalDialog& dialog = *dm->SavePaletteDialog;
  const auto filters = ParseDialogFilter(dialog.Filter);
  // The order is that of the filter's entries, since entry i is compared with FilterIndex i + 1.
  const char* const expected[] = {"pal", "act", "rc", "gif", "png", "pas"};
  for (int i = 0; i < 6; ++i) {
    dialog.FilterIndex = i + 1;
    // Called by hand after the index is set, because the extension is worked out from the current
    // FilterIndex.
    dm->SavePaletteTypeChange();
    EXPECT_EQ(dialog.DefaultExt, expected[i]);
    // Every entry has a writer of its own.
    EXPECT_EQ(TPalPanel::PaletteFormatFor("p." + dialog.DefaultExt, ""),
              i == 0 ? "PAL" : UpperCase(dialog.DefaultExt));
  }
}

TEST_F(DataModule, ExportByExtensionWritesEachFormatAndAppendsItsExtension) {
  const auto image = HalfTransparent(24);
  for (const char* ext : {"bmp", "jpg", "png", "gif", "wbmp", "xpm", "tga"}) {
    SCOPED_TRACE(ext);
    // The name is both input and output: the export appends the extension to it, so each format
    // starts again from the bare name.
    std::string name = dir + "/one";
    ExportImageByExt(nullptr, image.get(), SaveImageFilter, Filter(ext), name, true, "one");
    EXPECT_EQ(name, dir + "/one." + ext);
    TIconProject back;
    ASSERT_EQ(LoadFileIntoProject(name, back), 1);
    EXPECT_EQ(back.Icon->Images.Get(0)->GetWidth(), 8);
    // Column 6 lies in the opaque right half, which must be white whether or not the format keeps
    // transparency.
    EXPECT_TRUE(Near(ReadBackPixel(name, 6, 3), 0xFFFFFF));
  }
  // No image and no icon: an error, nothing written.
  std::string name = dir + "/none";
  EXPECT_THROW(ExportImageByExt(nullptr, nullptr, SaveImageFilter, Filter("png"), name, true, ""),
               Exception);
}

TEST_F(DataModule, FormatsWithoutTransparencyShowTheBackgroundOfTheDepth) {
  // The three backgrounds differ so that the pixel read back shows which was used: 4-bit images
  // take Back4bpp, while 8, 24 and 32-bit ones take Back8bpp. Red, from Back1bpp, is expected in
  // no case.
  Cfg().Back1bpp = 0x0000FF;
  Cfg().Back4bpp = 0xC0C0C0;
  Cfg().Back8bpp = 0x00FF00;
  struct Case {
    int Bits;
    std::string Ext;
    TColor Expected;  // at a transparent pixel, read back over magenta
  };
  for (const Case& c : {Case{4, "jpg", 0xC0C0C0}, Case{8, "jpg", 0x00FF00},
                        Case{8, "bmp", 0x00FF00}, Case{24, "bmp", 0x00FF00},
                        Case{4, "tga", 0xC0C0C0}, Case{8, "tga", 0x00FF00},
                        Case{32, "jpg", 0x00FF00}}) {
    SCOPED_TRACE(std::to_string(c.Bits) + " " + c.Ext);
    const auto image = HalfTransparent(c.Bits);
    std::string name = dir + "/back";
    ExportImageByExt(nullptr, image.get(), SaveImageFilter, Filter(c.Ext), name, true, "");
    EXPECT_TRUE(Near(ReadBackPixel(name, 1, 1), c.Expected)) << std::hex << ReadBackPixel(name, 1, 1);
  }
  // A 32-bit image as BMP keeps its alpha.
  const auto deep = HalfTransparent(32);
  std::string name = dir + "/alpha";
  ExportImageByExt(nullptr, deep.get(), SaveImageFilter, Filter("bmp"), name, true, "");
  TBitmapFix32 bmp;
  bmp.LoadFromFile(name);
  ASSERT_EQ(bmp.PixelFormat(), pf32bit);
  // Four bytes make a pixel and alpha is the last, so byte 7 is the alpha of transparent column 1
  // and byte 27 that of opaque column 6.
  EXPECT_EQ(bmp.ScanLine(2)[4 * 1 + 3], 0);
  EXPECT_EQ(bmp.ScanLine(2)[4 * 6 + 3], 255);
  // An 8-bit one stays 8-bit, the background taking a palette entry.
  const auto indexed = HalfTransparent(8);
  name = dir + "/indexed";
  ExportImageByExt(nullptr, indexed.get(), SaveImageFilter, Filter("bmp"), name, true, "");
  TBitmapFix32 eight;
  eight.LoadFromFile(name);
  EXPECT_EQ(eight.PixelFormat(), pf8bit);
  // A 24-bit image as WBMP is composed over the 8-bit background first: black or white.
  for (TColor back : {TColor(0x000000), TColor(0xFFFFFF)}) {
    Cfg().Back8bpp = back;
    const auto image = HalfTransparent(24);
    std::string wbmp = dir + "/mono";
    ExportImageByExt(nullptr, image.get(), SaveImageFilter, Filter("wbmp"), wbmp, true, "");
    // Compared exactly, without Near, as a format of pure black and white has no shades to drift.
    // Running both backgrounds shows that the pixel follows the setting and is not just a fixed
    // colour.
    EXPECT_EQ(ReadBackPixel(wbmp, 1, 1), back);
  }
}

TEST_F(DataModule, ExportWritesTheGivenImageOfTheContainer) {
  TAdvancedIcon icon;
  // Two sizes, so that the width read back tells which image was written; 16 is the one at index
  // 0.
  for (int side : {16, 48}) {
    auto bitmap = MakeNewImageBitmap(side, side, 24, "");
    AddFromBitmap(icon.Images, bitmap.get(), nullptr, 0);
  }
  for (const char* ext : {"xpm", "png"}) {
    SCOPED_TRACE(ext);
    std::string name = dir + "/given";
    ExportImageByExt(&icon, icon.Images.Get(0), SaveImageFilter, Filter(ext), name, true, "");
    TIconProject back;
    ASSERT_EQ(LoadFileIntoProject(name, back), 1);
    EXPECT_EQ(back.Icon->Images.Get(0)->GetWidth(), 16);
    // Without an image, the first of the container.
    name = dir + "/first";
    ExportImageByExt(&icon, nullptr, SaveImageFilter, Filter(ext), name, true, "");
    TIconProject first;
    ASSERT_EQ(LoadFileIntoProject(name, first), 1);
    EXPECT_EQ(first.Icon->Images.Get(0)->GetWidth(), 16);
  }
}

TEST_F(DataModule, RefusingTheOverwriteKeepsTheSaveDialogOpen) {
  testsupport::WriteFileBytes(dir + "/kept.png", "old");
  TSaveIcoDialog& dialog = *dm->SaveImageDialog;
  dialog.FilterIndex = Filter("png");
  dialog.DialogFile = dir + "/kept";
  boxes.Answer = idNo;
  int confirmations = 0;
  // Plays the user from inside the dialog's event loop and re-arms itself while the dialog is
  // visible. The first accept is answered No and leaves the dialog open; 20 ms later the second is
  // answered Yes and closes it, so no third run is scheduled.
  std::function<void()> confirm = [&] {
    if (++confirmations > 5) return dialog.reject();  // never hang
    if (confirmations == 2) boxes.Answer = idYes;
    dialog.FileDialog->selectFile(QString::fromStdString(dir + "/kept"));
    // Called by name through the meta-object, because QFileDialog declares accept as protected.
    QMetaObject::invokeMethod(dialog.FileDialog, "accept");
    if (dialog.isVisible()) QTimer::singleShot(20, confirm);
  };
  // Armed before RunFileDialog, which does not return until the dialog closes.
  QTimer::singleShot(50, confirm);
  ASSERT_TRUE(RunFileDialog(dialog, true));
  EXPECT_EQ(confirmations, 2);
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[1].Text, "File " + dir + "/kept.png already exists. Overwrite?");
  // The extension appears in the question only; the dialog still holds the name as it was
  // selected.
  EXPECT_EQ(dialog.DialogFile, dir + "/kept");
  EXPECT_EQ(dialog.FilterIndex, Filter("png"));
}
