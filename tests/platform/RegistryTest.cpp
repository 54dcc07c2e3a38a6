/*
 * Exercises TRegistry against its two kinds of store, one in memory and one in a text file. The
 * store is shared by the whole process: TRegistry objects hold a root, a path and an access mode,
 * while keys and values live in the store and outlast them. Choosing a store with
 * UseInMemoryRegistry or UseRegistryFile therefore affects objects that already exist, and several
 * tests rely on that.
 */
#include "platform/Registry.h"

#include "platform/Classes.h"
#include "platform/System.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using testsupport::MakeScratchDir;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Gives each test an empty in-memory store. The reset afterwards matters too: a test that switched
// to a file would otherwise leave later code working on that file.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { UseInMemoryRegistry(); }
  void TearDown() override { UseInMemoryRegistry(); }
};

// Joins the items with bars. An empty first item shows up as a leading bar, so "|Count|Name" means
// three names, the first of them empty.
std::string Listed(const TStrings& s) {
  std::string out;
  for (int i = 0; i < s.Count(); ++i) out += (i ? "|" : "") + s[i];
  return out;
}

// Runs f and returns the message of the registry error it raises, or a marker text if it raises
// none, so one comparison checks both. Exceptions of other types pass through.
template <typename F>
std::string RegistryError(F&& f) {
  try {
    f();
  } catch (const ERegistryException& e) {
    return e.Message;
  }
  return "<no exception>";
}

}  // namespace

TEST_F(RegistryTest, OpensAndCreatesKeysByCaseInsensitivePath) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
  EXPECT_FALSE(reg.OpenKey("Software\\Quorvane", false));
  EXPECT_FALSE(reg.KeyExists("Software"));  // a failed open creates nothing

  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvane\\Tessaly\\", true));
  // The separators at both ends are dropped from the stored path.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvane\\Tessaly");
  // Neither letter case nor a doubled separator makes a different key.
  for (const char* same : {"software\\QUORVANE\\tessaly", "\\Software\\\\Quorvane\\Tessaly\\"})
    EXPECT_TRUE(reg.KeyExists(same)) << same;
  EXPECT_TRUE(reg.KeyExists(""));  // the root key itself
  // Paths count from the root even without a leading backslash; taken relative to the open key,
  // this one would not exist and the call would fail.
  EXPECT_TRUE(reg.OpenKey("SOFTWARE\\quorvane", false));

  // Each root is a tree of its own; only the seven roots exist.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Changing the root also drops the open key, as its path belonged to the other tree.
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_FALSE(reg.KeyExists("Software"));
  // The valid handles run from 0x80000000 to 0x80000006, so two of these lie just outside that
  // range.
  for (HKEY bad : {HKEY(0), HKEY(0x80000007), HKEY(0x7FFFFFFF)}) {
    reg.SetRootKey(bad);
    EXPECT_FALSE(reg.OpenKey("Software", true)) << bad;
    EXPECT_FALSE(reg.KeyExists("")) << bad;
  }
  reg.SetRootKey(HKEY_DYN_DATA);
  EXPECT_TRUE(reg.OpenKey("x", true));
}

TEST_F(RegistryTest, StringAndIntegerValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\T", true));
  // A missing string reads as empty without an error, so ValueExists is what tells missing from
  // empty. A missing integer raises instead, as checked below.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_FALSE(reg.ValueExists("Missing"));

  reg.WriteString("Name", "first");
  reg.WriteString("NAME", "caf\xE9 \"%\"\n");  // same value, name spelling kept
  // The empty name is a value in its own right, the key's default, and is listed with the others.
  reg.WriteString("", "default");
  reg.WriteInteger("Count", -5);
  EXPECT_EQ(reg.ReadString("name"), "caf\xE9 \"%\"\n");
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadInteger("count"), -5);
  EXPECT_EQ(reg.GetDataType("Name"), TRegDataType::rdString);
  EXPECT_EQ(reg.GetDataType("Count"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);
  TStringList names;
  reg.GetValueNames(names);
  // Names come back sorted, and "Name" keeps its first spelling although the second write used
  // "NAME".
  EXPECT_EQ(Listed(names), "|Count|Name");

  // The stored kind is checked on reading; nothing is converted between text and number.
  EXPECT_EQ(RegistryError([&] { reg.ReadString("Count"); }), "Invalid data type for 'Count'");
  EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Name"); }), "Invalid data type for 'Name'");
  EXPECT_EQ(RegistryError([&] { reg.ReadInteger("None"); }), "Failed to get data for 'None'");

  // Rewriting changes the kind.
  reg.WriteString("Count", "7");
  EXPECT_EQ(reg.ReadString("Count"), "7");

  EXPECT_TRUE(reg.DeleteValue("name"));
  EXPECT_FALSE(reg.DeleteValue("name"));
  EXPECT_FALSE(reg.ValueExists("Name"));

  // A second object sees the same store.
  TRegistry other;
  ASSERT_TRUE(other.OpenKeyReadOnly("software\\t"));
  EXPECT_EQ(other.ReadString("COUNT"), "7");
}

