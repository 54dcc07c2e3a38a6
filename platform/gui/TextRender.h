// Text rasterised by Qt into coverage masks, the text hook of the canvas; and the lazily made
// application object that fonts and the clipboard need.
#pragma once

#include "platform/Canvas.h"

// Makes sure a QGuiApplication exists: when there is no application object at all, one is made
// on the offscreen platform and kept to the end of the process. false when a non-GUI
// application object is already running (then there are no fonts and no clipboard).
bool EnsureGuiApplication();

class TQtTextRenderer : public ITextRenderer {
public:
  TSize Measure(const TFont& font, const std::string& text) override;
  TTextMask Render(const TFont& font, const std::string& text, bool antialias) override;
};

// The renderer that InitPlatformGui installs.
TQtTextRenderer& QtTextRenderer();
