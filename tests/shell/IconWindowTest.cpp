// The image document window driven as a user would: open files of every kind, pick images,
// edit on the canvas, undo, save and reopen, failed saves and the close question.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/ExportHelpers.h"
#include "canvas/qiclopd.h"
#include "document/FileLoaders.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "shell/DialogControls.h"
#include "shell/ShellHelpers.h"
#include "shell/dmu.h"
#include "shell/uIcon.h"
#include "shell/unewimagesize.h"
#include "shell/uover.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Both helpers give paths inside the source tree. Tests that save work on a copy in the scratch
// folder, so the fixture stays as it was and can serve as the reference for byte comparisons.
std::string DocumentFixture(const std::string& name) {
  return std::string(MORVELL_SOURCE_DIR) + "/tests/document/fixtures/" + name;
}
std::string PlatformFixture(const std::string& name) {
  return std::string(MORVELL_SOURCE_DIR) + "/tests/platform/fixtures/" + name;
}

// Each test gets its own main window and scratch folder. Questions, dialogs and file choosers
// never wait for a user: boxes.Answer, OnDialog and the Set...DialogRunner hooks supply the
// answers, while boxes.Shown and dialogs record what was asked. A test therefore sets its answer
// before the call that asks, and clears the records before counting again.
class IconWindow : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterIconWindow();
    main = std::make_unique<TfmMain>();
    // The folder has to start empty: the failed-save test counts its entries, and a plain
    // copy_file throws when the target already exists.
    dir = testsupport::MakeScratchDir("icon-window");
  }
  void TearDown() override {
    // Runners set by the tests capture locals by reference, and those locals are gone once the
    // test body has ended. The hook is cleared before the main window is destroyed, so nothing can
    // call into a dead lambda while windows close.
    SetSaveDialogRunner(nullptr);
    main.reset();
    ShellFixture::TearDown();
  }
  // A copy of a fixture in the scratch folder, opened in a new window.
  TfmIcon* Open(const std::string& source, int* status = nullptr) {
    // The copy keeps just the file name, so opening the same fixture again replaces the earlier
    // copy, edits included. A source already spelled as dir plus its name gives an equal path and
    // is opened in place, which is how a saved file is read back. The test is on the text of the
    // path, not on the file it reaches.
    const std::string path = dir + "/" + std::filesystem::path(source).filename().string();
    if (path != source) {
      std::filesystem::remove(path);
      std::filesystem::copy_file(source, path);
    }
    auto* doc = new TfmIcon();
    // Starting at -1 tells a status that the loader never set from its real results: 0 for a
    // completed load, 1 for one stopped by the user.
    int s = -1;
    doc->LoadFromFile(path, 0, 0, s);
    if (status) *status = s;
    doc->ShowDocument();
    QCoreApplication::processEvents();
    return doc;
  }
  // A new document of the source's current image size and depth.
  TfmIcon* NewImageDocumentOf(TfmIcon& source) {
    // With the format question turned off, NewImageDocument takes size and depth straight from the
    // settings. The source needs a bound image, since all three values are read from CurrentImage.
    Cfg().ChooseInitalImageFormat = false;
    Cfg().NewIconW = source.CurrentImage->GetWidth();
    Cfg().NewIconH = source.CurrentImage->GetHeight();
    Cfg().NewIconBPP = source.CurrentImage->GetBitsPerPixel();
    TfmIcon* doc = NewImageDocument();
    doc->ShowDocument();
    return doc;
  }
  // Every pixel of the canvas image turned to its negative (one undo step).
  static void Edit(TfmIcon& doc) { doc.box->Negative(true, true, true); }
  // Copies the used bytes of each scan line and leaves out any padding at its end, whose content
  // means nothing: a 24-bit row of 5 pixels gives 15 bytes. Mask, size and pixel format are not
  // part of the string, so equal strings mean equal colour data only between images of the same
  // shape.
  static std::string Pixels(TfmIcon& doc) {
    const TBitmap& b = *doc.box->GetImage();
    std::string out;
    for (int y = 0; y < b.Height(); ++y)
      out.append(reinterpret_cast<const char*>(b.ScanLine(y)),
                 static_cast<size_t>(b.Width() * StorageBitsOf(b.PixelFormat()) / 8));
    return out;
  }

  std::unique_ptr<TfmMain> main;
  std::string dir;
};