TEST_F(RegistryTest, ReadOnlyAndClosedKeysRefuseWrites) {
  {
    // This object is gone before the checks start, but its value stays in the shared store.
    TRegistry setup;
    ASSERT_TRUE(setup.OpenKey("K", true));
    setup.WriteString("v", "1");
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("K"));
  EXPECT_EQ(reg.Access(), 0x20019u);
  EXPECT_EQ(reg.ReadString("v"), "1");
  EXPECT_EQ(RegistryError([&] { reg.WriteString("v", "2"); }), "Failed to set data for 'v'");
  EXPECT_EQ(RegistryError([&] { reg.WriteInteger("n", 2); }), "Failed to set data for 'n'");
  // Deleting reports refusal by its result, whereas the writes above raise.
  EXPECT_FALSE(reg.DeleteValue("v"));
  EXPECT_EQ(reg.ReadString("v"), "1");
  EXPECT_FALSE(reg.OpenKeyReadOnly("Missing"));

  reg.CloseKey();
  // Without an open key, reads behave as for a missing value, and only writes raise.
  EXPECT_EQ(reg.ReadString("v"), "");
  EXPECT_FALSE(reg.ValueExists("v"));
  EXPECT_EQ(RegistryError([&] { reg.WriteString("v", "2"); }), "Failed to set data for 'v'");

  // A key deleted under an open object: reads are empty, writes fail.
  TRegistry open;
  ASSERT_TRUE(open.OpenKey("K", false));
  // The temporary object has the default root, the same tree that the open object is using.
  TRegistry().DeleteKey("K");
  EXPECT_EQ(open.ReadString("v"), "");
  EXPECT_THROW(open.WriteString("v", "3"), ERegistryException);
}

TEST_F(RegistryTest, SubkeysAndDeletingTrees) {
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  // Each path starts at the root again and creates its missing parents, so the first one makes P,
  // shell, View and Command.
  for (const char* key : {"P\\shell\\View\\Command", "P\\DefaultIcon", "P\\beta", "P\\Alpha"})
    ASSERT_TRUE(reg.OpenKey(key, true));
  ASSERT_TRUE(reg.OpenKey("P", false));
  EXPECT_TRUE(reg.HasSubKeys());
  TStringList names;
  reg.GetKeyNames(names);
  // Only direct children are listed, sorted without regard to case; by byte value DefaultIcon
  // would come before beta.
  EXPECT_EQ(Listed(names), "Alpha|beta|DefaultIcon|shell");
  ASSERT_TRUE(reg.OpenKey("P\\DefaultIcon", false));
  EXPECT_FALSE(reg.HasSubKeys());

  // Deleting takes the whole subtree, here View and Command as well.
  EXPECT_TRUE(reg.DeleteKey("p\\SHELL"));
  EXPECT_FALSE(reg.KeyExists("P\\shell\\View"));
  EXPECT_FALSE(reg.DeleteKey("P\\shell"));
  // The root itself cannot be deleted, whichever way its empty path is written.
  EXPECT_FALSE(reg.DeleteKey(""));
  EXPECT_FALSE(reg.DeleteKey("\\"));
  EXPECT_TRUE(reg.DeleteKey("P"));
  EXPECT_FALSE(reg.KeyExists("P"));
  EXPECT_TRUE(reg.KeyExists(""));
}

TEST_F(RegistryTest, InMemoryStoreStartsEmpty) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("v", "1");
  UseInMemoryRegistry();
  EXPECT_FALSE(TRegistry().KeyExists("K"));
  // The object still has its key open, but the new store does not contain it, so the read is
  // empty.
  EXPECT_EQ(reg.ReadString("v"), "");
}

