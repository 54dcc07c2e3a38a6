// Pasting: the input offered as the private icon format, as PNG data and as a DIB.
#include "document/IconFromBitmap.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const uint32_t formats[] = {IconClipboardFormat, RegisterClipboardFormat("PNG"), CF_DIB};
  for (uint32_t format : formats) {
    Clipboard().Open();
    Clipboard().Clear();
    Clipboard().SetData(format, bytes);
    Clipboard().Close();
    FuzzRun([&] {
      TAdvancedIcon icon;
      icon.PasteFromClipboard();
      FuzzUseIcon(icon);
    });
    FuzzRun([&] {
      TBitmap preview, colour, mask;
      PasteClipboardToBitmaps(&preview, &colour, &mask, 0x00FFFFFF);
    });
  }
  return 0;
}
