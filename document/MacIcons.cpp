/*
 * Decodes Mac icon data into parallel lists of images and masks and can load them into an icon.
 * Data that starts with "icns" is read as tagged elements; other data is scanned as a resource
 * fork, where the length of a block decides what it holds. Either way each block becomes a
 * Decoded, images are then matched with masks of their size as Entry records, and ToLists drops
 * repeated images and fills the lists. Indexed images carry a separate 1-bit mask, while 32-bit
 * images carry their transparency in the alpha channel and get a null mask.
 */
#include "document/MacIcons.h"

#include <algorithm>
#include <cstring>

#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "raster/MaskAlpha.h"
#include "raster/Palettes.h"
#include "raster/PngPeek.h"

namespace {

// Longest side accepted for a PNG element; a larger one raises EInvalidGraphic before it is
// decoded.
constexpr int kMaxSide = 5999;
constexpr int kPackedSide = 256;
// A 64-byte block holding this word is taken as no icon and skipped.
constexpr char kText[] = "TEXT";

// One decoded element: an image or a mask, and for the 1-bit icons both.
struct Decoded {
  // Null when the element is only an alpha mask.
  std::unique_ptr<TBitmap> image;
  std::unique_ptr<TBitmap> mask;  // a 1-bit mask read with the image, or an 8-bit alpha mask
  bool ownMask = false;           // the mask came with the image
  bool picture = false;           // PNG or JPEG 2000: keeps its own alpha
};

template <size_t N>
std::vector<TColor> PaletteOf(const std::array<uint32_t, N>& table) {
  std::vector<TColor> out(N);
  for (size_t i = 0; i < N; ++i) out[i] = RgbToColor(table[i]);
  return out;
}

// Source rows follow each other without padding, so they are copied one by one to the bitmap's own
// scan lines. The caller must have checked that data holds rowBytes * h bytes: a 32 x 32 image
// takes 1024 bytes at 8 bits, 512 at 4 bits and 128 at 1 bit.
std::unique_ptr<TBitmap> Indexed(TPixelFormat format, int w, int h, const uint8_t* data) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  if (format == pf8bit) b->SetPalette(PaletteOf(kMacOSPaletteRgb));
  if (format == pf4bit) b->SetPalette(PaletteOf(kMacOS16PaletteRgb));
  if (format == pf1bit) b->SetPalette({0x000000, 0xFFFFFF});
  b->SetSize(w, h);
  const int bits = format == pf8bit ? 8 : format == pf4bit ? 4 : 1;
  const size_t rowBytes = static_cast<size_t>(w) * bits / 8;
  for (int y = 0; y < h; ++y) std::memcpy(b->ScanLine(y), data + rowBytes * y, rowBytes);
  return b;
}

// The 1-bit icon and its mask: Mac bit 1 is black in the image and opaque in the mask.
void OneBitPair(int w, int h, const uint8_t* data, Decoded& out) {
  // Size of one plane; the image plane comes first and the mask plane directly after it, so 32 x
  // 32 needs 128 + 128 = 256 bytes.
  const size_t bytes = static_cast<size_t>(w) * h / 8;
  out.image = Indexed(pf1bit, w, h, data);
  out.mask = Indexed(pf1bit, w, h, data + bytes);
  const int rowBytes = w / 8;
  for (int y = 0; y < h; ++y) {
    uint8_t* img = out.image->ScanLine(y);
    uint8_t* msk = out.mask->ScanLine(y);
    for (int i = 0; i < rowBytes; ++i) {
      // The mask has to be inverted first, since the next step uses the new value. With image byte
      // F0 and mask byte FC, the mask becomes 03 and the image 0F & FC = 0C: four black pixels,
      // two white, and two black ones under the transparent part.
      msk[i] = static_cast<uint8_t>(~msk[i]);       // white = transparent
      img[i] = static_cast<uint8_t>(~img[i] & ~msk[i]);  // black under transparent pixels
    }
  }
  out.ownMask = true;
}

