/*
 * Implements the resource objects, the modules that list them and the registry that picks a class
 * for raw data. Readers pass type, name and bytes to CreateResourceDetails, and the resulting
 * object goes into a module, which then owns it. Lookups by type and name go through an index that
 * is built on demand and dropped whenever the list, a name or the data changes. The rest is name
 * comparison for sorting and conversion between UTF-16 and UTF-8.
 */
#include "document/ResourceModule.h"

#include "document/AdvancedIcon.h"
#include "document/PEModule.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace {

std::vector<const TResourceDetailsClass*>& Registry() {
  // A function-local static is built on first use, so registration works even from another file's
  // static initialisers.
  static std::vector<const TResourceDetailsClass*> classes;
  return classes;
}

}  // namespace

// ---- Details ----

void TResourceDetails::Init(TResourceModule* Module, int32_t Language, const std::string& Name,
                            const std::string& Type, int64_t Size, const uint8_t* Data) {
  Parent = Module;
  ResourceLanguage = Language;
  ResourceName = Name;
  ResourceType = Type;
  ResourceData.Clear();
  // The bytes are copied, so the caller's buffer may go away afterwards. A null or empty source
  // leaves the resource with no data.
  if (Size > 0 && Data != nullptr) ResourceData.WriteBuffer(Data, Size);
  ResourceData.SetPosition(0);
}

TResourceDetails* TResourceDetails::CreateNew(const TResourceDetailsClass& Class,
                                              TResourceModule* Module, int32_t Language,
                                              const std::string& Name, int Index) {
  std::unique_ptr<TResourceDetails> details = Class.Construct();
  details->Init(Module, Language, Name, Class.GetBaseType(), 0, nullptr);
  // The plain pointer is taken first because the moves below empty the unique_ptr.
  TResourceDetails* raw = details.get();
  if (Module != nullptr) {
    if (Index < 0)
      Module->AddResource(std::move(details));
    else
      Module->InsertResource(Index, std::move(details));
  }
  // InitNew runs after insertion so that an override can already reach the module through Parent
  // and add or look up other resources there. Without a module, details still owns the object
  // here, so an exception from InitNew frees it.
  raw->InitNew();
  if (Module == nullptr) details.release();  // the caller owns it
  return raw;
}

std::unique_ptr<TResourceDetails> TResourceDetails::CreateNewOwned(
    const TResourceDetailsClass& Class, int32_t Language, const std::string& Name) {
  return std::unique_ptr<TResourceDetails>(CreateNew(Class, nullptr, Language, Name));
}

void TResourceDetails::SetResourceName(const std::string& Name) {
  ResourceName = Name;
  DetailsDirty = 1;
  // The index keys contain the name, so a rename makes them stale.
  if (Parent != nullptr) Parent->InvalidateIndex();
}

void TResourceDetails::ChangeData(TStream& Stream) {
  ResourceData.Clear();
  ResourceData.CopyFrom(Stream, 0);
  ResourceData.SetPosition(0);
  // The type and name stay the same, but the byte total cached with the index does not.
  if (Parent != nullptr) Parent->InvalidateIndex();
}

// ---- Module ----

void TResourceModule::DeleteResource(int Index) {
  ModuleDirty = 1;
  if (TResourceDetails* details = GetResourceDetails(Index)) details->BeforeDelete();
}

// Streaming is opt-in: a module that can be saved or loaded overrides these two, and SaveToFile
// and LoadFromFile then work through them.
void TResourceModule::SaveToStream(TStream& /*Stream*/) { throw Exception(SModuleNoStreaming); }
void TResourceModule::LoadFromStream(TStream& /*Stream*/) { throw Exception(SModuleNoStreaming); }

void TResourceModule::SaveToFile(const std::string& FileName) {
  // The whole module is built in memory first, so an exception while streaming leaves the existing
  // file untouched. The dirty flags are cleared only once the bytes are written.
  TMemoryStream memory;
  SaveToStream(memory);
  SaveBytesReplacing(FileName, memory);
  ClearDirty();
}

void TResourceModule::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(file);
}

void TResourceModule::ClearDirty() {
  ModuleDirty = 0;
  for (int i = 0; i < GetResourceCount(); ++i) GetResourceDetails(i)->DetailsDirty = 0;
}

TResourceDetails* TResourceModule::FindResource(const std::string& Type,
                                                const std::string& Name) const {
  BuildIndex();
  // The zero character separates the parts, so type "1" with name "23" and type "12" with name "3"
  // get different keys.
  auto it = index_.find(Type + '\0' + Name);
  return it == index_.end() ? nullptr : it->second;
}

