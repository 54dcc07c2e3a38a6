/*
 * Gives resources that hold bitmaps, icons and cursors their picture behaviour: it reads sizes and
 * colour depth from the stored DIB header, writes blank default data and converts to and from
 * picture objects. Resources lack the file headers that the graphic classes read, so the
 * conversions add them on the way out and strip the bitmap's on the way in. An image and its group
 * are tied by a numeric id in the group's directory, and deleting either one updates the other.
 * Registration hands the classes to the resource registry behind a flag.
 */
#include "document/ResourceGraphics.h"

#include <cstring>

#include "document/DibHeader.h"
#include "document/ExIcon.h"
#include "platform/Picture.h"
#include "platform/PaletteTables.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"

namespace {

// Three 16-bit words: reserved, kind and image count.
constexpr size_t kGroupHeader = 6;
// Four bytes of size and colour fields, planes and bit count (2 each), the byte size (4) and the
// image id (2), which puts the id at offset 12.
constexpr size_t kGroupEntry = 14;

// A 40-byte info header, its colour table and zeroed bits; Height as stored.
void WriteNewDib(TMemoryStream& out, int width, int height, int storedHeight, int bits,
                 bool withTable) {
  const int64_t stride = AlignedRowBytes(width, bits, 32);
  const int colours = bits <= 8 ? 1 << bits : 0;
  out.WriteU32(40);
  out.WriteI32(width);
  // The header's height can differ from the rows written: an icon image declares twice its colour
  // height, to count the mask the caller appends.
  out.WriteI32(storedHeight);
  out.WriteU16(1);
  out.WriteU16(static_cast<uint16_t>(bits));
  out.WriteU32(bits == 16 ? 3 : 0);
  out.WriteU32(static_cast<uint32_t>(stride * height));
  out.WriteU32(0);
  out.WriteU32(0);
  out.WriteU32(withTable ? static_cast<uint32_t>(colours) : 0);
  out.WriteU32(withTable ? static_cast<uint32_t>(colours) : 0);
  if (withTable) {
    const uint32_t* table = bits == 1   ? kMonoPaletteRgb
                            : bits == 4 ? kStandard16PaletteRgb
                                        : kDefaultPaletteRgb;
    for (int i = 0; i < colours; ++i) {
      const uint32_t rgb = table[i];
      // DIB colour entries are stored blue first, and blue is the low byte of the table value.
      out.WriteU8(rgb & 0xFF);
      out.WriteU8((rgb >> 8) & 0xFF);
      out.WriteU8((rgb >> 16) & 0xFF);
      out.WriteU8(0);
    }
    if (bits == 16) {
      // The red, green and blue masks of the 5-6-5 layout.
      out.WriteU32(0xF800);
      out.WriteU32(0x07E0);
      out.WriteU32(0x001F);
    }
  }
  const std::vector<uint8_t> bitsBytes(static_cast<size_t>(stride * height), 0);
  if (!bitsBytes.empty()) out.WriteBuffer(bitsBytes.data(), static_cast<int64_t>(bitsBytes.size()));
}

// Finds the first group of the given kind that lists id. The type has to match because icon and
// cursor images are numbered separately, so both kinds may use the same id. Without a module or a
// matching group the result is null.
TIconCursorGroupResourceDetails* GroupOf(TResourceModule* module, bool cursor, int id) {
  if (module == nullptr) return nullptr;
  const std::string type = cursor ? "12" : "14";
  for (int i = 0; i < module->GetResourceCount(); ++i) {
    auto* group = dynamic_cast<TIconCursorGroupResourceDetails*>(module->GetResourceDetails(i));
    if (group == nullptr || group->ResourceType != type) continue;
    for (int k = 0; k < group->EntryCount(); ++k)
      if (group->EntryId(k) == id) return group;
  }
  return nullptr;
}

template <class T>
std::unique_ptr<TResourceDetails> Make() {
  return std::make_unique<T>();
}

bool SupportsBmpFile(int64_t size, const uint8_t* data) {
  // 18 bytes cover the 14-byte file header and the size field of the info header behind it, the
  // furthest bytes read here.
  if (size < 18 || data == nullptr) return false;
  // The accepted sizes are those of the plain, version 4 and version 5 info headers.
  const uint32_t header = GetLE32(data + 14);
  return data[0] == 'B' && data[1] == 'M' && GetLE16(data + 6) == 0 && GetLE16(data + 8) == 0 &&
         (header == 40 || header == 108 || header == 124);
}

// Shared by the two functions below, so that repeating either call has no effect until the other
// has run.
bool registered = false;

}  // namespace

