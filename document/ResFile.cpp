/*
 * Reads and writes compiled resource data as a run of entries, each with two sizes, a header and a
 * data block padded to four bytes, and turns icons, cursors and bitmaps into library icons. A
 * 32-bit file first goes through the strict module parser; when that adds no icon, a walk over the
 * raw bytes picks up the bitmaps it recognises. A 16-bit file is rewritten into a regular stream
 * that yields its first bitmap. In the other direction, an icon's images are added to a module one
 * by one while their group directory is built.
 */
#include "document/ResFile.h"

#include <cstring>

#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/IconLibrary.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"

namespace {

// Two size words (8 bytes), a type and a name stored as ids (4 each) and the fixed fields (16) add
// up to 32.
constexpr int64_t kMinHeader = 32;
constexpr uint16_t kImageFlags = 0x1010;  // moveable, discardable
constexpr uint16_t kGroupFlags = 0x1030;  // moveable, pure, discardable

[[noreturn]] void Invalid() { throw EReadError(SInvalidResFile); }
// Given to the header reader so that running past the end of an entry header ends in the same
// error as a bad size.
void RaiseInvalid(const char*) { Invalid(); }

// 5 becomes 8 and 8 stays 8. The 64-bit type keeps sums of 32-bit sizes from wrapping.
uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// A type or name field: 0xFFFF and an id, or a zero-terminated UTF-16 string.
std::string ReadNameField(TByteReader& reader, bool& isText) {
  const uint16_t first = reader.U16();
  if (first == 0xFFFF) {
    isText = false;
    return IntToStr(reader.U16());
  }
  isText = true;
  std::vector<uint16_t> units;
  // The test for 0xFFFF has already consumed the first unit, so that unit starts the loop; an
  // empty string is a lone zero.
  for (uint16_t c = first; c != 0; c = reader.U16()) units.push_back(c);
  return Utf16ToUtf8(units.data(), units.size());
}

bool IsIdText(const std::string& text) {
  const int id = ResourceNameToId(text);
  // Only the plain decimal spelling passes: IntToStr never gives 007, so that text fails whatever
  // id it maps to and is written as a string.
  return id >= 0 && IntToStr(id) == text;
}

// asText forces the string form, which keeps a name stored as the text 12 apart from the id 12
// when a module is loaded and saved again.
void WriteNameField(TMemoryStream& out, const std::string& text, bool asText) {
  if (!asText && IsIdText(text)) {
    out.WriteU16(0xFFFF);
    out.WriteU16(static_cast<uint16_t>(ResourceNameToId(text)));
    return;
  }
  for (uint16_t unit : Utf8ToUtf16(text)) out.WriteU16(unit);
  out.WriteU16(0);
}

bool StartsWithNullEntry(const uint8_t* p, size_t size) {
  // Data size 0, header size 32, then type id 0 and name id 0: read as little-endian, 0x0000FFFF
  // is the 0xFFFF marker followed by a zero id.
  static const uint32_t kNull[8] = {0, 32, 0x0000FFFF, 0x0000FFFF, 0, 0, 0, 0};
  if (size < 32) return false;
  for (int i = 0; i < 8; ++i)
    if (GetLE32(p + 4 * i) != kNull[i]) return false;
  return true;
}

// Moves the collected images into the library under Name (the default name when empty).
void CloseIcon(std::unique_ptr<TAdvancedIcon>& current, TIconList& icons, const std::string& name) {
  if (current && current->Images.Count() > 0) icons.AddIcon(name, std::move(current));
  current.reset();
}

void AddDibIcon(TIconList& icons, const std::string& name, const uint8_t* data, int64_t size) {
  auto icon = std::make_unique<TAdvancedIcon>();
  THCustomMemoryStream stream(data, size);
  AddFromDIB(icon->Images, stream, nullptr, 0, size);
  // Reached only when the DIB was read without an exception, so a bad one leaves the list
  // unchanged.
  icons.AddIcon(name, std::move(icon));
}

// Image resources gather in current until a group resource closes them under its name; a bitmap or
// the end of the module closes them under the default name. The group's own directory is not
// consulted, so images belong together purely by their order in the file, with the group after its
// images.
bool LoadModuleEntries(const std::string& fileName, TIconList& icons) {
  const int before = icons.Count();
  try {
    TResModule module;
    // The whole module is parsed before any icon is added, so a damaged file adds nothing here and
    // the caller turns to the raw walk.
    module.LoadFromFile(fileName);
    std::unique_ptr<TAdvancedIcon> current;
    for (int i = 0; i < module.GetResourceCount(); ++i) {
      const TResourceDetails* details = module.GetResourceDetails(i);
      try {
        const std::string& type = details->ResourceType;
        // These are the standard resource type numbers: 3 and 1 are icon and cursor images, 14 and
        // 12 their groups, and 2 a bitmap.
        if (type == "3" || type == "1") {
          auto image = std::make_unique<TSubIcon>();
          THCustomMemoryStream data(details->Bytes(), details->Size());
          image->LoadFromResourceData(data, type == "1");
          if (!image->HasData()) continue;
          if (!current) current = std::make_unique<TAdvancedIcon>();
          current->Images.Add(std::move(image));
        } else if (type == "14" || type == "12") {
          CloseIcon(current, icons, details->ResourceName);
        } else if (type == "2") {
          CloseIcon(current, icons, "");
          AddDibIcon(icons, details->ResourceName, details->Bytes(), details->Size());
        }
      } catch (const Exception&) {
        // A resource that fails is skipped.
      }
    }
    CloseIcon(current, icons, "");
  } catch (const Exception&) {
  }
  // Success means that icons were added, not that there were no errors, so an intact module
  // without pictures also returns false.
  return icons.Count() > before;
}

// The entries from offset 32 on, taking every bitmap-looking data block.
void WalkEntries(const uint8_t* p, size_t size, TIconList& icons) {
  // Skips the null entry, which the caller has already matched.
  uint64_t at = 32;
  while (at + 8 <= size) {
    const uint64_t dataSize = GetLE32(p + at);
    const uint64_t headerSize = GetLE32(p + at + 4);
    // An entry outside these limits ends the walk instead of being skipped, and that includes any
    // resource under 100 bytes. The lower limit on headerSize also keeps headerSize - 8 from
    // wrapping below.
    if (dataSize < 100 || dataSize > 36000000 || headerSize > 1024 || headerSize < 16) return;
    const uint64_t dataStart = at + headerSize;
    // Testing dataStart first keeps the subtraction from wrapping.
    if (dataStart > size || dataSize > size - dataStart) return;
    TByteReader header(p + at + 8, static_cast<size_t>(headerSize - 8));
    std::string name;
    try {
      bool isText = false;
      ReadNameField(header, isText);  // the type
      if (header.U16() == 0xFFFF) {
        name = IntToStr(header.U16());
      } else {
        // The two bytes just read were the first character, so the reader steps back to take the
        // name from its start. Each unit is cut to its low byte here, whereas ReadNameField
        // converts to UTF-8.
        header.Seek(header.Position() - 2);
        for (uint16_t c = header.U16(); c != 0; c = header.U16()) name += static_cast<char>(c & 0xFF);
      }
    } catch (const Exception&) {
      return;
    }
    // 40 is the size field of a BITMAPINFOHEADER; blocks that start otherwise are passed over and
    // the walk goes on.
    if (GetLE32(p + dataStart) == 40) {
      try {
        AddDibIcon(icons, name, p + dataStart, static_cast<int64_t>(dataSize));
      } catch (const Exception&) {
      }
    }
    at = Align4(dataStart + dataSize);
  }
}

// The first bitmap of a 16-bit file in the form the reader below takes: the type bytes, the
// name and its zero, flags and size, then the DIB with its bits zero-padded to full length.
void Convert16BitBitmap(const uint8_t* p, size_t size, TMemoryStream& out) {
  // In the 16-bit form 0xFF announces a numeric type, and the number 2 after it is the bitmap
  // type.
  if (size < 3 || p[0] != 0xFF || p[1] != 0x02 || p[2] != 0x00)
    throw EReadError("Bad 16-bit resource header");
  size_t at = 3;
  while (at < size && p[at] != 0 && at - 3 <= 64) ++at;
  // The scan stops after 65 bytes at the latest, so a name of 64 characters passes and a longer
  // one is refused below.
  const size_t nameLength = at - 3;
  if (at >= size || nameLength < 1 || nameLength > 64)
    throw EReadError("Unusable 16-bit resource name");
  TByteReader reader(p, size);
  reader.Seek(at + 1);
  // The flags, the size and the info header are taken through raw pointers below, so their 46
  // bytes are checked here at once.
  reader.Need(6 + 40);
  out.WriteBuffer(p, static_cast<int64_t>(at + 1 + 6));
  reader.Skip(6);
  const uint8_t* info = reader.Here();
  const uint32_t infoSize = GetLE32(info);
  if (infoSize != 40) throw EReadError(Format("Bad TBITMAPINFOHEADER biSize: %d", infoSize));
  const int32_t width = static_cast<int32_t>(GetLE32(info + 4));
  const int32_t height = static_cast<int32_t>(GetLE32(info + 8));
  if (GetLE16(info + 12) != 1) throw EReadError("Bad biPlanes");
  const uint16_t bits = GetLE16(info + 14);
  if (bits != 1 && bits != 4 && bits != 8) throw EReadError("Bad biBitCount");
  const int colours = 1 << bits;
  const uint32_t compression = GetLE32(info + 16);
  if (compression == 1 && colours != 256) throw EReadError("RLE8 mismatch");
  if (compression == 2 && colours != 16) throw EReadError("RLE4 mismatch");
  if (compression > 3) throw EReadError("Bad biCompression");
  // A negative height marks a top-down DIB. The bounds also cap the uncompressed buffer below:
  // 5999 rows of 6000 bytes at 8 bits are about 36 MB.
  if (width <= 0 || width > 5999 || height == 0 || height < -5999 || height > 5999)
    throw EReadError("Bad biSizeImage");
  const uint32_t used = GetLE32(info + 32);
  // Zero, or a count not below the full table, means the full table. At 8 bits, 16 used colours
  // give 16 entries (64 bytes) and 0 gives 256 (1024 bytes).
  const uint32_t tableEntries = used != 0 && used < static_cast<uint32_t>(colours) ? used : colours;
  out.WriteBuffer(info, 40);
  reader.Skip(40);
  const size_t table = size_t{tableEntries} * 4;
  // Zeroed first, so entries that a truncated file no longer holds come out black.
  std::vector<uint8_t> bytes(table, 0);
  const size_t tableCopied = std::min(table, reader.Remaining());
  std::memcpy(bytes.data(), reader.Here(), tableCopied);
  reader.Skip(tableCopied);
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Uncompressed bits have a known size; compressed ones are bounded by the file.
  const uint64_t bitsSize =
      compression == 0 || compression == 3
          ? uint64_t(DibRowStride(width, bits)) * static_cast<uint64_t>(height < 0 ? -height : height)
          : std::min<uint64_t>(GetLE32(info + 20), reader.Remaining());
  bytes.assign(static_cast<size_t>(bitsSize), 0);
  // Copies no more than the file still holds; the rest of the block stays zero.
  std::memcpy(bytes.data(), reader.Here(), std::min<size_t>(bytes.size(), reader.Remaining()));
  if (!bytes.empty()) out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

// ---- TResModule ----

void TResModule::LoadFromStream(TStream& Stream) {
  TMemoryStream memory;
  memory.CopyFrom(Stream, 0);
  const uint8_t* p = memory.Memory();
  const uint64_t size = static_cast<uint64_t>(memory.Size());
  // The old resources go before parsing begins, so a damaged entry leaves the module with just the
  // entries read ahead of it.
  ClearResources();
  // Assumed until a null entry turns up in the loop.
  NoNullEntry = 1;
  uint64_t at = 0;
  while (at + 8 <= size) {
    const uint64_t dataSize = GetLE32(p + at);
    const uint64_t headerSize = GetLE32(p + at + 4);
    // The loop condition holds at below size, so the subtraction cannot wrap; the check on
    // dataSize then relies on this one in the same way.
    if (headerSize < kMinHeader || headerSize > size - at) Invalid();
    const uint64_t dataStart = at + headerSize;
    if (dataSize > size - dataStart) Invalid();
    TByteReader header(p + at + 8, static_cast<size_t>(headerSize - 8), SInvalidResFile,
                       RaiseInvalid);
    bool typeIsText = false, nameIsText = false;
    const std::string type = ReadNameField(header, typeIsText);
    const std::string name = ReadNameField(header, nameIsText);
    // The fixed fields are aligned relative to the entry, while this reader starts 8 bytes into
    // it. Position 10 becomes 18, rounds up to 20 and gives 12.
    header.Seek(static_cast<size_t>(Align4(header.Position() + 8) - 8));
    const uint32_t dataVersion = header.U32();
    const uint16_t memoryFlags = header.U16();
    const uint16_t language = header.U16();
    const uint32_t version = header.U32();
    const uint32_t characteristics = header.U32();
    // The null entry is not kept as a resource; only its presence is noted, for SaveToStream to
    // write it again.
    if (dataSize == 0 && !nameIsText && name == "0") {
      NoNullEntry = 0;
    } else {
      auto details = CreateResourceDetails(this, language, p + dataStart,
                                           static_cast<int64_t>(dataSize), type, name);
      details->NameIsText = nameIsText ? 1 : 0;
      details->Characteristics = static_cast<int32_t>(characteristics);
      details->MemoryFlags = memoryFlags;
      details->DataVersion = static_cast<int32_t>(dataVersion);
      details->Version = static_cast<int32_t>(version);
      AddResource(std::move(details));
    }
    at = Align4(dataStart + dataSize);
  }
}

void TResModule::SaveToStream(TStream& Stream) {
  // All entries are gathered in memory, so Stream receives nothing if building one of them raises.
  TMemoryStream out;
  if (!NoNullEntry) {
    const uint32_t null[8] = {0, 32, 0x0000FFFF, 0x0000FFFF, 0, 0, 0, 0};
    for (uint32_t v : null) out.WriteU32(v);
  }
  for (int i = 0; i < GetResourceCount(); ++i) {
    TResourceDetails* details = GetResourceDetails(i);
    // Built apart because its length is written ahead of it. With type id 3 and name id 1 it takes
    // 8 bytes plus 16 of fixed fields, so the stored header size is 24 + 8 = 32.
    TMemoryStream header;
    // There is no text flag for types, so a type spelled as a plain number goes out as an id.
    WriteNameField(header, details->ResourceType, false);
    WriteNameField(header, details->ResourceName, details->NameIsText != 0);
    while ((header.Size() + 8) % 4 != 0) header.WriteU8(0);
    header.WriteU32(static_cast<uint32_t>(details->DataVersion));
    header.WriteU16(details->MemoryFlags);
    header.WriteU16(static_cast<uint16_t>(details->ResourceLanguage));
    header.WriteU32(static_cast<uint32_t>(details->Version));
    header.WriteU32(static_cast<uint32_t>(details->Characteristics));
    out.WriteU32(static_cast<uint32_t>(details->Size()));
    out.WriteU32(static_cast<uint32_t>(header.Size() + 8));
    out.WriteBuffer(header.Memory(), header.Size());
    if (details->Size() > 0) out.WriteBuffer(details->Bytes(), details->Size());
    while (out.Size() % 4 != 0) out.WriteU8(0);
  }
  out.SetPosition(0);
  Stream.CopyFrom(out, 0);
}

// ---- Component resource files ----

void LoadResourceFileIntoLibrary(const std::string& FileName, TIconLibrary& Library) {
  TMemoryStream file;
  file.LoadFromFile(FileName);
  const size_t size = static_cast<size_t>(file.Size());
  // Files this short and files of neither form leave the library unchanged without an error, while
  // a 16-bit file with a bad bitmap header raises.
  if (size <= 75) return;
  const uint8_t* p = file.Memory();
  if (StartsWithNullEntry(p, size)) {
    if (!LoadModuleEntries(FileName, Library.Icons)) WalkEntries(p, size, Library.Icons);
    return;
  }
  if ((GetLE32(p) & 0xFFFFFF) != 0x0002FF) return;
  TMemoryStream converted;
  Convert16BitBitmap(p, size, converted);
  // Steps over the three type bytes to the name; the flags and the size follow its closing zero,
  // in the order read below.
  converted.SetPosition(3);
  std::string name;
  for (uint8_t c = converted.ReadU8(); c != 0; c = converted.ReadU8()) name += static_cast<char>(c);
  converted.ReadU16();
  const int64_t dataSize = converted.ReadU32();
  auto icon = std::make_unique<TAdvancedIcon>();
  // The size field is copied from the file as it stood, so it is limited to what the converted
  // stream really holds.
  AddFromDIB(icon->Images, converted, nullptr, 0, std::min(dataSize, converted.Remaining()));
  Library.Icons.AddIcon(name, std::move(icon));
}

void LoadResourceFileIntoIcon(const std::string& FileName, TAdvancedIcon& Icon) {
  TIconLibrary library;
  LoadResourceFileIntoLibrary(FileName, library);
  for (int i = 0; i < library.Icons.Count(); ++i) Icon.Images.TakeAll(library.GetIcon(i));
}

// Each image is added before the next name is requested, so the next search for a free number sees
// it. The group goes in last, when the directory bytes that refer to those numbers are complete.
void AddIconToResModule(TResourceModule& Module, const TAdvancedIcon& Icon,
                        const std::string& GroupName, bool Cursor, int32_t Language) {
  const std::string imageType = Cursor ? "1" : "3";
  TMemoryStream group;
  // The directory starts with a reserved zero, the kind (1 for icons, 2 for cursors) and the image
  // count.
  group.WriteU16(0);
  group.WriteU16(Cursor ? 2 : 1);
  group.WriteU16(Icon.Images.Count());
  for (int i = 0; i < Icon.Images.Count(); ++i) {
    const TSubIcon& image = *Icon.Images.Get(i);
    const std::string name = Module.GetUniqueResourceName(imageType);
    TMemoryStream data;
    if (Cursor) {
      // A cursor image resource begins with its hot spot, and the byte count in the group entry
      // includes these 4 bytes.
      data.WriteU16(image.HotSpotX);
      data.WriteU16(image.HotSpotY);
    }
    image.WriteDataToStream(data);
    auto details = CreateResourceDetails(&Module, Language, data.Memory(), data.Size(),
                                         imageType, name);
    details->MemoryFlags = kImageFlags;
    Module.AddResource(std::move(details));
    const int bits = image.GetBitsPerPixel();
    if (Cursor) {
      group.WriteU16(static_cast<uint16_t>(image.GetWidth()));
      // The cursor entry counts the colour and mask rows together, so a 32 by 32 image is stored
      // as 32 and 64.
      group.WriteU16(static_cast<uint16_t>(2 * image.GetHeight()));
    } else {
      group.WriteU8(image.Entry.Width);
      group.WriteU8(image.Entry.Height);
      // 4 bits give 16 colours. From 8 bits on the field is 0, as 256 does not fit in a byte.
      group.WriteU8(bits < 8 ? static_cast<uint8_t>(1 << bits) : 0);
      group.WriteU8(0);
    }
    group.WriteU16(1);
    group.WriteU16(static_cast<uint16_t>(bits));
    group.WriteU32(static_cast<uint32_t>(data.Size()));
    // This number is the link from the directory entry to the image resource added above.
    group.WriteU16(static_cast<uint16_t>(ResourceNameToId(name)));
  }
  auto details = CreateResourceDetails(&Module, Language, group.Memory(), group.Size(),
                                       Cursor ? "12" : "14", GroupName);
  // A group name that is a plain number is stored as an id.
  details->NameIsText = IsIdText(GroupName) ? 0 : 1;
  details->MemoryFlags = kGroupFlags;
  Module.AddResource(std::move(details));
}
