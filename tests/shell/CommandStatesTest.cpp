// The main window's commands across the states of the program: which are enabled, checked
// and shown, the refresh of the menus when they drop down, and the idle pass that runs once
// after each change.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <filesystem>
#include <gtest/gtest.h>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "shell/commands/HelpCommands.h"
#include "shell/uIcon.h"
#include "shell/unewimagesize.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// The columns of the state table.
enum TState { None, NoCanvas, Bits1, Bits8, Bits24, Bits32, Sel8, Sel32, Modified24, Layers, StateCount };
const char* const StateNames[] = {"no document", "document without canvas", "1-bit", "8-bit",
                                  "24-bit", "32-bit", "8-bit with selection",
                                  "32-bit with selection", "modified 24-bit", "layer mode"};

class CommandStates : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    main->show();
    main->EnsureAllMenus();
    dir = testsupport::MakeScratchDir("command-states");
  }
  TfmIcon* Open(const std::string& name = "a.ico") { return OpenDepthsIcon(dir, name); }
  // Brings the program into a state; the documents of earlier states are closed first.
  void Enter(TState state) {
    for (TfmChildAbstract* doc : std::vector<TfmChildAbstract*>(TfmChildAbstract::Documents())) {
      doc->SetModified(false);
      delete doc;
    }
    QCoreApplication::processEvents();
    if (state == NoCanvas) {
      auto* doc = new TFakeDocument;
      doc->ShowDocument();
    } else if (state != None) {
      TfmIcon* doc = Open();
      ASSERT_NE(doc, nullptr);
      const int bits = state == Bits1 ? 1 : state == Bits8 || state == Sel8 ? 8
                     : state == Bits24 || state == Modified24 ? 24 : 32;
      ASSERT_TRUE(SelectDepth(*doc, bits)) << "no " << bits << "-bit image";
      if (state == Sel8 || state == Sel32) doc->box->SelectAll();
      if (state == Modified24) doc->box->Negative(true, true, true);
      if (state == Layers) doc->SetLayerMode(true);
    }
    main->IdleUpdate();
  }
  QMenu* Menu(const char* name) { return main->findChild<QMenu*>(name); }
  void DropDown(const char* name) { emit Menu(name)->aboutToShow(); }

  std::string dir;
};

// One row per command: the expected value in each state, "x" for yes and "." for no, in the
// order of TState.
struct TRow {
  const char* Command;
  const char* Expected;
};

void CheckRows(CommandStates& test, TState state, const std::vector<TRow>& rows,
               const std::function<bool(const char*)>& actual, const char* what) {
  for (const TRow& row : rows) {
    ASSERT_EQ(std::strlen(row.Expected), size_t(StateCount)) << row.Command;
    const bool expected = row.Expected[state] == 'x';
    EXPECT_EQ(actual(row.Command), expected)
        << row.Command << " " << what << " with " << StateNames[state];
  }
  (void)test;
}

}  // namespace

