/*
 * Reads a 32-bit PE image from memory into owned buffers (headers, sections, the bytes between and
 * after them), rebuilds its resource tree and writes the image back. Both load paths go through
 * the virtual DecodeDataDirectory, whose override in TPEResourceModule first runs the base decoder
 * and then walks the resource section's raw bytes into Resources. Saving runs the other way:
 * SaveToStream calls the virtual EncodeBeforeSave, where the override lays the resources out as
 * new section bytes before the base adjusts sizes in the section and optional headers. The file is
 * then assembled by raw offset, checksum last.
 */
#include "document/PEModule.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "document/AdvancedIcon.h"
#include "platform/Exceptions.h"
#include "platform/FileMapping.h"
#include "platform/SysUtils.h"

namespace {

constexpr uint32_t kPESignature = 0x00004550;
constexpr uint16_t kPE32Magic = 0x10B;
constexpr size_t kOptDirectoryCount = 92;
constexpr size_t kOptDirectories = 96;
constexpr size_t kOptSectionAlignment = 32;
constexpr size_t kOptFileAlignment = 36;
constexpr size_t kOptSizeOfInitializedData = 8;
constexpr size_t kOptSizeOfImage = 56;
constexpr size_t kOptChecksum = 64;
constexpr uint32_t kUninitializedData = 0x80;
constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;

[[noreturn]] void Raise(const char* message) { throw EPEException(message); }
// Has the shape of the error callback handed to TByteReader; the reader's own text is ignored, so
// the exception carries SInvalidWindowsImage.
void RaiseBadImage(const char*) { Raise(SInvalidWindowsImage); }

// Next multiple of step at or above value: 1100 with step 512 gives 1536, while 1024 stays 1024. A
// zero step returns value unchanged instead of dividing by zero.
uint64_t RoundUp(uint64_t value, uint64_t step) {
  return step == 0 ? value : (value + step - 1) / step * step;
}

// Reads fields one by one at fixed offsets of the 40-byte record, so struct padding and host byte
// order do not matter. The caller must supply 40 readable bytes. WriteSectionHeader mirrors the
// same offsets; change both together.
TImageSectionHeader ReadSectionHeader(const uint8_t* p) {
  TImageSectionHeader h;
  std::memcpy(h.Name, p, 8);
  h.VirtualSize = GetLE32(p + 8);
  h.VirtualAddress = GetLE32(p + 12);
  h.SizeOfRawData = GetLE32(p + 16);
  h.PointerToRawData = GetLE32(p + 20);
  h.PointerToRelocations = GetLE32(p + 24);
  h.PointerToLinenumbers = GetLE32(p + 28);
  h.NumberOfRelocations = GetLE16(p + 32);
  h.NumberOfLinenumbers = GetLE16(p + 34);
  h.Characteristics = GetLE32(p + 36);
  return h;
}

void WriteSectionHeader(const TImageSectionHeader& h, uint8_t* p) {
  std::memcpy(p, h.Name, 8);
  PutLE32(p + 8, h.VirtualSize);
  PutLE32(p + 12, h.VirtualAddress);
  PutLE32(p + 16, h.SizeOfRawData);
  PutLE32(p + 20, h.PointerToRawData);
  PutLE32(p + 24, h.PointerToRelocations);
  PutLE32(p + 28, h.PointerToLinenumbers);
  PutLE16(p + 32, h.NumberOfRelocations);
  PutLE16(p + 34, h.NumberOfLinenumbers);
  PutLE32(p + 36, h.Characteristics);
}

// Clamps both ends to the image, so a range that runs past the end yields the part that exists and
// one that starts beyond it yields an empty vector. Callers pass 64-bit sums of header fields,
// which therefore cannot wrap.
std::vector<uint8_t> CopyRange(const uint8_t* image, size_t size, uint64_t from, uint64_t to) {
  from = std::min<uint64_t>(from, size);
  to = std::min<uint64_t>(to, size);
  if (to <= from) return {};
  return std::vector<uint8_t>(image + from, image + to);
}

}  // namespace

// A name of exactly eight characters fills the field without a terminating zero, hence the bounded
// length.
std::string TImageSection::SectionName() const {
  return std::string(SectionHeader.Name, strnlen(SectionHeader.Name, 8));
}

// ---- TPEModule ----

