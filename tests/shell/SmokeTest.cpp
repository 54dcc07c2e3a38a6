/*
 * Checks that the shell tests run under a live QApplication on the offscreen platform.
 */
#include <QApplication>

#include <gtest/gtest.h>

TEST(ShellSmoke, ApplicationRunsOffscreen) {
  ASSERT_NE(QApplication::instance(), nullptr);
  EXPECT_EQ(QApplication::platformName(), "offscreen");
}
