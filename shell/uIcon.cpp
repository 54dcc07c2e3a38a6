/*
 * Implements the icon document window: its layout, loading and importing, the choice of the
 * current image, and closing. Project owns the images, box edits the one picked by SelectImage,
 * and lbIcon lists them. Files are first read into a temporary project and moved into Project only
 * on success, so a failed or cancelled import leaves the document as it was. Unsaved changes are
 * held in two places, Modified and the canvas, and IsModified joins them. New documents come from
 * NewImageDocument or PasteAsNewDocument.
 */
#include "shell/uIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/Paths.h"
#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "canvas/palview.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/ExportHelpers.h"
#include "document/FileKind.h"
#include "document/FileLoaders.h"
#include "document/ImageIOBridge.h"
#include "document/ImageImport.h"
#include "document/WBMPIMAGE.h"
#include "document/iconproject.h"
#include "document/IconFromBitmap.h"
#include "raster/BitmapAccess.h"
#include "raster/PaletteOps.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "canvas/qiclopd.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"
#include "shell/confirm.h"
#include "shell/newimage.h"
#include "shell/uover.h"
#include "shell/StatusPanels.h"
#include "base/StrUtils.h"
#include "shell/qmenureop.h"
#include "shell/unewimagesize.h"
#include "shell/dmu.h"

