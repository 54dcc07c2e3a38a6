/*
 * Asks which size and resample filter an added picture gets, or takes both from an earlier answer
 * given for a whole batch. AskNewImageSize puts the picture's size into ResultWidth and
 * ResultHeight, FormActivate copies it to the source fields and loads the settings, and on OK or
 * All done() calls FormCloseQuery, which overwrites the results with the chosen size and saves the
 * settings. FormActivate must therefore run before the dialog is shown. While it or rgSizeClick
 * fills the edits, loading_ keeps EditChanged from copying one side onto the other.
 */
#include "shell/unewimagesize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "shell/Config.h"
#include "shell/DialogControls.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"
#include "shell/confirm.h"

TSizeAnswer SizeAnswer;
bool Warn256 = true;

namespace {

constexpr int sAbove256 = 83;  // "Windows does not support icon formats greater then 256x256..."
constexpr int AsSource = 0;
constexpr int CustomSize = 8;
constexpr int MaxSide = 5000;
const char* const Section = "NewImageResize";
// Indexed by the radio group's item: item 4, "48 x 48", gives 48. The 0 only fills the place of As
// source, so table and captions must keep the same order.
const int presetSides[] = {0, 16, 24, 32, 48, 64, 128, 256};

}  // namespace

// With Warn256 false the question is skipped and the answer is true.
bool ConfirmAbove256() { return !Warn256 || InformDoNotAsk(Msg(sAbove256), Warn256); }

TfmNewImageSize::TfmNewImageSize(QWidget* owner) : QDialog(owner) {
  setObjectName("fmNewImageSize");
  setWindowTitle("Add Image");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  lbSource = new QLabel("Source image size:", this);
  lbsourcesize = new QLabel(this);
  lbsourcesize->setObjectName("lbsourcesize");
  rgSize = new TRadioGroup("New image size",
                           {"&As source", "&16 x 16", "&24 x 24", "&32 x 32", "&48 x 48",
                            "&64 x 64", "12&8 x 128", "2&56 x 256", "&Custom"},
                           this, 2);
  rgSize->setObjectName("rgSize");
  auto* edits = MakeSizeEdits(this, MaxSide, cbSquare, lbWidth, edWidth, lbHeight, edHeight);
  cbSquare->setChecked(true);
  cbProportions = new QCheckBox("Constrain &proportions", this);
  cbProportions->setObjectName("cbProportions");
  cbProportions->setChecked(true);
  cbResample = MakeResampleList(this);
  lbResample = new QLabel("&Resample filter", this);
  lbResample->setBuddy(cbResample);
  btAll = new QPushButton("All", this);
  btAll->setObjectName("btAll");
  // Otherwise All would become the default button on getting the focus, and Enter would answer for
  // the whole batch.
  btAll->setAutoDefault(false);
  MakeOkCancel(this, btOk, btCancel);

  auto* source = new QHBoxLayout;
  source->addWidget(lbSource);
  source->addSpacing(7);
  source->addWidget(lbsourcesize);
  source->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(rgSize, 1);
  middle->addLayout(edits);
  auto* filter = new QHBoxLayout;
  filter->addWidget(lbResample);
  filter->addWidget(cbResample, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btAll);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(source);
  layout->addLayout(middle);
  layout->addWidget(cbProportions);
  layout->addLayout(filter);
  layout->addStretch();
  layout->addLayout(buttons);
  resize(340, 284);

  rgSize->OnClick = [this] { rgSizeClick(); };
  connect(cbSquare, &QCheckBox::clicked, this, [this] { cbSquareClick(); });
  connect(edWidth, &QSpinBox::valueChanged, this, [this] { EditChanged(edWidth, edHeight); });
  connect(edHeight, &QSpinBox::valueChanged, this, [this] { EditChanged(edHeight, edWidth); });
  connect(btAll, &QPushButton::clicked, this, [this] {
    // Set before accept(), because accept() runs done(), which clears the flag again when the size
    // is refused.
    AllPressed = true;
    accept();
  });
  TranslateForm(this);
}

int TfmNewImageSize::GetResampleFilter(int oldWidth, int oldHeight, int newWidth,
                                       int newHeight) const {
  return ResolveResampleFilter(cbResample->currentIndex(), oldWidth, oldHeight, newWidth,
                               newHeight);
}

void TfmNewImageSize::FormActivate() {
  // The results hold the source size only until FormCloseQuery puts the answer there, so it is
  // kept apart for As source and Custom.
  sourceWidth_ = ResultWidth;
  sourceHeight_ = ResultHeight;
  TIniFile ini(GetConfigPath());
  loading_ = true;
  rgSize->SetItemIndex(ini.ReadInteger(Section, "Size", 2));
  const int size = rgSize->ItemIndex();
  // A preset fills both edits from the table, so a stored 3 shows 32 by 32; the stored Width and
  // Height are read only for the other choices.
  if (size > AsSource && size < CustomSize) {
    cbSquare->setChecked(true);
    edWidth->setValue(presetSides[size]);
    edHeight->setValue(presetSides[size]);
  } else {
    cbSquare->setChecked(false);
    edWidth->setValue(ini.ReadInteger(Section, "Width", 32));
    edHeight->setValue(ini.ReadInteger(Section, "Height", 32));
    if (edWidth->value() == edHeight->value())
      cbSquare->setChecked(ini.ReadBool(Section, "Square", true));
  }
  Proportions = ini.ReadBool(Section, "Proportions", true);
  SetListIndex(cbResample, ini.ReadInteger(Section, "ResampleFilter", ResampleAutoIndex));

  lbsourcesize->setText(QString::fromStdString(Format("%dx%d", ResultWidth, ResultHeight)));
  if (size == CustomSize) {
    cbSquare->setChecked(false);
    edWidth->setValue(sourceWidth_);
    edHeight->setValue(sourceHeight_);
  }
  cbProportions->setChecked(Proportions);
  if (edWidth->value() <= 1) edWidth->setValue(32);
  if (edHeight->value() <= 1) edHeight->setValue(32);
  loading_ = false;
  rgSizeClick();
  btOk->setFocus();
}

