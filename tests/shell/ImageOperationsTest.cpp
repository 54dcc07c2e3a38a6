// The image window's format operations (new, convert, duplicate, delete, sort, depth, canvas
// size) and its effects without a dialog, through the main window's commands where it has them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QToolButton>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/ColorReduce.h"
#include "shell/DialogControls.h"
#include "shell/IconSort.h"
#include "shell/ImageEffects.h"
#include "shell/confirm.h"
#include "shell/newimage.h"
#include "shell/uIcon.h"
#include "shell/ucanvassize.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Builds small icons in memory from a computed colour pattern, runs the image window's operations
// on them and compares formats, pixels, transparency and undo steps with expected values.
// MakeImage supplies the images, Doc puts them into a shown window, and Trigger runs a command
// after refreshing its state. Dialogs are answered by the OnDialog callback, which has to be set
// before the command that opens them. Where a raster or effect routine can be called directly, its
// result on a copy serves as the expected picture.
struct TFmt {
  int W, H, Bits;
};

// Opaque pixels of a colour that varies with the position; the 4 by 4 corner at the top left
// is transparent.
TColor PatternColor(int x, int y) { return TColor((x * 7 + 20) | ((y * 5 + 40) << 8) | 0x600000); }

// At 32 bits the transparent corner is stored as alpha 0; at lower depths it is a 1 in a separate
// mask. In a 32 by 32 image the largest red is 31 * 7 + 20 = 237 and the largest green 31 * 5 + 40
// = 195, so neither spills into the next byte of the colour.
std::unique_ptr<TSubIcon> MakeImage(const TFmt& f) {
  TIconProject project;
  if (f.Bits == 32) {
    TBitmap b(f.W, f.H, pf32bit);
    for (int y = 0; y < f.H; ++y)
      for (int x = 0; x < f.W; ++x)
        b.SetRawPixel(x, y, x < 4 && y < 4 ? 0 : 0xFF000000u | SwapRedBlue24(PatternColor(x, y)));
    project.AddFromBitmap(&b, nullptr, 0);
  } else {
    auto b = CreateBitmap(BitCountToPixelFormat(f.Bits), f.W, f.H, 0);
    auto mask = CreateBitmap(pf1bit, f.W, f.H, 0);
    for (int y = 0; y < f.H; ++y)
      for (int x = 0; x < f.W; ++x) {
        // A transparent pixel gets its mask bit and keeps the fill value from CreateBitmap in the
        // picture itself.
        if (x < 4 && y < 4) mask->SetRawPixel(x, y, 1);
        else b->SetRawPixel(x, y, b->ColorToRaw(PatternColor(x, y)));
      }
    project.AddFromBitmap(b.get(), mask.get(), 0);
  }
  // Takes the image out of the temporary project and hands it to the caller, so it outlives the
  // project that is destroyed here.
  return project.Icon->Images.DeleteAt(0, false);
}

std::vector<TFmt> Formats(const TfmIcon& doc) {
  std::vector<TFmt> out;
  for (int i = 0; i < doc.Project->Icon->Images.Count(); ++i) {
    const TSubIcon& s = *doc.Project->Icon->Images.Get(i);
    out.push_back({s.GetWidth(), s.GetHeight(), s.GetBitsPerPixel()});
  }
  return out;
}

// Every entry ends with a space, the last one too, which is why the expected strings below do as
// well.
std::string Text(const std::vector<TFmt>& formats) {
  std::string out;
  for (const TFmt& f : formats)
    out += std::to_string(f.W) + "x" + std::to_string(f.H) + "x" + std::to_string(f.Bits) + " ";
  return out;
}

// Takes the pixel bytes of a row without its padding, so equal pictures give equal strings. Below
// 8 bits a byte holds several pixels: 16 pixels at 4 bits give 8 bytes.
std::string Bytes(const TBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y)
    out.append(reinterpret_cast<const char*>(b.ScanLine(y)),
               static_cast<size_t>(b.Width() * StorageBitsOf(b.PixelFormat()) / 8));
  return out;
}

