/*
 * Reads and writes icons and cursors made of several images: ICO and CUR files and streams,
 * animated cursors, module resources and resource script text. A list owns the images and counts
 * its used slots apart from its capacity; the icon class fills it through the loaders and picks
 * from it by size and depth. The stream loaders read a directory, then hand its entries to one
 * helper, which charges a budget before decoding. Some loaders empty the list first and others
 * append, so a caller that reuses an icon must know which it calls. Saving writes the directory
 * with blank offsets and patches them as the image data follows.
 */
#include "document/AdvancedIcon.h"

#include "base/StrUtils.h"
#include "document/IconFromBitmap.h"
#include "document/ResourceModule.h"
#include "platform/Filer.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include "raster/PngPeek.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace {

// The directory stores its count in 16 bits, so a list held to this limit can be written without
// truncating the count.
constexpr int kMaxImages = 65535;
constexpr int kDirSize = 6;
// The last four bytes of an entry, from IconEntrySize on, are the offset of the image data.
constexpr int kDirEntrySize = 16;

// Side distance of FindBestMatch.
// Sides come from image data as stored, so any int may arrive: the arithmetic is 64-bit.
int64_t SideDistance(int wanted, int side) {
  // A side of zero or less means the caller does not mind; returning here also keeps the division
  // below from a zero divisor.
  if (wanted <= 0) return 0;
  const int64_t d = int64_t{side} - wanted;
  // An image more than an eighth too small is pushed far back, since it would have to be enlarged.
  // For a wanted side of 32, 28 gives -0.125 and distance 4, 27 gives about -0.156 and 4096, while
  // 48 costs 16.
  if (static_cast<double>(d) / wanted < -0.125) return 4096;
  return d < 0 ? -d : d;
}

// The directory (type 2 for cursors, whose entries carry the hot spot in the planes and bit
// count fields; else 1) and then each image's data, its offset patched into its entry.
void WriteDirectoryAndData(TStream& Stream, const TSubIconList& Images, bool cursor) {
  const int n = Images.Count();
  // Offsets are counted from here, so the icon may be written into the middle of a longer stream.
  const int64_t base = Stream.Position();
  Stream.WriteU16(0);
  Stream.WriteU16(cursor ? 2 : 1);
  Stream.WriteU16(static_cast<uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    const TSubIcon* image = Images.Get(i);
    // Zeroed so that the offset field, which WriteIconEntry does not know yet, holds 0 until the
    // second pass fills it in.
    uint8_t raw[kDirEntrySize] = {};
    TIconEntry entry = image->Entry;
    if (cursor) {
      entry.Planes = image->HotSpotX;
      entry.BitCount = image->HotSpotY;
    }
    // The size comes from the data about to be written, not from the stored entry, which may be
    // out of date.
    entry.BytesInRes = image->DataSize();
    WriteIconEntry(entry, raw);
    Stream.WriteBuffer(raw, sizeof raw);
  }
  // Data starts right after the directory: with two images that is 6 + 2 * 16 = 38, which is the
  // first image's offset.
  for (int i = 0; i < n; ++i) {
    const int64_t offset = Stream.Position() - base;
    Stream.SetPosition(base + kDirSize + kDirEntrySize * i + IconEntrySize);
    Stream.WriteU32(static_cast<uint32_t>(offset));
    // Patching moved the position back into the directory; without this return the image data
    // would overwrite the entries.
    Stream.SetPosition(base + offset);
    Images.Get(i)->WriteDataToStream(Stream);
  }
}

// Compares without regard to letter case and looks for no terminator, so the caller must make sure
// that n bytes can be read at both pointers.
bool SameTextN(const uint8_t* p, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (UpCase(static_cast<char>(p[i])) != UpCase(text[i])) return false;
  return true;
}

}  // namespace

// Turns a false result of the file helper into an exception, so the save methods need no return
// value.
void SaveBytesReplacing(const std::string& FileName, TMemoryStream& memory) {
  if (!SaveFileReplacing(FileName, memory.Memory(), static_cast<size_t>(memory.Size())))
    throw EFCreateError(Format(PlatformMessages::FCreateError, FileName, "Cannot write the file"));
}

// ---- TSubIconList ----

void TSubIconList::SetCapacity(int N) {
  // The lower bound is the number of images held, so a smaller request trims spare slots but drops
  // no image. The size of items_ is the capacity, and slots from count_ on are empty.
  N = std::clamp(N, static_cast<int>(count_), kMaxImages);
  items_.resize(static_cast<size_t>(N));
  items_.shrink_to_fit();
}