void TPEModule::ClearModule() {
  // DOSHeader and COFFHeader keep their old bytes here. The empty OptionalHeader is what marks a
  // module without an image, and SaveToStream refuses to write one in that state.
  Sections.clear();
  OptionalHeader.clear();
  DOSStub.clear();
  CommentBlock.clear();
  EndComment.clear();
  EndCommentFile.clear();
  EndCommentOffset = EndCommentSize = 0;
  ResourcesOutsideSection = 0;
}

TImageSection* TPEModule::GetSection(int Index) const {
  if (Index < 0 || Index >= SectionCount())
    throw EListError(Format(PlatformMessages::ListIndexError, Index));
  return Sections[static_cast<size_t>(Index)].get();
}

// Reads as 0 when the four bytes do not fit in the header, so on an empty module the directory
// count is 0 and directory lookups are rejected.
uint32_t TPEModule::OptionalU32(size_t Offset) const {
  return Offset + 4 <= OptionalHeader.size() ? GetLE32(OptionalHeader.data() + Offset) : 0;
}

uint16_t TPEModule::OptionalU16(size_t Offset) const {
  return Offset + 2 <= OptionalHeader.size() ? GetLE16(OptionalHeader.data() + Offset) : 0;
}

// The write counterpart of OptionalU32: an offset outside the stored header is ignored, and the
// header never grows.
void TPEModule::PutOptionalU32(size_t Offset, uint32_t Value) {
  if (Offset + 4 <= OptionalHeader.size()) PutLE32(OptionalHeader.data() + Offset, Value);
}

// Each entry is 8 bytes, address then size: index 2 is read from offsets 112 and 116. The sign
// test comes first because the cast would turn a negative index into a large positive one.
void TPEModule::DataDirectoryEntry(int Index, uint32_t& VirtualAddress, uint32_t& Size) const {
  if (Index < 0 || static_cast<uint32_t>(Index) >= OptionalU32(kOptDirectoryCount))
    throw ERangeError(SDataDictionaryIndex);
  VirtualAddress = OptionalU32(kOptDirectories + 8 * static_cast<size_t>(Index));
  Size = OptionalU32(kOptDirectories + 8 * static_cast<size_t>(Index) + 4);
}

int TPEModule::SectionOfDirectory(int Index) const {
  uint32_t address = 0, size = 0;
  DataDirectoryEntry(Index, address, size);
  for (int i = 0; i < SectionCount(); ++i)
    if (Sections[static_cast<size_t>(i)]->SectionHeader.VirtualAddress == address) return i;
  return -1;
}