// Expands run-length packed colour planes, all red first, then green, then blue, into a 32-bit
// image of non-zero size. Alpha is left as it was, and so are the colour bytes that short data
// does not reach.
void UnpackRgb(const uint8_t* data, size_t size, TBitmap& image) {
  const size_t plane = static_cast<size_t>(image.Width()) * image.Height();
  const size_t total = plane * 3;
  size_t o = 0, i = 0;
  auto put = [&](uint8_t v) {
    if (o < total) {
      // The plane number picks the byte within the pixel. In a 16 x 16 image a plane has 256
      // bytes, so output 300 is plane 1, position 44: row 2, column 12, green at byte 4 * 12 + 1 =
      // 49.
      const size_t p = o % plane;
      const int y = static_cast<int>(p / image.Width()), x = static_cast<int>(p % image.Width());
      image.ScanLine(y)[4 * x + 2 - o / plane] = v;
    }
    // Counts even past the end, so surplus output is dropped and the outer loop stops.
    ++o;
  };
  while (i < size && o < total) {
    const uint8_t c = data[i++];
    // A control byte below 128 is followed by c + 1 literal bytes; from 128 up, the next byte is
    // repeated c - 125 times, so 128 gives 3 copies and 255 gives 130. Runs may cross rows and
    // planes.
    if (c < 128) {
      for (int k = 0; k <= c && i < size; ++k) put(data[i++]);
    } else {
      if (i >= size) break;
      const uint8_t v = data[i++];
      for (int k = 0; k < c - 125; ++k) put(v);
    }
  }
}

// The side belongs to the JPEG 2000 branch only; a PNG keeps the size it was stored with.
std::unique_ptr<TBitmap> PictureElement(const uint8_t* data, size_t size, int side) {
  auto out = std::make_unique<TBitmap>();
  if (size >= 8 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) {
    // Checked from the header, so an oversized picture is refused before memory is spent on its
    // pixels.
    if (GetPngWidth(data, size) > kMaxSide || GetPngHeight(data, size) > kMaxSide)
      throw EInvalidGraphic(SInvalidImage);
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TPNGImage png;
    png.LoadFromStream(s);
    out->Assign(&png);
    // The comma joins both calls under the condition: a PNG that arrives in another format is
    // widened to 32 bits and then given opaque alpha if it has none.
    if (out->PixelFormat() != pf32bit) out->SetPixelFormat(pf32bit), bmpOpaqueIfNoAlpha(*out);
    return out;
  }
  // JPEG 2000 through the picture class registered for it; without one the element is left
  // out.
  const TFileFormat* format = FindFileFormat("jp2");
  if (format == nullptr) return nullptr;
  TCustomMemoryStream s;
  s.SetPointer(data, static_cast<int64_t>(size));
  std::unique_ptr<TGraphic> picture = format->Factory();
  picture->LoadFromStream(s);
  TBitmap decoded;
  decoded.Assign(picture.get());
  out->SetPixelFormat(pf32bit);
  out->SetSize(side, side);
  // A picture smaller than side leaves opaque black to its right and below; a larger one is
  // cropped to its top left part.
  bmpFill32(*out, 0xFF000000);
  decoded.SetPixelFormat(pf32bit);
  bmpCopyRect32(decoded, *out, TRect{0, 0, std::min(side, decoded.Width()),
                                     std::min(side, decoded.Height())}, 0, 0);
  return out;
}

