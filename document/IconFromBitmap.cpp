/*
 * Builds icon images from bitmaps, DIB streams, PNG rows and the clipboard, and puts such images
 * back on the clipboard or into a picture. AddFromBitmap settles on a colour bitmap and a 1-bit
 * mask and passes both as streams to AddFromDIB, which checks the header and lays out one block of
 * header, colour table, colour rows and AND rows. AddFromPngRows lets the PNG decoder write into
 * the same kind of block, and both routes end in AddImageData. The clipboard functions share
 * IconClipboardFormat, and pasting tries the private format first, then PNG data, then a bitmap.
 */
#include "document/IconFromBitmap.h"

#include "document/AdvancedIcon.h"
#include "document/DibHeader.h"
#include "document/PngAdditions.h"
#include "document/subIcon.h"
#include "platform/BmpCodec.h"
#include "platform/Canvas.h"
#include "platform/Clipboard.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/IconHandle.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "raster/MaskAlpha.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

uint32_t IconClipboardFormat = 0;

namespace {

constexpr int kPngAlphaThreshold = 80;
// The limit is exclusive: 5999 is the largest side accepted. At 32 bits that makes 5999 * 4 * 5999
// = 143952004 colour bytes, so the sizes stored in 32-bit header fields cannot overflow.
constexpr int32_t kSideLimit = 6000;
// Images wider or taller than this are drawn by DrawSubIcon rather than as a system icon.
constexpr int kSystemIconDrawLimit = 126;

[[noreturn]] void RaiseInvalidBitmap() { throw EInvalidGraphic(SInvalidBitmap); }

// A directory entry has one byte per side, and 0 there stands for 256. Sides above 256 also become
// 0, so the real size has to be read from the DIB header.
uint8_t EntrySide(int32_t side) { return side <= 255 ? static_cast<uint8_t>(side) : 0; }

constexpr size_t kDibHeaderBytes = 40;

// Appends the image of the data (header, table, colour and AND rows) that h describes; height
// is the colour bitmap's.
void AddImageData(TSubIconList& List, const BITMAPINFOHEADER& h, int32_t height,
                  std::vector<uint8_t> data) {
  const int bits = h.biBitCount;
  TIconEntry entry;
  entry.Width = EntrySide(h.biWidth);
  // The height comes as a parameter because h.biHeight already counts the colour rows and the AND
  // rows together.
  entry.Height = EntrySide(height);
  entry.ColorCount = bits == 1 ? 2 : bits == 4 ? 16 : 0;
  entry.Reserved = 0;
  entry.Planes = h.biPlanes;
  entry.BitCount = h.biBitCount;
  entry.BytesInRes = static_cast<uint32_t>(data.size());
  auto image = std::make_unique<TFileIconImage>();
  image->Entry = entry;
  image->Data = std::move(data);
  image->UpdateFromData();
  List.Add(std::move(image));
}

// Vector pictures on the clipboard: no reader for them exists yet.
bool RenderClipboardMetafile(TBitmap& /*dest*/) { return false; }

// The mask as a 1-bit bitmap with a black, white palette, so that its raw rows are AND rows.
TBitmap* AsAndMask(TBitmap* mask, std::unique_ptr<TBitmap>& holder) {
  // Returns either the given mask or a converted copy that holder owns, so holder must live as
  // long as the result is used.
  if (mask == nullptr) return nullptr;
  // The order of the palette matters, not just its colours: with white first, a set bit would mean
  // black and the raw rows would be the inverse of AND rows.
  if (mask->PixelFormat() == pf1bit && mask->PaletteCount() == 2 &&
      (mask->PaletteEntry(0) & 0xFFFFFF) == clBlack &&
      (mask->PaletteEntry(1) & 0xFFFFFF) == clWhite)
    return mask;
  holder = std::make_unique<TBitmap>();
  holder->Assign(mask);
  holder->SetPixelFormat(pf24bit);
  holder->SetPixelFormat(pf1bit);
  return holder.get();
}

// Reads the bytes of the private icon format; false when it is not on the clipboard.
bool ReadIconClipboard(std::string& bytes) {
  if (IconClipboardFormat == 0 || !IsClipboardFormatAvailable(IconClipboardFormat)) return false;
  return Clipboard().GetData(IconClipboardFormat, bytes);
}

// The colour bitmap from the clipboard's bitmap; a 32-bit bitmap whose alpha is all 0 is
// opaque, as bitmaps of 32-bit BMP files are.
bool ReadClipboardBitmap(TBitmap& bitmap) {
  if (!ClipboardGetBitmap(bitmap)) return false;
  if (bitmap.PixelFormat() == pf32bit) bmpOpaqueIfNoAlpha(bitmap);
  return true;
}

// A read-only stream of a small header followed by rows it does not own.
class TDibOverRows : public TStream {
public:
  // Keeps a reference to header and a bare pointer to the rows, so both must outlive the stream.
  // The rows must be one contiguous block of rowBytes bytes.
  TDibOverRows(const std::vector<uint8_t>& header, const uint8_t* rows, int64_t rowBytes)
      : header_(header), rows_(rows), size_(static_cast<int64_t>(header.size()) + rowBytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    // A read past the end is shortened. Seek keeps position_ between 0 and size_, so the upper
    // bound here cannot fall below the lower one.
    count = std::clamp<int64_t>(count, 0, size_ - position_);
    auto* out = static_cast<uint8_t*>(buffer);
    const auto headerBytes = static_cast<int64_t>(header_.size());
    int64_t done = 0;
    // One read may cross from header to rows. With a 40-byte header, position 30 and count 20, 10
    // bytes come from the header and 10 from the start of the rows (30 + 10 - 40 = 0).
    if (position_ < headerBytes) {
      done = std::min(count, headerBytes - position_);
      std::memcpy(out, header_.data() + position_, static_cast<size_t>(done));
    }
    if (done < count)
      std::memcpy(out + done, rows_ + (position_ + done - headerBytes),
                  static_cast<size_t>(count - done));
    position_ += count;
    return count;
  }
  int64_t Write(const void* /*buffer*/, int64_t /*count*/) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_;
    position_ = std::clamp<int64_t>(base + offset, 0, size_);
    return position_;
  }
  int64_t Size() override { return size_; }
  const char* ClassName() const override { return "TDibOverRows"; }

private:
  const std::vector<uint8_t>& header_;
  const uint8_t* rows_;
  int64_t size_;
  int64_t position_ = 0;
};

}  // namespace