void TPEModule::DecodeDataDirectory(const uint8_t* Image, size_t Size) {
  ClearModule();
  if (Size < 64 || GetLE16(Image) != 0x5A4D) Raise(SInvalidDOSSignature);
  std::memcpy(DOSHeader, Image, 64);
  const uint32_t peOffset = GetLE32(Image + 60);
  // The offset must leave room for the 64-byte DOS header in front, since the stub is copied from
  // byte 64 up to it, and for the signature plus COFF header (4 + 20 bytes) behind it. The sum is
  // 64-bit so a huge offset cannot wrap past the test.
  if (peOffset < 64 || uint64_t{peOffset} + 24 > Size || GetLE32(Image + peOffset) != kPESignature)
    Raise(SInvalidCOFFSignature);
  DOSStub.assign(Image + 64, Image + peOffset);
  std::memcpy(COFFHeader, Image + peOffset + 4, 20);
  TByteReader reader(Image, Size, SInvalidWindowsImage, RaiseBadImage);
  const uint16_t sectionCount = GetLE16(COFFHeader + 2);
  const uint16_t optionalSize = GetLE16(COFFHeader + 16);
  reader.Seek(peOffset + 24);
  // The magic lies inside the optional header, so its size is tested before the two bytes are
  // read. Other magics, such as that of 64-bit images, are refused because the field offsets used
  // here are those of PE32.
  if (optionalSize < 2 || reader.U16() != kPE32Magic) Raise(SInvalidWindowsImage);
  if (optionalSize < kOptDirectories) Raise(SInvalidWindowsImage);
  // Reading the magic moved the reader on by two bytes; go back so the header is taken whole.
  reader.Seek(peOffset + 24);
  const uint8_t* optional = reader.Bytes(optionalSize);
  OptionalHeader.assign(optional, optional + optionalSize);
  // The stored directory count must fit in the header: 224 bytes leave (224 - 96) / 8 = 16
  // entries. The preceding minimum size test keeps this subtraction from wrapping.
  // DataDirectoryEntry relies on the result, as it checks an index against the count alone.
  if (OptionalU32(kOptDirectoryCount) > (optionalSize - kOptDirectories) / 8)
    Raise(SInvalidWindowsImage);
  const uint8_t* table = reader.Bytes(size_t{sectionCount} * 40);
  const size_t tableEnd = reader.Position();

  // firstRaw and lastEnd collect the span of raw data in the file, whatever the order of the
  // section table. Starting lastEnd at the end of the table means that with no raw data at all,
  // everything behind the table counts as overlay.
  uint64_t firstRaw = UINT64_MAX, lastEnd = tableEnd, copied = 0;
  for (int i = 0; i < sectionCount; ++i) {
    auto section = std::make_unique<TImageSection>();
    section->Parent = this;
    section->SectionHeader = ReadSectionHeader(table + 40 * static_cast<size_t>(i));
    const TImageSectionHeader& h = section->SectionHeader;
    // Computed in 64 bits so that a large pointer plus size cannot wrap. Decoding goes on with the
    // bytes that exist, but SaveToStream rejects the module.
    section->Truncated = uint64_t{h.PointerToRawData} + h.SizeOfRawData > Size;
    if (h.SizeOfRawData > 0) {
      firstRaw = std::min<uint64_t>(firstRaw, h.PointerToRawData);
      lastEnd = std::max<uint64_t>(lastEnd, uint64_t{h.PointerToRawData} + h.SizeOfRawData);
    }
    // The bytes are copied now: nothing keeps pointing into the file's image.
    if ((h.Characteristics & kUninitializedData) == 0) {
      // Memory beyond the raw data is counted, not stored: SizeOfRawData 512 with VirtualSize 700
      // gives 512 bytes and an UninitializedSize of 188. In the opposite case the file padding is
      // left out: VirtualSize 1000 in 1024 raw bytes copies 1000. A VirtualSize below 32 does not
      // shorten the copy.
      uint64_t count = h.SizeOfRawData;
      if (h.SizeOfRawData < h.VirtualSize)
        section->UninitializedSize = static_cast<int32_t>(h.VirtualSize - h.SizeOfRawData);
      else if (h.VirtualSize >= 32)
        count = h.VirtualSize;
      const uint64_t from = h.PointerToRawData;
      section->RawData = CopyRange(Image, Size, from, from + count);
      copied += section->RawData.size();
      // Overlapping sections must not multiply a small file into a huge module.
      if (copied > 2 * uint64_t{Size}) Raise(SInvalidWindowsImage);
    }
    section->Loaded = 1;
    Sections.push_back(std::move(section));
  }
  // Bytes between the section table and the first raw data are kept, because SaveToStream writes
  // them back straight after the table.
  if (firstRaw != UINT64_MAX && firstRaw > tableEnd)
    CommentBlock = CopyRange(Image, Size, tableEnd, firstRaw);
  // Only the position of the overlay is noted here; the two load methods decide whether to copy it
  // or to leave it in the file.
  if (lastEnd < Size) {
    EndCommentOffset = lastEnd;
    EndCommentSize = Size - lastEnd;
  }
}

void TPEModule::LoadFromFile(const std::string& FileName) {
  TFileMappingStream mapping(FileName);
  try {
    DecodeDataDirectory(mapping.Memory(), static_cast<size_t>(mapping.Size()));
  } catch (const Exception&) {
    // A file that is not a valid image keeps what was read.
  }
  // The overlay stays in the file until the module is saved.
  if (EndCommentSize > 0) EndCommentFile = FileName;
}

// The memory copy is gone when this returns, so the overlay is copied into EndComment rather than
// being left for saving time as in LoadFromFile.
void TPEModule::LoadFromStream(TStream& Stream) {
  TMemoryStream memory;
  memory.CopyFrom(Stream, 0);
  DecodeDataDirectory(memory.Memory(), static_cast<size_t>(memory.Size()));
  if (EndCommentSize > 0)
    EndComment.assign(memory.Memory() + EndCommentOffset,
                      memory.Memory() + EndCommentOffset + EndCommentSize);
}

