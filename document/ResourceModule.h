// Containers of Windows resources (a PE file, a RES file) and the resources they hold: type,
// name and language texts with the raw bytes, made through a registry of details classes that
// gives typed resources (see ResourceGraphics.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Classes.h"
#include "platform/Streams.h"

class TResourceModule;
class TResourceDetails;

inline constexpr const char* SModuleNoStreaming = "Module doesn't support streaming";

// What the registry knows of a details class before any object of it exists.
struct TResourceDetailsClass {
  const char* Name;
  // The type text of the resources the class holds.
  std::string (*GetBaseType)();
  // Raw data (type "10") the class claims; nullptr: none.
  bool (*SupportsRCData)(const std::string& Name, int64_t Size, const uint8_t* Data);
  // Data of any type the class recognises by its bytes; nullptr: none.
  bool (*SupportsData)(int64_t Size, const uint8_t* Data);
  std::unique_ptr<TResourceDetails> (*Construct)();
};

class TResourceDetails : public TObject {
public:
  TResourceDetails() = default;
  ~TResourceDetails() override = default;
  TResourceDetails(const TResourceDetails&) = delete;
  TResourceDetails& operator=(const TResourceDetails&) = delete;

  // Stores module, language, name and type and copies Size bytes of Data.
  void Init(TResourceModule* Module, int32_t Language, const std::string& Name,
            const std::string& Type, int64_t Size, const uint8_t* Data);
  // A new resource of Class's base type, added to (or inserted at Index of) Module when one
  // is given, then filled by InitNew. Returns the object (owned by Module when given).
  static TResourceDetails* CreateNew(const TResourceDetailsClass& Class, TResourceModule* Module,
                                     int32_t Language, const std::string& Name, int Index = -1);
  static std::unique_ptr<TResourceDetails> CreateNewOwned(const TResourceDetailsClass& Class,
                                                          int32_t Language,
                                                          const std::string& Name);

  virtual void InitNew() {}
  virtual void SetResourceName(const std::string& Name);
  virtual void BeforeDelete() {}
  // ResourceData becomes a copy of the whole stream.
  virtual void ChangeData(TStream& Stream);

  const uint8_t* Bytes() const { return ResourceData.Memory(); }
  int64_t Size() const { return ResourceData.Size(); }

  const char* ClassName() const override { return "TResourceDetails"; }

  TResourceModule* Parent = nullptr;
  mutable TMemoryStream ResourceData;
  int32_t CodePage = 0;
  int32_t ResourceLanguage = 0;
  std::string ResourceName;
  std::string ResourceType;
  uint8_t NameIsText = 0;
  uint16_t MemoryFlags = 0;
  int32_t DataVersion = 0;
  int32_t Version = 0;
  int32_t Characteristics = 0;
  uint8_t DetailsDirty = 0;
};

class TResourceModule : public TObject {
public:
  ~TResourceModule() override = default;

  virtual int GetResourceCount() const = 0;
  virtual TResourceDetails* GetResourceDetails(int Index) const = 0;
  // Sets ModuleDirty and calls the resource's BeforeDelete; subclasses then remove it.
  virtual void DeleteResource(int Index);
  virtual void InsertResource(int /*Index*/, std::unique_ptr<TResourceDetails> /*Details*/) {}
  virtual int AddResource(std::unique_ptr<TResourceDetails> /*Details*/) { return -1; }
  virtual int IndexOfResource(const TResourceDetails* Details) const = 0;
  virtual int MoveResource(int /*From*/, int /*To*/) { return -1; }
  virtual void SaveToStream(TStream& Stream);
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToFile(const std::string& FileName);
  virtual void LoadFromFile(const std::string& FileName);
  virtual void SortResources() {}

  void ClearDirty();
  // The first resource with exactly this type and name text; nullptr when none. Looked up in
  // an index that list changes and SetResourceName renew.
  TResourceDetails* FindResource(const std::string& Type, const std::string& Name) const;
  void InvalidateIndex() { indexValid_ = false; }
  // The bytes of all resources together (kept with the index).
  int64_t TotalResourceBytes() const;
  // One more than the largest numeric name of that type ("1" when there is none).
  std::string GetUniqueResourceName(const std::string& Type) const;

  const char* ClassName() const override { return "TResourceModule"; }

  uint8_t ModuleDirty = 0;

private:
  mutable std::unordered_map<std::string, TResourceDetails*> index_;
  mutable bool indexValid_ = false;
  mutable int64_t totalBytes_ = 0;
  void BuildIndex() const;
};

// The list slots over an owned vector, shared by the RES and PE modules.
template <class Base>
class TListedResourceModule : public Base {
public:
  int GetResourceCount() const override { return static_cast<int>(Resources.size()); }
  TResourceDetails* GetResourceDetails(int Index) const override;
  void DeleteResource(int Index) override;
  void InsertResource(int Index, std::unique_ptr<TResourceDetails> Details) override;
  int AddResource(std::unique_ptr<TResourceDetails> Details) override;
  int IndexOfResource(const TResourceDetails* Details) const override;
  int MoveResource(int From, int To) override;
  void SortResources() override;
  void ClearResources() {
    Resources.clear();
    this->InvalidateIndex();
  }

protected:
  std::vector<std::unique_ptr<TResourceDetails>> Resources;
};

class TResourceList : public TListedResourceModule<TResourceModule> {
public:
  const char* ClassName() const override { return "TResourceList"; }
};

void RegisterResourceDetailsClass(const TResourceDetailsClass& Class);
void UnregisterResourceDetailsClass(const TResourceDetailsClass& Class);
// The factory of every reader: the registered class whose base type is Type (for raw data "10"
// only one that claims the bytes), else one that recognises the data, else a plain resource.
std::unique_ptr<TResourceDetails> CreateResourceDetails(TResourceModule* Module, int32_t Language,
                                                        const uint8_t* Data, int64_t Size,
                                                        const std::string& Type,
                                                        const std::string& Name);
// The number for a non-empty text of digits 0-9 whose value fits 16 bits, else -1.
int ResourceNameToId(const std::string& Text);
// Named types and names before numbers (case-insensitive among texts, by value among numbers),
// types first.
int CompareResources(const TResourceDetails& A, const TResourceDetails& B);
// A 16-bit count and that many UTF-16 units, as UTF-8; the reader is left after them.
std::string ReadCountedWideString(TByteReader& Reader);
std::string Utf16ToUtf8(const uint16_t* Units, size_t Count);
std::vector<uint16_t> Utf8ToUtf16(const std::string& Text);
