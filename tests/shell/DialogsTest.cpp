/*
 * Plays the user for the shell's modal dialogs. Each test puts a callback in OnDialog before
 * calling a helper; the callback casts the dialog to its real type, checks or edits its controls
 * and returns the code the helper sees as OK or Cancel. The tests then look at the helper's
 * result, its in-out arguments, the recorded message boxes and the config file.
 */
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "platform/IniFiles.h"
#include "shell/confirm.h"
#include "shell/sellb.h"
#include "shell/uSelPaste.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class Dialogs : public ShellFixture {};

}  // namespace

TEST_F(Dialogs, ConfirmationCanStopAsking) {
  struct Case {
    bool askBefore, tick, ok;
    bool result, askAfter, boxShown;
  } cases[] = {
      {true, false, true, true, true, true},
      {true, true, true, true, false, true},
      {true, true, false, false, true, true},   // Cancel leaves ask
      {false, true, true, true, false, false},  // no box: ask stays false
  };
  for (const auto& c : cases) {
    bool shown = false;
    OnDialog = [&](QDialog& d) {
      auto& confirm = dynamic_cast<TfmConfirm&>(d);
      // isHidden() tells whether the check box itself was hidden; isVisible() would also be false
      // while the dialog is not on the screen.
      shown = !confirm.cbFuture->isHidden();
      confirm.cbFuture->setChecked(c.tick);
      return c.ok ? QDialog::Accepted : QDialog::Rejected;
    };
    bool ask = c.askBefore;
    EXPECT_EQ(ConfirmDoNotAsk("Clear the entire image?", ask), c.result);
    EXPECT_EQ(ask, c.askAfter);
    EXPECT_EQ(shown, c.boxShown);
  }
  std::string caption;
  OnDialog = [&](QDialog& d) {
    caption = d.windowTitle().toStdString();
    return QDialog::Accepted;
  };
  bool ask = true;
  InformDoNotAsk("x", ask);
  EXPECT_EQ(caption, "Information");
  ConfirmDoNotAsk("x", ask);
  EXPECT_EQ(caption, "Confirmation");
}

TEST_F(Dialogs, ListSelection) {
  OnDialog = [](QDialog& d) {
    auto& list = dynamic_cast<TfmListBoxSelect&>(d);
    EXPECT_EQ(list.windowTitle().toStdString(), "Window selection");
    EXPECT_EQ(list.ListBox->currentRow(), 1);
    // Moving from the preset row 1 to row 2 tells the user's choice apart from the initial index.
    list.ListBox->setCurrentRow(2);
    return QDialog::Accepted;
  };
  EXPECT_EQ(SelectFromList("Window selection", "", {"a", "b", "c"}, 1), 2);
  OnDialog = [](QDialog&) { return QDialog::Rejected; };
  EXPECT_EQ(SelectFromList("", "", {"a"}, 0), -1);
  // OK without a selection in a filled list warns and stays open; an empty list just closes.
  OnDialog = [](QDialog& d) {
    auto& list = dynamic_cast<TfmListBoxSelect&>(d);
    list.ListBox->setCurrentRow(-1);
    // Calling accept() runs the dialog's own check, and result() then shows whether it really
    // closed with OK.
    list.accept();
    return list.result();
  };
  EXPECT_EQ(SelectFromList("", "", {"a"}, -1), -1);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "List item not selected");
  EXPECT_EQ(SelectFromList("", "", {}, 0), -1);
  EXPECT_EQ(boxes.Shown.size(), 1u);
}

TEST_F(Dialogs, PasteChoiceIsRemembered) {
  OnDialog = [](QDialog& d) {
    auto& paste = dynamic_cast<TfmSelPaste&>(d);
    EXPECT_TRUE(paste.rbBitmap->isChecked());  // PasteAsBMP defaults to true
    paste.rbMetafile->setChecked(true);
    paste.cbFuture->setChecked(true);
    // Runs the dialog's own OK handling, which merely returning Accepted would skip.
    paste.accept();
    return paste.result();
  };
  bool asMetafile = false;
  int setting = 0;
  EXPECT_TRUE(AskPasteFormat(asMetafile, setting));
  EXPECT_TRUE(asMetafile);
  EXPECT_EQ(setting, 1);
  TIniFile ini(GetConfigPath());
  // The default is true, so a key that was not written would fail here.
  EXPECT_FALSE(ini.ReadBool("Last", "PasteAsBMP", true));
  OnDialog = [](QDialog&) { return QDialog::Rejected; };
  EXPECT_FALSE(AskPasteFormat(asMetafile, setting));
  // Cancel also puts the remembered setting back from 1 to 0.
  EXPECT_EQ(setting, 0);
}
