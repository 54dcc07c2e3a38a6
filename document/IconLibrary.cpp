/*
 * Reads the icons of Windows executables into an owning, streamable list of named icons.
 * TIconLibrary tells PE from NE files by their signature: PE icons come through the resource
 * module, NE icons through T16BitReader, and if that yields fewer than the file was counted to
 * hold, RecoverIcons searches the raw bytes for DIB headers. Within T16BitReader, ReadTables has
 * to run first, as it maps the file and fills the tables, the alignment shift and the names that
 * ReadLibraryIcon and the naming rely on. TIconList keeps its icons as plain object pointers,
 * which it frees itself.
 */
#include "document/IconLibrary.h"

#include <algorithm>
#include <cstring>

#include "document/FileKind.h"
#include "document/PEModule.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"

namespace {

// Resource alignment shifts above this are not plausible (and overflow 32-bit sizes).
constexpr uint16_t kMaxAlignShift = 15;

[[noreturn]] void ReadError(const char* message) { throw EICLReadError(message); }
void RaiseTableError(const char*) { ReadError("ResourceTable has an Error"); }

// "lib/tools.icl" gives "tools". Without a slash, find_last_of returns npos and npos + 1 wraps to
// 0, so the whole string is taken. A leading dot does not count as an extension: ".icl" stays
// whole.
std::string BaseNameWithoutExt(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// ---- TIconList ----

void TIconList::AddIcon(const std::string& Name, std::unique_ptr<TAdvancedIcon> Icon) {
  if (!Icon) return;
  const std::string name = Name.empty() ? Format("Icon %d", Count() + 1) : Name;
  // From here the list owns the icon; Delete and Clear free it, and ExtractIcon hands it back to
  // the caller.
  AddObject(name, Icon.release());
}

TAdvancedIcon* TIconList::GetIcon(int Index) const {
  return static_cast<TAdvancedIcon*>(GetObject(Index));
}

std::unique_ptr<TAdvancedIcon> TIconList::ExtractIcon(int Index) {
  std::unique_ptr<TAdvancedIcon> icon(GetIcon(Index));
  PutObject(Index, nullptr);
  TStringList::Delete(Index);
  return icon;
}

void TIconList::Clear() {
  for (int i = 0; i < Count(); ++i) delete GetObject(i);
  TStringList::Clear();
}

void TIconList::Delete(int Index) {
  // Fetched first, because after the removal Index names the next entry.
  TObject* icon = GetObject(Index);
  TStringList::Delete(Index);
  delete icon;
}

void TIconList::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "ICONS",
      [this](TReader& reader) {
        // These two numbers and the last one are read and ignored, but they must be consumed in
        // the order the writer below puts them: 0, 1, count, entries, 0.
        reader.ReadInteger();
        reader.ReadInteger();
        const int64_t n = reader.ReadInteger();
        // Every entry takes at least a name and a count.
        if (n < 0 || n > reader.Remaining()) throw EReadError(PlatformMessages::ReadError);
        Clear();
        for (int64_t i = 0; i < n; ++i) {
          const std::string name = reader.ReadString();
          auto icon = std::make_unique<TAdvancedIcon>();
          icon->ReadImages(reader);
          AddIcon(name, std::move(icon));
        }
        reader.ReadInteger();
      },
      [this](TWriter& writer) {
        writer.WriteInteger(0);
        writer.WriteInteger(1);
        writer.WriteInteger(Count());
        for (int i = 0; i < Count(); ++i) {
          writer.WriteString(Get(i));
          GetIcon(i)->WriteImages(writer);
        }
        writer.WriteInteger(0);
      },
      Count() > 0);
}

void TIconListHolder::DefineProperties(TFiler& Filer) {
  Filer.PushPath("IconList");
  IconList.DefineProperties(Filer);
  Filer.PopPath();
}

void RegisterIconListHolder() {
  RegisterClass("TIconListHolder",
                []() -> std::unique_ptr<TComponent> { return std::make_unique<TIconListHolder>(); });
}

// ---- Executables ----