void TPEModule::EncodeBeforeSave() {
  const uint32_t align = OptionalU32(kOptSectionAlignment);
  const uint32_t fileAlign = OptionalU32(kOptFileAlignment);
  // The alignments the format allows: powers of two, the file's from 512 to 64 KiB.
  const auto powerOfTwo = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  if (!powerOfTwo(fileAlign) || fileAlign < 512 || fileAlign > 65536 || !powerOfTwo(align) ||
      align < fileAlign)
    Raise(SInvalidWindowsImage);
  // The last section by file offset and by address is the only one that may change size.
  int last = -1;
  for (int i = 0; i < SectionCount(); ++i) {
    const TImageSectionHeader& h = Sections[static_cast<size_t>(i)]->SectionHeader;
    if (last < 0 ||
        (h.VirtualAddress >= Sections[static_cast<size_t>(last)]->SectionHeader.VirtualAddress &&
         h.PointerToRawData >= Sections[static_cast<size_t>(last)]->SectionHeader.PointerToRawData))
      last = i;
  }
  for (int i = 0; i < SectionCount(); ++i) {
    TImageSection& section = *Sections[static_cast<size_t>(i)];
    TImageSectionHeader& h = section.SectionHeader;
    // Sections of uninitialized data had no bytes copied, so there is no size to derive from
    // RawData and their headers stay as read.
    if ((h.Characteristics & kUninitializedData) != 0) continue;
    // With a file alignment of 512, 1000 bytes round to 1024 and fit a header that holds 1024;
    // 1100 bytes round to 1536 and do not, so the section must grow by 512.
    const uint64_t rawSize = RoundUp(section.RawData.size(), fileAlign);
    const uint64_t virtualSize = section.RawData.size() + uint64_t(section.UninitializedSize);
    // A section that still fits keeps its header (a shorter one is padded with zeros).
    const bool fits = rawSize <= h.SizeOfRawData &&
                      virtualSize <= std::max<uint64_t>(h.VirtualSize, h.SizeOfRawData);
    if (fits) continue;
    if (i != last) throw EPEException(SResourceSectionNotLast);
    uint32_t securityAddress = 0, securitySize = 0;
    if (OptionalU32(kOptDirectoryCount) > kSecurityDirectory)
      DataDirectoryEntry(kSecurityDirectory, securityAddress, securitySize);
    // Signatures are found by file offset after the sections.
    if (securitySize != 0) throw EPEException(SResourceSectionNotLast);
    // Signed, since a section can miss the fit on its virtual size alone while its rounded raw
    // size is smaller than before. It must be taken before SizeOfRawData is overwritten below.
    const int64_t delta = static_cast<int64_t>(rawSize) - h.SizeOfRawData;
    PutOptionalU32(kOptSizeOfInitializedData,
                   static_cast<uint32_t>(OptionalU32(kOptSizeOfInitializedData) + delta));
    h.SizeOfRawData = static_cast<uint32_t>(rawSize);
    h.VirtualSize = static_cast<uint32_t>(virtualSize);
    // The image ends where this last section ends, rounded to the section alignment: address
    // 0x5000 with 1100 bytes reaches 0x544C, which becomes 0x6000 for an alignment of 0x1000.
    PutOptionalU32(kOptSizeOfImage,
                   static_cast<uint32_t>(RoundUp(uint64_t{h.VirtualAddress} + virtualSize, align)));
  }
  // The old value no longer matches the contents; SaveToStream fills in the new one once the
  // complete image exists.
  PutOptionalU32(kOptChecksum, 0);
}

