/*
 * Exercises registry access through one text path, where the part after the last backslash names
 * the value and the rest is the key. The path splitters are checked as plain text functions, then
 * read, write and delete run against an in-memory registry. The last tests cover the data folder,
 * environment variables and system version, and restore or remove the process variables they set.
 */
#include "base/qregistry.h"

#include "platform/System.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The store is replaced before and after each test, so tests that expect a key to be absent do not
// depend on the order they run in.
class QRegistryTest : public ::testing::Test {
protected:
  void SetUp() override { UseInMemoryRegistry(); }
  void TearDown() override { UseInMemoryRegistry(); }
};

}  // namespace

TEST(QRegistryPath, SplitRegistryPath) {
  // The key keeps its final backslash. A path that ends in one has an empty value name, which
  // stands for the key's default value.
  struct Case {
    const char* path;
    const char* key;
    const char* value;
  } cases[] = {
      {"Software\\X\\Name", "Software\\X\\", "Name"},
      {"Software\\X\\", "Software\\X\\", ""},
      {"Name", "", "Name"},
      {"", "", ""},
      {"\\Name", "\\", "Name"},
  };
  for (const Case& c : cases) {
    // Both outputs start with old text, so the empty results show that they are overwritten.
    std::string key = "old", value = "old";
    SplitRegistryPath(c.path, key, value);
    EXPECT_EQ(key, c.key) << c.path;
    EXPECT_EQ(value, c.value) << c.path;
  }
}

TEST(QRegistryPath, ParseRootKeyName) {
  // A root that is not in the table, used to show that an unrecognised path leaves the caller's
  // root alone.
  constexpr HKEY kUnchanged = 0x1234;
  // The root name is matched without case at the start of the path, and one more character is cut
  // after it. That is normally the backslash, but "HKEY_USERSX\k" loses the "X" and keeps "\k".
  struct Case {
    const char* path;
    HKEY root;
    const char* rest;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\X\\Name", HKEY_CURRENT_USER, "Software\\X\\Name"},
      {"hkey_local_machine\\Software\\", HKEY_LOCAL_MACHINE, "Software\\"},
      {"HKEY_CLASSES_ROOT\\.png\\", HKEY_CLASSES_ROOT, ".png\\"},
      {"HKEY_USERS\\k", HKEY_USERS, "k"},
      {"HKEY_PERFORMANCE_DATA\\k", HKEY_PERFORMANCE_DATA, "k"},
      {"HKEY_CURRENT_CONFIG\\k", HKEY_CURRENT_CONFIG, "k"},
      {"Hkey_Dyn_Data\\k", HKEY_DYN_DATA, "k"},
      {"HKEY_USERSX\\k", HKEY_USERS, "\\k"},  // whatever follows the name is cut
      {"HKEY_USERS", HKEY_USERS, ""},
      {"Software\\HKEY_USERS\\k", kUnchanged, "Software\\HKEY_USERS\\k"},
      {"HKEY_USER\\k", kUnchanged, "HKEY_USER\\k"},
      {"", kUnchanged, ""},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    HKEY root = kUnchanged;
    ParseRootKeyName(path, root);
    EXPECT_EQ(root, c.root) << c.path;
    EXPECT_EQ(path, c.rest) << c.path;
  }
}

TEST_F(QRegistryTest, ReadWriteAndDeleteByPath) {
  // A root of 0 means that the path itself begins with the root name.
  RegWriteString(0, "HKEY_CURRENT_USER\\Software\\X\\Name", "v1");
  RegWriteString(HKEY_CURRENT_USER, "Software\\X\\", "default");
  RegWriteString(0, "hkey_local_machine\\Software\\X\\Name", "machine");

  EXPECT_EQ(RegReadString(0, "HKEY_CURRENT_USER\\Software\\X\\Name"), "v1");
  // Key and value names are found whatever their case.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, "software\\x\\NAME"), "v1");
  EXPECT_EQ(RegReadString(0, "HKEY_CURRENT_USER\\Software\\X\\"), "default");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\X\\Name"), "machine");
  // A root argument is used as it is, without looking at the path.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "HKEY_CURRENT_USER\\Software\\X\\Name"), "");
  // No root at all: nothing can be opened.
  EXPECT_EQ(RegReadString(0, "Software\\X\\Name"), "");
  // Writing without a root raises, whereas reading without one just gives empty text.
  EXPECT_THROW(RegWriteString(0, "Software\\X\\Name", "v"), ERegistryException);
  // A missing key reads as empty and is not created.
  EXPECT_EQ(RegReadString(0, "HKEY_CLASSES_ROOT\\Applications\\none.exe\\shell\\"), "");
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.KeyExists("Applications"));

  // Deleting removes one value: the key's default and the value of the same name under the other
  // root must survive.
  RegDeleteValueByPath(0, "HKEY_CURRENT_USER\\Software\\X\\Name");
  EXPECT_EQ(RegReadString(0, "HKEY_CURRENT_USER\\Software\\X\\Name"), "");
  EXPECT_EQ(RegReadString(0, "HKEY_CURRENT_USER\\Software\\X\\"), "default");
  EXPECT_EQ(RegReadString(0, "HKEY_LOCAL_MACHINE\\Software\\X\\Name"), "machine");
  RegDeleteValueByPath(HKEY_CURRENT_USER, "Software\\X\\");
  EXPECT_EQ(RegReadString(0, "HKEY_CURRENT_USER\\Software\\X\\"), "");
}

TEST_F(QRegistryTest, DeleteFromMissingKeyCreatesNothing) {
  RegDeleteValueByPath(0, "HKEY_CLASSES_ROOT\\.xpm\\UndoClass_T\\Content Type");
  RegDeleteValueByPath(HKEY_CURRENT_USER, "Software\\Gone\\Name");
  TRegistry reg;
  // No root is set here, so the lookup is under the current user, where the second delete was
  // aimed.
  EXPECT_FALSE(reg.KeyExists("Software"));
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.KeyExists(".xpm"));
}

TEST_F(QRegistryTest, ValueOfAnotherKindRaises) {
  // The key opens under the current user by default, which is why the read below names that root.
  // An integer read as text raises, unlike a missing value, which reads as empty.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Control Panel\\Desktop\\WindowMetrics", true));
  reg.WriteInteger("Shell Icon Size", 32);
  EXPECT_THROW(
      RegReadString(0, "HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics\\Shell Icon Size"),
      ERegistryException);
}

TEST(QRegistrySystem, AppDataFolderFollowsTheUserConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
  std::string before = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/some config", 1);
  EXPECT_EQ(GetAppDataFolder(), "/tmp/some config/");
  ::setenv("XDG_CONFIG_HOME", "/tmp/with slash/", 1);
  EXPECT_EQ(GetAppDataFolder(), "/tmp/with slash/");
  // An unset variable must be unset again; setting it to empty text would be a different state for
  // later tests.
  if (saved) ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(GetAppDataFolder(), GetUserConfigFolder() + "/");
}

TEST(QRegistrySystem, EnvironmentAndVersion) {
  // The marker at the end of 5003 characters would be lost if the value were cut to a fixed
  // buffer.
  std::string longValue(5000, 'v');
  longValue += "end";
  ::setenv("MORVELL_QREG_LONG", longValue.c_str(), 1);
  EXPECT_EQ(GetEnvVar("MORVELL_QREG_LONG"), longValue);
  ::unsetenv("MORVELL_QREG_LONG");
  EXPECT_EQ(GetEnvVar("MORVELL_QREG_LONG"), "");
  EXPECT_FALSE(IsWindowsXP());
  EXPECT_TRUE(IsWindowsNT());
}
