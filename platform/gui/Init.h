// Start-up of the Qt-backed platform pieces (text, clipboard).
#pragma once

void InitPlatformGui();