void TPEModule::SaveToStream(TStream& Stream) {
  if (OptionalHeader.empty()) Raise(SInvalidWindowsImage);
  for (const auto& section : Sections)
    if (section->Truncated) Raise(SInvalidWindowsImage);
  // Must come before any output: it may throw on a layout that cannot be written, and it changes
  // the very headers that are written next.
  EncodeBeforeSave();
  TMemoryStream out;
  out.WriteBuffer(DOSHeader, 64);
  if (!DOSStub.empty()) out.WriteBuffer(DOSStub.data(), static_cast<int64_t>(DOSStub.size()));
  out.WriteU32(kPESignature);
  PutLE16(COFFHeader + 2, static_cast<uint16_t>(Sections.size()));
  out.WriteBuffer(COFFHeader, 20);
  out.WriteBuffer(OptionalHeader.data(), static_cast<int64_t>(OptionalHeader.size()));
  for (const auto& section : Sections) {
    uint8_t raw[40];
    WriteSectionHeader(section->SectionHeader, raw);
    out.WriteBuffer(raw, 40);
  }
  if (!CommentBlock.empty())
    out.WriteBuffer(CommentBlock.data(), static_cast<int64_t>(CommentBlock.size()));
  // The section table keeps its own order, but raw data has to be written by rising file offset.
  // Sections without raw data take no room in the file and are left out.
  std::vector<const TImageSection*> byOffset;
  for (const auto& section : Sections)
    if (section->SectionHeader.SizeOfRawData > 0) byOffset.push_back(section.get());
  std::stable_sort(byOffset.begin(), byOffset.end(), [](const auto* a, const auto* b) {
    return a->SectionHeader.PointerToRawData < b->SectionHeader.PointerToRawData;
  });
  const auto padTo = [&out](uint64_t position) {
    // Output that is already past the target means overlapping raw ranges or headers that run into
    // the first section. Throwing here also keeps the unsigned subtraction below from wrapping.
    if (static_cast<uint64_t>(out.Size()) > position) throw EPEException(SInvalidWindowsImage);
    const std::vector<uint8_t> zeros(position - static_cast<uint64_t>(out.Size()));
    if (!zeros.empty()) out.WriteBuffer(zeros.data(), static_cast<int64_t>(zeros.size()));
  };
  for (const TImageSection* section : byOffset) {
    const TImageSectionHeader& h = section->SectionHeader;
    padTo(h.PointerToRawData);
    // RawData may be shorter than the raw size, as when padding was left out on loading or the
    // resources shrank; the padTo after it fills the rest with zeros.
    const size_t count = std::min<size_t>(section->RawData.size(), h.SizeOfRawData);
    if (count > 0) out.WriteBuffer(section->RawData.data(), static_cast<int64_t>(count));
    padTo(uint64_t{h.PointerToRawData} + h.SizeOfRawData);
  }
  if (!EndComment.empty()) {
    out.WriteBuffer(EndComment.data(), static_cast<int64_t>(EndComment.size()));
  } else if (!EndCommentFile.empty() && EndCommentSize > 0) {
    // The overlay of a module loaded from a file is fetched now, from the offset noted on loading.
    // The length test catches a source that has since become too short to hold it.
    TFileStream source(EndCommentFile, fmOpenRead | fmShareDenyNone);
    if (static_cast<uint64_t>(source.Size()) < EndCommentOffset + EndCommentSize)
      throw EReadError(PlatformMessages::ReadError);
    source.SetPosition(static_cast<int64_t>(EndCommentOffset));
    out.CopyFrom(source, static_cast<int64_t>(EndCommentSize));
  }
  // The stub starts at 64 and ends at the PE signature, so 64 plus its size is the signature's
  // offset; 24 more bytes skip the signature and COFF header.
  const size_t checksumAt = 64 + DOSStub.size() + 24 + kOptChecksum;
  const uint32_t checksum =
      PEChecksum(out.Memory(), static_cast<size_t>(out.Size()), checksumAt);
  PutLE32(out.Memory() + checksumAt, checksum);
  // The stored header gets the same value, so the module in memory agrees with the bytes written.
  PutOptionalU32(kOptChecksum, checksum);
  out.SetPosition(0);
  Stream.CopyFrom(out, 0);
}

void TPEModule::SaveToFile(const std::string& FileName) {
  TMemoryStream memory;
  // The image is complete in memory before the target is touched. A failed encode leaves the
  // target alone, and the overlay can still be read when it lies in the very file being replaced.
  SaveToStream(memory);
  SaveBytesReplacing(FileName, memory);
  ClearDirty();
}

// Adds the image up as little-endian 16-bit words, folding carries back in, then adds the length
// in bytes. An odd last byte counts as the low half of a word.
uint32_t PEChecksum(const uint8_t* Data, size_t Size, size_t ChecksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < Size; i += 2) {
    // Skips the words of the checksum field itself, so the result does not depend on what is
    // stored there.
    if (i >= ChecksumOffset && i < ChecksumOffset + 4) continue;
    uint32_t word = Data[i];
    if (i + 1 < Size) word |= uint32_t{Data[i + 1]} << 8;
    sum += word;
    // Brings the carry back into 16 bits after each word: 0xFFFF + 2 = 0x10001 becomes 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + Size);
}

// ---- TPEResourceModule ----