TEST_F(CommandStates, EnabledCheckedAndShownFollowTheDocumentTheDepthAndTheSelection) {
  // States:                               N F 1 8 24 32 s8 s32 M L
  const std::vector<TRow> enabled = {
      {"aFileNewIcon", /*                */ "xxxxxxxxxx"},
      {"aFileOpen", /*                   */ "xxxxxxxxxx"},
      {"aFileSave", /*                   */ "........x."},
      {"aFileSaveAs", /*                 */ ".xxxxxxxxx"},
      {"aFileClose", /*                  */ ".xxxxxxxxx"},
      {"aFilePrint", /*                  */ ".xxxxxxxxx"},
      {"aFilePrinterSetup", /*           */ "xxxxxxxxxx"},
      {"aFileExit", /*                   */ "xxxxxxxxxx"},
      {"aEditUndo", /*                   */ "......xxx."},
      {"aEditRedo", /*                   */ ".........."},
      {"aEditCopy", /*                   */ "......xx.."},
      {"aEditCut", /*                    */ "......xx.."},
      {"aEditErase", /*                  */ ".xxxxxxxxx"},
      {"aEditCrop", /*                   */ "......xx.."},
      {"aEditSelectAll", /*              */ ".xxxxxxxxx"},
      {"aToolPencil", /*                 */ "..xxxxxxxx"},
      {"aToolSelector", /*               */ "..xxxxxxxx"},
      {"aDrawTrOff", /*                  */ "..xxxxxxxx"},
      {"aDrawTrOn", /*                   */ "..xxxxxxxx"},
      {"aDrawTrBlend", /*                */ ".xxxxxxxxx"},
      {"aDrawBlendPixels", /*            */ ".....x.x.x"},
      {"aDrawSmooth", /*                 */ "..xxxxxxxx"},
      {"aLockRGB", /*                    */ ".....x.x.x"},
      {"aLockAlpha", /*                  */ ".....x.x.x"},
      {"aAntiAlias", /*                  */ ".....x.x.x"},
      {"mnFillOddpixel", /*              */ "..xxxxxxxx"},
      {"aDisplayAutoZoom", /*            */ "..xxxxxxxx"},
      {"aDisplayGrid", /*                */ "..xxxxxxxx"},
      {"mnScale8", /*                    */ "..xxxxxxxx"},
      {"aRotate90", /*                   */ "..xxxxxxxx"},
      {"aFlipH", /*                      */ "..xxxxxxxx"},
      {"aRollD", /*                      */ "..xxxxxxxx"},
      {"mnEffectsGrayscale", /*          */ "..xxxxxxxx"},
      {"aWindowNext", /*                 */ ".........."},
      {"aHelpContents", /*               */ "xxxxxxxxxx"},
  };
  // Their dialogs come later: present, and disabled while they have no effect.
  const char* const later[] = {"aDrawConvert", "mnToolsCanvasSize", "mnToolsCaptureImage",
                               "aLineWidth", "mnRotateExt", "mnEffectsDropShadow", "mnFileAss",
                               "aHelpAbout", "mnImportImage", "mnSelectGradientFill"};
  const std::vector<TRow> checked = {
      {"aDrawTrOff", /*                  */ "..xxxxxxxx"},
      {"aDrawTrOn", /*                   */ ".........."},
      {"aToolSelector", /*               */ "..xxxxxxxx"},
      {"mnFillEveryPixel", /*            */ "..xxxxxxxx"},
      {"aDisplayAutoZoom", /*            */ "..xxxxxxxx"},
  };
  const std::vector<TRow> shown = {
      {"aEditCrop", /*                   */ ".xxxxxxxxx"},
      {"mnApplyselection", /*            */ ".xxxxxxxxx"},
      {"aDisplayZoomIn", /*              */ ".xxxxxxxxx"},
      {"mnEditInvertSelection", /*       */ ".........."},
  };
  for (int s = 0; s < StateCount; ++s) {
    const TState state = TState(s);
    SCOPED_TRACE(StateNames[s]);
    Enter(state);
    CheckRows(*this, state, enabled, [&](const char* n) { return main->Action(n)->isEnabled(); },
              "enabled");
    for (const char* name : later) {
      QAction* a = main->Action(name);
      ASSERT_NE(a, nullptr) << name;
      if (!a->property("hasHandler").toBool()) {
        EXPECT_FALSE(a->isEnabled()) << name;
      }
    }
    CheckRows(*this, state, checked, [&](const char* n) { return main->Action(n)->isChecked(); },
              "checked");
    CheckRows(*this, state, shown, [&](const char* n) { return main->Action(n)->isVisible(); },
              "shown");
    EXPECT_EQ(main->mnTools->menuAction()->isVisible(), state != None);
    EXPECT_EQ(main->mnEffects->menuAction()->isEnabled(), state != None);
    // Erase names what it clears.
    if (state != None) {
      const bool selection = state == Sel8 || state == Sel32;
      EXPECT_EQ(main->Action("aEditErase")->text().toStdString(), selection ? "&Erase" : "Cl&ear Image");
      EXPECT_EQ(main->Action("aEditErase")->statusTip().toStdString(),
                selection ? "Erases the selection" : "Clears the image");
    }
  }
  EXPECT_EQ(main->Action("aFileSave")->text().toStdString(), "&Save");
  EXPECT_EQ(main->Action("aFileSave")->toolTip().toStdString(), "Save");
}