// Takes ownership and returns the new count, not the index: the first image added gives 1 and sits
// at index 0. A null image is accepted, which Insert relies on.
int TSubIconList::Add(std::unique_ptr<TSubIcon> Image) {
  if (count_ >= kMaxImages) throw EListError("Too many images");
  // Grows by a single slot, so code that knows how many images will come sets the capacity first
  // to avoid a reallocation per image.
  if (count_ + 1 > Capacity()) SetCapacity(count_ + 1);
  items_[count_] = std::move(Image);
  ++count_;
  return count_;
}

// An index outside the list, including one equal to the count, appends instead of failing.
void TSubIconList::Insert(int Index, std::unique_ptr<TSubIcon> Image) {
  if (Index < 0 || Index >= count_) {
    Add(std::move(Image));
    return;
  }
  // Makes an empty slot at the end. The shift then runs from the back so that no image is
  // overwritten before it has moved: inserting X at 1 into A B C passes through A _ B C to A X B
  // C.
  Add(nullptr);
  for (int i = count_ - 1; i > Index; --i) items_[i] = std::move(items_[i - 1]);
  items_[Index] = std::move(Image);
}

// The caller receives the image unless FreeIt is set, in which case it is destroyed and null comes
// back, the same result as for a bad index. The capacity stays as it was.
std::unique_ptr<TSubIcon> TSubIconList::DeleteAt(int Index, bool FreeIt) {
  if (Index < 0 || Index >= count_) return nullptr;
  std::unique_ptr<TSubIcon> image = std::move(items_[Index]);
  for (int i = Index; i < count_ - 1; ++i) items_[i] = std::move(items_[i + 1]);
  --count_;
  if (FreeIt) image.reset();
  return image;
}

// To is the index the image has afterwards: Move(0, 2) on A B C D gives B C A D. Bad indexes
// change nothing.
void TSubIconList::Move(int From, int To) {
  if (From == To || From < 0 || To < 0 || From >= count_ || To >= count_) return;
  std::unique_ptr<TSubIcon> image = std::move(items_[From]);
  if (From < To)
    for (int i = From; i < To; ++i) items_[i] = std::move(items_[i + 1]);
  else
    for (int i = From; i > To; --i) items_[i] = std::move(items_[i - 1]);
  items_[To] = std::move(image);
}

void TSubIconList::Exchange(int I, int J) {
  if (I < 0 || J < 0 || I >= count_ || J >= count_) return;
  std::swap(items_[I], items_[J]);
}

// Null for an index outside the list, so callers can test the result instead of the range. The
// list keeps ownership.
TSubIcon* TSubIconList::Get(int Index) const {
  if (Index < 0 || Index >= count_) return nullptr;
  return items_[Index].get();
}

void TSubIconList::TakeFrom(TAdvancedIcon* Icon, int Index) {
  // The null check on the wanted image matters because Add would accept a null and leave an entry
  // that the sorts and searches dereference.
  if (Icon == nullptr || &Icon->Images == this || Icon->Images.Get(Index) == nullptr) return;
  Add(Icon->Images.DeleteAt(Index, false));
}

void TSubIconList::TakeAll(TAdvancedIcon* Icon) {
  if (Icon == nullptr || &Icon->Images == this) return;
  TSubIconList& other = Icon->Images;
  // Room for both lists is made once, so the adds below need not reallocate for each image.
  SetCapacity(count_ + other.count_);
  for (int i = 0; i < other.count_; ++i) Add(std::move(other.items_[i]));
  // The moved slots are already null; resetting the count makes the other list empty while its
  // capacity remains.
  other.count_ = 0;
}

void TSubIconList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
  count_ = 0;
}