// As source and Custom start from the source size; a preset leaves the edits alone, since its
// result comes from presetSides. Without loading_, going from Custom with Square checked to As
// source would turn a 100 by 50 source into 50 by 50: the width sets the height to 100, then the
// height sets the width to 50.
void TfmNewImageSize::rgSizeClick() {
  const int size = rgSize->ItemIndex();
  loading_ = true;
  if (size == CustomSize) {
    cbSquare->setChecked(false);
    edWidth->setValue(sourceWidth_);
    edHeight->setValue(sourceHeight_);
  } else if (size == AsSource) {
    edWidth->setValue(sourceWidth_);
    edHeight->setValue(sourceHeight_);
  }
  loading_ = false;
  UpdateEnabling();
}

void TfmNewImageSize::UpdateEnabling() {
  const int size = rgSize->ItemIndex();
  const bool custom = size == CustomSize;
  edWidth->setEnabled(custom);
  lbWidth->setEnabled(custom);
  cbSquare->setEnabled(custom);
  cbProportions->setEnabled(size != AsSource);
  cbResample->setEnabled(size != AsSource);
  lbResample->setEnabled(size != AsSource);
  // While Square is checked the height follows the width, so only the width can be typed.
  const bool height = custom && !cbSquare->isChecked();
  edHeight->setEnabled(height);
  lbHeight->setEnabled(height);
}

void TfmNewImageSize::cbSquareClick() {
  // The width wins: checking Square turns 40 by 30 into 40 by 40.
  if (cbSquare->isChecked()) edHeight->setValue(edWidth->value());
  UpdateEnabling();
}

// Setting the other edit brings a second call with the roles swapped; both values are equal by
// then, so the exchange ends there.
void TfmNewImageSize::EditChanged(QSpinBox* changed, QSpinBox* other) {
  if (loading_) return;
  if (cbSquare->isChecked() && cbSquare->isEnabled() && other->value() != changed->value())
    other->setValue(changed->value());
}

bool TfmNewImageSize::FormCloseQuery() {
  const int size = rgSize->ItemIndex();
  // Only a Custom size is questioned: 256 by 256 passes, 300 by 200 asks. A refusal returns before
  // the results or the settings change.
  if (size == CustomSize && (edWidth->value() > 256 || edHeight->value() > 256) &&
      !ConfirmAbove256())
    return false;
  if (size == AsSource) {
    // Each side is capped on its own: 6000 by 400 becomes 5000 by 400.
    ResultWidth = std::min(sourceWidth_, MaxSide);
    ResultHeight = std::min(sourceHeight_, MaxSide);
  } else if (size > AsSource && size < CustomSize) {
    ResultWidth = ResultHeight = presetSides[size];
  } else {
    ResultWidth = edWidth->value();
    ResultHeight = edHeight->value();
  }
  Proportions = cbProportions->isChecked();
  TIniFile ini(GetConfigPath());
  ini.WriteInteger(Section, "Size", size);
  ini.WriteBool(Section, "Square", cbSquare->isChecked());
  ini.WriteInteger(Section, "Width", edWidth->value());
  ini.WriteInteger(Section, "Height", edHeight->value());
  ini.WriteBool(Section, "Proportions", Proportions);
  ini.WriteInteger(Section, "ResampleFilter", cbResample->currentIndex());
  return true;
}

// accept() and reject() both end in done(), so the check here covers OK and All, while Cancel
// passes straight through.
void TfmNewImageSize::done(int result) {
  if (result == QDialog::Accepted && !FormCloseQuery()) {
    AllPressed = false;  // a refused "All" must not turn a later OK into an answer for all
    return;
  }
  QDialog::done(result);
}

bool AskNewImageSize(const std::string& caption, int& width, int& height, bool& proportions,
                     TSizeAnswer& answer, int& filter) {
  // A batch answer bypasses the dialog and the stored settings. With 32 by 32 in it, a picture of
  // 100 by 80 comes back as 32 by 32; with Width 0 it stays 100 by 80.
  if (answer.ApplyToAll) {
    if (answer.Width != 0) {
      width = answer.Width;
      height = answer.Height;
    } else {
      width = std::min(width, MaxSide);
      height = std::min(height, MaxSide);
    }
    proportions = answer.Proportions;
    filter = answer.Filter;
    return true;
  }
  TfmNewImageSize dialog(fmMain);
  if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.ResultWidth = width;
  dialog.ResultHeight = height;
  CenterOverMainForm(&dialog);
  dialog.FormActivate();
  // Cancel returns before any of the reference arguments is written.
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  // Must come before width and height are overwritten, as it needs the picture's old size beside
  // the new one.
  filter = dialog.GetResampleFilter(width, height, dialog.ResultWidth, dialog.ResultHeight);
  width = dialog.ResultWidth;
  height = dialog.ResultHeight;
  answer.ApplyToAll = dialog.AllPressed;
  proportions = dialog.Proportions;
  if (dialog.AllPressed) {
    answer.Height = height;
    // Storing the real width for As source would force this picture's size on the later ones. The
    // filter kept below is the one resolved for this picture's sizes.
    answer.Width = dialog.rgSize->ItemIndex() == AsSource ? 0 : width;
    answer.Proportions = proportions;
    answer.Filter = filter;
  }
  return true;
}
