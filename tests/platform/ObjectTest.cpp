/*
 * Checks that the base Assign raises EConvertError with the source's class named first and the
 * target's second, a null source reading as "nil".
 */
#include <gtest/gtest.h>

#include "platform/Classes.h"
#include "platform/Exceptions.h"

TEST(Persistent, BaseAssignRuleNamesBothClasses) {
  TPersistent a;
  TStringList b;
  try {
    b.Assign(&a);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TPersistent to a TStringList");
  }
  try {
    a.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TPersistent");
  }
}
