// Help commands of the main window.
#include "shell/Main.h"
#include "shell/ShellHelpers.h"

void TfmMain::aHelpContentsExecute() { ShowHelp(); }