// Rebuilds the index and byte total together if they were invalidated. The index holds plain
// pointers, so code that changes the list, or writes ResourceType or ResourceName directly, must
// call InvalidateIndex.
void TResourceModule::BuildIndex() const {
  if (indexValid_) return;
  index_.clear();
  totalBytes_ = 0;
  for (int i = 0; i < GetResourceCount(); ++i) {
    TResourceDetails* details = GetResourceDetails(i);
    // emplace keeps an existing key, so of several resources with equal type and name (say, in
    // different languages) the first in the list is found. The total below still counts them all.
    index_.emplace(details->ResourceType + '\0' + details->ResourceName, details);
    totalBytes_ += details->Size();
  }
  indexValid_ = true;
}

int64_t TResourceModule::TotalResourceBytes() const {
  BuildIndex();
  return totalBytes_;
}

std::string TResourceModule::GetUniqueResourceName(const std::string& Type) const {
  int highest = 0;
  for (int i = 0; i < GetResourceCount(); ++i) {
    const TResourceDetails* details = GetResourceDetails(i);
    // A text name converts to -1 and so contributes 0. Names "1", "5" and "MAIN" give 2, 6 and 0,
    // and the result is "6".
    if (details->ResourceType == Type)
      highest = std::max(highest, ResourceNameToId(details->ResourceName) + 1);
  }
  return IntToStr(std::max(highest, 1));
}

// ---- The list slots ----

template <class Base>
TResourceDetails* TListedResourceModule<Base>::GetResourceDetails(int Index) const {
  if (Index < 0 || Index >= GetResourceCount()) return nullptr;
  return Resources[static_cast<size_t>(Index)].get();
}

template <class Base>
void TListedResourceModule<Base>::DeleteResource(int Index) {
  TResourceDetails* details = GetResourceDetails(Index);
  if (details == nullptr) return;
  Base::DeleteResource(Index);
  // BeforeDelete may have deleted other resources: find this one again.
  const int at = IndexOfResource(details);
  // The search compares addresses only, so it is harmless if the object is already gone; -1 then
  // means there is nothing left to erase.
  if (at >= 0) Resources.erase(Resources.begin() + at);
  this->InvalidateIndex();
}

template <class Base>
void TListedResourceModule<Base>::InsertResource(int Index,
                                                 std::unique_ptr<TResourceDetails> Details) {
  Details->Parent = this;
  // An index out of range is moved to the nearest end instead of failing.
  Index = std::clamp(Index, 0, GetResourceCount());
  Resources.insert(Resources.begin() + Index, std::move(Details));
  this->InvalidateIndex();
}

template <class Base>
int TListedResourceModule<Base>::AddResource(std::unique_ptr<TResourceDetails> Details) {
  Details->Parent = this;
  Resources.push_back(std::move(Details));
  this->InvalidateIndex();
  return GetResourceCount() - 1;
}

template <class Base>
int TListedResourceModule<Base>::IndexOfResource(const TResourceDetails* Details) const {
  for (size_t i = 0; i < Resources.size(); ++i)
    if (Resources[i].get() == Details) return static_cast<int>(i);
  return -1;
}

template <class Base>
int TListedResourceModule<Base>::MoveResource(int From, int To) {
  const int n = GetResourceCount();
  if (From < 0 || From >= n || To < 0 || To >= n) throw EListError(Format(PlatformMessages::ListIndexError, From < 0 || From >= n ? From : To));
  // To is the position after the move: with A B C D, moving 0 to 2 first leaves B C D and then
  // gives B C A D.
  auto item = std::move(Resources[static_cast<size_t>(From)]);
  Resources.erase(Resources.begin() + From);
  Resources.insert(Resources.begin() + To, std::move(item));
  this->InvalidateIndex();
  return 1;
}

template <class Base>
void TListedResourceModule<Base>::SortResources() {
  // The stable sort keeps resources of equal type and name, such as language variants, in their
  // present order, so FindResource still returns the same one of them.
  std::stable_sort(Resources.begin(), Resources.end(),
                   [](const auto& a, const auto& b) { return CompareResources(*a, *b) < 0; });
  this->InvalidateIndex();
}

// The member bodies live in this file, so each base class used with the template needs its own
// instantiation here.
template class TListedResourceModule<TResourceModule>;
template class TListedResourceModule<TPEModule>;

// ---- Registry and helpers ----

void RegisterResourceDetailsClass(const TResourceDetailsClass& Class) {
  // Only the address is stored, so the class record must outlive its registration. Registration
  // order matters: the first match wins in CreateResourceDetails.
  Registry().push_back(&Class);
}

void UnregisterResourceDetailsClass(const TResourceDetailsClass& Class) {
  auto& classes = Registry();
  classes.erase(std::remove(classes.begin(), classes.end(), &Class), classes.end());
}