namespace {

constexpr int kAlphaThreshold = 80;

// Cuts at the last "/" only; a path without one is returned whole.
std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Kinds that hold images of their own sizes; the others are pictures, and a picture larger
// than the side limit gets the size question.
bool IsContainerKind(int kind, int added) {
  switch (kind) {
    case fkIcon: case 2: case 4: case fkIconProject: case 16: case 19: case 20:
      return true;
    case 7:
      return added > 1;  // an animated GIF keeps its frames' sizes
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<TBitmap> MakeNewImageBitmap(int width, int height, int bits,
                                            const std::string& palette) {
  // One-bit images are made directly, and a palette name is ignored for them. The name is used for
  // 8 bits only.
  if (bits < 2) return CreateBitmap(pf1bit, width, height, 0);
  auto bitmap = CreateBitmap(BitCountToPixelFormat(bits), width, height, 0);
  if (bits == 8 && !palette.empty()) ApplyPaletteByName(*bitmap, palette);
  return bitmap;
}

TfmIcon* NewImageDocument() {
  // Static, so once the dialog has been used, its paste and transparency boxes are also read for
  // later documents that are made without asking.
  static bool dialogUsed = false;
  std::unique_ptr<TBitmap> bitmap;
  if (Cfg().ChooseInitalImageFormat) {
    TfmNewImage& dialog = NewImageDialog();
    dialogUsed = true;
    dialog.CenterOnMainForm();
    dialog.SourceImage = nullptr;
    dialog.SourceIcon = nullptr;
    dialog.setWindowTitle(QString::fromStdString(Msg(45)));
    dialog.cbFuture->setVisible(true);
    dialog.cbFuture->setChecked(false);
    dialog.ConvertMode = false;
    // Cancel leaves before a document is made and before the "do not prompt" choice is stored.
    if (dialog.Execute() != QDialog::Accepted) return nullptr;
    bitmap = MakeNewImageBitmap(dialog.ResultWidth, dialog.ResultHeight, dialog.ResultBitCount,
                                dialog.GetPaletteName());
    Cfg().ChooseInitalImageFormat = !dialog.cbFuture->isChecked();
  } else {
    bitmap = CreateBitmapWithPalette(BitCountToPixelFormat(Cfg().NewIconBPP),
                                     Cfg().NewIconBPP == 8 ? Cfg().NewIconPal : std::string(),
                                     Cfg().NewIconW, Cfg().NewIconH, 0);
  }
  auto* doc = new TfmIcon();
  doc->MakeUniqueCaption();
  TfmNewImage* dialog = dialogUsed ? &NewImageDialog() : nullptr;
  if (dialog && dialog->cbPaste->isChecked() && CanPasteIconImage()) {
    TIconProject pasted;
    pasted.Assign(Clipboard());
    // Only a paste that gave images replaces the blank bitmap; otherwise the document gets the
    // blank one below. The layer lists are reset because the images were put into the icon
    // directly.
    if (pasted.Icon->Images.Count() > 0) {
      doc->Project->Icon->Images.TakeAll(pasted.Icon.get());
      doc->Project->ResetLayerLists();
      bitmap.reset();
    }
  }
  if (bitmap) {
    if (dialog && dialog->cbTransparent->isChecked()) {
      doc->Project->AddFromBitmap(bitmap.get(), nullptr, 255);
    } else {
      // A background that is not transparent is filled with white. At 32 bits the fill value also
      // sets the alpha byte to 255; with 0xFFFFFF alone the pixels would have alpha 0.
      if (bitmap->PixelFormat() == pf32bit) bmpFill32(*bitmap, 0xFFFFFFFF);
      else bmpFill(*bitmap, 0xFFFFFF);
      doc->Project->AddFromBitmap(bitmap.get(), nullptr, 0);
      doc->box->SetColorB(0xFFFFFF);
    }
  }
  return doc;
}

void TfmIcon::NewFromClipboard() {
  Project->Assign(Clipboard());
  FileName.clear();
  SetCaption(Msg(45));
  Modified = true;
  MarkMainForUpdate();
}

TfmIcon* PasteAsNewDocument() {
  if (!CanPasteIconImage()) return nullptr;
  auto* doc = new TfmIcon();
  try {
    doc->NewFromClipboard();
  } catch (...) {
    // Clears the unsaved state first, so that CloseQuery has nothing to ask about a document the
    // user has never seen.
    doc->SetModified(false);
    doc->CloseDocument();
    throw;
  }
  // Clipboard data that gave no image makes no document.
  if (doc->Project->Icon->Images.Count() == 0) {
    // Needed here as well: NewFromClipboard sets Modified even when no image came out of the
    // clipboard.
    doc->SetModified(false);
    doc->CloseDocument();
    return nullptr;
  }
  doc->ShowDocument();
  MarkMainForUpdate();
  return doc;
}

void DialogNotAvailable(QWidget* owner, const std::string& what) {
  MessageBoxes().Show(owner, what + ": this dialog is not available yet.", Msg(sInformation),
                      TMsgIcon::Information, mbOK);
}

void RegisterIconWindow() {
  // The factory returns the base type, so code that opens windows through it does not depend on
  // TfmIcon.
  SetIconWindowFactory([]() -> TfmChildAbstract* { return new TfmIcon(); });
}

// ---- Construction ----

TfmIcon::TfmIcon() : Project(std::make_unique<TIconProject>()) {
  resize(664, 482);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  pnBar = new QWidget(this);
  pnBar->setFixedHeight(28);
  pnBar->setVisible(Cfg().LocalToolBar);
  auto* bar = new QHBoxLayout(pnBar);
  bar->setContentsMargins(4, 0, 4, 0);
  btAttr = new QToolButton(pnBar);
  btAttr->setText("Attr:");
  btAttr->setToolTip("Image attributes");
  btAttr->setAutoRaise(true);
  lbAttrV = new QLabel(pnBar);
  bar->addStretch(1);
  bar->addWidget(btAttr);
  bar->addWidget(lbAttrV);
  ConnectAttrControls();
  outer->addWidget(pnBar);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  outer->addLayout(body, 1);

  pnRight = new QWidget(this);
  pnRight->setFixedWidth(137);
  auto* column = new QVBoxLayout(pnRight);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pnTool = new QWidget(pnRight);  // the tool buttons come with the tool options
  pnTool->setObjectName("pnTool");
  pnPalette = new QWidget(pnRight);  // the colour buttons and the palette panel
  pnPalette->setObjectName("pnPalette");
  // The tool buttons and the palette column side by side above the image list.
  auto* tools = new QHBoxLayout;
  tools->setContentsMargins(0, 0, 0, 0);
  tools->setSpacing(0);
  pnTool->setFixedWidth(55);
  pnPalette->setFixedWidth(82);
  pnPalette->setMinimumHeight(23 + TPalPanel::MinHeight() + 28);
  tools->addWidget(pnTool);
  tools->addWidget(pnPalette);
  column->addLayout(tools);
  spPreview = new QSplitter(Qt::Vertical, pnRight);
  BuildImageList(spPreview);
  pnPreView = new QWidget(spPreview);
  pnPreView->setMinimumHeight(70);
  {
    const TColor c = ColorToRGB(Cfg().Preview);
    QPalette palette = pnPreView->palette();
    // A TColor holds red in its lowest byte and blue in the third: 0xFF8000 gives red 0, green 128
    // and blue 255.
    palette.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    pnPreView->setPalette(palette);
    pnPreView->setAutoFillBackground(true);
  }
  pnPreView->setVisible(true);
  impreview = new TPreviewImage(pnPreView);
  impreview->setObjectName("impreview");
  // A splitter moves a widget it already holds to the end when it is added again, so these two
  // calls fix the order: the list above, the preview below.
  spPreview->addWidget(lbIcon);
  spPreview->addWidget(pnPreView);
  spPreview->setStretchFactor(0, 1);
  // A stored height of 10 or less is ignored. One from 11 to 69 is raised to 70, the minimum
  // height of the panel, so 40 becomes 70.
  if (Cfg().SaveWinSize && Cfg().PreviewAreaHeight > 10)
    spPreview->setSizes({300, std::max(70, Cfg().PreviewAreaHeight)});
  else
    spPreview->setSizes({300, 100});
  column->addWidget(spPreview, 1);
  body->addWidget(pnRight);

  box = new TibDrawBox(this);
  box->setObjectName("box");
  body->addWidget(box, 1);

  // Canvas settings.
  box->SetImageTransparency(Cfg().ImageTrans);
  box->SetBlendImages(Cfg().ATransparency);
  box->SetShowGrid(Cfg().Grid);
  box->SetShowPerspectiveGrid(Cfg().GridP);
  box->LargeGridWidth = Cfg().GridLW;
  box->LargeGridHeight = Cfg().GridLH;
  box->SetShowLargeGrid(Cfg().GridL);
  box->SetShowCenterLines(Cfg().CenterLines);
  box->GridPatternV = SharedGridPatternV;
  box->GridPatternH = SharedGridPatternH;
  box->Color = ColorToRGB(Cfg().WorkSpace);
  box->SetTransparencyColor(ColorToRGB(Cfg().Transparency));
  box->SetTransparencyColor2(Cfg().Transparency2);
  box->SetTransparencyStyle(Cfg().TransparencyStyle);
  box->SetResampleFilter(Cfg().BoxSmoothResample ? 6 : 0);
  box->ColorGrid = 0;
  box->ColorSelected = 0xC0C0C0;
  box->Back1bpp = Cfg().Back1bpp;
  box->Back4bpp = Cfg().Back4bpp;
  box->Back8bpp = Cfg().Back8bpp;

  SetupColorControls();

  PreviewBitmap = std::make_unique<TBitmap>(0, 0, pf24bit);
  // The preview widget gets a plain pointer; the window keeps the ownership, so replacing
  // PreviewBitmap means setting this pointer again.
  impreview->Bitmap = PreviewBitmap.get();

  // Edits on the canvas reach the rest of the window through this callback: the list is repainted,
  // the preview drawn again and the main window marked.
  box->OnChanged = [this](TibDrawBox*) {
    lbIcon->viewport()->update();
    RenderPreview();
    if (fmMain) fmMain->MarkForUpdate();  // undo, save and the selection commands follow
  };
  BuildWindowMenus();
}

TfmIcon::~TfmIcon() {
  if (fmMain && fmMain->CurrentCanvas == box) fmMain->CurrentCanvas = nullptr;
  // The canvas goes before the project whose image it holds; the shared grid patterns may
  // already be freed when the main window closes.
  box->GridPatternV = box->GridPatternH = nullptr;
  box->SetPreviewBitmap(nullptr);
  // Deleting a child widget also takes it off its parent, so the base destructor does not free it
  // a second time.
  delete box;
  box = nullptr;
}

void TfmIcon::setVisible(bool visible) {
  // Worked out before the base call, which changes isHidden. It is true only when a hidden window
  // is being shown, so a repeated show skips the steps below.
  const bool showing = visible && isHidden();
  TfmIconOrAni::setVisible(visible);
  if (!visible && fmMain && fmMain->CurrentCanvas == box) fmMain->CurrentCanvas = nullptr;
  if (!showing) return;
  // The main window takes the canvas of its current document once the activation is done.
  QTimer::singleShot(0, this, [this] {
    if (fmMain && fmMain->CurrentDocument == this && isVisible()) fmMain->CurrentCanvas = box;
  });
  // Colours are carried over only when some have been remembered; ColorNoneValue stands for none.
  if (LastColorA != static_cast<TColor>(ColorNoneValue)) {
    box->SetColorA(static_cast<int32_t>(LastColorA));
    box->SetColorB(static_cast<int32_t>(LastColorB));
    box->SetAlphaA(static_cast<uint8_t>(LastAlphaA));
    box->SetAlphaB(static_cast<uint8_t>(LastAlphaB));
  }
  RefreshImageList(-1);
  if (box->GetImage() && (box->GetImage()->Width() > 300 || box->GetImage()->Height() > 300) &&
      box->AutoScale) {
    box->SetAutoScale(false);
    box->SetAutoScale(true);
  }
}

// ---- Loading ----

void TfmIcon::LoadFromFile(const std::string& path, int kind, int sub, int& status) {
  // Kind 0 means that the caller has not detected the kind yet.
  if (kind == 0) DetectFileKind(path, kind, sub);
  if (kind == fkIconProject) Project->LoadFromFile(path);
  // A project file that gave no images gets a second try through the general import, which also
  // sets the status.
  if (kind != fkIconProject || Project->Icon->Images.Count() == 0)
    status = OpenOrImportFile("Open and Resize Image", path, -1);
  else
    status = 0;
  SetCaption(FileNamePart(path));
  // Comes after the import, which sets Modified for pictures; a file that was just opened counts
  // as unchanged.
  Modified = false;
  TfmChildAbstract::LoadFromFile(path, kind, sub, status);
  MarkMainForUpdate();
}

int TfmIcon::OpenOrImportFile(const std::string& caption, const std::string& path,
                              int libraryIndex) {
  int kind = 0, sub = 0;
  DetectFileKind(path, kind, sub);
  TIconProject loaded;
  const int added = LoadFileIntoProject(path, loaded, libraryIndex);
  // Status 0 means loaded, 1 that the user cancelled the size question, and 2 that the file gave
  // no images. Each branch that changes Project requires 0.
  int status = 0;
  if (added == 0) {
    status = 2;
  } else if (kind == fkIcon && sub != 2 && !IconTransparencyIsClean(*loaded.Icon)) {
    if (MessageBoxes().Show(this, "Icon contains wrong transparency data. Fix it?",
                            Msg(sWarning), TMsgIcon::Warning, mbYes | mbNo) == idYes)
      FixIconTransparency(*loaded.Icon);
  }
  if (status == 0 && kind == fkIconProject) {
    // Project files are appended as projects, while the other branches hand over images only.
    Project->AppendProject(&loaded);
  } else if (status == 0 && !IsContainerKind(kind, added)) {
    // Pictures: a side above the limit asks for the size to add it at.
    TAdvancedIcon pictures;
    for (int i = 0; i < loaded.Icon->Images.Count() && status == 0; ++i) {
      TSubIcon& image = *loaded.Icon->Images.Get(i);
      int w = image.GetWidth(), h = image.GetHeight();
      // Both sides have to be within the limit, and a side equal to it still fits. Such pictures
      // are copied without a question.
      if (w <= LargePictureSide && h <= LargePictureSide) {
        pictures.Images.Add(TSubIcon::CreateCopy(image));
        continue;
      }
      bool keep = true;
      int filter = 0;
      if (!AskNewImageSize(caption, w, h, keep, SizeAnswer, filter)) {
        // Ends the whole file: pictures already collected from it are dropped together with the
        // local icon.
        status = 1;
        break;
      }
      if (w == image.GetWidth() && h == image.GetHeight() && !image.IsPNG() &&
          image.GetBitsPerPixel() == 24) {
        // A true-colour record kept at its size is what its bitmaps would be rebuilt into.
        auto taken = std::make_unique<TSubIcon>();
        image.MoveDataTo(*taken);
        pictures.Images.Add(std::move(taken));
        continue;
      }
      TBitmap colour, mask;
      image.GetBitmaps(nullptr, &colour, &mask, 0);
      image.FreeData();  // the loaded copy is dropped anyway: not kept beside the bitmaps
      // Here the height comes before the width, the other way round than in AskNewImageSize.
      AddBitmapToIconResized(pictures, colour, &mask, filter, kAlphaThreshold, keep, h, w);
    }
    if (status == 0) {
      Project->TakeAllImages(&pictures);
      Modified = true;
    }
  } else if (status == 0) {
    Project->TakeAllImages(loaded.Icon.get());
  }
  Project->EnsureLayerLists();
  // Tells the loop in AddImagesFromFiles to leave out the remaining files as well.
  if (status == 1) StopRequested = true;
  return status;
}

// ---- The current image, the list and the preview ----

int TfmIcon::ImageIndexOf(const TSubIcon* image) const {
  // Compares addresses, not contents, so an equal copy of an image is not found.
  for (int i = 0; i < Project->Icon->Images.Count(); ++i)
    if (Project->Icon->Images.Get(i) == image) return i;
  return -1;
}

void TfmIcon::SelectImage(TSubIcon* image) {
  if (image != CurrentImage) {
    CurrentImage = image;
    // Has to come before SetSubIcon: the canvas is about to take another image, and its changes to
    // the old one must stay recorded in the document.
    if (box->IsModified()) Modified = true;
    box->SetSubIcon(image);
    box->Invalidate();
    if (box->Mode == 5) BrushChosen(BrushIndex);  // a file brush needs a 32-bit image
    SyncPalette();
    UpdatePreviewArea();
  }
  // Runs for the same image too, since its attributes may have changed. A null image clears the
  // text.
  lbAttrV->setText(image ? QString::fromStdString(image->GetShortText()) : QString());
}

void TfmIcon::SelectFirstImage() {
  if (lbIcon->count() > 0) lbIcon->setCurrentRow(0);
}

void TfmIcon::SelectLastImage() {
  if (lbIcon->count() > 0) lbIcon->setCurrentRow(lbIcon->count() - 1);
}

// ---- Modified state, layers, closing ----

bool TfmIcon::IsModified() { return Modified || box->IsModified(); }

void TfmIcon::SetModified(bool value) {
  Modified = value;
  // Only clearing reaches the canvas. Setting true marks the document and leaves the state of the
  // canvas alone.
  if (!value) box->ClearModified();
}

bool TfmIcon::CloseQuery() {
  if (IsModified()) {
    const int answer = MessageBoxes().Show(this, Format(Msg(29).c_str(), GetCaption()), Msg(sWarning),
                                           TMsgIcon::Warning, mbYes | mbNo | mbCancel);
    if (answer == idCancel) return false;
    if (answer == idYes) {
      // A save that was cancelled or failed keeps the window open: closing would lose the work.
      try {
        // Save reports a cancelled save by returning false, while an exception is shown to the
        // user; both stop the closing.
        if (!Save()) return false;
      } catch (const std::exception& e) {
        MessageBoxes().Show(this, e.what(), Msg(sError), TMsgIcon::Error, mbOK);
        return false;
      }
    }
  }
  // Tested after the save, so the file name is the one in force by then. Answering No to the save
  // question does not skip this one.
  if (GetFileExtLower(FileName) != "icpr" && Project->HasLayerData() &&
      Cfg().ConfirmLostLayerInfo &&
      !ConfirmDoNotAsk("Layer information will be lost if you close the window. Use .icpr "
                       "format to store layer data. Continue?",
                       Cfg().ConfirmLostLayerInfo))
    return false;
  // Reached only when no question has stopped the closing, so a window that stays open is not
  // added to the recent files.
  AddToRecentFiles();
  if (LayerMode) SetLayerMode(false);
  return true;
}

void TfmIcon::Undo() {
  box->Undo();
  AfterUndoRedo();
}

void TfmIcon::Redo() {
  box->Redo();
  AfterUndoRedo();
}

// An active frame can be undone too, even when the undo list is empty.
bool TfmIcon::CanUndo() { return box->UndoList.CanUndo() || box->Frame.Active; }
bool TfmIcon::CanRedo() { return box->UndoList.CanRedo(); }

// ---- Navigation ----

void TfmIcon::NextImage() {
  const int n = lbIcon->count();
  // Wraps round: with three images, row 2 is followed by (2 + 1) % 3 = 0. With no current row (-1)
  // it goes to row 0.
  if (n > 0) lbIcon->setCurrentRow((lbIcon->currentRow() + 1) % n);
}

void TfmIcon::PrevImage() {
  const int n = lbIcon->count();
  // Adding n keeps the value from going negative at the first row: with three images, row 0 gives
  // (0 + 3 - 1) % 3 = 2.
  if (n > 0) lbIcon->setCurrentRow((lbIcon->currentRow() + n - 1) % n);
}

bool TfmIcon::CanNextImage() { return lbIcon->count() > 1; }
bool TfmIcon::CanPrevImage() { return lbIcon->count() > 1; }

// ---- Operations of later issues ----

void TfmIcon::AddImagesFromFiles() {
  TOpenIcoDialog& dialog = *dm->ImportFileDialog;
  if (dialog.DialogFile.empty()) dialog.DialogFile = Cfg().LastImport;
  // Several files for this run only.
  dialog.MultiSelect = true;
  // One size answer may serve all files of a run, so it is cleared before the run and again by
  // TRestore after it.
  SizeAnswer.Clear();
  StopRequested = false;
  struct TRestore {
    TOpenIcoDialog& Dialog;
    // Runs on every way out, a cancelled dialog and an exception included, so the shared dialog
    // does not stay in multi-select mode.
    ~TRestore() {
      Dialog.MultiSelect = false;
      SizeAnswer.Clear();
      MarkMainForUpdate();
    }
  } restore{dialog};
  std::vector<std::string> files;
  if (!RunFileDialog(dialog, false, &files)) return;
  for (const std::string& file : files) {
    if (!LayerMode) {
      const int status = OpenOrImportFile("", file, dialog.SelectedIconIndex);
      // A file without images is reported, and the run goes on with the next file.
      if (status == 2)
        MessageBoxes().Show(this, Msg(34), "", TMsgIcon::None, mbOK);
      else
        Modified = true;
    }
    if (StopRequested) break;
    if (!LayerMode) {
      // The list is filled again after each file, and the image added last becomes the current
      // one.
      FillImageList(0);
      SelectLastImage();
    }
  }
}

void TfmIcon::SmoothSharpen() { DialogNotAvailable(this, "Smooth/Sharpen"); }
void TfmIcon::DropShadow() { DialogNotAvailable(this, "Drop Shadow"); }
void TfmIcon::Negative() { DialogNotAvailable(this, "Negative"); }
void TfmIcon::Opacity() { DialogNotAvailable(this, "Opacity"); }
void TfmIcon::Colorize() { DialogNotAvailable(this, "Colorize"); }
void TfmIcon::HueSaturation() { DialogNotAvailable(this, "Hue/Saturation"); }
void TfmIcon::BrightnessContrast() { DialogNotAvailable(this, "Brightness/Contrast"); }
void TfmIcon::ReplaceColor() { DialogNotAvailable(this, "Replace Color"); }
