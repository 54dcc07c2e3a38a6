/*
 * Installs the shared Qt text renderer, clipboard backend and screen as the platform layer's
 * implementations.
 */
#include "platform/gui/Init.h"

#include "platform/Canvas.h"
#include "platform/Clipboard.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Screen.h"
#include "platform/gui/TextRender.h"

void InitPlatformGui() {
  SetTextRenderer(&QtTextRenderer());
  SetClipboardBackend(&QtClipboardBackend());
  SetScreen(&QtScreen());
}
