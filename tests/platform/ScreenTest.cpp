/*
 * Queries the desktop screen for plausible bounds and depth, and reads pixels outside and at the
 * corner of its area.
 */
#include <gtest/gtest.h>

#include "platform/Screen.h"
#include "platform/gui/Screen.h"

TEST(Screen, DesktopScreenAnswersWithoutADisplayServer) {
  IScreen& s = QtScreen();
  const TRect r = s.Bounds();
  EXPECT_GT(r.Width(), 0);
  EXPECT_GT(r.Height(), 0);
  EXPECT_GE(s.BitsPerPixel(), 1);
  EXPECT_EQ(s.Pixel(Point(r.Right + 5, r.Bottom + 5)), 0u);  // outside: black
  (void)s.Pixel(Point(r.Left, r.Top));
}
