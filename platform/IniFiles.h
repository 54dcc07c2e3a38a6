// INI files with private-profile semantics: every call reads the file, every write goes
// straight through to it. Section and key names compare case-insensitively (ASCII); values
// are byte strings, trimmed of surrounding blanks and of one pair of enclosing double quotes
// when read. Comment lines (";") and lines the reader does not understand are kept on rewrite.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Classes.h"

class TIniText;

class TIniFile : public TObject {
public:
  explicit TIniFile(std::string fileName);
  ~TIniFile() override;

  // Between BeginUpdate and the matching EndUpdate, reads and writes go to a copy of the file
  // held in memory, which EndUpdate writes once (raising as a write would, the file left as it
  // was). Saves a replacement of the whole file per key when many keys are written together.
  void BeginUpdate();
  void EndUpdate();

  const std::string& FileName() const { return fileName_; }

  // The default when the file, the section or the key is missing; a present empty value is "".
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) const;
  // Creates the file and the section as needed; the file's folder must exist. Raises
  // EIniFileException "Unable to write to %s" when the file cannot be written or the names
  // cannot be stored (an empty key, "=" in a key, "]" in a section, line breaks). Line breaks
  // in the value are written as blanks.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);

  // Decimal, or hexadecimal after "$" or "0x"; anything else gives the default.
  int32_t ReadInteger(const std::string& section, const std::string& ident,
                      int32_t defaultValue) const;
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  // True for any non-zero number; written as "1" or "0".
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;
  void WriteBool(const std::string& section, const std::string& ident, bool value);

  // The key names of a section, in file order.
  void ReadSection(const std::string& section, TStrings& strings) const;
  // The section names of the file, in file order.
  void ReadSections(TStrings& strings) const;
  // "name=value" for every key of a section, with the values as ReadString gives them.
  void ReadSectionValues(const std::string& section, TStrings& strings) const;

  // Removes the section with all its lines; nothing happens when it is missing.
  void EraseSection(const std::string& section);
  // Removes one key; nothing happens when it is missing.
  void DeleteKey(const std::string& section, const std::string& ident);

  // A section counts from its header line, also without keys.
  // A section counts from its header line, also without keys.
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;

  const char* ClassName() const override { return "TIniFile"; }

private:
  struct TPending;
  const TIniText& ReadText(TIniText& local) const;
  TIniText& ChangeText(TIniText& local) const;
  void WriteText(const TIniText& text);
  std::string fileName_;
  std::unique_ptr<TPending> pending_;
};

// File helpers shared by the INI files and the registry store.
enum class TFileLoadResult { Missing, Loaded, Failed };
// Reads a whole regular file of at most maxSize bytes. Missing when there is no such file;
// Failed when it cannot be read, is not a regular file or is larger than maxSize.
TFileLoadResult LoadWholeFile(const std::string& path, int64_t maxSize, std::string& bytes);
