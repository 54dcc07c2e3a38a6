// The desktop's primary screen through Qt.
#pragma once

#include "platform/Screen.h"

IScreen& QtScreen();
