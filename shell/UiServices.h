// The seams between the shell and the desktop: message boxes, modal dialogs, file dialogs and
// the desktop's handler for files and web addresses. Tests install their own answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

enum class TMsgIcon { None, Error, Warning, Information, Question };

// Button flags and results.
inline constexpr int mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8;
inline constexpr int idOK = 1, idCancel = 2, idYes = 6, idNo = 7;

class IMessageBoxes {
public:
  virtual ~IMessageBoxes() = default;
  virtual int Show(QWidget* owner, const std::string& text, const std::string& caption,
                   TMsgIcon icon, int buttons) = 0;
};

class IDesktop {
public:
  virtual ~IDesktop() = default;
  // Opens a local file or a web address with the desktop's handler.
  virtual bool Open(const std::string& target) = 0;
};

// What a file dialog starts with and gives back. Filter is "desc|patterns|desc|patterns";
// FilterIndex is 1-based (0 means the first).
struct TFileDialogState {
  std::string Title;
  std::string Filter;
  int FilterIndex = 1;
  std::string FileName;
  std::string InitialDir;
  std::vector<std::string> Files;
};

// nullptr restores the desktop's own.
void SetMessageBoxes(IMessageBoxes* boxes);
IMessageBoxes& MessageBoxes();
void SetDesktop(IDesktop* desktop);
IDesktop& Desktop();

// Runs a modal dialog and returns its result (QDialog::Accepted or Rejected).
using TDialogRunner = std::function<int(QDialog&)>;
void SetDialogRunner(TDialogRunner runner);
int RunDialog(QDialog& dialog);

// Runs an open dialog for one existing file; true with FileName and Files set on OK.
using TOpenDialogRunner = std::function<bool(QWidget*, TFileDialogState&)>;
void SetOpenDialogRunner(TOpenDialogRunner runner);
bool RunOpenDialog(QWidget* owner, TFileDialogState& state);

// Runs a save dialog; true with FileName and FilterIndex set on OK.
using TSaveDialogRunner = std::function<bool(QWidget*, TFileDialogState&)>;
void SetSaveDialogRunner(TSaveDialogRunner runner);
bool RunSaveDialog(QWidget* owner, TFileDialogState& state);

// Whether a test installed its open or save dialog runner.
bool HasOpenDialogRunner();
bool HasSaveDialogRunner();

// Asks for a folder (new folders may be made); true with folder set on OK.
using TFolderDialogRunner = std::function<bool(QWidget*, std::string& folder)>;
void SetFolderDialogRunner(TFolderDialogRunner runner);
bool RunFolderDialog(QWidget* owner, std::string& folder);

// The desktop file dialog's name filters for a "desc|patterns" filter string.
std::vector<std::string> QtNameFilters(const std::string& filter);
