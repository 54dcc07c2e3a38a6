// Every shortcut of the command table works from the start, before its menu was ever opened.
#include <QAction>
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "shell/commands/ActionTable.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

class Shortcuts : public ShellFixture {};

TEST_F(Shortcuts, TableShortcutsLiveOnTheWindowBeforeAnyMenuIsFilled) {
  TfmMain main;
  main.show();
  const QList<QAction*> onWindow = main.actions();
  int checked = 0;
  for (int i = 0; i < ActionTableSize; ++i) {
    const TActionDef& def = ActionTable[i];
    if (!*def.Shortcut) continue;
    QAction* action = main.Action(def.Name);
    ASSERT_NE(action, nullptr) << def.Name;
    EXPECT_TRUE(onWindow.contains(action)) << def.Name << " " << def.Shortcut;
    EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut) << def.Name;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
