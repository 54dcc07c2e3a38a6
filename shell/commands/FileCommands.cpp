// File commands and every way a file is opened: File > Open, the command line, drops and the
// recent-files entries.
#include "shell/commands/FileCommands.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <algorithm>
#include <cstring>
#include <QUrl>

#include "canvas/qiclopd.h"
#include "base/Paths.h"
#include "document/FileKind.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "shell/Childwin.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"
#include "shell/dmu.h"
#include "shell/qerrList.h"
#include "shell/qmenureop.h"
#include "shell/unewimagesize.h"

// Descriptions and patterns alternate between the bars. Only the patterns select files: the first
// entry also matches *.tga and *.tiff, which its description does not list.
const char* const OpenImageFilter =
    "Images (*.bmp;*.jpeg;*.png;*.psd;*.wbmp;*.gif;*.xpm)|*.jpg;*.jpeg;*.bmp;*.png;*.wbmp;*.psd;"
    "*.pdd;*.gif;*.xpm;*.xbm;*.wmf;*.emf;*.tga;*.tif;*.tiff|Windows bitmaps (*.bmp)|*.bmp|GIF "
    "images (*.gif)|*.gif|JPEG images (*.jpg)|*.jpg;*.jpeg|Photoshop images (*.psd;*.pdd)|*.psd;"
    "*.pdd|PNG images (*.png)|*.png|Targa images (*.tga)|*.tga|TIFF images (*.tif;*.tiff)|*.tif;"
    "*.tiff|Metafiles (*.wmf;*.emf)|*.wmf;*.emf|WAP bitmaps (*.wbmp)|*.wbmp|All files(*.*)|*.*";

namespace {

// Creates the empty window that OpenFile loads into; while it is unset, OpenFile throws for any
// file not already open.
TIconWindowFactory iconWindowFactory;
TFileKindDetector fileKindDetector;

// Keeps the trailing slash: "/home/a/b.ico" gives "/home/a/", and a bare name gives an empty
// string.
std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Removes a window whose load failed. It asks IsLive first, because the window may already be gone
// by then and must not be deleted twice.
void CloseQuietly(TfmChildAbstract* doc) {
  if (!TfmChildAbstract::IsLive(doc)) return;
  doc->hide();
  delete doc;
}

}  // namespace

void SetIconWindowFactory(TIconWindowFactory factory) { iconWindowFactory = std::move(factory); }
void SetFileKindDetector(TFileKindDetector detector) { fileKindDetector = std::move(detector); }

bool IsAcceptedFileKind(int kind) {
  // 25 is the four-component JPEG, which the image window reads like kind 5. Icons, cursors,
  // animated cursors and layered projects open too: this is an icon editor, and the image
  // window reads them all.
  switch (kind) {
    // fkUnknown is let through as well: the loader then decides and can refuse the file with
    // status 2.
    case fkUnknown: case fkIcon: case fkAniCursor: case 5: case fkBmp: case 7: case fkPng: case 9:
    case 12: case fkIconProject: case 15: case 16: case 25:
      return true;
    default:
      return false;
  }
}

// Returns the document that shows the file, whether newly loaded or already open. A null result
// means the load ended with status 1, which is not reported as an error; failures are thrown with
// the path in the text.
TfmChildAbstract* TfmMain::OpenFile(const std::string& path) {
  if (!FileExists(path)) throw Exception(Msg(sFileNotFound) + ": " + path);
  for (int i = 0; i < DocumentCount(); ++i) {
    TfmChildAbstract* doc = DocumentOfTab(i);
    if (doc && doc->FileName == path) {
      // pcChange is called directly because selecting a tab that is already current would not
      // signal a change.
      pc->setCurrentIndex(i);
      pcChange();
      return doc;
    }
  }
  int kind = 0, sub = 0;
  if (fileKindDetector) fileKindDetector(path, kind, sub);
  else DetectFileKind(path, kind, sub);
  if (!IsAcceptedFileKind(kind)) throw Exception(Msg(sUnknownFileFormat) + ": " + path);
  if (!iconWindowFactory) throw Exception(Msg(sNotImplemented) + ": " + path);
  TfmChildAbstract* doc = nullptr;
  int status = 0;
  try {
    doc = iconWindowFactory();
    if (!doc) throw Exception(Msg(sNotImplemented) + ": " + path);
    // This comes before the load, so the file is remembered even if loading then fails. Files of
    // unknown kind are left out.
    if (kind != fkUnknown && dm) dm->RememberOpenedFile(path);
    doc->LoadFromFile(path, kind, sub, status);
  } catch (...) {
    // The half-loaded window is removed before the original exception goes on to the caller.
    CloseQuietly(doc);
    throw;
  }
  if (status == 1) {
    CloseQuietly(doc);
    return nullptr;
  }
  if (status == 2) {
    CloseQuietly(doc);
    throw Exception(Msg(sUnknownFileFormat) + ": " + path);
  }
  // The window is shown only after a successful load, so a refused file does not appear as a
  // document.
  doc->ShowDocument();
  MarkMainForUpdate();
  return doc;
}

void TfmMain::ShowOpenFailures(const std::vector<std::string>& messages) {
  if (messages.size() == 1)
    MessageBoxes().Show(this, messages.front(), Msg(sError), TMsgIcon::Error, mbOK);
  else if (messages.size() > 1)
    ShowErrorList(messages);
}

