// The Palette menu driven through its actions: the predefined palettes on the current window's
// palette panel, when the items are enabled, and palette files through the module's dialogs.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include "canvas/palview.h"
#include "platform/PaletteTables.h"
#include "platform/System.h"
#include "raster/Palettes.h"
#include "shell/ShellHelpers.h"
#include "shell/dmu.h"
#include "shell/uIcon.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Adds to the window fixture what the palette tests share: complete menus, a scratch directory and
// a list that collects the panel's messages.
class PaletteCommands : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The tests look up actions and menus by name, so these are built before anything else.
    main->EnsureAllMenus();
    SetPalMessageSink([this](const std::string& m) { panelMessages.push_back(m); });
    dir = testsupport::MakeScratchDir("palette-commands");
  }
  void TearDown() override {
    // The sink refers to this fixture, so it is removed before the fixture goes away.
    SetPalMessageSink(nullptr);
    WindowFixture::TearDown();
  }
  // Hides the base version in order to refresh the palette actions right after the document is
  // made; the tests read their enabled state without waiting for idle time.
  TfmIcon* NewDocument(int bits) {
    TfmIcon* doc = WindowFixture::NewDocument(bits, 16);
    main->UpdatePaletteActions();
    return doc;
  }
  bool Enabled(const char* name) { return main->Action(name)->isEnabled(); }
  bool PaletteMenuEnabled() {
    // A menu in the menu bar is enabled or disabled through its own action, separately from the
    // items inside it.
    return main->findChild<QMenu*>("mnPalette")->menuAction()->isEnabled();
  }
  std::string dir;
  std::vector<std::string> panelMessages;
};

// Compares just the first count colours, so a longer list passes: the Windows XP table has 47
// entries and the panel may hold more. A shorter list fails before any entry is read. The tables
// hold RGB values and the panel holds colours, hence the conversion.
bool StartsWithTable(const TListLongint& colors, const uint32_t* table, int count) {
  if (colors.Count() < count) return false;
  for (int i = 0; i < count; ++i)
    if (static_cast<uint32_t>(colors.Get(i)) != RgbToColor(table[i])) return false;
  return true;
}

}  // namespace

TEST_F(PaletteCommands, PredefinedPalettesLoadIntoThePanel) {
  TfmIcon* doc = NewDocument(24);
  struct Case {
    const char* Action;
    const uint32_t* Table;
    int Count;
  };
  for (const Case& c : {Case{"mnPalWindows", kWindowsPaletteRgb.data(), 256},
                        Case{"mnPalWindowsXP", kWindowsXPPaletteRgb.data(), 47},
                        Case{"mnPalMacOS", kMacOSPaletteRgb.data(), 256},
                        Case{"mnPalWeb", kWebPaletteRgb.data(), 216},
                        Case{"mnPalBlackBody", kBlackBodyPaletteRgb.data(), 256},
                        Case{"mnPalSpectrum", kSpectrumPaletteRgb.data(), 256},
                        Case{"mnPalGrayScale", kGrayscalePaletteRgb.data(), 256},
                        Case{"mnPalDef", kDefaultPaletteRgb, 256},
                        Case{"mnPalSys", kDefaultPaletteRgb, 256}}) {
    SCOPED_TRACE(c.Action);
    // The last two cases expect the same table, so without clearing, the second would pass on what
    // the first had left.
    doc->PalPanel->Colors.Clear();
    main->Action(c.Action)->trigger();
    EXPECT_TRUE(StartsWithTable(doc->PalPanel->Colors, c.Table, c.Count));
  }
}