const TResourceDetailsClass BitmapResourceClass{
    "TBitmapResourceDetails", [] { return std::string("2"); }, nullptr, nullptr,
    Make<TBitmapResourceDetails>};
// The one class here that supplies a data check; the others pass null and have just their type
// number.
const TResourceDetailsClass DIBResourceClass{
    "TDIBResourceDetails", [] { return std::string("DIB"); }, nullptr, SupportsBmpFile,
    Make<TDIBResourceDetails>};
const TResourceDetailsClass IconGroupResourceClass{
    "TIconGroupResourceDetails", [] { return std::string("14"); }, nullptr, nullptr,
    Make<TIconGroupResourceDetails>};
const TResourceDetailsClass CursorGroupResourceClass{
    "TCursorGroupResourceDetails", [] { return std::string("12"); }, nullptr, nullptr,
    Make<TCursorGroupResourceDetails>};
const TResourceDetailsClass IconResourceClass{
    "TIconResourceDetails", [] { return std::string("3"); }, nullptr, nullptr,
    Make<TIconResourceDetails>};
const TResourceDetailsClass CursorResourceClass{
    "TCursorResourceDetails", [] { return std::string("1"); }, nullptr, nullptr,
    Make<TCursorResourceDetails>};

void RegisterResourceGraphics() {
  if (registered) return;
  registered = true;
  RegisterIconGraphicFormats();
  for (const TResourceDetailsClass* c :
       {&BitmapResourceClass, &DIBResourceClass, &IconGroupResourceClass,
        &CursorGroupResourceClass, &IconResourceClass, &CursorResourceClass})
    RegisterResourceDetailsClass(*c);
}

// Takes back the resource classes only; the icon graphic formats registered with them are left in
// place.
void UnregisterResourceGraphics() {
  if (!registered) return;
  registered = false;
  for (const TResourceDetailsClass* c :
       {&BitmapResourceClass, &DIBResourceClass, &IconGroupResourceClass,
        &CursorGroupResourceClass, &IconResourceClass, &CursorResourceClass})
    UnregisterResourceDetailsClass(*c);
}

// ---- Bitmaps ----

bool TGraphicsResourceDetails::InfoHeader(int64_t Offset, int32_t& Width, int32_t& Height,
                                          uint16_t& BitCount) const {
  // Requires the full 40 bytes even though the last field read ends at 16. On failure the output
  // values stay untouched, and the callers return 0 or pfCustom instead.
  if (Offset < 0 || Size() < Offset + 40) return false;
  const uint8_t* p = Bytes() + Offset;
  Width = static_cast<int32_t>(GetLE32(p + 4));
  Height = static_cast<int32_t>(GetLE32(p + 8));
  BitCount = GetLE16(p + 14);
  return true;
}

int TBitmapResourceDetails::GetWidth() const {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  return InfoHeader(HeaderOffset(), w, h, bits) ? w : 0;
}

int TBitmapResourceDetails::GetHeight() const {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  // The height comes back as stored, so a top-down bitmap gives a negative value.
  return InfoHeader(HeaderOffset(), w, h, bits) ? h : 0;
}

TPixelFormat TBitmapResourceDetails::GetPixelFormat() const {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  return InfoHeader(HeaderOffset(), w, h, bits) ? BitCountToPixelFormat(bits) : pfCustom;
}

void TBitmapResourceDetails::InitNew() {
  ResourceData.Clear();
  WriteNewDib(ResourceData, DefaultBitmapWidth, DefaultBitmapHeight, DefaultBitmapHeight,
              DefaultBitmapBits, false);
  ResourceData.SetPosition(0);
}

