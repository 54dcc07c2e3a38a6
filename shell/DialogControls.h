// Pieces the size and new-image dialogs share: a captioned radio group chosen by index, spin
// edits, the resample filter list with its "Auto" rule, centring over the main window and the
// config-index rule of lists.
#pragma once

#include <QGroupBox>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

class TRadioGroup : public QGroupBox {
public:
  TRadioGroup(const std::string& caption, const std::vector<std::string>& items,
              QWidget* parent, int columns = 1);

  int Count() const { return static_cast<int>(items_.size()); }
  QRadioButton* Item(int index) const { return items_.at(static_cast<size_t>(index)); }
  // -1 when no item is chosen.
  int ItemIndex() const;
  // An index past the end chooses the last item, a negative one none. OnClick is not run.
  void SetItemIndex(int index);

  // Run when the user (or a click() call) chooses another item.
  std::function<void()> OnClick;

private:
  QButtonGroup* group_;
  std::vector<QRadioButton*> items_;
  bool setting_ = false;
};

// A spin edit of the range named for its accelerator label.
QSpinBox* MakeSpinEdit(QWidget* parent, const char* name, int min, int max);

// "&Square", then "&Width" and "&Height" with their spin edits (1 to max), in a grid.
QGridLayout* MakeSizeEdits(QWidget* parent, int max, QCheckBox*& square, QLabel*& lbWidth,
                           QSpinBox*& edWidth, QLabel*& lbHeight, QSpinBox*& edHeight);

// "OK" (the default button) accepts, "Cancel" rejects.
void MakeOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

// The list "None" .. "Linear" of the resample filters, then "Auto".
QComboBox* MakeResampleList(QWidget* parent);
inline constexpr int ResampleAutoIndex = 9;
// The list's choice as a filter number; "Auto" gives Mitchell (6) when the new width is at least
// the old one and the new height larger than the old one, else Lanczos3 (5).
int ResolveResampleFilter(int index, int oldWidth, int oldHeight, int newWidth, int newHeight);

// A list index read from the settings: past the end the last item, below 0 the first.
void SetListIndex(QComboBox* list, int index);

// The dialog centred over the main window, left and top not below 0; nothing without one.
void CenterOverMainForm(QWidget* dialog);
