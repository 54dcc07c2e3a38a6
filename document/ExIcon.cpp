/*
 * Keeps icon and cursor images as raw resource bytes and converts them to and from streams,
 * bitmaps, other graphics and clipboard DIBs. Loading builds a separate list of images and swaps
 * it in once the whole directory has passed its checks. Changes of size or palette, like
 * conversions from other graphics, end in AssignGraphic, which redraws a source at the current
 * image's size and encodes a new DIB. Assign shares image objects between graphics, so a change
 * either puts a new object in the slot or goes through MutableCurrent, which copies a shared one
 * first. Cursor bytes start with a four-byte hot spot that must be skipped to reach the DIB.
 */
#include "document/ExIcon.h"

#include <algorithm>
#include <cstring>

#include "document/AdvancedIcon.h"
#include "document/DibHeader.h"
#include "document/IconFromBitmap.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/IconHandle.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace {

constexpr uint8_t kPngMagic[4] = {0x89, 0x50, 0x4E, 0x47};

[[noreturn]] void Invalid(const char* message = SInvalidIconOrCursor) {
  throw EInvalidGraphic(message);
}

bool StartsWithPng(const std::vector<uint8_t>& data, size_t at) {
  return data.size() >= at + 4 && std::memcmp(data.data() + at, kPngMagic, 4) == 0;
}

// The DIB of an image: after the hot spot for cursors.
size_t DibOffset(const TExIconImage& image) { return image.IsIcon ? 0 : 4; }

// Takes the pixel format from the DIB header, or marks the data as PNG, which has no such header
// to decode. On return without PNG, at least 40 header bytes are known to follow the prefix, and
// LoadFromStream relies on that when it decodes the header again.
void ReadDibFields(TExIconImage& image) {
  const size_t at = DibOffset(image);
  if (StartsWithPng(image.Data, at)) {
    image.HoldsPNG = true;
    return;
  }
  if (image.Data.size() < at + 40) Invalid();
  BITMAPINFOHEADER h = DecodeDibHeader(image.Data.data() + at);
  image.PixelFormat = GetDibPixelFormat(h);
  // GetDibSizes works from width, height and depth, so the stored size field is zeroed and no
  // stale value stays in the bytes.
  h.biSizeImage = 0;
  EncodeDibHeader(h, image.Data.data() + at);
}

// The palette a conversion uses: the one set on the image, else its DIB's.
std::vector<TColor> ImagePalette(const TExIconImage& image) {
  // A palette set on the image wins even when it is empty: the result is then "no palette",
  // although the DIB may still have a colour table.
  if (image.PaletteBuilt) return image.Palette;
  if (image.HoldsPNG) return {};
  const size_t at = DibOffset(image);
  if (image.Data.size() < at + 40) return {};
  return CreateDibPalette(image.Data.data() + at, image.Data.size() - at);
}

// Picks the smallest indexed format that holds the entries, so 17 entries already need pf8bit.
// Zero or more than 256 entries give pfCustom, which SetPaletteHandle takes as "drop the palette".
TPixelFormat FormatOfPalette(size_t count) {
  if (count >= 1 && count <= 2) return pf1bit;
  if (count >= 3 && count <= 16) return pf4bit;
  if (count >= 17 && count <= 256) return pf8bit;
  return pfCustom;
}

}  // namespace

std::vector<TColor> CreateDibPalette(const uint8_t* Dib, size_t Size) {
  if (Dib == nullptr || Size < 40) return {};
  const BITMAPINFOHEADER h = DecodeDibHeader(Dib);
  if (h.biBitCount > 8) return {};
  const int colours = GetDibColorCount(h);
  if (colours == 1) return {clBlack, clWhite};
  std::vector<TColor> entries;
  // The last byte of an entry must lie inside the block: with Size 48, entries 0 and 1 end at
  // bytes 43 and 47 and are read, while entry 2 would end at 51 and stops the loop.
  for (size_t i = 0; i < static_cast<size_t>(colours) && 40 + 4 * i + 3 < Size; ++i) {
    const uint8_t* q = Dib + 40 + 4 * i;
    // The table stores blue, green, red, so bytes 10 20 30 (hex) become 0x102030, with red in the
    // low byte.
    entries.push_back(TColor(q[2]) | TColor(q[1]) << 8 | TColor(q[0]) << 16);
  }
  return entries;
}

