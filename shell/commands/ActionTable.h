// The main window's commands as one table: name, caption, shortcut, hint, toolbar image,
// radio group and the handler that runs them (none: the command does nothing yet and stays
// disabled).
#pragma once

class TfmMain;

struct TActionDef {
  const char* Name;
  const char* Caption;
  const char* Shortcut;  // QKeySequence text, "" for none
  const char* Hint;      // "short|long"
  int Image;             // cell of buttons.png, -1 for none
  int Group;             // radio group, 0 for none
  void (TfmMain::*Execute)();
};

extern const TActionDef ActionTable[];
extern const int ActionTableSize;

// Second shortcuts of the hidden menu.
struct TExtraShortcut {
  const char* Name;      // item of the hidden menu
  const char* Shortcut;
  const char* Action;    // the action it runs
};
extern const TExtraShortcut ExtraShortcuts[];
extern const int ExtraShortcutCount;
