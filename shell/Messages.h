// The texts that code shows, in the order of a language file's message lines, and the
// language-file machinery. No language is selected unless SetLanguage is called.
#pragma once

#include <string>

class QWidget;

inline constexpr int MessageCount = 116;

// Message n (1-based) of the table; the empty text outside it.
const std::string& Msg(int n);

// Numbers of the messages the shell uses by name.
enum TMessageNumber {
  sNone = 1, sErase = 5, sEraseHint = 6, sClearImage = 7, sClearImageHint = 8, sSave = 10,
  sFileNotFound = 11, sUnknownFileFormat = 12, sPaints = 14, sWindowSelection = 15,
  sListItemNotSelected = 16, sInformation = 24, sWarning = 25, sError = 26,
  sConfirmation = 48, sOK = 88, sCancel = 89, sApply = 90, sHelp = 91,
  sTrueColorRecommended = 99, sNotImplemented = 103, sInverted = 109, sTransparent = 110,
};

// The current language name; empty means the built-in English texts.
extern std::string SelectedLanguage;

// The language file of a name: "<program folder>/Language/<name>.lng".
std::string LanguageFilePath(const std::string& name);
// "" means "english". When that language's file exists it becomes the selected language, its
// messages are loaded and the open forms are translated; otherwise nothing changes.
void SetLanguage(const std::string& name);
// Translates a new form from the selected language file; nothing while none is selected.
void TranslateForm(QWidget* form);
// Reads the "[Messages]" section of a language file: one message per line, in table order.
void LoadMessages(const std::string& fileName);
// One message line: the text after "=" when the part before it is a decimal number and "="
// is not the first character, else the old text.
std::string ReadMessageLine(const std::string& line, const std::string& oldText);
// Sets the captions and hints of a form from its section ("[" + object name + "]").
void TranslateFormFromFile(const std::string& fileName, QWidget* form);
// Restores the built-in texts (tests).
void ResetMessages();

// A message box without owner, captioned "Warning", with the warning icon and the buttons.
int ShowWarningBox(const std::string& text, int buttons);