// ---- DIB helpers ----

int PixelFormatToColorCount(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 2;
    case pf4bit: return 16;
    case pf8bit: return 256;
    default: return 0;
  }
}

int PixelFormatToBitCount(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

int GetDibColorCount(const BITMAPINFOHEADER& Header) {
  if (Header.biBitCount > 8) return 0;
  // A nonzero biClrUsed overrides the depth: an 8-bit header with 20 there gives 20 colours, with
  // 0 it gives 256. The cap keeps a wild header value from claiming a larger table.
  return Header.biClrUsed != 0 ? static_cast<int>(std::min<uint32_t>(Header.biClrUsed, 256))
                               : 1 << Header.biBitCount;
}

TPixelFormat GetDibPixelFormat(const BITMAPINFOHEADER& Header) {
  switch (Header.biBitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      if (Header.biCompression == 0) return pf15bit;
      if (Header.biCompression == 3) return pf16bit;
      break;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: break;
  }
  Invalid(SInvalidPixelFormat);
}

void GetDibSizes(const BITMAPINFOHEADER& Header, int64_t& InfoSize, int64_t& ImageSize,
                 bool HalfHeight) {
  const int colours = GetDibColorCount(Header);
  // The header is followed by four bytes per colour, or by three 4-byte channel masks (40 + 12 =
  // 52) for bit fields. An 8-bit DIB with a full table gives 40 + 1024 = 1064.
  InfoSize = colours != 0 ? 40 + 4 * int64_t{colours} : (Header.biCompression & 3) != 0 ? 52 : 40;
  // Widened before the sign is turned, because the lowest 32-bit value has no positive
  // counterpart. A negative height marks a top-down DIB.
  int64_t height = Header.biHeight < 0 ? -int64_t{Header.biHeight} : Header.biHeight;
  // Icon headers count the colour and the AND rows together, so only half the height is colour
  // rows: 32 x 64 at 4 bits is 16 bytes x 32 rows = 512.
  if (HalfHeight) height /= 2;
  ImageSize = AlignedRowBytes(Header.biWidth, Header.biBitCount, 32) * height;
}

// ---- TExIconCursor ----

TExIconCursor::TExIconCursor(bool IsIcon) : isIcon_(IsIcon) {
  auto image = std::make_shared<TExIconImage>();
  image->IsIcon = IsIcon;
  image->Width = GetSystemMetrics(IsIcon ? SM_CXICON : SM_CXCURSOR);
  image->Height = GetSystemMetrics(IsIcon ? SM_CYICON : SM_CYCURSOR);
  image->PixelFormat = IsIcon ? pf4bit : pf1bit;
  Images.push_back(image);
}

TExIcon::TExIcon() : TExIconCursor(true) {}
TExCursor::TExCursor() : TExIconCursor(false) {}

// CurrentIndex and Images are public and can drift apart, so the index is checked here at each
// access and a bad one raises ERangeError.
const TExIconImage& TExIconCursor::Image(int Index) const {
  if (Index < 0 || Index >= ImageCount())
    throw ERangeError(Format(PlatformMessages::ListIndexError, Index));
  return *Images[static_cast<size_t>(Index)];
}

const TExIconImage& TExIconCursor::Current() const { return Image(CurrentIndex); }

TExIconImage& TExIconCursor::MutableCurrent() {
  auto& slot = Images[static_cast<size_t>(std::clamp(CurrentIndex, 0, ImageCount() - 1))];
  // A use count above one means another graphic holds this image too. References taken from
  // Current() before this call may still point at the old object, so fetch them again afterwards.
  if (slot.use_count() > 1) slot = std::make_shared<TExIconImage>(*slot);  // copy on write
  return *slot;
}

int TExIconCursor::Width() const { return Current().Width; }
int TExIconCursor::Height() const { return Current().Height; }
bool TExIconCursor::Empty() const { return Current().Data.empty(); }

void TExIconCursor::SetWidth(int width) {
  if (width == Width()) return;
  // The copy must be taken before the width changes: it shares the old image, which forces
  // MutableCurrent to make a private one. AssignGraphic then reads the new width from the current
  // image and stretches the old picture to it. A TExIcon can serve as the copy for a cursor too,
  // because each image carries its own IsIcon flag.
  TExIcon copy;
  copy.Assign(this);
  MutableCurrent().Width = width;
  AssignGraphic(&copy);
}

void TExIconCursor::SetHeight(int height) {
  if (height == Height()) return;
  TExIcon copy;
  copy.Assign(this);
  MutableCurrent().Height = height;
  AssignGraphic(&copy);
}

HPALETTE TExIconCursor::PaletteHandle() const { return HPALETTE(ImagePalette(Current())); }

void TExIconCursor::SetPaletteHandle(const HPALETTE& palette) {
  std::vector<TColor> entries = palette.Entries();
  const TPixelFormat format = FormatOfPalette(entries.size());
  TExIcon copy;
  copy.Assign(this);
  TExIconImage& image = MutableCurrent();
  // Set before the format test, so a palette of unusable length also hides the DIB's colour table
  // from ImagePalette. The stored bytes are not converted in that case.
  image.PaletteBuilt = true;
  if (format == pfCustom) {
    image.Palette.clear();
    return;
  }
  // Clears the high byte so the entries are plain 0x00BBGGRR values.
  for (TColor& c : entries) c &= 0xFFFFFF;
  image.Palette = std::move(entries);
  image.PixelFormat = format;
  // Puts a new image in the slot with PaletteBuilt false, so from here on the palette is read from
  // the new DIB's colour table.
  AssignGraphic(&copy);
}

void TExIconCursor::Draw(TCanvas& canvas, const TRect& rect) {
  const TExIconImage& image = Current();
  if (image.Data.empty()) return;
  // The bytes go in whole, hot spot included, because that is the resource form of a cursor. The
  // icon is created first and DrawIconEx then stretches it to the rectangle.
  const HICON icon = CreateIconFromResourceEx(image.Data.data(), image.Data.size(), image.IsIcon,
                                              0x30000, 0, 0, LR_COLOR);
  if (icon == 0) throw EOutOfResources("Out of system resources");
  DrawIconEx(canvas, rect.Left, rect.Top, icon, rect.Width(), rect.Height(), DI_NORMAL);
  DestroyIcon(icon);
}

void TExIconCursor::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size();
  const uint16_t reserved = stream.ReadU16();
  const uint16_t type = stream.ReadU16();
  const uint16_t count = stream.ReadU16();
  // A directory without entries is refused as well, since the current image has to exist.
  if (reserved != 0 || count == 0 || (isIcon_ ? type != 1 : type == 1))
    Invalid(isIcon_ ? SInvalidIconOrCursor : SInvalidCursor);
  std::vector<std::shared_ptr<TExIconImage>> images;
  int64_t used = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t raw[16];
    stream.ReadBuffer(raw, 16);
    const int64_t length = GetLE32(raw + 8);
    const int64_t offset = GetLE32(raw + 12);
    // Offsets count from the start of the stream. With a size of 1000, an entry at 990 with length
    // 20 fails because only 10 bytes remain.
    if (length < 4 || offset > size || length > size - offset) Invalid();
    // Entries that share their data must not multiply the stream into a huge graphic.
    used += length;
    if (used > 2 * size) Invalid();
    auto image = std::make_shared<TExIconImage>();
    image->IsIcon = isIcon_;
    // The directory has one byte per dimension, so 256 is written as 0.
    image->Width = raw[0] != 0 ? raw[0] : 256;
    image->Height = raw[1] != 0 ? raw[1] : 256;
    image->EntryWord1 = GetLE16(raw + 4);
    image->EntryWord2 = GetLE16(raw + 6);
    const size_t prefix = isIcon_ ? 0 : 4;
    image->Data.resize(prefix + static_cast<size_t>(length));
    // The two directory words of a cursor are its hot spot. Copying them in front of the DIB gives
    // the layout that Draw, SaveToStream and DibOffset expect.
    if (!isIcon_) {
      PutLE16(image->Data.data(), image->EntryWord1);
      PutLE16(image->Data.data() + 2, image->EntryWord2);
    }
    // The directory is read in sequence while the image data lies elsewhere, so the position is
    // put back after each jump.
    const int64_t here = stream.Position();
    stream.SetPosition(offset);
    stream.ReadBuffer(image->Data.data() + prefix, length);
    stream.SetPosition(here);
    ReadDibFields(*image);
    if (!image->HoldsPNG) {
      const BITMAPINFOHEADER h = DecodeDibHeader(image->Data.data() + prefix);
      // The DIB's own size replaces the directory's, which cannot express more than 256. Height is
      // halved for the AND rows: a 512 x 1024 header gives a 512 x 512 image. Values out of range
      // leave the directory's size in place.
      if (h.biWidth > 0 && h.biWidth < 6000) image->Width = h.biWidth;
      if (h.biHeight > 0 && h.biHeight / 2 < 6000) image->Height = h.biHeight / 2;
    }
    images.push_back(std::move(image));
  }
  // Reached only when every entry was good; an exception before this point leaves the old images
  // untouched.
  Images = std::move(images);
  CurrentIndex = 0;
  Changed();
}