TEST_F(IconWindow, OpensEveryKindIntoTheListAndBindsTheFirstImage) {
  struct Case {
    std::string Path;
    int Images;
  };
  // The count is the number of project images after loading. Each icon or cursor entry becomes
  // one, and the layered PSD gives three, while the flat pictures give one. The checks below are
  // the same for all of them, so a new format needs just a line here.
  const Case cases[] = {
      {DocumentFixture("one.ico"), 1},         {DocumentFixture("two.ico"), 2},
      {DocumentFixture("icon-depths.ico"), 5}, {DocumentFixture("icon-png256.ico"), 2},
      {DocumentFixture("arrow.cur"), 1},       {DocumentFixture("icon-hot.cur"), 2},
      {DocumentFixture("psd-rgb.psd"), 1},     {DocumentFixture("psd-layers.psd"), 3},
      {DocumentFixture("xpm-alpha.xpm"), 1},   {DocumentFixture("wbmp-bits.wbmp"), 1},
      {PlatformFixture("rgb24_5x3.bmp"), 1},   {PlatformFixture("argb32_3x2.bmp"), 1},
      {PlatformFixture("pal2_trns_4x2.png"), 1},
  };
  boxes.Answer = idNo;  // a transparency question is declined
  for (const Case& c : cases) {
    int status = -1;
    TfmIcon* doc = Open(c.Path, &status);
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(doc->Project->Icon->Images.Count(), c.Images);
    EXPECT_EQ(doc->lbIcon->count(), c.Images);
    EXPECT_EQ(doc->GetCaption(), std::filesystem::path(c.Path).filename().string());
    EXPECT_FALSE(doc->IsModified());
    // Nothing has been selected by the test, so the load or the showing of the window must bind
    // the first image by itself. The document, the canvas and the attribute label are checked
    // separately because each holds its own view of the current image.
    EXPECT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(0));
    EXPECT_EQ(doc->box->SubIcon, doc->CurrentImage);
    EXPECT_EQ(doc->lbAttrV->text().toStdString(), doc->CurrentImage->GetShortText());
    EXPECT_EQ(main->CurrentDocument, doc);
    EXPECT_TRUE(doc->CloseDocument());
  }
}

TEST_F(IconWindow, TheMainWindowOpensAcceptedFilesInTheDocumentWindow) {
  std::filesystem::copy_file(PlatformFixture("rgb24_5x3.bmp"), dir + "/a.bmp");
  TfmChildAbstract* doc = main->OpenFile(dir + "/a.bmp");
  // OpenFile returns the abstract child window. The cast proves that the registered image window
  // was chosen for the extension, and the width of 5 that the picture itself was read.
  auto* icon = dynamic_cast<TfmIcon*>(doc);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->Project->Icon->Images.Count(), 1);
  EXPECT_EQ(icon->CurrentImage->GetWidth(), 5);
}

TEST_F(IconWindow, AFileWithoutImagesGivesItsMessageAndNoWindow) {
  testsupport::WriteFileBytes(dir + "/tiny.xyz", "abc");
  auto* doc = new TfmIcon();
  int status = -1;
  // Just the program's own Exception type is caught; anything else escapes and fails the test. The
  // window was never shown, so the test deletes it itself.
  try {
    doc->LoadFromFile(dir + "/tiny.xyz", 0, 0, status);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Can't found image in file: " + dir + "/tiny.xyz");
  }
  delete doc;
}

