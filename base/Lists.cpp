/*
 * Implements growable lists of integers, points, bytes and double points, plus helpers for lists
 * of object pointers. TValueList keeps the items in one owned array with FCount used slots out of
 * FCapacity, and the typed lists build conversion and storage on it. In those, AddFromSource does
 * the work for both Assign, which replaces, and AddFrom, which appends, while AssignTo converts
 * the other way. A list is stored either as a count and raw items through SaveToStream, or as a
 * named property through DefineProperties.
 */
#include "base/Lists.h"

#include "platform/Filer.h"

#include "base/StrUtils.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

// The stream form is the in-memory layout of the items.
static_assert(std::endian::native == std::endian::little);
// SaveItems and LoadItems move sizeof(T) bytes per item, so another size would make lists already
// stored unreadable.
static_assert(sizeof(TPoint) == 8);
static_assert(sizeof(TPoint2d) == 16);

namespace {

constexpr const char* CapacityError = "List capacity out of bounds (%d)";
constexpr const char* CountError = "List count out of bounds (%d)";
constexpr const char* SortError = "Sort not available";
constexpr const char* AddFromError = "Cannot add a %s to a %s";

// Pairs BeginUpdate with EndUpdate for a scope, so EndUpdate is also reached when a conversion or
// Add throws in between.
class TUpdateLock {
public:
  explicit TUpdateLock(TStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~TUpdateLock() { strings_.EndUpdate(); }
  // A copy would call EndUpdate a second time.
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

private:
  TStrings& strings_;
};

template <typename List, typename ToText>
void FillStrings(const List& list, TStrings& dest, ToText toText) {
  dest.Clear();
  for (int32_t i = 0; i < list.Count(); ++i) dest.Add(toText(list.Items()[i]));
}

// Adds one item per line; a bad line stops the reading and keeps what was added.
template <typename List, typename FromText>
void ReadStrings(List& list, const TStrings& source, bool append, FromText fromText) {
  // The old items go before the first line is converted, so a bad first line leaves the list
  // empty.
  if (!append) list.Clear();
  for (int i = 0; i < source.Count(); ++i) list.Add(fromText(source.Get(i)));
}

}  // namespace

// TListCustom

void TListCustom::Sort(int32_t /*Lo*/, int32_t /*Hi*/) { throw EListError(SortError); }

// Refuses any source; the typed lists put their own conversions in place of this.
void TListCustom::AddFrom(const TPersistent* Source) { AddError(Source); }

void TListCustom::AddError(const TPersistent* Source) const {
  throw EConvertError(Format(AddFromError, Source ? Source->ClassName() : "nil", ClassName()));
}

// Swaps mirrored pairs up to the middle. Five items exchange 0-4, 1-3 and 2-2, the last one
// without effect.
void TListCustom::Reverse() {
  if (FCount < 2) return;
  int32_t last = FCount - 1;
  for (int32_t i = 0; i <= last / 2; ++i) Exchange(i, last - i);
}

// Capacity goes 0, 4, 8, 12, 28, 44 and so on. The steps stay constant, so a long run of Add calls
// copies the array often; call SetCapacity first when the number of items is known.
void TListCustom::Grow() { SetCapacity(FCapacity > 8 ? FCapacity + 16 : FCapacity + 4); }

// TValueList

template <typename T>
void TValueList<T>::IndexError(int32_t Index) {
  throw EListError(Format(PlatformMessages::ListIndexError, Index));
}

template <typename T>
void TValueList<T>::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= FCount) IndexError(Index);
}

// Reallocates to exactly N slots. The new array is complete before FItems is replaced, so a failed
// allocation leaves the list as it was. N = 0 frees the array.
template <typename T>
void TValueList<T>::SetCapacity(int32_t N) {
  if (N < FCount || N > MaxListSize) throw EListError(Format(CapacityError, N));
  if (N == FCapacity) return;
  std::unique_ptr<T[]> items;
  if (N > 0) {
    // The slots are left uninitialised, and the part beyond FCount stays so until Add or SetCount
    // writes it. The raw copy needs a T that can be moved bytewise.
    items = std::make_unique_for_overwrite<T[]>(static_cast<size_t>(N));
    if (FCount > 0) std::memcpy(items.get(), FItems.get(), static_cast<size_t>(FCount) * sizeof(T));
  }
  FItems = std::move(items);
  FCapacity = N;
}

