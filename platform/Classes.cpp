/*
 * Provides assignment between objects, lists of strings with attached objects, and a plain list of
 * object pointers. TStrings builds its text, name=value and stream functions on a few basic
 * operations, such as Get, Insert and Delete, which TStringList supplies over a vector of string
 * and object pairs. Text loaded from a file passes through LoadFromStream and SetText and ends in
 * Add. A sorted TStringList finds strings by binary search, so its items must stay in the order
 * given by Compare. Both list classes merely store object pointers: removing an entry does not
 * free the object.
 */
#include "platform/Classes.h"

#include <algorithm>

#include "platform/Streams.h"
#include "platform/SysUtils.h"

// The source gets to do the copying through AssignTo. Classes that do not override it end in
// AssignError, so an unsupported pair raises an exception instead of being skipped silently.
void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

// Called on the destination so that the message can name both classes.
void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  throw EConvertError(
      Format(PlatformMessages::AssignError, Source ? Source->ClassName() : "nil", ClassName()));
}

// TStrings

void TStrings::IndexError(int index) {
  throw EListError(Format(PlatformMessages::ListIndexError, index));
}

// Fallback for lists without a direct replace. The object is fetched first because deleting the
// line would lose it.
void TStrings::Put(int index, const std::string& s) {
  TObject* object = GetObject(index);
  Delete(index);
  Insert(index, s);
  PutObject(index, object);
}

// Lists that store no objects can leave these two alone: reading gives null and writing is
// ignored.
TObject* TStrings::GetObject(int /*index*/) const { return nullptr; }
void TStrings::PutObject(int /*index*/, TObject* /*object*/) {}

int TStrings::Add(const std::string& s) { return AddObject(s, nullptr); }

// The index is taken before the insertion, when Count is still the position of the new line.
int TStrings::AddObject(const std::string& s, TObject* object) {
  int index = Count();
  Insert(index, s);
  PutObject(index, object);
  return index;
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

// A line without '=' has an empty name, so a search for an empty name finds the first such line.
int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Names(i), name)) return i;
  return -1;
}

// Lines go through AddObject, so a sorted list places them in order and applies its rule for
// duplicates.
void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

// Both strings and both objects are read before the first write, since each Put destroys a value
// still needed.
void TStrings::Exchange(int i, int j) {
  std::string si = Get(i), sj = Get(j);
  TObject* oi = GetObject(i);
  TObject* oj = GetObject(j);
  Put(i, sj);
  PutObject(i, oj);
  Put(j, si);
  PutObject(j, oi);
}

// The target index counts after the removal: moving 0 to 2 in A, B, C, D gives B, C, A, D.
void TStrings::Move(int from, int to) {
  if (from == to) return;
  std::string s = Get(from);
  TObject* o = GetObject(from);
  Delete(from);
  Insert(to, s);
  PutObject(to, o);
}

std::string TStrings::Names(int index) const {
  std::string s = Get(index);
  // Only the first '=' separates, so "a=b=c" has the name "a" and the value "b=c".
  size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string s = Get(index);
  size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// A missing name and a name with an empty value both give an empty string; IndexOfName tells them
// apart.
std::string TStrings::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  // An empty value removes the line, so this method never stores "name=" on its own.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0)
    Add(name + "=" + value);
  else
    Put(i, name + "=" + value);
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    // The last line gets a break too. SetText does not turn that final break into an extra empty
    // line.
    out += LineBreak;
  }
  return out;
}

void TStrings::SetText(const std::string& text) {
  BeginUpdate();
  Clear();
  size_t i = 0, n = text.size();
  while (i < n) {
    size_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    Add(text.substr(start, i - start));
    // CR, LF and CR LF each end one line, so "a", CR LF, CR LF, "b" gives three lines with an
    // empty one between.
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
  }
  EndUpdate();
}

void TStrings::LoadFromStream(TStream& stream) {
  // Reads from the current position to the end, not the whole stream. A position past the end
  // counts as nothing to read, which leaves the list empty.
  int64_t size = stream.Size() - stream.Position();
  std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  SetText(text);
}

void TStrings::SaveToStream(TStream& stream) const {
  std::string text = Text();
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(f);
}