TEST_F(IconWindow, LargePicturesAskForASizeAndCancelStopsTheOpen) {
  // A 300 x 20 picture: the size question comes first.
  TBitmap big(300, 20, pf24bit);
  TBitmapFix32 file;
  file.Assign(&big);
  file.SaveToFile(dir + "/big.bmp");
  int status = -1;
  // Answers any dialog with Cancel. This is not an error for the loader: it returns normally with
  // status 1, sets StopRequested and leaves the project empty, so callers must look at the status
  // as well as catch exceptions.
  OnDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
  auto* doc = new TfmIcon();
  doc->LoadFromFile(dir + "/big.bmp", 0, 0, status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(doc->StopRequested);
  EXPECT_EQ(doc->Project->Icon->Images.Count(), 0);
  ASSERT_EQ(dialogs.size(), 1u);
  delete doc;
  // Through the main window a cancelled open closes the window silently.
  dialogs.clear();
  // The main window turns the stopped load into a null result. No message box may appear, since
  // the user has just chosen to cancel.
  EXPECT_EQ(main->OpenFile(dir + "/big.bmp"), nullptr);
  EXPECT_EQ(main->DocumentCount(), 0);
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(IconWindow, LargePicturesKeptAtTheirSizeHoldTheLoadedPixels) {
  // 24-bit pictures are taken over as loaded, others rebuilt from their bitmaps: the same pixels.
  TBitmap colour(300, 20, pf24bit), alpha(280, 30, pf32bit);
  // The pattern makes neighbouring pixels and rows differ, so a shifted, flipped or rescaled
  // picture would show. The low 24 bits hold x * 7 + y * 131 and the top byte cycles through 0x40,
  // 0x80 and 0xC0, which gives the 32-bit picture partly transparent pixels. Pixel (1, 2), for
  // example, is 0x80000000 + 269 = 0x8000010D.
  for (TBitmap* b : {&colour, &alpha})
    for (int y = 0; y < b->Height(); ++y)
      for (int x = 0; x < b->Width(); ++x)
        b->SetRawPixel(x, y, 0x40000000u * (x % 3 + 1) + uint32_t(x * 7 + y * 131) % 0xFFFFFF);
  const std::string files[] = {dir + "/big24.bmp", dir + "/big24.png", dir + "/big32.png"};
  {
    TBitmapFix32 file;
    file.Assign(&colour);
    file.SaveToFile(files[0]);
  }
  for (int i = 1; i < 3; ++i) {
    TPNGImage png;
    png.Assign(i == 1 ? &colour : &alpha);
    png.SaveToFile(files[i]);
  }
  // Accepts the size dialog with its first choice, calling the click handler directly so that the
  // dialog takes up the choice before it closes. An unexpected dialog is rejected.
  OnDialog = [](QDialog& dialog) {
    auto* size = dynamic_cast<TfmNewImageSize*>(&dialog);
    if (!size) return static_cast<int>(QDialog::Rejected);
    size->rgSize->SetItemIndex(0);  // as it is
    size->rgSizeClick();
    return static_cast<int>(QDialog::Accepted);
  };
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // Loading straight into a project asks no size question, so this gives the reference pixels to
    // hold against what came through the window.
    TIconProject loaded;
    ASSERT_EQ(LoadFileIntoProject(path, loaded), 1);
    TBitmap c, m;
    loaded.Icon->Images.Get(0)->GetBitmaps(nullptr, &c, &m, 0);
    TfmIcon* doc = Open(path);
    ASSERT_EQ(doc->Project->Icon->Images.Count(), 1);
    TBitmap oc, om;
    doc->CurrentImage->GetBitmaps(nullptr, &oc, &om, 0);
    EXPECT_EQ(oc.PixelFormat(), c.PixelFormat());
    EXPECT_EQ(oc.Width(), c.Width());
    EXPECT_EQ(oc.Height(), c.Height());
    // The four-iterator form of std::equal also compares the lengths, so a buffer that is merely a
    // prefix of the other fails. Colour and mask are compared apart, because a lost mask would not
    // show in the colour bytes.
    EXPECT_TRUE(std::equal(oc.Bits(), oc.Bits() + oc.BufferSize(), c.Bits(), c.Bits() + c.BufferSize()));
    EXPECT_TRUE(std::equal(om.Bits(), om.Bits() + om.BufferSize(), m.Bits(), m.Bits() + m.BufferSize()));
    EXPECT_TRUE(doc->CloseDocument());
  }
}

TEST_F(IconWindow, SelectingEditingAndUndoFollowTheCurrentImage) {
  TfmIcon* doc = Open(DocumentFixture("icon-depths.ico"));
  doc->lbIcon->setCurrentRow(2);
  ASSERT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(2));
  EXPECT_EQ(doc->box->SubIcon, doc->CurrentImage);
  EXPECT_EQ(doc->lbAttrV->text().toStdString(), doc->CurrentImage->GetShortText());
  const std::string before = Pixels(*doc);
  // Selecting an image must not count as an undo step; otherwise Undo after the edit could leave
  // the user with something to undo that they never did.
  EXPECT_FALSE(doc->CanUndo());
  Edit(*doc);
  EXPECT_NE(Pixels(*doc), before);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->CanUndo());
  doc->Undo();
  EXPECT_EQ(Pixels(*doc), before);
  EXPECT_TRUE(doc->CanRedo());
  doc->Redo();
  EXPECT_NE(Pixels(*doc), before);
  // Navigation wraps both ways.
  doc->lbIcon->setCurrentRow(4);
  doc->NextImage();
  EXPECT_EQ(doc->lbIcon->currentRow(), 0);
  doc->PrevImage();
  EXPECT_EQ(doc->lbIcon->currentRow(), 4);
}