// Shrinking keeps the capacity and the array; growing reallocates when N does not fit.
template <typename T>
void TValueList<T>::SetCount(int32_t N) {
  if (N < 0 || N > MaxListSize) throw EListError(Format(CountError, N));
  if (N > FCapacity) SetCapacity(N);
  // The slots past FCount may hold items from before a shrink, or uninitialised memory, so they
  // are reset before they count as items.
  if (N > FCount) std::fill(FItems.get() + FCount, FItems.get() + N, T{});
  FCount = N;
}

template <typename T>
void TValueList<T>::Clear() {
  // The count must drop first, because SetCapacity refuses a value below FCount.
  SetCount(0);
  SetCapacity(0);
}

template <typename T>
T TValueList<T>::Get(int32_t Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

template <typename T>
void TValueList<T>::Put(int32_t Index, const T& Value) {
  CheckIndex(Index);
  FItems[static_cast<size_t>(Index)] = Value;
}

template <typename T>
int32_t TValueList<T>::Add(const T& Value) {
  T value = Value;  // Value may live in the array that Grow replaces
  if (FCount == FCapacity) Grow();
  FItems[static_cast<size_t>(FCount)] = value;
  return FCount++;
}

template <typename T>
void TValueList<T>::InsertItem(int32_t Index, const T& Value) {
  // Index = FCount is allowed and appends.
  if (Index < 0 || Index > FCount) IndexError(Index);
  T value = Value;
  if (FCount == FCapacity) Grow();
  // Fetched after Grow, which replaces the array. memmove is needed because the ranges overlap:
  // inserting at 1 into three items shifts two of them up by one.
  T* items = FItems.get();
  std::memmove(items + Index + 1, items + Index, static_cast<size_t>(FCount - Index) * sizeof(T));
  items[Index] = value;
  ++FCount;
}

// Closes the gap by moving the tail down; the capacity is unchanged. Deleting the last item moves
// zero bytes.
template <typename T>
void TValueList<T>::Delete(int32_t Index) {
  CheckIndex(Index);
  T* items = FItems.get();
  std::memmove(items + Index, items + Index + 1,
               static_cast<size_t>(FCount - Index - 1) * sizeof(T));
  --FCount;
}

template <typename T>
void TValueList<T>::Exchange(int32_t I, int32_t J) {
  CheckIndex(I);
  CheckIndex(J);
  std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
}

template <typename T>
void TValueList<T>::CopyItems(const T* Source, int32_t Count, bool Append) {
  // Assigning the whole list to itself would change nothing.
  if (!Append && Source == FItems.get() && Count == FCount) return;
  // The source may be this list's own array, which SetCount can replace.
  std::vector<T> own;
  // The test runs to FCapacity, not FCount, since the whole allocation goes away when SetCount
  // reallocates. Appending [1, 2] to itself thus gives [1, 2, 1, 2].
  if (Count > 0 && Source >= FItems.get() && Source < FItems.get() + FCapacity) {
    own.assign(Source, Source + Count);
    Source = own.data();
  }
  // Taken before SetCount changes FCount.
  int32_t start = Append ? FCount : 0;
  SetCount(start + Count);  // at most 2 * MaxListSize: no overflow
  if (Count > 0) std::memcpy(FItems.get() + start, Source, static_cast<size_t>(Count) * sizeof(T));
}

// Sorts the inclusive range Lo..Hi in place and repeats each exchange in Other, so that entries at
// equal indexes stay together. less must be a strict order: false for equal items, which is what
// stops both scans at the pivot. Equal items may change their relative order.
template <typename T>
template <typename Less>
void TValueList<T>::QuickSort(int32_t Lo, int32_t Hi, Less less, TListCustom* Other) {
  // Comes before the index checks, so the range 0..-1 of an empty list is accepted.
  if (Lo >= Hi) return;
  CheckIndex(Lo);
  CheckIndex(Hi);
  // Checked before anything moves; otherwise a shorter Other would raise halfway, with the two
  // lists out of step.
  if (Other != nullptr && Hi >= Other->Count()) IndexError(Hi);
  while (Lo < Hi) {
    int32_t i = Lo;
    int32_t j = Hi;
    // A copy, because the exchanges below can move the pivot item to another slot.
    const T pivot = FItems[static_cast<size_t>((Lo + Hi) >> 1)];
    do {
      while (less(FItems[static_cast<size_t>(i)], pivot)) ++i;
      while (less(pivot, FItems[static_cast<size_t>(j)])) --j;
      // Items equal to the pivot are exchanged too, so both indexes advance and the loop ends. For
      // [3, 1, 2] the pivot is 1: 3 and 1 change places, giving [1, 3, 2] with i = 1 and j = 0,
      // and the next round sorts 1..2.
      if (i <= j) {
        Exchange(i, j);
        if (Other != nullptr) Other->Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (Lo < j) QuickSort(Lo, j, less, Other);
    Lo = i;  // the second recursive call, as a loop
  }
}

// Writes the items without a count. The callers write that first, since TListByte uses a shorter
// form for it.
template <typename T>
void TValueList<T>::SaveItems(TStream& Stream) const {
  if (FCount > 0)
    Stream.WriteBuffer(FItems.get(), int64_t{FCount} * static_cast<int64_t>(sizeof(T)));
}

template <typename T>
void TValueList<T>::LoadItems(TStream& Stream, int32_t Count) {
  if (Count < 0 || Count > MaxListSize) throw EListError(Format(CountError, Count));
  // Compared in 64 bits and before SetCount, so a damaged count neither allocates memory nor
  // disturbs the present items.
  if (int64_t{Count} * static_cast<int64_t>(sizeof(T)) > Stream.Remaining())
    throw EReadError(PlatformMessages::ReadError);
  SetCount(Count);
  if (Count > 0) Stream.ReadBuffer(FItems.get(), int64_t{Count} * static_cast<int64_t>(sizeof(T)));
}

// The template bodies are in this source file, so an item type used elsewhere needs its
// instantiation here to link.
template class TValueList<int32_t>;
template class TValueList<TPoint>;
template class TValueList<uint8_t>;
template class TValueList<TPoint2d>;

// TListLongint

int32_t TListLongint::IndexOf(int32_t Value) const {
  const int32_t* items = Items();
  for (int32_t i = 0; i < FCount; ++i)
    if (items[i] == Value) return i;
  return -1;
}

void TListLongint::Fill(int32_t Value) { std::fill(Items(), Items() + FCount, Value); }

// Appends the values not yet present, in the order of Other: [1, 2] with [2, 3, 3] gives [1, 2,
// 3]. Merging a list with itself adds nothing. Each value costs a linear search.
void TListLongint::MergeFrom(const TListLongint& Other) {
  int32_t n = Other.Count();
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = Other.Items()[i];
    if (IndexOf(v) < 0) Add(v);
  }
}

int32_t TListLongint::MinValue() const {
  // Get checks the index, so an empty list raises EListError here.
  int32_t result = Get(0);
  for (int32_t i = 1; i < FCount; ++i) result = std::min(result, Items()[i]);
  return result;
}

// Repetitions do not matter: [1, 1] is a subset of [1], and an empty list is a subset of any list.
bool TListLongint::IsSubsetOf(const TListLongint& Other) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (Other.IndexOf(Items()[i]) < 0) return false;
  return true;
}

void TListLongint::Sort(int32_t Lo, int32_t Hi) {
  QuickSort(
      Lo, Hi, [](int32_t a, int32_t b) { return a < b; }, nullptr);
}

// Sorts this list and carries Other along, for example a list of positions belonging to the
// values. Other must reach at least to Hi.
void TListLongint::SortWith(int32_t Lo, int32_t Hi, TListCustom& Other) {
  QuickSort(
      Lo, Hi, [](int32_t a, int32_t b) { return a < b; }, &Other);
}

// Returns false for a source of another class and for null, where dynamic_cast yields null. The
// caller then picks the error path: Assign goes to TPersistent, AddFrom to AddError.
bool TListLongint::AddFromSource(const TPersistent* Source, bool Append) {
  if (auto* list = dynamic_cast<const TListLongint*>(Source)) {
    CopyItems(list->Items(), list->Count(), Append);
    return true;
  }
  if (auto* strings = dynamic_cast<const TStrings*>(Source)) {
    ReadStrings(*this, *strings, Append, [](const std::string& s) { return StrToInt(s); });
    return true;
  }
  return false;
}

void TListLongint::Assign(const TPersistent* Source) {
  if (!AddFromSource(Source, false)) TPersistent::Assign(Source);
}

void TListLongint::AddFrom(const TPersistent* Source) {
  if (!AddFromSource(Source, true)) AddError(Source);
}

void TListLongint::AssignTo(TPersistent* Dest) const {
  if (auto* list = dynamic_cast<TListLongint*>(Dest)) {
    list->Assign(this);
  } else if (auto* strings = dynamic_cast<TStrings*>(Dest)) {
    // Puts the clearing and the added lines inside one update of the target.
    TUpdateLock lock(*strings);
    FillStrings(*this, *strings, [](int32_t v) { return IntToStr(v); });
  } else {
    TPersistent::AssignTo(Dest);
  }
}

void TListLongint::SaveToStream(TStream& Stream) const {
  Stream.WriteI32(FCount);
  SaveItems(Stream);
}

// The count is read as an argument, hence before LoadItems looks at the remaining bytes.
void TListLongint::LoadFromStream(TStream& Stream) { LoadItems(Stream, Stream.ReadI32()); }

// TListPoint

int32_t TListPoint::IndexOf(const TPoint& P) const {
  const TPoint* items = Items();
  for (int32_t i = 0; i < FCount; ++i)
    if (items[i] == P) return i;
  return -1;
}

int32_t TListPoint::LastIndexOf(const TPoint& P) const {
  const TPoint* items = Items();
  // Runs from the end, so of several equal points the last is found.
  for (int32_t i = FCount - 1; i >= 0; --i)
    if (items[i] == P) return i;
  return -1;
}

bool TListPoint::IsEqual(const TListPoint& Other) const {
  // The counts are compared first, so std::equal does not read past the end of Other. The order of
  // the points matters.
  return FCount == Other.Count() && std::equal(Items(), Items() + FCount, Other.Items());
}

// Orders by X, then by Y: (1, 5), (1, 2), (0, 9) becomes (0, 9), (1, 2), (1, 5).
void TListPoint::Sort(int32_t Lo, int32_t Hi) {
  QuickSort(
      Lo, Hi,
      [](const TPoint& a, const TPoint& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); },
      nullptr);
}

