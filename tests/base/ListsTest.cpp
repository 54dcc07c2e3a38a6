/*
 * Exercises the typed lists of 32-bit integers, bytes, integer points and double points, and the
 * helpers for lists of object pointers. The tests go from growth and index errors through sorting
 * and queries to conversions between lists and text, the binary stream form and the
 * component-stream properties. Error cases go through one helper that compares the exact message,
 * and usually check afterwards that the list kept its items. Small subclasses override virtual
 * methods to watch what the lists do inside a call, such as the order of exchanges or the update
 * lock.
 */
#include "base/Lists.h"

#include "platform/Exceptions.h"
#include "platform/Filer.h"
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// E is named by the caller and F deduced. Only E and classes derived from it are caught; another
// exception escapes and fails the test as unexpected.
template <typename E, typename F>
void ExpectError(F&& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(e.Message, message);
  }
}

// The two pointers select the vector's range constructor, so this is a copy that later changes to
// the list do not touch.
std::vector<int32_t> Values(const TListLongint& l) { return {l.Items(), l.Items() + l.Count()}; }

// Lists are not copyable: tests fill them in place.
TListLongint& Set(TListLongint& l, std::initializer_list<int32_t> values) {
  // Clearing first lets a test refill the same list, and returning the reference lets the call
  // stand as an argument, as in MergeFrom(Set(other, ...)).
  l.Clear();
  for (int32_t v : values) l.Add(v);
  return l;
}

std::vector<std::string> Lines(const TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i) out.push_back(s.Get(i));
  return out;
}

TStringList MakeLines(std::initializer_list<const char*> lines) {
  TStringList s;
  for (const char* line : lines) s.Add(line);
  return s;
}

// Records every exchange the sort makes.
class TRecordingList : public TListLongint {
public:
  // Logged before the inherited call, so the log keeps the order of requests. It works because
  // Sort goes through the virtual Exchange.
  void Exchange(int32_t I, int32_t J) override {
    Log.emplace_back(I, J);
    TListLongint::Exchange(I, J);
  }
  std::vector<std::pair<int32_t, int32_t>> Log;
};

// Notes the update lock at every added line.
class TLockWatchingStrings : public TStringList {
public:
  int Add(const std::string& s) override {
    // The count is read while the line is being added: 0 means no update is open, 1 that the
    // caller opened one around the additions.
    LocksSeen.push_back(UpdateCount());
    return TStringList::Add(s);
  }
  std::vector<int> LocksSeen;
};

// Counts destructions in a variable of the test, which has to outlive the objects since a
// reference to it is kept.
class TCounted : public TObject {
public:
  explicit TCounted(int& freed) : freed_(freed) {}
  ~TCounted() override { ++freed_; }

private:
  int& freed_;
};

}  // namespace

TEST(Lists, CapacityGrowthAndLimits) {
  TListLongint l;
  EXPECT_EQ(l.Capacity(), 0);
  // Capacity grows by 4 from 0, 4 and 8, then by 16 from 12, so the 13th item brings 28.
  const int32_t expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 28, 28};
  for (int32_t i = 0; i < 14; ++i) {
    EXPECT_EQ(l.Add(i * 10), i);
    EXPECT_EQ(l.Capacity(), expected[i]) << "after " << i + 1;
  }
  for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(l.Get(i), i * 10);

  TListPoint2d p;
  // Setting the count allocates exactly that many items, without the reserve that Add makes.
  p.SetCount(100);
  EXPECT_EQ(p.Capacity(), 100);
  p.Put(99, Point2d(1, 2));
  // Shrinking keeps the memory, so the old value of item 99 could still be there; growing again
  // must zero it.
  p.SetCount(10);
  EXPECT_EQ(p.Capacity(), 100);
  p.SetCount(100);  // regrown items are zero again
  EXPECT_EQ(p.Get(99), Point2d(0, 0));
  // Clear gives the memory back, unlike a smaller count.
  p.Clear();
  EXPECT_EQ(p.Count(), 0);
  EXPECT_EQ(p.Capacity(), 0);

  TListByte b;
  b.SetCount(3);
  // Capacity may not drop below the count of 3. The upper limit MaxListSize is 2^27 - 1, so one
  // more is refused with 134217728 in the message.
  ExpectError<EListError>([&] { b.SetCapacity(2); }, "List capacity out of bounds (2)");
  ExpectError<EListError>([&] { b.SetCapacity(MaxListSize + 1); },
                          "List capacity out of bounds (134217728)");
  ExpectError<EListError>([&] { b.SetCount(-1); }, "List count out of bounds (-1)");
  ExpectError<EListError>([&] { b.SetCount(MaxListSize + 1); },
                          "List count out of bounds (134217728)");
  EXPECT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Capacity(), 3);
  // A capacity equal to the count is still allowed.
  b.SetCapacity(3);
  b.SetCapacity(7);
  EXPECT_EQ(b.Capacity(), 7);
}

