// 32-bit Windows executables and libraries: headers, sections and the bytes around them
// (TPEModule), and their resource directory as resource details (TPEResourceModule).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/ResourceModule.h"

MORVELL_EXCEPTION(EPEException, Exception)

inline constexpr const char* SInvalidDOSSignature = "Invalid DOS signature";
inline constexpr const char* SInvalidCOFFSignature = "Invalid COFF signature";
inline constexpr const char* SInvalidWindowsImage = "Invalid Windows Image";
inline constexpr const char* SNonIntegerLanguage = "Unsupported non-integer language ID in resource";
inline constexpr const char* SDataDictionaryIndex = "Index exceeds data dictionary count";
// Raised by the writer for a change it cannot make without moving other sections.
inline constexpr const char* SResourceSectionNotLast =
    "The resources can only change size in the last section";

// Resource trees with more leaves than this are refused.
inline constexpr int MaxPEResources = 65536;

class TPEModule;

struct TImageSectionHeader {
  char Name[8] = {};
  uint32_t VirtualSize = 0;
  uint32_t VirtualAddress = 0;
  uint32_t SizeOfRawData = 0;
  uint32_t PointerToRawData = 0;
  uint32_t PointerToRelocations = 0;
  uint32_t PointerToLinenumbers = 0;
  uint16_t NumberOfRelocations = 0;
  uint16_t NumberOfLinenumbers = 0;
  uint32_t Characteristics = 0;
};

class TImageSection : public TObject {
public:
  // The section's name without trailing zeros.
  std::string SectionName() const;
  const char* ClassName() const override { return "TImageSection"; }

  TPEModule* Parent = nullptr;
  TImageSectionHeader SectionHeader;
  // Copied while the file is decoded: the module never points into the file's bytes.
  std::vector<uint8_t> RawData;
  uint8_t Loaded = 0;
  int32_t UninitializedSize = 0;
  // The raw range ran past the end of the file: such a module is not written.
  bool Truncated = false;
};

class TPEModule : public TResourceModule {
public:
  // The file is mapped and decoded; decoding errors are swallowed (what was read stays).
  void LoadFromFile(const std::string& FileName) override;
  // The stream is copied to memory and decoded; errors reach the caller.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void SaveToFile(const std::string& FileName) override;

  int SectionCount() const { return static_cast<int>(Sections.size()); }
  TImageSection* GetSection(int Index) const;
  // Directory Index: its virtual address and size; the range error beyond the stored count.
  void DataDirectoryEntry(int Index, uint32_t& VirtualAddress, uint32_t& Size) const;
  // The section that starts exactly at the directory's address, or -1.
  int SectionOfDirectory(int Index) const;
  // The optional header's fields by offset.
  uint32_t OptionalU32(size_t Offset) const;
  uint16_t OptionalU16(size_t Offset) const;

  const char* ClassName() const override { return "TPEModule"; }

  uint8_t DOSHeader[64] = {};
  uint8_t COFFHeader[20] = {};
  std::vector<uint8_t> OptionalHeader;
  std::vector<std::unique_ptr<TImageSection>> Sections;
  std::vector<uint8_t> DOSStub;
  std::vector<uint8_t> CommentBlock;
  // Bytes after the last section. A module read from a file leaves a big overlay in the file
  // and reads it only when saving (EndCommentFile, EndCommentOffset, EndCommentSize).
  std::vector<uint8_t> EndComment;
  std::string EndCommentFile;
  uint64_t EndCommentOffset = 0;
  uint64_t EndCommentSize = 0;
  uint8_t ResourcesOutsideSection = 0;

protected:
  virtual void DecodeDataDirectory(const uint8_t* Image, size_t Size);
  // Checks that the layout can be written as it is and sets the header fields that follow
  // from the sections.
  virtual void EncodeBeforeSave();
  void PutOptionalU32(size_t Offset, uint32_t Value);
  void ClearModule();
};

class TPEResourceModule : public TListedResourceModule<TPEModule> {
public:
  const char* ClassName() const override { return "TPEResourceModule"; }

protected:
  void DecodeDataDirectory(const uint8_t* Image, size_t Size) override;
  void EncodeBeforeSave() override;

private:
  uint32_t rootTimeStamp_ = 0;
  uint16_t rootMajor_ = 0, rootMinor_ = 0;
};

// The standard PE checksum of an image whose checksum field lies at ChecksumOffset.
uint32_t PEChecksum(const uint8_t* Data, size_t Size, size_t ChecksumOffset);