bool IsExecutableFile(const std::string& FileName, bool& IsPE) {
  IsPE = false;
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    uint8_t head[64];
    if (file.Read(head, 64) != 64 || head[0] != 'M' || head[1] != 'Z') return false;
    file.SetPosition(GetLE16(head + 60));
    uint8_t word[2];
    if (file.Read(word, 2) != 2) return false;
    IsPE = word[0] == 'P' && word[1] == 'E';
    return IsPE || (word[0] == 'N' && word[1] == 'E');
  } catch (const Exception&) {
    return false;
  }
}

void TIconLibrary::LoadFromFile(const std::string& Name) {
  FileName = Name;
  Icons.Clear();
  IconCount = 0;
  IsLibrary = IsExecutableFile(Name, IsPE);
  if (!IsLibrary || !ExeHasGroupIcons(Name)) return;
  IconCount = CountExeGroupIcons(Name);
  if (IconCount <= 0) return;
  if (IsPE) {
    TPEResourceModule module;
    module.LoadFromFile(Name);
    for (int i = 0; i < module.GetResourceCount(); ++i) {
      const TResourceDetails* details = module.GetResourceDetails(i);
      // Type 14 is a group icon, the directory that names the single images.
      if (!SameText(details->ResourceType, "14")) continue;
      auto icon = std::make_unique<TAdvancedIcon>();
      icon->LoadFromPEResource(module, details->ResourceName);
      Icons.AddIcon(details->ResourceName, std::move(icon));
    }
    return;
  }
  {
    // The enclosing block ends the reader, and with it its file mapping, before RecoverIcons maps
    // the file again.
    T16BitReader reader(Name);
    reader.ReadIcons(Icons);
  }
  if (Icons.Count() < IconCount) RecoverIcons(Name, Icons);
}

HICON ExtractLibraryIcon(const std::string& FileName, int Index, int Size, int Bpp) {
  TIconLibrary library;
  library.LoadFromFile(FileName);
  if (Index < 0 || Index >= library.IconCount || Index >= library.Icons.Count()) return 0;
  const HICON handle = library.GetIcon(Index)->GetIconHandle(Size, Size, Bpp);
  // The caller gets a copy because the icon behind the handle goes away with the local library.
  return handle != 0 ? CopyIcon(handle) : 0;
}

// ---- 16-bit libraries ----

T16BitReader::T16BitReader(std::string Name)
    : TICLReader(std::move(Name)), ResName(BaseNameWithoutExt(FileName)) {}

std::string T16BitReader::DefaultName(int Index) const {
  return Format("%s %0.3d", ResName, Index + 1);
}