TEST(Lists, IndexErrorsChangeNothing) {
  TListLongint l;
  Set(l, {1, 2, 3});
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t index;
  };
  const Case cases[] = {
      {"Get -1", [&] { l.Get(-1); }, -1},
      {"Get Count", [&] { l.Get(3); }, 3},
      {"Put Count", [&] { l.Put(3, 9); }, 3},
      {"Delete -1", [&] { l.Delete(-1); }, -1},
      {"Delete Count", [&] { l.Delete(3); }, 3},
      {"Insert -1", [&] { l.Insert(-1, 9); }, -1},
      {"Insert Count+1", [&] { l.Insert(4, 9); }, 4},
      {"Exchange I first", [&] { l.Exchange(5, -2); }, 5},
      {"Exchange J", [&] { l.Exchange(0, 3); }, 3},
      {"Sort past the end", [&] { l.Sort(0, 3); }, 3},
      {"Sort before the start", [&] { l.Sort(-1, 2); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectError<EListError>(c.call, "List index out of bounds (" + std::to_string(c.index) + ")");
    // For the two Sort rows this shows that the range is checked before the first exchange.
    EXPECT_EQ(Values(l), (std::vector<int32_t>{1, 2, 3}));
  }

  TListPoint2d p;
  p.Add(Point2d(1, 1));
  ExpectError<EListError>([&] { p.Exchange(0, 1); }, "List index out of bounds (1)");

  l.Insert(3, 4);  // at Count: appends
  l.Insert(0, 0);
  // The list is 0, 1, 2, 3, 4 at this point, so index 2 removes the value 2.
  l.Delete(2);
  EXPECT_EQ(Values(l), (std::vector<int32_t>{0, 1, 3, 4}));
}

TEST(Lists, SortMatchesTheStandardSort) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<int32_t> few(-3, 3);
  for (int n : {0, 1, 2, 3, 17, 500}) {
    TListLongint l;
    TListPoint p;
    TListByte b;
    std::vector<int32_t> ref;
    std::vector<std::pair<int32_t, int32_t>> refPoints;
    std::vector<uint8_t> refBytes;
    for (int i = 0; i < n; ++i) {
      // Indexes divisible by 3 draw from -3 to 3, which forces equal values; the others use the
      // full 32-bit range and catch comparisons that subtract and overflow.
      int32_t v = i % 3 ? any(rng) : few(rng);  // with repeats
      l.Add(v);
      ref.push_back(v);
      TPoint pt{few(rng), few(rng)};
      p.Add(pt);
      refPoints.emplace_back(pt.X, pt.Y);
      // Keeps the low 8 bits, and the bytes must sort unsigned: -1 becomes 255 and goes last.
      b.Add(static_cast<uint8_t>(v));
      refBytes.push_back(static_cast<uint8_t>(v));
    }
    // With n = 0 this is Sort(0, -1), which must be accepted as nothing to do.
    l.Sort(0, l.Count() - 1);
    p.Sort(0, p.Count() - 1);
    b.Sort(0, b.Count() - 1);
    std::sort(ref.begin(), ref.end());
    // Pairs compare first, then second, so the point list has to order by X and break ties by Y.
    std::sort(refPoints.begin(), refPoints.end());
    std::sort(refBytes.begin(), refBytes.end());
    EXPECT_EQ(Values(l), ref) << n;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(p.Get(i), Point(refPoints[i].first, refPoints[i].second)) << n << " at " << i;
      EXPECT_EQ(b.Get(i), refBytes[i]) << n << " at " << i;
    }
  }

  // Only part of a list.
  TListLongint part;
  Set(part, {9, 5, 3, 1, 0});
  // Both bounds are inclusive: 5, 3, 1 at positions 1 to 3 are sorted, while 9 and 0 keep their
  // places.
  part.Sort(1, 3);
  EXPECT_EQ(Values(part), (std::vector<int32_t>{9, 1, 3, 5, 0}));

  // Double points have no sort order, so even a valid range is refused.
  TListPoint2d p2;
  p2.Add(Point2d(1, 0));
  p2.Add(Point2d(0, 0));
  ExpectError<EListError>([&] { p2.Sort(0, 1); }, "Sort not available");
}