TEST_F(IconWindow, SavingAnUnchangedIconOrCursorWritesTheSameBytes) {
  // (An entry stored as PNG is decoded on reading and encoded again on writing.)
  for (const char* name : {"one.ico", "two.ico", "icon-depths.ico", "arrow.cur",
                           "icon-hot.cur"}) {
    SCOPED_TRACE(name);
    TfmIcon* doc = Open(DocumentFixture(name));
    const std::string path = doc->FileName;
    int asked = 0;
    // The document already has a file name, so Save must not ask for one. The runner counts its
    // calls and answers Cancel, so a wrongly opened dialog would show up in the count and could
    // not write elsewhere.
    SetSaveDialogRunner([&](QWidget*, TFileDialogState&) { return ++asked, false; });
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(testsupport::ReadFileBytes(path) ==
                testsupport::ReadFileBytes(DocumentFixture(name)));
    EXPECT_FALSE(doc->IsModified());
    doc->CloseDocument();
  }
}

TEST_F(IconWindow, AnEditedIconIsSavedAndReadBack) {
  TfmIcon* doc = Open(DocumentFixture("two.ico"));
  doc->lbIcon->setCurrentRow(1);
  Edit(*doc);
  const std::string edited = Pixels(*doc);
  ASSERT_TRUE(doc->Save());
  EXPECT_FALSE(doc->IsModified());
  const std::string path = doc->FileName;
  doc->CloseDocument();
  // The path already lies in the scratch folder, so Open reads the saved file and does not put the
  // fixture back over it.
  TfmIcon* again = Open(path);
  again->lbIcon->setCurrentRow(1);
  EXPECT_EQ(Pixels(*again), edited);
}

TEST_F(IconWindow, SaveAsWritesTheChosenFormat) {
  TfmIcon* doc = Open(DocumentFixture("two.ico"));
  struct Case {
    std::string Ext;
    int Images;  // read back
  };
  // One document goes through all the formats, so each save starts from the state left by the one
  // before. It holds two images: a one-image format leaves it modified though nobody edited it,
  // and the first format that keeps both, cur, clears the flag again. The ico case must stay last,
  // because the Cancel check below expects that name.
  for (const Case& c : {Case{"png", 1}, Case{"bmp", 1}, Case{"jpg", 1}, Case{"gif", 1},
                        Case{"tga", 1}, Case{"xpm", 1}, Case{"cur", 2}, Case{"icpr", 2},
                        Case{"ico", 2}}) {
    SCOPED_TRACE(c.Ext);
    SetSaveDialogRunner([&](QWidget*, TFileDialogState& d) {
      // The chosen filter decides the format. The name is given without an extension, and SaveAs
      // adds it: "copy" with the png filter becomes "copy.png".
      d.FilterIndex = FindFilterByExt(d.Filter, c.Ext);
      d.FileName = dir + "/copy";
      return true;
    });
    doc->SaveAs();
    EXPECT_EQ(doc->FileName, dir + "/copy." + c.Ext);
    EXPECT_EQ(doc->GetCaption(), "copy." + c.Ext);
    TIconProject back;
    EXPECT_EQ(LoadFileIntoProject(doc->FileName, back), c.Images);
    // One image of two written: the document still holds more than the file.
    EXPECT_EQ(doc->IsModified(), c.Images == 1);
  }
  // Cancel writes nothing and keeps the name.
  SetSaveDialogRunner([](QWidget*, TFileDialogState&) { return false; });
  doc->SaveAs();
  EXPECT_EQ(doc->FileName, dir + "/copy.ico");
}