TEST_F(CommandStates, MenusRefreshWhenTheyDropDown) {
  // The drop-down rules, for the items that have their effect.
  // States:                               N F 1 8 24 32 s8 s32 M L
  const std::vector<TRow> rows = {
      {"mnApplyselection", /*            */ "......xx.."},
      {"mnEffectsGrayscale", /*          */ "..xxxxxxxx"},
  };
  const struct {
    const char* Menu;
    const char* Expected;
  } submenus[] = {{"mnRotate", "..xxxxxxxx"},  {"mnFlip", "..xxxxxxxx"},
                  {"mnRoll", "..xxxxxxxx"},    {"mnPalette", "...xxxxxxx"}};
  for (int s = 0; s < StateCount; ++s) {
    const TState state = TState(s);
    SCOPED_TRACE(StateNames[s]);
    Enter(state);
    for (const char* menu : {"mnEdit", "mnTools", "mnEffects", "mnImport", "mnPredefined"})
      DropDown(menu);
    CheckRows(*this, state, rows, [&](const char* n) { return main->Action(n)->isEnabled(); },
              "enabled");
    for (const auto& sub : submenus)
      EXPECT_EQ(Menu(sub.Menu)->menuAction()->isEnabled(), sub.Expected[s] == 'x') << sub.Menu;
    EXPECT_EQ(main->Action("mnToolsCanvasSize")->isVisible(), state != Layers && state != None)
        << "Canvas Size";
    EXPECT_EQ(main->Action("mnImportImage")->isVisible(), state != None) << "Import Image";
  }
  // Colour Fill checks the canvas's gradient and pixel style and names what each style paints.
  Enter(Bits24);
  auto* doc = dynamic_cast<TfmIcon*>(main->CurrentDocument);
  doc->box->UseGradient = true;
  doc->box->PixelStyle = 1;
  DropDown("mnToolsColorFill");
  EXPECT_TRUE(main->Action("mnGradientFill")->isChecked());
  EXPECT_TRUE(main->Action("mnFillOtherpixel")->isChecked());
  EXPECT_EQ(main->Action("mnFillOtherpixel")->statusTip().toStdString(), "Paints every other pixel");
  EXPECT_EQ(main->Action("mnFillOtherHPixel")->statusTip().toStdString(),
            "Paints every other horizontal");
  // Apply Selection puts the selection down.
  doc->box->SelectAll();
  DropDown("mnEdit");
  ASSERT_TRUE(main->Action("mnApplyselection")->isEnabled());
  main->Action("mnApplyselection")->trigger();
  EXPECT_FALSE(doc->box->Frame.Active);
}