class ImageOperations : public ShellFixture {
protected:
  // The window class is registered before a test creates its first TfmIcon, and message boxes get
  // Yes as their answer unless a test changes it.
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterIconWindow();
    main = std::make_unique<TfmMain>();
    boxes.Answer = idYes;
  }
  // Runs in the reverse order of SetUp: the main window goes first, then the shared dialog, and
  // the base fixture last.
  void TearDown() override {
    main.reset();
    FreeNewImageDialog();
    ShellFixture::TearDown();
  }
  // Images are added before the window is shown. Processing the pending events and refreshing the
  // list at row 0 then leaves the first image bound, and the idle update sets the commands for it.
  // The caller gets a plain pointer; tests that open several windows clear the modified flag and
  // close each one, so that closing finds no changes to ask about.
  TfmIcon* Doc(const std::vector<TFmt>& formats) {
    auto* doc = new TfmIcon();
    for (const TFmt& f : formats) doc->Project->AddImage(MakeImage(f));
    doc->ShowDocument();
    QCoreApplication::processEvents();
    doc->RefreshImageList(0);
    main->IdleUpdate();
    return doc;
  }
  // Full transparency is meant: at 32 bits a pixel of alpha 1 already counts as not transparent.
  // Other depths have no alpha and are judged by the mask, where nonzero means transparent.
  static bool Transparent(TfmIcon& doc, int x, int y) {
    const TBitmap& b = *doc.box->GetImage();
    if (b.PixelFormat() == pf32bit) return (b.RawPixel(x, y) >> 24) == 0;
    return doc.box->Mask->PixelColor(x, y) != 0;
  }
  // The newest step is the last in the list; with no steps the result is an empty string rather
  // than an index of -1.
  static std::string LastUndo(TfmIcon& doc) {
    const TUndoList& undo = doc.box->UndoList;
    return undo.Count() > 0 ? undo.Caption(undo.Count() - 1) : std::string();
  }
  // The refresh comes first because a stale state could fail the check. A failed ASSERT leaves
  // this helper but not the calling test, which goes on with its next line.
  void Trigger(const char* name) {
    main->IdleUpdate();
    ASSERT_TRUE(main->Action(name)->isEnabled()) << name;
    main->Action(name)->trigger();
  }
  // The new-image dialog answers Custom width by height at the depth choice and filter index.
  void AnswerNewImage(int width, int height, int colors, int filter = 9) {
    // The arguments are captured by value, since the callback runs after this function has
    // returned.
    OnDialog = [=, this](QDialog& d) {
      auto* dialog = dynamic_cast<TfmNewImage*>(&d);
      // Some other dialog that opens on the way is simply accepted and leaves no title.
      if (!dialog) return static_cast<int>(QDialog::Accepted);
      titles.push_back(d.windowTitle().toStdString());
      dialog->rgSize->SetItemIndex(7);
      // Unequal sides such as 24 by 20 are asked for, so the square box is cleared before the
      // sizes are entered.
      dialog->cbSquare->setChecked(false);
      dialog->edWidth->setValue(width);
      dialog->edHeight->setValue(height);
      // The tests below rely on choice 2 giving 8 bits and choice 4 giving 32 bits.
      dialog->rgColors->SetItemIndex(colors);
      dialog->cbResample->setCurrentIndex(filter);
      // Clicking the real button runs the dialog's own handler, and its result is passed on.
      dialog->btOk->click();
      return d.result();
    };
  }
  // The canvas size dialog answers the size and the anchor button (row by row).
  void AnswerCanvasSize(int width, int height, int anchor) {
    OnDialog = [=, this](QDialog& d) {
      // A cast to a reference throws if a different dialog opens, so a wrong dialog cannot go
      // unnoticed.
      auto& dialog = dynamic_cast<TfmCanvasSize&>(d);
      dialog.edWidth->setValue(width);
      dialog.edHeight->setValue(height);
      // One button ends up down and the other eight up. Index 4 is the centre and 8 the bottom
      // right.
      for (int i = 0; i < 9; ++i) dialog.Anchors[size_t(i)]->SetDown(i == anchor);
      dialog.btOk->click();
      return d.result();
    };
  }

  std::unique_ptr<TfmMain> main;
  // Titles of the dialogs in the order they opened; back() is the latest.
  std::vector<std::string> titles;
};

TEST_F(ImageOperations, CanvasSizePlacesTheOldPictureByItsAnchor) {
  // X and Y are where the old top-left pixel lands. With column and row counted 0 to 2, X = (W -
  // 32) * column / 2, and Y likewise with the row. Anchor 5 is row 1, column 2, so 40 by 36 gives
  // X = 8 and Y = 2; anchor 3 at 20 by 50 gives X = 0 and Y = 9. Negative values crop.
  const struct {
    int W, H, Anchor, X, Y;
  } cases[] = {
      {48, 40, 4, 8, 4},      // centre, centre
      {16, 16, 8, -16, -16},  // right, bottom: the bottom-right quarter
      {40, 36, 0, 0, 0},      {40, 36, 5, 8, 2}, {40, 36, 7, 4, 4}, {20, 50, 3, 0, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " anchor " << c.Anchor);
    TfmIcon* doc = Doc({{32, 32, 32}});
    // Near the bottom-right corner, so that the smaller sizes, such as 16 by 16, would leave the
    // hot spot outside.
    doc->CurrentImage->HotSpotX = 31;
    doc->CurrentImage->HotSpotY = 30;
    const std::string before = Bytes(*doc->box->GetImage());
    AnswerCanvasSize(c.W, c.H, c.Anchor);
    Trigger("mnToolsCanvasSize");
    TBitmap& image = *doc->box->GetImage();
    ASSERT_EQ(image.Width(), c.W);
    ASSERT_EQ(image.Height(), c.H);
    EXPECT_EQ(doc->CurrentImage->GetWidth(), c.W);
    EXPECT_EQ(LastUndo(*doc), "Canvas Size");
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        // Maps a new pixel back to the old picture. At 16 by 16 with X = -16, the new pixel 0,0
        // was 16,16.
        const int ox = x - c.X, oy = y - c.Y;
        const bool inside = ox >= 0 && oy >= 0 && ox < 32 && oy < 32;
        // Area the old picture does not cover must be transparent, as must its own 4 by 4 corner
        // wherever that has moved.
        if (!inside || (ox < 4 && oy < 4)) {
          ASSERT_TRUE(Transparent(*doc, x, y)) << x << "," << y;
        } else {
          ASSERT_EQ(image.PixelColor(x, y), PatternColor(ox, oy)) << x << "," << y;
        }
      }
    // The hot spot stays on a pixel.
    EXPECT_LT(doc->CurrentImage->HotSpotX, c.W);
    EXPECT_LT(doc->CurrentImage->HotSpotY, c.H);
    // Undo has to restore the old size as well as the pixels, because the byte strings differ in
    // length otherwise.
    Trigger("aEditUndo");
    EXPECT_EQ(Bytes(*doc->box->GetImage()), before);
    Trigger("aEditRedo");
    EXPECT_EQ(doc->box->GetImage()->Width(), c.W);
    doc->SetModified(false);
    doc->close();
  }
}