void TDIBResourceDetails::InitNew() {
  TMemoryStream dib;
  WriteNewDib(dib, DefaultBitmapWidth, DefaultBitmapHeight, DefaultBitmapHeight,
              DefaultBitmapBits, false);
  ResourceData.Clear();
  // The letters BM that open a bitmap file, as a little-endian word.
  ResourceData.WriteU16(0x4D42);
  ResourceData.WriteU32(static_cast<uint32_t>(14 + dib.Size()));
  ResourceData.WriteU32(0);
  // The pixels start after the file header (14) and the info header (40).
  ResourceData.WriteU32(54);
  ResourceData.WriteBuffer(dib.Memory(), dib.Size());
  ResourceData.SetPosition(0);
}

// ---- Icon and cursor images ----

int TIconCursorResourceDetails::GetWidth() const {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  // A cursor image has its 4-byte hot spot ahead of the DIB header.
  return InfoHeader(IsCursor() ? 4 : 0, w, h, bits) ? w : 0;
}

int TIconCursorResourceDetails::GetHeight() const {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  // The stored height counts the colour and mask rows together, so 64 means an image 32 high.
  return InfoHeader(IsCursor() ? 4 : 0, w, h, bits) ? h / 2 : 0;
}

TPixelFormat TIconCursorResourceDetails::GetPixelFormat() const {
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  return InfoHeader(IsCursor() ? 4 : 0, w, h, bits) ? BitCountToPixelFormat(bits) : pfCustom;
}

void TIconCursorResourceDetails::InitNew() {
  ResourceData.Clear();
  if (IsCursor()) {
    ResourceData.WriteU16(DefaultCursorHotSpot);
    ResourceData.WriteU16(DefaultCursorHotSpot);
  }
  // The doubled height announces the mask written next, which has to follow the colour bits
  // directly.
  WriteNewDib(ResourceData, DefaultIconSide, DefaultIconSide, 2 * DefaultIconSide,
              DefaultIconBits, true);
  // Set mask bits mean transparent, so the new image starts out empty. A side of 32 takes 128
  // bytes; the formula adds no row padding, so it fits sides that are multiples of 32.
  const std::vector<uint8_t> mask(static_cast<size_t>(DefaultIconSide * DefaultIconSide / 8), 0xFF);
  ResourceData.WriteBuffer(mask.data(), static_cast<int64_t>(mask.size()));
  ResourceData.SetPosition(0);
}

// Takes the image out of the directory that lists it, and deletes the group as well once its last
// entry is gone.
void TIconCursorResourceDetails::BeforeDelete() {
  const int id = ResourceNameToId(ResourceName);
  TIconCursorGroupResourceDetails* group = GroupOf(Parent, IsCursor(), id);
  if (group == nullptr) return;
  group->RemoveEntry(id);
  // DeletingImages is set while the group is itself being deleted and is clearing out its images;
  // without this test the emptied group would be deleted a second time from here.
  if (group->EntryCount() == 0 && !group->DeletingImages) {
    const int index = Parent->IndexOfResource(group);
    if (index >= 0) Parent->DeleteResource(index);
  }
}

// ---- Groups ----

int TIconCursorGroupResourceDetails::EntryCount() const {
  // This test also protects the subtraction below, which is unsigned and would wrap for data
  // shorter than the header.
  if (Size() < static_cast<int64_t>(kGroupHeader)) return 0;
  const int64_t stored = GetLE16(Bytes() + 4);
  // The stored count is limited to the entries the data can hold: 34 bytes have room for (34 - 6)
  // / 14 = 2, so a stored count of 5 is read as 2.
  return static_cast<int>(std::min<int64_t>(stored, (Size() - kGroupHeader) / kGroupEntry));
}

int TIconCursorGroupResourceDetails::EntryId(int Index) const {
  // Real ids are 16-bit and never negative, so -1 cannot match one.
  if (Index < 0 || Index >= EntryCount()) return -1;
  return GetLE16(Bytes() + kGroupHeader + kGroupEntry * static_cast<size_t>(Index) + 12);
}