void TExIconCursor::SaveToStream(TStream& stream) {
  // Written to memory first, so an image that raises halfway leaves the target stream without a
  // partial file.
  TMemoryStream out;
  const uint16_t count = static_cast<uint16_t>(Images.size());
  out.WriteU16(0);
  out.WriteU16(isIcon_ ? 1 : 2);
  out.WriteU16(count);
  // Data starts after the 6-byte header and 16 bytes per entry. With two images the first lies at
  // 38, and if it is 744 bytes long the second lies at 782.
  uint32_t offset = 6 + 16 * uint32_t{count};
  for (const auto& image : Images) {
    const size_t prefix = DibOffset(*image);
    if (image->Data.size() <= prefix) Invalid();
    int colours = 0, bits = 0;
    // Depth is given either as a colour count or as a bit count. pf8bit uses the bit count,
    // because 256 colours would not fit the single byte.
    switch (image->PixelFormat) {
      case pf1bit: colours = 2; break;
      case pf4bit: colours = 16; break;
      case pf8bit: bits = 8; break;
      case pf16bit: bits = 16; break;
      case pf24bit: bits = 24; break;
      case pf32bit: bits = 32; break;
      default: if (!image->HoldsPNG) Invalid();
    }
    const uint32_t length = static_cast<uint32_t>(image->Data.size() - prefix);
    out.WriteU8(static_cast<uint8_t>(image->Width >= 256 ? 0 : image->Width));
    out.WriteU8(static_cast<uint8_t>(image->Height >= 256 ? 0 : image->Height));
    out.WriteU8(static_cast<uint8_t>(colours));
    out.WriteU8(0);
    if (isIcon_) {
      out.WriteU16(1);
      out.WriteU16(static_cast<uint16_t>(bits));
    } else {
      // The hot spot comes from the data, not from EntryWord1 and EntryWord2: an image made by a
      // conversion carries it only in its first four bytes.
      out.WriteU16(GetLE16(image->Data.data()));
      out.WriteU16(GetLE16(image->Data.data() + 2));
    }
    out.WriteU32(length);
    out.WriteU32(offset);
    offset += length;
  }
  // Must run in the same order as the loop above, which has already fixed the offsets.
  for (const auto& image : Images) {
    const size_t prefix = DibOffset(*image);
    out.WriteBuffer(image->Data.data() + prefix, static_cast<int64_t>(image->Data.size() - prefix));
  }
  out.SetPosition(0);
  stream.CopyFrom(out, 0);
}

