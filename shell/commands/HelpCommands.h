// The web pages of the Help menu: their addresses are settings of the build.
#pragma once

#include <QUrl>
#include <string>

// A plain http(s) address with a host; an invalid QUrl for anything else, the empty text too.
QUrl WebAddress(const char* address);
// The stock-icon page with the product's name as "prg" in its query.
QUrl ReadyIconsAddress(const char* address);
// The build's address of a web command ("" when it has none).
const char* WebPageAddress(const std::string& action);