void RegisterIconClipboardFormat() {
  IconClipboardFormat = RegisterClipboardFormat(IconClipboardFormatName);
}

// ---- Images from bitmaps ----

void AddFromBitmap(TSubIconList& List, TGraphic* Graphic, TBitmap* Mask, int Fill) {
  if (Graphic == nullptr) return;
  const bool maskPassed = Mask != nullptr;
  // A non-null mask of width 0 still counts as passed, so a 32-bit bitmap then gets no mask from
  // its alpha and its AND rows become Fill bytes.
  TBitmap* mask = Mask != nullptr && Mask->Width() != 0 ? Mask : nullptr;
  std::unique_ptr<TBitmap> alphaMask, work, maskHolder;
  TBitmap* colour = dynamic_cast<TBitmap*>(Graphic);

  if (colour != nullptr && colour->PixelFormat() == pf32bit && !maskPassed) {
    alphaMask = NewMonochromeBitmap();
    // Fill is an alpha threshold here; in AddFromDIB the same argument is the byte value of the
    // AND rows.
    bmpAddMaskFromAlpha(*colour, *alphaMask, Fill, false);
    // An empty bitmap is replaced by a 1 by 1 one below, and the mask has to match it.
    if (alphaMask->Width() == 0) alphaMask->SetSize(1, 1);
    mask = alphaMask.get();
  }
  const TPixelFormat format = colour != nullptr ? colour->PixelFormat() : pfDevice;
  if (colour == nullptr || format == pfDevice || format == pf15bit || format == pf16bit ||
      format == pfCustom || Graphic->Width() == 0) {
    work = std::make_unique<TBitmap>();
    work->SetPixelFormat(pf24bit);
    if (Graphic->Width() == 0)
      work->SetSize(1, 1);
    else
      work->SetSize(Graphic->Width(), Graphic->Height());
    work->Canvas()->Draw(0, 0, Graphic);
    colour = work.get();
  }
  mask = AsAndMask(mask, maskHolder);

  // The colour bitmap as a DIB: its header and table, then its own rows, read in place.
  const std::vector<uint8_t> header = WriteDibHeader(*colour);
  TDibOverRows colourFile(header, colour->Bits(), colour->BufferSize());
  TMemoryStream maskFile;
  TMemoryStream* maskStream = nullptr;
  if (mask != nullptr) {
    mask->SaveToStream(maskFile);
    // The dword at offset 10 of a BMP file gives the start of the pixel rows, 62 with a 40-byte
    // header and two colours. AddFromDIB needs the mask positioned there, since it reads raw rows
    // only.
    if (maskFile.Size() > 13) {
      const uint32_t bitsOffset = GetLE32(maskFile.Memory() + 10);
      maskFile.SetPosition(bitsOffset);
      maskStream = &maskFile;
    }
  }
  if (colour->Width() != 0)
    AddFromDIB(List, colourFile, maskStream, static_cast<uint8_t>(Fill), colourFile.Size());
}