TEST_F(ImageOperations, CanvasSizeKeepsAFloatingSelection) {
  TfmIcon* doc = Doc({{16, 16, 32}});
  main->Action("aEditSelectAll")->trigger();
  // After the flip the selection still floats above the image, so the resize has to put it down
  // first or the flipped pixels would be lost.
  Trigger("aFlipH");
  ASSERT_TRUE(doc->box->Frame.Active);
  AnswerCanvasSize(20, 16, 0);
  Trigger("mnToolsCanvasSize");
  EXPECT_FALSE(doc->box->Frame.Active);
  // The flip takes column x to 15 - x: column 0 shows the old column 15, and the transparent
  // columns 0 to 3 land on 12 to 15. Anchor 0 adds no shift.
  EXPECT_EQ(doc->box->GetImage()->PixelColor(0, 10), PatternColor(15, 10));
  EXPECT_TRUE(Transparent(*doc, 13, 1));  // the flipped corner
  Trigger("aEditUndo");
  EXPECT_EQ(doc->box->GetImage()->Width(), 16);
}

TEST_F(ImageOperations, CanvasSizeOnAnIndexedImageKeepsItsMask) {
  TfmIcon* doc = Doc({{16, 16, 8}});
  // The indexed palette may not hold the exact pattern colour, so the colour is read from the
  // image before the resize.
  const TColor inner = doc->box->GetImage()->PixelColor(6, 6);
  // Anchor 8 puts the 4 extra pixels at the left and top. The old corner moves to 4 through 7, the
  // old pixel 4,0 to 8,4, and the old 6,6 to 10,10.
  AnswerCanvasSize(20, 20, 8);
  Trigger("mnToolsCanvasSize");
  EXPECT_EQ(doc->box->GetImage()->PixelFormat(), pf8bit);
  EXPECT_TRUE(Transparent(*doc, 0, 0));  // new area
  EXPECT_TRUE(Transparent(*doc, 4, 4));  // the old corner
  EXPECT_FALSE(Transparent(*doc, 8, 4));
  EXPECT_EQ(doc->box->GetImage()->PixelColor(10, 10), inner);
}

TEST_F(ImageOperations, CancelledDialogsLeaveNoUndoStep) {
  TfmIcon* doc = Doc({{32, 32, 32}});
  // Cancels whatever dialog opens, so the three calls below must end without touching the undo
  // list, the images or the modified flag.
  OnDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
  Trigger("mnToolsCanvasSize");
  Trigger("aDrawConvert");
  doc->NewImageFormat();
  EXPECT_EQ(doc->box->UndoList.Count(), 0);
  EXPECT_EQ(doc->Project->Icon->Images.Count(), 1);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ImageOperations, ConvertResamplesWithEachFilterAsTheRasterRoutine) {
  for (int filter = 0; filter <= 8; ++filter) {
    SCOPED_TRACE(filter);
    TfmIcon* doc = Doc({{16, 16, 32}});
    TBitmap source, mask, expected, expectedMask;
    // The source and mask are copied before the command, which replaces the picture on the canvas.
    source.Assign(doc->box->GetImage());
    mask.Assign(doc->box->Mask.get());
    expected.SetPixelFormat(pf32bit);
    // Uses the same size, depth and filter as the dialog answer below, so the command must give
    // the same bytes as this direct call.
    ConvertImage(source, &mask, expected, &expectedMask, pf32bit, 24, 20, 1, 80, false, filter,
                 nullptr, true);
    AnswerNewImage(24, 20, 4, filter);
    Trigger("aDrawConvert");
    ASSERT_EQ(titles.back(), "Convert Image Format");
    ASSERT_EQ(doc->box->GetImage()->Width(), 24);
    EXPECT_EQ(Bytes(*doc->box->GetImage()), Bytes(expected));
    // Converting replaces the image; it does not add a second one.
    EXPECT_EQ(doc->Project->Icon->Images.Count(), 1);
    doc->SetModified(false);
    doc->close();
  }
}

