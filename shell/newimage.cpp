/*
 * Runs the dialog that asks for the size, colour depth, palette and options of an image, and hands
 * the choice back in the Result fields. A caller sets SourceImage, SourceIcon and ConvertMode,
 * then calls Execute, where FormActivate fills the controls from the settings and, in convert
 * mode, from the source image. OK goes through done and FormCloseQuery, which read the controls
 * into the results and ask about a duplicate format. While code fills the edits, loading_ mutes
 * EditChanged, so that width and height do not overwrite one another.
 */
#include "shell/newimage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/Lists.h"
#include "base/StrUtils.h"
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/IniFiles.h"
#include "raster/PaletteOps.h"
#include "shell/Config.h"
#include "shell/DialogControls.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"

namespace {

constexpr int sFormatExists = 84;  // "This format already exists. Continue?"
// Index of the Custom entry of rgSize, and so also the number of presets before it. The captions
// and both preset tables have to keep the same order.
constexpr int CustomSize = 7;
// Index of the 8-bit entry of rgColors, used in the constructor as the grid row of the palette
// button too.
constexpr int Colors256 = 2;
const char* const Section = "NewImage";

TPaletteSelector paletteSelector;
// Turns null by itself when the main window, as parent, deletes the dialog, so NewImageDialog does
// not hand out a dead one.
QPointer<TfmNewImage> instance;

// The colours choice of a depth: 1, 4, 8 and 32 bits their own, anything else 24 bits.
int ColorsIndexOfDepth(int depth) {
  switch (depth) {
    case 1: return 0;
    case 4: return 1;
    case 8: return 2;
    case 32: return 4;
    default: return 3;
  }
}

}  // namespace

void SetPaletteSelector(TPaletteSelector selector) { paletteSelector = std::move(selector); }

TfmNewImage::TfmNewImage(QWidget* owner) : QDialog(owner), PaletteList(new TListLongint) {
  setObjectName("fmNewImage");
  setWindowTitle("New Image");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  rgSize = new TRadioGroup("Size",
                           {"&16 x 16", "&20 x 20", "24 x 24", "&32 x 32", "&48 x 48", "32 x16",
                            "88 x 31", "&Custom"},
                           this, 2);
  rgSize->setObjectName("rgSize");
  auto* edits = MakeSizeEdits(this, 5000, cbSquare, lbWidth, edWidth, lbHeight, edHeight);

  rgColors = new TRadioGroup("Colors",
                             {"Monochrome (1 bit)", "16 colors (4 bits)", "256 colors (8 bits)",
                              "True Color (24 bits)", "True Color + Alpha (32 bits)"},
                             this);
  rgColors->setObjectName("rgColors");
  btPal = new QPushButton("...", rgColors);
  btPal->setObjectName("btPal");
  btPal->setToolTip("Open a palette (Default)");
  btPal->setFixedSize(24, 20);
  if (auto* grid = qobject_cast<QGridLayout*>(rgColors->layout())) {
    grid->addWidget(btPal, Colors256, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
  }

  cbPaste = new QCheckBox("Paste from clipboard", this);
  cbPaste->setObjectName("cbPaste");
  cbPaste->setToolTip("Create new image from clipboard contents");
  cbTransparent = new QCheckBox("Transparent background", this);
  cbTransparent->setObjectName("cbTransparent");
  cbResample = MakeResampleList(this);
  lbResample = new QLabel("&Resample filter", this);
  lbResample->setBuddy(cbResample);
  rgConvMode = new TRadioGroup("Conversion mode", {"Cut", "Dither", "Gray Scale"}, this);
  rgConvMode->setObjectName("rgConvMode");
  rgConvMode->setToolTip("Mode of converting True color image to 256-indexed");
  cbFuture = new QCheckBox("&Do not prompt in the future", this);
  cbFuture->setObjectName("cbFuture");
  cbFuture->hide();
  btSetDef = new QPushButton("Set as default", this);
  btSetDef->setObjectName("btSetDef");
  btSetDef->setAutoDefault(false);
  MakeOkCancel(this, btOk, btCancel);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(rgSize, 1);
  sizeRow->addLayout(edits);
  auto* left = new QVBoxLayout;
  left->addLayout(sizeRow);
  left->addWidget(rgColors);
  left->addWidget(cbPaste);
  left->addWidget(cbTransparent);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(btOk);
  right->addWidget(btCancel);
  right->addWidget(btSetDef);
  right->addSpacing(8);
  right->addWidget(rgConvMode);
  right->addWidget(lbResample);
  right->addWidget(cbResample);
  right->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(cbFuture);
  resize(380, 328);

  rgSize->OnClick = [this] { rgSizeClick(); };
  rgColors->OnClick = [this] { rgColorsClick(); };
  // setChecked does not emit clicked, but setValue emits valueChanged whenever the value changes.
  // So the edits need the loading_ guard when code fills them, and the check boxes do not.
  connect(cbFuture, &QCheckBox::clicked, this, [this] { rgColorsClick(); });
  connect(cbSquare, &QCheckBox::clicked, this, [this] { cbSquareClick(); });
  connect(edWidth, &QSpinBox::valueChanged, this, [this] { EditChanged(edWidth, edHeight); });
  connect(edHeight, &QSpinBox::valueChanged, this, [this] { EditChanged(edHeight, edWidth); });
  connect(btPal, &QPushButton::clicked, this, [this] { btPalClick(); });
  connect(cbPaste, &QCheckBox::clicked, this, [this] { cbPasteClick(); });
  connect(cbTransparent, &QCheckBox::clicked, this, [this] { cbPasteClick(); });
  connect(btSetDef, &QPushButton::clicked, this, [this] { btSetDefClick(); });

  TranslateForm(this);
  // Read after the translation, since UpdatePaletteHint builds the later hints out of this text.
  PaletteHint = btPal->toolTip().toStdString();
}

TfmNewImage::~TfmNewImage() = default;

void TfmNewImage::GetSize(int& width, int& height) const {
  static const int presets[7][2] = {{16, 16}, {20, 20}, {24, 24}, {32, 32},
                                    {48, 48}, {32, 16}, {88, 31}};
  // No selection (-1) ends at the edits, as Custom does. Index 5, for example, gives 32 x 16.
  const int i = rgSize->ItemIndex();
  if (i >= 0 && i < CustomSize) {
    width = presets[i][0];
    height = presets[i][1];
    return;
  }
  width = edWidth->value();
  height = edHeight->value();
  if (height == 0) height = width;
}

int TfmNewImage::GetBitCount() const {
  switch (rgColors->ItemIndex()) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 8;
    case 3: return 24;
    default: return 32;
  }
}