void TfmMain::aFileOpenExecute() {
  // Each batch asks the size question afresh.
  SizeAnswer.Clear();
  TOpenIcoDialog& dialog = *dm->OpenImageDialog;
  dialog.Filter = OpenImageFilter;
  std::vector<std::string> files;
  if (!RunFileDialog(dialog, false, &files)) return;
  Cfg().LastOpen = dialog.DialogFile;
  std::vector<std::string> messages;
  for (const std::string& file : files) {
    // Each file has its own try block, so one bad file does not stop the rest of the batch.
    try {
      OpenFile(file);
    } catch (const std::exception& e) {
      messages.push_back(e.what());
    }
  }
  // Clearing again keeps this batch's answer from reaching a later drop or command line.
  SizeAnswer.Clear();
  ShowOpenFailures(messages);
}

// Slot 0 of the attempts is the joined text and the single arguments follow. "my" and "icon.ico"
// are tried as "my icon.ico", then, if that fails, as "my" and "icon.ico". Returns the number of
// files opened.
int TfmMain::OpenCommandLineFiles(const std::vector<std::string>& arguments) {
  std::vector<std::string> attempts;
  std::string joined;
  for (const auto& a : arguments) joined += (joined.empty() ? "" : " ") + a;
  // Arguments arrive split here: the joined form is tried only when some argument alone is
  // no file, so that files "a", "b" and "a b" open as the user named them.
  const bool allExist = !arguments.empty() && std::all_of(arguments.begin(), arguments.end(),
      [](const std::string& a) { return FileExists(a); });
  // When the joined form is not wanted, slot 0 stays as an empty string, so that index 0 keeps its
  // special meaning in the loop.
  attempts.push_back(arguments.size() > 1 && allExist ? "" : joined);
  attempts.insert(attempts.end(), arguments.begin(), arguments.end());

  int opened = 0;
  std::vector<std::string> messages;
  std::string last;
  for (size_t i = 0; i < attempts.size(); ++i) {
    std::string path = attempts[i];
    if (Trim(path).empty()) continue;
    // A name without a slash is taken from the current folder.
    if (path.find('/') == std::string::npos) path = AddBackslash(GetCurrentDir()) + path;
    last = path;
    try {
      if (OpenFile(path)) ++opened;
      // The joined form did not throw, so its pieces must not be tried as files of their own.
      if (i == 0) break;
    } catch (const std::exception& e) {
      // A failed joined attempt stays silent because the pieces come next. A single argument is
      // therefore tried twice, and the second failure is the one reported.
      if (i > 0) messages.push_back(e.what());
    }
  }
  if (!messages.empty()) ShowErrorList(messages);
  // This is the last path attempted, whether or not it opened, and it is remembered only if its
  // folder exists.
  if (!last.empty() && dm) {
    const std::string folder = FolderPart(last);
    if (DirectoryExists(folder)) dm->RememberLastOpened(last, folder);
  }
  return opened;
}

void TfmMain::OpenDroppedFiles(const std::vector<std::string>& paths) {
  // A drop of more than three files, or one with a folder in it, is ignored as a whole and without
  // a message.
  if (paths.size() > 3) return;
  for (const auto& p : paths)
    if (DirectoryExists(p)) return;
  std::vector<std::string> messages;
  for (const auto& p : paths) {
    try {
      OpenFile(p);
    } catch (const std::exception& e) {
      messages.push_back(e.what());
    }
  }
  ShowOpenFailures(messages);
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  OpenDroppedFiles(paths);
}

// An entry is a path that may carry a marker telling how it was imported. "/a/strip.png /Import as
// library" is reduced to "/a/strip.png" before its kind is checked.
void TfmMain::OpenRecentItem(QAction* item) {
  std::string entry = RecentFiles ? RecentFiles->GetFileForItem(item) : "";
  if (entry.empty()) return;
  auto has = [&](const char* marker) { return entry.find(marker) != std::string::npos; };
  auto withoutMarker = [&](const char* marker) {
    std::string path = entry;
    const size_t at = path.find(marker);
    // Call this only after has() found the marker; otherwise the position is npos and erase
    // throws.
    path.erase(at, std::strlen(marker));
    return path;
  };
  auto bitmapOrPng = [&](const std::string& path) {
    int kind = 0, sub = 0;
    if (fileKindDetector) fileKindDetector(path, kind, sub);
    else DetectFileKind(path, kind, sub);
    return kind == fkBmp || kind == fkPng;
  };
  if (has(" /Import as cursor")) return;
  if (has(" /Import as icon")) {
    ImportAsIcon(entry);
    return;
  }
  for (const char* marker : {" /Import as library", " /Import as imagelist"}) {
    if (!has(marker)) continue;
    const std::string path = withoutMarker(marker);
    if (!bitmapOrPng(path)) OpenFile(path);
    return;
  }
  if (has(" /Import as ani")) return;
  OpenFile(entry);
}

void TfmMain::ImportAsIcon(const std::string&) {
  // Importing an image strip comes with the image document window.
}

void TfmMain::aFileCloseExecute() {
  if (CurrentDocument) CurrentDocument->CloseDocument();
}

void TfmMain::aFileExitExecute() { close(); }