bool TListPoint::AddFromSource(const TPersistent* Source, bool Append) {
  if (auto* list = dynamic_cast<const TListPoint*>(Source)) {
    CopyItems(list->Items(), list->Count(), Append);
    return true;
  }
  if (auto* longs = dynamic_cast<const TListLongint*>(Source)) {
    // Two integers make one point; with an odd count the last one is left out, so five give two
    // points.
    int32_t n = longs->Count() / 2;
    // Read before SetCount, which changes FCount.
    int32_t start = Append ? FCount : 0;
    SetCount(start + n);
    for (int32_t i = 0; i < n; ++i)
      Items()[start + i] = TPoint{longs->Items()[2 * i], longs->Items()[2 * i + 1]};
    return true;
  }
  if (auto* strings = dynamic_cast<const TStrings*>(Source)) {
    ReadStrings(*this, *strings, Append, [](const std::string& s) { return StrToPoint(s); });
    return true;
  }
  return false;
}

void TListPoint::Assign(const TPersistent* Source) {
  if (!AddFromSource(Source, false)) TPersistent::Assign(Source);
}

void TListPoint::AddFrom(const TPersistent* Source) {
  if (!AddFromSource(Source, true)) AddError(Source);
}

void TListPoint::AssignTo(TPersistent* Dest) const {
  if (auto* list = dynamic_cast<TListPoint*>(Dest)) {
    list->Assign(this);
  } else if (auto* longs = dynamic_cast<TListLongint*>(Dest)) {
    // Flattens to x, y, x, y, the order in which AddFromSource pairs the integers again.
    longs->SetCount(FCount * 2);
    for (int32_t i = 0; i < FCount; ++i) {
      longs->Items()[2 * i] = Items()[i].X;
      longs->Items()[2 * i + 1] = Items()[i].Y;
    }
  } else if (auto* strings = dynamic_cast<TStrings*>(Dest)) {
    FillStrings(*this, *strings, [](const TPoint& p) { return PointToStr(p); });
  } else {
    TPersistent::AssignTo(Dest);
  }
}

