/*
 * Checks the message table and both uses of a language file: replacing table texts and translating
 * the widgets of a form. The table outlives a single test, so the message tests call ResetMessages
 * before they read it, and the loading test resets it again at the end. The form test finds its
 * widgets by object name, which is why it names them before it translates.
 */
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "shell/Messages.h"
#include "tests/common/TestSupport.h"

TEST(Messages, TableHoldsTheEnglishTexts) {
  ResetMessages();
  EXPECT_EQ(Msg(1), "None");
  EXPECT_EQ(Msg(sFileNotFound), "File not found");
  EXPECT_EQ(Msg(sUnknownFileFormat), "Unknown file format");
  EXPECT_EQ(Msg(54), "File %s already exists. Overwrite?");
  EXPECT_EQ(Msg(58), "Save changes in \"%s\"?");
  EXPECT_EQ(Msg(sTrueColorRecommended),
            "Your current color resolution is less than 24-bit True Color. True Color mode is "
            "recommended");
  EXPECT_EQ(Msg(116), "Shift");
  // Ids beyond the texts, here 0 and 117, give an empty string and not an error.
  EXPECT_EQ(Msg(0), "");
  EXPECT_EQ(Msg(117), "");
}

TEST(Messages, LanguageFileLinesGoByPosition) {
  ResetMessages();
  const std::string dir = testsupport::MakeScratchDir("lng");
  testsupport::WriteFileBytes(dir + "/x.lng",
                              "[Other]\n1=no\n[Messages]\n12=Keiner\n=Ohne Zahl\nabc=Nein\n"
                              "4 =Entfernen|Entfernt die Auswahl\n");
  LoadMessages(dir + "/x.lng");
  EXPECT_EQ(Msg(1), "Keiner");  // the number is not an index
  // "=Ohne Zahl" and "abc=Nein" have no readable number: they change nothing but still use up
  // positions 2 and 3, so "4 =Entfernen" lands on entry 4.
  EXPECT_EQ(Msg(2), "About");
  EXPECT_EQ(Msg(3), "&Delete");
  EXPECT_EQ(Msg(4), "Entfernen|Entfernt die Auswahl");
  EXPECT_EQ(Msg(5), "&Erase");  // fewer lines: the rest unchanged
  ResetMessages();
  EXPECT_EQ(Msg(1), "None");
}

TEST(Messages, FormsTranslateFromTheirSection) {
  const std::string dir = testsupport::MakeScratchDir("lngform");
  testsupport::WriteFileBytes(dir + "/x.lng",
                              "[fmTest]\ncaption=Prüfung\nlbInfo=Hallo|Ein Gruß\nbtGo=|nur Hinweis\n\n"
                              "lbAfter=never\n");
  QWidget form;
  form.setObjectName("fmTest");
  auto* label = new QLabel("Hello", &form);
  label->setObjectName("lbInfo");
  auto* go = new QPushButton("Go", &form);
  go->setObjectName("btGo");
  auto* ok = new QPushButton("x", &form);
  ok->setObjectName("btOK");
  TranslateFormFromFile(dir + "/x.lng", &form);
  EXPECT_EQ(form.windowTitle().toStdString(), "Prüfung");
  EXPECT_EQ(label->text().toStdString(), "Hallo");
  EXPECT_EQ(label->toolTip().toStdString(), "Ein Gruß");
  // "|nur Hinweis" has nothing before the bar, so the caption stays and just the hint is set.
  EXPECT_EQ(go->text().toStdString(), "Go");
  EXPECT_EQ(go->toolTip().toStdString(), "nur Hinweis");
  // The section has no btOK line, yet "x" is replaced.
  EXPECT_EQ(ok->text().toStdString(), "OK");
  // Without a selected language forms keep their texts.
  label->setText("Hello");
  TranslateForm(&form);
  EXPECT_EQ(label->text().toStdString(), "Hello");
}
