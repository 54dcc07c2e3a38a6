/*
 * Keeps the program's message texts and applies a language file to them and to the widgets of open
 * windows. Built-in English texts are copied into a changeable table on first use, and a language
 * file then overwrites entries of that table. The same file holds one section per window, whose
 * lines are matched to child objects by object name to set captions, hints and list items.
 * Switching language loads the messages before it touches the windows, because the standard
 * buttons take their captions from the message table.
 */
#include "shell/Messages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <array>
#include <fstream>

#include "base/Paths.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "shell/UiServices.h"

namespace {

// Message n sits at index n - 1, and language files are matched to this order by position, so
// inserting or moving an entry shifts the ones after it. The entry count must equal MessageCount:
// with fewer, the remaining pointers would be null and could not be turned into strings.
// Placeholders such as %s and %d are stored as they are; nothing here fills them in.
const std::array<const char*, MessageCount> builtIn = {
    "None",  // 1
    "About",  // 2
    "&Delete",  // 3
    "Delete|Deletes the selection",  // 4
    "&Erase",  // 5
    "Erase|Erases the selection",  // 6
    "Cl&ear Image",  // 7
    "Clear image|Clears the image",  // 8
    "&Update",  // 9
    "&Save",  // 10
    "File not found",  // 11
    "Unknown file format",  // 12
    "Invalid file format",  // 13
    "Paints",  // 14
    "Window selection",  // 15
    "List item not selected",  // 16
    "Opacity",  // 17
    "Non-standard formats exists.",  // 18
    "Not found: %s formats.",  // 19
    "Smooth",  // 20
    "Palette",  // 21
    "Palette entry",  // 22
    "This is the last %s entry in the color palette. An icon requires at least one entry of this color. Please select another entry to edit",  // 23
    "Information",  // 24
    "Warning",  // 25
    "Error",  // 26
    "Black",  // 27
    "White",  // 28
    "Save changes in icon %s?",  // 29
    "Saving",  // 30
    "Existing file",  // 31
    "Source",  // 32
    "Canvas Size",  // 33
    "Images not found",  // 34
    "library",  // 35
    "icon",  // 36
    "Convert Image Format",  // 37
    "Format",  // 38
    "New Image Format",  // 39
    "Icon was removed from library",  // 40
    "Open and Resize Image",  // 41
    "Cannot remove the only image in the icon. You must add another image format before removing the current one",  // 42
    "Warning: You can't undo this operation",  // 43
    "Delete icon(s) from the library?",  // 44
    "New Image",  // 45
    "New Icon Library",  // 46
    "New Icon in the Library",  // 47
    "Confirmation",  // 48
    "Clear the entire image?",  // 49
    "Remove the %s image from the current icon?",  // 50
    "Select a folder",  // 51
    "Select a folder (including subfolders)",  // 52
    "Select a Language from the List",  // 53
    "File %s already exists. Overwrite?",  // 54
    "Save file",  // 55
    "Building tree for %s...",  // 56
    "%d formats",  // 57
    "Save changes in \"%s\"?",  // 58
    "Extra %d icons were saved into %d file(s) at %s%s*.icl",  // 59
    "Checking",  // 60
    "Names must be different for items %d and %d. Rename all automatically?",  // 61
    "Rename Icons",  // 62
    "New name",  // 63
    "%d duplicate items found and deleted",  // 64
    "Comparing",  // 65
    "Preparing",  // 66
    "Extracting associated icons...",  // 67
    "You can collect icons only from Windows directory in",  // 68
    "Continue?",  // 69
    "Frame %d of %d",  // 70
    "%d of %d",  // 71
    "%d formats",  // 72
    "Icons %d",  // 73
    "No icons",  // 74
    "No selection",  // 75
    "Amount %d",  // 76
    "Selected %d",  // 77
    "Can't found image in file: %s",  // 78
    "Image too large, file: %s",  // 79
    "Size must be up to",  // 80
    "Palette was modified according to picture format",  // 81
    "Too many colors",  // 82
    "Windows does not support icon formats greater then 256x256. Continue?",  // 83
    "This format already exists. Continue?",  // 84
    "File",  // 85
    "Clipboard",  // 86
    "Screen",  // 87
    "OK",  // 88
    "Cancel",  // 89
    "Apply",  // 90
    "Help",  // 91
    "It's a system folder. Customize it with other tabsheets",  // 92
    "Restart Windows?",  // 93
    "Query",  // 94
    "Invalid icon. Can not save",  // 95
    "It's strongly recommended to have backup copy for this file. The program file will be modified",  // 96
    "Can not update source file. Library structure was modified",  // 97
    "Use Save As... command",  // 98
    "Your current color resolution is less than 24-bit True Color. True Color mode is recommended",  // 99
    "Can not customize this icon under Windows XP",  // 100
    "Foreground opacity",  // 101
    "Background opacity",  // 102
    "Not Implemented",  // 103
    "Preview",  // 104
    "Picture",  // 105
    ", formats: %d",  // 106
    "Icons: %d",  // 107
    "Cursors: %d",  // 108
    "Inverted",  // 109
    "Transparent",  // 110
    "Invalid resource size",  // 111
    "Invalid image",  // 112
    "Layer",  // 113
    "Result",  // 114
    "Remove \"%s\" layer from the current image?",  // 115
    "Shift",  // 116
};

// The texts in use: the built-in ones, overlaid by whatever a language file supplied.
std::array<std::string, MessageCount> texts;
bool textsReady = false;

// Copies the built-in texts once. While textsReady is true, further calls leave loaded
// translations alone.
void EnsureTexts() {
  if (textsReady) return;
  for (int i = 0; i < MessageCount; ++i) texts[static_cast<size_t>(i)] = builtIn[static_cast<size_t>(i)];
  textsReady = true;
}

// Opens in binary and strips a trailing '\r', so files with Windows or Unix line ends read alike.
// The stripping also makes a blank line truly empty, which is what ends a window's section. A file
// that cannot be opened gives no lines.
std::vector<std::string> ReadLines(const std::string& fileName) {
  std::vector<std::string> lines;
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Keeps empty parts: "a!b!" split at "!" gives "a", "b" and "", and an empty text gives one empty
// part. The separator must not be empty, or the search would never advance.
std::vector<std::string> SplitAt(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + sep.size();
  }
}

// Splits the value at the first '|': "Erase|Erases the selection" gives the caption "Erase" and
// the rest as hint. An empty half leaves the existing text in place, so "|Hint" changes only the
// hint. Actions show the hint as a status tip, widgets as a tooltip.
void SetCaptionAndHint(QObject* o, const std::string& value) {
  const size_t bar = value.find('|');
  const QString caption = QString::fromStdString(value.substr(0, bar));
  const QString hint =
      bar == std::string::npos ? QString() : QString::fromStdString(value.substr(bar + 1));
  auto setHint = [&](auto* w) {
    if (!hint.isEmpty()) w->setToolTip(hint);
  };
  if (auto* a = qobject_cast<QAction*>(o)) {
    if (!caption.isEmpty()) a->setText(caption);
    if (!hint.isEmpty()) a->setStatusTip(hint);
  } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
    if (!caption.isEmpty()) b->setText(caption);
    setHint(b);
  } else if (auto* l = qobject_cast<QLabel*>(o)) {
    if (!caption.isEmpty()) l->setText(caption);
    setHint(l);
  } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
    if (!caption.isEmpty()) g->setTitle(caption);
    // The plain QWidget test has to come last, since buttons, labels and group boxes are widgets
    // too and would lose their captions here.
    setHint(g);
  } else if (auto* w = qobject_cast<QWidget*>(o)) {
    setHint(w);
  }
}