void TListPoint::SaveToStream(TStream& Stream) const {
  Stream.WriteI32(FCount);
  SaveItems(Stream);
}

void TListPoint::LoadFromStream(TStream& Stream) { LoadItems(Stream, Stream.ReadI32()); }

// TListByte

void TListByte::Sort(int32_t Lo, int32_t Hi) {
  QuickSort(
      Lo, Hi, [](uint8_t a, uint8_t b) { return a < b; }, nullptr);
}

bool TListByte::AddFromSource(const TPersistent* Source, bool Append) {
  if (auto* list = dynamic_cast<const TListByte*>(Source)) {
    CopyItems(list->Items(), list->Count(), Append);
    return true;
  }
  if (auto* strings = dynamic_cast<const TStrings*>(Source)) {
    // The cast keeps the low eight bits, so the line "300" is stored as 44.
    ReadStrings(*this, *strings, Append,
                [](const std::string& s) { return static_cast<uint8_t>(StrToInt(s)); });
    return true;
  }
  return false;
}

void TListByte::Assign(const TPersistent* Source) {
  if (!AddFromSource(Source, false)) TPersistent::Assign(Source);
}

void TListByte::AddFrom(const TPersistent* Source) {
  if (!AddFromSource(Source, true)) AddError(Source);
}

