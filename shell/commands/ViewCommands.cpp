// View and window commands of the main window.
#include "shell/Childwin.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/sellb.h"

void TfmMain::aWindowNextExecute() { NextDocument(); }
void TfmMain::aWindowPrevExecute() { PrevDocument(); }

void TfmMain::aWindowAllExecute() {
  std::vector<std::string> captions;
  for (int i = 0; i < DocumentCount(); ++i) captions.push_back(DocumentOfTab(i)->GetCaption());
  const int chosen = SelectFromList(Msg(sWindowSelection), "", captions, 0);
  if (TfmChildAbstract* doc = DocumentOfTab(chosen)) doc->ShowAndActivate();
}

void TfmMain::mnHiddenTerminateExecute() {
  if (CurrentDocument) CurrentDocument->RequestStop();
}