TEST(Lists, SortExchangesLikeHoarePartitioning) {
  // For 3, 1, 2 the pivot is the middle value 1: the scans stop at 3 and 1 and exchange (0, 1),
  // giving 1, 3, 2. The right part then has pivot 3 and exchanges (1, 2). Equal items are
  // exchanged too, since the scans stop at values equal to the pivot.
  const std::pair<std::vector<int32_t>, std::vector<std::pair<int32_t, int32_t>>> cases[] = {
      {{3, 1, 2}, {{0, 1}, {1, 2}}},
      {{1, 2, 3}, {{1, 1}}},  // the middle item exchanged with itself
      {{2, 2}, {{0, 1}}},
      {{5}, {}},
      {{}, {}},
  };
  for (const auto& [values, log] : cases) {
    TRecordingList l;
    for (int32_t v : values) l.Add(v);
    l.Sort(0, l.Count() - 1);
    EXPECT_EQ(l.Log, log);
    EXPECT_TRUE(std::is_sorted(l.Items(), l.Items() + l.Count()));
  }

  // SortWith carries a parallel list along.
  TListLongint keys;
  Set(keys, {30, 10, 20, 10, 0});
  TListPoint payload;
  // Each point holds its key in X, so after the sort a point that did not travel with its key
  // shows up as a mismatch. The order of the two equal keys 10 is left unchecked.
  for (int32_t i = 0; i < keys.Count(); ++i) payload.AddXY(keys.Get(i), i);
  keys.SortWith(0, keys.Count() - 1, payload);
  EXPECT_EQ(Values(keys), (std::vector<int32_t>{0, 10, 10, 20, 30}));
  for (int32_t i = 0; i < keys.Count(); ++i) EXPECT_EQ(payload.Get(i).X, keys.Get(i));

  TListByte shortOther;
  shortOther.SetCount(2);
  TListLongint more;
  Set(more, {3, 2, 1});
  // The parallel list has no index 2. The error has to come before any exchange, or the two lists
  // would be left out of step.
  ExpectError<EListError>([&] { more.SortWith(0, 2, shortOther); }, "List index out of bounds (2)");
  EXPECT_EQ(Values(more), (std::vector<int32_t>{3, 2, 1}));
}

TEST(Lists, LongintAndPointQueries) {
  TListLongint l;
  Set(l, {4, -2, 7, -2});
  // The first of the two matches, at 1 rather than 3.
  EXPECT_EQ(l.IndexOf(-2), 1);
  EXPECT_EQ(l.IndexOf(5), -1);
  EXPECT_EQ(l.MinValue(), -2);
  TListLongint other;
  // Values already present are skipped, including those just added: 7 is there, 9 goes in once,
  // then 1. The repeated -2 the list had before stays.
  l.MergeFrom(Set(other, {7, 9, 9, 1}));
  EXPECT_EQ(Values(l), (std::vector<int32_t>{4, -2, 7, -2, 9, 1}));
  // Repeats do not count: two 4s are covered by a single one.
  EXPECT_TRUE(Set(other, {9, 4, 4}).IsSubsetOf(l));
  EXPECT_FALSE(Set(other, {9, 5}).IsSubsetOf(l));
  EXPECT_TRUE(TListLongint().IsSubsetOf(TListLongint()));
  // Fill overwrites the six existing items and leaves the count as it is.
  l.Fill(3);
  EXPECT_EQ(Values(l), std::vector<int32_t>(6, 3));
  // An empty list has no minimum; the error is the one for reading item 0.
  ExpectError<EListError>([] { TListLongint().MinValue(); }, "List index out of bounds (0)");

  TListLongint r;
  // An odd count keeps its middle item in place; the even and single-item lists below cover the
  // other cases.
  Set(r, {1, 2, 3});
  r.Reverse();
  EXPECT_EQ(Values(r), (std::vector<int32_t>{3, 2, 1}));
  Set(r, {1, 2, 3, 4});
  r.Reverse();
  EXPECT_EQ(Values(r), (std::vector<int32_t>{4, 3, 2, 1}));
  Set(r, {1});
  r.Reverse();
  EXPECT_EQ(Values(r), (std::vector<int32_t>{1}));

  TListPoint p, q;
  EXPECT_TRUE(p.IsEqual(q));
  p.AddXY(1, 2);
  p.AddXY(3, 4);
  p.AddXY(1, 2);
  EXPECT_EQ(p.IndexOf(Point(1, 2)), 0);
  EXPECT_EQ(p.LastIndexOf(Point(1, 2)), 2);
  EXPECT_EQ(p.IndexOfXY(3, 4), 1);
  EXPECT_EQ(p.IndexOfXY(4, 3), -1);
  q.AddXY(1, 2);
  q.AddXY(3, 4);
  // q matches p as far as it goes but is one item short, so the counts have to be compared as
  // well.
  EXPECT_FALSE(p.IsEqual(q));
  q.AddXY(1, 2);
  EXPECT_TRUE(p.IsEqual(q));
  q.Put(2, Point(2, 1));
  EXPECT_FALSE(p.IsEqual(q));
}

