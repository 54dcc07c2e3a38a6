// Pasting into the image document window: PNG data before bitmaps, the size rule that sends a
// large bitmap to the import of pictures, what enables Paste, and clipboard data from other
// programs that is not what it claims.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "shell/uIcon.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

const std::string kImportMessage = "Import Image: this dialog is not available yet.";

void PutBitmap(int w, int h) {
  auto bitmap = CreateBitmap(pf24bit, w, h, 0x3060C0);
  Clipboard().Clear();
  ClipboardSetBitmap(*bitmap);
}

std::string PngBytes(int w, int h) {
  auto bitmap = CreateBitmap(pf32bit, w, h, 0xFF3060C0);
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, bitmap.get(), nullptr, 80);
  TPNGImage png;
  icon.Images.Get(0)->MakePNG(png);
  TMemoryStream stream;
  png.SaveToStream(stream);
  const auto bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

void PutPng(const std::string& bytes) {
  Clipboard().Clear();
  Clipboard().SetData(RegisterClipboardFormat("PNG"), bytes);
}

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

class Paste : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    SetClipboardBackend(nullptr);
    Clipboard().Clear();
    RegisterIconWindow();
    main = std::make_unique<TfmMain>();
    Cfg().ChooseInitalImageFormat = false;
    Cfg().NewIconW = Cfg().NewIconH = 32;
    Cfg().NewIconBPP = 24;
    doc = NewImageDocument();
    doc->ShowDocument();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    Clipboard().Clear();
    main.reset();
    ShellFixture::TearDown();
  }
  bool ImportAsked() const {
    for (const auto& b : boxes.Shown)
      if (b.Text == kImportMessage) return true;
    return false;
  }
  std::unique_ptr<TfmMain> main;
  TfmIcon* doc = nullptr;
};

}  // namespace

TEST_F(Paste, LargeBitmapsGoToTheImportAndTheRestPasteDirectly) {
  struct Case {
    bool Png;
    int W, H;
    bool Import;
  };
  // 3 x (32 + 32) = 192 is the largest width plus height pasted straight on the canvas.
  for (const Case& c : {Case{false, 640, 480, true}, Case{false, 100, 90, false},
                        Case{false, 100, 92, false}, Case{false, 100, 93, true},
                        Case{true, 640, 480, false}}) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + (c.Png ? " png" : " bitmap"));
    doc->box->ApplySelection();
    boxes.Shown.clear();
    if (c.Png) PutPng(PngBytes(c.W, c.H));
    else PutBitmap(c.W, c.H);
    const TPasteRoute route = ChoosePasteRoute(32, 32);
    EXPECT_EQ(route.Width, c.W);
    EXPECT_EQ(route.Height, c.H);
    EXPECT_EQ(route.Import, c.Import);
    doc->PasteFromClipboard();
    EXPECT_EQ(ImportAsked(), c.Import);
    // Either way the picture floats at its own size for now.
    ASSERT_TRUE(doc->box->Frame.Active);
    EXPECT_EQ(doc->box->FloatImage->Width(), c.W);
    EXPECT_EQ(doc->box->FloatImage->Height(), c.H);
  }
}

TEST_F(Paste, PngDataWinsOverABitmap) {
  Clipboard().Open();
  Clipboard().Clear();
  ClipboardSetBitmap(*CreateBitmap(pf24bit, 640, 480, 0));
  Clipboard().SetData(RegisterClipboardFormat("PNG"), PngBytes(20, 10));
  Clipboard().Close();
  const TPasteRoute route = ChoosePasteRoute(32, 32);
  EXPECT_EQ(route.Width, 20);
  EXPECT_EQ(route.Height, 10);
  EXPECT_FALSE(route.Import);
}

TEST_F(Paste, PasteIsOfferedForBitmapsPngAndOurOwnImages) {
  EXPECT_FALSE(doc->CanPaste());
  Clipboard().SetAsText("text");
  EXPECT_FALSE(doc->CanPaste());
  PutPng(PngBytes(4, 4));
  EXPECT_TRUE(doc->CanPaste());
  PutBitmap(4, 4);
  EXPECT_TRUE(doc->CanPaste());
  // What the window copies comes back.
  doc->box->SelectAll();
  doc->CopyToClipboard();
  doc->box->ApplySelection();
  EXPECT_TRUE(doc->CanPaste());
  doc->PasteFromClipboard();
  ASSERT_TRUE(doc->box->Frame.Active);
  EXPECT_EQ(doc->box->FloatImage->Width(), 32);
}

TEST_F(Paste, PicturesThatClaimHugeSizesAreRefused) {
  // A PNG header for 100000 x 100000 pixels and nothing behind it.
  std::string png = PngBytes(2, 2);
  png[16] = png[20] = 0;
  Put32(png, 16, 0xA0860100);  // big-endian 100000
  Put32(png, 20, 0xA0860100);
  // An RLE bitmap header for 60000 x 60000 pixels with a few bytes of data.
  std::string dib(40 + 1024 + 8, '\0');
  Put32(dib, 0, 40);
  Put32(dib, 4, 60000);
  Put32(dib, 8, 60000);
  dib[12] = 1;
  dib[14] = 8;
  Put32(dib, 16, 1);  // BI_RLE8
  for (const bool isPng : {true, false}) {
    SCOPED_TRACE(isPng ? "png" : "dib");
    doc->box->ApplySelection();
    boxes.Shown.clear();
    Clipboard().Clear();
    Clipboard().SetData(isPng ? RegisterClipboardFormat("PNG") : CF_DIB, isPng ? png : dib);
    const TPasteRoute route = ChoosePasteRoute(32, 32);
    EXPECT_EQ(route.Width, 0);
    EXPECT_FALSE(route.Import);
    try {
      doc->PasteFromClipboard();
    } catch (const EInvalidGraphic&) {
      // Reported like a damaged file.
    }
    EXPECT_FALSE(ImportAsked());
    EXPECT_FALSE(doc->box->Frame.Active);
  }
}