TEST_F(ImageOperations, ConvertChangesTheDepthWithUndoAndKeepsTheHotSpotInside) {
  TfmIcon* doc = Doc({{32, 32, 32}, {16, 16, 4}});
  doc->box->SetColorA(ColorInverted);
  // Both coordinates lie beyond the new 16 by 16 size and must be pulled back to the last pixel,
  // 15.
  doc->CurrentImage->HotSpotX = 31;
  doc->CurrentImage->HotSpotY = 20;
  const std::string before = Bytes(*doc->box->GetImage());
  AnswerNewImage(16, 16, 2);
  Trigger("aDrawConvert");
  // Looked up again after the command, so the project's list and the window's current image must
  // agree on the converted image.
  TSubIcon* image = doc->Project->Icon->Images.Get(0);
  EXPECT_EQ(doc->CurrentImage, image);
  EXPECT_EQ(image->GetBitsPerPixel(), 8);
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->HotSpotX, 15);
  EXPECT_EQ(image->HotSpotY, 15);
  EXPECT_EQ(doc->lbIcon->currentRow(), 0);
  // The inverted colour survives because the result is 8-bit; the test of the new format shows
  // that it does not at 32 bits.
  EXPECT_EQ(doc->box->ColorA, ColorInverted);
  EXPECT_TRUE(Transparent(*doc, 0, 0));
  EXPECT_FALSE(Transparent(*doc, 8, 8));
  EXPECT_EQ(LastUndo(*doc), "Format");
  EXPECT_TRUE(doc->IsModified());
  // The step has to carry the pixel format, not just the pixels, since the depth changes both
  // ways.
  Trigger("aEditUndo");
  EXPECT_EQ(doc->box->GetImage()->PixelFormat(), pf32bit);
  EXPECT_EQ(Bytes(*doc->box->GetImage()), before);
  Trigger("aEditRedo");
  EXPECT_EQ(doc->box->GetImage()->PixelFormat(), pf8bit);
}

TEST_F(ImageOperations, TheAttributeButtonAndLabelOpenTheConversion) {
  TfmIcon* doc = Doc({{16, 16, 32}});
  // Records the title and cancels, so the image is the same for the second opening.
  OnDialog = [this](QDialog& d) {
    titles.push_back(d.windowTitle().toStdString());
    return static_cast<int>(QDialog::Rejected);
  };
  doc->btAttr->click();
  const QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse,
                              QPointingDevice::PointerType::Generic,
                              QInputDevice::Capability::Position, 1, 3);
  // Sent straight to the label as a left-button release, with no press before it. The device
  // object has to outlive the event.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier, &mouse);
  QCoreApplication::sendEvent(doc->lbAttrV, &release);
  // Comparing the whole list also shows that the click and the release opened one dialog apiece.
  EXPECT_EQ(titles, (std::vector<std::string>{"Convert Image Format", "Convert Image Format"}));
}

TEST_F(ImageOperations, NewFormatIsAddedLastAndBound) {
  TfmIcon* doc = Doc({{32, 32, 8}});
  doc->box->SetColorA(ColorInverted);
  AnswerNewImage(16, 16, 4, 0);
  doc->NewImageFormat();
  ASSERT_EQ(titles.back(), "New Image Format");
  EXPECT_EQ(Text(Formats(*doc)), "32x32x8 16x16x32 ");
  // The new image goes to the end of the list and becomes current; the row and the attribute label
  // have to follow it.
  EXPECT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(1));
  EXPECT_EQ(doc->lbIcon->currentRow(), 1);
  EXPECT_EQ(doc->lbAttrV->text().toStdString(), doc->CurrentImage->GetShortText());
  EXPECT_EQ(doc->box->ColorA, ColorTransparent);  // inverted has no meaning at 32 bits
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(Transparent(*doc, 0, 0));  // rendered from the 8-bit image and its mask
  EXPECT_FALSE(Transparent(*doc, 8, 8));
  // The project keeps one layer list per image, so adding an image adds a list.
  EXPECT_EQ(doc->Project->LayerListCount(), 2);
}