// Removes the first entry with this id and returns at once; a duplicate stays in the directory.
// False means the id was not listed and nothing changed.
bool TIconCursorGroupResourceDetails::RemoveEntry(int Id) {
  const int n = EntryCount();
  for (int i = 0; i < n; ++i) {
    if (EntryId(i) != Id) continue;
    // Edited in a copy, because the resource's own stream is cleared before the result is written
    // back.
    std::vector<uint8_t> bytes(Bytes(), Bytes() + Size());
    const size_t at = kGroupHeader + kGroupEntry * static_cast<size_t>(i);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + kGroupEntry));
    PutLE16(bytes.data() + 4, static_cast<uint16_t>(n - 1));
    ResourceData.Clear();
    ResourceData.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    ResourceData.SetPosition(0);
    DetailsDirty = 1;
    return true;
  }
  return false;
}

// The image is created first because its byte size and number go into the directory entry. With a
// parent it becomes a resource of the module; without one, a temporary image under the name 1
// supplies the size and is freed on return.
void TIconCursorGroupResourceDetails::InitNew() {
  const TResourceDetailsClass& imageClass = IsCursor() ? CursorResourceClass : IconResourceClass;
  const std::string name =
      Parent != nullptr ? Parent->GetUniqueResourceName(imageClass.GetBaseType()) : "1";
  std::unique_ptr<TResourceDetails> owned;
  TResourceDetails* image = nullptr;
  if (Parent != nullptr) {
    image = TResourceDetails::CreateNew(imageClass, Parent, ResourceLanguage, name);
  } else {
    owned = TResourceDetails::CreateNewOwned(imageClass, ResourceLanguage, name);
    image = owned.get();
  }
  ResourceData.Clear();
  ResourceData.WriteU16(0);
  ResourceData.WriteU16(IsCursor() ? 2 : 1);
  ResourceData.WriteU16(1);
  if (IsCursor()) {
    ResourceData.WriteU16(0);
    ResourceData.WriteU16(0);
  } else {
    ResourceData.WriteU8(DefaultIconSide);
    ResourceData.WriteU8(DefaultIconSide);
    ResourceData.WriteU8(16);
    ResourceData.WriteU8(0);
  }
  ResourceData.WriteU16(1);
  ResourceData.WriteU16(DefaultIconBits);
  ResourceData.WriteU32(static_cast<uint32_t>(image->Size()));
  ResourceData.WriteU16(static_cast<uint16_t>(ResourceNameToId(name)));
  ResourceData.SetPosition(0);
}

void TIconCursorGroupResourceDetails::BeforeDelete() {
  if (Parent == nullptr) return;
  // Set before the first image goes, so that the image's own BeforeDelete leaves this group alone
  // when it empties it.
  DeletingImages = 1;
  const std::string imageType = IsCursor() ? "1" : "3";
  // Works on entry 0 until none is left. Each pass removes at least that entry, even when its
  // image is missing or another group gave up the id, so the loop ends.
  while (EntryCount() > 0) {
    const int id = EntryId(0);
    TResourceDetails* image = Parent->FindResource(imageType, IntToStr(id));
    const int index = image != nullptr ? Parent->IndexOfResource(image) : -1;
    if (index >= 0) Parent->DeleteResource(index);
    // The image's BeforeDelete removed the entry; an entry without an image goes here.
    RemoveEntry(id);
  }
  DeletingImages = 0;
}

// ---- Images ----

void TGraphicsResourceDetails::SetImage(const TPicture& Picture) {
  ResourceData.Clear();
  // A picture without a graphic leaves the resource empty, and it is still marked as changed.
  if (TGraphic* graphic = Picture.Graphic()) graphic->SaveToStream(ResourceData);
  ResourceData.SetPosition(0);
  DetailsDirty = 1;
}