TEST_F(IconWindow, AFailedSaveLeavesTheOriginalWholeAndTheWindowOpen) {
  TfmIcon* doc = Open(DocumentFixture("icon-depths.ico"));
  const std::string path = doc->FileName;
  const std::string original = testsupport::ReadFileBytes(path);
  Edit(*doc);
  // Files may grow to 1 KB only: the write fails as on a full disk (also for root).
  std::signal(SIGXFSZ, SIG_IGN);
  // A write past the file size limit normally ends the process with SIGXFSZ. With the signal
  // ignored, the write returns an error instead, which Save can report. The fixture must be larger
  // than the limit for this to happen.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Lowering just the soft limit lets an ordinary user raise it again afterwards; a lowered hard
  // limit could not be taken back.
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  bool raised = false;
  try {
    doc->Save();
  } catch (const Exception&) {
    raised = true;
  }
  // The close question answered Yes: the failed save keeps the window and says why.
  boxes.Answer = idYes;
  const bool closed = doc->CloseQuery();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  // The results are checked after the limit and the signal are restored, because both hold for the
  // whole process and would otherwise affect test output and later tests.
  EXPECT_TRUE(raised);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(testsupport::ReadFileBytes(path) == original);
  // The document's own file must be the single entry: a failed save may not leave a partial or
  // temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_TRUE(doc->IsModified());
  // The direct Save threw and showed nothing. Both boxes come from CloseQuery: first its question,
  // then the error, which it reports itself and does not pass on.
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[0].Text, "Save changes in icon icon-depths.ico?");
  EXPECT_EQ(boxes.Shown[1].Caption, "Error");
  // Mode 0555 stops files from being created or renamed in the folder, but does not by itself stop
  // writing into an existing one. The check thus relies on Save making a new file there. The mode
  // is put back at once so that the folder can be used and removed again.
  if (::geteuid() != 0) {  // root writes into read-only folders anyway
    ::chmod(dir.c_str(), 0555);
    EXPECT_THROW(doc->Save(), Exception);
    ::chmod(dir.c_str(), 0755);
    EXPECT_TRUE(testsupport::ReadFileBytes(path) == original);
  }
}