void TPEResourceModule::DecodeDataDirectory(const uint8_t* Image, size_t Size) {
  ClearResources();
  TPEModule::DecodeDataDirectory(Image, Size);
  if (OptionalU32(kOptDirectoryCount) <= kResourceDirectory) return;
  // A directory is recognized only when a section starts exactly at its address; otherwise the
  // module stays loaded with an empty resource list.
  const int index = SectionOfDirectory(kResourceDirectory);
  if (index < 0) return;
  const TImageSection& rsrc = *Sections[static_cast<size_t>(index)];
  const uint32_t base = rsrc.SectionHeader.VirtualAddress;
  TByteReader reader(rsrc.RawData.data(), rsrc.RawData.size(), SInvalidWindowsImage,
                     RaiseBadImage);
  std::set<uint32_t> tables;  // every table once: no loops, no shared subdirectories
  uint64_t copiedData = 0;

  struct Level {
    std::string text;
    bool named = false;
    uint32_t characteristics = 0, major = 0, minor = 0;
  };
  // The types, names and languages of the tree sit at levels 0, 1 and 2. As the walk goes depth
  // first, path[0] and path[1] still describe the parents when a leaf at level 2 is reached.
  Level path[3];
  std::function<void(uint32_t, int)> walk = [&](uint32_t offset, int level) {
    if (!tables.insert(offset).second) Raise(SInvalidWindowsImage);
    reader.Seek(offset);
    const uint32_t characteristics = reader.U32();
    const uint32_t stamp = reader.U32();
    const uint16_t major = reader.U16(), minor = reader.U16();
    const uint16_t named = reader.U16(), ids = reader.U16();
    if (level == 0) {
      rootTimeStamp_ = stamp;
      rootMajor_ = major;
      rootMinor_ = minor;
    }
    const size_t count = size_t{named} + ids;
    // The whole entry list is requested before the loop, since the count comes from the file and
    // can reach 131070.
    reader.Need(count * 8);
    const size_t entries = reader.Position();
    for (size_t i = 0; i < count; ++i) {
      // Reading a name, subdirectory or data entry moves the shared reader, so each round seeks to
      // its own entry again.
      reader.Seek(entries + 8 * i);
      const uint32_t name = reader.U32();
      const uint32_t target = reader.U32();
      Level& here = path[level];
      here.characteristics = characteristics;
      here.major = major;
      here.minor = minor;
      // Position decides, not the entry's high bit: the named entries stand first in a table.
      // EncodeBeforeSave has to write them in that order.
      here.named = i < named;
      if (here.named) {
        if (level == 2) Raise(SNonIntegerLanguage);
        reader.Seek(name & 0x7FFFFFFF);
        here.text = ReadCountedWideString(reader);
      } else {
        here.text = IntToStr(name & 0xFFFF);
      }
      // The high bit marks a subdirectory, the other bits its offset from the section start.
      // Subdirectories are accepted above level 2 and leaves only at level 2, which bounds the
      // recursion to three tables deep.
      if ((target & 0x80000000) != 0) {
        if (level >= 2) Raise(SInvalidWindowsImage);
        walk(target & 0x7FFFFFFF, level + 1);
        continue;
      }
      if (level != 2) Raise(SInvalidWindowsImage);
      reader.Seek(target);
      const uint32_t address = reader.U32();
      uint64_t size = reader.U32();
      const uint32_t codePage = reader.U32();
      const uint8_t* data = nullptr;
      // Unlike the offsets in the tree, the data address is relative to the image: with a base of
      // 0x4000, address 0x4120 is byte 0x120 of RawData. The size is cut to the bytes present.
      if (address >= base && address - base < rsrc.RawData.size()) {
        const uint64_t at = address - base;
        size = std::min<uint64_t>(size, rsrc.RawData.size() - at);
        data = rsrc.RawData.data() + at;
      } else {
        // Data may lie in another section, which is recorded in ResourcesOutsideSection. When no
        // section has the address, the resource is still listed, with size 0.
        for (const auto& other : Sections) {
          const TImageSectionHeader& h = other->SectionHeader;
          if (h.VirtualAddress < address &&
              address < uint64_t{h.VirtualAddress} + h.SizeOfRawData &&
              address - h.VirtualAddress < other->RawData.size()) {
            const uint64_t at = address - h.VirtualAddress;
            size = std::min<uint64_t>(size, other->RawData.size() - at);
            data = other->RawData.data() + at;
            ResourcesOutsideSection = 1;
            break;
          }
        }
        if (data == nullptr) size = 0;
      }
      if (Resources.size() >= MaxPEResources) Raise(SInvalidWindowsImage);
      // Leaves that share their data must not multiply a small file into a huge module.
      copiedData += size;
      if (copiedData > 2 * uint64_t{Size} + (1u << 20)) Raise(SInvalidWindowsImage);
      auto details = CreateResourceDetails(this, ResourceNameToId(path[2].text), data, static_cast<int64_t>(size), path[0].text,
                                           path[1].text);
      details->NameIsText = path[1].named ? 1 : 0;
      details->CodePage = static_cast<int32_t>(codePage);
      details->Characteristics = static_cast<int32_t>(path[2].characteristics);
      // Major version in the high 16 bits, minor in the low: 4 and 1 give 4 * 65536 + 1 = 262145.
      details->DataVersion = static_cast<int32_t>(path[2].major * 65536 + path[2].minor);
      details->Parent = this;
      Resources.push_back(std::move(details));
      InvalidateIndex();
    }
  };
  walk(0, 0);
}

