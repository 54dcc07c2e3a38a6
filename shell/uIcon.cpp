#include "shell/uIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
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

const char* const SaveImageFilter =
    "Windows Icon (*.ico)|*.ico|Windows Cursor (*.cur)|*.cur|Icon Project (*.icpr)|*.icpr|"
    "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|GIF Image (*.gif)|*.gif|"
    "PNG Image (*.png)|*.png|Targa Image (*.tga)|*.tga|WAP Bitmap (*.wbmp)|*.wbmp|"
    "XPM Image (*.xpm)|*.xpm";

namespace {

constexpr int kAlphaThreshold = 80;
constexpr int kListPictureMax = 96;

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExt(const std::string& name) {
  const std::string ext = GetFileExtLower(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

TFileDialogState& SaveDialog() {
  static TFileDialogState state;
  state.Filter = SaveImageFilter;
  return state;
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

// The image composed over the background of its depth, as a 24-bit bitmap.
void ComposeOnBackground(const TSubIcon& image, TBitmap& out) {
  const int bits = image.GetBitsPerPixel();
  const TColor back = bits == 1 ? Cfg().Back1bpp : bits == 4 ? Cfg().Back4bpp : Cfg().Back8bpp;
  image.GetBitmaps(&out, nullptr, nullptr, ColorToRGB(back));
}

QImage SubIconPicture(const TSubIcon& image, TColor background) {
  TBitmap preview;
  image.GetBitmaps(&preview, nullptr, nullptr, ColorToRGB(background));
  return BitmapToQImage(preview);
}

}  // namespace

TFileDialogState& ImportDialog() {
  static TFileDialogState state;
  state.Filter =
      "Images (*.bmp;*.gif;*.jpg;*.psd;*.wmf...)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf;*.gif;*.png;*.wbmp;"
      "*.psd;*.pdd;*.xpm;*.xbm;*.tga;*.tif;*.tiff;*.icns;*rsrc;*.ico;*.cur;*.ani;*.icpr|"
      "Windows bitmaps (*.bmp)|*.bmp|GIF images (*.gif)|*.gif|JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
      "Photoshop images (*.psd;*.pdd)|*.psd;*.pdd|PNG images (*.png)|*.png|Metafiles (*.wmf;*.emf)|"
      "*.wmf;*.emf|Targa images (*.tga)|*.tga|TIFF images (*.tif;*.tiff)|*.tif;*.tiff|"
      "WAP bitmaps (*.wbmp)|*.wbmp|All files(*.*)|*.*";
  return state;
}

std::unique_ptr<TBitmap> MakeNewImageBitmap(int width, int height, int bits,
                                            const std::string& palette) {
  if (bits < 2) return CreateBitmap(pf1bit, width, height, 0);
  auto bitmap = CreateBitmap(BitCountToPixelFormat(bits), width, height, 0);
  if (bits == 8 && !palette.empty()) ApplyPaletteByName(*bitmap, palette);
  return bitmap;
}

TfmIcon* NewImageDocument() {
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
      if (bitmap->PixelFormat() == pf32bit) bmpFill32(*bitmap, 0xFFFFFFFF);
      else bmpFill(*bitmap, 0xFFFFFF);
      doc->Project->AddFromBitmap(bitmap.get(), nullptr, 0);
      doc->box->SetColorB(0xFFFFFF);
    }
  }
  return doc;
}

int& SaveFilterIndex() {
  static int index = FindFilterByExt(SaveImageFilter, "ico");
  return index;
}

void DialogNotAvailable(QWidget* owner, const std::string& what) {
  MessageBoxes().Show(owner, what + ": this dialog is not available yet.", Msg(sInformation),
                      TMsgIcon::Information, mbOK);
}

void RegisterIconWindow() {
  SetIconWindowFactory([]() -> TfmChildAbstract* { return new TfmIcon(); });
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  if (!Bitmap || Bitmap->Width() <= 0) return;
  QPainter painter(this);
  const QImage image = BitmapToQImage(*Bitmap);
  const QSize size = image.size().scaled(this->size() - QSize(4, 4), Qt::KeepAspectRatio);
  const QSize shown = image.width() <= width() - 4 && image.height() <= height() - 4
                          ? image.size()
                          : size;
  const QRect target((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                     shown.width(), shown.height());
  painter.drawImage(target, image);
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
  auto* attr = new QLabel("Attr:", pnBar);
  attr->setToolTip("Image attributes");
  lbAttrV = new QLabel(pnBar);
  bar->addStretch(1);
  bar->addWidget(attr);
  bar->addWidget(lbAttrV);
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
  lbIcon = new QListWidget(spPreview);
  lbIcon->setObjectName("lbIcon");
  lbIcon->setSelectionMode(QAbstractItemView::SingleSelection);
  pnPreView = new QWidget(spPreview);
  pnPreView->setMinimumHeight(70);
  pnPreView->setVisible(true);
  auto* previewLayout = new QVBoxLayout(pnPreView);
  previewLayout->setContentsMargins(2, 2, 2, 2);
  impreview = new TPreviewImage(pnPreView);
  previewLayout->addWidget(impreview);
  spPreview->addWidget(lbIcon);
  spPreview->addWidget(pnPreView);
  spPreview->setStretchFactor(0, 1);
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
  impreview->Bitmap = PreviewBitmap.get();

  box->OnChanged = [this](TibDrawBox*) {
    const int row = ImageIndexOf(CurrentImage);
    if (!LayerMode && row >= 0 && row < lbIcon->count() && CurrentImage)
      lbIcon->item(row)->setIcon(QIcon(QPixmap::fromImage(SubIconPicture(*CurrentImage,
                                                                         Cfg().List))));
    RenderPreview();
    if (fmMain) fmMain->MarkForUpdate();  // undo, save and the selection commands follow
  };
  QObject::connect(lbIcon, &QListWidget::currentRowChanged, lbIcon,
                   [this](int row) { ListRowChanged(row); });
  // Dragging an item moves its image.
  lbIcon->setDragDropMode(QAbstractItemView::InternalMove);
  QObject::connect(lbIcon->model(), &QAbstractItemModel::rowsMoved, lbIcon,
                   [this](const QModelIndex&, int first, int, const QModelIndex&, int before) {
                     const int to = before > first ? before - 1 : before;
                     if (to == first || LayerMode) return;
                     Project->MoveImage(first, to);
                     Modified = true;
                     // The list is rebuilt once the view has finished its move.
                     QTimer::singleShot(0, lbIcon, [this, to] { RefreshImageList(to); });
                   });
}

TfmIcon::~TfmIcon() {
  if (fmMain && fmMain->CurrentCanvas == box) fmMain->CurrentCanvas = nullptr;
  // The canvas goes before the project whose image it holds; the shared grid patterns may
  // already be freed when the main window closes.
  box->GridPatternV = box->GridPatternH = nullptr;
  box->SetPreviewBitmap(nullptr);
  delete box;
}

void TfmIcon::setVisible(bool visible) {
  const bool showing = visible && isHidden();
  TfmIconOrAni::setVisible(visible);
  if (!visible && fmMain && fmMain->CurrentCanvas == box) fmMain->CurrentCanvas = nullptr;
  if (!showing) return;
  // The main window takes the canvas of its current document once the activation is done.
  QTimer::singleShot(0, this, [this] {
    if (fmMain && fmMain->CurrentDocument == this && isVisible()) fmMain->CurrentCanvas = box;
  });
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
  if (kind == 0) DetectFileKind(path, kind, sub);
  if (kind == fkIconProject) Project->LoadFromFile(path);
  if (kind != fkIconProject || Project->Icon->Images.Count() == 0)
    status = OpenOrImportFile("Open and Resize Image", path, -1);
  else
    status = 0;
  SetCaption(FileNamePart(path));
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
  int status = 0;
  if (added == 0) {
    status = 2;
  } else if (kind == fkIcon && sub != 2 && !IconTransparencyIsClean(*loaded.Icon)) {
    if (MessageBoxes().Show(this, "Icon contains wrong transparency data. Fix it?",
                            Msg(sWarning), TMsgIcon::Warning, mbYes | mbNo) == idYes)
      FixIconTransparency(*loaded.Icon);
  }
  if (status == 0 && kind == fkIconProject) {
    Project->AppendProject(&loaded);
  } else if (status == 0 && !IsContainerKind(kind, added)) {
    // Pictures: a side above the limit asks for the size to add it at.
    TAdvancedIcon pictures;
    for (int i = 0; i < loaded.Icon->Images.Count() && status == 0; ++i) {
      TSubIcon& image = *loaded.Icon->Images.Get(i);
      int w = image.GetWidth(), h = image.GetHeight();
      if (w <= LargePictureSide && h <= LargePictureSide) {
        pictures.Images.Add(TSubIcon::CreateCopy(image));
        continue;
      }
      bool keep = true;
      int filter = 0;
      if (!AskNewImageSize(caption, w, h, keep, SizeAnswer, filter)) {
        status = 1;
        break;
      }
      TBitmap colour, mask;
      image.GetBitmaps(nullptr, &colour, &mask, 0);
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
  if (status == 1) StopRequested = true;
  return status;
}

// ---- The current image, the list and the preview ----

int TfmIcon::ImageIndexOf(const TSubIcon* image) const {
  for (int i = 0; i < Project->Icon->Images.Count(); ++i)
    if (Project->Icon->Images.Get(i) == image) return i;
  return -1;
}

void TfmIcon::SelectImage(TSubIcon* image) {
  if (image != CurrentImage) {
    CurrentImage = image;
    if (box->IsModified()) Modified = true;
    box->SetSubIcon(image);
    box->Invalidate();
    SyncPalette();
    UpdatePreviewArea();
  }
  lbAttrV->setText(image ? QString::fromStdString(image->GetShortText()) : QString());
}

void TfmIcon::FillImageList(int index) {
  const TSubIcon* remembered = index < 0 ? CurrentImage : nullptr;
  const QSignalBlocker block(lbIcon);
  lbIcon->clear();
  const QFontMetrics metrics(lbIcon->font());
  int widest = 32;
  ListTextHeight = metrics.height();
  const int count = Project->Icon->Images.Count();
  for (int i = 0; i < count; ++i) widest = std::max(widest, Project->Icon->Images.Get(i)->GetWidth());
  ListItemLimit = ListItemWidth = std::min(kListPictureMax, widest) + 6;
  lbIcon->setIconSize(QSize(ListItemWidth - 6, ListItemWidth - 6));
  for (int i = 0; i < count; ++i) {
    const TSubIcon& image = *Project->Icon->Images.Get(i);
    std::string size, depth;
    image.GetSizeTexts(size, depth);
    auto* item = new QListWidgetItem(QString::fromStdString(size + "\n" + depth), lbIcon);
    item->setIcon(QIcon(QPixmap::fromImage(SubIconPicture(image, Cfg().List))));
    const int height = std::clamp(image.GetHeight() + 4, 36, ListItemLimit);
    item->setSizeHint(QSize(ListItemWidth + 80, std::max(height, 2 * ListTextHeight + 4)));
  }
  int row = index;
  if (index < 0) row = std::max(0, ImageIndexOf(remembered));
  if (row >= count) row = 0;
  if (count > 0) lbIcon->setCurrentRow(row);
}

void TfmIcon::RefreshImageList(int index) {
  FillImageList(index);
  const int row = lbIcon->currentRow();
  SelectImage(row >= 0 ? Project->Icon->Images.Get(row) : nullptr);
  UpdatePreviewArea();
}

void TfmIcon::ListRowChanged(int row) {
  if (LayerMode) return;
  SelectImage(row >= 0 && row < Project->Icon->Images.Count() ? Project->Icon->Images.Get(row)
                                                              : nullptr);
}

void TfmIcon::SelectFirstImage() {
  if (lbIcon->count() > 0) lbIcon->setCurrentRow(0);
}

void TfmIcon::SelectLastImage() {
  if (lbIcon->count() > 0) lbIcon->setCurrentRow(lbIcon->count() - 1);
}

void TfmIcon::UpdatePreviewArea() {
  if (!pnPreView->isVisible() && isVisible()) {
    box->SetPreviewBitmap(nullptr);
    return;
  }
  RenderPreview();
}

void TfmIcon::RenderPreview() {
  if (!CurrentImage) {
    PreviewBitmap->SetSize(0, 0);
    box->SetPreviewBitmap(nullptr);
    impreview->update();
    return;
  }
  CurrentImage->GetBitmaps(PreviewBitmap.get(), nullptr, nullptr, ColorToRGB(Cfg().Preview));
  if (PreviewBitmap->PixelFormat() != pf24bit) PreviewBitmap->SetPixelFormat(pf24bit);
  box->SetPreviewBitmap(PreviewBitmap.get());
  box->SetPreviewControl(impreview);
  impreview->update();
}

// ---- Modified state, layers, closing ----

bool TfmIcon::IsModified() { return Modified || box->IsModified(); }

void TfmIcon::SetModified(bool value) {
  Modified = value;
  if (!value) box->ClearModified();
}

void TfmIcon::SetLayerMode(bool on) {
  if (on == LayerMode) return;
  LayerMode = on;
  if (!on) {
    box->SetLayers(nullptr, CurrentImage);
    RefreshImageList(LayerReturnIndex);
    LayerReturnIndex = -1;
  }
  MarkMainForUpdate();
}

bool TfmIcon::CloseQuery() {
  if (IsModified()) {
    const int answer = MessageBoxes().Show(this, Format(Msg(29).c_str(), GetCaption()), Msg(sWarning),
                                           TMsgIcon::Warning, mbYes | mbNo | mbCancel);
    if (answer == idCancel) return false;
    if (answer == idYes) {
      // A save that was cancelled or failed keeps the window open: closing would lose the work.
      try {
        if (!Save()) return false;
      } catch (const std::exception& e) {
        MessageBoxes().Show(this, e.what(), Msg(sError), TMsgIcon::Error, mbOK);
        return false;
      }
    }
  }
  if (GetFileExtLower(FileName) != "icpr" && Project->HasLayerData() &&
      Cfg().ConfirmLostLayerInfo &&
      !ConfirmDoNotAsk("Layer information will be lost if you close the window. Use .icpr "
                       "format to store layer data. Continue?",
                       Cfg().ConfirmLostLayerInfo))
    return false;
  AddToRecentFiles();
  if (LayerMode) SetLayerMode(false);
  return true;
}

// ---- Save ----

void TfmIcon::CommitEdits() {
  if (box->SubIcon) box->ApplySelection();
  if (LayerMode) Project->ApplyLayers(true);
}

bool TfmIcon::Save() { return SaveWith(false); }

void TfmIcon::SaveAs() { SaveWith(true); }

bool TfmIcon::SaveWith(bool alwaysAsk) {
  CommitEdits();
  const std::string old = FileName;
  const std::string ext = GetFileExtLower(FileName);
  TFileDialogState& dialog = SaveDialog();
  const int icoIndex = FindFilterByExt(SaveImageFilter, "ico");
  const int extIndex = FindFilterByExt(SaveImageFilter, ext);
  dialog.FilterIndex = SaveFilterIndex();
  bool ask = true;
  if (Imported) {
    dialog.FilterIndex = alwaysAsk ? SaveFilterIndex() : icoIndex;
    dialog.FileName = AppendFileExt(WithoutExt(FileName), "ico");
  } else if (!FileName.empty()) {
    if (!alwaysAsk && extIndex >= 1) {
      dialog.FilterIndex = extIndex;
      dialog.FileName = FileName;
      ask = false;
    } else {
      if (alwaysAsk) {
        if (extIndex >= 1 && Cfg().StoreSaveFileExt) dialog.FilterIndex = extIndex;
      } else if (!Cfg().StoreSaveFileExt) {
        dialog.FilterIndex = icoIndex;
      }
      dialog.FileName = WithoutExt(FileName);
    }
  } else {
    if (!alwaysAsk && !Cfg().StoreSaveFileExt) dialog.FilterIndex = icoIndex;
    dialog.FileName.clear();
  }
  if (ask && !RunSaveDialog(this, dialog)) return false;
  if (Cfg().StoreSaveFileExt) SaveFilterIndex() = dialog.FilterIndex;
  const std::string chosen = GetDialogFilterExt(dialog);
  const std::string name = AppendFileExt(dialog.FileName, chosen);
  if (name.empty()) return false;
  WriteDocument(chosen, name);
  if (name != old) AddToRecentFiles();
  FileName = name;
  SetCaption(FileNamePart(name));
  SetModified(false);
  // A format of one image keeps the others only in the window: it stays modified.
  const bool oneImageFormat = chosen != "ico" && chosen != "cur" && chosen != "icpr";
  if (oneImageFormat && Project->Icon->Images.Count() > 1) Modified = true;
  Imported = false;
  MarkMainForUpdate();
  return true;
}

void TfmIcon::WriteDocument(const std::string& ext, const std::string& name) {
  if (ext == "icpr") {
    Project->SaveToFile(name);
    return;
  }
  if (ext == "ico") {
    Project->Icon->SaveToFile(name);
    return;
  }
  if (ext == "cur") {
    Project->Icon->SaveCursorToFile(name);
    return;
  }
  const TSubIcon* image = CurrentImage;
  if (!image && Project->Icon->Images.Count() > 0) image = Project->Icon->Images.Get(0);
  if (!image) throw Exception(SNoImagesInIcon);
  if (ext == "png") {
    TPNGImage png;
    image->MakePNG(png);
    png.SaveToFile(name);
  } else if (ext == "bmp") {
    TBitmapFix32 bitmap;
    if (image->GetBitsPerPixel() == 32) image->GetBitmaps(nullptr, &bitmap, nullptr, 0);
    else ComposeOnBackground(*image, bitmap);
    bitmap.SaveToFile(name);
  } else if (ext == "wbmp") {
    TBitmap bitmap;
    ComposeOnBackground(*image, bitmap);
    const std::string temp = name + ".part";
    SaveWbmpFile(bitmap, temp);
    if (!RenameFile(temp, name)) {
      DeleteFile(temp);
      throw EFCreateError(Format("Cannot create file \"%s\".", name));
    }
  } else if (ext == "jpg" || ext == "jpeg") {
    TBitmap bitmap;
    ComposeOnBackground(*image, bitmap);
    SaveBitmapAsJpegFile(bitmap, 100, name);
  } else if (ext == "gif") {
    TGIFImage gif;
    SubIconToGif(*image, kAlphaThreshold, gif);
    gif.SaveToFile(name);
  } else if (ext == "xpm") {
    SaveSubIconAsXpmFile(*Project->Icon, ImageIndexOf(image), kAlphaThreshold, name);
  } else if (ext == "tga") {
    TBitmapFix32 bitmap;
    if (image->GetBitsPerPixel() == 32) image->GetBitmaps(nullptr, &bitmap, nullptr, 0);
    else ComposeOnBackground(*image, bitmap);
    SaveBitmapViaImageEn(bitmap, name);
  } else {
    throw Exception("Saving as " + ext + " is not available yet");
  }
}

void TfmIcon::AddToRecentFiles() {
  if (FileName.empty() || !RecentFiles) return;
  RecentFiles->AddFile(Imported ? FileName + " /Import as icon" : FileName);
}

void TfmIcon::ExportImage() {
  if (!CurrentImage) return;
  CommitEdits();
  TFileDialogState& dialog = SaveDialog();
  const std::string base = WithoutExt(FileNamePart(FileName));
  const std::string folder = dialog.FileName.substr(0, dialog.FileName.find_last_of('/') + 1);
  if (!folder.empty() && DirectoryExists(folder) && !base.empty()) dialog.FileName = folder + base;
  if (!RunSaveDialog(this, dialog)) return;
  const std::string chosen = GetDialogFilterExt(dialog);
  const std::string name = AppendFileExt(dialog.FileName, chosen);
  if (chosen == "ico" || chosen == "cur" || chosen == "icpr") {
    // The current image alone, in a container of its own (lent, not copied).
    TAdvancedIcon one;
    one.Images.Add(TSubIcon::CreateCopy(*CurrentImage));
    if (chosen == "cur") one.SaveCursorToFile(name);
    else one.SaveToFile(name);
  } else {
    WriteDocument(chosen, name);
  }
  dialog.FileName = WithoutExt(name);
}

void TfmIcon::ExportAllImages() {
  CommitEdits();
  static std::string folder;
  if (!RunFolderDialog(this, folder)) return;
  static QPointer<TfmOver> over;  // one, made on first use, freed with the main window
  if (!over) over = new TfmOver(fmMain);
  std::string base = WithoutExt(FileNamePart(FileName));
  if (base.empty()) base = GetCaption();
  base = Trim(base);
  if (base.empty()) base = "Icon";
  const int count = Project->Icon->Images.Count();
  base += count > 99 ? "000" : count >= 10 || IsReservedDeviceName(base + "1") ? "00" : "0";
  const std::string dirPart = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  enum { askEach, renameAll, overwriteAll, skipAll } rule = askEach;
  for (int i = 0; i < count; ++i) {
    const TSubIcon& image = *Project->Icon->Images.Get(i);
    base = IncrementTrailingNumber(base);
    std::string path = dirPart + base + ".ico";
    bool write = true;
    if (FileExists(path)) {
      TfmOver::TAnswer answer = TfmOver::Overwrite;
      if (rule == askEach) answer = over->Ask(path, image.GetShortText());
      else if (rule == renameAll) answer = TfmOver::RenameAuto;
      else if (rule == skipAll) answer = TfmOver::Skip;
      if (answer == TfmOver::Cancel) break;
      if (answer == TfmOver::RenameAuto) rule = renameAll;
      if (answer == TfmOver::OverwriteAll) rule = overwriteAll;
      if (answer == TfmOver::SkipAll) rule = skipAll;
      if (answer == TfmOver::RenameAuto) path = MakeUniqueFileName(path);
      write = answer != TfmOver::Skip && answer != TfmOver::SkipAll;
    }
    if (write) {
      // Written through a temporary file: a failed write keeps the existing file.
      TAdvancedIcon one;
      one.Images.Add(TSubIcon::CreateCopy(image));
      one.SaveToFile(path);
    }
    if (fmMain && fmMain->sBar) fmMain->sBar->SetText(0, Msg(30) + ": " + FileNamePart(path));
    QCoreApplication::processEvents();
    if (StopRequested) break;
  }
  if (fmMain && fmMain->sBar) fmMain->sBar->SetText(0, "");
}

// ---- Clipboard and selection ----

void TfmIcon::CopyToClipboard() {
  if (box->SubIcon) box->CopyToClipboard();
}

void TfmIcon::PasteFromClipboard() {
  if (!CurrentImage) return;
  box->PasteFromClipboard();
  RefreshImageList(-1);
}

bool TfmIcon::CanCopy() { return box->Frame.Active; }
bool TfmIcon::CanCrop() { return box->Frame.Active && !LayerMode; }

bool TfmIcon::CanPaste() {
  TClipboard& clipboard = Clipboard();
  return clipboard.HasFormat(CF_BITMAP) ||
         (IconClipboardFormat != 0 && clipboard.HasFormat(IconClipboardFormat));
}

void TfmIcon::EraseImage() {
  if (!CurrentImage) return;
  if (!box->Frame.Active &&
      MessageBoxes().Show(this, Msg(49), Msg(sConfirmation), TMsgIcon::Question,
                          mbOK | mbCancel) != idOK)
    return;
  box->EraseSelection();
}

void TfmIcon::SelectAll() { box->SelectAll(); }

void TfmIcon::CropToSelection() {
  if (!CurrentImage || !box->Frame.Active || LayerMode) return;
  box->SaveUndo("Crop");
  TBitmap image, mask;
  box->GetSelectionBitmaps(image, mask);
  box->DetachSelection();
  box->Image->Assign(&image);
  box->Mask->Assign(&mask);
  box->ImageSizeChanged();
  RefreshImageList(-1);
}

void TfmIcon::Undo() {
  box->Undo();
  RefreshImageList(-1);
}

void TfmIcon::Redo() {
  box->Redo();
  RefreshImageList(-1);
}

bool TfmIcon::CanUndo() { return box->UndoList.CanUndo() || box->Frame.Active; }
bool TfmIcon::CanRedo() { return box->UndoList.CanRedo(); }

// ---- Navigation ----

void TfmIcon::NextImage() {
  const int n = lbIcon->count();
  if (n > 0) lbIcon->setCurrentRow((lbIcon->currentRow() + 1) % n);
}

void TfmIcon::PrevImage() {
  const int n = lbIcon->count();
  if (n > 0) lbIcon->setCurrentRow((lbIcon->currentRow() + n - 1) % n);
}

bool TfmIcon::CanNextImage() { return lbIcon->count() > 1; }
bool TfmIcon::CanPrevImage() { return lbIcon->count() > 1; }

// ---- Operations of later issues ----

void TfmIcon::DeleteImageFormat() { DialogNotAvailable(this, "Delete Image Format"); }
void TfmIcon::NewImageFormat() { DialogNotAvailable(this, "New Image Format"); }
void TfmIcon::AddImagesFromFiles() {
  TFileDialogState& dialog = ImportDialog();
  if (dialog.FileName.empty()) dialog.FileName = Cfg().LastImport;
  SizeAnswer.Clear();
  StopRequested = false;
  struct TRestore {
    ~TRestore() {
      SizeAnswer.Clear();
      MarkMainForUpdate();
    }
  } restore;
  if (!RunOpenDialog(this, dialog)) return;
  for (const std::string& file : dialog.Files) {
    if (!LayerMode) {
      const int status = OpenOrImportFile("", file, -1);
      if (status == 2)
        MessageBoxes().Show(this, Msg(34), "", TMsgIcon::None, mbOK);
      else
        Modified = true;
    }
    if (StopRequested) break;
    if (!LayerMode) {
      FillImageList(0);
      SelectLastImage();
    }
  }
}

void TfmIcon::ImportImage(const std::string&) { DialogNotAvailable(this, "Import Image"); }
void TfmIcon::SmoothImage() { DialogNotAvailable(this, "Smooth"); }
void TfmIcon::SmoothSharpen() { DialogNotAvailable(this, "Smooth/Sharpen"); }
void TfmIcon::DropShadow() { DialogNotAvailable(this, "Drop Shadow"); }
void TfmIcon::Negative() { DialogNotAvailable(this, "Negative"); }
void TfmIcon::Opacity() { DialogNotAvailable(this, "Opacity"); }
void TfmIcon::DisabledImage() { DialogNotAvailable(this, "Disabled Image"); }
void TfmIcon::HotImage() { DialogNotAvailable(this, "Hot Image"); }
void TfmIcon::Stroke() { DialogNotAvailable(this, "Stroke"); }
void TfmIcon::Colorize() { DialogNotAvailable(this, "Colorize"); }
void TfmIcon::HueSaturation() { DialogNotAvailable(this, "Hue/Saturation"); }
void TfmIcon::BrightnessContrast() { DialogNotAvailable(this, "Brightness/Contrast"); }
void TfmIcon::MergeWithBackground() { DialogNotAvailable(this, "Merge with Background"); }
void TfmIcon::ClearMask() { DialogNotAvailable(this, "Clear Mask"); }
void TfmIcon::ReplaceColor() { DialogNotAvailable(this, "Replace Color"); }
void TfmIcon::ChangeCanvasSize() { DialogNotAvailable(this, "Canvas Size"); }
void TfmIcon::DuplicateImageFormat() { DialogNotAvailable(this, "Duplicate Image Format"); }
void TfmIcon::SortImagesBack() { DialogNotAvailable(this, "Sort Images"); }
