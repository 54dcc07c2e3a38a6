/*
 * Checks program arguments, environment lookups, user and temporary folders, file queries and file
 * operations against the real system. File tests work in a scratch folder of their own. Arguments,
 * environment variables and the current folder belong to the whole process, so a test that changes
 * one of them saves the old value and puts it back when it has run through.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/System.h"
#include "tests/common/TestSupport.h"

namespace {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
  // Keeps the name as a bare pointer, so the text must outlive the object; the callers here pass
  // literals. The old value is copied before the variable changes, since the storage behind getenv
  // may be reused. A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // A variable that was unset before is removed again rather than set to an empty text, because
  // the tests tell those two states apart.
  ~ScopedEnv() {
    if (hadOld_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char* name_;
  bool hadOld_ = false;
  std::string old_;
};

}  // namespace

TEST(System, ProgramPathAndArguments) {
  std::string exe = GetProgramPath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_TRUE(FileExists(exe));
  // The test program has to be built under exactly this name.
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "test_platform");

  std::vector<std::string> saved = GetProgramArguments();
  std::string a0 = "prog", a1 = "one", a2 = "two words";
  // The strings own the characters that argv points to, so they must stay alive and unmoved during
  // the call.
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  SetProgramArguments(3, argv);
  EXPECT_EQ(GetProgramArguments(), (std::vector<std::string>{"one", "two words"}));
  EXPECT_EQ(GetProgramPath(), exe);  // taken from the running executable, not argv[0]

  // The saved list has no program name, and SetProgramArguments skips the first entry, so a name
  // goes in front; without it the first real argument would be lost.
  std::vector<std::string> back{"prog"};
  back.insert(back.end(), saved.begin(), saved.end());
  // Pointers are taken once the vector of strings is complete, because growing it could move the
  // strings.
  std::vector<char*> backArgv;
  for (std::string& s : back) backArgv.push_back(s.data());
  SetProgramArguments(static_cast<int>(backArgv.size()), backArgv.data());
}

TEST(System, EnvironmentVariableReportsWhetherItIsSet) {
  bool found = false;
  {
    ScopedEnv env("MORVELL_TEST_VAR", "");
    // An empty value and an unset variable both return an empty text, so the found flag is the one
    // way to tell them apart.
    EXPECT_EQ(GetEnvironmentVariable("MORVELL_TEST_VAR", &found), "");
    EXPECT_TRUE(found);
  }
  {
    ScopedEnv env("MORVELL_TEST_VAR", "a=b");
    EXPECT_EQ(GetEnvironmentVariable("MORVELL_TEST_VAR"), "a=b");
  }
  // Both guards have gone out of scope, so the variable is unset again, provided the process
  // started without it.
  EXPECT_EQ(GetEnvironmentVariable("MORVELL_TEST_VAR", &found), "");
  EXPECT_FALSE(found);
}

TEST(System, UserFoldersFollowXdgVariablesElseHome) {
  ScopedEnv home("HOME", "/home/tester");
  // The same value goes into both variables. Trailing slashes are cut, and an unset, empty or
  // relative value falls back to the folder under HOME.
  struct Case {
    const char* value;  // nullptr: unset
    const char* config;
    const char* data;
  } cases[] = {
      {"/x/y", "/x/y", "/x/y"},
      {"/x/y//", "/x/y", "/x/y"},
      {nullptr, "/home/tester/.config", "/home/tester/.local/share"},
      {"", "/home/tester/.config", "/home/tester/.local/share"},
      {"relative/dir", "/home/tester/.config", "/home/tester/.local/share"},  // must be absolute
  };
  for (const Case& c : cases) {
    // These guards last for one pass of the loop, so no row sees the values of the row before.
    ScopedEnv config("XDG_CONFIG_HOME", c.value);
    ScopedEnv data("XDG_DATA_HOME", c.value);
    EXPECT_EQ(GetUserConfigFolder(), c.config) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(GetUserDataFolder(), c.data) << (c.value ? c.value : "(unset)");
  }
}

TEST(System, PrivateTempFolderIsMadeOnceWithOwnerOnlyAccess) {
  std::string folder = GetPrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_EQ(GetPrivateTempFolder(), folder);
  const char* tmpdir = std::getenv("TMPDIR");
  // Works out the expected parent independently: TMPDIR counts when it is absolute, otherwise /tmp
  // is taken, and trailing slashes are dropped.
  std::string base = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A search limited to position 0 returns 0 exactly when the folder begins with the base and a
  // slash.
  EXPECT_EQ(folder.rfind(base + "/", 0), 0u) << folder;
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(System, FileQueriesTellKindsApartWithoutOpening) {
  std::string dir = testsupport::MakeScratchDir("sysquery");
  testsupport::WriteFileBytes(dir + "/file.bin", "12345");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("file.bin", (dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
  ::mkdir((dir + "/sub").c_str(), 0700);

  struct Case {
    std::string path;
    bool file, folder;
    // -1 means that nothing was found at the path. A folder or FIFO exists but reports 0, and a
    // link reports the 5 bytes of its target.
    int64_t size;
  } cases[] = {
      {dir + "/file.bin", true, false, 5},
      {dir + "\\file.bin", true, false, 5},  // "\" taken as "/"
      {dir + "/link", true, false, 5},
      {dir + "/sub", false, true, 0},
      {dir + "/fifo", false, false, 0},  // a FIFO: stat only, so this never blocks
      {dir + "/dangling", false, false, -1},
      {dir + "/none", false, false, -1},
      {"", false, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(IsRegularFile(c.path), c.file) << c.path;
    EXPECT_EQ(DirectoryExists(c.path), c.folder) << c.path;
    EXPECT_EQ(GetFileSize64(c.path), c.size) << c.path;
  }
}

TEST(System, CreateDeleteRenameAndCurrentFolder) {
  std::string dir = testsupport::MakeScratchDir("sysops");
  // The backslash counts as a separator, so this makes b and then c inside it.
  EXPECT_TRUE(ForceDirectories(dir + "/a/b\\c"));
  EXPECT_TRUE(DirectoryExists(dir + "/a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir + "/a"));  // already there
  EXPECT_FALSE(ForceDirectories(""));
  testsupport::WriteFileBytes(dir + "/blocker", "x");
  // The parent is a regular file, so no folder can be made beneath it.
  EXPECT_FALSE(ForceDirectories(dir + "/blocker/d"));

  EXPECT_FALSE(DeleteFile(dir + "/a"));  // folders are not deleted
  // The next steps build on each other: the rename takes the source away, so renaming it again
  // fails, and the second delete finds the file already gone.
  EXPECT_TRUE(RenameFile(dir + "/blocker", dir + "/moved"));
  EXPECT_FALSE(FileExists(dir + "/blocker"));
  EXPECT_TRUE(FileExists(dir + "/moved"));
  EXPECT_FALSE(RenameFile(dir + "/blocker", dir + "/again"));
  EXPECT_TRUE(DeleteFile(dir + "/moved"));
  EXPECT_FALSE(DeleteFile(dir + "/moved"));

  std::string old = GetCurrentDir();
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(SetCurrentDir(dir + "/a"));
  char real[4096];
  // The system reports the current folder with symbolic links resolved, so the expected path is
  // resolved the same way.
  ASSERT_NE(::realpath((dir + "/a").c_str(), real), nullptr);
  EXPECT_EQ(GetCurrentDir(), real);
  EXPECT_FALSE(SetCurrentDir(dir + "/none"));
  EXPECT_TRUE(SetCurrentDir(old));
}

TEST(System, FindFilesMatchesMaskAndSkipsDotEntries) {
  std::string dir = testsupport::MakeScratchDir("sysfind");
  testsupport::WriteFileBytes(dir + "/B.PNG", "123");
  testsupport::WriteFileBytes(dir + "/a.png", "");
  testsupport::WriteFileBytes(dir + "/noext", "1");
  ::mkdir((dir + "/folder.png").c_str(), 0700);

  std::vector<TSearchRec> all = FindFiles(dir, "*.*");
  std::vector<std::string> names;
  for (const TSearchRec& r : all) names.push_back(r.Name);
  // The expected order goes by byte value, 'B' (66) before 'a' (97). The indices 0 and 2 used
  // below depend on it. The mask *.* also takes in a name without a dot.
  EXPECT_EQ(names, (std::vector<std::string>{"B.PNG", "a.png", "folder.png", "noext"}));
  EXPECT_EQ(all[0].Size, 3);
  EXPECT_FALSE(all[0].Directory);
  EXPECT_TRUE(all[2].Directory);
  EXPECT_GT(all[0].ModifiedSeconds, 0);

  // Counts B.PNG, a.png and folder.png: case is ignored and folders are included.
  EXPECT_EQ(FindFiles(dir, "*.png").size(), 3u);
  EXPECT_EQ(FindFiles(dir, "noext").size(), 1u);
  EXPECT_TRUE(FindFiles(dir + "/none", "*").empty());
}

// A question mark needs exactly one character, while a star also takes none. For "abcab" against
// "*ab" the first "ab" leaves text over, so the star has to extend and try again further on.
TEST(System, MatchesMaskTable) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"photo.JPG", "*.jpg", true}, {"photo.jpg", "*.png", false}, {"noext", "*.*", true},
      {"abc", "a?c", true},         {"ac", "a?c", false},          {"abc", "*", true},
      {"", "*", true},              {"", "?", false},              {"a.b.c", "*.c", true},
      {"aXbXc", "a*b*c", true},     {"abcab", "*ab", true},        {"abca", "*ab", false},
      {"Name", "NAME", true},       {"name", "name*x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}
