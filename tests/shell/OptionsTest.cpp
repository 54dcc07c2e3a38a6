/*
 * Opens the options dialog through ShowOptions and checks what reaches Cfg() and the config file.
 * OnDialog plays the user, and the value it returns decides whether the controls are applied.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "platform/IniFiles.h"
#include "shell/ucfg.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class Options : public ShellFixture {};

}  // namespace

TEST_F(Options, DefaultThenCancelStillResetsTheNewImageSize) {
  Cfg().NewIconW = 64;
  Cfg().NewIconBPP = 8;
  Cfg().ResampleFilter = 1;
  OnDialog = [](QDialog& d) {
    auto& options = dynamic_cast<TfmConfiguration&>(d);
    EXPECT_EQ(options.pc->currentIndex(), 4);
    EXPECT_EQ(options.cbResampleFilter->currentIndex(), 1);
    // The button works at two levels: the new-image values in Cfg() are reset at once, while the
    // filter changes in its control alone. Cancel therefore drops the second but not the first.
    options.btDefault->click();
    EXPECT_EQ(options.cbResampleFilter->currentText().toStdString(), "Mitchell");
    return QDialog::Rejected;
  };
  EXPECT_FALSE(ShowOptions(4));
  EXPECT_EQ(Cfg().NewIconW, 32);
  EXPECT_EQ(Cfg().NewIconBPP, 24);
  EXPECT_EQ(Cfg().ResampleFilter, 1);  // the controls were not applied
}

TEST_F(Options, OkAppliesAndSaves) {
  TfmMain main;
  OnDialog = [](QDialog& d) {
    auto& options = dynamic_cast<TfmConfiguration&>(d);
    EXPECT_EQ(options.cbXpmCharType->count(), 4);
    EXPECT_EQ(options.cbXpmCharType->currentText().toStdString(), "static const unsigned");
    options.cbXpmCharType->setCurrentText("static");
    // The radio buttons are stored as numbers: this one as 2 and rbCreateNothing as 0.
    options.rbPasteBitmap->setChecked(true);
    options.rbCreateNothing->setChecked(true);
    return QDialog::Accepted;
  };
  EXPECT_TRUE(ShowOptions(0));
  EXPECT_EQ(Cfg().xpmchartype, "static");
  EXPECT_EQ(Cfg().PasteImageAs, 2);
  EXPECT_EQ(Cfg().CreateAtStartup, 0);
  TIniFile ini(GetConfigPath());
  EXPECT_EQ(ini.ReadString("Cfg", "xpmchartype", ""), "static");
  EXPECT_EQ(ini.ReadString("Cfg", "PasteImageAs", ""), "2");
}