void TBitmapResourceDetails::GetImage(TPicture& Picture) const {
  TMemoryStream file;
  // An offset of 0 means the data starts at the info header, so a file header is put in front of
  // it; otherwise the data already carries its own.
  if (HeaderOffset() == 0) {
    int32_t w = 0, h = 0;
    uint16_t bits = 0;
    if (!InfoHeader(0, w, h, bits)) throw EInvalidGraphic("Invalid Bitmap");
    // Decoded only after InfoHeader has confirmed that 40 bytes are there.
    BITMAPINFOHEADER header = DecodeDibHeader(Bytes());
    file.WriteU16(0x4D42);
    file.WriteU32(static_cast<uint32_t>(14 + Size()));
    file.WriteU32(0);
    file.WriteU32(static_cast<uint32_t>(14 + GetDibHeaderSize(header)));
  }
  file.WriteBuffer(Bytes(), Size());
  file.SetPosition(0);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(file);
  Picture.SetGraphic(std::move(bitmap));
}

void TBitmapResourceDetails::SetImage(const TPicture& Picture) {
  TBitmap bitmap;
  if (Picture.Graphic() != nullptr) bitmap.Assign(Picture.Graphic());
  TMemoryStream file;
  bitmap.SaveToStream(file);
  // Drops the 14-byte file header for resources that store a bare DIB, the reverse of what
  // GetImage adds.
  const int64_t skip = HeaderOffset() == 0 ? 14 : 0;
  ResourceData.Clear();
  if (file.Size() > skip) ResourceData.WriteBuffer(file.Memory() + skip, file.Size() - skip);
  ResourceData.SetPosition(0);
  DetailsDirty = 1;
}

void TIconCursorResourceDetails::GetImage(TPicture& Picture) const {
  const int64_t prefix = IsCursor() ? 4 : 0;
  // With nothing behind the hot spot there is no image, and Picture keeps what it had.
  if (Size() <= prefix) return;
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  // Data shorter than an info header is still passed on, with zeros for its size and bit count.
  const bool dib = InfoHeader(prefix, w, h, bits);
  const uint16_t planes = dib ? GetLE16(Bytes() + prefix + 12) : 1;
  TMemoryStream file;
  file.WriteU16(0);
  file.WriteU16(IsCursor() ? 2 : 1);
  file.WriteU16(1);
  // The cast turns 256 into 0, which is how the icon format writes that size.
  file.WriteU8(static_cast<uint8_t>(dib ? w : 0));
  file.WriteU8(static_cast<uint8_t>(dib ? h / 2 : 0));
  file.WriteU8(static_cast<uint8_t>(dib && bits < 8 ? 1 << bits : 0));
  file.WriteU8(0);
  if (IsCursor()) {
    // A CUR entry holds the hot spot where an ICO entry holds planes and bit count.
    file.WriteU16(GetLE16(Bytes()));
    file.WriteU16(GetLE16(Bytes() + 2));
  } else {
    file.WriteU16(planes);
    file.WriteU16(bits);
  }
  file.WriteU32(static_cast<uint32_t>(Size() - prefix));
  // The image data follows the 6-byte directory header and its single 16-byte entry.
  file.WriteU32(22);
  file.WriteBuffer(Bytes() + prefix, Size() - prefix);
  file.SetPosition(0);
  std::unique_ptr<TExIconCursor> graphic;
  if (IsCursor())
    graphic = std::make_unique<TExCursor>();
  else
    graphic = std::make_unique<TExIcon>();
  graphic->LoadFromStream(file);
  Picture.SetGraphic(std::move(graphic));
}

void TIconCursorResourceDetails::SetImage(const TPicture& Picture) {
  const auto* graphic = dynamic_cast<const TExIconCursor*>(Picture.Graphic());
  // Raised before the stream is cleared, so a picture of the wrong kind leaves the resource as it
  // was.
  if (graphic == nullptr || graphic->ImageCount() == 0) throw EInvalidGraphic(SInvalidIconOrCursor);
  // Only the first image of the graphic is stored, since the resource holds a single one.
  const std::vector<uint8_t>& data = graphic->Image(0).Data;
  ResourceData.Clear();
  if (!data.empty()) ResourceData.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  ResourceData.SetPosition(0);
  DetailsDirty = 1;
}