// Expects the tag in lower case, as ReadIcnsElements passes it. On false the caller must discard
// out, which may be partly filled.
bool DecodeElement(const std::string& tag, const uint8_t* data, size_t size, Decoded& out) {
  static const char* const kPictures[] = {"ic08", "ic13", "ic09", "ic14", "ic10", "ic11", "ic12"};
  static const int kPictureSides[] = {256, 256, 512, 512, 1024, 32, 64};
  for (int i = 0; i < 7; ++i)
    if (tag == kPictures[i]) {
      out.image = PictureElement(data, size, kPictureSides[i]);
      out.picture = true;
      return out.image != nullptr;
    }
  static const char* const kFixed[] = {"it32", "ih32", "il32", "is32", "t8mk", "h8mk", "l8mk",
                                       "s8mk", "ich8", "icl8", "ics8", "icm8", "ich4", "icl4",
                                       "ics4", "icm4", "ich#", "icn#", "ics#", "icm#"};
  // The letter tests below work only for these exact tags, so anything else has to be turned away
  // first.
  if (std::find(std::begin(kFixed), std::end(kFixed), tag) == std::end(kFixed)) return false;
  int w = 0, h = 0;
  // The first match decides: il32, l8mk and icn# give 32, ich8 gives 48, ics4 gives 16, icm# gives
  // 16 x 12, and what remains, it32 and t8mk, gives 128.
  if (tag.find_first_of("ln") != std::string::npos) w = h = 32;
  else if (tag.find('h') != std::string::npos) w = h = 48;
  else if (tag.find('s') != std::string::npos) w = h = 16;
  else if (tag.find("cm") != std::string::npos) w = 16, h = 12;
  else w = h = 128;
  const size_t pixels = static_cast<size_t>(w) * h;
  if (tag.compare(1, 3, "8mk") == 0) {
    if (size != pixels) return false;
    out.mask = Indexed(pf8bit, w, h, data);
    bmpSetGrayPalette8(*out.mask);
    return true;
  }
  switch (tag[3]) {
    case '#':
      // Two 1-bit planes take a quarter of a byte per pixel: 16 x 12 is 192 pixels, so 48 bytes.
      if (size != pixels / 4) return false;
      OneBitPair(w, h, data, out);
      return true;
    case '4':
      if (size != pixels / 2) return false;
      out.image = Indexed(pf4bit, w, h, data);
      return true;
    case '8':
      if (size != pixels) return false;
      out.image = Indexed(pf8bit, w, h, data);
      return true;
    // The 32-bit tags have packed data of no fixed length, so no size is checked beyond the it32
    // prefix.
    default: {
      out.image = std::make_unique<TBitmap>();
      out.image->SetPixelFormat(pf32bit);
      out.image->SetSize(w, h);
      uint32_t fill = 0xFF000000;
      if (tag == "it32") {
        if (size < 4) return false;
        // The first four bytes of it32 become the starting ARGB value of every pixel; the packed
        // data starts after them.
        fill = (uint32_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
        data += 4;
        size -= 4;
      }
      bmpFill32(*out.image, fill);
      UnpackRgb(data, size, *out.image);
      return true;
    }
  }
}

// Sort key that puts 32-bit images first, then 8-bit, 4-bit and 1-bit.
int FormatRank(const TBitmap& b) {
  switch (b.PixelFormat()) {
    case pf32bit: return 0;
    case pf8bit: return 1;
    case pf4bit: return 2;
    default: return 3;
  }
}

// Larger first; the 16 x 12 icons after every square size.
int64_t SizeRank(const TBitmap& b) { return -(int64_t{b.Width()} * 4096 + b.Height()); }

bool SameSize(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height();
}

// Pixels under the white pixels of a 1-bit mask become black.
void ClearMasked(TBitmap& image, const TBitmap& mask) { bmpClearMasked(image, mask, false); }

struct Entry {
  std::unique_ptr<TBitmap> image, mask;
  bool ownMask = false, picture = false;
};

// Pairs the images of one source with the masks of that source.
void Pair(std::vector<Decoded>& decoded, std::vector<Entry>& out) {
  std::vector<Entry> images;
  std::vector<std::unique_ptr<TBitmap>> oneBitMasks, alphaMasks;
  for (Decoded& d : decoded) {
    if (d.image) {
      Entry e;
      e.picture = d.picture;
      if (d.ownMask) {
        oneBitMasks.push_back(std::make_unique<TBitmap>());
        oneBitMasks.back()->Assign(d.mask.get());
      }
      e.image = std::move(d.image);
      images.push_back(std::move(e));
    } else if (d.mask) {
      alphaMasks.push_back(std::move(d.mask));
    }
  }
  auto byKind = [](const std::unique_ptr<TBitmap>& a, const std::unique_ptr<TBitmap>& b) {
    return SizeRank(*a) < SizeRank(*b);
  };
  // The sorts are stable, so among equal format and size the order of the data decides.
  std::stable_sort(images.begin(), images.end(), [](const Entry& a, const Entry& b) {
    const int fa = FormatRank(*a.image), fb = FormatRank(*b.image);
    return fa != fb ? fa < fb : SizeRank(*a.image) < SizeRank(*b.image);
  });
  std::stable_sort(oneBitMasks.begin(), oneBitMasks.end(), byKind);
  std::stable_sort(alphaMasks.begin(), alphaMasks.end(), byKind);
  const TBitmap* lastPaired = nullptr;
  const TBitmap* lastPaired32 = nullptr;
  for (Entry& e : images) {
    if (e.image->PixelFormat() != pf32bit) {
      // An indexed image with the size of the last one that got a mask goes without: of two 8-bit
      // 32 x 32 images in a row, only the first is paired.
      if (lastPaired && SameSize(*lastPaired, *e.image)) continue;
      for (auto& m : oneBitMasks)
        if (SameSize(*m, *e.image)) {
          e.mask = std::make_unique<TBitmap>();
          e.mask->Assign(m.get());
          ClearMasked(*e.image, *e.mask);
          lastPaired = e.image.get();
          break;
        }
    } else if (!e.picture) {
      if (lastPaired32 && lastPaired32->Width() == e.image->Width()) continue;
      for (auto& m : alphaMasks)
        if (SameSize(*m, *e.image)) {
          // The mask is written into the image itself, so e.mask stays null for 32-bit images.
          bmpSetChannel(*e.image, *m, ChannelAlpha);
          lastPaired32 = e.image.get();
          break;
        }
    }
  }
  for (Entry& e : images) out.push_back(std::move(e));
}

void ReadIcnsElements(TByteReader& in, std::vector<Decoded>& decoded) {
  // The total length counts from the magic, which the caller has already read, so the end is
  // measured from four bytes back and then limited to the data present.
  const size_t start = in.Position() >= 4 ? in.Position() - 4 : 0;  // the magic
  const uint32_t total = in.U32BE();
  const size_t end = std::min<size_t>(in.Size(), start + size_t{total});
  while (in.Position() + 8 <= end) {
    std::string tag(reinterpret_cast<const char*>(in.Bytes(4)), 4);
    // Lower case lets one table serve tags such as "ICN#" and "icn#".
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const uint32_t length = in.U32BE();
    // An element's length includes its own 8-byte header. Testing for less than 8 first keeps the
    // unsigned subtraction from wrapping round.
    if (length < 8 || length - 8 > end - in.Position()) break;
    const uint8_t* data = in.Bytes(length - 8);
    Decoded d;
    if (DecodeElement(tag, data, length - 8, d)) decoded.push_back(std::move(d));
  }
}

void ToLists(std::vector<Entry>& entries, TMacBitmaps& images, TMacBitmaps& masks) {
  // From the last back to the second: an image equal to an earlier one of its format goes.
  for (size_t i = entries.size(); i-- > 1;)
    for (size_t j = 0; j < i; ++j)
      if (entries[j].image->PixelFormat() == entries[i].image->PixelFormat() &&
          SameSize(*entries[j].image, *entries[i].image) &&
          bmpEquals(*entries[j].image, *entries[i].image)) {
        // Only the pictures are compared, so the later one goes together with its mask, even if
        // that mask differs. The inner loop must stop here, as entry i is gone.
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  for (Entry& e : entries) {
    // Both lists grow together, so masks[i] always belongs to images[i]; nothing is cleared here.
    images.push_back(std::move(e.image));
    masks.push_back(std::move(e.mask));
  }
}

}  // namespace

void ReadIcnsStream(TByteReader& stream, TMacBitmaps& images, TMacBitmaps& masks) {
  std::vector<Decoded> decoded;
  ReadIcnsElements(stream, decoded);
  std::vector<Entry> entries;
  Pair(decoded, entries);
  ToLists(entries, images, masks);
}

void ReadMacIconData(const uint8_t* data, size_t size, TMacBitmaps& images, TMacBitmaps& masks) {
  images.clear();
  masks.clear();
  TByteReader in(data, size);
  std::vector<Entry> entries;
  if (size >= 4 && std::memcmp(data, "icns", 4) == 0) {
    in.Skip(4);
    ReadIcnsStream(in, images, masks);
    return;
  }
  std::vector<Decoded> classic, icns;
  const bool appleDouble = size >= 4 && GetLE32(data) == 0x07160500;
  // Offset at which the scan for length-prefixed blocks begins; the AppleDouble header moves it
  // on.
  size_t at = appleDouble ? 338 : 256;
  bool first256 = true;
  while (at + 4 <= size) {
    in.Seek(at);
    const uint32_t length = in.U32BE();
    // Too large for a block length, so the scan moves on four bytes and tries again.
    if (length > 0xFFFFFF) {
      at += 4;
      continue;
    }
    if (length > size - in.Position()) break;
    const uint8_t* block = in.Here();
    Decoded d;
    switch (length) {
      case 1024: d.image = Indexed(pf8bit, 32, 32, block); break;
      case 512: d.image = Indexed(pf4bit, 32, 32, block); break;
      case 256:
        // Length 256 fits both a 32 x 32 1-bit image with its mask and a 16 x 16 8-bit image. The
        // first such block is taken as the pair, later ones as 8-bit.
        if (first256) OneBitPair(32, 32, block, d);
        else d.image = Indexed(pf8bit, 16, 16, block);
        first256 = false;
        break;
      case 128: d.image = Indexed(pf4bit, 16, 16, block); break;
      case 64:
        if (std::search(block, block + 64, kText, kText + 4) == block + 64) OneBitPair(16, 16, block, d);
        break;
      // The image uses 48 * 48 = 2304 of these bytes; the last 8 are not read.
      case 2312: d.image = Indexed(pf8bit, 48, 48, block); break;
      default:
        if (length >= 4 && std::memcmp(block, "icns", 4) == 0) {
          TByteReader nested(block, length);
          nested.Skip(4);
          ReadIcnsElements(nested, icns);
          // Ends the scan after the first icns block; continue goes to the outer loop and skips
          // the advance below.
          at = size;
          continue;
        }
    }
    if (d.image) classic.push_back(std::move(d));
    // The position stands just after the length field, so this lands on the next block's length; a
    // zero length moves on by four bytes.
    at = in.Position() + length;
  }
  std::vector<Entry> fromIcns, fromClassic;
  Pair(icns, fromIcns);
  // Classic images keep the mask read with them, else take the first 1-bit mask of their size.
  std::vector<const TBitmap*> ownMasks;
  // These pointers refer to masks still owned by classic, which is why the masks are copied below
  // and not moved out.
  for (Decoded& d : classic)
    if (d.ownMask) ownMasks.push_back(d.mask.get());
  for (Decoded& d : classic) {
    Entry e;
    e.image = std::move(d.image);
    if (d.ownMask) {
      e.mask = std::make_unique<TBitmap>();
      e.mask->Assign(d.mask.get());
    } else {
      for (const TBitmap* m : ownMasks)
        if (SameSize(*m, *e.image)) {
          e.mask = std::make_unique<TBitmap>();
          e.mask->Assign(m);
          ClearMasked(*e.image, *e.mask);
          break;
        }
    }
    fromClassic.push_back(std::move(e));
  }
  std::vector<Entry> kept;
  // A classic image is dropped when the icns block already gave one of the same size and format; a
  // 4-bit 32 x 32 stays beside an 8-bit one.
  for (Entry& e : fromClassic) {
    bool covered = false;
    for (const Entry& i : fromIcns)
      covered = covered || (SameSize(*i.image, *e.image) &&
                            i.image->PixelFormat() == e.image->PixelFormat());
    if (!covered) kept.push_back(std::move(e));
  }
  for (Entry& e : fromIcns) entries.push_back(std::move(e));
  for (Entry& e : kept) entries.push_back(std::move(e));
  ToLists(entries, images, masks);
}

void ReadMacIconFile(const std::string& file, TMacBitmaps& images, TMacBitmaps& masks) {
  TMemoryStream bytes;
  bytes.LoadFromFile(file);
  ReadMacIconData(bytes.Memory(), static_cast<size_t>(bytes.Size()), images, masks);
}

void LoadMacIconFile(const std::string& file, TAdvancedIcon& icon) {
  TMacBitmaps images, masks;
  ReadMacIconFile(file, images, masks);
  // Cleared only after the file has been read, so an error raised while reading leaves the icon's
  // images as they were. A file without usable images leaves the icon empty.
  icon.Images.Clear();
  for (size_t i = 0; i < images.size(); ++i)
    AddFromBitmap(icon.Images, images[i].get(), masks[i].get(), 0);
  icon.Images.SortByDepthDescending();
  for (int i = 0; i < icon.Images.Count(); ++i) {
    TSubIcon* image = icon.Images.Get(i);
    // Either side is enough: 256 x 100 is packed, 255 x 255 is not.
    if (image->GetWidth() >= kPackedSide || image->GetHeight() >= kPackedSide) image->Packed = true;
  }
}