// Items are separated by '!', and "!||" ends the list and starts an optional caption and hint. For
// "A!B!||Cap|Hint", end is 3, the items are A and B, and "Cap|Hint" from position 6 goes to
// SetCaptionAndHint.
void SetItems(QObject* o, const std::string& value) {
  const size_t end = value.find("!||");
  const std::vector<std::string> items = SplitAt(value.substr(0, end), "!");
  if (auto* combo = qobject_cast<QComboBox*>(o)) {
    // Refilling drops the old items, and the previous selection is not restored.
    combo->clear();
    for (const auto& i : items) combo->addItem(QString::fromStdString(i));
  } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
    const auto radios = group->findChildren<QRadioButton*>();
    // Texts go to the radio buttons in findChildren order; surplus buttons keep their text and
    // surplus items are ignored.
    for (int i = 0; i < radios.size() && i < static_cast<int>(items.size()); ++i)
      radios[i]->setText(QString::fromStdString(items[static_cast<size_t>(i)]));
  }
  if (end != std::string::npos) SetCaptionAndHint(o, value.substr(end + 3));
}

}  // namespace

// Empty stands for English, in which case TranslateForm does nothing.
std::string SelectedLanguage;

// Numbers start at 1; one outside the range gives an empty text. The reference points into the
// table, so its text changes when another language is loaded.
const std::string& Msg(int n) {
  static const std::string empty;
  EnsureTexts();
  if (n < 1 || n > MessageCount) return empty;
  return texts[static_cast<size_t>(n - 1)];
}