namespace {

struct TNode;
// One row of a resource table while the tree is rebuilt: child is set on the type and name levels,
// leaf on the language level. The offsets count from the section start and are filled in by
// EncodeBeforeSave.
struct TNodeEntry {
  std::string id;
  bool numeric = false;
  int number = 0;
  std::unique_ptr<TNode> child;
  TResourceDetails* leaf = nullptr;
  uint32_t stringOffset = 0, dataEntryOffset = 0, dataOffset = 0;
};
struct TNode {
  std::vector<TNodeEntry> entries;
  std::map<std::pair<bool, std::string>, size_t> index;
  uint32_t offset = 0;
  // Finds the entry for this id or appends it, so resources of one type or name share a subtable.
  // The number 5 and the text "5" are different keys. The reference is good until the next Get on
  // the same node, which may move the vector.
  TNodeEntry& Get(const std::string& id, bool numeric) {
    auto [it, added] = index.emplace(std::make_pair(numeric, id), entries.size());
    if (!added) return entries[it->second];
    TNodeEntry e;
    e.id = id;
    e.numeric = numeric;
    e.number = numeric ? ResourceNameToId(id) : 0;
    entries.push_back(std::move(e));
    return entries.back();
  }
  // Named entries first, then the numbered ones; lookups search both in order.
  void Sort() {
    // Sorting changes the positions the index holds, so it is dropped. All Get calls must
    // therefore be done before Sort.
    index.clear();
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      if (a.numeric != b.numeric) return !a.numeric;
      if (a.numeric) return a.number < b.number;
      return CompareText(a.id, b.id) < 0;
    });
    for (TNodeEntry& e : entries)
      if (e.child) e.child->Sort();
  }
};

// A text that is a number and reads back as the same text.
bool IsIdText(const std::string& text) {
  const int id = ResourceNameToId(text);
  return id >= 0 && IntToStr(id) == text;
}

}  // namespace