TEST(Lists, ConversionsBetweenLists) {
  TListLongint five;
  Set(five, {1, 2, 3, 4, 5});
  TListPoint p;
  // Integers are taken in pairs as X and Y: 1, 2 and 3, 4 make two points, and the unpaired 5 is
  // dropped.
  p.Assign(&five);
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p.Get(1), Point(3, 4));
  p.AddFrom(&five);
  ASSERT_EQ(p.Count(), 4);
  EXPECT_EQ(p.Get(2), Point(1, 2));

  TListLongint back;
  Set(back, {99});
  // Four points give eight integers, X before Y, and the old 99 is replaced.
  back.Assign(&p);  // through TListPoint's AssignTo
  EXPECT_EQ(Values(back), (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4}));

  TListPoint2d d;
  for (double v : {0.5, 1.5, 2.5, -0.5, -1.5}) d.Add(Point2d(v, -v));
  // Coordinates round half to even, so 0.5 gives 0 while both 1.5 and 2.5 give 2.
  p.Assign(&d);
  const int32_t rounded[] = {0, 2, 2, 0, -2};
  ASSERT_EQ(p.Count(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(p.Get(i), Point(rounded[i], -rounded[i]));
  TListPoint2d exact;
  exact.Assign(&p);
  EXPECT_EQ(exact.Get(4), Point2d(-2, 2));
  // Appends the unrounded originals, so item 9 is (-1.5, 1.5) while item 4, taken from the integer
  // list, is (-2, 2).
  exact.AddFrom(&d);
  EXPECT_EQ(exact.Count(), 10);
  EXPECT_EQ(exact.Get(9), Point2d(-1.5, 1.5));

  // Same class, including the list itself.
  TListByte b, c;
  b.Add(7);
  b.Add(8);
  c.Assign(&b);
  // The source grows while it is read, so the count must be taken beforehand: two items become
  // four. Assigning a list to itself likewise must not clear it before copying.
  c.AddFrom(&c);
  c.Assign(&c);
  ASSERT_EQ(c.Count(), 4);
  EXPECT_EQ(c.Get(3), 8);

  ExpectError<EConvertError>([&] { p.Assign(&b); }, "Cannot assign a TListByte to a TListPoint");
  ExpectError<EConvertError>([&] { b.Assign(&p); }, "Cannot assign a TListPoint to a TListByte");
  ExpectError<EConvertError>([&] { five.Assign(nullptr); },
                             "Cannot assign a nil to a TListLongint");
  ExpectError<EConvertError>([&] { five.AddFrom(nullptr); }, "Cannot add a nil to a TListLongint");
  ExpectError<EConvertError>([&] { p.AddFrom(&b); }, "Cannot add a TListByte to a TListPoint");
  ExpectError<EConvertError>([&] { d.AddFrom(&five); },
                             "Cannot add a TListLongint to a TListPoint2d");
  // The refused calls must fail before clearing the target, so both lists still have their five
  // items.
  EXPECT_EQ(p.Count(), 5);
  EXPECT_EQ(five.Count(), 5);
}

TEST(Lists, TextListsBothWays) {
  TLockWatchingStrings s;
  s.Add("stale");
  TListLongint l;
  Set(l, {-5, 0, 2147483647});
  // Drops the entry that adding "stale" left, so the log covers just the Assign.
  s.LocksSeen.clear();
  s.Assign(&l);
  EXPECT_EQ(Lines(s), (std::vector<std::string>{"-5", "0", "2147483647"}));
  // The three additions ran inside one open update, and the count is back at 0 afterwards.
  EXPECT_EQ(s.LocksSeen, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(s.UpdateCount(), 0);
  TListLongint l2;
  Set(l2, {1});
  l2.Assign(&s);
  EXPECT_EQ(Values(l2), Values(l));
  l2.AddFrom(&s);
  EXPECT_EQ(l2.Count(), 6);

  TListPoint p;
  p.AddXY(1, -2);
  p.AddXY(30, 40);
  TStringList ps;
  // Called on the source this time, the other direction of the same conversion; a point becomes
  // "X;Y".
  p.AssignTo(&ps);
  EXPECT_EQ(Lines(ps), (std::vector<std::string>{"1;-2", "30;40"}));
  TListPoint p2;
  p2.Assign(&ps);
  EXPECT_TRUE(p2.IsEqual(p));

  TListPoint2d d;
  d.Add(Point2d(0.25, -3));
  TStringList ds;
  ds.Assign(&d);
  EXPECT_EQ(Lines(ds), (std::vector<std::string>{"0.25;-3"}));
  TListPoint2d d2;
  d2.Assign(&ds);
  EXPECT_EQ(d2.Get(0), Point2d(0.25, -3));

  TListByte b;
  // 257 is 0x101 and leaves 1, -1 leaves 255; the way back to text therefore gives the reduced
  // values, not these lines.
  TStringList bs = MakeLines({"1", "257", "-1"});
  b.Assign(&bs);  // low 8 bits
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.Get(1), 1);
  EXPECT_EQ(b.Get(2), 255);
  bs.Clear();
  bs.Assign(&b);
  EXPECT_EQ(Lines(bs), (std::vector<std::string>{"1", "1", "255"}));

  // A bad line stops the reading and keeps the items before it.
  TStringList bad = MakeLines({"4", "5", "x", "6"});
  TListLongint partial;
  Set(partial, {100});
  // The old 100 is gone, since the target is cleared before the first line is read.
  EXPECT_THROW(partial.Assign(&bad), EConvertError);
  EXPECT_EQ(Values(partial), (std::vector<int32_t>{4, 5}));
  // "12-5" is refused rather than read as 12 and -5, leaving the one point from the line before.
  TStringList badPoints = MakeLines({"1;2", "12-5"});
  EXPECT_THROW(p2.Assign(&badPoints), EConvertError);
  EXPECT_EQ(p2.Count(), 1);
}

TEST(Lists, StreamBytes) {
  struct Case {
    int count;
    Bytes head;
  };
  // Counts up to 250 take one byte. From 251 on, the marker 0xFB is followed by the count as 32
  // bits, low byte first: 70000 is 0x00011170, stored as 70 11 01 00.
  const Case cases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {250, {0xFA}},
      {251, {0xFB, 0xFB, 0x00, 0x00, 0x00}},
      {70000, {0xFB, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    TListByte b;
    for (int i = 0; i < c.count; ++i) b.Add(static_cast<uint8_t>(i * 7));
    TMemoryStream s;
    b.SaveToStream(s);
    Bytes bytes = s.Bytes();
    ASSERT_EQ(bytes.size(), c.head.size() + static_cast<size_t>(c.count)) << c.count;
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), bytes.begin())) << c.count;
    s.SetPosition(0);
    TListByte back;
    // A leftover item, to show that loading replaces the contents instead of appending.
    back.Add(1);
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count(), c.count);
    EXPECT_TRUE(std::equal(b.Items(), b.Items() + c.count, back.Items()));
    EXPECT_EQ(s.Position(), s.Size());
  }

  TListLongint l;
  Set(l, {1, -2});
  TListPoint p;
  p.AddXY(3, -4);
  TListPoint2d d;
  d.Add(Point2d(1.0, -2.5));
  TMemoryStream s;
  l.SaveToStream(s);
  p.SaveToStream(s);
  d.SaveToStream(s);
  // These lists start with a plain 32-bit count, followed by the items, low byte first. The double
  // 1.0 ends in F0 3F and -2.5 in 04 C0.
  const Bytes expected = {
      2, 0, 0, 0, 1, 0, 0,    0,    0xFE, 0xFF, 0xFF, 0xFF,  // longs
      1, 0, 0, 0, 3, 0, 0,    0,    0xFC, 0xFF, 0xFF, 0xFF,  // points
      1, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0xF0, 0x3F,
      0, 0, 0, 0, 0, 0, 0x04, 0xC0,  // double points
  };
  EXPECT_EQ(s.Bytes(), expected);
  s.SetPosition(0);
  TListLongint l2;
  TListPoint p2;
  TListPoint2d d2;
  // The three lists lie back to back without separators, so they must be read in the order
  // written, and each load has to stop exactly at its own end.
  l2.LoadFromStream(s);
  p2.LoadFromStream(s);
  d2.LoadFromStream(s);
  EXPECT_EQ(Values(l2), Values(l));
  EXPECT_TRUE(p2.IsEqual(p));
  EXPECT_EQ(d2.Get(0), Point2d(1.0, -2.5));
}