void TExCursor::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TExCursor::SaveToFile(const std::string& fileName) {
  TMemoryStream memory;
  SaveToStream(memory);
  SaveBytesReplacing(fileName, memory);
}

void TExIconCursor::Assign(const TPersistent* Source) {
  if (Source == this) return;
  // Tested before the general TGraphic case, which would also match and would redraw the current
  // image instead of sharing the whole list.
  if (const auto* other = dynamic_cast<const TExIconCursor*>(Source)) {
    TransparentColor = other->TransparentColor;
    Images = other->Images;
    CurrentIndex = other->CurrentIndex;
    Changed();
    return;
  }
  if (Source == nullptr) {
    const TExIconImage& old = Current();
    // A new empty image takes the slot, so other graphics that share the old one keep their
    // picture. Size and format carry over for a later conversion.
    auto image = std::make_shared<TExIconImage>();
    image->IsIcon = old.IsIcon;
    image->Width = old.Width;
    image->Height = old.Height;
    image->PixelFormat = old.PixelFormat;
    Images[static_cast<size_t>(CurrentIndex)] = image;
    Changed();
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    AssignGraphic(const_cast<TGraphic*>(graphic));
    return;
  }
  TGraphic::Assign(Source);
}

void TExIconCursor::AssignTo(TPersistent* Dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(Dest);
  if (bitmap == nullptr) {
    TGraphic::AssignTo(Dest);
    return;
  }
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(Width(), Height());
  bitmap->SetTransparentColor(TransparentColor);
  bitmap->SetTransparent(true);
  // The fill must come before the drawing: pixels the icon masks out keep this colour, and the
  // bitmap treats it as transparent.
  bitmap->Canvas()->Brush.Color = TransparentColor;
  bitmap->Canvas()->FillRect(TRect{0, 0, Width(), Height()});
  const_cast<TExIconCursor*>(this)->Draw(*bitmap->Canvas(), TRect{0, 0, Width(), Height()});
}