TEST_F(IconWindow, CloseWithChangesFollowsEachAnswer) {
  struct Case {
    int Answer;
    bool Closes;
    bool Written;
  };
  // Open brings back a fresh copy of the fixture for each answer, so a file written in one round
  // cannot affect the next. After Cancel the window is still open and modified, and is closed with
  // No.
  for (const Case& c : {Case{idCancel, false, false}, Case{idNo, true, false},
                        Case{idYes, true, true}}) {
    SCOPED_TRACE(c.Answer);
    boxes.Shown.clear();
    boxes.Answer = c.Answer;
    TfmIcon* doc = Open(DocumentFixture("two.ico"));
    const std::string path = doc->FileName;
    Edit(*doc);
    EXPECT_EQ(doc->CloseDocument(), c.Closes);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Save changes in icon two.ico?");
    EXPECT_EQ(boxes.Shown[0].Caption, "Warning");
    EXPECT_EQ(testsupport::ReadFileBytes(path) != testsupport::ReadFileBytes(DocumentFixture("two.ico")),
              c.Written);
    if (!c.Closes) {
      boxes.Answer = idNo;
      EXPECT_TRUE(doc->CloseDocument());
    }
  }
  // Unchanged: no question.
  boxes.Shown.clear();
  EXPECT_TRUE(Open(DocumentFixture("one.ico"))->CloseDocument());
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(IconWindow, EraseAsksUnlessASelectionIsActive) {
  TfmIcon* doc = Open(DocumentFixture("one.ico"));
  const std::string before = Pixels(*doc);
  boxes.Answer = idCancel;
  doc->EraseImage();
  EXPECT_EQ(Pixels(*doc), before);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "Clear the entire image?");
  boxes.Answer = idOK;
  doc->EraseImage();
  EXPECT_NE(Pixels(*doc), before);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(IconWindow, NewDocumentsFromTheStoredDefaultsAreWhiteAndNumbered) {
  Cfg().ChooseInitalImageFormat = false;
  TfmIcon* first = NewImageDocument();
  TfmIcon* second = NewImageDocument();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetCaption(), "New Image 1");
  EXPECT_EQ(second->GetCaption(), "New Image 2");
  first->ShowDocument();
  ASSERT_EQ(first->Project->Icon->Images.Count(), 1);
  const TSubIcon& image = *first->Project->Icon->Images.Get(0);
  EXPECT_EQ(image.GetWidth(), 32);
  EXPECT_EQ(image.GetHeight(), 32);
  EXPECT_EQ(image.GetBitsPerPixel(), 24);
  // 32 * 32 pixels of 3 bytes make 3072 bytes. White is 0xFF in each channel, so the byte order
  // does not matter.
  EXPECT_EQ(Pixels(*first), std::string(32 * 32 * 3, '\xFF'));
  EXPECT_EQ(first->box->ColorB, 0xFFFFFF);
  // Its first save asks for a name; Cancel writes nothing.
  TFileDialogState asked;
  SetSaveDialogRunner([&](QWidget*, TFileDialogState& d) { return asked = d, false; });
  EXPECT_FALSE(first->Save());
  EXPECT_EQ(asked.FileName, "");
  EXPECT_EQ(asked.FilterIndex, 1);
  EXPECT_TRUE(first->FileName.empty());
}

TEST_F(IconWindow, ExportAndAddImagesGoThroughTheirDialogs) {
  TfmIcon* doc = Open(DocumentFixture("two.ico"));
  doc->lbIcon->setCurrentRow(1);
  SetSaveDialogRunner([&](QWidget*, TFileDialogState& d) {
    d.FilterIndex = FindFilterByExt(d.Filter, "png");
    d.FileName = dir + "/second";
    return true;
  });
  doc->ExportImage();
  TIconProject exported;
  ASSERT_EQ(LoadFileIntoProject(dir + "/second.png", exported), 1);
  EXPECT_EQ(exported.Icon->Images.Get(0)->GetWidth(), doc->CurrentImage->GetWidth());
  EXPECT_EQ(doc->FileName, dir + "/two.ico");  // exporting keeps the document's name
  EXPECT_FALSE(doc->IsModified());

  // The import dialog starts on the last imported file and takes several files for this run.
  Cfg().LastImport = dir + "/last.png";
  std::string offered;
  bool multi = false;
  SetOpenDialogRunner([&](QWidget*, TFileDialogState& d) {
    offered = d.FileName;
    // MultiSelect is read while the dialog runs, because it is switched on for this import alone
    // and is off again by the time AddImagesFromFiles returns.
    multi = dm->ImportFileDialog->MultiSelect;
    d.Files = {dir + "/second.png", DocumentFixture("icon-hot.cur")};
    d.FileName = d.Files.front();
    return true;
  });
  doc->AddImagesFromFiles();
  // TearDown resets the save runner but not this one, and the lambda refers to locals of this
  // test.
  SetOpenDialogRunner(nullptr);
  EXPECT_EQ(offered, dir + "/last.png");
  EXPECT_TRUE(multi);
  EXPECT_FALSE(dm->ImportFileDialog->MultiSelect);
  // Two images from two.ico, one from second.png and two from icon-hot.cur make five. The last one
  // added, at index 4, becomes the current image.
  EXPECT_EQ(doc->Project->Icon->Images.Count(), 5);
  EXPECT_EQ(doc->lbIcon->count(), 5);
  EXPECT_EQ(doc->lbIcon->currentRow(), 4);
  EXPECT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(4));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(IconWindow, ExportOfEveryImageNumbersTheFilesAndAsksOnConflicts) {
  TfmIcon* doc = Open(DocumentFixture("icon-depths.ico"));
  const std::string out = testsupport::MakeScratchDir("export-all");
  SetFolderDialogRunner([&](QWidget*, std::string& folder) { return folder = out, true; });
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  doc->ExportAllImages();
  EXPECT_EQ(files(), (std::vector<std::string>{"icon-depths1.ico", "icon-depths2.ico",
                                               "icon-depths3.ico", "icon-depths4.ico",
                                               "icon-depths5.ico"}));
  // File numbers start at 1 and image indexes at 0, so icon-depths3.ico holds image 2.
  TIconProject third;
  ASSERT_EQ(LoadFileIntoProject(out + "/icon-depths3.ico", third), 1);
  EXPECT_EQ(third.Icon->Images.Get(0)->GetShortText(),
            doc->Project->Icon->Images.Get(2)->GetShortText());
  EXPECT_TRUE(dialogs.empty());
  struct Case {
    TfmOver::TAnswer Answer;
    size_t Files;
  };
  // The cases build on each other. All five names exist already: SkipAll leaves 5 files,
  // RenameAuto adds 5 more, and Cancel keeps those 10. The single recorded dialog shows that one
  // answer settles all the conflicts of a run.
  for (const Case& c : {Case{TfmOver::SkipAll, 5}, Case{TfmOver::RenameAuto, 10},
                        Case{TfmOver::Cancel, 10}}) {
    dialogs.clear();
    OnDialog = [&](QDialog&) { return static_cast<int>(c.Answer); };
    doc->ExportAllImages();
    EXPECT_EQ(dialogs, std::vector<std::string>{"fmOver"}) << c.Answer;
    EXPECT_EQ(files().size(), c.Files) << c.Answer;
  }
  SetFolderDialogRunner(nullptr);
}

