/*
 * Exercises the reopen list from three sides: the order AddFile leaves in memory, the round trip
 * through the Shell section of an ini file, and the menu actions that display the entries. Each
 * test builds its own holder, so nothing carries over between them.
 */
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "platform/IniFiles.h"
#include "shell/qmenureop.h"
#include "tests/common/TestSupport.h"

namespace {

// Feeds the entries in order to a fresh holder and returns the list with the latest addition in
// front.
std::vector<std::string> Added(std::initializer_list<const char*> entries) {
  TReopenFileHolder holder;
  for (const char* e : entries) holder.AddFile(e);
  return holder.Files();
}

}  // namespace

TEST(RecentFiles, AddingKeepsTenAndSwapsAReAddedEntry) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Added({"A", "B", "C"}), (V{"C", "B", "A"}));
  // Re-adding the third entry exchanges it with the first.
  EXPECT_EQ(Added({"C", "B", "A", "C"}), (V{"C", "B", "A"}));
  EXPECT_EQ(Added({"A", "B", "C", "A"}), (V{"A", "B", "C"}));
  // Before the last call the list is D, C, B, A. B trades places with D, giving B, C, D, A, where
  // a move to the front would give B, D, C, A.
  EXPECT_EQ(Added({"A", "B", "C", "D", "B"}), (V{"B", "C", "D", "A"}));
  // Names that differ in case are separate entries, and an empty name is ignored.
  EXPECT_EQ(Added({"a", "A", ""}), (V{"A", "a"}));
  TReopenFileHolder holder;
  // The eleventh name pushes out the oldest, f1, so f2 becomes the last entry.
  for (int i = 1; i <= 11; ++i) holder.AddFile("f" + std::to_string(i));
  ASSERT_EQ(holder.Files().size(), 10u);
  EXPECT_EQ(holder.Files().front(), "f11");
  EXPECT_EQ(holder.Files().back(), "f2");
}

TEST(RecentFiles, IniDropsMissingFilesAndDuplicates) {
  const std::string dir = testsupport::MakeScratchDir("recent");
  const std::string there = dir + "/there.png";
  testsupport::WriteFileBytes(there, "x");
  const std::string iniPath = dir + "/config.ini";
  {
    TIniFile ini(iniPath);
    ini.WriteString("Shell", "Reopen1", there);
    ini.WriteString("Shell", "Reopen2", dir + "/gone.png");
    // strip.bmp is never created, yet this entry survives loading, unlike gone.png.
    ini.WriteString("Shell", "Reopen3", dir + "/strip.bmp /Import as icon");
    ini.WriteString("Shell", "Reopen5", there);
    ini.WriteString("Shell", "Reopen9", "keep me");
  }
  TIniFile ini(iniPath);
  TReopenFileHolder holder;
  holder.LoadFromIni(ini);
  EXPECT_EQ(holder.Files(),
            (std::vector<std::string>{there, dir + "/strip.bmp /Import as icon"}));
  holder.SaveToIni(ini);
  // Saving renumbers the entries without gaps, so the one read from Reopen3 moves up to Reopen2.
  EXPECT_EQ(ini.ReadString("Shell", "Reopen2", ""), dir + "/strip.bmp /Import as icon");
  EXPECT_EQ(ini.ReadString("Shell", "Reopen9", ""), "keep me");  // beyond the count: left
}

TEST(RecentFiles, MenuItemsShowTheEntries) {
  QMenu menu;
  std::vector<QAction*> items;
  for (int i = 0; i < 5; ++i) {
    items.push_back(menu.addAction("x"));
    items.back()->setProperty("tag", 1);
  }
  QAction* separator = menu.addSeparator();
  separator->setProperty("tag", 2);
  TReopenFileHolder holder;
  holder.ParentItem = &menu;
  QAction* clicked = nullptr;
  holder.OnItemClick = [&](QAction* a) { clicked = a; };
  holder.AddFile("/pics/R&D.png /Import as icon");
  holder.AddFile("/pics/plain.png");
  EXPECT_EQ(items[0]->text().toStdString(), "&1. plain.png");
  // The ampersand is doubled because Qt takes a single one as a mnemonic mark. The caption drops
  // the folder and the import suffix, while the status tip keeps the full entry.
  EXPECT_EQ(items[1]->text().toStdString(), "&2. R&&D.png");
  EXPECT_EQ(items[1]->toolTip().toStdString(), "Reopen");
  EXPECT_EQ(items[1]->statusTip().toStdString(), "Reopen /pics/R&D.png /Import as icon");
  EXPECT_TRUE(items[1]->isVisible());
  EXPECT_FALSE(items[2]->isVisible());
  EXPECT_TRUE(separator->isVisible());
  EXPECT_EQ(holder.GetFileForItem(items[1]), "/pics/R&D.png /Import as icon");
  EXPECT_EQ(holder.GetFileForItem(items[3]), "");
  items[0]->trigger();
  EXPECT_EQ(clicked, items[0]);
  // Index 9 is the tenth entry and gets the digit 0, so its mnemonic stays a single key.
  EXPECT_EQ(TReopenFileHolder::ItemCaption(9, "/a/b.png"), "&0. b.png");
}