void TExIconCursor::AssignGraphic(TGraphic* Graphic) {
  const TExIconImage& current = Current();
  const int w = std::max(1, current.Width), h = std::max(1, current.Height);
  TPixelFormat format = current.PixelFormat;
  const std::vector<TColor> palette = ImagePalette(current);
  // The number of palette entries overrides the image's own format, so 20 entries give pf8bit.
  // Formats with no bit count, and pf15bit, fall back to pf24bit.
  if (!palette.empty()) format = FormatOfPalette(palette.size());
  if (PixelFormatToBitCount(format) == 0 || format == pf15bit) format = pf24bit;
  TColor key = clBlack;
  // The picture drawn whole, its transparent pixels included, gives both colour and mask.
  TBitmap plain;
  TGraphic* source = Graphic;
  if (const auto* b = dynamic_cast<const TBitmap*>(Graphic)) {
    if (b->Transparent()) key = b->TransparentColor();
    plain.Assign(b);
    plain.SetTransparent(false);
    source = &plain;
  } else if (const auto* icon = dynamic_cast<const TExIconCursor*>(Graphic)) {
    key = icon->TransparentColor;
  }
  TBitmap work(w, h, pf24bit);
  if (dynamic_cast<const TExIconCursor*>(Graphic)) {
    // An icon shows the ground through its mask: the ground is its transparent colour.
    work.Canvas()->Brush.Color = key;
    work.Canvas()->FillRect(TRect{0, 0, w, h});
  }
  work.Canvas()->StretchDraw(TRect{0, 0, w, h}, source);
  TBitmap mask(w, h, pf1bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Only the low 24 bits are compared. White in the mask means transparent.
      const bool clear = (work.Canvas()->GetPixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF);
      mask.Canvas()->SetPixel(x, y, clear ? clWhite : clBlack);
      // Icons are drawn by ANDing the mask and XORing the colour, so anything but black here would
      // tint the background.
      if (clear) work.Canvas()->SetPixel(x, y, clBlack);  // masked pixels are black
    }
  TBitmap colour;
  if (!palette.empty() && format != pf24bit) {
    // Each pixel takes the nearest palette entry; masked ones the entry nearest to black.
    colour.SetSize(w, h);
    colour.SetPixelFormat(format);
    colour.SetPalette(palette);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        colour.SetRawPixel(x, y, colour.ColorToRaw(work.PixelColor(x, y)));
  } else {
    colour.Assign(&work);
    colour.SetPixelFormat(format == pf16bit ? pf24bit : format);
  }
  TSubIconList built;
  AddFromBitmap(built, &colour, &mask, 0);
  if (built.Count() == 0) Invalid();
  auto image = std::make_shared<TExIconImage>();
  image->IsIcon = isIcon_;
  const std::vector<uint8_t>& dib = built[0]->Data;
  if (!isIcon_) {
    // The image being replaced must already have bytes: a cursor that was just constructed, or
    // assigned nullptr, has no hot spot to keep and raises here.
    if (current.Data.size() < 4) Invalid();  // a cursor keeps the hot spot of its image
    image->Data.assign(current.Data.begin(), current.Data.begin() + 4);
  }
  image->Data.insert(image->Data.end(), dib.begin(), dib.end());
  image->Width = w;
  image->Height = h;
  // Taken from the bitmap actually encoded, because a pf16bit request was turned into pf24bit
  // above and SaveToStream writes the depth from this field.
  image->PixelFormat = colour.PixelFormat();
  // May free the old image, so the reference named current must not be used after this line.
  Images[static_cast<size_t>(CurrentIndex)] = image;
  Changed();
}