TEST_F(RegistryTest, FileStoreRoundTripsEveryKindOfText) {
  std::string path = MakeScratchDir("reg-file") + "/sub/registry.ini";
  UseRegistryFile(path);
  // Holds characters that could break a line-based text form: quotes, a percent sign, brackets,
  // line ends, bytes that are not UTF-8 and a trailing space. It serves as both name and value,
  // since both must survive.
  const std::string tricky = "a\\b \"q\" 100% [x] \xE9\xFF\r\n\t=@;end ";
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(".png\\Empty Key", true));  // folder made on demand
    ASSERT_TRUE(reg.OpenKey(".png", false));
    reg.WriteString("", "pngFile_Tav");
    reg.WriteString("Content Type", "image/png");
    reg.WriteString(tricky, tricky);
    // The file writes the default value as a bare @, so a value really named "@" has to stay
    // distinct from it.
    reg.WriteString("@", "named at");
    // Written as a subtraction because 2147483648 does not fit an int, and negating it would not
    // give an int constant.
    reg.WriteInteger("Big", -2147483647 - 1);
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("", false));
    reg.WriteString("RootValue", "r");
    // The name contains what looks like a percent escape and the bracket that ends a section line;
    // both must come back literally.
    ASSERT_TRUE(reg.OpenKey("Key %41]", true));
  }
  // A new store reads everything back from the file.
  UseRegistryFile(path);
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_TRUE(reg.KeyExists(".PNG\\empty key"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(".png"));
  EXPECT_EQ(reg.ReadString(""), "pngFile_Tav");
  EXPECT_EQ(reg.ReadString("content type"), "image/png");
  EXPECT_EQ(reg.ReadString(tricky), tricky);
  EXPECT_EQ(reg.ReadString("@"), "named at");
  EXPECT_EQ(reg.ReadInteger("Big"), -2147483647 - 1);
  TStringList names;
  reg.GetValueNames(names);
  // The default value, Content Type, the tricky name, "@" and Big.
  EXPECT_EQ(names.Count(), 5);
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\"));
  EXPECT_EQ(reg.ReadString("RootValue"), "r");
  reg.GetKeyNames(names);
  // The list held five names before, so this also shows that GetKeyNames replaces the old
  // contents.
  EXPECT_EQ(Listed(names), "Key %41]");

  // The text form is one line per item.
  std::string text = ReadFileBytes(path);
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\.png]\n@=\"pngFile_Tav\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Big\"=int:-2147483648\n"), std::string::npos) << text;
  // The tricky text contains a carriage return, so finding none here means it was escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 0);
}

TEST_F(RegistryTest, FileStoreFollowsOutsideChangesAndSkipsBadLines) {
  std::string path = MakeScratchDir("reg-outside") + "/registry.ini";
  // A bad line is dropped alone and reading goes on. An unknown root or an unclosed section line
  // also drops the values below it, so "lost" and "still A? no" do not end up in A. The later
  // lower-case header returns to A, where the first "good" wins over its duplicate. The number
  // 99999999999 is refused because it exceeds 32 bits.
  WriteFileBytes(path,
                 "; comment\n"
                 "[HKEY_CURRENT_USER\\A]\n"
                 "\"good\"=\"1\"\n"
                 "\"unclosed=\"2\"\n"
                 "\"badhex\"=\"%G1\"\n"
                 "\"cut\"=\"%4\"\n"
                 "\"trailing\"=\"x\" junk\n"
                 "\"num\"=int:12x\n"
                 "\"big\"=int:99999999999\n"
                 "noquotes=3\n"
                 "[HKEY_NOWHERE\\B]\n"
                 "\"lost\"=\"4\"\n"
                 "[HKEY_CURRENT_USER\\A\n"
                 "\"still A? no\"=\"5\"\n"
                 "[hkey_current_user\\A]\n"
                 "\"good\"=\"duplicate\"\n"
                 "\"  spaced  \"=\"6\"\n");
  UseRegistryFile(path);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("A"));
  TStringList names;
  reg.GetValueNames(names);
  // Spaces inside the quotes belong to the name.
  EXPECT_EQ(Listed(names), "  spaced  |good");
  EXPECT_EQ(reg.ReadString("good"), "1");

  // Another process changes the file: the store reads it again.
  WriteFileBytes(path, "[HKEY_CURRENT_USER\\A]\n\"good\"=\"changed by another\"\n");
  // The same object sees the new text without reopening its key.
  EXPECT_EQ(reg.ReadString("good"), "changed by another");
  std::filesystem::remove(path);
  // A file that has disappeared counts as an empty store.
  EXPECT_FALSE(reg.KeyExists("A"));
}

TEST_F(RegistryTest, UnreadableFileStoreIsNeverOverwritten) {
  std::string dir = MakeScratchDir("reg-broken");
  std::string path = dir + "/registry.ini";
  // A folder in the file's place can neither be read nor written as a file, even by root.
  std::filesystem::create_directory(path);
  UseRegistryFile(path);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("A", true));
  // The root opens even when the store is unusable, because that creates nothing; only the write
  // after it fails.
  EXPECT_TRUE(reg.OpenKey("", false));
  EXPECT_THROW(reg.WriteString("v", "1"), ERegistryException);
  EXPECT_EQ(reg.ReadString("v"), "");
  EXPECT_TRUE(std::filesystem::is_directory(path));

  // A store that cannot be saved reports it, and keeps nothing of the failed change.
  WriteFileBytes(dir + "/plain", "x");
  // The parent of this path is a plain file, so the folder for the store cannot be created.
  UseRegistryFile(dir + "/plain/registry.ini");
  EXPECT_FALSE(reg.OpenKey("A", true));
  EXPECT_FALSE(reg.KeyExists("A"));
  ASSERT_TRUE(reg.OpenKey("", false));
  EXPECT_EQ(RegistryError([&] { reg.WriteString("v", "1"); }), "Failed to set data for 'v'");
  EXPECT_FALSE(reg.ValueExists("v"));
}

TEST(RegistryFile, DefaultPathIsBesideTheIniFile) {
  EXPECT_EQ(DefaultRegistryFilePath(), GetUserConfigFolder() + "/Quorvane/Tessaly/registry.ini");
}
