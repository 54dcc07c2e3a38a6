// The open and save dialogs' remembered state, shared by the file commands.
#pragma once

#include "shell/UiServices.h"

TFileDialogState& OpenDialogState();
TFileDialogState& SaveDialogState();

// The File > Open filter.
extern const char* const OpenImageFilter;
