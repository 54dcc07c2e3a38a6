/*
 * Keeps one icon or cursor picture as raw bytes in Data, either a DIB with doubled height or a
 * PNG, beside the directory entry that describes it. The Init methods fill Entry, read the bytes
 * it announces and finish in UpdateFromData, which turns a PNG into a DIB and derives the entry
 * again from the header. The record readers LoadFromStream and ReadFromReader keep the bytes as
 * stored, so the getters must cope with both forms. Previews, colour planes and masks come out of
 * GetBitmaps, which PackToPNG also relies on through MakePNG. Handle and DepthCache are caches of
 * Data and must be dropped whenever Data changes.
 */
#include "document/subIcon.h"

#include "document/ResourceModule.h"
#include "platform/FileMapping.h"
#include "platform/Filer.h"

#include "document/AdvancedIcon.h"
#include "document/DibHeader.h"
#include "document/IconFromBitmap.h"
#include "document/PngAdditions.h"
#include "platform/BmpCodec.h"
#include "platform/Canvas.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/MaskAlpha.h"
#include "raster/PaletteOps.h"
#include "raster/PngPeek.h"

#include <atomic>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Marks a record that holds a picture. The readers here only tell zero from nonzero, so another
// nonzero value is accepted too.
constexpr uint8_t kRecordFlag = 12;
// Sides at or above this are refused.
constexpr uint32_t kSideLimit = 6000;
constexpr int kPngAlphaThreshold = 80;
// In AssignBitmap32 a pixel with alpha 95 gets its mask bit set and counts as transparent; alpha
// 96 does not.
constexpr int kMaskAlphaThreshold = 96;

// Weaker than IsPNG, which wants all eight signature bytes and at least one more. The size and
// depth getters use this one to choose between the PNG and DIB layouts.
bool HasPngMagic4(const std::vector<uint8_t>& data) {
  return data.size() >= 4 && std::memcmp(data.data(), kPngSignature, 4) == 0;
}

[[noreturn]] void RaiseInvalidImage() { throw Exception(SInvalidImage); }

// The header fields of DIB data; false when the data is shorter than a header.
bool ReadDibHeader(const std::vector<uint8_t>& data, BITMAPINFOHEADER& h) {
  // Forty bytes is the fixed part of an INFO header. The stated biSize may still be smaller or
  // larger, so callers check it themselves.
  if (data.size() < 40) return false;
  h = DecodeDibHeader(data.data());
  return true;
}

// Header (of its own stated size) plus colour table or colour masks, in bytes.
int64_t HeaderAndTableSize(const BITMAPINFOHEADER& h) {
  // Taking off 40 leaves the table bytes alone, so that the header's real size can be added
  // instead. If GetDibHeaderSize gives 104, the table is 64 bytes, and an 8-bit or shallower DIB
  // with a 124-byte header totals 188.
  const int64_t table = GetDibHeaderSize(h) - 40;
  if (h.biSize > 40 && h.biBitCount > 8) return h.biSize;  // the masks lie inside the header
  return int64_t{h.biSize} + table;
}

// The directory has one byte per side and writes 256 as 0. Larger sides become 0 as well, so the
// true size has to be read from the data.
uint8_t EntrySide(uint32_t side) { return side <= 255 ? static_cast<uint8_t>(side) : 0; }

std::string DepthWord(int depth) {
  switch (depth) {
    case 1: return "2";
    case 4: return "16";
    case 8: return "256";
    case 16: return "65k";
    case 24: return "16M";
    case 32: return "32bpp";
    default: return "";
  }
}

std::string DepthDescription(int depth) {
  switch (depth) {
    case 1: return "2 colors";
    case 4: return "16 colors";
    case 8: return "256 colors";
    case 16: return "65k colors";
    case 24: return "True Color";
    case 32: return "32 bpp";
    default: return "";
  }
}

// A bitmap that could not be decoded: the format of the depth, the picture size, Background.
void FillUndecodable(TBitmap& bitmap, int depth, int width, int height, TColor background) {
  bmpSetFormatSizeFill(bitmap, width, height, background, BitCountToPixelFormat(depth));
}

bool TryLoadDib(TBitmap& bitmap, const std::vector<uint8_t>& dib) {
  try {
    bitmap.LoadFromDIB(dib.data(), dib.size());
    return true;
  } catch (const Exception&) {
    // Only failures derived from Exception become false, which lets the caller paint a substitute
    // picture; anything else passes through.
    return false;
  }
}

// The colour part of a record: its first Size bytes read as a DIB of the picture height.
struct TColourDib {
  const std::vector<uint8_t>& Data;
  // GetBitmaps keeps this between 40 and the size of Data, so the header is covered and the range
  // copied for a core header stays inside Data.
  size_t Size;
  const BITMAPINFOHEADER& Header;
  // Half of the header's biHeight, because an icon header counts the colour rows and the mask rows
  // together.
  int32_t Height;
  uint32_t SizeImage;
};