TEST_F(ImageOperations, DuplicateInsertsACopyAfterTheCurrentImage) {
  TfmIcon* doc = Doc({{16, 16, 32}, {24, 24, 8}, {32, 32, 4}});
  // The middle row is chosen to tell an insert behind the current image from an append: the copy
  // belongs at index 2, not 3.
  doc->lbIcon->setCurrentRow(1);
  doc->DuplicateImageFormat();
  EXPECT_EQ(Text(Formats(*doc)), "16x16x32 24x24x8 24x24x8 32x32x4 ");
  EXPECT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(2));
  // The stored data must be equal, so the copy is exact and not rendered anew.
  EXPECT_EQ(doc->CurrentImage->Data, doc->Project->Icon->Images.Get(1)->Data);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ImageOperations, DeleteBindsTheNeighbourFirstAndAsksOnce) {
  // The image before the deleted one becomes current: row 2 selects 1 and row 1 selects 0. Row 0
  // has none before it, so the new first image is taken.
  const struct {
    int Row;
    const char* Left;
    int Selected;
  } cases[] = {{0, "24x24x8 32x32x4 ", 0}, {1, "16x16x32 32x32x4 ", 0}, {2, "16x16x32 24x24x8 ", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    TfmIcon* doc = Doc({{16, 16, 32}, {24, 24, 8}, {32, 32, 4}});
    doc->lbIcon->setCurrentRow(c.Row);
    // Read before the deletion, because afterwards the current image is a different one.
    const std::string shortText = doc->CurrentImage->GetShortText();
    std::string asked;
    OnDialog = [&](QDialog& d) {
      asked = dynamic_cast<TfmConfirm&>(d).lb->text().toStdString();
      return static_cast<int>(QDialog::Accepted);
    };
    doc->DeleteImageFormat();
    EXPECT_EQ(asked, "Remove the " + shortText +
                         " image from the current icon?\r\n\r\nWarning: You can't undo this operation");
    EXPECT_EQ(Text(Formats(*doc)), c.Left);
    EXPECT_EQ(doc->lbIcon->currentRow(), c.Selected);
    EXPECT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(c.Selected));
    // The canvas must let go of the deleted image and point to the one now current.
    EXPECT_EQ(doc->box->SubIcon, doc->CurrentImage);
    EXPECT_EQ(doc->Project->LayerListCount(), 2);
    doc->SetModified(false);
    doc->close();
  }
  // A refusal keeps the image; the last image cannot go.
  TfmIcon* doc = Doc({{16, 16, 32}, {24, 24, 8}});
  OnDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
  doc->DeleteImageFormat();
  EXPECT_EQ(doc->Project->Icon->Images.Count(), 2);
  // The callback still rejects, so the image can go only if no question is asked with this setting
  // off.
  Cfg().ConfirmDIFI = false;
  doc->DeleteImageFormat();
  ASSERT_EQ(doc->Project->Icon->Images.Count(), 1);
  // Earlier messages are dropped, so the count below belongs to the last call alone.
  boxes.Shown.clear();
  doc->DeleteImageFormat();
  EXPECT_EQ(doc->Project->Icon->Images.Count(), 1);
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text,
            "Cannot remove the only image in the icon. You must add another image format before "
            "removing the current one");
}

TEST_F(ImageOperations, SortModesOrderTheImagesAndTheirLayers) {
  const std::vector<TFmt> start = {{32, 32, 8}, {16, 16, 32}, {48, 48, 4}, {16, 16, 8}};
  // Mode 1 sorts by size and then depth, mode 2 by depth and then size, both rising. Mode 3
  // reverses the starting order. Mode 5 sorts by rising depth with the larger size first, so
  // 32x32x8 stands before 16x16x8.
  const struct {
    int Mode;
    const char* Order;
  } cases[] = {{1, "16x16x8 16x16x32 32x32x8 48x48x4 "},
               {2, "48x48x4 16x16x8 32x32x8 16x16x32 "},
               {3, "16x16x8 48x48x4 16x16x32 32x32x8 "},
               {5, "48x48x4 32x32x8 16x16x8 16x16x32 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    TfmIcon* doc = Doc(start);
    // Sorting moves the image objects without replacing them: the same pointer stays current, and
    // the selected row follows it to its new index.
    TSubIcon* current = doc->CurrentImage;
    doc->SortImages(c.Mode);
    EXPECT_EQ(Text(Formats(*doc)), c.Order);
    EXPECT_EQ(doc->CurrentImage, current);
    EXPECT_EQ(doc->lbIcon->currentRow(), doc->ImageIndexOf(current));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->Project->LayerListCount(), 4);
    doc->SetModified(false);
    doc->close();
  }
  TfmIcon* doc = Doc({{32, 32, 32}, {48, 48, 8}});
  doc->SortImagesBack();
  EXPECT_EQ(Text(Formats(*doc)), "48x48x8 32x32x32 ");
}