std::vector<uint8_t> TExIconCursor::SaveToClipboardFormat() const {
  const TExIconImage& image = Current();
  const size_t at = DibOffset(image);
  if (image.HoldsPNG || image.Data.size() < at + 40) Invalid();
  BITMAPINFOHEADER h = DecodeDibHeader(image.Data.data() + at);
  int64_t info = 0, size = 0;
  GetDibSizes(h, info, size, true);
  // The colour rows and the AND rows, each row aligned to 32 bits.
  const int64_t mask = AlignedRowBytes(image.Width, 1, 32) * image.Height;
  // For 32 x 32 at 4 bits this is 104 + 512 + 128 = 744 bytes. The zero fill stands in for AND
  // rows that the stored data lacks.
  std::vector<uint8_t> out(static_cast<size_t>(info + size + mask), 0);
  std::memcpy(out.data(), image.Data.data() + at,
              std::min(out.size(), image.Data.size() - at));
  // The copied header still has the doubled height, so the single height has to be written after
  // the copy.
  h.biHeight = image.Height;
  EncodeDibHeader(h, out.data());
  return out;
}

void TExIconCursor::LoadFromClipboardFormat(const uint8_t* Data, size_t Size) {
  if (Data == nullptr || Size < 40) Invalid();
  BITMAPINFOHEADER h = DecodeDibHeader(Data);
  // Only bottom-up DIBs pass. The upper limit also bounds the buffer allocated below.
  if (h.biWidth <= 0 || h.biWidth >= 6000 || h.biHeight <= 0 || h.biHeight >= 6000) Invalid();
  auto image = std::make_shared<TExIconImage>();
  image->IsIcon = isIcon_;
  image->Width = h.biWidth;
  image->Height = h.biHeight;
  image->PixelFormat = GetDibPixelFormat(h);
  int64_t info = 0, size = 0;
  GetDibSizes(h, info, size, false);
  const int64_t mask = AlignedRowBytes(h.biWidth, 1, 32) * h.biHeight;
  // The header, colour table and colour rows must be there; only the AND rows may be missing.
  if (static_cast<int64_t>(Size) < info + size) Invalid();
  const size_t prefix = isIcon_ ? 0 : 4;
  // Zero-filled, so missing AND rows read as opaque and a cursor without earlier bytes gets the
  // hot spot (0, 0).
  image->Data.assign(prefix + static_cast<size_t>(info + size + mask), 0);
  if (!isIcon_ && Current().Data.size() >= 4)
    std::memcpy(image->Data.data(), Current().Data.data(), 4);
  std::memcpy(image->Data.data() + prefix, Data,
              std::min<size_t>(Size, static_cast<size_t>(info + size + mask)));
  // Back to the icon form, where the header counts colour and AND rows: 32 becomes 64. Sizes were
  // computed before this, from the single height.
  h.biHeight *= 2;
  EncodeDibHeader(h, image->Data.data() + prefix);
  Images[static_cast<size_t>(CurrentIndex)] = image;
  Changed();
}

void RegisterIconGraphicFormats() {
  RegisterFileFormat<TExIcon>("ICO", "Icons");
  RegisterFileFormat<TExCursor>("CUR", "Cursors");
}
