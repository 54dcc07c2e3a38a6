/*
 * Gives the shell one way to show message boxes, run modal and file dialogs, and open files or web
 * addresses, with Qt doing the work unless a replacement is installed. The replacements live in
 * file-level variables that are looked up at call time, so a new one counts from the next call and
 * an empty one brings Qt back. File dialogs work on a TFileDialogState: its filter string becomes
 * Qt name filters, the dialog runs, and an accepted choice is written back with a 1-based filter
 * index. A cancelled Qt dialog leaves the caller's values untouched.
 */
#include "shell/UiServices.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "platform/SysUtils.h"

namespace {

class TQtMessageBoxes : public IMessageBoxes {
public:
  // Translates the flags to Qt buttons and the pressed button back to an id. Any result other than
  // OK, Yes or No is reported as idCancel.
  int Show(QWidget* owner, const std::string& text, const std::string& caption, TMsgIcon icon,
           int buttons) override {
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
      case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
      case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
      case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
      case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
      case TMsgIcon::None: break;
    }
    QMessageBox::StandardButtons set;
    if (buttons & mbOK) set |= QMessageBox::Ok;
    if (buttons & mbCancel) set |= QMessageBox::Cancel;
    if (buttons & mbYes) set |= QMessageBox::Yes;
    if (buttons & mbNo) set |= QMessageBox::No;
    // A mask with none of the four known flags, such as 0, still gets an OK button.
    if (!set) set = QMessageBox::Ok;
    box.setStandardButtons(set);
    switch (box.exec()) {
      case QMessageBox::Ok: return idOK;
      case QMessageBox::Yes: return idYes;
      case QMessageBox::No: return idNo;
      default: return idCancel;
    }
  }
};

class TQtDesktop : public IDesktop {
public:
  bool Open(const std::string& target) override {
    const QString t = QString::fromStdString(target);
    // Text with "://" or a leading "mailto:" is taken as a URL. Anything else is a path, so
    // "/tmp/a.png" becomes a file URL; parsed directly it would have no scheme.
    const QUrl url = t.contains("://") || t.startsWith("mailto:") ? QUrl(t)
                                                                  : QUrl::fromLocalFile(t);
    return QDesktopServices::openUrl(url);
  }
};

TQtMessageBoxes qtBoxes;
TQtDesktop qtDesktop;
// Neither pointer owns its object: whoever installs one must keep it alive until it is replaced or
// reset to nullptr.
IMessageBoxes* boxes = nullptr;
IDesktop* desktop = nullptr;
TDialogRunner dialogRunner;
TOpenDialogRunner openRunner;
TSaveDialogRunner saveRunner;
TFolderDialogRunner folderRunner;

}  // namespace

void SetMessageBoxes(IMessageBoxes* b) { boxes = b; }
IMessageBoxes& MessageBoxes() { return boxes ? *boxes : qtBoxes; }
void SetDesktop(IDesktop* d) { desktop = d; }
IDesktop& Desktop() { return desktop ? *desktop : qtDesktop; }

void SetDialogRunner(TDialogRunner runner) { dialogRunner = std::move(runner); }
int RunDialog(QDialog& dialog) { return dialogRunner ? dialogRunner(dialog) : dialog.exec(); }

void SetOpenDialogRunner(TOpenDialogRunner runner) { openRunner = std::move(runner); }
void SetSaveDialogRunner(TSaveDialogRunner runner) { saveRunner = std::move(runner); }
void SetFolderDialogRunner(TFolderDialogRunner runner) { folderRunner = std::move(runner); }
bool HasOpenDialogRunner() { return static_cast<bool>(openRunner); }
bool HasSaveDialogRunner() { return static_cast<bool>(saveRunner); }

// Splits at the bars, then joins each description with its patterns: "JPEG|*.jpg;*.jpeg" gives
// "JPEG (*.jpg *.JPG *.jpeg *.JPEG)". An empty filter gives an empty list.
std::vector<std::string> QtNameFilters(const std::string& filter) {
  std::vector<std::string> parts, out;
  size_t start = 0;
  // The test includes the end position, so a trailing bar yields an empty last part instead of
  // losing it.
  while (start <= filter.size()) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Parts are taken in pairs; a last description without patterns is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    // Patterns are matched without regard to case, as on the desktops the filters come from.
    std::string both;
    size_t p = 0;
    while (p < patterns.size()) {
      size_t q = patterns.find(' ', p);
      const std::string one = patterns.substr(p, q == std::string::npos ? std::string::npos : q - p);
      if (!one.empty()) {
        both += one + " ";
        const std::string upper = UpperCase(one);
        // The upper-case form is added only when it differs, so "*.*" appears once.
        if (upper != one) both += upper + " ";
      }
      if (q == std::string::npos) break;
      p = q + 1;
    }
    out.push_back(parts[i] + " (" + Trim(both) + ")");
  }
  return out;
}

namespace {

// The filters, the chosen one, the folder and the file name of the state; the filters back.
QStringList PrepareFileDialog(QFileDialog& dialog, const TFileDialogState& state) {
  QStringList filters;
  for (const auto& f : QtNameFilters(state.Filter)) filters << QString::fromStdString(f);
  dialog.setNameFilters(filters);
  // Zero and negative indexes mean the first filter. An index beyond the list selects nothing, and
  // the test below also covers an empty list.
  const int index = state.FilterIndex <= 0 ? 1 : state.FilterIndex;
  if (index <= filters.size()) dialog.selectNameFilter(filters[index - 1]);
  if (!state.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(state.InitialDir));
  if (!state.FileName.empty()) dialog.selectFile(QString::fromStdString(state.FileName));
  // The callers look up the selected filter text in this list to get its index back.
  return filters;
}

}  // namespace

bool RunOpenDialog(QWidget* owner, TFileDialogState& state) {
  if (openRunner) return openRunner(owner, state);
  QFileDialog dialog(owner, QString::fromStdString(state.Title));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QStringList filters = PrepareFileDialog(dialog, state);
  if (dialog.exec() != QDialog::Accepted) return false;
  state.Files.clear();
  for (const QString& f : dialog.selectedFiles()) state.Files.push_back(f.toStdString());
  if (state.Files.empty()) return false;
  state.FileName = state.Files.front();
  // The third filter is found at 2 and stored as 3. If the text is not found, -1 becomes 0, which
  // PrepareFileDialog reads as the first filter.
  state.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

bool RunSaveDialog(QWidget* owner, TFileDialogState& state) {
  if (saveRunner) return saveRunner(owner, state);
  QFileDialog dialog(owner, QString::fromStdString(state.Title));
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // With this option off, Qt asks before an existing file is chosen for overwriting.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  const QStringList filters = PrepareFileDialog(dialog, state);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  state.FileName = dialog.selectedFiles().front().toStdString();
  state.Files = {state.FileName};
  state.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

bool RunFolderDialog(QWidget* owner, std::string& folder) {
  if (folderRunner) return folderRunner(owner, folder);
  const QString chosen = QFileDialog::getExistingDirectory(owner, QString(),
                                                           QString::fromStdString(folder));
  // Qt returns an empty string on cancel, and folder then keeps its old value.
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}
