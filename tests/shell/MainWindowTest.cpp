/*
 * Drives the main window through its public calls, actions and Qt events, with fake documents in
 * place of real image windows. The fixture installs a file kind detector and a document factory; a
 * test sets their override fields first, and the next open reads them. Results are seen in the tab
 * count, the current document, the settings file, and the message boxes and dialogs that the base
 * fixture records. Captions and tab visibility are brought up to date by idle or menu updates,
 * which the tests call by hand where they need them.
 */
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolButton>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

#include "base/StrUtils.h"
#include "document/FileKind.h"
#include "platform/IniFiles.h"
#include "platform/ImageList.h"
#include "platform/System.h"
#include "shell/ButtonImages.h"
#include "shell/Application.h"
#include "shell/StatusPanels.h"
#include "shell/commands/ActionTable.h"
#include "shell/qerrList.h"
#include "shell/qmenureop.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Each test gets a fresh window and scratch folder. The hooks hold a pointer to the fixture and
// read its fields at call time, so a test can change them between two opens.
class MainWindow : public ShellFixture {
protected:
  void SetUp() override {
    // The base set-up runs before the window is built, and the hooks are installed in between, so
    // the window never works without them.
    ShellFixture::SetUp();
    SetFileKindDetector([this](const std::string& path, int& kind, int& sub) {
      DetectFileKind(path, kind, sub);
      // Replaces the detected kind but leaves the sub-kind as detected. Any negative value keeps
      // the real detection.
      if (kindOverride >= 0) kind = kindOverride;
    });
    SetIconWindowFactory([this]() -> TfmChildAbstract* {
      auto* doc = new TFakeDocument(&closeLog);
      // The outcome is fixed when the document is created, so nextStatus and nextThrows must be
      // set before OpenFile is called.
      doc->LoadStatus = nextStatus;
      doc->ThrowOnLoad = nextThrows;
      created.push_back(doc);
      return doc;
    });
    main = std::make_unique<TfmMain>();
    files = testsupport::MakeScratchDir("files");
  }
  void TearDown() override {
    // The window goes first, while the base fixture's state is still in place. The documents hold
    // a pointer to closeLog, a member that outlives this step.
    main.reset();
    ShellFixture::TearDown();
  }
  std::string MakeFile(const std::string& name) {
    const std::string path = files + "/" + name;
    // A tiny BMP header is enough: the fake window does not read it.
    testsupport::WriteFileBytes(path, std::string("BM") + std::string(60, '\0'));
    // Returns the full path, so it can be compared directly with a document's FileName.
    return path;
  }
  TFakeDocument* AddDocument(const std::string& name) {
    // Bypasses OpenFile and the factory: the document appears as a tab without any file behind it,
    // and its name is what closeLog records.
    auto* doc = new TFakeDocument(&closeLog);
    doc->Name = name;
    doc->SetCaption(name);
    doc->ShowDocument();
    return doc;
  }
  std::string ErrorListText() const {
    // Gives text only if the error list dialog was really shown, so a leftover lastErrList cannot
    // pass for a new report. The text itself is captured by the OnDialog handler of the test.
    for (const auto& d : dialogs)
      if (d == "fmErrList") return lastErrList;
    return "";
  }

  std::unique_ptr<TfmMain> main;
  std::string files;
  std::vector<TFakeDocument*> created;
  // Names of the documents asked to close, in the order they were asked.
  std::vector<std::string> closeLog;
  int kindOverride = -1;
  // 0 is a normal load, 1 a cancel by the user and 2 a load that added nothing.
  int nextStatus = 0;
  bool nextThrows = false;
  std::string lastErrList;
};

}  // namespace