// Clearing the flag first is what makes EnsureTexts copy the built-in texts again. Windows already
// translated are not touched.
void ResetMessages() {
  textsReady = false;
  SelectedLanguage.clear();
  EnsureTexts();
}

std::string LanguageFilePath(const std::string& name) {
  return GetProgramFolder() + "Language/" + name + ".lng";
}

// An empty name means English. If the language file does not exist, the current language stays
// fully in effect.
void SetLanguage(const std::string& name) {
  const std::string language = name.empty() ? "english" : name;
  const std::string file = LanguageFilePath(language);
  if (!FileExists(file)) return;
  SelectedLanguage = language == "english" ? "" : language;
  LoadMessages(file);
  // Reaches only the top-level windows that exist now; one created later needs its own
  // TranslateForm call.
  for (QWidget* w : QApplication::topLevelWidgets()) TranslateFormFromFile(file, w);
}

void TranslateForm(QWidget* form) {
  if (SelectedLanguage.empty()) return;
  const std::string file = LanguageFilePath(SelectedLanguage);
  if (FileExists(file)) TranslateFormFromFile(file, form);
}

// Returns the text after the first '=' when the key is all digits, otherwise oldText. "12=a=b"
// gives "a=b", and "12=" gives an empty text. The number is checked for form only, not returned or
// compared.
std::string ReadMessageLine(const std::string& line, const std::string& oldText) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return oldText;
  const std::string number = Trim(line.substr(0, eq));
  if (number.empty()) return oldText;
  for (char c : number)
    if (c < '0' || c > '9') return oldText;
  return line.substr(eq + 1);
}

void LoadMessages(const std::string& fileName) {
  // Must come before loading: otherwise the first Msg call would copy the built-in texts over the
  // loaded ones.
  EnsureTexts();
  const std::vector<std::string> lines = ReadLines(fileName);
  size_t i = 0;
  while (i < lines.size() && LowerCase(Trim(lines[i])) != "[messages]") ++i;
  if (i == lines.size()) return;
  ++i;
  // Position decides the slot: the third line after the header fills message 3, whatever number it
  // carries. A blank or malformed line therefore still uses up a slot, whose text stays unchanged.
  for (int n = 0; n < MessageCount && i < lines.size(); ++n, ++i)
    texts[static_cast<size_t>(n)] = ReadMessageLine(lines[i], texts[static_cast<size_t>(n)]);
}

void TranslateFormFromFile(const std::string& fileName, QWidget* form) {
  if (!form) return;
  const std::string header = "[" + LowerCase(form->objectName().toStdString()) + "]";
  const std::vector<std::string> lines = ReadLines(fileName);
  size_t i = 0;
  while (i < lines.size() && LowerCase(Trim(lines[i])) != header) ++i;
  std::vector<std::string> named;
  // Steps past the header and stops at the first empty line. If the header was not found, i is
  // already at the end, so the loop is skipped and only the standard buttons below are set.
  for (++i; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& line = lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = LowerCase(Trim(line.substr(0, eq)));
    const std::string value = line.substr(eq + 1);
    // Any key beginning with "caption" sets the window title and is not looked up among the child
    // objects.
    if (name.rfind("caption", 0) == 0) {
      form->setWindowTitle(QString::fromStdString(value));
      continue;
    }
    named.push_back(name);
    for (QObject* o : form->findChildren<QObject*>()) {
      if (LowerCase(o->objectName().toStdString()) != name) continue;
      // A combo box value is always a list; for other objects the "!||" marker tells a list from a
      // caption.
      if (qobject_cast<QComboBox*>(o) || value.find("!||") != std::string::npos) SetItems(o, value);
      else SetCaptionAndHint(o, value);
    }
  }
  const std::pair<const char*, int> buttons[] = {
      {"btok", sOK}, {"btcancel", sCancel}, {"bthelp", sHelp}, {"btapply", sApply}};
  for (const auto& [name, message] : buttons) {
    // A button named in the window's section keeps the text given there; the others get the shared
    // message text.
    if (std::find(named.begin(), named.end(), name) != named.end()) continue;
    for (auto* b : form->findChildren<QAbstractButton*>())
      if (LowerCase(b->objectName().toStdString()) == name)
        b->setText(QString::fromStdString(Msg(message)));
  }
}

// The title comes from the message table, so it follows the chosen language.
int ShowWarningBox(const std::string& text, int buttons) {
  return MessageBoxes().Show(nullptr, text, Msg(sWarning), TMsgIcon::Warning, buttons);
}