TEST(Lists, BadStreamsAreRejectedBeforeAllocating) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool countError;  // else the read error
  };
  // The count is checked against the limit before the remaining bytes are considered. 0x07FFFFFF
  // is the largest allowed count, so it fails on the missing items with a read error; 0x08000000
  // and -1 fail as counts.
  const Case byteCases[] = {
      {"count byte 252", {0xFC, 1, 2, 3}, false},
      {"count byte 255", {0xFF}, false},
      {"short items", {0x03, 1, 2}, false},
      {"huge count", {0xFB, 0xFF, 0xFF, 0xFF, 0x07, 1}, false},
      {"cut count", {0xFB, 0x01}, false},
      {"empty stream", {}, false},
      {"negative count", {0xFB, 0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"count above the limit", {0xFB, 0x00, 0x00, 0x00, 0x08}, true},
  };
  for (const Case& c : byteCases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s;
    // An empty vector may hand out a null pointer, so nothing is written for it.
    if (!c.bytes.empty()) s.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    s.SetPosition(0);
    TListByte b;
    // This item must survive the failed load, which means the list may be touched only after the
    // checks pass.
    b.Add(42);
    if (c.countError)
      EXPECT_THROW(b.LoadFromStream(s), EListError);
    else
      ExpectError<EReadError>([&] { b.LoadFromStream(s); }, "Stream read error");
    ASSERT_EQ(b.Count(), 1);
    EXPECT_EQ(b.Get(0), 42);
  }

  // A double point takes 16 bytes: the first row announces 32 and supplies 8, the second announces
  // about 2 GB and supplies none.
  const Case pointCases[] = {
      {"one point short", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, false},
      {"2^27-1 points", {0xFF, 0xFF, 0xFF, 0x07}, false},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, true},
  };
  for (const Case& c : pointCases) {
    SCOPED_TRACE(c.what);
    TMemoryStream s;
    s.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    s.SetPosition(0);
    TListPoint2d d;
    if (c.countError)
      ExpectError<EListError>([&] { d.LoadFromStream(s); }, "List count out of bounds (-1)");
    else
      EXPECT_THROW(d.LoadFromStream(s), EReadError);
    // A capacity still at 0 proves that the announced count was not used to reserve memory.
    EXPECT_EQ(d.Capacity(), 0);
  }
}

