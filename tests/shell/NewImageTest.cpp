/*
 * Drives the new-image dialog through its real controls and checks the size, depth, conversion
 * mode and palette it reports, for new images and for conversions. NewImageDialog hands out one
 * shared dialog, so state set on it lasts until FreeNewImageDialog. A test either calls
 * FormActivate and works on the controls directly, or lets Shown run Execute with an answer that
 * plays the user. Stored choices travel through the config file and Cfg(), which several tests
 * fill before activation and read back after it.
 */
#include <QComboBox>
#include <QInputDevice>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "base/Lists.h"
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "raster/PaletteOps.h"
#include "shell/DialogControls.h"
#include "shell/newimage.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Gives the tests an empty in-memory clipboard and drops the shared dialog after each one, so that
// neither clipboard data nor control states reach the next test.
class NewImage : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The old backend has to be fetched before the swap, because TearDown puts it back. Clearing
    // comes after the swap, so it empties the memory clipboard and not the previous one.
    previousClipboard = GetClipboardBackend();
    SetClipboardBackend(&MemoryClipboardBackend());
    Clipboard().Clear();
  }
  void TearDown() override {
    // The palette selector is removed along with the dialog: the one set in PaletteChoice refers
    // to local variables of that test and must not be called once the test has returned.
    FreeNewImageDialog();
    SetPaletteSelector(nullptr);
    Clipboard().Clear();
    SetClipboardBackend(previousClipboard);
    ShellFixture::TearDown();
  }
  // The dialog shown for a new document, with the test's answer.
  TfmNewImage& Shown(std::function<int(TfmNewImage&)> answer = nullptr) {
    TfmNewImage& d = NewImageDialog();
    // The handler holds its own copy of the answer, since it stays installed after Shown has
    // returned. Without an answer it presses OK. The value it returns is meant to be the dialog's
    // own result, so the buttons decide the outcome.
    OnDialog = [answer](QDialog& dialog) {
      auto& n = dynamic_cast<TfmNewImage&>(dialog);
      if (answer) return answer(n);
      n.btOk->click();
      return n.result();
    };
    result = d.Execute();
    return d;
  }
  // Size and depth are what the dialog looks at, so the bitmap is added without drawing anything
  // into it.
  static void AddImage(TAdvancedIcon& icon, int w, int h, TPixelFormat format) {
    TBitmap bitmap(w, h, format);
    AddFromBitmap(icon.Images, &bitmap, nullptr, 0);
  }
  void WriteConfig(const std::string& text) {
    testsupport::WriteFileBytes(GetConfigPath(), text);
  }

  // Our own device, so that Qt makes none that outlives the application.
  QInputDevice keyboard{"test keyboard", 2, QInputDevice::DeviceType::Keyboard};
  IClipboardBackend* previousClipboard = nullptr;
  // -1 is neither Accepted nor Rejected, so a test can't mistake the starting value for an
  // outcome.
  int result = -1;
};