void TStrings::SaveToFile(const std::string& fileName) const {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// Calls may be nested; SetUpdateState is told only about the outermost pair.
void TStrings::BeginUpdate() {
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  // A call without a matching BeginUpdate is ignored, so the counter cannot go below zero.
  if (updateCount_ == 0) return;
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TStrings*>(Source)) {
    // Without this test, Clear would empty the source before it was copied.
    if (s == this) return;
    BeginUpdate();
    Clear();
    AddStrings(*s);
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

// TStringList

TStringList::TStringList(const TStringList& other)
    : TStrings(), Duplicates(other.Duplicates), items_(other.items_), sorted_(other.sorted_),
      caseSensitive_(other.caseSensitive_) {}

TStringList& TStringList::operator=(const TStringList& other) {
  items_ = other.items_;
  sorted_ = other.sorted_;
  caseSensitive_ = other.caseSensitive_;
  Duplicates = other.Duplicates;
  return *this;
}

std::string TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<size_t>(index)].first;
}

void TStringList::Put(int index, const std::string& s) {
  // A replaced string could break the order that Find depends on, so a sorted list refuses.
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index >= Count()) IndexError(index);
  items_[static_cast<size_t>(index)].first = s;
}

TObject* TStringList::GetObject(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<size_t>(index)].second;
}

void TStringList::PutObject(int index, TObject* object) {
  if (index < 0 || index >= Count()) IndexError(index);
  items_[static_cast<size_t>(index)].second = object;
}

// An unsorted list appends and ignores Duplicates. A sorted one asks Find for the place; with
// dupIgnore the index of the existing entry is returned and the new object is not stored.
int TStringList::AddObject(const std::string& s, TObject* object) {
  int index;
  if (!sorted_) {
    index = Count();
  } else if (Find(s, index)) {
    if (Duplicates == TDuplicates::dupIgnore) return index;
    if (Duplicates == TDuplicates::dupError)
      throw EListError("String list does not allow duplicates");
  }
  InsertObject(index, s, object);
  return index;
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) IndexError(index);
  items_.insert(items_.begin() + index, {s, object});
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Clear() { items_.clear(); }

// Sorting and searching share this comparison, so both follow the case setting.
int TStringList::Compare(const std::string& a, const std::string& b) const {
  return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<size_t>(i)].first, s) == 0) return i;
  return -1;
}

void TStringList::Exchange(int i, int j) {
  // Both indexes are checked before anything moves; string and object then change places together.
  if (i < 0 || i >= Count()) IndexError(i);
  if (j < 0 || j >= Count()) IndexError(j);
  std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
}

// When nothing matches, index is where the string belongs: looking for "d" in "a", "c", "e" gives
// 2.
bool TStringList::Find(const std::string& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(items_[static_cast<size_t>(mid)].first, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without accepted duplicates one match is enough, and lo = mid ends the loop with its
        // index. With dupAccept the search goes on to the left and yields the first of the equal
        // strings.
        if (Duplicates != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  // A stable sort keeps equal strings in their earlier order, and each object travels with its
  // string.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
}

void TStringList::SetSorted(bool sorted) {
  // Sorting runs only when the setting is switched on; switching it off leaves the items in their
  // current order.
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  caseSensitive_ = caseSensitive;
  // The old order may not fit the new comparison, and the binary search would then miss entries.
  if (sorted_) Sort();
}

// TList

static void ListIndexError(int index) {
  throw EListError(Format(PlatformMessages::ListIndexError, index));
}

TObject* TList::Get(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[static_cast<size_t>(index)];
}

void TList::Put(int index, TObject* item) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  items_[static_cast<size_t>(index)] = item;
}

int TList::Add(TObject* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TList::Insert(int index, TObject* item) {
  if (index < 0 || index > Count()) ListIndexError(index);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  items_.erase(items_.begin() + index);
}

int TList::IndexOf(const TObject* item) const {
  // Compares pointers, not contents, and gives the first position if an object is listed twice.
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int i, int j) {
  if (i < 0 || i >= Count()) ListIndexError(i);
  if (j < 0 || j >= Count()) ListIndexError(j);
  std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
}

void TList::SetCount(int count) {
  if (count < 0) throw EListError(Format("List count out of bounds (%d)", count));
  // Growing fills the new places with null; shrinking drops the pointers at the end.
  items_.resize(static_cast<size_t>(count), nullptr);
}