TEST(Lists, PointerListHelpers) {
  int freed = 0;
  TList list;
  auto* shared = new TCounted(freed);
  auto* single = new TCounted(freed);
  list.Add(shared);
  list.Add(nullptr);
  list.Add(single);
  list.Add(shared);
  list.Add(shared);

  // Removes the entry and frees the object when no other entry holds the same pointer. The list is
  // now nil, single, shared, shared.
  DeleteListObject(list, 0);  // still held twice: not freed
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(list.Count(), 4);
  DeleteListObject(list, 0);  // nil
  EXPECT_EQ(freed, 0);
  // Three entries are left, so index 3 is just past the end.
  EXPECT_THROW(DeleteListObject(list, 3), EListError);

  TList other, copy;
  auto* third = new TCounted(freed);
  other.Add(third);
  ExchangeLists(list, other);
  ASSERT_EQ(list.Count(), 1);
  ASSERT_EQ(other.Count(), 3);
  EXPECT_EQ(list.Get(0), third);
  // Copies the pointers, not the objects. Once FreeListObjects has run on the other list, those in
  // the copy dangle and must not be followed.
  CopyListItems(other, copy);
  EXPECT_EQ(copy.Items(), other.Items());

  DeleteListObject(list, 0);  // the only holder
  EXPECT_EQ(freed, 1);
  // Duplicates have to be recognized, or shared would be deleted twice. With third already gone,
  // the two objects here bring the total to 3.
  FreeListObjects(other);  // single once, shared (held twice) once
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(other.Count(), 0);
}

