/*
 * Checks path helpers with tables of input and expected text, and with small scratch folders on
 * disk where a result depends on what exists. Slash and backslash both count as separators, so
 * Windows-style text has fixed results here too. The lookups for unique names, long names,
 * existing folders and sizes first create the files they need. The command-line test replaces
 * process-wide arguments and has to put them back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/Paths.h"
#include "platform/System.h"
#include "tests/common/TestSupport.h"

namespace {

// One row for a helper that maps text to text; the input is also printed when a check fails, so
// the failing row can be found.
struct TextCase {
  std::string in;
  std::string out;
};

}  // namespace

TEST(Paths, SeparatorHelpers) {
  // Text ending in either separator or in a drive colon stays as it is, and other text gains a
  // forward slash even after backslashes. Empty text stays empty; a slash added there would turn
  // "no folder" into the root.
  for (const TextCase& c : std::vector<TextCase>{{"", ""},
                                                 {"c", "c/"},  // a lone letter is no drive
                                                 {"C:", "C:"},
                                                 {"C:\\x", "C:\\x/"},
                                                 {"a\\", "a\\"},
                                                 {"/home/u/", "/home/u/"},
                                                 {"/home/u", "/home/u/"}}) {
    EXPECT_EQ(AddBackslash(c.in), c.out) << c.in;
    EXPECT_EQ(AddBackslashAlt(c.in), c.out) << c.in;
  }
  // One trailing separator is cut, but a root keeps its own: "C:\" without it would mean the
  // current folder of that drive, and "/" would become empty.
  for (const TextCase& c : std::vector<TextCase>{{"C:\\data\\", "C:\\data"},
                                                 {"C:\\", "C:\\"},
                                                 {"C:", "C:"},
                                                 {"/", "/"},
                                                 {"/a/", "/a"},
                                                 {"/a", "/a"},
                                                 {"ab\\", "ab"},
                                                 {"c", "c"},
                                                 {"", ""}}) {
    EXPECT_EQ(FolderWithoutSlash(c.in), c.out) << c.in;
  }
  // This helper has no exception for roots, so "/" becomes empty. It cuts a single character,
  // which is why "a//" keeps one slash.
  for (const TextCase& c : std::vector<TextCase>{
           {"/a/", "/a"}, {"a\\", "a"}, {"a//", "a/"}, {"/", ""}, {"a", "a"}, {"", ""}}) {
    EXPECT_EQ(RemoveTrailingSlash(c.in), c.out) << c.in;
  }
}

TEST(Paths, DriveRootAndType) {
  // With a drive or network path the root is the first three characters, hence "\\s" for a share.
  // "C:b.txt" has no separator after the colon, so one is supplied as a forward slash.
  for (const TextCase& c : std::vector<TextCase>{{"/home/u/x.png", "/"},
                                                 {"x.png", "/"},  // the current folder's root
                                                 {"rel/x.png", "/"},
                                                 {"C:\\a\\b.txt", "C:\\"},
                                                 {"C:b.txt", "C:/"},
                                                 {"\\\\srv\\share\\f", "\\\\s"}}) {
    EXPECT_EQ(GetDriveRoot(c.in), c.out) << c.in;
  }
  // The result does not depend on the file being there: a slash path gives 3 even for a missing
  // file, while drive-letter and network paths give 1.
  EXPECT_EQ(GetPathDriveType("/no/such/file"), 3);
  EXPECT_EQ(GetPathDriveType("Q:\\x\\y"), 1);
  EXPECT_EQ(GetPathDriveType("\\\\srv\\share\\f"), 1);
}

TEST(Paths, ExtensionHelpers) {
  // Only a dot after the last separator starts an extension, so the dot in folder "a.b" is
  // ignored. A leading dot counts as well, which makes "bashrc" the extension of ".bashrc".
  for (const TextCase& c : std::vector<TextCase>{{"C:\\a.b\\name", ""},
                                                 {"/home/u/a.b/name", ""},
                                                 {"Photo.JPG", "jpg"},
                                                 {"dir/arch.tar.GZ", "gz"},
                                                 {".bashrc", "bashrc"},
                                                 {"name.", ""},
                                                 {"", ""}}) {
    EXPECT_EQ(GetFileExtLower(c.in), c.out) << c.in;
  }
  // The folder and the last extension go, and the case of the rest is kept: "arch.tar.gz" leaves
  // "arch.tar". A path that ends in a separator has no title.
  for (const TextCase& c : std::vector<TextCase>{{"C:\\a.b\\name", "name"},
                                                 {"/home/u/Photo.JPG", "Photo"},
                                                 {"dir/arch.tar.gz", "arch.tar"},
                                                 {"name.", "name"},
                                                 {"/a/", ""}}) {
    EXPECT_EQ(GetFileTitle(c.in), c.out) << c.in;
  }
  // The extension may come with or without its dot and is compared without case, so "x.BMP" plus
  // ".bmp" is unchanged. A different one is added, not swapped: "x.png" plus "bmp" gives
  // "x.png.bmp". An extension of "*", "." or nothing adds none, and a dot left at the end of the
  // name is dropped.
  struct Case {
    const char* name;
    const char* ext;
    const char* out;
  } cases[] = {{"x.", "bmp", "x.bmp"},   {"x.BMP", ".bmp", "x.BMP"}, {"x", "*", "x"},
               {"x.", "", "x"},          {"x", ".", "x"},            {"x.png", "bmp", "x.png.bmp"},
               {"a.b/x", "png", "a.b/x.png"}, {"", "png", ".png"}};
  for (const Case& c : cases) EXPECT_EQ(AppendFileExt(c.name, c.ext), c.out) << c.name << " + " << c.ext;
}

TEST(Paths, ReservedAndSafeNames) {
  for (const char* name : {"aux", "CON", "Prn", "nul", "com1", "LPT9"})
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  // The whole name has to match: a missing digit, a zero, a second digit or a trailing dot is
  // enough to make it an ordinary name.
  for (const char* name : {"com", "lpt", "com0", "com10", "con1", "nul.", ""})
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
  // Folder and last extension are removed before the comparison, so "Con.png" is tested as "Con",
  // and a folder called "con" does not matter.
  EXPECT_TRUE(IsReservedFileName("/x/y/Con.png"));
  EXPECT_TRUE(IsReservedFileName("dir\\lpt3.tar"));
  EXPECT_FALSE(IsReservedFileName("con.tar.gz"));  // only the last extension goes
  EXPECT_FALSE(IsReservedFileName("con/x.png"));

  // Each replaced byte gets its own underscore, so "../x" becomes three of them and an "x", while
  // blanks at the ends are trimmed. Names that end up empty become "_". Bare "lpt" is changed here
  // although IsReservedDeviceName rejects it. The literal with \x01 is split because the hex
  // escape would otherwise take in the "b".
  for (const TextCase& c : std::vector<TextCase>{{"a.b?c", "a_b_c"},
                                                 {"lpt", "lpt_"},
                                                 {"COM1", "COM1_"},
                                                 {"   ", "_"},
                                                 {"", "_"},
                                                 {"a|b", "a|b"},
                                                 {"../x", "___x"},
                                                 {"a\x01" "b\tc", "a_b_c"},
                                                 {" \"*,:<>\\ ", "_______"},
                                                 {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 kept
                                                 {"  name  ", "name"}}) {
    EXPECT_EQ(MakeSafeFileName(c.in), c.out) << c.in;
  }
}

TEST(Paths, MakeUniqueFileNameCountsUp) {
  std::string dir = testsupport::MakeScratchDir("unique");
  testsupport::WriteFileBytes(dir + "/pic.bmp", "x");
  testsupport::WriteFileBytes(dir + "/pic1.bmp", "x");
  testsupport::WriteFileBytes(dir + "/a9.png", "x");
  // The number at the end of the title is raised until the name is free: "pic" and "pic1" exist,
  // so "pic2" is returned. "a9" turns into "a10" in the same way.
  EXPECT_EQ(MakeUniqueFileName(dir + "/pic.bmp"), dir + "/pic2.bmp");
  EXPECT_EQ(MakeUniqueFileName(dir + "/a9.png"), dir + "/a10.png");
  // A reserved device name counts as taken even with no such file on disk; "com" has no digit and
  // is therefore left alone.
  EXPECT_EQ(MakeUniqueFileName(dir + "/con.png"), dir + "/con1.png");
  EXPECT_EQ(MakeUniqueFileName(dir + "/com.png"), dir + "/com.png");
  EXPECT_EQ(MakeUniqueFileName(dir + "/free.bmp"), dir + "/free.bmp");
  EXPECT_EQ(MakeUniqueFileName(dir + "\\pic"), dir + "\\pic");
}

TEST(Paths, LongNamesAreFoundAsTheyAre) {
  std::string dir = testsupport::MakeScratchDir("long");
  testsupport::WriteFileBytes(dir + "/File.TXT", "x");
  EXPECT_EQ(GetLongNamePart(dir + "/File.TXT"), "File.TXT");
  // Nothing found and nothing after the last slash both give an empty name, which
  // ExpandLongFileName then shows as a bare folder.
  EXPECT_EQ(GetLongNamePart(dir + "/missing"), "");
  EXPECT_EQ(GetLongNamePart(dir + "/"), "");
  EXPECT_EQ(GetLongFolderPath(dir + "/"), dir + "/");
  EXPECT_EQ(GetLongFolderPath(dir), dir);
  EXPECT_EQ(ExpandLongFileName(dir + "/File.TXT"), dir + "/File.TXT");
  // The result is rebuilt from folder and found name, so the backslash comes back as a slash. A
  // network path is returned exactly as given.
  EXPECT_EQ(ExpandLongFileName(dir + "\\File.TXT"), dir + "/File.TXT");
  EXPECT_EQ(ExpandLongFileName(dir + "/missing.txt"), dir + "/");
  EXPECT_EQ(ExpandLongFileName("\\\\srv\\share\\x"), "\\\\srv\\share\\x");
}

TEST(Paths, FindExistingFolderWalksUpAtMost21Steps) {
  std::string dir = testsupport::MakeScratchDir("exist");
  testsupport::WriteFileBytes(dir + "/file", "x");
  EXPECT_EQ(FindExistingFolder(dir + "/"), dir);
  EXPECT_EQ(FindExistingFolder(dir + "/file"), dir);
  EXPECT_EQ(FindExistingFolder(dir + "/a/b\\c/d.png"), dir);

  // None of these nested folders is created, so levels is exactly the number of missing steps
  // above which dir is found.
  auto deep = [&](int levels) {
    std::string p = dir;
    for (int i = 1; i <= levels; ++i) p += "/" + std::to_string(i);
    return p;
  };
  // The path itself is the first try, so 20 missing levels use 21 tries; with 21 levels dir would
  // need a 22nd and the result is empty.
  EXPECT_EQ(FindExistingFolder(deep(20)), dir);  // the 21st try reaches dir
  EXPECT_EQ(FindExistingFolder(deep(21)), "");

  EXPECT_EQ(FindExistingFolder("Q:\\x\\y\\z"), "");  // stops at the drive root
  EXPECT_EQ(FindExistingFolder("/no-such-top/x"), "/");
  // Relative and empty paths run out of parts without falling back to the current folder.
  EXPECT_EQ(FindExistingFolder("no-such-relative"), "");
  EXPECT_EQ(FindExistingFolder(""), "");
}

TEST(Paths, ProgramFolderAndRelativeForms) {
  std::string exe = GetProgramPath();
  std::string folder = GetProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // Ties the test to the name of its executable: renaming the build target breaks this check.
  EXPECT_EQ(folder + "test_base", exe);

  // Only files directly in the program folder are shortened. "data/blend.dat" could not be
  // restored from a short form, because expansion leaves any name with a folder part alone.
  std::string inFolder = folder + "buttons.png";
  EXPECT_EQ(ShortenProgramPath(inFolder), "buttons.png");
  EXPECT_EQ(ExpandProgramPath(ShortenProgramPath(inFolder)), inFolder);
  std::string below = folder + "data/blend.dat";
  EXPECT_EQ(ShortenProgramPath(below), below);
  EXPECT_EQ(ExpandProgramPath(below), below);
  EXPECT_EQ(ShortenProgramPath("/elsewhere/x.png"), "/elsewhere/x.png");

  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},
               {":/opt/x.png", "/opt/x.png"},  // a stored drive-relative path
               {"sub/x.png", "sub/x.png"},
               {"x.png", folder + "x.png"}};
  for (const Case& c : cases) EXPECT_EQ(ExpandProgramPath(c.in), c.out) << c.in;
}

TEST(Paths, SystemFolderIsThePerUserDataFolder) {
  std::string folder = GetSystemFolder();
  EXPECT_EQ(folder, GetUserDataFolder() + "/Quorvane/Tessaly/");
  // The folder has to exist by the time GetSystemFolder returns, so callers can write into it at
  // once.
  EXPECT_TRUE(DirectoryExists(folder));
}

TEST(Paths, CommandLineTextJoinsArguments) {
  std::vector<std::string> saved = GetProgramArguments();
  // The arguments are passed as writable char pointers, so they need named strings that outlive
  // the calls.
  std::string a0 = "prog", a1 = "my", a2 = "", a3 = "file.png";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  SetProgramArguments(4, argv);
  // The program name is left out, and the empty argument still gets its separator, hence two
  // spaces.
  EXPECT_EQ(GetCommandLineText(), "my  file.png");
  SetProgramArguments(1, argv);
  EXPECT_EQ(GetCommandLineText(), "");

  // The saved list has no program name, so a placeholder goes first for SetProgramArguments to
  // skip.
  std::vector<std::string> back{"prog"};
  back.insert(back.end(), saved.begin(), saved.end());
  // Pointers are collected only once back is complete, since adding strings could move the earlier
  // ones.
  std::vector<char*> backArgv;
  for (std::string& s : back) backArgv.push_back(s.data());
  SetProgramArguments(static_cast<int>(backArgv.size()), backArgv.data());
}

TEST(Paths, FileSizeOfSaturatesAndReportsMissing) {
  std::string dir = testsupport::MakeScratchDir("size");
  testsupport::WriteFileBytes(dir + "/five", "12345");
  EXPECT_EQ(FileSizeOf(dir + "/five"), 5);
  EXPECT_EQ(FileSizeOf(dir + "/none"), -1);
  EXPECT_EQ(FileSizeOf(dir), 0);  // a folder is found, with no data

  std::string big = dir + "/big";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // The shift is done in 64 bits because 3 << 30 does not fit an int. The size, 3221225472, is
  // above INT32_MAX, so the result must stop at 2147483647 and not wrap to a negative number.
  bool sized = ::ftruncate(fd, int64_t{3} << 30) == 0;  // sparse: no real disk use
  ::close(fd);
  if (!sized) GTEST_SKIP() << "no sparse 3 GiB file here";
  EXPECT_EQ(FileSizeOf(big), INT32_MAX);
}