TEST_F(MainWindow, StartsWithEveryActionAndClosesSavingTheSettings) {
  main->show();
  EXPECT_TRUE(main->Activated);
  EXPECT_EQ(main->windowTitle().toStdString(), "Tessaly");
  EXPECT_EQ(main->minimumSize(), QSize(320, 220));
  // The counter is written at once at the first start.
  TIniFile ini(ConfigFile());
  EXPECT_EQ(ini.ReadInteger("Stat", "CountStart", 0), 1);
  // Every action of the table exists with its caption; those without an effect yet are off.
  for (int i = 0; i < ActionTableSize; ++i) {
    QAction* a = main->Action(ActionTable[i].Name);
    ASSERT_NE(a, nullptr) << ActionTable[i].Name;
    // Actions that do have a handler are not checked here, because their enabled state may depend
    // on the open documents.
    if (!a->property("hasHandler").toBool()) {
      EXPECT_FALSE(a->isEnabled()) << ActionTable[i].Name;
    }
  }
  struct Case {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
  } cases[] = {
      {"aFileNewIcon", "New Image...", QKeySequence("Ctrl+N")},
      {"aFileOpen", "Open...", QKeySequence("Ctrl+O")},
      {"aFileClose", "&Close", QKeySequence("Ctrl+F4")},
      {"aEditErase", "&Erase", QKeySequence(Qt::Key_Delete)},
      {"aToolSelector", "Selector", QKeySequence("S")},
      {"aWindowNext", "&Next File", QKeySequence("Ctrl+Tab")},
      {"aHelpContents", "&Contents", QKeySequence(Qt::Key_F1)},
      {"aHelpHomePage", "Quorvane &Home page", QKeySequence()},
      {"mnProgramHomePage", "Tessaly &Home Page", QKeySequence()},
      {"aDisplayZoomIn", "Zoom &In", QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
      {"mnScale1", "&Actual size", QKeySequence(Qt::KeypadModifier | Qt::Key_Slash)},
      {"mnHiddenTerminate", "Terminate", QKeySequence(Qt::Key_Escape)},
      {"mnHiddenUndo", "", QKeySequence("Alt+Backspace")},
  };
  for (const auto& c : cases) {
    QAction* a = main->Action(c.name);
    ASSERT_NE(a, nullptr) << c.name;
    // An empty caption in the table skips the text check, as for mnHiddenUndo, where just the
    // shortcut matters.
    if (*c.caption) {
      EXPECT_EQ(a->text().toStdString(), c.caption) << c.name;
    }
    EXPECT_EQ(a->shortcut(), c.shortcut) << c.name;
  }
  EXPECT_EQ(main->Action("aFileSave")->statusTip().toStdString(), "Saves/Updates the current file");
  // The toolbar strip and its grey copy are loaded, one image per cell.
  EXPECT_EQ(main->il->Count(), ButtonImages::CellCount);
  EXPECT_EQ(main->ild->Count(), ButtonImages::CellCount);

  // Closing writes the settings, so the values below are read after it, through the same ini
  // object that read the start counter.
  main->close();
  EXPECT_EQ(ini.ReadString("Cfg", "xpmchartype", ""), "static const unsigned");
  EXPECT_EQ(ini.ReadString("Color", "Back4bpp", ""), "clSilver");
  EXPECT_EQ(ini.ReadString("Color", "Transparency2", ""), "$00CCCCCC");
  EXPECT_EQ(ini.ReadString("Display", "StandardToolBar", ""), "1");
  EXPECT_EQ(ini.ReadString("Cfg", "PalAdd", "").size(), 120u);
  EXPECT_TRUE(ini.ValueExists("Cfg", "WinWidth"));
}

// A broken section must cost no more than its own values: the readable rest of the file still
// counts, and no message is shown.
TEST_F(MainWindow, DamagedConfigGivesTheDefaults) {
  std::filesystem::create_directories(configHome + "/Quorvane/Tessaly");
  // The first section header follows junk bytes and lacks its closing bracket, so xpmchartype
  // falls back to its default. The Display section is well formed: its StatusBar=0 is taken, while
  // the icon size of 24 is refused in favour of 32.
  const char damaged[] = "\x00\xff[Cfg\nxpmchartype=const\n[Display]\ngrIconSize=24\nStatusBar=0\n\x01";
  // The length is passed explicitly because the data starts with a zero byte, which would
  // otherwise end the string at once. The subtraction drops the literal's own terminator.
  testsupport::WriteFileBytes(ConfigFile(), std::string(damaged, sizeof(damaged) - 1));
  main->show();
  EXPECT_EQ(Cfg().xpmchartype, "static const unsigned");
  EXPECT_EQ(Cfg().grIconSize, 32);
  EXPECT_FALSE(Cfg().StatusBar);
  EXPECT_FALSE(main->Action("mnDisplayStatusbar")->isChecked());
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(MainWindow, TabsFollowTheDocuments) {
  main->show();
  EXPECT_FALSE(main->pc->isVisible());
  auto* a = AddDocument("a");
  auto* b = AddDocument("b");
  auto* c = AddDocument("c");
  // The tab bar's visibility and the menus follow the documents in the idle update, so it has to
  // run before they are checked.
  main->IdleUpdate();
  EXPECT_TRUE(main->pc->isVisible());
  EXPECT_EQ(main->DocumentCount(), 3);
  EXPECT_EQ(main->CurrentDocument, c);
  EXPECT_EQ(main->windowTitle().toStdString(), "Tessaly - c");
  EXPECT_TRUE(main->mnTools->menuAction()->isVisible());

  main->NextDocument();  // from the last: the first
  EXPECT_EQ(main->CurrentDocument, a);
  main->PrevDocument();  // from the first: the last
  EXPECT_EQ(main->CurrentDocument, c);
  EXPECT_TRUE(c->isVisible());
  EXPECT_FALSE(a->isVisible());

  // Closing b at index 1 while c is current does not keep c: the selection goes to index 0, so a
  // is shown and c hidden.
  b->CloseDocument();
  EXPECT_EQ(main->DocumentCount(), 2);
  EXPECT_EQ(main->pc->currentIndex(), 0);
  EXPECT_EQ(main->CurrentDocument, a);
  EXPECT_TRUE(a->isVisible());
  EXPECT_FALSE(c->isVisible());

  a->CloseDocument();
  c->CloseDocument();
  // With no tab left the index is -1 and CurrentDocument is null, even before the idle update
  // hides the bar.
  EXPECT_EQ(main->pc->currentIndex(), -1);
  EXPECT_EQ(main->CurrentDocument, nullptr);
  main->IdleUpdate();
  EXPECT_FALSE(main->pc->isVisible());
  EXPECT_FALSE(main->Action("aFileClose")->isEnabled());
  EXPECT_FALSE(main->mnTools->menuAction()->isVisible());
  EXPECT_FALSE(main->mnEffects->menuAction()->isVisible());
  EXPECT_EQ(main->windowTitle().toStdString(), "Tessaly");
}

TEST_F(MainWindow, WindowMenuListsNineDocuments) {
  main->show();
  std::vector<TFakeDocument*> docs;
  // Ten documents are one more than the nine numbered menu items, so d9 has no item of its own and
  // is reached through aWindowAll.
  for (int i = 0; i < 10; ++i) docs.push_back(AddDocument("d" + std::to_string(i)));
  main->UpdateWindowMenu();
  for (int j = 0; j < 9; ++j) {
    // Items count from 0 but captions from 1: item 0 reads "&1. d0" and item 8 reads "&9. d8".
    EXPECT_TRUE(main->windowItems[static_cast<size_t>(j)]->isVisible());
    EXPECT_EQ(main->windowItems[static_cast<size_t>(j)]->text().toStdString(),
              "&" + std::to_string(j + 1) + ". d" + std::to_string(j));
  }
  EXPECT_TRUE(main->Action("aWindowAll")->isVisible());
  main->windowItems[2]->trigger();
  EXPECT_EQ(main->CurrentDocument, docs[2]);
  // Eight documents remain, so the ninth item must disappear along with aWindowAll once the menu
  // is updated again.
  docs[9]->CloseDocument();
  docs[8]->CloseDocument();
  main->UpdateWindowMenu();
  EXPECT_FALSE(main->windowItems[8]->isVisible());
  EXPECT_FALSE(main->Action("aWindowAll")->isVisible());
}

// A closed document gives its number back: with 1 and 2 in use and 1 closed, the next new one is 1
// again, not 3.
TEST_F(MainWindow, NewDocumentsGetTheFirstFreeNumber) {
  main->show();
  auto named = [this] {
    auto* doc = new TFakeDocument;
    doc->MakeUniqueCaption();
    return doc;
  };
  auto* first = named();
  auto* second = named();
  EXPECT_EQ(first->GetCaption(), "New Image 1");
  EXPECT_EQ(second->GetCaption(), "New Image 2");
  first->CloseDocument();
  auto* third = named();
  EXPECT_EQ(third->GetCaption(), "New Image 1");
  // An open "New Image 12" blocks number 1 by its prefix.
  second->CloseDocument();
  // The only open caption is now "New Image 12". "New Image 1" is a prefix of it and counts as
  // taken, while "New Image 2" is free because the second document was closed.
  third->SetCaption("New Image 12");
  EXPECT_EQ(named()->GetCaption(), "New Image 2");
  auto* longName = new TFakeDocument;
  // Captions are limited to 40 characters, so a name of 45 is shortened in the middle when it is
  // set.
  longName->SetCaption(std::string(45, 'x'));
  EXPECT_EQ(longName->GetCaption(), ShortenMiddle(std::string(45, 'x'), 40));
}

// Third agrees, second refuses, and first is never asked, so the log holds two names and the
// window stays open.
TEST_F(MainWindow, CloseAsksFromTheLastTabAndStopsAtARefusal) {
  main->show();
  AddDocument("first");
  AddDocument("second")->AllowClose = false;
  AddDocument("third");
  EXPECT_FALSE(main->close());
  EXPECT_EQ(closeLog, (std::vector<std::string>{"third", "second"}));
  EXPECT_TRUE(main->isVisible());
}

TEST_F(MainWindow, OpenFileRules) {
  main->show();
  const std::string a = MakeFile("a.bmp");
  const std::string missing = files + "/none.png";
  try {
    main->OpenFile(missing);
    // FAIL returns from the test rather than throwing, so the catch below cannot swallow it when
    // OpenFile wrongly succeeds.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "File not found: " + missing);
  }
  TfmChildAbstract* doc = main->OpenFile(a);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->FileName, a);
  EXPECT_EQ(main->OpenFile(a), doc);  // already open: its tab
  EXPECT_EQ(main->DocumentCount(), 1);

  // The file's bytes still say BMP; the override alone decides how OpenFile treats it, whatever
  // the extension.
  kindOverride = 10;  // a palette file
  try {
    main->OpenFile(MakeFile("b.pal"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Unknown file format: " + files + "/b.pal");
  }
  kindOverride = 1;  // icons and cursors open in the image window
  EXPECT_NE(main->OpenFile(MakeFile("b.ico")), nullptr);
  kindOverride = 25;  // a four-component JPEG opens like any JPEG
  EXPECT_NE(main->OpenFile(MakeFile("cmyk.jpg")), nullptr);
  // Real detection is back for the failure cases, so the BMP header is accepted and the outcome
  // depends on the fake document alone.
  kindOverride = -1;
  const int before = main->DocumentCount();
  nextStatus = 1;  // cancelled by the user: closed without a message
  EXPECT_EQ(main->OpenFile(MakeFile("c.bmp")), nullptr);
  nextStatus = 2;  // nothing added
  EXPECT_THROW(main->OpenFile(MakeFile("d.bmp")), Exception);
  nextStatus = 0;
  nextThrows = true;
  EXPECT_THROW(main->OpenFile(MakeFile("e.bmp")), Exception);
  // None of the three failed loads, whether cancelled, empty or throwing, may leave a tab behind.
  EXPECT_EQ(main->DocumentCount(), before);
}

TEST_F(MainWindow, NoImageWindowYetSaysSo) {
  // Takes back the factory set by the fixture. The file exists and its kind is known, so the
  // missing factory is what stops the open.
  SetIconWindowFactory(nullptr);
  main->show();
  const std::string a = MakeFile("a.bmp");
  try {
    main->OpenFile(a);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Not Implemented: " + a);
  }
}

TEST_F(MainWindow, CommandLineAndDrops) {
  main->show();
  // Answers each dialog with Accepted so the test does not wait for a user, and keeps the text if
  // it is the error list.
  OnDialog = [this](QDialog& d) {
    if (auto* list = dynamic_cast<TfmErrList*>(&d)) lastErrList = list->me->toPlainText().toStdString();
    return static_cast<int>(QDialog::Accepted);
  };
  const std::string a = MakeFile("a.bmp"), b = MakeFile("b.bmp");
  EXPECT_EQ(main->OpenCommandLineFiles({a, b}), 2);
  EXPECT_TRUE(dialogs.empty());

  // A path with a blank given as two arguments opens through the joined attempt only.
  const std::string spaced = MakeFile("x y.bmp");
  // Neither "x" nor "y.bmp" exists by itself, yet their failures are not reported, because joining
  // them with a blank gives a file that opens. The result counts files opened, hence 1 for two
  // arguments.
  EXPECT_EQ(main->OpenCommandLineFiles({files + "/x", "y.bmp"}), 1);
  EXPECT_EQ(main->CurrentDocument->FileName, spaced);
  EXPECT_TRUE(dialogs.empty());

  const std::string missing = files + "/gone.bmp";
  EXPECT_EQ(main->OpenCommandLineFiles({missing}), 0);
  EXPECT_EQ(ErrorListText(), "File not found: " + missing);

  const int count = main->DocumentCount();
  const std::string c = MakeFile("c.bmp"), d = MakeFile("d.bmp"), e = MakeFile("e.bmp");
  // Both drops are refused as a whole and silently: not even the valid files among them are
  // opened.
  main->OpenDroppedFiles({c, d, e, MakeFile("f.bmp")});  // more than three
  main->OpenDroppedFiles({c, files});                    // a folder among them
  EXPECT_EQ(main->DocumentCount(), count);
  EXPECT_TRUE(boxes.Shown.empty());
  // Within the limit and without a folder, files are handled one by one: the missing one is
  // reported in a message box, and c still opens.
  main->OpenDroppedFiles({missing, c});
  EXPECT_EQ(main->DocumentCount(), count + 1);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Caption, "Error");
  EXPECT_EQ(boxes.Shown[0].Text, "File not found: " + missing);
}

TEST_F(MainWindow, FileOpenCollectsTheFailures) {
  main->show();
  const std::string a = MakeFile("a.bmp");
  SetOpenDialogRunner([&](QWidget*, TFileDialogState& s) {
    // rfind with position 0 can match at the start alone, so this checks that the filter begins
    // with the images entry and ignores what follows.
    EXPECT_EQ(s.Filter.rfind("Images (*.bmp;*.jpeg;*.png;*.psd;*.wbmp;*.gif;*.xpm)|", 0), 0u);
    // The missing file comes first, to show that its failure does not stop the next one from
    // opening.
    s.Files = {files + "/nothing.png", a};
    s.FileName = a;
    return true;
  });
  main->Action("aFileOpen")->trigger();
  // The runner refers to locals of this test, so it must be removed before they go out of scope.
  SetOpenDialogRunner(nullptr);
  EXPECT_EQ(main->DocumentCount(), 1);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Icon, TMsgIcon::Error);
}

TEST_F(MainWindow, RecentItemsOpenTheirEntries) {
  main->show();
  const std::string a = MakeFile("a.bmp"), strip = MakeFile("strip.bmp");
  // The newest entry comes first in the menu: the cursor entry is mnFile1, the plain file mnFile2
  // and the library entry mnFile3. The text after the path marks how the file was imported.
  RecentFiles->AddFile(strip + " /Import as library");
  RecentFiles->AddFile(a);
  RecentFiles->AddFile(a + " /Import as cursor");
  QAction* cursorItem = main->Action("mnFile1");
  EXPECT_TRUE(cursorItem->isVisible());
  cursorItem->trigger();  // nothing happens
  EXPECT_EQ(main->DocumentCount(), 0);
  main->Action("mnFile2")->trigger();
  EXPECT_EQ(main->DocumentCount(), 1);
  main->Action("mnFile3")->trigger();  // a library marker on a BMP: nothing
  EXPECT_EQ(main->DocumentCount(), 1);
}

TEST_F(MainWindow, StatusBarPanels) {
  struct Case {
    int width, first, second;
  } cases[] = {{1000, 585, 195}, {300, 187, 63}};
  for (const auto& c : cases) {
    main->sBar->resize(c.width, main->sBar->height());
    main->sBar->LayoutPanels();
    EXPECT_EQ(main->sBar->Widths[0], c.first);
    EXPECT_EQ(main->sBar->Widths[1], c.second);
  }
  QStatusTipEvent tip("Opens an existing file");
  // Sent straight to the window, as Qt does when the pointer rests on an action, so no mouse
  // movement is needed.
  QApplication::sendEvent(main.get(), &tip);
  EXPECT_EQ(main->StatusHint(), "Opens an existing file");
}

// The argument must match exactly, including its case, and stand alone; with anything beside it,
// the program starts normally.
TEST(ProgramStart, UninstallOnlyAlone) {
  EXPECT_FALSE(HandleUninstallArg({}));
  EXPECT_TRUE(HandleUninstallArg({"-uninstall"}));
  EXPECT_FALSE(HandleUninstallArg({"-Uninstall"}));
  EXPECT_FALSE(HandleUninstallArg({"-uninstall", "x"}));
}

TEST_F(MainWindow, FailuresAreShownAndTheProgramGoesOn) {
  main->show();
  // Simulates a failure in the middle of a long operation: reporting it must also remove the wait
  // cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  AppException(Exception("Invalid image"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "Invalid image");
  // A config file that cannot be written is reported, and the window still closes.
  std::filesystem::remove(ConfigFile());
  // A folder in place of the settings file makes writing fail. The file has to be removed first,
  // since the window created it at its first start.
  std::filesystem::create_directories(ConfigFile());
  EXPECT_TRUE(main->close());
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[1].Caption, "Error");
}

TEST_F(MainWindow, DroppedUrlsAreOpened) {
  main->show();
  const std::string a = MakeFile("dropped.bmp");
  QMimeData data;
  // The web address is skipped without a message, so one document opens from two URLs.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl("http://example.invalid/x.png")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The enter event must be accepted first, as Qt delivers a drop only to a widget that took the
  // drag. Here both are sent by hand, using the same data.
  QApplication::sendEvent(main.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main.get(), &drop);
  ASSERT_EQ(main->DocumentCount(), 1);
  EXPECT_EQ(main->CurrentDocument->FileName, a);
}
