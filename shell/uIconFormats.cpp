// The image formats of the image window: adding, converting, duplicating, deleting and
// ordering images, the depth change when the layer view is left, and the canvas size.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <functional>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorReduce.h"
#include "raster/MaskAlpha.h"
#include "raster/PaletteOps.h"
#include "shell/Config.h"
#include "shell/IconSort.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"
#include "shell/confirm.h"
#include "shell/newimage.h"
#include "shell/uIcon.h"
#include "shell/ucanvassize.h"

namespace {

// Turns the canvas picture into images of other sizes and depths, and keeps the project's image
// list, the canvas and the list box in step. New pixels are rendered into a separate bitmap and
// mask; the project makes an image of them, which either stays as a new format or is copied over
// the current one. A conversion or canvas resize saves the undo step first, then lays down the
// floating selection, and after that reads the pixels. List refreshes come last, once the project
// holds its final set of images.
constexpr int kAlphaThreshold = 80;

// Tied to scope, so the cursor is restored on every way out of the block, early returns included.
struct TWaitCursor {
  TWaitCursor() { BeginWaitCursor(); }
  ~TWaitCursor() { EndWaitCursor(); }
};

// The dialog set up for a new format of the window's project or the conversion of its image.
TfmNewImage& FormatDialog(TIconProject& project, TSubIcon* image, bool convert) {
  // The dialog is held by reference and outlives this call, so values from an earlier use may
  // still be in it. Both modes therefore set the same fields.
  TfmNewImage& dialog = NewImageDialog();
  dialog.CenterOnMainForm();
  dialog.SourceIcon = project.Icon.get();
  dialog.SourceImage = image;
  dialog.cbFuture->setVisible(false);
  dialog.ConvertMode = convert;
  dialog.setWindowTitle(QString::fromStdString(Msg(convert ? 37 : 39)));
  return dialog;
}

// A hot spot on a pixel of a width by height image.
void ClampHotSpot(TSubIcon& image, int x, int y, int width, int height) {
  // The inner max keeps the upper bound from dropping below 0, which std::clamp requires; a width
  // of 0 gives 0. For example, x = 40 in an image 32 wide becomes 31.
  image.HotSpotX = static_cast<uint16_t>(std::clamp(x, 0, std::max(0, width - 1)));
  image.HotSpotY = static_cast<uint16_t>(std::clamp(y, 0, std::max(0, height - 1)));
}

// Runs an action when the watched widget is clicked with the left button.
class TClickFilter : public QObject {
public:
  TClickFilter(QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      action_();
      // Returning true ends the handling here, so the watched widget does not see this release.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> action_;
};

}  // namespace

void TfmIcon::ConnectAttrControls() {
  QObject::connect(btAttr, &QToolButton::clicked, this, [this] { ConvertImageFormat(); });
  // A QLabel has no clicked signal, hence the filter. The label is also its parent, so the two are
  // destroyed together.
  lbAttrV->installEventFilter(new TClickFilter(lbAttrV, [this] { ConvertImageFormat(); }));
}

// The canvas image and mask rendered into the dialog's answer: size, depth, palette, filter
// and conversion mode; inverted pixels kept.
static void RenderForDialog(TibDrawBox& box, TfmNewImage& dialog, TBitmap& bitmap,
                            TBitmap& mask) {
  // The canvas must have an image, because the pointer is dereferenced unchecked. The caller
  // creates the bitmap beforehand, since its pixel format sets the target depth.
  TBitmap& image = *box.GetImage();
  const int filter = dialog.GetResampleFilter(image.Width(), image.Height(), dialog.ResultWidth,
                                              dialog.ResultHeight);
  ConvertImage(image, box.EditedMask(), bitmap, &mask, bitmap.PixelFormat(), dialog.ResultWidth,
               dialog.ResultHeight, dialog.ConversionMode, kAlphaThreshold, false, filter,
               dialog.GetSelectedPalette(), true);
}

// From a depth without alpha to 32 bits: an inverted colour A or B becomes the transparent one.
static void InvertedToTransparent(TibDrawBox& box, bool wasTrueAlpha, bool isTrueAlpha) {
  if (wasTrueAlpha || !isTrueAlpha) return;
  if (box.ColorA == ColorInverted) box.SetColorA(ColorTransparent);
  if (box.ColorB == ColorInverted) box.SetColorB(ColorTransparent);
}

void TfmIcon::NewImageFormat() {
  TfmNewImage& dialog = FormatDialog(*Project, CurrentImage, false);
  if (dialog.Execute() == QDialog::Accepted) {
    auto bitmap = MakeNewImageBitmap(dialog.ResultWidth, dialog.ResultHeight,
                                     dialog.ResultBitCount, dialog.GetPaletteName());
    TBitmap* image = box->GetImage();
    // With an image on the canvas the new format starts as a rendering of it; without one the
    // blank bitmap is added and no mask is passed.
    if (CurrentImage && image) {
      TBitmap mask(0, 0, pf1bit);
      RenderForDialog(*box, dialog, *bitmap, mask);
      InvertedToTransparent(*box, image->PixelFormat() == pf32bit,
                            bitmap->PixelFormat() == pf32bit);
      Project->AddFromBitmap(bitmap.get(), &mask, 0);
    } else {
      Project->AddFromBitmap(bitmap.get(), nullptr, 255);
    }
    // The added image is the last one, so this selects it and puts it on the canvas.
    RefreshImageList(Project->Icon->Images.Count() - 1);
    Modified = true;
    MarkMainForUpdate();
  }
  lbAttrV->setText(CurrentImage ? QString::fromStdString(CurrentImage->GetShortText()) : QString());
}

void TfmIcon::ConvertImageFormat() {
  // In the layer view the canvas holds layers rather than the image itself, so no conversion
  // starts from there.
  if (!CurrentImage || !box->GetImage() || LayerMode) return;
  TfmNewImage& dialog = FormatDialog(*Project, CurrentImage, true);
  if (dialog.Execute() != QDialog::Accepted) return;
  TWaitCursor wait;
  // Saved before the selection is applied, so that the undo step holds the state from before both
  // changes.
  box->SaveUndo(Msg(38));
  box->ApplySelection();
  const bool wasTrueAlpha = box->GetImage()->PixelFormat() == pf32bit;
  auto bitmap = MakeNewImageBitmap(dialog.ResultWidth, dialog.ResultHeight,
                                   dialog.ResultBitCount, dialog.GetPaletteName());
  TBitmap mask(0, 0, pf1bit);
  RenderForDialog(*box, dialog, *bitmap, mask);
  InvertedToTransparent(*box, wasTrueAlpha, bitmap->PixelFormat() == pf32bit);
  const int row = lbIcon->currentRow();
  // Read now because ReplaceCurrentImage assigns another image over this one. The position is
  // limited, not scaled: (20, 20) in a 32 by 32 image becomes (15, 15) at 16 by 16.
  const int hotX = CurrentImage->HotSpotX, hotY = CurrentImage->HotSpotY;
  ReplaceCurrentImage(*bitmap, mask);
  // A hot spot stays on a pixel of the new size.
  ClampHotSpot(*CurrentImage, hotX, hotY, CurrentImage->GetWidth(), CurrentImage->GetHeight());
  RefreshImageList(-1);
  if (row >= 0 && row < lbIcon->count()) lbIcon->setCurrentRow(row);
  Modified = true;
  MarkMainForUpdate();
}

// Lets the project build a temporary image at the end of the list, copies it into CurrentImage and
// deletes it. The current image thus stays the same object at the same place, and pointers to it
// remain valid.
void TfmIcon::ReplaceCurrentImage(TBitmap& bitmap, TBitmap& mask) {
  const int added = Project->AddFromBitmap(&bitmap, &mask, 0);
  // A negative result means nothing was added; going on would copy and delete the last real image.
  if (added < 0) return;
  const int last = Project->Icon->Images.Count() - 1;
  Project->Icon->Images.Get(last)->AssignTo(CurrentImage);
  Project->DeleteImage(last);
  // The canvas must read the image again, as its content was replaced underneath it.
  box->ReloadSubIcon();
}

// Redraws the canvas at the same size in another depth: first the target and its palette, then the
// pixels and mask, and finally the exchange through ReplaceCurrentImage. The list is not refreshed
// here; SetLayerMode does that afterwards.
void TfmIcon::ChangeDepth(int bits) {
  TBitmap* image = box->GetImage();
  if (!image || !CurrentImage) return;
  const int w = image->Width(), h = image->Height();
  const TPixelFormat from = image->PixelFormat();
  std::unique_ptr<TBitmap> target;
  if (bits < 2) {
    target = CreateBitmap(pf1bit, w, h, 0);
  } else {
    target = std::make_unique<TBitmap>(0, 0, BitCountToPixelFormat(bits));
    SetDefaultPalette(*target);
    target->Canvas()->Brush.Color = 0;
    target->SetSize(w, h);
  }
  const TPixelFormat to = target->PixelFormat();
  bool quantised = false;
  if (to == pf8bit) {
    // A source with a palette has at most 256 colours, so its own palette fits and no reduction is
    // needed.
    if (from == pf1bit || from == pf4bit || from == pf8bit) {
      target->SetPalette(image->Palette());
    } else {
      TWaitCursor wait;
      ConvertTo256Colors(*image, *target, true, 1, 1);
      target->SetSize(w, h);
      // The target already holds the reduced pixels, so the plain StretchDraw below must not draw
      // over them.
      quantised = true;
    }
  } else if (to == pf4bit && from == pf4bit) {
    target->SetPalette(image->Palette());
  }
  TBitmap mask(0, 0, pf1bit);
  const TRect whole{0, 0, w, h};
  // Alpha has to be split into colour and mask just when a 32-bit picture loses its alpha. The
  // other cases, 32 to 32 included, copy picture and mask as they are.
  if (from != pf32bit || to == pf32bit) {
    if (!quantised) target->Canvas()->StretchDraw(whole, image);
    mask.SetSize(w, h);
    if (TBitmap* canvasMask = box->EditedMask()) mask.Canvas()->StretchDraw(whole, canvasMask);
    if (to == pf32bit && from != pf32bit) {
      // The source had no alpha, so the alpha channel is made from the mask.
      bmpSetAlpha(*target, &mask, 255);
      InvertedToTransparent(*box, false, true);
    }
  } else {
    TBitmap colour;
    TBitmap split(0, 0, pf1bit);
    bmpSplitAlpha(*image, colour, &split, kAlphaThreshold, true);
    mask.SetSize(w, h);
    mask.Canvas()->StretchDraw(whole, &split);
    // From 32 bits an 8-bit target was filled by ConvertTo256Colors, since 32 is none of the
    // palette depths tested above. Its indices are kept and just the masked pixels are treated;
    // other depths get their colours here.
    if (to == pf8bit)
      bmpMaskToIndex8(*target, mask, target->PaletteEntry(0));
    else
      target->Canvas()->StretchDraw(whole, &colour);
  }
  ReplaceCurrentImage(*target, mask);
  Modified = true;
}

void TfmIcon::DuplicateImageFormat() {
  if (LayerMode || !CurrentImage) return;
  // The copy goes directly below the selected row; with no row selected, -1 + 1 puts it at the
  // top.
  const int index = lbIcon->currentRow() + 1;
  auto copy = std::make_unique<TSubIcon>();
  copy->Assign(CurrentImage);
  Project->InsertImage(index, std::move(copy));
  RefreshImageList(index);
  Modified = true;
}

void TfmIcon::DeleteImageFormat() {
  if (LayerMode) return;
  const int count = Project->Icon->Images.Count();
  // A project keeps at least one image, which also guarantees the neighbour selected below.
  if (count <= 1) {
    MessageBoxes().Show(this, Msg(42), "", TMsgIcon::None, mbOK);
    return;
  }
  if (!CurrentImage) return;
  const std::string text =
      Format(Msg(50).c_str(), CurrentImage->GetShortText()) + "\r\n\r\n" + Msg(43);
  if (Cfg().ConfirmDIFI && !ConfirmDoNotAsk(text, Cfg().ConfirmDIFI)) return;
  const int index = ImageIndexOf(CurrentImage);
  if (index < 0) return;
  // The neighbour is bound first, so that the canvas never holds the deleted image.
  SelectImage(Project->Icon->Images.Get(index <= 0 ? 1 : index - 1));
  Project->DeleteImage(index);
  Modified = true;
  // Deleting index 3 selects image 2, which keeps its place. Deleting index 0 selects image 1,
  // which has moved up to row 0 by now.
  RefreshImageList(index <= 0 ? 0 : index - 1);
}

void TfmIcon::SortImages(int mode) {
  TSubIconList& images = Project->Icon->Images;
  // The order must be recorded before the images move, for RestoreLayerOrder to work from
  // afterwards. Paths that end without sorting drop the snapshot and leave Modified alone.
  Project->RememberImageOrder();
  switch (mode) {
    case 1: images.SortByWidth(); break;
    case 2: images.SortByBitCount(); break;
    case 3: images.Reverse(); break;
    case 4: {
      std::string message;
      SortImagesStandard(images, message);
      if (!message.empty()) MessageBoxes().Show(this, message, "", TMsgIcon::None, mbOK);
      break;
    }
    case 5:
      if (SortImagesVista(images)) break;
      Project->OrderSnapshot.reset();
      return;
    default:
      Project->OrderSnapshot.reset();
      return;
  }
  Modified = true;
  Project->RestoreLayerOrder();
  // A negative index finds the selected image again by its pointer, so the selection follows it to
  // its new row.
  FillImageList(-1);
}

// Mode 3 reverses whatever order the list has now; it does not bring back an earlier one.
void TfmIcon::SortImagesBack() { SortImages(3); }

void TfmIcon::ChangeCanvasSize() {
  TBitmap* image = box->GetImage();
  TBitmap* mask = box->EditedMask();
  if (!CurrentImage || !image || !mask || LayerMode) return;
  int nw = image->Width(), nh = image->Height();
  char hAnchor = 'L', vAnchor = 'T';
  if (!AskCanvasSize(nw, nh, hAnchor, vAnchor)) return;
  box->SaveUndo(Msg(33));
  // A floating selection goes down first: the resize would drop it.
  box->ApplySelection();
  // The canvas's own bitmaps are resized in place, so the old content is copied out first and
  // drawn back afterwards.
  TBitmap oldImage, oldMask;
  oldImage.Assign(image);
  oldMask.Assign(mask);
  image->SetSize(0, 0);
  image->SetSize(nw, nh);
  if (image->Bits()) std::memset(image->Bits(), 0, static_cast<size_t>(image->BufferSize()));
  mask->SetPixelFormat(pf1bit);
  // The mask is widened with white, which marks transparent pixels in an icon mask, so added
  // borders start out transparent.
  bmpSetSizeFill(*mask, nw, nh, 0xFFFFFF);
  // From 32 to 48 wide, centring gives x = 8 and right alignment 16. From 48 to 32, centring gives
  // -8, which crops 8 pixels on both sides.
  const int x = hAnchor == 'C' ? (nw - oldImage.Width()) / 2 : hAnchor == 'R' ? nw - oldImage.Width() : 0;
  const int y = vAnchor == 'C' ? (nh - oldImage.Height()) / 2 : vAnchor == 'B' ? nh - oldImage.Height() : 0;
  image->Canvas()->Draw(x, y, &oldImage);
  mask->Canvas()->Draw(x, y, &oldMask);
  // The bitmaps were changed directly, so the canvas has to be told of the new size.
  box->ImageSizeChanged();
  ClampHotSpot(*CurrentImage, CurrentImage->HotSpotX, CurrentImage->HotSpotY, nw, nh);
  RefreshImageList(-1);
}
