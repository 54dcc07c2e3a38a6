// How Save and Save As of the image window set up the picture save dialog: the filter and the
// name it starts with, when no dialog is shown, and the filter remembered afterwards.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "canvas/qiclopd.h"
#include "platform/System.h"
#include "shell/ShellHelpers.h"
#include "shell/dmu.h"
#include "shell/uIcon.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class SaveDialog : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    dir = testsupport::MakeScratchDir("save-dialog");
  }
  std::string dir;
};

// Looks the filter index up by extension, so the tests don't depend on the order of the filters in
// SaveImageFilter.
int Filter(const std::string& ext) { return FindFilterByExt(SaveImageFilter, ext); }

}  // namespace

// A named PNG that was not imported is saved without asking; the other rows open the dialog. For
// Save As on that PNG, Store selects the png filter and its absence the remembered bmp. For a
// plain Save of pic.tif, Store selects the remembered bmp and its absence ico. An imported
// document is offered under an .ico name.
TEST_F(SaveDialog, StartsOnTheFilterAndNameOfTheDocument) {
  struct Case {
    std::string Name;  // the document's file ("" new)
    bool Imported, SaveAs, Store;
    bool Asked;
    std::string Ext, Shown;  // the dialog's filter and name when asked
  };
  const std::string d = dir + "/";
  for (const Case& c : {
           Case{"pic.png", false, false, true, false, "", ""},
           Case{"pic.tif", false, false, true, true, "bmp", "pic"},
           Case{"pic.tif", false, false, false, true, "ico", "pic"},
           Case{"pic.png", false, true, true, true, "png", "pic"},
           Case{"pic.png", false, true, false, true, "bmp", "pic"},
           Case{"pic.png", true, false, true, true, "ico", "pic.ico"},
           Case{"pic.png", true, true, true, true, "bmp", "pic.ico"},
           Case{"", false, false, true, true, "bmp", ""},
           Case{"", false, false, false, true, "ico", ""}}) {
    SCOPED_TRACE(c.Name + (c.Imported ? " imported" : "") + (c.SaveAs ? " as" : "") +
                 (c.Store ? " store" : ""));
    Cfg().ChooseInitalImageFormat = false;
    Cfg().StoreSaveFileExt = c.Store;
    // Set again for each row, as the remembered filter is shared through dm. Bmp differs from both
    // png and ico, so the result shows which source was used.
    dm->SaveFilterIndex = Filter("bmp");
    TfmIcon* doc = NewImageDocument();
    doc->ShowDocument();
    doc->FileName = c.Name.empty() ? "" : d + c.Name;
    doc->Imported = c.Imported;
    bool asked = false;
    TFileDialogState shown;
    // Keeps a copy of the state the dialog would open with, then returns false, which counts as a
    // cancel.
    SetSaveDialogRunner([&](QWidget*, TFileDialogState& s) {
      asked = true;
      shown = s;
      return false;
    });
    // The result of SaveAs is not used here. Since the runner cancels, a dialog that was shown
    // means nothing was saved.
    const bool saved = c.SaveAs ? (doc->SaveAs(), !asked) : doc->Save();
    EXPECT_EQ(asked, c.Asked);
    if (c.Asked) {
      EXPECT_EQ(shown.FilterIndex, Filter(c.Ext));
      EXPECT_EQ(shown.FileName, c.Shown.empty() ? "" : d + c.Shown);
      EXPECT_FALSE(saved);  // cancelled
    } else {
      EXPECT_TRUE(saved);
      EXPECT_FALSE(doc->IsModified());
    }
    // Clearing the modified flag first lets the document close without unsaved changes.
    doc->SetModified(false);
    doc->CloseDocument();
    QCoreApplication::processEvents();
  }
}

TEST_F(SaveDialog, ANewDocumentGetsTheFiltersExtensionAndTheFilterIsRemembered) {
  Cfg().ChooseInitalImageFormat = false;
  TfmIcon* doc = NewImageDocument();
  doc->ShowDocument();
  // The name is given without an extension, so .gif has to come from the chosen filter.
  SetSaveDialogRunner([&](QWidget*, TFileDialogState& s) {
    s.FilterIndex = FindFilterByExt(s.Filter, "gif");
    s.FileName = dir + "/fresh";
    return true;
  });
  ASSERT_TRUE(doc->Save());
  EXPECT_EQ(doc->FileName, dir + "/fresh.gif");
  EXPECT_EQ(doc->GetCaption(), "fresh.gif");
  EXPECT_EQ(dm->SaveFilterIndex, Filter("gif"));
  EXPECT_TRUE(FileExists(dir + "/fresh.gif"));
  // Exporting starts in the folder of the last name, under the document's name.
  std::string exportedAs;
  SetSaveDialogRunner([&](QWidget*, TFileDialogState& s) {
    exportedAs = s.FileName;
    s.FilterIndex = FindFilterByExt(s.Filter, "bmp");
    return true;
  });
  doc->ExportImage();
  EXPECT_EQ(exportedAs, dir + "/fresh");
  EXPECT_TRUE(FileExists(dir + "/fresh.bmp"));
  EXPECT_EQ(dm->SaveImageDialog->DialogFile, dir + "/fresh");
  // An export writes a separate file and leaves the document's own name alone.
  EXPECT_EQ(doc->FileName, dir + "/fresh.gif");
}