TEST_F(ImageOperations, StandardOrderNamesTheMissingFormats) {
  TfmIcon* doc = Doc({{20, 20, 8},
                      {16, 16, 32},
                      {32, 32, 8},
                      {48, 48, 4},
                      {32, 32, 4},
                      {16, 16, 4},
                      {48, 48, 8},
                      {32, 32, 32},
                      {48, 48, 32}});
  doc->SortImages(4);
  // The depths run 4, 8, 32, each from 48 down to 16. The 20 by 20 image belongs to no standard
  // format and goes to the end.
  EXPECT_EQ(Text(Formats(*doc)),
            "48x48x4 32x32x4 16x16x4 48x48x8 32x32x8 48x48x32 32x32x32 16x16x32 20x20x8 ");
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "Not found: 16x16x8bpp formats.\nNon-standard formats exists.");
  // The complete set says nothing.
  boxes.Shown.clear();
  // The 20 by 20 image was first and current before the sort and now stands at index 8. Another
  // row is selected before it is deleted through the project, so the window does not stay bound to
  // a deleted image. The 16x16x8 image then completes the nine formats.
  doc->lbIcon->setCurrentRow(0);
  doc->Project->DeleteImage(8);
  doc->Project->AddImage(MakeImage({16, 16, 8}));
  doc->SortImages(4);
  EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(ImageOperations, VistaOrderRunsOnlyWhenItApplies) {
  TSubIconList list;
  std::string text;
  // Starts from an empty list each time, so the cases do not affect one another. SortImagesVista
  // is called on the bare list, without a window.
  auto fill = [&](const std::vector<TFmt>& formats) {
    list.Clear();
    for (const TFmt& f : formats) list.Add(MakeImage(f));
  };
  fill({{16, 16, 32}});
  EXPECT_FALSE(SortImagesVista(list));
  fill({{16, 16, 32}, {16, 16, 32}});
  EXPECT_FALSE(SortImagesVista(list));  // all alike
  fill({{32, 16, 32}, {16, 16, 32}});
  EXPECT_FALSE(SortImagesVista(list));  // no height equals the first width
  fill({{32, 32, 32}, {16, 16, 32}});
  EXPECT_FALSE(SortImagesVista(list));  // already in order
  // Equal squares of one depth: the first goes in the order, the second after the rest.
  fill({{16, 16, 32}, {32, 32, 8}, {16, 16, 32}, {32, 16, 32}, {48, 48, 32}});
  // The 8-bit square comes first, then the 32-bit squares from 48 down to 16. The second 16x16x32
  // and the 32 by 16 image follow in the order they had.
  EXPECT_TRUE(SortImagesVista(list));
  std::string order;
  for (int i = 0; i < list.Count(); ++i)
    order += std::to_string(list.Get(i)->GetWidth()) + "x" + std::to_string(list.Get(i)->GetHeight()) +
             "x" + std::to_string(list.Get(i)->GetBitsPerPixel()) + " ";
  EXPECT_EQ(order, "32x32x8 48x48x32 16x16x32 16x16x32 32x16x32 ");
}

TEST_F(ImageOperations, SavingAnIconPutsItInTheVistaOrderWhenSet) {
  const std::string dir = testsupport::MakeScratchDir("image-operations");
  for (bool sort : {true, false}) {
    SCOPED_TRACE(sort);
    Cfg().SortSubIcons = sort;
    TfmIcon* doc = Doc({{16, 16, 32}, {32, 32, 32}});
    const std::string path = dir + "/sorted.ico";
    // Supplies the path in place of a real save dialog. The callback refers to the local path, so
    // it is removed right after saving.
    SetSaveDialogRunner([&](QWidget*, TFileDialogState& state) {
      state.FileName = path;
      state.FilterIndex = 1;
      return true;
    });
    doc->SaveAs();
    SetSaveDialogRunner(nullptr);
    // Loads the file into a separate icon, so the order checked is the one on disk and not the one
    // in the window.
    TAdvancedIcon saved;
    saved.LoadFromFile(path);
    ASSERT_EQ(saved.Images.Count(), 2);
    EXPECT_EQ(saved.Images.Get(0)->GetWidth(), sort ? 32 : 16);
    EXPECT_FALSE(doc->IsModified());
    doc->close();
  }
}

TEST_F(ImageOperations, ChangeDepthKeepsColoursAndTransparency) {
  const struct {
    int From, To;
  } cases[] = {{32, 1}, {32, 4}, {32, 8}, {32, 24}, {32, 32}, {24, 32},
               {8, 32}, {8, 8},  {4, 4},  {4, 8},   {8, 24},  {24, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " -> " << c.To);
    TfmIcon* doc = Doc({{16, 16, c.From}});
    // Taken before the change, to compare when the depth stays the same.
    const std::vector<TColor> palette = doc->box->GetImage()->Palette();
    doc->ChangeDepth(c.To);
    EXPECT_EQ(doc->CurrentImage->GetBitsPerPixel(), c.To);
    EXPECT_EQ(doc->box->GetImage()->BitsPerPixel(), c.To);
    EXPECT_EQ(doc->CurrentImage->GetWidth(), 16);
    // The pixel 1,1 lies in the transparent corner and 10,10 well outside it. This must hold
    // whether transparency moves from alpha to mask or back.
    EXPECT_TRUE(Transparent(*doc, 1, 1));
    EXPECT_FALSE(Transparent(*doc, 10, 10));
    // Exact colours are demanded only between 24 and 32 bits, since a palette on either side may
    // round them.
    if (c.To >= 24 && c.From >= 24) {
      EXPECT_EQ(doc->box->GetImage()->PixelColor(10, 10), PatternColor(10, 10));
    }
    if (c.To == c.From && c.To <= 8) {
      EXPECT_EQ(doc->box->GetImage()->Palette(), palette);
    }
    EXPECT_TRUE(doc->IsModified());
    doc->SetModified(false);
    doc->close();
  }
}