void TListByte::AssignTo(TPersistent* Dest) const {
  if (auto* list = dynamic_cast<TListByte*>(Dest)) {
    list->Assign(this);
  } else if (auto* strings = dynamic_cast<TStrings*>(Dest)) {
    FillStrings(*this, *strings, [](uint8_t v) { return IntToStr(v); });
  } else {
    TPersistent::AssignTo(Dest);
  }
}

void TListByte::SaveToStream(TStream& Stream) const {
  // Up to 250 items the count takes one byte. Above that the byte 251 announces a 32-bit count, so
  // 251 items need five bytes before the data.
  if (FCount <= 250) {
    Stream.WriteU8(static_cast<uint8_t>(FCount));
  } else {
    Stream.WriteU8(251);
    Stream.WriteI32(FCount);
  }
  SaveItems(Stream);
}

void TListByte::LoadFromStream(TStream& Stream) {
  uint8_t c = Stream.ReadU8();
  // SaveToStream does not produce 252 to 255, so such a first byte means the data is not a byte
  // list.
  if (c > 251) throw EReadError(PlatformMessages::ReadError);
  LoadItems(Stream, c == 251 ? Stream.ReadI32() : c);
}

// TListPoint2d

bool TListPoint2d::AddFromSource(const TPersistent* Source, bool Append) {
  if (auto* list = dynamic_cast<const TListPoint2d*>(Source)) {
    CopyItems(list->Items(), list->Count(), Append);
    return true;
  }
  if (auto* points = dynamic_cast<const TListPoint*>(Source)) {
    int32_t n = points->Count();
    int32_t start = Append ? FCount : 0;
    SetCount(start + n);
    for (int32_t i = 0; i < n; ++i) {
      const TPoint& p = points->Items()[i];
      // Exact, as a double holds any 32-bit integer.
      Items()[start + i] = TPoint2d{static_cast<double>(p.X), static_cast<double>(p.Y)};
    }
    return true;
  }
  if (auto* strings = dynamic_cast<const TStrings*>(Source)) {
    ReadStrings(*this, *strings, Append, [](const std::string& s) { return StrToPoint2d(s); });
    return true;
  }
  return false;
}

void TListPoint2d::Assign(const TPersistent* Source) {
  if (!AddFromSource(Source, false)) TPersistent::Assign(Source);
}

void TListPoint2d::AddFrom(const TPersistent* Source) {
  if (!AddFromSource(Source, true)) AddError(Source);
}

void TListPoint2d::AssignTo(TPersistent* Dest) const {
  if (auto* list = dynamic_cast<TListPoint2d*>(Dest)) {
    list->Assign(this);
  } else if (auto* points = dynamic_cast<TListPoint*>(Dest)) {
    // Sizes the target once, then overwrites the slots. Coordinates are rounded, so fractions do
    // not survive the trip to integer points.
    points->SetCount(FCount);
    for (int32_t i = 0; i < FCount; ++i) points->Items()[i] = RoundPoint2d(Items()[i]);
  } else if (auto* strings = dynamic_cast<TStrings*>(Dest)) {
    FillStrings(*this, *strings, [](const TPoint2d& p) { return Point2dToStr(p); });
  } else {
    TPersistent::AssignTo(Dest);
  }
}

void TListPoint2d::SaveToStream(TStream& Stream) const {
  Stream.WriteI32(FCount);
  SaveItems(Stream);
}

void TListPoint2d::LoadFromStream(TStream& Stream) { LoadItems(Stream, Stream.ReadI32()); }

// TList helpers

void FreeListObjects(TList& List) {
  for (int i = List.Count() - 1; i >= 0; --i) {
    TObject* object = List.Get(i);
    if (object == nullptr) continue;
    // Clears the other slots with the same pointer too, so an object listed twice is deleted once.
    // This happens before the delete, while the pointer is still valid.
    for (TObject*& slot : List.Items())
      if (slot == object) slot = nullptr;
    delete object;
  }
  List.Clear();
}