TEST_F(IconWindow, CopiedImagesPasteIntoAnotherDocumentAsASelection) {
  TfmIcon* source = Open(DocumentFixture("one.ico"));
  EXPECT_FALSE(source->CanCopy());
  source->SelectAll();
  ASSERT_TRUE(source->CanCopy());
  source->CopyToClipboard();
  const std::string copied = Pixels(*source);
  // Same size and depth as the source, so the pasted pixels can be compared byte for byte. The
  // paste floats above the image until CommitEdits, which is why the pixels are read after that
  // call.
  TfmIcon* target = NewImageDocumentOf(*source);
  EXPECT_TRUE(target->CanPaste());
  target->PasteFromClipboard();
  EXPECT_TRUE(target->CanCopy());  // the pasted picture floats
  target->CommitEdits();
  EXPECT_EQ(Pixels(*target), copied);
  EXPECT_TRUE(target->IsModified());
}

TEST_F(IconWindow, APngFromAnotherProgramCanBePasted) {
  TfmIcon* doc = Open(DocumentFixture("one.ico"));
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(0x3090E0);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // Puts plain PNG bytes on the clipboard with none of the program's own formats beside them, so
  // the paste has to decode the PNG.
  GetClipboardBackend()->SetItems({{"image/png", png.toStdString()}});
  EXPECT_TRUE(doc->CanPaste());
  doc->PasteFromClipboard();
  ASSERT_TRUE(doc->CanCopy());  // the pasted picture floats
  EXPECT_EQ(doc->box->FloatImage->Width(), 4);
  // QImage takes 0xRRGGBB and PixelColor returns 0xBBGGRR, so 0x3090E0 reads back as 0xE09030. The
  // mask drops the top byte, and (3, 2) is the last pixel of the 4 x 3 picture.
  EXPECT_EQ(doc->box->FloatImage->PixelColor(3, 2) & 0xFFFFFF, 0xE09030u);
  Clipboard().Clear();
  EXPECT_FALSE(doc->CanPaste());
}