void TPEResourceModule::EncodeBeforeSave() {
  const int index =
      OptionalU32(kOptDirectoryCount) > kResourceDirectory ? SectionOfDirectory(kResourceDirectory) : -1;
  // Without a resource section there is nowhere to put resources; an empty list can still be
  // saved.
  if (index < 0) {
    if (!Resources.empty()) throw EPEException(SResourceSectionNotLast);
    TPEModule::EncodeBeforeSave();
    return;
  }
  TImageSection& rsrc = *Sections[static_cast<size_t>(index)];
  TNode root;
  for (const auto& details : Resources) {
    TNodeEntry& type = root.Get(details->ResourceType, IsIdText(details->ResourceType));
    if (!type.child) type.child = std::make_unique<TNode>();
    const bool nameIsId = !details->NameIsText && IsIdText(details->ResourceName);
    TNodeEntry& name = type.child->Get(details->ResourceName, nameIsId);
    if (!name.child) name.child = std::make_unique<TNode>();
    TNodeEntry& language =
        name.child->Get(IntToStr(details->ResourceLanguage & 0xFFFF), true);
    // If several details share type, name and language, the last one takes the leaf.
    language.leaf = details.get();
  }
  root.Sort();
  uint32_t offset = 0;
  std::vector<TNode*> tables;
  std::vector<TNodeEntry*> leaves, named;
  // Gives each table its offset, parents before children, at 16 bytes plus 8 per entry, and
  // collects leaves and named entries. It runs after Sort because it keeps pointers to entries,
  // which must not move any more.
  std::function<void(TNode&)> place = [&](TNode& node) {
    node.offset = offset;
    tables.push_back(&node);
    offset += 16 + 8 * static_cast<uint32_t>(node.entries.size());
    for (TNodeEntry& e : node.entries) {
      if (!e.numeric) named.push_back(&e);
      if (e.child) place(*e.child);
      if (e.leaf != nullptr) leaves.push_back(&e);
    }
  };
  place(root);
  // Four blocks follow one another: tables, data entries, strings, data. One resource of 10 bytes
  // with numeric ids has tables at 0, 24 and 48, its data entry at 72 and, after rounding 88 up to
  // 16, its data at 96; padding to 4 makes 108 bytes in all.
  for (TNodeEntry* e : leaves) {
    e->dataEntryOffset = offset;
    offset += 16;
  }
  // Runs parallel to named: strings[i] is the text of named[i] when both are written below. The
  // length is stored in 16 bits, hence the limit.
  std::vector<std::vector<uint16_t>> strings;
  for (TNodeEntry* e : named) {
    e->stringOffset = offset;
    strings.push_back(Utf8ToUtf16(e->id));
    if (strings.back().size() > 0xFFFF) throw EPEException(SInvalidWindowsImage);
    offset += 2 + 2 * static_cast<uint32_t>(strings.back().size());
  }
  offset = static_cast<uint32_t>(RoundUp(offset, 16));
  for (TNodeEntry* e : leaves) {
    e->dataOffset = offset;
    offset += static_cast<uint32_t>(RoundUp(static_cast<uint64_t>(e->leaf->Size()), 4));
  }
  // Zero-filled, so the fields and padding not written below, such as each table's
  // characteristics, are zero.
  std::vector<uint8_t> out(offset, 0);
  const uint32_t base = rsrc.SectionHeader.VirtualAddress;
  for (TNode* node : tables) {
    uint8_t* p = out.data() + node->offset;
    // Tables at all levels get the time stamp and version that were read from the root.
    PutLE32(p + 4, rootTimeStamp_);
    PutLE16(p + 8, rootMajor_);
    PutLE16(p + 10, rootMinor_);
    uint16_t namedCount = 0;
    for (const TNodeEntry& e : node->entries) namedCount += e.numeric ? 0 : 1;
    PutLE16(p + 12, namedCount);
    PutLE16(p + 14, static_cast<uint16_t>(node->entries.size() - namedCount));
    p += 16;
    for (const TNodeEntry& e : node->entries) {
      PutLE32(p, e.numeric ? static_cast<uint32_t>(e.number) : 0x80000000u | e.stringOffset);
      PutLE32(p + 4, e.child ? 0x80000000u | e.child->offset : e.dataEntryOffset);
      p += 8;
    }
  }
  for (const TNodeEntry* e : leaves) {
    uint8_t* p = out.data() + e->dataEntryOffset;
    // The data entry holds an image address, so the section's base is added, while the tables hold
    // plain offsets. The size is the true one, without the padding to 4.
    PutLE32(p, base + e->dataOffset);
    PutLE32(p + 4, static_cast<uint32_t>(e->leaf->Size()));
    PutLE32(p + 8, static_cast<uint32_t>(e->leaf->CodePage));
    if (e->leaf->Size() > 0)
      std::memcpy(out.data() + e->dataOffset, e->leaf->Bytes(), static_cast<size_t>(e->leaf->Size()));
  }
  for (size_t i = 0; i < named.size(); ++i) {
    uint8_t* p = out.data() + named[i]->stringOffset;
    PutLE16(p, static_cast<uint16_t>(strings[i].size()));
    for (size_t k = 0; k < strings[i].size(); ++k) PutLE16(p + 2 + 2 * k, strings[i][k]);
  }
  rsrc.RawData = std::move(out);
  // The new bytes are the entire section; a leftover count would be added to the virtual size by
  // the base method.
  rsrc.UninitializedSize = 0;
  TPEModule::EncodeBeforeSave();
  // Has to follow the base call, which may have changed SizeOfRawData; the directory size covers
  // the whole raw section.
  PutOptionalU32(kOptDirectories + 8 * kResourceDirectory + 4, rsrc.SectionHeader.SizeOfRawData);
}
