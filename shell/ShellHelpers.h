// Small helpers around windows and the desktop: the wait cursor, placing windows at the
// mouse, fitting a picture, running a program, the help launcher, dialog filter strings,
// restoring a dialog's last file, "mailto:" links and byte blocks as hex text in INI files.
#pragma once

#include <string>
#include <vector>

#include "shell/UiServices.h"

class QLabel;
class QMenu;
class QWidget;
class TIniFile;

void BeginWaitCursor();
void EndWaitCursor();
// Top-left at the mouse, then kept 30 pixels inside the screen (left and top first).
void PlaceAtCursor(QWidget* control);
// Centred on the mouse, then kept inside as PlaceAtCursor.
void CenterAtCursor(QWidget* control);
void PopupAtCursor(QMenu* menu);
// The position rule of PlaceAtCursor for a control of the size at the point on the screen.
void KeepInsideScreen(int& left, int& top, int width, int height, int screenWidth,
                      int screenHeight);
// The picture of the size fitted (when larger) or centred in the panel shrunk by margin.
void FitImageInPanel(QLabel* image, QWidget* panel, int width, int height, int margin);
// Starts the program with its arguments (never through a shell), the folder as working
// folder when given, and waits for it to end. False when it cannot be started.
bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder);

// The help page of the program ("help/index.html" in the program folder).
extern std::string HelpFile;
// Opens the help page; without it "readme.txt" of the program folder; without that a box
// "Help is not implemented".
void ShowHelp();

// The extension of filter n (1-based) of a filter string: the text after the pattern's
// leading "*." up to the next "|"; "" for n <= 0 or a missing filter.
std::string GetFilterExtAt(const std::string& filter, int n);
// The first filter whose whole extension text equals ext in lower case; 0 when none.
int FindFilterByExt(const std::string& filter, const std::string& ext);
std::string GetDialogFilterExt(const TFileDialogState& dialog);
// The dialog's file name with its extension changed to that of the chosen filter.
std::string ApplyDialogFilterExt(const TFileDialogState& dialog);
// Sets the dialog's file name to the stored path when that file exists; otherwise the stored
// path's folder (or its parent) becomes the current folder when it exists.
void RestoreDialogPath(const std::string& iniPath, const std::string& section,
                       const std::string& key, TFileDialogState& dialog);

// 0-9, A-Z and a-z kept, every other byte as "%XX".
std::string UrlEncode(const std::string& text);
std::string MailtoLink(const std::string& to, const std::string& cc, const std::string& bcc,
                       const std::string& subject, const std::string& body);
void OpenMailto(const std::string& to, const std::string& cc, const std::string& bcc,
                const std::string& subject, const std::string& body);

void WriteIniBinary(TIniFile& ini, const std::string& section, const std::string& key, int size,
                    const void* bytes);
// False, with the block untouched, unless the value has exactly 2 * size characters; false
// (and zeros when zeroOnError) when they are not hex digits.
bool ReadIniBinary(const TIniFile& ini, const std::string& section, const std::string& key,
                   bool zeroOnError, int size, void* bytes);
