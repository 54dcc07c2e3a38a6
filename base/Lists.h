// Growable arrays of plain values (integers, points, bytes, double points) with conversions
// between them and to text lists, a binary stream form, and helpers for pointer lists that
// hold owned objects.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "base/Geo2d.h"
#include "platform/Classes.h"
#include "platform/Types.h"

class TFiler;
class TStream;

// The largest Count and Capacity of a list.
inline constexpr int32_t MaxListSize = 134217727;

class TListCustom : public TPersistent {
public:
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }

  // Raises EListError "List capacity out of bounds (%d)" when N < Count or N > MaxListSize.
  virtual void SetCapacity(int32_t N) = 0;
  // Raises EListError "List count out of bounds (%d)"; new items are zero.
  virtual void SetCount(int32_t N) = 0;
  // Sorts items Lo..Hi; the base raises EListError "Sort not available".
  virtual void Sort(int32_t Lo, int32_t Hi);
  virtual void Clear() = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Exchange(int32_t I, int32_t J) = 0;
  // Appends Source's items; the base raises EConvertError "Cannot add a %s to a %s".
  virtual void AddFrom(const TPersistent* Source);
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual void SaveToStream(TStream& Stream) const = 0;

  // Reverses the order of the items through Exchange.
  void Reverse();

  const char* ClassName() const override { return "TListCustom"; }

protected:
  void Grow();
  [[noreturn]] void AddError(const TPersistent* Source) const;

  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// The storage shared by the four lists: one owned contiguous array of plain items.
template <typename T>
class TValueList : public TListCustom {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  TValueList() = default;
  TValueList(const TValueList&) = delete;
  TValueList& operator=(const TValueList&) = delete;
  ~TValueList() override { TValueList::Clear(); }

  void SetCapacity(int32_t N) override;
  void SetCount(int32_t N) override;
  void Clear() override;
  void Delete(int32_t Index) override;
  void Exchange(int32_t I, int32_t J) override;

  // Raise EListError "List index out of bounds (%d)".
  T Get(int32_t Index) const;
  void Put(int32_t Index, const T& Value);
  // Returns the new item's index.
  int32_t Add(const T& Value);

  T* Items() { return FItems.get(); }
  const T* Items() const { return FItems.get(); }

protected:
  [[noreturn]] static void IndexError(int32_t Index);
  void CheckIndex(int32_t Index) const;
  void InsertItem(int32_t Index, const T& Value);
  // Replaces (or with Append adds to) the items with Count items from Source.
  void CopyItems(const T* Source, int32_t Count, bool Append);
  // Hoare quicksort through the virtual Exchange; every exchange is repeated on Other.
  template <typename Less>
  void QuickSort(int32_t Lo, int32_t Hi, Less less, TListCustom* Other);
  void SaveItems(TStream& Stream) const;
  // Reads Count items after checking them against the bytes left in Stream.
  void LoadItems(TStream& Stream, int32_t Count);

private:
  std::unique_ptr<T[]> FItems;
};

class TListLongint : public TValueList<int32_t> {
public:
  ~TListLongint() override = default;

  void Insert(int32_t Index, int32_t Value) { InsertItem(Index, Value); }
  // First index holding Value, -1 when absent.
  int32_t IndexOf(int32_t Value) const;
  void Fill(int32_t Value);
  // Appends each item of Other that this list does not hold yet.
  void MergeFrom(const TListLongint& Other);
  // The smallest item; raises the index error with 0 on an empty list.
  int32_t MinValue() const;
  // Every item occurs in Other (true for an empty list).
  bool IsSubsetOf(const TListLongint& Other) const;
  void Sort(int32_t Lo, int32_t Hi) override;
  // Sorts by this list's items and applies every exchange to Other as well.
  void SortWith(int32_t Lo, int32_t Hi, TListCustom& Other);

  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  void AddFrom(const TPersistent* Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  // The component-stream property (stored when the list is not empty).
  void DefineProperties(TFiler& Filer) override;
  const char* ClassName() const override { return "TListLongint"; }

private:
  // False when Source is of a class this list does not read.
  bool AddFromSource(const TPersistent* Source, bool Append);
};

class TListPoint : public TValueList<TPoint> {
public:
  ~TListPoint() override = default;

  void Insert(int32_t Index, const TPoint& Value) { InsertItem(Index, Value); }
  int32_t AddXY(int32_t X, int32_t Y) { return Add(TPoint{X, Y}); }
  int32_t IndexOf(const TPoint& P) const;
  int32_t IndexOfXY(int32_t X, int32_t Y) const { return IndexOf(TPoint{X, Y}); }
  int32_t LastIndexOf(const TPoint& P) const;
  // Same count and the same points in the same order.
  bool IsEqual(const TListPoint& Other) const;
  // Ordered by X, then by Y.
  void Sort(int32_t Lo, int32_t Hi) override;

  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  void AddFrom(const TPersistent* Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  // The component-stream property (stored when the list is not empty).
  void DefineProperties(TFiler& Filer) override;
  const char* ClassName() const override { return "TListPoint"; }

private:
  // False when Source is of a class this list does not read.
  bool AddFromSource(const TPersistent* Source, bool Append);
};

class TListByte : public TValueList<uint8_t> {
public:
  ~TListByte() override = default;

  void Sort(int32_t Lo, int32_t Hi) override;

  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  void AddFrom(const TPersistent* Source) override;
  // One count byte (0..250, or 251 and an int32 count), then the bytes. Count bytes
  // 252..255 raise EReadError.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  // The component-stream property (stored when the list is not empty).
  void DefineProperties(TFiler& Filer) override;
  const char* ClassName() const override { return "TListByte"; }

private:
  // False when Source is of a class this list does not read.
  bool AddFromSource(const TPersistent* Source, bool Append);
};

class TListPoint2d : public TValueList<TPoint2d> {
public:
  ~TListPoint2d() override = default;

  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  void AddFrom(const TPersistent* Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  // The component-stream property (stored when the list is not empty).
  void DefineProperties(TFiler& Filer) override;
  const char* ClassName() const override { return "TListPoint2d"; }

private:
  // False when Source is of a class this list does not read.
  bool AddFromSource(const TPersistent* Source, bool Append);
};

// Helpers for pointer lists whose items are owned objects.

// Frees every distinct object once (a slot holding an object already freed is skipped), then
// clears the list.
void FreeListObjects(TList& List);
// Deletes the item at Index; its object is freed only when it occurs nowhere else.
void DeleteListObject(TList& List, int Index);
// Swaps the contents of the two lists.
void ExchangeLists(TList& A, TList& B);
// Dest gets Source's pointers; no object is copied.
void CopyListItems(const TList& Source, TList& Dest);