// ---- The component-stream properties ----

namespace {

// Passes the filer on to its four lists, so the same method serves writing and reading. ClassName
// has to equal the registered name, as the reader creates the component by the name found in the
// stream.
class TListsHolder : public TComponent {
public:
  TListLongint Longs;
  TListPoint Points;
  TListByte Bytes;
  TListPoint2d Point2ds;
  void DefineProperties(TFiler& Filer) override {
    Longs.DefineProperties(Filer);
    Points.DefineProperties(Filer);
    Bytes.DefineProperties(Filer);
    Point2ds.DefineProperties(Filer);
  }
  const char* ClassName() const override { return "TListsHolder"; }
};

}  // namespace

TEST(ListsFilerTest, EachListStoresItsPropertyWhenNotEmpty) {
  // Must come before the read, which needs the factory to build the root component.
  RegisterClass("TListsHolder",
                []() -> std::unique_ptr<TComponent> { return std::make_unique<TListsHolder>(); });
  TListsHolder holder;
  // The values need different integer widths, from 8 bits for -1 to the full 32 for INT32_MIN.
  for (int32_t v : {-1, 200, 70000, INT32_MIN}) holder.Longs.Add(v);
  holder.Points.Add(TPoint{-5, 40000});
  for (uint8_t v : {0, 255, 7}) holder.Bytes.Add(v);
  holder.Point2ds.Add(TPoint2d{0.5, -1e300});
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteRootComponent(holder);
  stream.SetPosition(0);
  TReader reader(stream);
  std::unique_ptr<TComponent> read = reader.ReadRootComponent();
  auto* back = dynamic_cast<TListsHolder*>(read.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Longs.Count(), 4);
  EXPECT_EQ(back->Longs.Get(2), 70000);
  EXPECT_EQ(back->Longs.Get(3), INT32_MIN);
  ASSERT_EQ(back->Points.Count(), 1);
  EXPECT_EQ(back->Points.Get(0).Y, 40000);
  ASSERT_EQ(back->Bytes.Count(), 3);
  EXPECT_EQ(back->Bytes.Get(1), 255);
  ASSERT_EQ(back->Point2ds.Count(), 1);
  EXPECT_EQ(back->Point2ds.Get(0).y, -1e300);

  // Empty lists store nothing; a stored count above what the stream holds is refused.
  TListsHolder empty;
  TMemoryStream small;
  TWriter emptyWriter(small);
  emptyWriter.WriteRootComponent(empty);
  // Signature 4, length byte 1, class name 12, length byte of the empty component name 1, no
  // properties, and 2 closing bytes.
  EXPECT_EQ(small.Size(), 4 + 1 + 12 + 1 + 0 + 2);
  std::string bytes(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  // Steps over the length byte and the five letters of the name, landing on the type byte of the
  // stored count.
  const size_t at = bytes.find("\x05Longs") + 6;
  bytes[at] = 4;  // vaInt32
  // The one-byte count becomes four bytes, 0x07FFFFFF. That is still within the list limit, so the
  // refusal has to come from comparing it with the data left in the stream.
  bytes.replace(at + 1, 1, std::string("\xFF\xFF\xFF\x07", 4));
  TCustomMemoryStream bad;
  bad.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TReader badReader(bad);
  EXPECT_THROW(badReader.ReadRootComponent(), EReadError);
  const std::string unknown = std::string("TPF0\x0CTListsHolder\x00\x04Nope\x02\x01\x00\x00", 24);
  TCustomMemoryStream u;
  u.SetPointer(unknown.data(), static_cast<int64_t>(unknown.size()));
  TReader unknownReader(u);
  EXPECT_THROW(unknownReader.ReadRootComponent(), EReadError);
}