std::string TfmNewImage::GetPaletteName() const {
  return IsNewImage() ? NewPaletteName : ConvertPaletteName;
}

TListLongint* TfmNewImage::GetSelectedPalette() {
  // Relies on ResultBitCount, which ReadResults sets on OK or on Set as default. The list returned
  // stays owned by the dialog, and the next call for an 8-bit result fills it again.
  if (ResultBitCount != 8) return nullptr;
  const std::string name = GetPaletteName();
  if (!IsNewImage() && (name.empty() || name == "Adaptive")) return nullptr;
  GetPaletteByName(name, *PaletteList);
  return PaletteList.get();
}

int TfmNewImage::GetResampleFilter(int oldWidth, int oldHeight, int newWidth,
                                   int newHeight) const {
  return ResolveResampleFilter(cbResample->currentIndex(), oldWidth, oldHeight, newWidth,
                               newHeight);
}

void TfmNewImage::CenterOnMainForm() { CenterOverMainForm(this); }

int TfmNewImage::Execute() {
  // Puts the size and colour controls back to the stored settings before each run, so the caller
  // must have set the source fields and ConvertMode by now.
  FormActivate();
  return RunDialog(*this);
}

void TfmNewImage::LoadSettings() {
  TIniFile ini(GetConfigPath());
  // Without the guard a ticked cbSquare would spoil stored sizes: for 48 x 16, setting the width
  // would make the height 48, and setting the height to 16 would then make the width 16.
  loading_ = true;
  rgSize->SetItemIndex(ini.ReadInteger(Section, "Size", 2));
  cbSquare->setChecked(ini.ReadBool(Section, "Square", true));
  edWidth->setValue(ini.ReadInteger(Section, "Width", 32));
  edHeight->setValue(ini.ReadInteger(Section, "Height", 32));
  rgColors->SetItemIndex(ini.ReadInteger(Section, "BPP", rgColors->Count()));
  rgConvMode->SetItemIndex(ini.ReadInteger(Section, "Conv", 0));
  SetListIndex(cbResample, ini.ReadInteger(Section, "Smooth", ResampleAutoIndex));
  cbTransparent->setChecked(ini.ReadBool(Section, "Transparent", false));
  loading_ = false;
}

void TfmNewImage::LoadFromSourceImage() {
  if (!SourceImage) return;
  static const int entries[7][2] = {{16, 16}, {20, 20}, {24, 24}, {32, 32},
                                    {48, 48}, {32, 16}, {88, 31}};
  // Stays at Custom when no preset fits the image. The edits get the real size in either case.
  int size = CustomSize;
  for (int i = 0; i < CustomSize; ++i)
    if (SourceImage->Entry.Width == entries[i][0] && SourceImage->Entry.Height == entries[i][1])
      size = i;
  const int w = SourceImage->GetWidth(), h = SourceImage->GetHeight();
  loading_ = true;
  rgSize->SetItemIndex(size);
  cbSquare->setChecked(w == h);
  edWidth->setValue(w);
  edHeight->setValue(h);
  rgColors->SetItemIndex(ColorsIndexOfDepth(SourceImage->GetBitsPerPixel()));
  loading_ = false;
}

