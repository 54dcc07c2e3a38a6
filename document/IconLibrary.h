// Icon libraries: the group icons of 32-bit (PE) and 16-bit (NE) executables and libraries,
// read into a list of named icons; a byte scan recovers icons from damaged 16-bit files. The
// named-icon list is also the frame list of animated cursors and a component-stream property.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/AdvancedIcon.h"
#include "platform/Classes.h"
#include "platform/FileMapping.h"
#include "platform/Filer.h"
#include "platform/IconHandle.h"

MORVELL_EXCEPTION(EICLReadError, Exception)

// Names with owned icons; clearing or deleting entries frees the icons.
class TIconList : public TStringList {
public:
  TIconList() = default;
  ~TIconList() override { TIconList::Clear(); }
  TIconList(const TIconList&) = delete;
  TIconList& operator=(const TIconList&) = delete;

  // Nothing without Icon; an empty name becomes "Icon N" (N = count + 1). Takes the icon.
  void AddIcon(const std::string& Name, std::unique_ptr<TAdvancedIcon> Icon);
  TAdvancedIcon* GetIcon(int Index) const;
  // The entry's icon handed to the caller; the entry is removed.
  std::unique_ptr<TAdvancedIcon> ExtractIcon(int Index);
  void Clear() override;
  void Delete(int Index) override;
  // "ICONS": 0, 1, the count, per entry the name and its images, then 0.
  void DefineProperties(TFiler& Filer) override;
  const char* ClassName() const override { return "TIconList"; }
};

// A component holding one icon list, stored as its property "IconList.ICONS".
class TIconListHolder : public TComponent {
public:
  TIconList IconList;
  void DefineProperties(TFiler& Filer) override;
  const char* ClassName() const override { return "TIconListHolder"; }
};
void RegisterIconListHolder();

class TIconLibrary : public TObject {
public:
  TIconLibrary() = default;
  // Reads every group icon of an executable or library into Icons; files that are not
  // executables give an empty list.
  void LoadFromFile(const std::string& FileName);
  TAdvancedIcon* GetIcon(int Index) const { return Icons.GetIcon(Index); }
  const char* ClassName() const override { return "TIconLibrary"; }

  std::string FileName;
  bool IsLibrary = false;
  bool IsPE = false;
  int32_t IconCount = 0;
  TIconList Icons;
};

// True when the file starts with "MZ" and the word at the offset stored at 60 is "PE" or "NE".
bool IsExecutableFile(const std::string& FileName, bool& IsPE);
// A copy of the handle of library icon Index's image best fitting Size x Size at Bpp; 0 when
// Index is not below the icon count or there is no such image.
HICON ExtractLibraryIcon(const std::string& FileName, int Index, int Size, int Bpp);

// The icon readers of 16-bit libraries.
class TICLReader : public TObject {
public:
  explicit TICLReader(std::string FileName) : FileName(std::move(FileName)) {}
  // Icons receives the group icons with their names; false when reading failed.
  virtual bool ReadIcons(TIconList& Icons) = 0;
  virtual bool ReadNames() = 0;
  std::string FileName;
  TStringList Names;
};

class T16BitReader : public TICLReader {
public:
  explicit T16BitReader(std::string FileName);
  bool ReadIcons(TIconList& Icons) override;
  bool ReadNames() override;
  const char* ClassName() const override { return "T16BitReader"; }

  // The file name without folder and extension.
  std::string ResName;

private:
  struct TNameInfo {
    uint16_t Offset, Length, Flags, Id;
  };
  // Raises EICLReadError.
  void ReadTables();
  std::unique_ptr<TAdvancedIcon> ReadLibraryIcon(int Index, std::string& Name);
  std::string DefaultName(int Index) const;

  std::unique_ptr<TFileMappingStream> file_;
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  uint16_t shift_ = 0;
  uint16_t neOffset_ = 0;
  std::vector<TNameInfo> icons_, groups_;
  uint64_t copied_ = 0;  // image bytes taken so far, bounded by the file's size
};

// The icons of a damaged 16-bit library found by a byte scan for plausible icon images.
void RecoverIcons(const std::string& FileName, TIconList& Icons);
// The bytes of a 40-byte header and the full colour table of that depth.
int DibHeaderAndTableSize(int BitCount);