TEST_F(CommandStates, EffectsFollowTheDepthAndTheMarkerColours) {
  // As they will once their dialogs exist.
  const char* const effects[] = {"mnEffectsDropShadow", "mnEffectsSmoothSharp", "mnEffectsOpacity",
                                 "mnEffectsStroke", "mnEffectsMergeBC", "mnEffectsHueSaturation",
                                 "mnPalSys", "aPalSave"};
  for (const char* name : effects) main->Action(name)->setProperty("hasHandler", true);
  const struct {
    TState State;
    int32_t ColorA, ColorB;
    const char* Expected;  // in the order of effects
  } cases[] = {
      {NoCanvas, 0, 0, ".....x.."},
      {Bits8, 0, 0, "...xxxxx"},
      {Bits24, 0, 0, ".x.xxxxx"},
      {Bits32, 0, 0, "xxxxxxxx"},
      {Bits8, ColorTransparent, 0, "....xxxx"},
      {Bits8, 0, 0x20000002, "...x.xxx"},
      {Bits32, 0x20000002, ColorTransparent, "xxx.xxxx"},
      {Bits1, 0, 0, "...xxx.x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << StateNames[c.State] << " A " << c.ColorA << " B " << c.ColorB);
    Enter(c.State);
    if (main->CurrentCanvas) {
      main->CurrentCanvas->ColorA = c.ColorA;
      main->CurrentCanvas->ColorB = c.ColorB;
    }
    DropDown("mnEffects");
    DropDown("mnPredefined");
    for (size_t i = 0; i < std::size(effects); ++i)
      EXPECT_EQ(main->Action(effects[i])->isEnabled(), c.Expected[i] == 'x') << effects[i];
  }
}

TEST_F(CommandStates, BlendImagesTurnsImageTransparencyOff) {
  Enter(Bits32);
  TibDrawBox& box = *main->CurrentCanvas;
  main->Action("aDrawTrOn")->trigger();
  ASSERT_TRUE(box.ImageTransparency);
  // Both on, as a canvas may be left by the text dialog.
  box.BlendImages = true;
  main->Action("aDrawTrBlend")->trigger();
  EXPECT_TRUE(box.BlendImages);
  EXPECT_FALSE(box.ImageTransparency);
  EXPECT_FALSE(Cfg().ImageTrans);
  EXPECT_TRUE(Cfg().ATransparency);
  main->IdleUpdate();
  EXPECT_TRUE(main->Action("aDrawTrBlend")->isChecked());
  EXPECT_FALSE(main->Action("aDrawTrOn")->isChecked());
}

TEST_F(CommandStates, EachOpenAsksTheSizeQuestionAfresh) {
  SizeAnswer.ApplyToAll = true;
  SizeAnswer.Width = 48;
  bool clearedBefore = false;
  SetOpenDialogRunner([&](QWidget*, TFileDialogState&) {
    clearedBefore = !SizeAnswer.ApplyToAll && SizeAnswer.Width == 0;
    return false;
  });
  main->Action("aFileOpen")->trigger();
  EXPECT_TRUE(clearedBefore);
}

TEST_F(CommandStates, TheIdlePassRunsOncePerChangeAndNeverByItself) {
  auto* doc = new TFakeDocument;
  doc->ShowDocument();
  auto settle = [](int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  settle(50);
  doc->ToolStateUpdates = 0;
  // A change nobody reports is not polled for.
  doc->Modified = true;
  settle(300);
  EXPECT_EQ(doc->ToolStateUpdates, 0);
  EXPECT_FALSE(main->Action("aFileSave")->isEnabled());
  // Several marks before the pass give one pass.
  MarkMainForUpdate();
  main->MarkForUpdate();
  MarkMainForUpdate();
  settle(50);
  EXPECT_EQ(doc->ToolStateUpdates, 1);
  EXPECT_TRUE(main->Action("aFileSave")->isEnabled());
  // Input, a command and a new clipboard each give a pass.
  QKeyEvent key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(main.get(), &key);
  settle(50);
  EXPECT_EQ(doc->ToolStateUpdates, 2);
  main->Action("mnDisplayStatusbar")->trigger();
  settle(50);
  EXPECT_EQ(doc->ToolStateUpdates, 3);
  QGuiApplication::clipboard()->setText("idle");
  settle(50);
  EXPECT_EQ(doc->ToolStateUpdates, 4);
}

TEST_F(CommandStates, ACanvasEditReachesTheCommandsWithoutInput) {
  Enter(Bits24);
  ASSERT_FALSE(main->Action("aEditUndo")->isEnabled());
  main->CurrentCanvas->Negative(true, true, true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(main->Action("aEditUndo")->isEnabled());
  EXPECT_TRUE(main->Action("aFileSave")->isEnabled());
}

TEST_F(CommandStates, TheLocalToolbarAndThePreviewAreaToggleInEveryImageWindow) {
  Enter(Bits24);
  auto* first = dynamic_cast<TfmIcon*>(main->CurrentDocument);
  TfmIcon* second = Open("b.ico");
  ASSERT_NE(second, first);
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show);
    main->Action("mnDisplayLocalToolBar")->trigger();
    main->Action("mnViewPreviewArea")->trigger();
    EXPECT_EQ(Cfg().LocalToolBar, show);
    for (TfmIcon* doc : {first, second}) {
      EXPECT_EQ(!doc->pnBar->isHidden(), show);
      EXPECT_EQ(!doc->pnPreView->isHidden(), show);
    }
  }
}

class PopupMenus : public ShellFixture {};

TEST_F(PopupMenus, TheToolbarPopupIsFilledOnItsFirstShowing) {
  TfmMain main;
  EXPECT_TRUE(main.pmpc->actions().isEmpty());
  emit main.pmpc->aboutToShow();
  EXPECT_EQ(main.pmpc->actions().size(), 5);
  EXPECT_EQ(main.pmsb->actions().size(), 1);  // "Color Format"
}

TEST(WebPages, OnlyPlainWebAddressesCount) {
  const struct {
    const char* Address;
    const char* Expected;  // "" when refused
  } cases[] = {
      {"", ""},
      {"https://example.org/icons", "https://example.org/icons"},
      {"http://example.org", "http://example.org"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://example.org/", ""},
      {"https://user:secret@example.org/", ""},
      {"https://", ""},
      {"example.org", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address);
    const QUrl url = WebAddress(c.Address);
    EXPECT_EQ(url.isValid() ? url.toString().toStdString() : "", c.Expected);
  }
  EXPECT_EQ(ReadyIconsAddress("https://example.org/icons").toString().toStdString(),
            "https://example.org/icons?prg=Tessaly");
  EXPECT_EQ(ReadyIconsAddress("https://example.org/i?a=1").toString().toStdString(),
            "https://example.org/i?a=1&prg=Tessaly");
  EXPECT_FALSE(ReadyIconsAddress("").isValid());
}

TEST_F(CommandStates, AWebCommandIsShownExactlyWhenTheBuildGivesItAnAddress) {
  struct TRecordingDesktop : IDesktop {
    std::vector<std::string> Opened;
    bool Open(const std::string& target) override {
      Opened.push_back(target);
      return true;
    }
  } desktop;
  SetDesktop(&desktop);
  for (const char* name : {"aHelpHomePage", "mnProgramHomePage", "aReadyIcons", "mnHelpFeedback"}) {
    SCOPED_TRACE(name);
    QAction* a = main->Action(name);
    const QUrl url = std::string(name) == "aReadyIcons" ? ReadyIconsAddress(WebPageAddress(name))
                                                        : WebAddress(WebPageAddress(name));
    EXPECT_EQ(a->isVisible(), url.isValid());
    desktop.Opened.clear();
    a->trigger();
    EXPECT_EQ(desktop.Opened, url.isValid() ? std::vector<std::string>{url.toString().toStdString()}
                                            : std::vector<std::string>{});
  }
  SetDesktop(nullptr);
}

TEST_F(CommandStates, HiddenItemsMoveTheSelectionAndStepBackThroughTheImages) {
  Enter(Sel32);
  TibDrawBox& box = *main->CurrentCanvas;
  const struct {
    const char* Item;
    int Dx, Dy;
  } moves[] = {{"mnHiddenMoveRight", 1, 0}, {"mnHiddenMoveDown", 0, 1},
               {"mnHiddenMoveLeft", -1, 0}, {"mnHiddenMoveUp", 0, -1}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.Item);
    const TRect before = box.Frame.BoundsRect;
    main->Action(m.Item)->trigger();
    EXPECT_EQ(box.Frame.BoundsRect.Left - before.Left, m.Dx * box.Scale);
    EXPECT_EQ(box.Frame.BoundsRect.Top - before.Top, m.Dy * box.Scale);
  }
  auto* doc = dynamic_cast<TfmIcon*>(main->CurrentDocument);
  doc->lbIcon->setCurrentRow(2);
  main->Action("mnHiddenPreviousFrame")->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(doc->ImageIndexOf(doc->CurrentImage), 1);
}