void TfmNewImage::FormActivate() {
  LoadSettings();
  ConvertPaletteName = Cfg().ConvIconPal;
  NewPaletteName = Cfg().NewIconPal;
  // Comes after LoadSettings, so that the size and depth of the source image replace the stored
  // ones.
  if (ConvertMode) LoadFromSourceImage();
  loading_ = true;
  // A side of 0 or 1 becomes 32. The guard keeps a corrected side from being copied into the other
  // one.
  if (edWidth->value() <= 1) edWidth->setValue(32);
  if (edHeight->value() <= 1) edHeight->setValue(32);
  loading_ = false;
  rgSizeClick();
  UpdatePaletteHint();
  rgColorsClick();
  rgSizeClick();
  cbPaste->setEnabled(!ConvertMode && (IsClipboardFormatAvailable(CF_BITMAP) ||
                                       IsClipboardFormatAvailable(IconClipboardFormat) ||
                                       IsClipboardFormatAvailable(CF_ENHMETAFILE)));
  // Pasting has to be chosen anew in each run, as the clipboard may hold something else by then.
  cbPaste->setChecked(false);
  cbTransparent->setEnabled(!ConvertMode);
  btOk->setFocus();
}

void TfmNewImage::rgSizeClick() {
  const bool custom = rgSize->ItemIndex() == CustomSize;
  edWidth->setEnabled(custom);
  lbWidth->setEnabled(custom);
  cbSquare->setEnabled(custom);
  // With Square ticked the height follows the width, so it can be edited for a custom size only
  // while Square is off.
  const bool height = custom && !cbSquare->isChecked();
  edHeight->setEnabled(height);
  lbHeight->setEnabled(height);
  bool resample = ConvertMode;
  if (resample && SourceImage) {
    int w = 0, h = 0;
    GetSize(w, h);
    // A filter matters only when the size changes: a 32 x 32 source enables the choice for 48 x 48
    // and disables it for 32 x 32.
    resample = w != SourceImage->GetWidth() || h != SourceImage->GetHeight();
  }
  cbResample->setEnabled(resample);
  lbResample->setEnabled(resample);
}

void TfmNewImage::rgColorsClick() {
  bool conv = ConvertMode;
  if (conv && SourceImage) {
    const int bits = GetBitCount(), source = SourceImage->GetBitsPerPixel();
    // A conversion mode is offered when colours are lost, as from 24 to 8 bits, and also from 8 to
    // 8 bits. From 8 to 24 bits it is disabled.
    conv = bits < source || (bits == 8 && source == 8);
  }
  rgConvMode->setEnabled(conv);
  cbResample->setEnabled(SourceImage != nullptr);
  const bool palette = rgColors->ItemIndex() == Colors256;
  btPal->setVisible(palette);
  btPal->setEnabled(palette && paletteSelector != nullptr);
  rgSizeClick();
  UpdatePaletteHint();
}

void TfmNewImage::UpdatePaletteHint() {
  const std::string name = GetPaletteName();
  if (name.empty()) {
    btPal->setToolTip(QString::fromStdString(PaletteHint));
    return;
  }
  // Keeps the hint up to its bracket and puts the name there: "Open a palette (Default)" with the
  // name "Web" becomes "Open a palette (Web)".
  const size_t open = PaletteHint.find('(');
  const std::string head = open == std::string::npos ? "" : PaletteHint.substr(0, open + 1);
  btPal->setToolTip(QString::fromStdString(head + ShortenMiddle(name, 40) + ")"));
}

void TfmNewImage::btPalClick() {
  if (!paletteSelector) return;
  // The selector works on a copy, so a cancelled choice leaves the stored name as it was.
  // IsNewImage decides which of the two names is shown and replaced.
  std::string name = GetPaletteName();
  if (!paletteSelector(IsNewImage(), windowTitle().toStdString(), name)) return;
  (IsNewImage() ? NewPaletteName : ConvertPaletteName) = name;
  UpdatePaletteHint();
}

void TfmNewImage::cbSquareClick() {
  if (cbSquare->isChecked()) edHeight->setValue(edWidth->value());
  rgSizeClick();
}

void TfmNewImage::EditChanged(QSpinBox* changed, QSpinBox* other) {
  if (loading_) return;
  // Setting the other edit brings this method up again with the roles swapped. The values are
  // equal by then, so it stops there: 48 typed as width sets the height to 48 once.
  if (cbSquare->isChecked() && other->value() != changed->value())
    other->setValue(changed->value());
  rgSizeClick();
}

