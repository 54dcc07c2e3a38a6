#include "shell/DialogControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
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
  const int rows = std::max((n + cols - 1) / cols, 1);
  for (int i = 0; i < n; ++i) {
    auto* button = new QRadioButton(QString::fromStdString(items[static_cast<size_t>(i)]), this);
    group_->addButton(button, i);
    grid->addWidget(button, i % rows, i / rows);
    items_.push_back(button);
  }
  connect(group_, &QButtonGroup::idClicked, this, [this](int) {
    if (OnClick) OnClick();
  });
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (items_.empty()) return;
  if (index < 0) {
    group_->setExclusive(false);
    for (auto* item : items_) item->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  items_[static_cast<size_t>(std::min(index, Count() - 1))]->setChecked(true);
}

QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, int min, int max) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setRange(min, max);
  return edit;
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
  return newWidth >= oldWidth && newHeight > oldHeight ? 6 : 5;
}

void SetListIndex(QComboBox* list, int index) {
  list->setCurrentIndex(std::clamp(index, 0, list->count() - 1));
}

void CenterOverMainForm(QWidget* dialog) {
  if (!fmMain) return;
  const QRect main = fmMain->frameGeometry();
  const int left = main.left() + (main.width() - dialog->width()) / 2;
  const int top = main.top() + (main.height() - dialog->height()) / 2;
  dialog->move(std::max(left, 0), std::max(top, 0));
}