TEST_F(IconWindow, MovingAListItemMovesItsImage) {
  TfmIcon* doc = Open(DocumentFixture("icon-depths.ico"));
  std::vector<const TSubIcon*> order;
  for (int i = 0; i < 5; ++i) order.push_back(doc->Project->Icon->Images.Get(i));
  // Qt counts the destination as the row to insert before, in the order before the move: row 0 put
  // before row 3 ends at row 2. The pointers compared below show that the images themselves move
  // and are not copied, and the selection goes along with the moved one.
  ASSERT_TRUE(doc->lbIcon->model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
  QCoreApplication::processEvents();
  const std::vector<const TSubIcon*> moved = {order[1], order[2], order[0], order[3], order[4]};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc->Project->Icon->Images.Get(i), moved[static_cast<size_t>(i)]);
  EXPECT_EQ(doc->lbIcon->count(), 5);
  EXPECT_EQ(doc->lbIcon->currentRow(), 2);
  EXPECT_EQ(doc->CurrentImage, order[0]);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(IconWindow, AnIconWithWrongTransparencyIsRepairedWhenTheUserAgrees) {
  // A 24-bit image whose transparent pixel keeps its red colour under the white mask.
  TAdvancedIcon icon;
  TBitmap colour(4, 4, pf24bit), mask(4, 4, pf1bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      colour.SetRawPixel(x, y, colour.ColorToRaw(clRed));
      mask.SetRawPixel(x, y, mask.ColorToRaw(x == 0 && y == 0 ? clWhite : clBlack));
    }
  icon.Images.AddFromBitmap(&colour, &mask, 0);
  ASSERT_FALSE(IconTransparencyIsClean(icon));
  icon.SaveToFile(dir + "/unclean.ico");
  // No comes first, because it leaves the file unclean for the second round. Both rounds open the
  // same file in place.
  for (int answer : {idNo, idYes}) {
    boxes.Shown.clear();
    boxes.Answer = answer;
    TfmIcon* doc = Open(dir + "/unclean.ico");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Icon contains wrong transparency data. Fix it?");
    EXPECT_EQ(boxes.Shown[0].Caption, "Warning");
    EXPECT_EQ(IconTransparencyIsClean(*doc->Project->Icon), answer == idYes);
    doc->CloseDocument();
  }
}

}  // namespace

TEST_F(IconWindow, TheMainWindowsCommandsReachTheDocumentAndItsCanvas) {
  std::filesystem::copy_file(DocumentFixture("icon-depths.ico"), dir + "/a.ico");
  boxes.Answer = idNo;
  auto* doc = dynamic_cast<TfmIcon*>(main->OpenFile(dir + "/a.ico"));
  ASSERT_NE(doc, nullptr);
  // Enabled states are refreshed by IdleUpdate, so it has to run before an action's state is read.
  // It also matters before trigger, since a disabled QAction ignores the call: without the update
  // after the edit, Undo would do nothing.
  main->IdleUpdate();
  ASSERT_EQ(main->CurrentCanvas, doc->box);
  EXPECT_FALSE(main->Action("aFileSave")->isEnabled());  // not modified yet
  EXPECT_FALSE(main->Action("aEditUndo")->isEnabled());
  main->Action("aToolPencil")->trigger();
  EXPECT_EQ(doc->box->Mode, 4);
  main->Action("aToolFlood")->trigger();
  EXPECT_EQ(doc->box->Mode, 6);
  // Pixels reads the image bound to the canvas, so the selection must come before the original is
  // recorded.
  doc->SelectImage(doc->Project->Icon->Images.Get(4));  // the 32-bit one
  const std::string original = Pixels(*doc);
  Edit(*doc);
  main->IdleUpdate();
  EXPECT_TRUE(main->Action("aEditUndo")->isEnabled());
  EXPECT_TRUE(main->Action("aFileSave")->isEnabled());
  const std::string edited = Pixels(*doc);
  EXPECT_NE(original, edited);
  main->Action("aEditUndo")->trigger();
  EXPECT_EQ(Pixels(*doc), original);
  main->Action("aEditSelectAll")->trigger();
  main->IdleUpdate();
  EXPECT_TRUE(main->Action("aEditCopy")->isEnabled());
}