void AddFromDIB(TSubIconList& List, TStream& ColorStream, TStream* MaskStream, uint8_t Fill,
                int64_t Available) {
  const uint32_t headerSize = ColorStream.ReadU32();
  std::vector<uint8_t> header;
  BITMAPINFOHEADER h;
  const bool core = headerSize == 12;
  if (core) {
    uint8_t raw[8];
    ColorStream.ReadBuffer(raw, sizeof raw);
    h.biWidth = GetLE16(raw);
    h.biHeight = GetLE16(raw + 2);
    h.biPlanes = GetLE16(raw + 4);
    h.biBitCount = GetLE16(raw + 6);
    header.assign(40, 0);
    Available -= 12;
  } else {
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
      RaiseInvalidBitmap();
    if (int64_t{headerSize} > Available) RaiseInvalidBitmap();
    header.assign(headerSize, 0);
    ColorStream.ReadBuffer(header.data() + 4, headerSize - 4);
    h = DecodeDibHeader(header.data());
    Available -= headerSize;
  }
  h.biSize = static_cast<uint32_t>(header.size());
  if (h.biPlanes != 1) RaiseInvalidBitmap();
  const int bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    RaiseInvalidBitmap();
  // Compressed rows cannot be stored: the AND rows must follow the colour rows.
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) RaiseInvalidBitmap();
  if (h.biCompression == BI_BITFIELDS && bits != 16 && bits != 32) RaiseInvalidBitmap();
  // Top-down DIBs, which have a negative height, are refused too: the rows are copied in stream
  // order, and icon rows run bottom-up.
  if (h.biWidth <= 0 || h.biHeight <= 0) RaiseInvalidBitmap();
  if (h.biWidth >= kSideLimit || h.biHeight >= kSideLimit) throw Exception(SInvalidImage);

  std::vector<uint8_t> masks;
  // Only the 40-byte header has its colour masks behind it; the longer ones hold them inside.
  if (headerSize == 40 && h.biCompression == BI_BITFIELDS) {
    if (Available < 12) RaiseInvalidBitmap();
    masks.resize(12);
    ColorStream.ReadBuffer(masks.data(), 12);
    Available -= 12;
  }

  uint32_t tableCount = h.biClrUsed;
  if (tableCount == 0 && bits <= 8) tableCount = 1u << bits;
  const int entrySize = core ? 3 : 4;
  const int64_t tableBytes = int64_t{tableCount} * entrySize;
  // Checked in 64 bits before the allocation, so an absurd biClrUsed raises an error instead of
  // asking for gigabytes.
  if (tableBytes > Available) RaiseInvalidBitmap();
  std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
  if (tableBytes > 0) ColorStream.ReadBuffer(table.data(), tableBytes);
  Available -= tableBytes;
  // Tables beyond the format's colours (and tables of direct formats) are not kept.
  const uint32_t keep = bits <= 8 ? std::min(tableCount, 1u << bits) : 0;
  // The header must agree with the table stored: a 4-bit image with 20 entries has all 80 table
  // bytes read but keeps 16 entries.
  h.biClrUsed = keep;

  const int64_t colourSize = AlignedRowBytes(h.biWidth, bits, 32) * h.biHeight;
  // A stream with too few colour bytes is accepted, and the missing part stays 0 from the initial
  // fill of data.
  const int64_t colourBytes = std::clamp<int64_t>(Available, 0, colourSize);
  const int64_t maskBytes = AlignedRowBytes(h.biWidth, 1, 32) * h.biHeight;
  const int32_t height = h.biHeight;
  // Icon data gives the height of colour and AND rows together. A 16 by 16 4-bit image gets
  // biHeight 32, with 128 colour bytes and 64 AND bytes after a 40-byte header and a 64-byte
  // table.
  h.biHeight = 2 * height;
  h.biSizeImage = static_cast<uint32_t>(colourSize + maskBytes);

  const size_t headerBytes = header.size() + masks.size() + size_t{keep} * 4;
  std::vector<uint8_t> data(headerBytes + static_cast<size_t>(colourSize + maskBytes), 0);
  uint8_t* out = data.data();
  std::memcpy(out, header.data(), header.size());
  // Written over the copy, so the changed height, size and colour count replace the old ones while
  // header bytes beyond the first 40 survive.
  EncodeDibHeader(h, out);
  out += header.size();
  if (!masks.empty()) std::memcpy(out, masks.data(), masks.size());
  out += masks.size();
  for (uint32_t i = 0; i < keep; ++i) {
    std::memcpy(out + 4 * i, table.data() + size_t{i} * entrySize, 3);
    if (!core) out[4 * i + 3] = table[size_t{i} * entrySize + 3];
  }
  out += size_t{keep} * 4;
  if (colourBytes > 0) ColorStream.ReadBuffer(out, colourBytes);
  // Advances by the full colour size, not by the bytes read, so the AND rows keep their place
  // after a short stream.
  out += colourSize;
  // The mask rows are copied raw, so the mask must have the colour image's width and height and
  // rows padded to 4 bytes.
  if (MaskStream != nullptr)
    MaskStream->ReadBuffer(out, maskBytes);
  else
    std::memset(out, Fill, static_cast<size_t>(maskBytes));

  AddImageData(List, h, height, std::move(data));
}

