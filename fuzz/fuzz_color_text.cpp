// Pasted colour text: every input parses or is refused without a fault, and a parsed colour
// printed again (name or hex) parses back to the same value.
#include <cstdlib>
#include <string>

#include "document/ColorText.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t value = 0;
  bool inverted = false;
  FuzzRun([&] {
    if (!ParseColorText(text, value, inverted) || inverted) return;
    const std::string printed = ColorAlphaToIdentOrHex(value & 0xFFFFFF, int(value >> 24));
    uint32_t again = 0;
    bool invertedAgain = false;
    if (!ParseColorText(printed, again, invertedAgain) || invertedAgain || again != value)
      std::abort();
  });
  return 0;
}
