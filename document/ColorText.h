// Colours as text: the names and hex forms the status bar and the colour fields show, and the
// many forms a user may paste (#rrggbb, #aarrggbb, names, r=/g=/b=/a=, c=/m=/y=/k=, h=/s=/l=,
// an opacity prefix such as "50%").
#pragma once

#include <cstdint>
#include <string>

#include "platform/Types.h"

// Module texts, English unless a language replaces them.
extern std::string TransparentText;  // "Transparent"
extern std::string InvertedText;     // "Inverted"
extern std::string PackedText;       // "packed"

inline constexpr TColor ColorTransparentMarker = 0x20000001;
inline constexpr TColor ColorInvertedMarker = 0x20000002;

// The pseudo colours by name; an identified colour without "cl"; else "#rrggbb" (lower case).
std::string ColorToIdentOrHex(TColor color);
// As ColorToIdentOrHex at alpha 255; otherwise "#aarrggbb".
std::string ColorAlphaToIdentOrHex(TColor color, int alpha);
// The pseudo colours by name, else the value in decimal.
std::string ColorToPseudoNameOrNumber(TColor color);
// The pseudo colours by name, an identifier without "cl", else "".
std::string ColorToIdentText(TColor color);
// The digits that follow the first letter + "=" of text ("" when there are none).
std::string ExtractNumberAfter(const std::string& text, char letter);
// Parses a pasted colour into alpha << 24 | 0x00BBGGRR. Channel values and the opacity are
// clamped to their ranges; an opacity that is no number counts as 100%.
bool ParseColorText(const std::string& text, uint32_t& color, bool& isInverted);
// The clipboard's text is a short colour text.
bool ClipboardHoldsColorText();