std::unique_ptr<TResourceDetails> CreateResourceDetails(TResourceModule* Module, int32_t Language,
                                                        const uint8_t* Data, int64_t Size,
                                                        const std::string& Type,
                                                        const std::string& Name) {
  const TResourceDetailsClass* chosen = nullptr;
  // Only numeric types are matched by type text; a named type goes straight to recognition by
  // content.
  if (!Type.empty() && Type[0] >= '0' && Type[0] <= '9') {
    try {
      for (const TResourceDetailsClass* c : Registry()) {
        if (c->GetBaseType() != Type) continue;
        if (Type == "10" && (c->SupportsRCData == nullptr || !c->SupportsRCData(Name, Size, Data)))
          continue;
        chosen = c;
        break;
      }
    } catch (const Exception&) {
      // An exception from a class's check counts as no match, so a resource with odd bytes still
      // gets an object, at worst a plain TResourceDetails.
      chosen = nullptr;
    }
  }
  if (chosen == nullptr) {
    try {
      for (const TResourceDetailsClass* c : Registry())
        if (c->SupportsData != nullptr && c->SupportsData(Size, Data)) {
          chosen = c;
          break;
        }
    } catch (const Exception&) {
      chosen = nullptr;
    }
  }
  std::unique_ptr<TResourceDetails> details =
      chosen != nullptr ? chosen->Construct() : std::make_unique<TResourceDetails>();
  // The type given by the caller is kept, even when the class was chosen by content and has
  // another base type.
  details->Init(Module, Language, Name, Type, Size, Data);
  return details;
}

int ResourceNameToId(const std::string& Text) {
  if (Text.empty()) return -1;
  int value = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Checking after every digit keeps the value far from int overflow: it is at most 65535 * 10 +
    // 9 before the test.
    if (value > 0xFFFF) return -1;
  }
  return value;
}

int CompareResources(const TResourceDetails& A, const TResourceDetails& B) {
  const auto compare = [](const std::string& a, const std::string& b) {
    // Numbers compare by value, so "9" comes before "10", which a text comparison would reverse.
    const int ia = ResourceNameToId(a), ib = ResourceNameToId(b);
    if (ia < 0 && ib < 0) return CompareText(a, b);
    if (ia < 0) return -1;
    if (ib < 0) return 1;
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
  };
  const int byType = compare(A.ResourceType, B.ResourceType);
  return byType != 0 ? byType : compare(A.ResourceName, B.ResourceName);
}

std::string Utf16ToUtf8(const uint16_t* Units, size_t Count) {
  std::string out;
  for (size_t i = 0; i < Count; ++i) {
    uint32_t c = Units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < Count && Units[i + 1] >= 0xDC00 &&
        Units[i + 1] < 0xE000) {
      // A surrogate pair carries ten bits in each half: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = 0x1F600. The extra increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (Units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A surrogate without its partner has no valid UTF-8 form and becomes the replacement
      // character.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::vector<uint16_t> Utf8ToUtf16(const std::string& Text) {
  std::vector<uint16_t> out;
  const auto* p = reinterpret_cast<const uint8_t*>(Text.data());
  const size_t n = Text.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = p[i];
    // The number of continuation bytes follows from the lead byte; -1 marks a continuation byte
    // where a lead was expected.
    const int extra = c < 0x80 ? 0 : c < 0xC0 ? -1 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (extra < 0 || i + static_cast<size_t>(extra) >= n) {
      if (extra != 0) {
        out.push_back(0xFFFD);
        // Only one byte is skipped, so decoding resumes at the very next one. A text ending in E2
        // 82 therefore yields two replacement characters.
        ++i;
        continue;
      }
    }
    if (extra > 0) {
      // Strips the length marker from the lead byte, leaving 5, 4 or 3 payload bits for one, two
      // or three continuation bytes.
      c &= 0x3Fu >> extra;
      for (int k = 1; k <= extra; ++k) c = (c << 6) | (p[i + static_cast<size_t>(k)] & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      // Values above 16 bits are split into a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
      // giving D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(c));
    }
  }
  return out;
}

std::string ReadCountedWideString(TByteReader& Reader) {
  const uint16_t count = Reader.U16();
  // The count is in units, not bytes: a count of 3 takes 6 bytes. Zero gives an empty string.
  const uint8_t* bytes = Reader.Bytes(size_t{count} * 2);
  std::vector<uint16_t> units(count);
  for (size_t i = 0; i < count; ++i) units[i] = GetLE16(bytes + 2 * i);
  return Utf16ToUtf8(units.data(), units.size());
}