// ---- Effects ----

TEST_F(ImageOperations, EffectsRunTheirRoutineWithTheirUndoCaption) {
  // An effect with a routine must match, byte for byte, that routine run on copies of the picture
  // and mask. MergeBC and Stroke also depend on the chosen colours, so they have a null routine
  // and are checked by their visible result.
  const struct {
    const char* Action;
    const char* Caption;
    void (*Routine)(TBitmap&, TBitmap*);
  } cases[] = {{"mnEffectsHotImage", "Hot", HotImageEffect},
               {"mnEffectsDisabledImage", "Disabled Image", DisabledImageEffect},
               {"mnEffectsClearMask", "Clear Mask", ClearMaskEffect},
               {"mnEffectsMergeBC", "MergeBC", nullptr},
               {"mnEffectsStroke", "Stroke", nullptr}};
  for (int bits : {32, 24, 8})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << c.Action);
      TfmIcon* doc = Doc({{16, 16, bits}});
      // Plain colours are needed here, because a transparent or inverted one can switch Stroke and
      // MergeBC off.
      doc->box->SetColorA(0x0000FF);
      doc->box->SetColorB(0x00FF00);
      doc->box->SetAlphaB(255);
      TBitmap image, mask;
      image.Assign(doc->box->GetImage());
      mask.Assign(doc->box->Mask.get());
      const std::string before = Bytes(image);
      Trigger(c.Action);
      EXPECT_EQ(LastUndo(*doc), c.Caption);
      if (c.Routine) {
        c.Routine(image, &mask);
        EXPECT_EQ(Bytes(*doc->box->GetImage()), Bytes(image));
      }
      const std::string action = c.Action;
      // Clearing the mask makes the corner opaque where transparency lives in the mask. At 32 bits
      // it is read from alpha, so nothing is demanded there.
      if (action == "mnEffectsMergeBC" || (action == "mnEffectsClearMask" && bits != 32)) {
        EXPECT_FALSE(Transparent(*doc, 1, 1));
      }
      if (action == "mnEffectsMergeBC") {
        // The formerly transparent pixel must now show the background colour B.
        EXPECT_EQ(doc->box->GetImage()->PixelColor(1, 1), TColor(0x00FF00));
      }
      if (action == "mnEffectsStroke") {
        EXPECT_NE(Bytes(*doc->box->GetImage()), before);
      }
      Trigger("aEditUndo");
      EXPECT_EQ(Bytes(*doc->box->GetImage()), before);
      if (bits > 8) {  // undo keeps the colours of images without a palette
        EXPECT_EQ(doc->box->ColorA, 0x0000FF);
        EXPECT_EQ(doc->box->ColorB, 0x00FF00);
      }
      doc->SetModified(false);
      doc->close();
    }
}

TEST_F(ImageOperations, EffectsWorkOnTheFloatingSelection) {
  TfmIcon* doc = Doc({{16, 16, 32}});
  const std::string before = Bytes(*doc->box->GetImage());
  main->Action("aToolPencil")->trigger();
  main->Action("aEditSelectAll")->trigger();
  ASSERT_TRUE(doc->box->Frame.Active);
  TBitmap floating;
  // Copied before the effect, to run the routine on it separately.
  floating.Assign(doc->box->FloatImage.get());
  // The effect changes the floating picture and leaves the selection active; the image below takes
  // the result with ApplySelection, and one undo reverts both.
  Trigger("mnEffectsHotImage");
  EXPECT_EQ(doc->box->Mode, 0);
  EXPECT_EQ(LastUndo(*doc), "Hot");
  EXPECT_TRUE(doc->box->Frame.Active);
  HotImageEffect(floating, nullptr);
  EXPECT_EQ(Bytes(*doc->box->FloatImage), Bytes(floating));
  doc->box->ApplySelection();
  EXPECT_NE(Bytes(*doc->box->GetImage()), before);
  Trigger("aEditUndo");
  EXPECT_EQ(Bytes(*doc->box->GetImage()), before);
}