bool TryLoadDib(TBitmap& bitmap, const TColourDib& dib) {
  try {
    if (dib.Header.biSize >= 40) {
      ReadDib(dib.Data.data(), dib.Size, 0, bitmap, dib.Height, dib.SizeImage);
      return true;
    }
    // A core header keeps the old reading: a copy with the INFO fields written over it.
    std::vector<uint8_t> copy(dib.Data.begin(), dib.Data.begin() + dib.Size);
    BITMAPINFOHEADER ch = dib.Header;
    ch.biHeight = dib.Height;
    ch.biSizeImage = dib.SizeImage;
    EncodeDibHeader(ch, copy.data());
    bitmap.LoadFromDIB(copy.data(), copy.size());
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Restores a stream position when leaving a scope, also by an exception.
class TPositionKeeper {
public:
  TPositionKeeper(TStream& stream, int64_t position) : stream_(stream), position_(position) {}
  ~TPositionKeeper() {
    // A destructor is noexcept by default, so an exception leaving it would end the program; a
    // failed seek is dropped instead.
    try {
      stream_.SetPosition(position_);
    } catch (...) {
    }
  }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
  TStream& stream_;
  int64_t position_;
};

}  // namespace

// Decodes the twelve bytes that file directories and group resources have in common. What follows
// differs, a 32-bit offset or a 16-bit resource id, and is left to the caller.
TIconEntry ReadIconEntry(const uint8_t* p) {
  TIconEntry e;
  e.Width = p[0];
  e.Height = p[1];
  e.ColorCount = p[2];
  e.Reserved = p[3];
  e.Planes = GetLE16(p + 4);
  e.BitCount = GetLE16(p + 6);
  e.BytesInRes = GetLE32(p + 8);
  return e;
}

void WriteIconEntry(const TIconEntry& entry, uint8_t* p) {
  p[0] = entry.Width;
  p[1] = entry.Height;
  p[2] = entry.ColorCount;
  p[3] = entry.Reserved;
  PutLE16(p + 4, entry.Planes);
  PutLE16(p + 6, entry.BitCount);
  PutLE32(p + 8, entry.BytesInRes);
}

// ---- Construction ----

TSubIcon::TSubIcon() = default;

TSubIcon::~TSubIcon() { FreeHandle(); }

void TSubIcon::ReadData(TStream& Stream) {
  // Entry.BytesInRes must be set before the call. It is checked against the rest of the stream
  // before memory is reserved: an entry claiming 1000 bytes with 200 left raises a read error
  // without allocating.
  const int64_t length = Entry.BytesInRes;
  const int64_t position = Stream.Position();
  const int64_t size = Stream.Size();
  if (position < 0 || position > size || length > size - position)
    throw EReadError(PlatformMessages::ReadError);
  Data.assign(static_cast<size_t>(length), 0);
  if (length > 0) {
    try {
      Stream.ReadBuffer(Data.data(), length);
    } catch (...) {
      // Data and the stated length are reset together, so a failed read leaves a consistent empty
      // picture before the error goes on.
      Data.clear();
      Entry.BytesInRes = 0;
      throw;
    }
  }
}

void TSubIcon::InitFromStreamAt(TStream& Stream, int64_t Base, const TIconDir* CursorDir) {
  uint8_t raw[16];
  Stream.ReadBuffer(raw, sizeof raw);
  Entry = ReadIconEntry(raw);
  // The offset is taken as signed, so 0xFFFFFFF0 means 16 bytes before Base; the check on the sum
  // below refuses a position before the start of the stream.
  const int64_t offset = static_cast<int32_t>(GetLE32(raw + 12));
  // In a cursor directory, type 2, the words for planes and bit count carry the hot spot.
  if (CursorDir != nullptr && CursorDir->Type == 2) {
    HotSpotX = Entry.Planes;
    HotSpotY = Entry.BitCount;
    // The words held the hot spot, not a depth for unpacking PNG data.
    Entry.Planes = 0;
    Entry.BitCount = 0;
  }
  {
    // Remembers the place just after the 16-byte entry. Leaving this block returns there, even
    // after an exception, so a caller can read directory entries one after another.
    TPositionKeeper keep(Stream, Stream.Position());
    if (Base + offset < 0) throw EReadError(PlatformMessages::ReadError);
    Stream.SetPosition(Base + offset);
    ReadData(Stream);
  }
  UpdateFromData();
}

void TSubIcon::InitFromEntry(TStream& Stream, const TIconEntry& EntryRec, bool RestorePosition) {
  Entry = EntryRec;
  // The stream must already stand at the picture data. Without RestorePosition it is left just
  // behind that data.
  const int64_t start = Stream.Position();
  ReadData(Stream);
  if (RestorePosition) Stream.SetPosition(start);
  UpdateFromData();
}

void TSubIcon::InitFromResource(TStream& Stream, TResourceModule& Module) {
  uint8_t raw[14];
  Stream.ReadBuffer(raw, sizeof raw);
  Entry = ReadIconEntry(raw);
  // Resource type 3 is RT_ICON, and the word after the twelve shared bytes is the id of the
  // picture in the module. When it is not found, the length is set to zero and no exception is
  // raised.
  const TResourceDetails* image = Module.FindResource("3", IntToStr(GetLE16(raw + 12)));
  if (image == nullptr) {
    Entry.BytesInRes = 0;
    return;
  }
  // The resource's length wins over the entry's.
  Data.assign(image->Bytes(), image->Bytes() + image->Size());
  Entry.BytesInRes = static_cast<uint32_t>(Data.size());
  UpdateFromData();
}

void TSubIcon::InitCopy(const TSubIcon& Source) {
  Entry = Source.Entry;
  Data = Source.Data;
  Entry.BytesInRes = static_cast<uint32_t>(Data.size());
  // Each object destroys its own handle, so sharing the source's would destroy it twice.
  if (Source.Handle != 0) Handle = CopyIcon(Source.Handle);
  HotSpotX = Source.HotSpotX;
  HotSpotY = Source.HotSpotY;
  UpdateFromData();
  // Has to come after UpdateFromData, which sets the flag from the form of the bytes and would
  // overwrite the source's value.
  Packed = Source.Packed;
}

// ---- Derived values ----

bool TSubIcon::IsPNG() const {
  return Data.size() > 8 && std::memcmp(Data.data(), kPngSignature, 8) == 0;
}

int TSubIcon::GetWidth() const {
  if (Data.empty()) return 0;
  // The size is taken from the data and not from Entry, whose single bytes cannot express sides
  // above 255.
  if (HasPngMagic4(Data)) return GetPngWidth(Data.data(), Data.size());
  if (Data.size() < 8) return 0;
  return static_cast<int32_t>(GetLE32(Data.data() + 4));
}

int TSubIcon::GetHeight() const {
  if (Data.empty()) return 0;
  if (HasPngMagic4(Data)) return GetPngHeight(Data.data(), Data.size());
  if (Data.size() < 12) return 0;
  // The header counts colour and mask rows, so a stored height of 64 means a picture 32 rows high.
  return static_cast<int32_t>(GetLE32(Data.data() + 8) >> 1);
}

int TSubIcon::GetBitsPerPixel() const {
  if (Data.empty()) return 0;
  if (HasPngMagic4(Data)) return GetPngBitsPerPixel(Data.data(), Data.size());
  // Zero means not yet known, so code that replaces Data must reset the cache. The product of two
  // 16-bit words can reach 4294836225, which fits 32 unsigned bits but not an int, hence the
  // clamp.
  if (DepthCache == 0 && Data.size() >= 16)
    DepthCache = static_cast<int32_t>(std::min<uint32_t>(
        uint32_t{GetLE16(Data.data() + 12)} * GetLE16(Data.data() + 14), INT32_MAX));
  return DepthCache;
}

const uint8_t* TSubIcon::GetPixelBits() const {
  BITMAPINFOHEADER h;
  if (!ReadDibHeader(Data, h)) return nullptr;
  const int64_t offset = HeaderAndTableSize(h);
  // Null also covers a colour table reaching past the end. An offset equal to the size is let
  // through and points just behind the data, with no pixel to read.
  if (offset > static_cast<int64_t>(Data.size())) return nullptr;
  return Data.data() + offset;
}

uint8_t* TSubIcon::GetPixelBits() {
  return const_cast<uint8_t*>(static_cast<const TSubIcon*>(this)->GetPixelBits());
}

std::string TSubIcon::GetShortText() const {
  // A 32 by 32 picture with 8 bits gives 32x32x256. A depth DepthWord does not list leaves the
  // text ending in x.
  return Format("%dx%dx%s", GetWidth(), GetHeight(), DepthWord(GetBitsPerPixel()));
}

std::string TSubIcon::GetDescription() const {
  std::string text =
      Format("%dx%d, %s", GetWidth(), GetHeight(), DepthDescription(GetBitsPerPixel()));
  if (Packed) text += ", packed";
  return text;
}

void TSubIcon::GetSizeTexts(std::string& SizeText, std::string& DepthText) const {
  SizeText.clear();
  DepthText.clear();
  SizeText = Format("%dx%d", GetWidth(), GetHeight());
  DepthText = DepthWord(GetBitsPerPixel());
}

void TSubIcon::UpdateFromData() {
  // The revision moves on even for empty data and before any check can raise, so an observer
  // comparing revisions sees the attempt.
  Revision = NextRevision();
  if (Data.empty()) return;
  Entry.BytesInRes = static_cast<uint32_t>(Data.size());
  bool fromPng = false;
  if (IsPNG()) {
    // Refuse oversized pictures before their pixels are decoded.
    const int32_t w = GetPngWidth(Data.data(), Data.size());
    const int32_t h = GetPngHeight(Data.data(), Data.size());
    if (static_cast<uint32_t>(w) >= kSideLimit || static_cast<uint32_t>(h) >= kSideLimit)
      RaiseInvalidImage();
    // With this object as its own target, Data holds a DIB afterwards, and the checks below then
    // read the new header.
    UnpackPNG(*this);
    fromPng = true;
  }
  BITMAPINFOHEADER h;
  if (!ReadDibHeader(Data, h) || h.biSize < 40 || HeaderAndTableSize(h) > int64_t(Data.size()))
    RaiseInvalidImage();
  Packed = false;
  Entry.Planes = h.biPlanes;
  Entry.BitCount = h.biBitCount;
  const uint32_t depth = uint32_t{h.biPlanes} * h.biBitCount;
  DepthCache = static_cast<int32_t>(depth);
  // A depth of 4 gives 16 colours; from 8 bits on the byte cannot hold the count and is 0.
  Entry.ColorCount = depth < 8 ? static_cast<uint8_t>(1u << depth) : 0;
  uint32_t w = static_cast<uint32_t>(h.biWidth);
  uint32_t ht = static_cast<uint32_t>(h.biHeight) >> 1;
  // A single zero side borrows the other one for the entry; the header in Data keeps its zero.
  if (w == 0)
    w = ht;
  else if (ht == 0)
    ht = w;
  Entry.Width = EntrySide(w);
  Entry.Height = EntrySide(ht);
  // Data is a DIB by now, so this flag is what remembers the PNG origin and makes SaveToStream
  // pack the picture again.
  if (fromPng) Packed = true;
  // The sides are unsigned here, so negative header values turn into huge numbers and are refused
  // too. The largest accepted side is 5999.
  if (depth > 32 || w >= kSideLimit || ht >= kSideLimit) RaiseInvalidImage();
}

// ---- Loading ----

void TSubIcon::LoadFromStream(TStream& Stream) {
  FreeData();
  const uint8_t flag = Stream.ReadU8();
  if (flag == 0) return;
  uint8_t raw[IconEntrySize];
  Stream.ReadBuffer(raw, sizeof raw);
  Entry = ReadIconEntry(raw);
  DepthCache = 0;
  try {
    ReadData(Stream);
  } catch (const Exception&) {
    // A record whose data cannot be read becomes an empty picture without an error, while a
    // failure in the flag or entry still reaches the caller.
    FreeData();
    return;
  }
  // UpdateFromData is not called on this path: the PNG stays in Data, and Entry.BitCount keeps the
  // depth that UnpackPNG will aim for.
  if (IsPNG()) Packed = true;
}

void TSubIcon::ReadFromReader(TReader& Reader) {
  FreeData();
  uint8_t flag = 0;
  Reader.Read(&flag, 1);
  if (flag == 0) return;
  uint8_t raw[IconEntrySize + 4];
  Reader.Read(raw, sizeof raw);
  Entry = ReadIconEntry(raw);
  // This layout has two hot spot words between entry and data, which the LoadFromStream layout
  // lacks, so the two kinds of record are not interchangeable.
  HotSpotX = GetLE16(raw + IconEntrySize);
  HotSpotY = GetLE16(raw + IconEntrySize + 2);
  DepthCache = 0;
  // Checked before allocating. Unlike LoadFromStream, a length beyond the reader's end is raised
  // to the caller; Data is already empty here, so the length is zeroed to match.
  if (Entry.BytesInRes > Reader.Remaining()) {
    Entry.BytesInRes = 0;
    throw EReadError(PlatformMessages::ReadError);
  }
  Data.assign(Entry.BytesInRes, 0);
  Reader.Read(Data.data(), static_cast<int64_t>(Data.size()));
}

void TSubIcon::LoadFromResourceData(TStream& Stream, bool IsCursor) {
  FreeData();
  Entry = TIconEntry{};
  try {
    Stream.SetPosition(0);
    if (IsCursor) {
      HotSpotX = Stream.ReadU16();
      HotSpotY = Stream.ReadU16();
    }
    // Computed after the hot spot has been read, so a cursor resource of 1000 bytes leaves 996 for
    // the picture.
    Entry.BytesInRes = static_cast<uint32_t>(std::max<int64_t>(0, Stream.Remaining()));
    ReadData(Stream);
  } catch (const Exception&) {
    FreeData();
    return;
  }
  // Outside the try on purpose of the two outcomes: a failed read gives an empty picture, whereas
  // bytes that are no valid image raise.
  UpdateFromData();
}

void TSubIcon::LoadFromBitmapFile(TStream& Stream) {
  FreeData();
  Entry = TIconEntry{};
  try {
    Stream.SetPosition(10);
    Entry.BytesInRes = Stream.ReadU32();
    Stream.SetPosition(18);
    ReadData(Stream);
  } catch (const Exception&) {
    FreeData();
    return;
  }
  UpdateFromData();
}

// ---- Writing ----

void TSubIcon::SaveToStream(TStream& Stream) const {
  if (Data.empty()) {
    Stream.WriteU8(0);
    return;
  }
  uint8_t raw[IconEntrySize];
  if (Packed && !IsPNG()) {
    // Packing into another image leaves this one as it is.
    TSubIcon packedCopy;
    const_cast<TSubIcon*>(this)->PackToPNG(packedCopy);
    // PackToPNG copied Entry before setting the PNG's length, so the written bit count is still
    // that of the DIB, and unpacking can return to that depth.
    WriteIconEntry(packedCopy.Entry, raw);
    Stream.WriteU8(kRecordFlag);
    Stream.WriteBuffer(raw, sizeof raw);
    packedCopy.WriteDataToStream(Stream);
    return;
  }
  // The method is const, so the length is brought up to date in a copy.
  TIconEntry entry = Entry;
  entry.BytesInRes = DataSize();
  WriteIconEntry(entry, raw);
  Stream.WriteU8(kRecordFlag);
  Stream.WriteBuffer(raw, sizeof raw);
  WriteDataToStream(Stream);
}

void TSubIcon::WriteToWriter(TWriter& Writer) const {
  if (Data.empty()) {
    const uint8_t none = 0;
    Writer.Write(&none, 1);
    return;
  }
  uint8_t raw[1 + IconEntrySize + 4];
  raw[0] = kRecordFlag;
  TIconEntry entry = Entry;
  // Data goes out in its present form here; a DIB marked Packed is not turned into a PNG as it is
  // in SaveToStream.
  entry.BytesInRes = DataSize();
  WriteIconEntry(entry, raw + 1);
  PutLE16(raw + 1 + IconEntrySize, HotSpotX);
  PutLE16(raw + 1 + IconEntrySize + 2, HotSpotY);
  Writer.Write(raw, sizeof raw);
  Writer.Write(Data.data(), static_cast<int64_t>(Data.size()));
}

void TSubIcon::WriteDataToStream(TStream& Stream) const {
  if (!Data.empty()) Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

void TSubIcon::SkipSubIconRecord(TStream& Stream) {
  const uint8_t flag = Stream.ReadU8();
  if (flag == 0) return;
  uint8_t raw[IconEntrySize];
  Stream.ReadBuffer(raw, sizeof raw);
  try {
    // Follows the SaveToStream layout, where the data comes right after the entry. A seek that
    // fails with an Exception is ignored.
    Stream.Seek(ReadIconEntry(raw).BytesInRes, soCurrent);
  } catch (const Exception&) {
  }
}

// ---- Handles and drawing ----

HICON TSubIcon::GetHandle() {
  // Created on first use and kept until FreeHandle. The object owns it, so a caller that needs a
  // lasting handle must copy it, as MakeHiResIcon does.
  if (Handle == 0 && !Data.empty())
    Handle = CreateIconFromResourceEx(Data.data(), Data.size(), true, 0x30000, GetWidth(),
                                      GetHeight(), LR_COLOR);
  return Handle;
}

uint64_t TSubIcon::NextRevision() {
  // One counter for all objects, atomic so that two threads never draw the same number. The first
  // value handed out is 1.
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void TSubIcon::FreeHandle() {
  if (Handle != 0) DestroyIcon(Handle);
  Handle = 0;
  // Renewed even when there was no handle, because FreeData comes through here and its change of
  // content must show.
  Revision = NextRevision();
}

void TSubIcon::FreeData() {
  FreeHandle();
  Data.clear();
  Data.shrink_to_fit();
  // The other entry fields, the hot spot and Packed stay as they were; callers that need them
  // fresh set them afterwards.
  Entry.BytesInRes = 0;
  DepthCache = 0;
}

std::unique_ptr<TGraphic> TSubIcon::MakeHiResIcon() {
  auto icon = std::make_unique<THiResIcon>();
  const HICON handle = GetHandle();
  if (handle != 0) icon->SetHandle(CopyIcon(handle));
  return icon;
}

void TSubIcon::DrawIcon(TCanvas& Canvas, int X, int Y) {
  DrawIconEx(Canvas, X, Y, GetHandle(), 0, 0, DI_NORMAL);
}

void TSubIcon::DrawSubIcon(TCanvas& Canvas, int X, int Y, TBitmap* Image, TColor Background) {
  TBitmap work;
  // A caller that passes Image gets the colour bitmap back in it; otherwise a local one serves.
  TBitmap& colour = Image != nullptr ? *Image : work;
  if (GetBitsPerPixel() == 32) {
    GetBitmaps(nullptr, &colour, nullptr, Background);
    DrawBitmapOnDC(colour, Canvas, X, Y, colour.Width(), colour.Height(), Background);
    return;
  }
  TBitmap mask;
  GetBitmaps(nullptr, &colour, &mask, Background);
  // The order matters. The AND keeps the canvas under white mask pixels and blackens it under
  // black ones; the XOR then puts the colour on the black. Under a white mask, black colour leaves
  // the canvas alone and white colour inverts it.
  Canvas.BitBlt(X, Y, mask.Width(), mask.Height(), *mask.Canvas(), 0, 0, cmSrcAnd);
  Canvas.BitBlt(X, Y, colour.Width(), colour.Height(), *colour.Canvas(), 0, 0, cmSrcInvert);
}

// ---- Copying and moving ----

void TSubIcon::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    switch (GetBitsPerPixel()) {
      case 1: bitmap->SetPixelFormat(pf1bit); break;
      case 4: bitmap->SetPixelFormat(pf4bit); break;
      case 8: bitmap->SetPixelFormat(pf8bit); break;
      case 16: bitmap->SetPixelFormat(pf16bit); break;
      case 24: bitmap->SetPixelFormat(pf24bit); break;
      case 32: bitmap->SetPixelFormat(pf32bit); break;
      default: break;
    }
    bitmap->SetSize(GetWidth(), GetHeight());
    // The handle is a cache of the data.
    const_cast<TSubIcon*>(this)->DrawIcon(*bitmap->Canvas(), 0, 0);
    return;
  }
  if (auto* image = dynamic_cast<TSubIcon*>(Dest)) {
    // Freeing the destination first would wipe the source when both are the same object.
    if (image == this) return;
    image->FreeData();
    image->Entry = Entry;
    image->Data = Data;
    image->Entry.BytesInRes = image->DataSize();
    image->HotSpotX = HotSpotX;
    image->HotSpotY = HotSpotY;
    image->Packed = Packed;
    image->DepthCache = 0;
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TSubIcon::MoveDataTo(TSubIcon& Dest) {
  if (&Dest == this) return;
  // The cached handle was made from the data about to leave, so it must not outlive it here.
  FreeHandle();
  Dest.FreeData();
  Dest.Entry = Entry;
  Dest.Data = std::move(Data);
  Dest.Entry.BytesInRes = Dest.DataSize();
  Dest.HotSpotX = HotSpotX;
  Dest.HotSpotY = HotSpotY;
  Dest.DepthCache = 0;
  Data.clear();
  Entry.BytesInRes = 0;
  DepthCache = 0;
}

// ---- Bitmaps out of the record ----

void TSubIcon::GetBitmaps(TBitmap* Preview, TBitmap* Colour, TBitmap* Mask,
                          TColor Background) const {
  if (Data.empty()) {
    for (TBitmap* b : {Preview, Colour, Mask})
      if (b != nullptr) b->SetSize(0, 0);
    return;
  }
  // The PNG is unpacked into a temporary, so this object stays unchanged; the second call works on
  // a DIB.
  if (IsPNG()) {
    TSubIcon unpacked;
    UnpackPNG(unpacked);
    unpacked.GetBitmaps(Preview, Colour, Mask, Background);
    return;
  }
  if (Preview == nullptr && Colour == nullptr && Mask == nullptr) return;

  BITMAPINFOHEADER h;
  const bool haveHeader = ReadDibHeader(Data, h);
  const int32_t width = haveHeader ? h.biWidth : 0;
  const int32_t height = haveHeader ? h.biHeight / 2 : 0;
  // Sizes that no image can have count as an empty picture.
  const int depth = GetBitsPerPixel();
  if (!haveHeader || width <= 0 || height <= 0 || uint32_t(width) >= kSideLimit ||
      uint32_t(height) >= kSideLimit || depth <= 0 || depth > 32) {
    if (Colour != nullptr) bmpSetFormatAndSize(*Colour, 0, 0, pf24bit);
    if (Preview != nullptr) bmpSetFormatAndSize(*Preview, 0, 0, pf24bit);
    if (Mask != nullptr) bmpSetFormatAndSize(*Mask, 0, 0, pf1bit);
    return;
  }
  // Mask rows are padded to four bytes: a width of 33 needs two 32-bit groups, so 8 bytes.
  const int64_t maskRow = int64_t((width + 31) / 32) * 4;
  const int64_t maskSize = int64_t(height) * maskRow;
  // Colour rows are padded the same way: 10 pixels of 24 bits need 30 bytes and take 32.
  const int64_t colourSize = AlignedRowBytes(width, depth, 32) * height;
  const int64_t colourStart = HeaderAndTableSize(h);
  const int64_t size = static_cast<int64_t>(Data.size());

  if (Colour != nullptr || Preview != nullptr) {
    // The colour part as a DIB of its own: header with the picture height, table, rows.
    const size_t end = static_cast<size_t>(std::max<int64_t>(std::min(size, colourStart + colourSize), 40));
    const TColourDib dib{Data, end, h, height, static_cast<uint32_t>(colourSize)};
    if (Colour != nullptr) {
      if (TryLoadDib(*Colour, dib)) {
        // Later code reads raw pixels, so a device or custom format is replaced by a plain 24-bit
        // one.
        if (Colour->PixelFormat() == pfDevice || Colour->PixelFormat() == pfCustom)
          Colour->SetPixelFormat(pf24bit);
      } else {
        FillUndecodable(*Colour, depth, width, height, Background);
      }
    }
    if (Preview != nullptr && !TryLoadDib(*Preview, dib))
      FillUndecodable(*Preview, depth, width, height, Background);
  }

  if (Preview != nullptr) {
    if (Preview->PixelFormat() == pf32bit) {
      bmpFlattenOnColor32(*Preview, ColorToOpaqueBGRA(Background));
    } else {
      const TColor background = ColorToRGB(Background) & 0xFFFFFF;
      TColor c;
      // The colour must be one the preview can store. Converting it to a raw value and back gives
      // what the format really holds; a 1-bit picture takes white for any background other than 0.
      if (depth == 1 && Background != 0)
        c = clWhite;
      else
        c = Preview->RawToColor(Preview->ColorToRaw(background)) & 0xFFFFFF;
      TBitmap mask;
      // Only the mask is asked for, so this inner call skips the preview part and the recursion
      // ends there.
      GetBitmaps(nullptr, nullptr, &mask, Background);
      const int w = std::min(Preview->Width(), mask.Width());
      const int ht = std::min(Preview->Height(), mask.Height());
      const uint32_t rawC = Preview->ColorToRaw(c);
      const uint32_t rawInverse = Preview->ColorToRaw(c ^ 0xFFFFFF);
      // Mask rows are read as bits: an opaque picture skips whole bytes.
      const bool bits = mask.PixelFormat() == pf1bit;
      // Which bit value stands for black depends on the mask's palette, so both are looked up once
      // before the loop.
      const bool blackZero = bits && (mask.RawToColor(0) & 0xFFFFFF) == clBlack;
      const bool blackOne = bits && (mask.RawToColor(1) & 0xFFFFFF) == clBlack;
      for (int y = 0; y < ht; ++y) {
        const uint8_t* maskRow = bits ? mask.ScanLine(y) : nullptr;
        for (int x = 0; x < w; ++x) {
          if (bits) {
            const uint8_t byte = maskRow[x >> 3];
            // Eight opaque pixels are passed at once when x starts a byte: from x = 8, adding 7
            // and the loop's own step leads to 16.
            if (blackZero && byte == 0 && (x & 7) == 0) {
              x += 7;
              continue;
            }
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
            if (((byte >> (7 - (x & 7))) & 1) ? blackOne : blackZero) continue;
          } else if ((mask.PixelColor(x, y) & 0xFFFFFF) == clBlack) {
            continue;
          }
          // White under a transparent mask pixel means inverting the screen, so the preview shows
          // the background's opposite there; other colours show the background.
          const bool white = (Preview->PixelColor(x, y) & 0xFFFFFF) == clWhite;
          Preview->SetRawPixel(x, y, white ? rawInverse : rawC);
        }
      }
    }
  }

  if (Mask != nullptr) {
    // The AND rows as a 1-bit DIB with a black and white palette.
    const int64_t maskStart = colourStart + colourSize;
    bool loaded = false;
    // When the data ends before the last mask row, nothing is copied and the mask is filled with
    // Background instead.
    if (maskStart + maskSize <= size) {
      // The 48 bytes are a 40-byte header and two palette entries of four bytes.
      std::vector<uint8_t> dib(48 + static_cast<size_t>(maskSize));
      BITMAPINFOHEADER mh = h;
      mh.biSize = 40;
      mh.biHeight = height;
      mh.biBitCount = 1;
      mh.biCompression = 0;
      mh.biClrUsed = 2;
      mh.biClrImportant = 0;
      mh.biSizeImage = static_cast<uint32_t>(maskSize);
      EncodeDibHeader(mh, dib.data());
      // Entry 0 is black for opaque and entry 1 white for transparent, which is what the AND step
      // in DrawSubIcon expects.
      PutLE32(dib.data() + 40, 0x00000000);
      PutLE32(dib.data() + 44, 0x00FFFFFF);
      std::memcpy(dib.data() + 48, Data.data() + maskStart, static_cast<size_t>(maskSize));
      loaded = TryLoadDib(*Mask, dib);
    }
    if (!loaded) FillUndecodable(*Mask, 1, width, height, Background);
  }
}

void TSubIcon::UnpackPNG(TSubIcon& Target) const {
  TPNGImage png;
  png.LoadFromMemory(Data.data(), Data.size());
  // Taken before Target is touched, since Target may be this object. A count of 1, 4 or 8 asks for
  // that depth even if the PNG has alpha; with other counts, transparency leads to a 32-bit
  // picture.
  const uint16_t bitCount = Entry.BitCount;
  if (&Target != this) {
    Target.Entry = Entry;
    Target.HotSpotX = HotSpotX;
    Target.HotSpotY = HotSpotY;
    Target.DepthCache = 0;
  }
  TBitmap b;
  if ((png.HasAlphaRows() || png.HasTransparency()) && bitCount != 1 && bitCount != 4 &&
      bitCount != 8) {
    // A 32-bit bitmap: the decoded PNG is not needed beside it.
    png.AssignTo(&b);
    png.Assign(nullptr);
    Target.AssignBitmap32(b);
    Target.Packed = false;
    return;
  }
  png.AssignTo(&b);
  TBitmap g;
  auto m = NewMonochromeBitmap();
  SplitToColorAndMask(png, &g, m.get(), kPngAlphaThreshold);
  const auto drawOn = [&](TPixelFormat format) {
    b.Assign(nullptr);
    b.SetPixelFormat(format);
    b.SetSize(g.Width(), g.Height());
    SetDefaultPalette(b);
    b.Canvas()->Draw(0, 0, &g);
  };
  switch (bitCount) {
    case 4:
      if (g.PixelFormat() != pf4bit) drawOn(pf4bit);
      break;
    case 1:
      if (b.PixelFormat() != pf1bit) drawOn(pf1bit);
      break;
    case 8:
      // A palette that holds the colours exactly is tried first; drawing onto the default palette
      // is the fallback.
      if (b.PixelFormat() != pf8bit && !ConvertToExactPalette(g, b, true, false)) drawOn(pf8bit);
      break;
    default: break;
  }
  TAdvancedIcon icon;
  AddFromBitmap(icon.Images, &b, m.get(), 0);
  // The new image has no hot spot of its own: keep the one Target has.
  const uint16_t hotX = Target.HotSpotX;
  const uint16_t hotY = Target.HotSpotY;
  // AssignTo frees Target's old data first. That is harmless even when Target is this object,
  // because the PNG has already been decoded into the bitmaps.
  icon.Images.Get(0)->AssignTo(&Target);
  Target.HotSpotX = hotX;
  Target.HotSpotY = hotY;
  Target.Packed = false;
}

void TSubIcon::PackToPNG(TSubIcon& Target) {
  if (&Target == this && IsPNG()) {
    Packed = true;
    return;
  }
  TPNGImage png;
  // The PNG is complete in memory before Target changes, so an object can be packed into itself
  // and an exception during encoding leaves Target as it was.
  MakePNG(png);
  TMemoryStream memory;
  png.SaveToStream(memory);
  if (&Target != this) {
    Target.Entry = Entry;
    Target.HotSpotX = HotSpotX;
    Target.HotSpotY = HotSpotY;
  }
  Target.FreeHandle();
  Target.Data.assign(memory.Memory(), memory.Memory() + memory.Size());
  Target.Entry.BytesInRes = Target.DataSize();
  Target.DepthCache = 0;
  Target.Packed = true;
}

void TSubIcon::MakePNG(TPNGImage& Png) const {
  const int depth = GetBitsPerPixel();
  // These pixels carry their own alpha, so the AND mask is not consulted.
  if (depth == 32) {
    TBitmap colour;
    GetBitmaps(nullptr, &colour, nullptr, 0);
    Png.Assign(&colour);
    return;
  }
  TBitmap colour, mask;
  GetBitmaps(nullptr, &colour, &mask, 0);
  auto black = CreateBitmap(pf24bit, mask.Width(), mask.Height(), clBlack);
  // An all-black mask means every pixel is opaque, and the PNG is then made from the colour bitmap
  // alone.
  if (bmpEquals(mask, *black)) {
    Png.Assign(&colour);
    return;
  }
  const auto indexed = [&](TBitmap& image) {
    int index = 0;
    bmpMakeTransparentIndex8(image, mask, index, clNone);
    AssignIndexedTransparent(Png, image, index);
  };
  if (depth == 8) {
    indexed(colour);
  } else if (depth == 1 || depth <= 7) {
    // Pictures with 2 or 16 colours are redrawn with 8 bits first, because the transparent index
    // is made on an 8-bit image.
    TBitmap b8;
    b8.SetPixelFormat(pf8bit);
    b8.SetSize(colour.Width(), colour.Height());
    if (depth == 1)
      bmpSetMonoPalette(b8);
    else
      bmpSet16ColorPalette(b8);
    b8.Canvas()->Draw(0, 0, &colour);
    indexed(b8);
  } else {
    TBitmap b32;
    bmpTo32WithMask(colour, &mask, b32);
    Png.Assign(&b32);
  }
}

void TSubIcon::AssignBitmap32(const TBitmap& Bitmap) {
  std::unique_ptr<TBitmap> converted;
  const TBitmap* source = &Bitmap;
  if (Bitmap.PixelFormat() != pf32bit) {
    converted = std::make_unique<TBitmap>();
    converted->Assign(&Bitmap);
    converted->SetPixelFormat(pf32bit);
    source = converted.get();
  }
  const int w = source->Width();
  const int h = source->Height();
  // Refused before anything is released, so the object keeps its previous picture when this
  // raises.
  if (uint32_t(w) >= kSideLimit || uint32_t(h) >= kSideLimit) RaiseInvalidImage();
  FreeHandle();
  const int64_t maskRow = int64_t((w + 31) / 32) * 4;
  const int64_t colourBytes = int64_t(w) * h * 4;
  // A 32 by 32 picture takes 4096 colour bytes, 128 mask bytes and the 40-byte header, 4264 in
  // all.
  const int64_t length = colourBytes + h * maskRow + 40;
  Data.assign(static_cast<size_t>(length), 0);
  Entry.Width = EntrySide(uint32_t(w));
  Entry.Height = EntrySide(uint32_t(h));
  Entry.ColorCount = 0;
  Entry.Reserved = 0;
  Entry.Planes = 1;
  Entry.BitCount = 32;
  Entry.BytesInRes = static_cast<uint32_t>(length);
  BITMAPINFOHEADER header;
  header.biWidth = w;
  // Doubled because the mask rows follow the colour rows; GetHeight and GetBitmaps halve it again.
  header.biHeight = 2 * h;
  header.biBitCount = 32;
  header.biSizeImage = static_cast<uint32_t>(colourBytes);
  EncodeDibHeader(header, Data.data());
  uint8_t* rows = Data.data() + 40;
  uint8_t* maskRows = rows + colourBytes;
  // Bottom-up, as the bitmap stores them.
  for (int i = 0; i < h; ++i) {
    const int y = h - 1 - i;
    const uint8_t* src = source->ScanLine(y);
    std::memcpy(rows + int64_t(i) * w * 4, src, size_t(w) * 4);
    uint8_t* m = maskRows + i * maskRow;
    // Data starts zeroed, so only transparent pixels need a bit: at x = 10 an alpha below the
    // threshold sets 0x20 in byte 1 of the row.
    for (int x = 0; x < w; ++x)
      if (src[x * 4 + 3] < kMaskAlphaThreshold) m[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  DepthCache = 32;
}