bool AddFromPngRows(TSubIconList& List, TStream& Stream, TPNGImage& Fallback, int MaxSide) {
  // The image data laid out as AddFromDIB makes it: header, colour rows bottom-up, AND rows.
  struct Sink : TPngRowSink {
    int maxSide;
    int width = 0, height = 0, channels = 0;
    int64_t colourStride = 0, colourSize = 0, maskStride = 0;
    std::vector<uint8_t> data;
    explicit Sink(int side) : maxSide(side) {}
    bool Begin(int w, int h, int c) override {
      if (w > maxSide || h > maxSide) return false;
      width = w;
      height = h;
      channels = c;
      colourStride = AlignedRowBytes(w, 8 * c, 32);
      colourSize = colourStride * h;
      maskStride = AlignedRowBytes(w, 1, 32);
      data.assign(kDibHeaderBytes + static_cast<size_t>(colourSize + maskStride * h), 0);
      return true;
    }
    // Row 0 of a PNG is the top one, while DIB rows start at the bottom: with a height of 3, row 0
    // is written to slot 2.
    uint8_t* Row(int y) override {
      return data.data() + kDibHeaderBytes + colourStride * (height - 1 - y);
    }
  } sink(MaxSide);
  if (!Fallback.LoadFromStreamInto(Stream, sink)) return false;

  // As for a 32-bit bitmap split into colour and mask: alpha 0 clears the pixel and is white
  // in the mask; 24-bit images keep an all-black mask.
  uint8_t* colour = sink.data.data() + kDibHeaderBytes;
  uint8_t* mask = colour + sink.colourSize;
  if (sink.channels == 4) {
    for (int64_t row = 0; row < sink.height; ++row) {
      uint8_t* c = colour + sink.colourStride * row;
      uint8_t* m = mask + sink.maskStride * row;
      for (int x = 0; x < sink.width; ++x) {
        if (c[4 * x + 3] == 0) {
          std::memset(c + 4 * x, 0, 4);
          // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Pixels with partial
          // alpha keep their colour and a 0 bit.
          m[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
    }
  }
  BITMAPINFOHEADER h{};
  h.biSize = kDibHeaderBytes;
  h.biWidth = sink.width;
  h.biHeight = 2 * sink.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(8 * sink.channels);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<uint32_t>(sink.data.size() - kDibHeaderBytes);
  EncodeDibHeader(h, sink.data.data());
  AddImageData(List, h, sink.height, std::move(sink.data));
  return true;
}

// ---- The clipboard ----

void CopyBitmapsToClipboard(TBitmap* Preview, TBitmap* Colour, TBitmap* Mask) {
  // The icon is built before the clipboard is opened, so an error while building it leaves the old
  // contents in place.
  TMemoryStream ico;
  if (Colour != nullptr) {
    TAdvancedIcon icon;
    AddFromBitmap(icon.Images, Colour, Mask, 0);
    icon.SaveToStream(ico);
  }
  TClipboard& clipboard = Clipboard();
  clipboard.Open();
  try {
    clipboard.Clear();
    if (Preview != nullptr) ClipboardSetBitmap(*Preview);
    if (ico.Size() > 0 && IconClipboardFormat != 0)
      clipboard.SetData(IconClipboardFormat,
                        std::string(reinterpret_cast<const char*>(ico.Memory()),
                                    static_cast<size_t>(ico.Size())));
  } catch (...) {
    clipboard.Close();
    throw;
  }
  clipboard.Close();
}

bool TAdvancedIcon::LoadFromIconClipboard() {
  std::string bytes;
  if (!ReadIconClipboard(bytes)) return false;
  TMemoryStream memory;
  memory.WriteBytes(bytes);
  memory.SetPosition(0);
  return LoadFromStream(memory);
}

void TAdvancedIcon::PasteFromClipboard() {
  // Once the private format is present it decides the result: no other format is tried, even if
  // loading gives nothing.
  if (IconClipboardFormat != 0 && IsClipboardFormatAvailable(IconClipboardFormat)) {
    LoadFromIconClipboard();
    return;
  }
  TBitmap colour;
  auto mask = NewMonochromeBitmap();
  bool haveMask = false;
  int w = 0;
  if (FindClipboardPngFormat() != 0) {
    try {
      TPNGImage png;
      if (PastePngFromClipboard(png)) {
        SplitToColorAndMask(png, &colour, mask.get(), kPngAlphaThreshold);
        w = colour.Width();
        haveMask = true;
      }
    } catch (const Exception&) {
      w = 0;
    }
  }
  if (w == 0 && IsClipboardFormatAvailable(CF_BITMAP)) {
    // A mask left from a PNG attempt does not belong to this bitmap. Without one, AddFromBitmap
    // takes the mask of a 32-bit bitmap from its alpha.
    haveMask = false;
    if (ReadClipboardBitmap(colour)) w = colour.Width();
  }
  if (w == 0 && IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
    haveMask = false;
    try {
      if (RenderClipboardMetafile(colour)) w = colour.Width();
    } catch (const Exception&) {
      w = 0;
    }
  }
  if (w == 0) return;
  // Cleared only now, so a paste that finds nothing to use leaves the images as they were.
  Images.Clear();
  AddFromBitmap(Images, &colour, haveMask ? mask.get() : nullptr, 0);
}

bool PasteClipboardToBitmaps(TBitmap* Preview, TBitmap* Colour, TBitmap* Mask,
                             TColor Background) {
  if (IconClipboardFormat != 0 && IsClipboardFormatAvailable(IconClipboardFormat)) {
    TAdvancedIcon icon;
    icon.LoadFromIconClipboard();
    if (icon.Images.Count() == 0) return false;
    icon.Images.Get(0)->GetBitmaps(Preview, Colour, Mask, Background);
    return true;
  }
  if (FindClipboardPngFormat() != 0) {
    try {
      TPNGImage png;
      if (PastePngFromClipboard(png)) {
        if (Colour != nullptr) SplitToColorAndMask(png, Colour, Mask, kPngAlphaThreshold);
        if (Preview != nullptr) {
          // The fill must come first: the PNG is drawn over it, and Background shows through the
          // transparent parts.
          bmpSetFormatSizeFill(*Preview, png.Width(), png.Height(), Background, pf24bit);
          Preview->Canvas()->Draw(0, 0, &png);
        }
        return true;
      }
    } catch (const Exception&) {
      // Undecodable PNG data: the next format is tried.
    }
  }
  if (!IsClipboardFormatAvailable(CF_BITMAP)) return false;
  TBitmap bitmap;
  if (!ReadClipboardBitmap(bitmap)) return false;
  if (Colour != nullptr) Colour->Assign(&bitmap);
  // All black, so the whole bitmap counts as opaque, even where 32-bit pixels have alpha.
  if (Mask != nullptr) bmpSetFormatSizeFill(*Mask, bitmap.Width(), bitmap.Height(), clBlack, pf1bit);
  if (Preview != nullptr) Preview->Assign(&bitmap);
  return true;
}

bool CanPasteIconImage() {
  return IsClipboardFormatAvailable(CF_BITMAP) ||
         (IconClipboardFormat != 0 && IsClipboardFormatAvailable(IconClipboardFormat)) ||
         IsClipboardFormatAvailable(CF_ENHMETAFILE) || FindClipboardPngFormat() != 0;
}

bool GetClipboardImageSize(int& W, int& H, int& Bpp) {
  W = H = Bpp = 0;
  try {
    // The size comes from a real paste into a temporary icon, so data that is present but cannot
    // be decoded gives false.
    if (CanPasteIconImage()) {
      TAdvancedIcon icon;
      icon.PasteFromClipboard();
      if (TSubIcon* image = icon.Images.Get(0)) {
        W = image->GetWidth();
        H = image->GetHeight();
        Bpp = image->GetBitsPerPixel();
      }
    }
  } catch (const Exception&) {
    W = H = Bpp = 0;
  }
  return W > 0;
}

void AssignIconToPicture(TPersistent& Picture, TAdvancedIcon& Icon, int W, int H, int Bpp,
                         TColor Background) {
  TBitmap bitmap;
  TSubIcon* image = Icon.GetBestImage(W, H, Bpp);
  // Without an image, Picture receives an empty bitmap.
  if (image != nullptr) {
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    // 32-bit images go to DrawSubIcon at any size, with Background passed along. For the others
    // the bitmap is filled first, unless Background is clNone.
    if (image->Entry.BitCount == 32) {
      image->DrawSubIcon(*bitmap.Canvas(), 0, 0, nullptr, Background);
    } else {
      if (Background != clNone) bmpFill(bitmap, Background);
      if (w > kSystemIconDrawLimit || h > kSystemIconDrawLimit)
        image->DrawSubIcon(*bitmap.Canvas(), 0, 0, nullptr, Background);
      else
        DrawIconEx(*bitmap.Canvas(), 0, 0, image->GetHandle(), 0, 0, DI_NORMAL);
    }
  }
  Picture.Assign(&bitmap);
}