void DeleteListObject(TList& List, int Index) {
  TObject* object = List.Get(Index);
  // Counted before the entry is removed. The object is freed when this was its sole entry; while
  // it is listed elsewhere, the remaining entry keeps it alive.
  int occurrences = static_cast<int>(std::count(List.Items().begin(), List.Items().end(), object));
  List.Delete(Index);
  if (object != nullptr && occurrences == 1) delete object;
}

// Swaps the pointers through a temporary list; the objects themselves are not touched. Passing the
// same list twice leaves it unchanged.
void ExchangeLists(TList& A, TList& B) {
  TList temp;
  CopyListItems(A, temp);
  CopyListItems(B, A);
  CopyListItems(temp, B);
}

void CopyListItems(const TList& Source, TList& Dest) {
  if (&Source == &Dest) return;
  Dest.Items() = Source.Items();
}

// ---- The component-stream form ----

namespace {

// Reads the stored count and checks it against the bytes the items need at least.
int32_t ReadStoredCount(TReader& Reader, int64_t MinItemBytes) {
  const int64_t count = Reader.ReadInteger();
  // The range check comes before the multiplication, which therefore cannot overflow, and before
  // the narrowing to 32 bits.
  if (count < 0 || count > MaxListSize) throw EListError(Format("List count out of bounds (%d)", count));
  if (count * MinItemBytes > Reader.Remaining()) throw EReadError(PlatformMessages::ReadError);
  return static_cast<int32_t>(count);
}

}  // namespace

// Registers the list under one name with a reader and a writer that mirror each other: the count,
// then the values. The last argument is false for an empty list. Changing the name or the order on
// one side breaks the reading of stored data.
void TListLongint::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Longs",
      [this](TReader& reader) {
        // Validated before Clear, so a bad count leaves the present items alone. The 2 is the
        // least number of bytes expected per integer.
        const int32_t n = ReadStoredCount(reader, 2);
        Clear();
        // Reserves once, so the Add calls below do not have to grow the array.
        SetCapacity(n);
        for (int32_t i = 0; i < n; ++i) Add(static_cast<int32_t>(reader.ReadInteger()));
      },
      [this](TWriter& writer) {
        writer.WriteInteger(Count());
        for (int32_t i = 0; i < Count(); ++i) writer.WriteInteger(Get(i));
      },
      Count() > 0);
}

void TListPoint::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Points",
      [this](TReader& reader) {
        // Twice the minimum of TListLongint, for two integers per point.
        const int32_t n = ReadStoredCount(reader, 4);
        Clear();
        SetCapacity(n);
        for (int32_t i = 0; i < n; ++i) {
          // Separate statements fix the order of reading: x first, then y, as the writer puts
          // them.
          const auto x = static_cast<int32_t>(reader.ReadInteger());
          const auto y = static_cast<int32_t>(reader.ReadInteger());
          Add(TPoint{x, y});
        }
      },
      [this](TWriter& writer) {
        writer.WriteInteger(Count());
        for (int32_t i = 0; i < Count(); ++i) {
          writer.WriteInteger(Get(i).X);
          writer.WriteInteger(Get(i).Y);
        }
      },
      Count() > 0);
}

void TListByte::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Bytes",
      [this](TReader& reader) {
        const int32_t n = ReadStoredCount(reader, 1);
        // SetCount clears just the slots it adds, so dropping to 0 first makes the next call zero
        // the whole range. Unlike Clear, this keeps an array that is already large enough.
        SetCount(0);
        SetCount(n);
        reader.Read(Items(), n);
      },
      [this](TWriter& writer) {
        writer.WriteInteger(Count());
        // The bytes go out as one block instead of one integer each, which is why the reader
        // expects at least one byte per item.
        writer.Write(Items(), Count());
      },
      Count() > 0);
}

void TListPoint2d::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Point2ds",
      [this](TReader& reader) {
        const int32_t n = ReadStoredCount(reader, 4);
        Clear();
        SetCapacity(n);
        for (int32_t i = 0; i < n; ++i) {
          // Coordinates are stored as floats, x before y, so fractions are kept here.
          const double x = reader.ReadFloat();
          const double y = reader.ReadFloat();
          Add(TPoint2d{x, y});
        }
      },
      [this](TWriter& writer) {
        writer.WriteInteger(Count());
        for (int32_t i = 0; i < Count(); ++i) {
          writer.WriteFloat(Get(i).x);
          writer.WriteFloat(Get(i).y);
        }
      },
      Count() > 0);
}
