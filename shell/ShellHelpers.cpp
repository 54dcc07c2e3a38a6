/*
 * Gathers independent helpers for windows, dialogs, links and INI values. Placement at the mouse
 * goes through MoveNearCursor and KeepInsideScreen, and the dialog filter functions all rest on
 * GetFilterExtAt. Desktop access and message boxes go through the Desktop() and MessageBoxes()
 * services. The only state kept between calls is HelpFile and the application's cursor stack.
 */
#include "shell/ShellHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <cstring>

#include "base/Paths.h"
#include "base/StrUtils.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "shell/Messages.h"

// Empty until ShowHelp first fills it in; a path set earlier is kept.
std::string HelpFile;

void BeginWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Pending events are handled here, so other handlers can run before this returns.
  QApplication::processEvents();
}

// Empties the whole stack of override cursors, so one call ends several nested BeginWaitCursor
// calls.
void EndWaitCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  QApplication::processEvents();
}

void KeepInsideScreen(int& left, int& top, int width, int height, int screenWidth,
                      int screenHeight) {
  if (left < 30) left = 30;
  if (top < 30) top = 30;
  // The right and bottom limits come last and win over the left and top ones. With a screen 1024
  // wide and a control 200 wide, left 900 becomes 1024 - 30 - 200 = 794.
  if (left + width > screenWidth - 30) left = screenWidth - 30 - width;
  if (top + height > screenHeight - 30) top = screenHeight - 30 - height;
}

namespace {

void MoveNearCursor(QWidget* control, bool centred) {
  if (!control) return;
  const QPoint p = QCursor::pos();
  int left = p.x(), top = p.y();
  if (centred) {
    left -= control->width() / 2;
    top -= control->height() / 2;
  }
  const QScreen* screen = QApplication::primaryScreen();
  // Without a primary screen, 1024 by 768 is assumed.
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  KeepInsideScreen(left, top, control->width(), control->height(), size.width(), size.height());
  control->move(left, top);
}

}  // namespace

void PlaceAtCursor(QWidget* control) { MoveNearCursor(control, false); }
void CenterAtCursor(QWidget* control) { MoveNearCursor(control, true); }

void PopupAtCursor(QMenu* menu) {
  if (menu) menu->popup(QCursor::pos());
}

void FitImageInPanel(QLabel* image, QWidget* panel, int width, int height, int margin) {
  if (!image || !panel || width <= 0 || height <= 0) return;
  const QRect area = panel->contentsRect().adjusted(margin, margin, -margin, -margin);
  QRect r;
  if (width > area.width() || height > area.height()) {
    // The smaller ratio keeps the proportions and fits both sides. A 400 x 100 picture in a 100 x
    // 50 area gets the scale 0.25, so it becomes 100 x 25 and starts 12 pixels below the area's
    // top.
    const double scale = std::min(area.width() / double(width), area.height() / double(height));
    // At least one pixel remains for very long or thin pictures.
    const int w = std::max(1, int(width * scale)), h = std::max(1, int(height * scale));
    r = QRect(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
    image->setScaledContents(true);
  } else {
    r = QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2,
              width, height);
    image->setScaledContents(false);
  }
  image->setGeometry(r);
}

bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder) {
  QProcess process;
  QStringList args;
  for (const auto& a : arguments) args << QString::fromStdString(a);
  if (!folder.empty()) process.setWorkingDirectory(QString::fromStdString(folder));
  process.start(QString::fromStdString(program), args);
  if (!process.waitForStarted()) return false;
  // -1 means no time limit, so the caller is blocked until the program ends. Its exit code is not
  // looked at: true only says that it started.
  process.waitForFinished(-1);
  return true;
}

void ShowHelp() {
  if (HelpFile.empty()) HelpFile = GetProgramFolder() + "help/index.html";
  // A page that exists but cannot be opened also leads on to the next choice.
  if (FileExists(HelpFile) && Desktop().Open(HelpFile)) return;
  const std::string readme = GetProgramFolder() + "readme.txt";
  if (FileExists(readme) && Desktop().Open(readme)) return;
  MessageBoxes().Show(nullptr, "Help is not implemented",
                      QApplication::applicationDisplayName().toStdString(),
                      TMsgIcon::Information, mbOK);
}