// Sorts L..R in place, recursing into the left part and looping on the right. Images with equal
// keys may change their order. The comparison must be strict, since the inner scans rely on
// stopping at an image equal to the pivot, and no slot in the range may be null.
template <class Less>
void TSubIconList::QuickSort(int L, int R, Less less) {
  while (L < R) {
    int i = L;
    int j = R;
    // Points at the image, not at its slot. Swapping moves only the owning pointers, so the pivot
    // stays valid wherever its slot goes.
    const TSubIcon* pivot = items_[(L + R) / 2].get();
    do {
      while (less(*items_[i], *pivot)) ++i;
      while (less(*pivot, *items_[j])) --j;
      // Equal indexes are included so that i and j step past each other; otherwise the outer loop
      // would not end when they meet.
      if (i <= j) {
        std::swap(items_[i], items_[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSort(L, j, less);
    L = i;
  }
}

void TSubIconList::SortByWidth() {
  if (count_ < 2) return;
  QuickSort(0, count_ - 1, [](const TSubIcon& a, const TSubIcon& b) {
    const int wa = a.GetWidth(), wb = b.GetWidth();
    // Narrow images come first, and the bit count stored in the entry decides between equal
    // widths.
    if (wa != wb) return wa < wb;
    return a.Entry.BitCount < b.Entry.BitCount;
  });
}

void TSubIconList::SortByBitCount() {
  if (count_ < 2) return;
  QuickSort(0, count_ - 1, [](const TSubIcon& a, const TSubIcon& b) {
    if (a.Entry.BitCount != b.Entry.BitCount) return a.Entry.BitCount < b.Entry.BitCount;
    return a.GetWidth() < b.GetWidth();
  });
}

void TSubIconList::SortByDepthDescending() {
  if (count_ < 2) return;
  QuickSort(0, count_ - 1, [](const TSubIcon& a, const TSubIcon& b) {
    // Uses the depth reported by the image, not the entry's field as the two sorts above do.
    // Deepest first, then widest: 32-bit 48, 32-bit 16, 8-bit 256.
    const int da = a.GetBitsPerPixel(), db = b.GetBitsPerPixel();
    if (da != db) return da > db;
    return a.GetWidth() > b.GetWidth();
  });
}

void TSubIconList::Reverse() {
  if (count_ < 2) return;
  // With five images i runs from 0 to 2 and the middle one is swapped with itself, which is
  // harmless; with four it stops at 1.
  for (int i = 0; i <= (count_ - 1) / 2; ++i) std::swap(items_[i], items_[count_ - 1 - i]);
}

// Size decides first and depth only breaks ties: for 32 by 32 at 32 bits, an 8-bit 32 by 32 image
// (score 0) beats a 32-bit 48 by 48 one (score 32). Index 0 is also returned for an empty list, so
// the caller must check the count.
int TSubIconList::FindBestMatch(int W, int H, int Bpp) const {
  if (count_ < 2) return 0;
  const auto score = [&](const TSubIcon& image) {
    return SideDistance(W, image.GetWidth()) + SideDistance(H, image.GetHeight());
  };
  const auto penalty = [&](const TSubIcon& image) {
    // Without a wanted depth the penalties are equal, and the first image of the best size wins.
    if (Bpp <= 0) return int64_t{0};
    const int64_t d = int64_t{image.GetBitsPerPixel()} - Bpp;
    // For 16 bits wanted, the extra 8 keeps low-colour images behind: a 4-bit image costs 12 + 8 =
    // 20 and a 32-bit one 16, where without it the 4-bit image would win.
    return (d < 0 ? -d : d) + (Bpp == 16 && image.GetBitsPerPixel() < 8 ? 8 : 0);
  };
  int best = 0;
  int64_t bestScore = score(*items_[0]);
  int64_t bestPenalty = penalty(*items_[0]);
  for (int i = 1; i < count_; ++i) {
    const int64_t s = score(*items_[i]);
    const int64_t p = penalty(*items_[i]);
    if (s < bestScore || (s == bestScore && p < bestPenalty)) {
      best = i;
      bestScore = s;
      bestPenalty = p;
    }
  }
  return best;
}

// ---- TAdvancedIcon ----

void TAdvancedIcon::Assign(const TPersistent* Source) {
  if (auto* icon = dynamic_cast<const TAdvancedIcon*>(Source)) {
    // Must come before Clear, or assigning an icon to itself would destroy the images it is about
    // to copy.
    if (icon == this) return;
    Images.Clear();
    Images.SetCapacity(icon->Images.Count());
    for (int i = 0; i < icon->Images.Count(); ++i)
      Images.Add(TSubIcon::CreateCopy(*icon->Images.Get(i)));
    return;
  }
  TPersistent::Assign(Source);
}

void TAdvancedIcon::Assign(TClipboard& /*Source*/) { PasteFromClipboard(); }

// Null for an empty list. Otherwise the image still belongs to the list, so the pointer is good
// only while the image stays there.
TSubIcon* TAdvancedIcon::GetBestImage(int W, int H, int Bpp) const {
  if (Images.Count() == 0) return nullptr;
  if (Images.Count() == 1) return Images.Get(0);
  return Images.Get(Images.FindBestMatch(W, H, Bpp));
}

HICON TAdvancedIcon::GetIconHandle(int W, int H, int Bpp) const {
  TSubIcon* image = GetBestImage(W, H, Bpp);
  return image != nullptr ? image->GetHandle() : 0;
}

void TAdvancedIcon::GetMaxSize(int& W, int& H, int& Bpp) const {
  // The three maxima are taken separately and may belong to different images: 256 by 256 at 8 bits
  // with 16 by 16 at 32 bits gives 256, 256, 32.
  W = H = Bpp = 0;
  for (int i = 0; i < Images.Count(); ++i) {
    const TSubIcon* image = Images.Get(i);
    W = std::max(W, image->GetWidth());
    H = std::max(H, image->GetHeight());
    Bpp = std::max(Bpp, image->GetBitsPerPixel());
  }
}

// ---- Readers ----

struct TAdvancedIcon::TReadBudget {
  // What may still be spent during one read. Admit lowers it before the decoding, so a small file
  // whose images unpack to a great deal is stopped early.
  int64_t Left = DecodeBudget;
  // Data offset, length and the entry's depth words (what the unpacking depends on), and the
  // image first read from them.
  std::map<std::tuple<int64_t, int64_t, uint32_t>, const TSubIcon*> Ranges;

  // What the data at Offset of Stream takes decoded: PNG data 4 bytes a pixel and the mask,
  // other data its own length (a length past the end is the reader's to refuse).
  static int64_t Cost(TStream& Stream, int64_t Offset, int64_t Length) {
    // Enough for the PNG signature (8 bytes) and the complete IHDR chunk (25), which holds the
    // sides.
    uint8_t head[33] = {};
    const int64_t keep = Stream.Position();
    int64_t got = 0;
    int64_t stored = 0;
    try {
      // An offset past the end gives 0, and a length that runs over the end counts just the bytes
      // that are there.
      stored = std::clamp<int64_t>(Stream.Size() - Offset, 0, Length);
      Stream.SetPosition(Offset);
      got = Stream.Read(head, sizeof head);
      Stream.SetPosition(keep);
    } catch (const Exception&) {
      // The entry then passes at no cost, and the reader meets the same data itself. The position
      // may be left moved here, which does no harm because both callers set it before they decode.
      return 0;
    }
    if (got < 8 || std::memcmp(head, "\x89PNG", 4) != 0) return stored;
    // Sides of any stored value: beyond 65535 they cost more than any budget anyway.
    const int64_t w = std::min<uint32_t>(GetPngWidth(head, static_cast<size_t>(got)), 65535);
    const int64_t h = std::min<uint32_t>(GetPngHeight(head, static_cast<size_t>(got)), 65535);
    // For 256 by 256 this is 262144 bytes of pixels plus 256 mask rows of 32 bytes, 270336 in all.
    // The stored size wins when it is larger.
    return std::max(stored, w * h * 4 + h * ((w + 31) / 32) * 4);
  }

  // The image already read from the same data, or nullptr; false when the entry is over budget.
  bool Admit(TStream& Stream, int64_t Offset, const TIconEntry& Entry, const TSubIcon*& Same) {
    const auto key = std::make_tuple(Offset, int64_t{Entry.BytesInRes},
                                     (uint32_t{Entry.Planes} << 16) | Entry.BitCount);
    const auto it = Ranges.find(key);
    Same = it == Ranges.end() ? nullptr : it->second;
    // A repeated entry is not decoded again, but its copy takes memory too, so the copy's data
    // size is charged.
    const int64_t cost = Same != nullptr ? int64_t{Same->DataSize()}
                                         : Cost(Stream, Offset, Entry.BytesInRes);
    // A refused entry leaves the budget untouched, so a smaller one later in the directory can
    // still be admitted.
    if (cost > Left) return false;
    Left -= cost;
    return true;
  }

  // Keeps a bare pointer, so the image must outlive the use of this budget. Moving its owning
  // pointer to another list is fine, as the image itself stays in place.
  void Remember(int64_t Offset, const TIconEntry& Entry, const TSubIcon& Image) {
    Ranges.emplace(std::make_tuple(Offset, int64_t{Entry.BytesInRes},
                                   (uint32_t{Entry.Planes} << 16) | Entry.BitCount),
                   &Image);
  }
};

// Reads the entry at the current position and adds its image, or throws. A given CursorDir selects
// the cursor image class. Callers that loop without seeking need the stream to stand at the next
// entry afterwards.
void TAdvancedIcon::AddEntryFromStream(TStream& Stream, int64_t Base, const TIconDir* CursorDir,
                                       TReadBudget& Budget) {
  uint8_t raw[kDirEntrySize];
  const int64_t at = Stream.Position();
  Stream.ReadBuffer(raw, sizeof raw);
  const TIconEntry entry = ReadIconEntry(raw);
  // Data offsets count from the start of the directory: with Base 1000 a stored 22 means position
  // 1022.
  const int64_t offset = Base + static_cast<int32_t>(GetLE32(raw + IconEntrySize));
  const TSubIcon* same = nullptr;
  if (!Budget.Admit(Stream, offset, entry, same)) throw Exception(SInvalidImage);
  if (same != nullptr) {
    std::unique_ptr<TSubIcon> copy;
    if (CursorDir != nullptr)
      copy = TSubIcon::CreateCopy<TFileCursorImage>(*same);
    else
      copy = TSubIcon::CreateCopy<TFileIconImage>(*same);
    if (CursorDir != nullptr && CursorDir->Type == 2) {
      copy->HotSpotX = entry.Planes;
      copy->HotSpotY = entry.BitCount;
    }
    Images.Add(std::move(copy));
    return;
  }
  // The creating functions read the entry themselves, so the stream goes back to its first byte.
  Stream.SetPosition(at);
  if (CursorDir != nullptr)
    Images.Add(TSubIcon::CreateCursorFromStreamAt<TFileCursorImage>(Stream, *CursorDir, Base));
  else
    Images.Add(TSubIcon::CreateFromStreamAt<TFileIconImage>(Stream, Base));
  // Reached only when decoding did not throw, so a broken image is not remembered as a source for
  // copies.
  Budget.Remember(offset, entry, *Images[Images.Count() - 1]);
}

// Bytes 00 00 02 00 03 00 give type 2 and count 3. On false, N, Dir and the list are unchanged,
// but up to six bytes have been consumed.
bool TAdvancedIcon::ReadIconDir(TStream& Stream, int& N, TIconDir* Dir) {
  uint8_t raw[kDirSize];
  if (Stream.Read(raw, kDirSize) != kDirSize) return false;
  TIconDir dir;
  dir.Reserved = GetLE16(raw);
  dir.Type = GetLE16(raw + 2);
  dir.Count = GetLE16(raw + 4);
  if (dir.Reserved != 0 || (dir.Type != 1 && dir.Type != 2)) return false;
  N = dir.Count;
  Images.SetCapacity(N);
  if (Dir != nullptr) *Dir = dir;
  return true;
}

bool TAdvancedIcon::LoadFromFile(const std::string& FileName) {
  // Cleared before the file is opened, so the old images are gone even when opening throws.
  Images.Clear();
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  const int64_t size = file.Size();
  int n = 0;
  TReadBudget budget;
  if (ReadIconDir(file, n)) {
    for (int i = 0; i < n; ++i) {
      uint8_t raw[kDirEntrySize];
      if (file.Read(raw, kDirEntrySize) != kDirEntrySize) break;
      const TIconEntry entry = ReadIconEntry(raw);
      const int64_t offset = GetLE32(raw + IconEntrySize);
      const int64_t position = file.Position();
      // Data must lie behind the entry just read and inside the file. A violation ends the scan of
      // the directory, and the images loaded so far are kept.
      if (offset < position || offset >= size) break;
      const int64_t length = entry.BytesInRes;
      // A length of 40 or less leaves no room for anything after a bitmap header. Here just this
      // entry is skipped, as the next may still be good.
      if (length <= 40 || length > size || offset + length > size) continue;
      try {
        const TSubIcon* same = nullptr;
        if (!budget.Admit(file, offset, entry, same)) {
          // Over the budget: left out as a bad image.
        } else if (same != nullptr) {
          Images.Add(TSubIcon::CreateCopy<TFileIconImage>(*same));
        } else {
          file.SetPosition(offset);
          Images.Add(TSubIcon::CreateFromEntry<TFileIconImage>(file, entry));
          budget.Remember(offset, entry, *Images[Images.Count() - 1]);
        }
      } catch (const Exception&) {
        // A broken image is left out; the others are kept.
      }
      // Reading the image moved the position; the next entry is read from here whether the image
      // loaded or failed.
      file.SetPosition(position);
    }
    return Images.Count() > 0;
  }
  // The single-image icon file.
  uint8_t head[22];
  // The directory attempt has consumed bytes, so the second format is tried from the start. Its
  // first word is 1, which ReadIconDir refuses as a reserved word, so the two formats cannot be
  // confused.
  file.SetPosition(0);
  if (file.Read(head, sizeof head) != sizeof head) return false;
  if (GetLE16(head) != 1 || GetLE32(head + 18) != 40) return false;
  auto image = std::make_unique<TFileIconImage>();
  try {
    image->LoadFromBitmapFile(file);
  } catch (const Exception&) {
    return false;
  }
  if (!image->HasData()) return false;
  Images.Add(std::move(image));
  return true;
}

bool TAdvancedIcon::LoadFromStream(TStream& Stream) {
  Images.Clear();
  int n = 0;
  if (!ReadIconDir(Stream, n)) return false;
  TReadBudget budget;
  // Unlike LoadFromFile, this does not catch a bad entry: the exception reaches the caller, and
  // the images before it remain in the list.
  for (int i = 0; i < n; ++i) AddEntryFromStream(Stream, 0, nullptr, budget);
  return Images.Count() > 0;
}

// Appends to the images already held and counts offsets from the current position. A valid
// directory without entries still gives true, unlike LoadFromStream.
bool TAdvancedIcon::LoadFromStreamAt(TStream& Stream) {
  TReadBudget budget;
  return LoadStreamAt(Stream, budget);
}

bool TAdvancedIcon::LoadStreamAt(TStream& Stream, TReadBudget& Budget) {
  // Must be taken before ReadIconDir moves the position, since the offsets refer to the start of
  // the directory.
  const int64_t base = Stream.Position();
  int n = 0;
  if (!ReadIconDir(Stream, n)) return false;
  for (int i = 0; i < n; ++i) AddEntryFromStream(Stream, base, nullptr, Budget);
  return true;
}

bool TAdvancedIcon::LoadCursorStream(TStream& Stream, bool AtBase, TReadBudget* Budget) {
  const int64_t base = AtBase ? Stream.Position() : 0;
  int n = 0;
  TIconDir dir;
  if (!ReadIconDir(Stream, n, &dir)) return false;
  TReadBudget own;
  // The directory is passed even when its type is 1, so icon data read this way becomes cursor
  // images. A caller's budget goes on being spent; without one, a fresh budget serves this call.
  for (int i = 0; i < n; ++i) AddEntryFromStream(Stream, base, &dir, Budget ? *Budget : own);
  return true;
}

bool TAdvancedIcon::LoadCursorFromStream(TStream& Stream) {
  Images.Clear();
  return LoadCursorStream(Stream, false);
}

bool TAdvancedIcon::LoadCursorFromFile(const std::string& FileName) {
  Images.Clear();
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadCursorStream(file, false);
}

// Appends, where LoadCursorFromStream clears first, and counts offsets from the current position.
bool TAdvancedIcon::LoadCursorFromStreamAt(TStream& Stream) { return LoadCursorStream(Stream, true); }

bool TAdvancedIcon::LoadFromPEResource(TResourceModule& Module, const std::string& Name) {
  // 14 is the resource type number of icon groups (RT_GROUP_ICON).
  const TResourceDetails* group = Module.FindResource("14", Name);
  if (group == nullptr) return false;
  THCustomMemoryStream stream(group->Bytes(), group->Size());
  int n = 0;
  if (!ReadIconDir(stream, n)) return false;
  // A group's images together hold no more than the module's resources: entries that name one
  // image many times must not multiply it.
  const int64_t budget = Module.TotalResourceBytes();
  int64_t used = 0;
  for (int i = 0; i < n && used <= budget; ++i) {
    std::unique_ptr<TResourceIconImage> image;
    try {
      image = TSubIcon::CreateFromResource<TResourceIconImage>(stream, Module);
    } catch (const EReadError&) {
      break;  // the directory ends early
    } catch (const Exception&) {
      continue;  // an image that fails is left out
    }
    // Counted whether or not the image is kept. The loop tests the sum before the next image, so
    // the last one may carry it over the limit.
    used += image->DataSize();
    if (image->HasData()) Images.Add(std::move(image));
  }
  return true;
}

bool TAdvancedIcon::LoadCursorGroup(TResourceModule& Module, const std::string& Name) {
  // 12 is the type number of cursor groups (RT_GROUP_CURSOR), and the 1 used below that of single
  // cursor images (RT_CURSOR).
  const TResourceDetails* group = Module.FindResource("12", Name);
  if (group == nullptr) return false;
  TByteReader reader(group->Bytes(), static_cast<size_t>(group->Size()));
  // The order of these tests is also the reading order: each U16 moves on two bytes, so reserved
  // word and type are consumed before the count is read.
  if (!reader.Has(6) || reader.U16() != 0 || reader.U16() != 2) return false;
  const int n = reader.U16();
  const int64_t budget = Module.TotalResourceBytes();
  int64_t used = 0;
  for (int i = 0; i < n && reader.Has(14) && used <= budget; ++i) {
    // A group entry has 14 bytes: 12 of description, skipped here, and the number of the resource
    // that holds the image.
    reader.Skip(12);
    const TResourceDetails* data = Module.FindResource("1", IntToStr(reader.U16()));
    if (data == nullptr) continue;
    used += data->Size();
    auto image = std::make_unique<TSubCursor>();
    THCustomMemoryStream bytes(data->Bytes(), data->Size());
    try {
      image->LoadFromResourceData(bytes, true);
    } catch (const Exception&) {
      continue;
    }
    if (image->HasData()) Images.Add(std::move(image));
  }
  return true;
}

bool TAdvancedIcon::LoadFrameAt(TStream& Stream) {
  TReadBudget budget;
  // Starts a fresh budget for a single frame; the overload below spends the caller's, so that
  // several frames can share one limit.
  return LoadFrameAt(Stream, budget);
}

bool TAdvancedIcon::LoadFrameAt(TStream& Stream, TReadBudget& Budget) {
  const int64_t base = Stream.Position();
  int n = 0;
  TIconDir dir;
  if (!ReadIconDir(Stream, n, &dir)) return false;
  const int before = Images.Count();
  // Entries that share their data must not multiply the frame into a huge icon.
  const int64_t budget = 2 * Stream.Size();
  int64_t used = 0;
  for (int i = 0; i < n; ++i) {
    if (used > budget) break;
    try {
      // The place of each entry is computed, so an image that failed halfway cannot put the
      // following entries out of step.
      Stream.SetPosition(base + 6 + 16 * int64_t{i});
      const int count = Images.Count();
      AddEntryFromStream(Stream, base, dir.Type == 2 ? &dir : nullptr, Budget);
      if (Images.Count() > count) used += Images[Images.Count() - 1]->DataSize();
    } catch (const Exception&) {
      // An image that fails is left out; the frame keeps the others.
    }
  }
  // Leaves the stream just behind the directory however the images fared, at 38 for two entries.
  // LoadFromAniFile uses this position to go on with its scan.
  Stream.SetPosition(base + 6 + 16 * int64_t{n});
  return Images.Count() > before;
}

// With a List, each frame becomes an icon of its own; without one, the images of the frames are
// gathered in this icon. Chunks for timing and sequence are not evaluated, so frames come in file
// order.
bool TAdvancedIcon::LoadFromAniFile(const std::string& FileName, int MaxFrames,
                                    std::vector<std::unique_ptr<TAdvancedIcon>>* List) {
  const auto frames = [&]() -> int {
    return List != nullptr ? static_cast<int>(List->size()) : Images.Count();
  };
  const int startFrames = frames();
  std::vector<uint8_t> data;
  {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    if (size > AniScanSizeLimit) return false;
    uint8_t head[8];
    if (file.Read(head, 8) != 8 || std::memcmp(head, "RIFF", 4) != 0) return false;
    // A RIFF header that declares more bytes than the file has means a truncated file, which is
    // refused.
    if (size < GetLE32(head + 4)) return false;
    data.resize(static_cast<size_t>(size));
    file.SetPosition(0);
    file.ReadBuffer(data.data(), size);
  }
  const size_t size = data.size();
  // One budget for the whole animation, so a long row of frames cannot unpack without limit.
  TReadBudget budget;
  size_t pos = 8;
  if (size < pos + 4) return false;
  const uint8_t* p = data.data();
  if (std::memcmp(p + pos, "ACON", 4) != 0) {
    // Some files have a chunk where the form type belongs; for these the form type is searched for
    // further on, byte by byte.
    const bool chunkFirst = std::memcmp(p + pos, "anih", 4) == 0 ||
                            std::memcmp(p + pos, "rate", 4) == 0 ||
                            std::memcmp(p + pos, "seq\0", 4) == 0;
    if (!chunkFirst) return false;
    while (pos + 4 <= size && std::memcmp(p + pos, "ACON", 4) != 0) ++pos;
    if (pos + 4 > size) return false;
  }
  while (pos + 4 <= size) {
    // Searches for the chunk name at each byte instead of walking the chunk structure, so frames
    // are found at odd positions too. A chance match is weeded out by the length and directory
    // tests below.
    if (!SameTextN(p + pos, "ICON", 4)) {
      ++pos;
      continue;
    }
    pos += 4;
    if (pos + 4 > size) break;
    const uint32_t length = GetLE32(p + pos);
    pos += 4;
    if (length == 0 || length >= size) continue;
    if (pos + 6 > size) break;
    const uint16_t reserved = GetLE16(p + pos);
    const uint16_t type = GetLE16(p + pos + 2);
    const uint16_t count = GetLE16(p + pos + 4);
    if (reserved != 0 || count == 0 || (type != 1 && type != 2)) {
      pos += 6;
      continue;
    }
    // The frame's ICO, with offsets counted from its directory.
    THCustomMemoryStream frame(p + pos, static_cast<int64_t>(size - pos));
    try {
      if (List != nullptr) {
        auto icon = std::make_unique<TAdvancedIcon>();
        if (icon->LoadFrameAt(frame, budget)) List->push_back(std::move(icon));
      } else {
        TAdvancedIcon icon;
        // Moves the images out before the local icon is destroyed at the end of the block.
        if (icon.LoadFrameAt(frame, budget)) Images.TakeAll(&icon);
      }
    } catch (const Exception&) {
      // A broken frame is left out.
    }
    // Steps over the frame's directory, 22 bytes for one image, and resumes the search in its
    // data. The minimum of 6 guarantees progress when reading failed before the position moved.
    pos += static_cast<size_t>(std::max<int64_t>(6, frame.Position()));
    // Compares the total, including what was there before the call, and without a List it counts
    // images rather than frames. Values below 1 mean no limit.
    if (MaxFrames >= 1 && frames() >= MaxFrames) break;
  }
  return frames() > startFrames;
}

void TAdvancedIcon::ReadImages(TReader& Reader) {
  const int64_t n = Reader.ReadInteger();
  // Every record takes at least its flag byte.
  if (n < 0 || n > 65535 || n > Reader.Remaining()) throw EReadError(PlatformMessages::ReadError);
  // Comes after the count check, so a bad count leaves the present images alone.
  Images.Clear();
  for (int64_t i = 0; i < n; ++i) {
    auto image = std::make_unique<TSubIcon>();
    image->ReadFromReader(Reader);
    Images.Add(std::move(image));
  }
}

// ---- Writers ----

void TAdvancedIcon::SaveToStream(TStream& Stream) const {
  const int n = Images.Count();
  // An empty icon writes nothing, not even a directory.
  if (n == 0) return;
  bool needsPacking = false;
  for (int i = 0; i < n; ++i) {
    const TSubIcon* image = Images.Get(i);
    if (image->Packed && !image->IsPNG()) needsPacking = true;
  }
  // Images marked Packed that are not PNG yet are converted in a temporary icon, since this const
  // method must leave its own images as they are.
  if (needsPacking) {
    TAdvancedIcon packed;
    packed.Images.SetCapacity(n);
    for (int i = 0; i < n; ++i) {
      TSubIcon* image = Images.Get(i);
      auto copy = std::make_unique<TSubIcon>();
      if (image->Packed && !image->IsPNG())
        image->PackToPNG(*copy);
      else
        image->AssignTo(copy.get());
      packed.Images.Add(std::move(copy));
    }
    // One level of recursion is enough as long as PackToPNG leaves a copy that is PNG or no longer
    // marked Packed.
    packed.SaveToStream(Stream);
    return;
  }
  WriteDirectoryAndData(Stream, Images, false);
}

void TAdvancedIcon::SaveCursorToStream(TStream& Stream) const {
  if (Images.Count() == 0) return;
  WriteDirectoryAndData(Stream, Images, true);
}

void TAdvancedIcon::SaveToFile(const std::string& FileName) const {
  if (Images.Count() == 0) throw Exception(SNoImagesInIcon);
  // Written to memory first, so an exception while converting leaves an existing file untouched.
  TMemoryStream memory;
  SaveToStream(memory);
  if (memory.Size() > 0) SaveBytesReplacing(FileName, memory);
}

void TAdvancedIcon::SaveCursorToFile(const std::string& FileName) const {
  if (Images.Count() == 0) throw Exception(SNoImagesInCursor);
  TMemoryStream memory;
  SaveCursorToStream(memory);
  if (memory.Size() > 0) SaveBytesReplacing(FileName, memory);
}

void TAdvancedIcon::SaveAsCursorFile(const std::string& FileName, uint32_t HotSpot) const {
  // Works on a copy, so the hot spots of this icon's own images do not change.
  TAdvancedCursor cursor;
  cursor.Assign(this);
  for (int i = 0; i < cursor.Images.Count(); ++i) {
    // The low word is X and the high word Y: 0x00050003 gives X 3 and Y 5. The same point is set
    // on every image, whatever its size.
    cursor.Images.Get(i)->HotSpotX = static_cast<uint16_t>(HotSpot & 0xFFFF);
    cursor.Images.Get(i)->HotSpotY = static_cast<uint16_t>(HotSpot >> 16);
  }
  cursor.SaveCursorToFile(FileName);
}

void TAdvancedIcon::ExportAsRC(const std::string& FileName, const std::string& Name) const {
  // Keeps letters, digits and underscores in upper case, so "my-icon 2" becomes MYICON2; a name
  // with none of these falls back to ICON1.
  std::string name;
  for (char c : UpperCase(Name))
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') name += c;
  if (name.empty()) name = "ICON1";
  TMemoryStream memory;
  SaveToStream(memory);
  TStringList lines;
  lines.Add(name + " ICON");
  lines.Add("{");
  const uint8_t* bytes = memory.Memory();
  const int64_t size = memory.Size();
  for (int64_t at = 0; at < size; at += 16) {
    // Sixteen bytes to a line, with the rest on a shorter last one: 22 bytes give lines of 16 and
    // 6.
    const int count = static_cast<int>(std::min<int64_t>(16, size - at));
    lines.Add("'" + BytesToHex(bytes + at, count, ' ') + "'");
  }
  lines.Add("}");
  if (!SaveFileReplacing(FileName, lines.Text()))
    throw EFCreateError(Format(PlatformMessages::FCreateError, FileName, "Cannot write the file"));
}

void TAdvancedIcon::WriteImages(TWriter& Writer) const {
  // The count goes first because ReadImages checks it before reading the records; both must keep
  // the same order.
  Writer.WriteInteger(Images.Count());
  for (int i = 0; i < Images.Count(); ++i) Images.Get(i)->WriteToWriter(Writer);
}

// ---- TSubIconList faces of the bitmap routines ----

void TSubIconList::AddFromBitmap(TGraphic* Graphic, TBitmap* Mask, int Fill) {
  ::AddFromBitmap(*this, Graphic, Mask, Fill);
}

// The leading :: in the body selects the free function; the plain name would find this method
// instead.
void TSubIconList::AddFromDIB(TStream& ColorStream, TStream* MaskStream, uint8_t Fill,
                              int64_t Available) {
  ::AddFromDIB(*this, ColorStream, MaskStream, Fill, Available);
}