TEST_F(ImageOperations, MergeWithATransparentColourOnTrueColourChangesNothing) {
  TfmIcon* doc = Doc({{16, 16, 24}});
  doc->box->SetColorB(ColorTransparent);
  const std::string before = Bytes(*doc->box->GetImage());
  main->IdleUpdate();
  EXPECT_FALSE(main->Action("mnEffectsMergeBC")->isEnabled());
  // The command is off, so the method is called directly. It still records its undo step, but the
  // pixels and the mask stay as they were.
  doc->MergeWithBackground();
  EXPECT_EQ(LastUndo(*doc), "MergeBC");
  EXPECT_EQ(Bytes(*doc->box->GetImage()), before);
  EXPECT_TRUE(Transparent(*doc, 1, 1));
}

TEST_F(ImageOperations, SmoothIsUndoneAndRedone) {
  TfmIcon* doc = Doc({{16, 16, 32}});
  const std::string before = Bytes(*doc->box->GetImage());
  // Called on the window itself and not through an action, as are the undo and redo that follow.
  doc->SmoothImage();
  EXPECT_EQ(LastUndo(*doc), "Smooth");
  EXPECT_NE(Bytes(*doc->box->GetImage()), before);
  doc->Undo();
  EXPECT_EQ(Bytes(*doc->box->GetImage()), before);
  doc->Redo();
  EXPECT_NE(Bytes(*doc->box->GetImage()), before);
}

TEST_F(ImageOperations, HotRaisesTheContrastOfGreys) {
  auto b = CreateBitmap(pf24bit, 4, 4, 0x303030);
  bmpFillRect(*b, 0xD0D0D0, TRect{0, 0, 2, 4});
  HotImageEffect(*b, nullptr);
  // Pixel 0,0 lies in the light left part and 3,0 in the dark right part. They start 0xD0 - 0x30 =
  // 160 apart, and the effect must widen that gap.
  const int light = b->PixelColor(0, 0) & 0xFF, dark = b->PixelColor(3, 0) & 0xFF;
  EXPECT_GT(light - dark, 0xD0 - 0x30);
}

TEST_F(ImageOperations, HotKeepsWhiteAndDarkensGrey) {
  for (const TColor grey : {TColor(0xFFFFFF), TColor(0x808080)}) {
    SCOPED_TRACE(grey);
    auto b = CreateBitmap(pf24bit, 4, 4, grey);
    HotImageEffect(*b, nullptr);
    const TColor c = b->PixelColor(2, 2);
    // The three channels are tested one by one. White may drop slightly, to 240 at the least,
    // while the middle grey must end below its starting value of 128.
    for (int shift : {0, 8, 16}) {
      const int v = (c >> shift) & 0xFF;
      if (grey == 0xFFFFFF) {
        EXPECT_GE(v, 240);
      } else {
        EXPECT_LT(v, 0x80);
      }
    }
  }
}

TEST_F(ImageOperations, EffectCommandsFollowTheColoursAndTheLayerView) {
  main->IdleUpdate();
  for (const char* name : {"mnEffectsStroke", "mnEffectsMergeBC", "aDrawConvert", "mnToolsCanvasSize"})
    EXPECT_FALSE(main->Action(name)->isEnabled()) << name;
  TfmIcon* doc = Doc({{16, 16, 24}, {16, 16, 32}});
  // Refreshes before reading, so a check sees the colour or row that was set just before it.
  auto enabled = [&](const char* name) {
    main->IdleUpdate();
    return main->Action(name)->isEnabled();
  };
  EXPECT_TRUE(enabled("aDrawConvert"));
  EXPECT_TRUE(enabled("mnEffectsHotImage"));
  // Stroke depends on colour A and MergeBC on colour B; special values turn them off at 24 bits.
  doc->box->SetColorA(ColorTransparent);
  EXPECT_FALSE(enabled("mnEffectsStroke"));
  doc->box->SetColorA(ColorInverted);
  EXPECT_FALSE(enabled("mnEffectsStroke"));
  doc->box->SetColorA(0x123456);
  EXPECT_TRUE(enabled("mnEffectsStroke"));
  doc->box->SetColorB(ColorInverted);
  EXPECT_FALSE(enabled("mnEffectsMergeBC"));
  doc->lbIcon->setCurrentRow(1);  // 32 bits
  // Set again after the row change, because binding a 32-bit image can replace an inverted colour.
  doc->box->SetColorB(ColorInverted);
  EXPECT_TRUE(enabled("mnEffectsMergeBC"));
  // In the layer view these commands are hidden as well as disabled.
  doc->SetLayerMode(true);
  EXPECT_FALSE(enabled("aDrawConvert"));
  EXPECT_FALSE(main->Action("aDrawConvert")->isVisible());
  EXPECT_FALSE(main->Action("mnToolsCanvasSize")->isVisible());
  // Effects whose dialog comes later stay off.
  for (const char* name : {"mnEffectsDropShadow", "mnEffectsSmoothSharp", "mnEffectsHueSaturation",
                           "mnEffectsContrast", "mnEffectsOpacity", "mnEffectsColorize",
                           "mnEffectsNegative", "mnEffectsReplaceColor", "mnRotateExt"})
    EXPECT_FALSE(enabled(name)) << name;
}

}  // namespace
