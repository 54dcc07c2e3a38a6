// Icon and cursor graphics: ICO and CUR streams, drawing, writing, and the CF_DIB form.
#include "document/ExIcon.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Canvas.h"
#include "platform/Streams.h"

// Loads the input as an icon and then as a cursor through their common base, drawing and saving
// each, and last as clipboard DIB bytes. Each load has its own FuzzRun, so a refusal in one still
// lets the others run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  for (bool icon : {true, false}) {
    FuzzRun([&] {
      TCustomMemoryStream s;
      s.SetPointer(data, static_cast<int64_t>(size));
      std::unique_ptr<TExIconCursor> graphic;
      if (icon)
        graphic = std::make_unique<TExIcon>();
      else
        graphic = std::make_unique<TExCursor>();
      graphic->LoadFromStream(s);
      TBitmap canvas(8, 8, pf24bit);
      graphic->Draw(*canvas.Canvas(), TRect{0, 0, 8, 8});
      TMemoryStream out;
      graphic->SaveToStream(out);
      (void)graphic->SaveToClipboardFormat();
      const HPALETTE palette = graphic->PaletteHandle();
      // A 256 x 256 image gets its own palette set back, a 257 x 1 image does not, so this step
      // handles at most 65,536 pixels.
      if (palette && graphic->Width() <= 256 && graphic->Height() <= 256)
        graphic->SetPaletteHandle(palette);
    });
  }
  FuzzRun([&] {
    TExIcon graphic;
    graphic.LoadFromClipboardFormat(data, size);
    TMemoryStream out;
    graphic.SaveToStream(out);
  });
  return 0;
}
