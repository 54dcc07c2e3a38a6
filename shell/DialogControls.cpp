/*
 * Supplies the controls that the size and new-image dialogs are put together from. TRadioGroup
 * turns a set of radio buttons into one index and calls OnClick for a new choice, but not for one
 * made through SetItemIndex. The Make functions create named widgets owned by the given parent.
 * The index chosen in the list from MakeResampleList goes to ResolveResampleFilter, which replaces
 * "Auto" by a real filter number.
 */
#include "shell/DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "raster/Resample.h"
#include "shell/Main.h"

TRadioGroup::TRadioGroup(const std::string& caption, const std::vector<std::string>& items,
                         QWidget* parent, int columns)
    : QGroupBox(QString::fromStdString(caption), parent), group_(new QButtonGroup(this)) {
  auto* grid = new QGridLayout(this);
  grid->setVerticalSpacing(2);
  const int n = static_cast<int>(items.size());
  const int cols = std::max(columns, 1);
  // Rounds up, then fills column by column: 5 items in 2 columns need (5 + 1) / 2 = 3 rows, and
  // item 3 lands in row 0 of column 1.
  const int rows = std::max((n + cols - 1) / cols, 1);
  for (int i = 0; i < n; ++i) {
    auto* button = new QRadioButton(QString::fromStdString(items[static_cast<size_t>(i)]), this);
    group_->addButton(button, i);
    grid->addWidget(button, i % rows, i / rows);
    items_.push_back(button);
  }
  connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // A change also sends idToggled for the button that is switched off, so only checked ones
    // count; setting_ silences SetItemIndex.
    if (checked && !setting_ && OnClick) OnClick();
  });
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (items_.empty()) return;
  if (index < 0) {
    // An exclusive group refuses to be left without a choice, so exclusivity is lifted while all
    // items are cleared. The signals then carry checked = false, so OnClick is not run.
    group_->setExclusive(false);
    for (auto* item : items_) item->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  setting_ = true;
  items_[static_cast<size_t>(std::min(index, Count() - 1))]->setChecked(true);
  setting_ = false;
}

QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, int min, int max) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setRange(min, max);
  return edit;
}

QGridLayout* MakeSizeEdits(QWidget* parent, int max, QCheckBox*& square, QLabel*& lbWidth,
                           QSpinBox*& edWidth, QLabel*& lbHeight, QSpinBox*& edHeight) {
  square = new QCheckBox("&Square", parent);
  square->setObjectName("cbSquare");
  edWidth = MakeSpinEdit(parent, "edWidth", 1, max);
  edHeight = MakeSpinEdit(parent, "edHeight", 1, max);
  lbWidth = new QLabel("&Width", parent);
  lbWidth->setBuddy(edWidth);
  lbHeight = new QLabel("&Height", parent);
  lbHeight->setBuddy(edHeight);
  auto* grid = new QGridLayout;
  grid->addWidget(square, 0, 0, 1, 2);
  grid->addWidget(lbWidth, 1, 0);
  grid->addWidget(edWidth, 1, 1);
  grid->addWidget(lbHeight, 2, 0);
  grid->addWidget(edHeight, 2, 1);
  grid->setRowStretch(3, 1);
  return grid;
}

void MakeOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton("OK", dialog);
  ok->setObjectName("btOk");
  ok->setDefault(true);
  cancel = new QPushButton("Cancel", dialog);
  cancel->setObjectName("btCancel");
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QComboBox* MakeResampleList(QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName("cbResample");
  for (const auto& filter : ResampleFilters) list->addItem(filter.Name);
  list->addItem("Auto");
  return list;
}

int ResolveResampleFilter(int index, int oldWidth, int oldHeight, int newWidth, int newHeight) {
  if (index != ResampleAutoIndex) return index;
  // 32x32 to 64x64 gives 6, but 32x32 to 64x32 gives 5, since the height must really grow.
  return newWidth >= oldWidth && newHeight > oldHeight ? 6 : 5;
}

void SetListIndex(QComboBox* list, int index) {
  // The list has to be filled beforehand, because its count gives the upper limit.
  list->setCurrentIndex(std::clamp(index, 0, list->count() - 1));
}

void CenterOverMainForm(QWidget* dialog) {
  if (!fmMain) return;
  const QRect main = fmMain->frameGeometry();
  // Uses the dialog's present size, so the dialog has to have its final size before this is
  // called.
  const int left = main.left() + (main.width() - dialog->width()) / 2;
  const int top = main.top() + (main.height() - dialog->height()) / 2;
  dialog->move(std::max(left, 0), std::max(top, 0));
}