void T16BitReader::ReadTables() {
  file_ = std::make_unique<TFileMappingStream>(FileName);
  // Points into the mapping, so it is valid only while file_ holds this stream.
  bytes_ = file_->Memory();
  size_ = static_cast<size_t>(file_->Size());
  icons_.clear();
  groups_.clear();
  copied_ = 0;
  Names.Clear();
  if (size_ < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') ReadError("Not a valid ICL File");
  neOffset_ = GetLE16(bytes_ + 60);
  if (neOffset_ < 60) ReadError("Invalid Windows 16 Offset");
  // 40 bytes cover the two table offsets read next, at 36 and 38.
  if (size_t{neOffset_} + 40 > size_ || bytes_[neOffset_] != 'N' || bytes_[neOffset_ + 1] != 'E')
    ReadError("Invalid Windows 16 Header");
  const uint16_t resourceTable = GetLE16(bytes_ + neOffset_ + 36);
  const uint16_t nameTable = GetLE16(bytes_ + neOffset_ + 38);
  if (resourceTable == 0) ReadError("No Resources in file");
  if (nameTable == 0) ReadError("Names Table not found");
  TByteReader reader(bytes_, size_, "ResourceTable has an Error", RaiseTableError);
  reader.Seek(size_t{neOffset_} + resourceTable);
  // Offsets and lengths in the table count units of 1 << shift_ bytes: with a shift of 4, offset
  // 32 means byte 512.
  shift_ = reader.U16();
  if (shift_ > kMaxAlignShift) ReadError("ResourceTable has an Error");
  bool haveIcons = false, haveGroups = false;
  while (reader.Has(2)) {
    const uint16_t type = reader.U16();
    if (type == 0) break;
    const uint16_t count = reader.U16();
    reader.Skip(4);
    reader.Need(size_t{count} * 12);
    std::vector<TNameInfo>* table = nullptr;
    // The low byte is compared because integer types carry the flag 0x8000: 0x8003 is an icon
    // image, 0x800E a group. Entries of other types are still read, to reach the next type.
    if ((type & 0xFF) == 3) {
      table = &icons_;
      haveIcons = true;
    } else if ((type & 0xFF) == 14) {
      table = &groups_;
      haveGroups = true;
    }
    for (uint16_t i = 0; i < count; ++i) {
      // Braces guarantee that the four reads run left to right; as function arguments their order
      // would be unspecified.
      TNameInfo info{reader.U16(), reader.U16(), reader.U16(), reader.U16()};
      reader.Skip(4);
      if (table != nullptr) table->push_back(info);
    }
  }
  if (!haveIcons || !haveGroups) ReadError("ResourceTable has an Error");
  // The names after the type list, until a zero length or the end of the file.
  bool first = true;
  while (reader.Has(1)) {
    const uint8_t length = reader.U8();
    if (length == 0 || !reader.Has(length)) break;
    const uint8_t* text = reader.Bytes(length);
    std::string name(reinterpret_cast<const char*>(text), length);
    // ICL is dropped only as the very first name, so that the names left can match the groups one
    // to one.
    if (!(first && name == "ICL")) Names.Add(name);
    first = false;
  }
}

// Needs the tables of a prior ReadTables and an Index within groups_. A group outside the file
// raises an error, a wrong group header gives an empty icon, and a bad image ends the icon with
// those read before it.
std::unique_ptr<TAdvancedIcon> T16BitReader::ReadLibraryIcon(int Index, std::string& Name) {
  Name = DefaultName(Index);
  const TNameInfo& group = groups_[static_cast<size_t>(Index)];
  const uint64_t offset = uint64_t{group.Offset} << shift_;
  const uint64_t length = uint64_t{group.Length} << shift_;
  if (offset > size_ || length > size_ - offset) ReadError("Icon Resource Not Found");
  auto icon = std::make_unique<TAdvancedIcon>();
  TByteReader reader(bytes_ + offset, static_cast<size_t>(length));
  if (!reader.Has(6) || reader.U16() != 0 || reader.U16() != 1) return icon;
  const int n = reader.U16();
  for (int i = 0; i < n && reader.Has(14); ++i) {
    try {
      uint8_t raw[14];
      std::memcpy(raw, reader.Bytes(14), 14);
      TIconEntry entry = ReadIconEntry(raw);
      // The flag is set on both sides, so id 5 matches a table entry of 5 or 0x8005.
      const uint16_t id = GetLE16(raw + 12) | 0x8000;
      auto found = std::find_if(icons_.begin(), icons_.end(),
                                [id](const TNameInfo& info) { return (info.Id | 0x8000) == id; });
      if (found == icons_.end()) ReadError("Icon Resource Not Found");
      const uint64_t at = uint64_t{found->Offset} << shift_;
      const uint64_t bytes = uint64_t{found->Length} << shift_;
      if (at > size_ || bytes > size_ - at) ReadError("Icon Resource Not Found");
      // Entries that share an image must not multiply a small file into a huge list.
      copied_ += bytes;
      // copied_ runs over the whole library, not one icon: from a 1 MB file at most 2 MB of image
      // data is taken.
      if (copied_ > 2 * uint64_t{size_}) ReadError("ResourceTable has an Error");
      entry.BytesInRes = static_cast<uint32_t>(bytes);
      THCustomMemoryStream data(bytes_ + at, static_cast<int64_t>(bytes));
      icon->Images.Add(TSubIcon::CreateFromEntry<TICL16IconImage>(data, entry));
    } catch (const Exception&) {
      break;  // the images read so far stay
    }
  }
  return icon;
}

bool T16BitReader::ReadIcons(TIconList& Icons) {
  try {
    ReadTables();
    // Names are used only if there is exactly one per group; otherwise the groups get default
    // names, as a partial list could not be matched to them.
    const bool useNames = Names.Count() == static_cast<int>(groups_.size());
    TStringList names;
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g) {
      std::string name;
      auto icon = ReadLibraryIcon(g, name);
      if (useNames) name = Names[g];
      names.Add(name);
      Icons.AddIcon(name, std::move(icon));
    }
    Names.Assign(&names);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool T16BitReader::ReadNames() {
  try {
    ReadTables();
    const bool useNames = Names.Count() == static_cast<int>(groups_.size());
    TStringList names;
    for (int g = 0; g < static_cast<int>(groups_.size()); ++g)
      names.Add(useNames ? Names[g] : DefaultName(g));
    Names.Assign(&names);
    return true;
  } catch (const Exception&) {
    Names.Clear();
    return false;
  }
}

// Header plus 4 bytes per colour: 40 + 2 * 4, 40 + 16 * 4 and 40 + 256 * 4. Other depths count no
// table.
int DibHeaderAndTableSize(int BitCount) {
  switch (BitCount) {
    case 1: return 48;
    case 4: return 104;
    case 8: return 1064;
    default: return 40;
  }
}

void RecoverIcons(const std::string& FileName, TIconList& Icons) {
  TFileMappingStream file(FileName);
  const uint8_t* bytes = file.Memory();
  const size_t size = static_cast<size_t>(file.Size());
  size_t p = 0;
  // size is tested first, because size - 500 would wrap for a small file. The margin also keeps
  // the 40 header bytes read below inside the mapping.
  while (size > 500 && p < size - 500) {
    const uint8_t* h = bytes + p;
    const uint32_t width = GetLE32(h + 4);
    const uint16_t bits = GetLE16(h + 14);
    // Accepts a 40-byte DIB header of an uncompressed square image with a common icon side, its
    // height doubled for the AND rows. The tests on sizes and colour counts weed out chance
    // matches.
    const bool plausible =
        GetLE32(h) == 40 &&
        (width == 16 || width == 24 || width == 32 || width == 48 || width == 64 ||
         width == 128) &&
        GetLE32(h + 8) == 2 * width && GetLE16(h + 12) == 1 &&
        (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32) && GetLE32(h + 16) == 0 &&
        GetLE32(h + 20) < size - p && GetLE32(h + 32) >= GetLE32(h + 36);
    if (!plausible) {
      ++p;
      continue;
    }
    // For 32 by 32 at 4 bits: 16 * 32 colour bytes, 4 * 32 AND bytes and 104 for header and table,
    // 744 in all.
    const uint64_t length = uint64_t(DibRowStride(width, bits)) * width +
                            uint64_t(DibRowStride(width, 1)) * width +
                            uint64_t(DibHeaderAndTableSize(bits));
    // Only images that lie whole inside the file.
    if (length > size - p) {
      ++p;
      continue;
    }
    TIconEntry entry;
    entry.Width = static_cast<uint8_t>(width);
    entry.Height = static_cast<uint8_t>(width);
    entry.ColorCount = static_cast<uint8_t>(GetLE32(h + 32));
    entry.Planes = 1;
    entry.BitCount = bits;
    entry.BytesInRes = static_cast<uint32_t>(length);
    try {
      THCustomMemoryStream data(h, static_cast<int64_t>(length));
      auto icon = std::make_unique<TAdvancedIcon>();
      icon->Images.Add(TSubIcon::CreateFromEntry<TICL16IconImage>(data, entry));
      // The empty name becomes a numbered one in AddIcon. Each image makes an icon of its own, as
      // the scan does not look at the groups that join images.
      Icons.AddIcon("", std::move(icon));
    } catch (const Exception&) {
      // An image that fails is skipped.
    }
    // Skips the whole image, also after a failure, so its pixels are not searched for headers.
    p += static_cast<size_t>(length);
  }
}