TEST_F(PaletteCommands, ItemsFollowTheDepthOfTheImage) {
  // Without a document: only what needs no canvas.
  main->UpdatePaletteActions();
  // The menu as a whole is off without a document, although some of its items, checked below,
  // remain enabled.
  EXPECT_FALSE(PaletteMenuEnabled());
  EXPECT_FALSE(Enabled("aPalSave"));
  EXPECT_FALSE(Enabled("mnPalWeb"));
  EXPECT_TRUE(Enabled("mnPalDef"));
  EXPECT_TRUE(Enabled("aPalOpen"));
  struct Case {
    int Bits;
    bool Menu, Predefined;
  };
  // At 1 bit the menu is off while Save and Default inside it stay enabled. At 4 bits the menu
  // opens, but the other predefined palettes are off; from 8 bits on they are available.
  for (const Case& c : {Case{1, false, false}, Case{4, true, false}, Case{8, true, true},
                        Case{32, true, true}}) {
    SCOPED_TRACE(c.Bits);
    TfmIcon* doc = NewDocument(c.Bits);
    // The rule is also applied when Predefined drops down.
    emit main->findChild<QMenu*>("mnPredefined")->aboutToShow();
    EXPECT_EQ(PaletteMenuEnabled(), c.Menu);
    EXPECT_TRUE(Enabled("aPalSave"));
    EXPECT_TRUE(Enabled("mnPalDef"));
    for (const char* name : {"mnPalSys", "mnPalWindows", "mnPalWindowsXP", "mnPalMacOS",
                             "mnPalWeb", "mnPalBlackBody", "mnPalSpectrum", "mnPalGrayScale"})
      EXPECT_EQ(Enabled(name), c.Predefined) << name;
    // The document is closed and pending events are run, so that the next depth starts without the
    // window of this one.
    doc->CloseDocument();
    QCoreApplication::processEvents();
  }
}

TEST_F(PaletteCommands, PaletteFilesAreSavedByTheChosenFilterAndOpenedBack) {
  TfmIcon* doc = NewDocument(8);
  // Gives the panel 47 known colours, to be recognised when the file is read back at the end.
  main->Action("mnPalWindowsXP")->trigger();
  // The chosen filter's extension replaces the typed one and picks the writer.
  SetSaveDialogRunner([&](QWidget*, TFileDialogState& d) {
    EXPECT_EQ(d.Filter, SavePaletteFilter);
    // The typed name ends in .pal but the chosen filter is the one for act, so the two disagree on
    // purpose.
    d.FilterIndex = FindFilterByExt(d.Filter, "act");
    d.FileName = dir + "/colours.pal";
    return true;
  });
  main->Action("aPalSave")->trigger();
  EXPECT_FALSE(FileExists(dir + "/colours.pal"));
  ASSERT_TRUE(FileExists(dir + "/colours.act"));
  // Saving again asks about the file that would be replaced; No writes nothing.
  testsupport::WriteFileBytes(dir + "/colours.act", "keep");
  // The file now holds the word "keep" in place of a palette, so its bytes tell whether the writer
  // has run.
  boxes.Answer = idNo;
  main->Action("aPalSave")->trigger();
  // A single box after two saves: the first one found no file to replace and asked nothing.
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "File " + dir + "/colours.act already exists. Overwrite?");
  EXPECT_EQ(testsupport::ReadFileBytes(dir + "/colours.act"), "keep");
  boxes.Answer = idYes;
  main->Action("aPalSave")->trigger();
  EXPECT_NE(testsupport::ReadFileBytes(dir + "/colours.act"), "keep");

  // Puts other colours into the panel, so the Windows XP ones can only come back from the file.
  main->Action("mnPalGrayScale")->trigger();
  SetOpenDialogRunner([&](QWidget*, TFileDialogState& d) {
    EXPECT_EQ(d.Filter, OpenPaletteFilter);
    d.FileName = dir + "/colours.act";
    return true;
  });
  main->Action("aPalOpen")->trigger();
  EXPECT_TRUE(StartsWithTable(doc->PalPanel->Colors, kWindowsXPPaletteRgb.data(), 47));
  // Cancel loads nothing.
  main->Action("mnPalGrayScale")->trigger();
  // Returning false stands for Cancel; the grayscale colours loaded just before must survive it.
  SetOpenDialogRunner([](QWidget*, TFileDialogState&) { return false; });
  main->Action("aPalOpen")->trigger();
  EXPECT_TRUE(StartsWithTable(doc->PalPanel->Colors, kGrayscalePaletteRgb.data(), 256));
}