TEST_F(NewImage, OpensOnTheStoredChoiceOrTheDefaults) {
  // These checks run inside the answer because they concern the controls as the dialog opens,
  // before OK is pressed.
  TfmNewImage& d = Shown([](TfmNewImage& n) {
    EXPECT_EQ(n.rgSize->ItemIndex(), 2);  // 24 x 24
    EXPECT_TRUE(n.cbSquare->isChecked());
    EXPECT_EQ(n.edWidth->value(), 32);
    EXPECT_EQ(n.edHeight->value(), 32);
    EXPECT_EQ(n.rgColors->ItemIndex(), 4);  // 32 bits
    EXPECT_EQ(n.rgConvMode->ItemIndex(), 0);
    EXPECT_EQ(n.cbResample->currentText().toStdString(), "Auto");
    EXPECT_FALSE(n.cbTransparent->isChecked());
    EXPECT_FALSE(n.cbPaste->isEnabled());  // empty clipboard
    EXPECT_TRUE(n.cbTransparent->isEnabled());
    EXPECT_FALSE(n.edWidth->isEnabled());
    EXPECT_FALSE(n.cbResample->isEnabled());
    EXPECT_TRUE(n.btPal->isHidden());
    n.btOk->click();
    return n.result();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(d.ResultWidth, 24);
  EXPECT_EQ(d.ResultHeight, 24);
  EXPECT_EQ(d.ResultBitCount, 32);
  // The mode is not the radio index: in these tests the indices 0, 1 and 2 come out as the modes
  // 1, 2 and 0, which is (index + 1) mod 3.
  EXPECT_EQ(d.ConversionMode, 1);
  EXPECT_EQ(d.GetSelectedPalette(), nullptr);
  // Only "Set as default" writes the section.
  EXPECT_EQ(TIniFile(GetConfigPath()).ReadInteger("NewImage", "Size", -1), -1);

  // A stored choice; indices past the end choose the last item, edits at 1 become 32.
  FreeNewImageDialog();
  // Size 7 is the custom entry, so the stored edits count: Width=1 turns into 32 while Height=20
  // is kept. BPP=9 ends up as index 4 and Smooth=40 as the automatic filter.
  WriteConfig("[NewImage]\nSize=7\nSquare=0\nWidth=1\nHeight=20\nBPP=9\nConv=1\nSmooth=40\n"
              "Transparent=1\n");
  // A new reference is needed, as d went with the freed dialog and must not be used from here on.
  TfmNewImage& e = Shown();
  EXPECT_EQ(e.rgSize->ItemIndex(), 7);
  EXPECT_EQ(e.rgColors->ItemIndex(), 4);
  EXPECT_EQ(e.cbResample->currentIndex(), ResampleAutoIndex);
  EXPECT_EQ(e.ResultWidth, 32);
  EXPECT_EQ(e.ResultHeight, 20);
  EXPECT_TRUE(e.ResultTransparent);
  EXPECT_EQ(e.ConversionMode, 2);  // Dither
}

TEST_F(NewImage, PresetAndCustomSizes) {
  TfmNewImage& d = NewImageDialog();
  // Activation alone prepares the controls, so the clicks below can be checked without running the
  // dialog.
  d.FormActivate();
  const struct {
    int index, w, h;
  } presets[] = {{0, 16, 16}, {1, 20, 20}, {2, 24, 24}, {3, 32, 32},
                 {4, 48, 48}, {5, 32, 16}, {6, 88, 31}};
  for (const auto& p : presets) {
    // click() emits the button's signals as a user's click would, so the dialog reacts and GetSize
    // sees the new choice.
    d.rgSize->Item(p.index)->click();
    int w = 0, h = 0;
    d.GetSize(w, h);
    EXPECT_EQ(w, p.w) << p.index;
    EXPECT_EQ(h, p.h) << p.index;  // "32 x16" wins over a ticked Square
    EXPECT_FALSE(d.edWidth->isEnabled());
    EXPECT_FALSE(d.cbSquare->isEnabled());
  }
  // Custom and square: one edit, the height follows the width.
  d.rgSize->Item(7)->click();
  EXPECT_TRUE(d.edWidth->isEnabled());
  EXPECT_TRUE(d.cbSquare->isChecked());
  EXPECT_FALSE(d.edHeight->isEnabled());
  // The width edit drives the height as long as Square is ticked, which is why the height edit is
  // disabled.
  d.edWidth->setValue(77);
  EXPECT_EQ(d.edHeight->value(), 77);
  d.cbSquare->click();  // unticked: two edits
  EXPECT_TRUE(d.edHeight->isEnabled());
  d.edHeight->setValue(12);
  EXPECT_EQ(d.edWidth->value(), 77);
  d.cbSquare->click();  // ticked again: the width is copied
  EXPECT_EQ(d.edHeight->value(), 77);
  // Limits 1 to 5000.
  d.cbSquare->click();
  // Square has just been unticked, so the two edits are limited separately: 6000 becomes 5000 and
  // 0 becomes 1. With Square ticked the height would have followed the width.
  d.edWidth->setValue(6000);
  d.edHeight->setValue(0);
  int w = 0, h = 0;
  d.GetSize(w, h);
  EXPECT_EQ(w, 5000);
  EXPECT_EQ(h, 1);
}

TEST_F(NewImage, SetAsDefaultStoresTheChoice) {
  TfmNewImage& d = Shown([](TfmNewImage& n) {
    n.rgSize->Item(7)->click();
    n.cbSquare->click();
    n.edWidth->setValue(40);
    n.edHeight->setValue(20);
    n.rgColors->Item(2)->click();
    // Qt ignores click() on a disabled button, so the index is set directly. It is stored all the
    // same, as Conv=2 below shows.
    n.rgConvMode->SetItemIndex(2);  // disabled for new images
    n.cbResample->setCurrentIndex(5);
    n.cbTransparent->setChecked(true);
    // The choice is written at this click, not at closing, so the Cancel that follows doesn't take
    // it back.
    n.btSetDef->click();
    n.btCancel->click();  // the defaults stay stored
    return n.result();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  TIniFile ini(GetConfigPath());
  EXPECT_EQ(ini.ReadInteger("NewImage", "Size", -1), 7);
  EXPECT_FALSE(ini.ReadBool("NewImage", "Square", true));
  EXPECT_EQ(ini.ReadInteger("NewImage", "Width", 0), 40);
  EXPECT_EQ(ini.ReadInteger("NewImage", "Height", 0), 20);
  EXPECT_EQ(ini.ReadInteger("NewImage", "BPP", 0), 2);
  EXPECT_EQ(ini.ReadInteger("NewImage", "Conv", 0), 2);
  EXPECT_EQ(ini.ReadInteger("NewImage", "Smooth", 0), 5);
  EXPECT_TRUE(ini.ReadBool("NewImage", "Transparent", false));
  // The choice is stored twice: as control indices under "NewImage" and as plain values under
  // "Cfg", where colour index 2 becomes 8 bits. The configuration in memory changes with the file.
  EXPECT_EQ(ini.ReadInteger("Cfg", "NewIconW", 0), 40);
  EXPECT_EQ(ini.ReadInteger("Cfg", "NewIconH", 0), 20);
  EXPECT_EQ(ini.ReadInteger("Cfg", "NewIconBPP", 0), 8);
  EXPECT_TRUE(ini.ReadBool("Cfg", "NewIconTr", false));
  EXPECT_EQ(Cfg().NewIconW, 40);
  EXPECT_EQ(Cfg().NewIconBPP, 8);

  // The next showing opens on the stored choice; unstored changes are not carried over.
  Shown([](TfmNewImage& n) {
    EXPECT_EQ(n.rgSize->ItemIndex(), 7);
    EXPECT_EQ(n.edWidth->value(), 40);
    EXPECT_EQ(n.edHeight->value(), 20);
    EXPECT_TRUE(n.edHeight->isEnabled());
    EXPECT_EQ(n.rgColors->ItemIndex(), 2);
    EXPECT_FALSE(n.btPal->isHidden());
    // One bit is chosen and confirmed but not set as default, so the showing after this one is
    // back at the stored 8 bits.
    n.rgColors->Item(0)->click();
    n.btOk->click();
    return n.result();
  });
  EXPECT_EQ(d.ResultBitCount, 1);
  // The stored index 2 gives mode 0, although that group was disabled when it was set.
  EXPECT_EQ(d.ConversionMode, 0);  // Gray Scale
  Shown();
  EXPECT_EQ(d.ResultBitCount, 8);
}

TEST_F(NewImage, ConvertModeEnabling) {
  TAdvancedIcon icon;
  AddImage(icon, 32, 32, pf32bit);
  AddImage(icon, 20, 30, pf8bit);
  AddImage(icon, 48, 48, pf24bit);
  TfmNewImage& d = NewImageDialog();
  // The images of this icon are what a chosen format is compared with when OK is pressed.
  d.SourceIcon = &icon;
  const struct {
    int image;
    int colors;  // chosen after activation, -1 keeps the source's
    int size;    // chosen after activation, -1 keeps the source's
    // Indices expected right after activation, before the clicks. The 32 x 32 image at 32 bits
    // opens on size 3 and colours 4; 20 x 30 fits no preset and opens on the custom entry 7.
    int wantSize, wantColors;
    // Resampling is expected where the final size differs from the source's, and the conversion
    // mode where the final depth is 8 bits or less, even from 8 to 8.
    bool resample, convMode;
  } cases[] = {
      {0, 2, -1, 3, 4, false, true},   // 32 bits to 8 at the same size
      {0, 2, 0, 3, 4, true, true},     // and to 16 x 16
      {2, 4, -1, 4, 3, false, false},  // 24 bits up to 32
      {2, 0, -1, 4, 3, false, true},   // 24 bits down to 1
      {1, -1, -1, 7, 2, false, true},  // 8 to 8, a custom size
  };
  for (const auto& c : cases) {
    d.SourceImage = icon.Images.Get(c.image);
    // Both the source and the mode must be set before activation, which derives the opening choice
    // from them.
    d.ConvertMode = true;
    d.FormActivate();
    EXPECT_EQ(d.rgSize->ItemIndex(), c.wantSize) << c.image;
    EXPECT_EQ(d.rgColors->ItemIndex(), c.wantColors) << c.image;
    if (c.colors >= 0) d.rgColors->Item(c.colors)->click();
    if (c.size >= 0) d.rgSize->Item(c.size)->click();
    EXPECT_EQ(d.cbResample->isEnabled(), c.resample) << c.image << " " << c.size;
    EXPECT_EQ(d.rgConvMode->isEnabled(), c.convMode) << c.image << " " << c.colors;
    EXPECT_FALSE(d.cbPaste->isEnabled());
    EXPECT_FALSE(d.cbTransparent->isEnabled());
  }
  // The last case leaves the edits at the source's own 20 x 30, and as these differ, Square is
  // unticked.
  EXPECT_EQ(d.edWidth->value(), 20);
  EXPECT_EQ(d.edHeight->value(), 30);
  EXPECT_FALSE(d.cbSquare->isChecked());
  // Converting an image to its own format asks nothing: the image itself is skipped.
  d.SourceImage = icon.Images.Get(0);
  d.ConvertMode = true;
  OnDialog = [](QDialog& dialog) {
    auto& n = dynamic_cast<TfmNewImage&>(dialog);
    n.btOk->click();
    return n.result();
  };
  // The icon does hold a 32 x 32 image at 32 bits, the very format chosen here, so the question
  // about an existing format would appear if the source were counted.
  EXPECT_EQ(d.Execute(), QDialog::Accepted);
  EXPECT_TRUE(boxes.Shown.empty());
  EXPECT_FALSE(d.ConvertMode);  // reset by every close
  EXPECT_EQ(d.ResultBitCount, 32);
}

TEST_F(NewImage, ExistingFormatAsksBeforeClosing) {
  TAdvancedIcon icon;
  AddImage(icon, 16, 16, pf8bit);
  AddImage(icon, 24, 24, pf32bit);
  TfmNewImage& d = NewImageDialog();
  d.SourceIcon = &icon;
  d.SourceImage = icon.Images.Get(0);
  d.setWindowTitle("New Image Format");
  // The first OK is answered with No, which must leave the dialog open. The handler then switches
  // to Yes and presses OK again within the same showing.
  boxes.Answer = idNo;
  int stillOpen = -1;
  Shown([&](TfmNewImage& n) {
    n.btOk->click();  // 24 x 24 at 32 bits exists
    stillOpen = n.result();
    EXPECT_EQ(n.rgSize->ItemIndex(), 2);  // the choices unchanged
    boxes.Answer = idYes;
    n.btOk->click();
    return n.result();
  });
  // Rejected means "not accepted yet" here: it was read between the two clicks, while the dialog
  // was still open.
  EXPECT_EQ(stillOpen, QDialog::Rejected);
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(boxes.Shown.size(), 2u);
  EXPECT_EQ(boxes.Shown[0].Text, "This format already exists. Continue?");
  EXPECT_EQ(boxes.Shown[0].Caption, "Warning");
  EXPECT_EQ(boxes.Shown[0].Icon, TMsgIcon::Warning);
  // A new format of another depth closes at once.
  Shown([](TfmNewImage& n) {
    // Index 3 is 24 bits, and the icon has 24 x 24 at 32 bits alone. The prepared answer is still
    // Yes, so the unchanged count of boxes is what proves that nothing was asked.
    n.rgColors->Item(3)->click();
    n.btOk->click();
    return n.result();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(boxes.Shown.size(), 2u);
}

TEST_F(NewImage, PaletteChoice) {
  TfmNewImage& d = NewImageDialog();
  // Activation copies the palette names from the configuration, so they have to be set first.
  Cfg().NewIconPal = "Grayscale";
  Cfg().ConvIconPal = "Adaptive";
  d.FormActivate();
  d.rgColors->Item(2)->click();
  EXPECT_FALSE(d.btPal->isHidden());
  EXPECT_FALSE(d.btPal->isEnabled());  // no chooser yet
  EXPECT_EQ(d.btPal->toolTip().toStdString(), "Open a palette (Grayscale)");
  d.rgColors->Item(3)->click();
  EXPECT_TRUE(d.btPal->isHidden());

  // The built-in palettes: new images take the named one, "" gives "Default".
  TListLongint want;
  const struct {
    std::string name;
    bool convert;
    int bits;
    // No palette is expected above 8 bits, nor for a conversion with "Adaptive" or an empty name.
    bool none;
  } cases[] = {
      {"Grayscale", false, 8, false}, {"", false, 8, false},        {"Web", false, 24, true},
      {"Adaptive", true, 8, true},    {"", true, 8, true},          {"Mac OS", true, 8, false},
  };
  TAdvancedIcon icon;
  AddImage(icon, 16, 16, pf24bit);
  for (const auto& c : cases) {
    // A source image is what makes this a conversion and selects ConvertPaletteName; ConvertMode
    // isn't needed for it.
    d.SourceImage = c.convert ? icon.Images.Get(0) : nullptr;
    (c.convert ? d.ConvertPaletteName : d.NewPaletteName) = c.name;
    d.ResultBitCount = c.bits;
    TListLongint* list = d.GetSelectedPalette();
    if (c.none) {
      EXPECT_EQ(list, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(list, nullptr) << c.name;
    GetPaletteByName(c.name, want);
    // Comparing the count and the last colour is enough to tell a wrong or cut-off palette without
    // going through all entries.
    EXPECT_EQ(list->Count(), want.Count()) << c.name;
    EXPECT_EQ(list->Get(list->Count() - 1), want.Get(want.Count() - 1)) << c.name;
  }

  // With a chooser the button asks it and keeps the name for the kind of image.
  std::vector<bool> noAdaptive;
  SetPaletteSelector([&](bool na, const std::string& title, std::string& name) {
    noAdaptive.push_back(na);
    EXPECT_EQ(title, "New Image");
    // 12 characters of folder, 60 of name and 4 of extension make 76, long enough for the hint to
    // be shortened.
    name = "C:/palettes/" + std::string(60, 'x') + ".pal";
    return true;
  });
  d.SourceImage = nullptr;
  // Activation loads both names from the configuration again, so the "Mac OS" that the loop left
  // in ConvertPaletteName gives way to "Adaptive".
  d.FormActivate();
  d.rgColors->Item(2)->click();
  ASSERT_TRUE(d.btPal->isEnabled());
  d.btPal->click();
  EXPECT_EQ(d.NewPaletteName.size(), 76u);
  EXPECT_EQ(d.ConvertPaletteName, "Adaptive");
  // The hint keeps the first 19 and the last 20 characters around the dots, while NewPaletteName
  // keeps all 76.
  EXPECT_EQ(d.btPal->toolTip().toStdString(),
            "Open a palette (C:/palettes/" + std::string(7, 'x') + "..." + std::string(16, 'x') +
                ".pal)");
  // The source is switched without a new activation: the button looks at it when clicked to decide
  // which name to replace.
  d.SourceImage = icon.Images.Get(0);
  d.btPal->click();
  EXPECT_EQ(d.ConvertPaletteName.size(), 76u);
  // A new image has no colours to adapt to, so the chooser is told to leave out the adaptive
  // palette; a conversion allows it.
  EXPECT_EQ(noAdaptive, (std::vector<bool>{true, false}));
}

TEST_F(NewImage, PasteTakesTheClipboardSize) {
  const struct {
    int w, h;
    TPixelFormat format;
    int colors;
  } cases[] = {{40, 20, pf24bit, 3}, {50, 50, pf8bit, 2}, {12, 7, pf1bit, 0}};
  for (const auto& c : cases) {
    TBitmap bitmap(c.w, c.h, c.format);
    // The clipboard is filled before the dialog opens, because the paste box is already expected
    // to be enabled at that point.
    ClipboardSetBitmap(bitmap);
    TfmNewImage& d = Shown([](TfmNewImage& n) {
      EXPECT_TRUE(n.cbPaste->isEnabled());
      // The dialog is reused and the previous pass left this box ticked, so opening must have
      // unticked it.
      EXPECT_FALSE(n.cbPaste->isChecked());
      n.cbPaste->click();
      n.btOk->click();
      return n.result();
    });
    EXPECT_EQ(d.rgSize->ItemIndex(), 7);
    EXPECT_EQ(d.ResultWidth, c.w);
    EXPECT_EQ(d.ResultHeight, c.h);
    // Equal sides tick Square and lock the height edit, as 50 x 50 does; 40 x 20 and 12 x 7 leave
    // both edits open.
    EXPECT_EQ(d.cbSquare->isChecked(), c.w == c.h);
    EXPECT_EQ(d.edHeight->isEnabled(), c.w != c.h);
    EXPECT_EQ(d.rgColors->ItemIndex(), c.colors);
    EXPECT_TRUE(d.cbPaste->isChecked());
  }
}

TEST_F(NewImage, ResampleFilterAuto) {
  TfmNewImage& d = NewImageDialog();
  d.FormActivate();
  const struct {
    // With index 9 the rows give 6 when the height grows and 5 otherwise: 32 x 32 to 32 x 48 gives
    // 6, but to 48 x 32 gives 5. The other indices, 0 and 7, are returned as chosen.
    int index, ow, oh, nw, nh, want;
  } cases[] = {
      {9, 16, 16, 32, 32, 6}, {9, 32, 32, 32, 48, 6}, {9, 32, 32, 48, 32, 5},
      {9, 64, 64, 32, 32, 5}, {9, 32, 32, 32, 32, 5}, {0, 16, 16, 32, 32, 0},
      {7, 16, 16, 32, 32, 7},
  };
  for (const auto& c : cases) {
    d.cbResample->setCurrentIndex(c.index);
    EXPECT_EQ(d.GetResampleFilter(c.ow, c.oh, c.nw, c.nh), c.want)
        << c.index << ": " << c.nw << "x" << c.nh;
  }
}

TEST_F(NewImage, EnterInAnEditIsOkEscapeIsCancel) {
  TfmNewImage& d = NewImageDialog();
  for (const auto& [key, want] : {std::pair{Qt::Key_Return, QDialog::Accepted},
                                  std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
    // The dialog is reused for the second key, so the result is set to a value that neither key
    // produces.
    d.setResult(-1);
    d.FormActivate();
    d.rgSize->Item(7)->click();
    // Without showing it first, the check that the dialog is no longer visible would pass for any
    // key.
    d.show();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, 0, 0, 0, QString(), false, 1,
                    &keyboard);
    // Delivered by hand: the application's delivery would make a keyboard device of Qt's own
    // that outlives the test program's application.
    static_cast<QObject*>(d.edWidth)->event(&press);
    EXPECT_FALSE(press.isAccepted());  // the edit leaves the key to the dialog
    // The same event is handed on to the dialog, as Qt does with a key that the focused widget
    // leaves unaccepted. The cast is needed because event() is protected in QWidget but public in
    // QObject; being virtual, it still runs the dialog's handler.
    static_cast<QObject*>(&d)->event(&press);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), want);
  }
}

}  // namespace
