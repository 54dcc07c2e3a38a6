/*
 * Checks a string list: splitting and joining text, lookups that ignore case, range errors, sorted
 * insertion and nested updates. Each test builds its own lists, so none depends on another.
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"

TEST(StringList, TextSplitsOnEveryLineBreakForm) {
  TStringList l;
  l.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[3], "d");
  // Joining writes a bare LF after each line, the last one included, whatever break form came in.
  EXPECT_EQ(l.Text(), "a\nb\nc\nd\n");
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, IndexErrorsAndNameValues) {
  TStringList l;
  l.Add("Key=Value");
  l.Add("other=1");
  EXPECT_EQ(l.Values("KEY"), "Value");
  EXPECT_EQ(l.IndexOf("OTHER=1"), 1);
  l.SetValue("other", "2");
  EXPECT_EQ(l[1], "other=2");
  try {
    l.Get(2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (2)");
  }
  // Two items are held, so 3 lies past the end position 2.
  EXPECT_THROW(l.Insert(3, "x"), EListError);
}

TEST(StringList, SortedListKeepsOrderAndIgnoresDuplicates) {
  TStringList l;
  l.SetSorted(true);
  // With case ignored the last "apple" equals "Apple" and is dropped, which leaves three.
  for (const char* s : {"pear", "Apple", "fig", "apple"}) l.Add(s);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], "Apple");
  EXPECT_EQ(l[2], "pear");
  int i;
  EXPECT_TRUE(l.Find("FIG", i));
  EXPECT_EQ(i, 1);
}

TEST(StringList, AssignCopiesAndUpdateCountNests) {
  TStringList a, b;
  a.Add("x");
  b.Assign(&a);
  EXPECT_EQ(b.Text(), "x\n");
  b.BeginUpdate();
  b.BeginUpdate();
  b.EndUpdate();
  EXPECT_EQ(b.UpdateCount(), 1);
  b.EndUpdate();
  EXPECT_EQ(b.UpdateCount(), 0);
}