std::string GetFilterExtAt(const std::string& filter, int n) {
  if (n <= 0) return "";
  size_t pos = 0;
  // Names and patterns alternate between bars, so pattern n follows bar 2n - 1. In
  // "PNG|*.png|BMP|*.bmp", n = 2 skips three bars and gives "bmp".
  for (int bars = 0; bars < 2 * n - 1; ++bars) {
    pos = filter.find('|', pos);
    if (pos == std::string::npos) return "";
    ++pos;
  }
  const size_t end = filter.find('|', pos);
  std::string pattern = filter.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  // Only the first "*." goes: "*.jpg;*.jpeg" gives "jpg;*.jpeg".
  if (pattern.rfind("*.", 0) == 0) pattern.erase(0, 2);
  return pattern;
}

int FindFilterByExt(const std::string& filter, const std::string& ext) {
  const std::string lower = LowerCase(ext);
  int pairs = 0;
  for (char c : filter) pairs += c == '|';
  // A filter string with n pairs has 2n - 1 bars, so three bars give two filters to try.
  for (int n = 1; n <= (pairs + 1) / 2; ++n)
    if (GetFilterExtAt(filter, n) == lower) return n;
  return 0;
}

std::string GetDialogFilterExt(const TFileDialogState& dialog) {
  // An index of zero or less counts as the first filter.
  return GetFilterExtAt(dialog.Filter, dialog.FilterIndex <= 0 ? 1 : dialog.FilterIndex);
}

std::string ApplyDialogFilterExt(const TFileDialogState& dialog) {
  std::string name = dialog.FileName;
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/pic" keeps its dot and becomes
  // "a.b/pic.png" for a png filter.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  const std::string ext = GetDialogFilterExt(dialog);
  return ext.empty() ? name : name + "." + ext;
}

void RestoreDialogPath(const std::string& iniPath, const std::string& section,
                       const std::string& key, TFileDialogState& dialog) {
  const std::string path = ReadIniString(iniPath, section, key, "");
  if (path.empty()) return;
  if (FileExists(path)) {
    dialog.FileName = path;
    return;
  }
  std::string folder = FolderWithoutSlash(path);
  // The stored path may name a file that is gone, so its parent is tried, one level up only. The
  // dialog's file name stays as it was.
  if (!DirectoryExists(folder)) {
    const size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? "" : folder.substr(0, slash);
  }
  if (!folder.empty() && DirectoryExists(folder)) QDir::setCurrent(QString::fromStdString(folder));
}

std::string UrlEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would make c >> 4 a negative index into hex. A
  // space (0x20) becomes "%20".
  for (unsigned char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string MailtoLink(const std::string& to, const std::string& cc, const std::string& bcc,
                       const std::string& subject, const std::string& body) {
  std::string link = "mailto:" + to;
  bool first = true;
  const std::pair<const char*, const std::string*> fields[] = {
      {"cc", &cc}, {"bcc", &bcc}, {"subject", &subject}, {"body", &body}};
  for (const auto& [name, value] : fields) {
    if (value->empty()) continue;
    // The first field that is not empty opens the query with "?", the later ones follow "&".
    // Subject "Hi" and body "A b" alone give "?subject=Hi&body=A%20b".
    link += first ? "?" : "&";
    link += std::string(name) + "=" + UrlEncode(*value);
    first = false;
  }
  return link;
}

void OpenMailto(const std::string& to, const std::string& cc, const std::string& bcc,
                const std::string& subject, const std::string& body) {
  Desktop().Open(MailtoLink(to, cc, bcc, subject, body));
}

void WriteIniBinary(TIniFile& ini, const std::string& section, const std::string& key, int size,
                    const void* bytes) {
  // ReadIniBinary accepts exactly two characters per byte, so the text must hold no separators.
  ini.WriteString(section, key, BytesToHex(bytes, size, '\0'));
}

bool ReadIniBinary(const TIniFile& ini, const std::string& section, const std::string& key,
                   bool zeroOnError, int size, void* bytes) {
  const std::string text = ini.ReadString(section, key, "");
  // Checked before anything is written, so text of another length leaves the caller's block alone.
  if (size <= 0 || static_cast<int>(text.size()) != 2 * size) return false;
  try {
    HexToBytes(text, bytes, size);
  } catch (const Exception&) {
    // Decoding may have stopped partway; the zeros replace whatever it had stored.
    if (zeroOnError) std::memset(bytes, 0, static_cast<size_t>(size));
    return false;
  }
  return true;
}