void TfmNewImage::SetColorsFromDepth(int depth) {
  rgColors->SetItemIndex(ColorsIndexOfDepth(depth));
  rgColorsClick();
}

void TfmNewImage::cbPasteClick() {
  if (!cbPaste->isChecked()) return;
  int w = 0, h = 0, depth = 0;
  // Both ways out end the wait cursor; an exception is passed on only after that.
  BeginWaitCursor();
  try {
    GetClipboardImageSize(w, h, depth);
  } catch (...) {
    EndWaitCursor();
    throw;
  }
  EndWaitCursor();
  // A zero means that no usable size was found, and the size controls then keep their values. The
  // guard lets width and height differ while both are being set.
  if (w != 0 && h != 0 && depth != 0) {
    loading_ = true;
    rgSize->SetItemIndex(CustomSize);
    cbSquare->setChecked(w == h);
    edWidth->setValue(w);
    edHeight->setValue(h);
    loading_ = false;
    rgSizeClick();
  }
  SetColorsFromDepth(depth);
}

void TfmNewImage::ReadResults() {
  GetSize(ResultWidth, ResultHeight);
  ResultBitCount = GetBitCount();
  ResultTransparent = cbTransparent->isChecked();
}

void TfmNewImage::SaveSettings() {
  // Writes two sections: the state of the controls, and the defaults held by Cfg(). OK does not
  // call this, so a choice confirmed with OK alone is not stored here.
  TIniFile ini(GetConfigPath());
  ini.WriteInteger(Section, "Size", rgSize->ItemIndex());
  ini.WriteBool(Section, "Square", cbSquare->isChecked());
  ini.WriteInteger(Section, "Width", edWidth->value());
  ini.WriteInteger(Section, "Height", edHeight->value());
  ini.WriteInteger(Section, "BPP", rgColors->ItemIndex());
  ini.WriteBool(Section, "Transparent", cbTransparent->isChecked());
  ini.WriteInteger(Section, "Conv", rgConvMode->ItemIndex());
  ini.WriteInteger(Section, "Smooth", cbResample->currentIndex());
  const TConfig& c = Cfg();
  ini.WriteInteger("Cfg", "NewIconW", c.NewIconW);
  ini.WriteInteger("Cfg", "NewIconH", c.NewIconH);
  ini.WriteInteger("Cfg", "NewIconBPP", c.NewIconBPP);
  ini.WriteBool("Cfg", "NewIconTr", ResultTransparent);
  ini.WriteString("Cfg", "NewIconPal", c.NewIconPal);
  ini.WriteString("Cfg", "ConvIconPal", c.ConvIconPal);
}

void TfmNewImage::btSetDefClick() {
  // Has to come first: the defaults are copied from the results, and SaveSettings writes
  // ResultTransparent.
  ReadResults();
  TConfig& c = Cfg();
  c.NewIconW = ResultWidth;
  c.NewIconH = ResultHeight;
  c.NewIconBPP = ResultBitCount;
  c.NewIconPal = NewPaletteName;
  c.ConvIconPal = ConvertPaletteName;
  SaveSettings();
}

bool TfmNewImage::FormCloseQuery() {
  ReadResults();
  // The radio order differs from the conversion codes: entry 0 gives 1, entry 1 gives 2, and the
  // last entry gives 0.
  switch (rgConvMode->ItemIndex()) {
    case 0: ConversionMode = 1; break;
    case 1: ConversionMode = 2; break;
    default: ConversionMode = 0; break;
  }
  if (!SourceIcon) return true;
  for (int i = 0; i < SourceIcon->Images.Count(); ++i) {
    const TSubIcon* image = SourceIcon->Images.Get(i);
    // The image being converted is about to be replaced. Without this test, keeping its size and
    // depth would count as a duplicate of itself.
    if (ConvertMode && image == SourceImage) continue;
    // The first image with the same width, height and depth asks the question, and its answer
    // settles the result; later matches do not ask again.
    if (image->GetWidth() == ResultWidth && image->GetHeight() == ResultHeight &&
        image->GetBitsPerPixel() == ResultBitCount)
      return ShowWarningBox(Msg(sFormatExists), mbYes | mbNo) == idYes;
  }
  return true;
}

void TfmNewImage::done(int result) {
  // A refused OK returns before anything is reset, so the dialog stays open in its present mode.
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  // Convert mode lasts for one run, and a caller has to set it again before the next Execute.
  // SourceImage is kept, so the palette methods still work on the results afterwards.
  ConvertMode = false;
  QDialog::done(result);
}

TfmNewImage& NewImageDialog() {
  if (!instance) instance = new TfmNewImage(fmMain);
  return *instance;
}

void FreeNewImageDialog() { delete instance.data(); }
