/*
 * Checks reading and writing of INI files with TIniFile on real files in scratch folders, mostly
 * by comparing the bytes on disk after a call. Names match without regard to case, and a read
 * takes the first match. Outside an update a change reaches the file at once, leaving unrelated
 * lines as they were; BeginUpdate and EndUpdate hold changes back until the outermost pair closes.
 * One test covers LoadWholeFile, which tells a missing file from one that must not be read.
 */
#include "platform/IniFiles.h"

#include "platform/Classes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::MakeScratchDir;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// Joins the entries with a bar so that content and order compare as one string, such as k1|K2.
std::string Listed(const TStrings& s) {
  std::string out;
  for (int i = 0; i < s.Count(); ++i) out += (i ? "|" : "") + s[i];
  return out;
}

// Counts the direct entries of any kind, links included, so a leftover temporary file would raise
// the number.
int FilesIn(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

TEST(IniFile, ReadsValuesWithProfileRules) {
  std::string path = MakeScratchDir("ini-read") + "/a.ini";
  // The text mixes both kinds of line ends and has bytes that are not valid UTF-8, which must come
  // through unchanged.
  WriteFileBytes(path,
                 "orphan=before any section\r\n"
                 "[Main]\r\n"
                 "; comment=not a key\r\n"
                 "  Name  =   spaced value \t\r\n"
                 "Quoted=\"  kept blanks  \"\r\n"
                 "Twice=\"\"inner\"\"\r\n"
                 "Half=\"open\r\n"
                 "Empty=\r\n"
                 "Bytes=caf\xE9 \xFF\r\n"
                 "Eq=a=b\r\n"
                 "Dup=first\r\n"
                 "dup=second\r\n"
                 "no equals sign\r\n"
                 "[ other ]\n"
                 "K=v\n");
  TIniFile ini(path);
  // Blanks around keys and values are trimmed, then one enclosing pair of quotes is removed, while
  // a lone leading quote stays. A line splits at its first equals sign, so Eq yields a=b. Empty
  // exists and therefore gives an empty string, not the default.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"main", "NAME", "spaced value"},
      {"Main", "Quoted", "  kept blanks  "},
      {"Main", "Twice", "\"inner\""},
      {"Main", "Half", "\"open"},
      {"Main", "Empty", ""},
      {"Main", "Bytes", "caf\xE9 \xFF"},
      {"Main", "Eq", "a=b"},
      {"Main", "Dup", "first"},
      {"OTHER", "k", "v"},
      {"Main", "; comment", "<default>"},
      {"Main", "no equals sign", "<default>"},
      {"Main", "orphan", "<default>"},
      {"Main", "Missing", "<default>"},
      {"Nowhere", "Name", "<default>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected)
        << c.section << "/" << c.key;
  EXPECT_EQ(ini.FileName(), path);
}

TEST(IniFile, MissingFileGivesDefaultsAndWriteCreatesIt) {
  std::string dir = MakeScratchDir("ini-create");
  std::string path = dir + "/new.ini";
  // A missing file is no error for the constructor or for reads.
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "K", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
  EXPECT_FALSE(ini.SectionExists("S"));

  ini.WriteString("S", "K", "v");
  ini.WriteInteger("S", "N", -12);
  ini.WriteBool("T", "B", true);
  ini.WriteBool("T", "C", false);
  // Sections and keys stand in the order they were written, a new file gets LF line ends, and
  // booleans are stored as 1 and 0.
  EXPECT_EQ(ReadFileBytes(path), "[S]\nK=v\nN=-12\n[T]\nB=1\nC=0\n");
  // Only the file itself: no temporary file is left behind.
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(IniFile, RewriteKeepsCommentsLayoutAndLineBreaks) {
  std::string path = MakeScratchDir("ini-rewrite") + "/a.ini";
  WriteFileBytes(path,
                 "; top comment\r\n"
                 "[One]\r\n"
                 "; about A\r\n"
                 "a = old\r\n"
                 "raw line \xE9\r\n"
                 "\r\n"
                 "[Two]\r\n"
                 "x=1\r\n");
  TIniFile ini(path);
  ini.WriteString("ONE", "A", "new");      // replaced in place, the key keeps its spelling
  ini.WriteString("one", "b", "added");    // after the last non-blank line of the section
  ini.WriteString("Three", "z", "\xE9t\xE9");  // a new section at the end
  // New lines take over the CRLF of the file. The blanks of "a = old" are gone because the changed
  // line is rebuilt whole, while the other lines keep their bytes.
  EXPECT_EQ(ReadFileBytes(path),
            "; top comment\r\n"
            "[One]\r\n"
            "; about A\r\n"
            "a=new\r\n"
            "raw line \xE9\r\n"
            "b=added\r\n"
            "\r\n"
            "[Two]\r\n"
            "x=1\r\n"
            "[Three]\r\n"
            "z=\xE9t\xE9\r\n");
}

TEST(IniFile, WriteFailuresRaiseAndNeverCorruptTheFile) {
  std::string dir = MakeScratchDir("ini-fail");
  // The folder is the caller's to create.
  TIniFile noFolder(dir + "/missing/a.ini");
  try {
    noFolder.WriteString("S", "K", "v");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message, "Unable to write to " + dir + "/missing/a.ini");
  }
  // A path that cannot be read is not replaced.
  std::filesystem::create_directory(dir + "/folder.ini");
  TIniFile isFolder(dir + "/folder.ini");
  // Unlike a missing file, which a write creates, a path that exists but cannot be loaded stops
  // the write. Otherwise its unknown content would be lost.
  EXPECT_THROW(isFolder.WriteString("S", "K", "v"), EIniFileException);
  EXPECT_THROW(isFolder.EraseSection("S"), EIniFileException);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder.ini"));

  // Names that cannot be read back are refused; a line break in a value cannot add lines.
  std::string path = dir + "/a.ini";
  TIniFile ini(path);
  // Written out, the key a=b would read back as key a with value b=v. A bracket would end the
  // section name early, and a line break in a key would start a new section.
  EXPECT_THROW(ini.WriteString("S", "a=b", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S]x", "k", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "k\n[Evil]", "v"), EIniFileException);
  ini.WriteString("S", "k", "one\n[Evil]\r\nx=1");
  // Each CR and each LF becomes one blank, so the CRLF leaves two blanks before x=1.
  EXPECT_EQ(ini.ReadString("S", "k", ""), "one [Evil]  x=1");
  EXPECT_FALSE(ini.SectionExists("Evil"));
}

TEST(IniFile, IntegersAndBools) {
  std::string path = MakeScratchDir("ini-int") + "/a.ini";
  WriteFileBytes(path,
                 "[N]\ndec=-42\nhex1=$1F\nhex2=0x10\nblank= 5 \nword=abc\nempty=\n"
                 "big=99999999999\nb0=0\nb2=2\nbw=yes\n");
  TIniFile ini(path);
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {{"dec", -42}, {"hex1", 31}, {"hex2", 16}, {"blank", 5},
               {"word", 77}, {"empty", 77}, {"big", 77}, {"none", 77}};
  // Decimal, $ and 0x forms are accepted with blanks around them. 99999999999 does not fit into 32
  // bits and gives the default 77, not a truncated number, just as text and empty values do.
  for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger("N", c.key, 77), c.expected) << c.key;
  EXPECT_FALSE(ini.ReadBool("N", "b0", true));
  // Booleans are read as numbers: 0 is false, and 2 counts as true although writes store 1.
  EXPECT_TRUE(ini.ReadBool("N", "b2", false));
  EXPECT_TRUE(ini.ReadBool("N", "bw", true));   // not a number: the default
  EXPECT_FALSE(ini.ReadBool("N", "bw", false));
  EXPECT_TRUE(ini.ReadBool("N", "none", true));
}

TEST(IniFile, SectionListsAndQueries) {
  std::string path = MakeScratchDir("ini-lists") + "/a.ini";
  WriteFileBytes(path,
                 "[A]\nk1=\"one\"\n;c=x\nK2 = two \nk1=again\n[B]\n[a]\nk3=three\n");
  TIniFile ini(path);
  TStringList list;
  // The old entry must vanish, since the list is cleared before it is filled.
  list.Add("stale");
  ini.ReadSection("a", list);
  // The second section [a] is the same name again and is not read, so k3 is absent. The repeated
  // k1 and the comment line are left out as well.
  EXPECT_EQ(Listed(list), "k1|K2");
  ini.ReadSectionValues("A", list);
  EXPECT_EQ(Listed(list), "k1=one|K2=two");
  ini.ReadSections(list);
  // A name that occurs twice is listed once, in its first spelling.
  EXPECT_EQ(Listed(list), "A|B");
  ini.ReadSection("B", list);
  EXPECT_EQ(list.Count(), 0);

  EXPECT_TRUE(ini.SectionExists("b"));
  EXPECT_FALSE(ini.SectionExists("C"));
  EXPECT_TRUE(ini.ValueExists("A", "K1"));
  EXPECT_FALSE(ini.ValueExists("A", "c"));
  EXPECT_FALSE(ini.ValueExists("B", "k1"));
}

TEST(IniFile, EraseSectionAndDeleteKey) {
  std::string path = MakeScratchDir("ini-erase") + "/a.ini";
  const std::string original =
      "[A]\nk=1\n;note\n[B]\n; about b\nx=1\ny=2\nX=3\n[a]\nk=2\n[C]\nz=9\n";
  WriteFileBytes(path, original);
  TIniFile ini(path);

  // Nothing to remove: the file is left as it is.
  ini.EraseSection("Nope");
  ini.DeleteKey("B", "nope");
  ini.DeleteKey("Nope", "x");
  EXPECT_EQ(ReadFileBytes(path), original);

  ini.DeleteKey("b", "X");  // with its later duplicate
  ini.EraseSection("a");    // both sections of that name, with their comments
  // Reading takes the first match, but removal takes them all. Otherwise the second x or the
  // second [A] would come to light and its old value would be read from then on.
  EXPECT_EQ(ReadFileBytes(path), "[B]\n; about b\ny=2\n[C]\nz=9\n");

  TIniFile missing(path + ".none");
  missing.EraseSection("A");
  missing.DeleteKey("A", "k");
  // With nothing to remove there is nothing to write, so these calls do not create the file.
  EXPECT_FALSE(std::filesystem::exists(path + ".none"));
}

TEST(IniFile, SafeReplaceKeepsPermissionsAndWritesThroughLinks) {
  std::string dir = MakeScratchDir("ini-safe");
  std::string real = dir + "/real.ini";
  std::string link = dir + "/link.ini";
  WriteFileBytes(real, "[S]\nk=old\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // The target is relative to the link's folder. Replacing the link itself would turn it into an
  // ordinary file and leave real.ini with the old value.
  ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);

  TIniFile ini(link);
  ini.WriteString("S", "k", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "[S]\nk=new\n");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask strips the file type and keeps the permission bits, which must still be the 0640 set
  // above.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FilesIn(dir), 2);

  // Backslash separators name the same file.
  std::string backslashed = real;
  // To the file system here a backslash is an ordinary character in a name, so the path has to be
  // translated before it can be opened.
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_EQ(TIniFile(backslashed).ReadString("S", "k", ""), "new");
}

TEST(FileHelpers, LoadWholeFileRefusesWhatItShouldNotRead) {
  std::string dir = MakeScratchDir("load-whole");
  // The start value shows that the output is emptied even when no file is found.
  std::string bytes = "x";
  EXPECT_EQ(LoadWholeFile(dir + "/none", 100, bytes), TFileLoadResult::Missing);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(LoadWholeFile(dir, 100, bytes), TFileLoadResult::Failed);
  WriteFileBytes(dir + "/f", std::string(101, 'a'));
  // The limit is inclusive: 101 bytes are refused at 100 and loaded at 101.
  EXPECT_EQ(LoadWholeFile(dir + "/f", 100, bytes), TFileLoadResult::Failed);
  EXPECT_EQ(LoadWholeFile(dir + "/f", 101, bytes), TFileLoadResult::Loaded);
  EXPECT_EQ(bytes.size(), 101u);
  // Opening a fifo for reading normally waits for a writer, and none comes here, so a plain open
  // would block the test.
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  EXPECT_EQ(LoadWholeFile(dir + "/fifo", 100, bytes), TFileLoadResult::Failed);  // no hang
}

TEST(IniFile, UpdatesBetweenBeginAndEndAreWrittenOnce) {
  std::string dir = MakeScratchDir("ini-batch");
  std::string path = dir + "/b.ini";
  testsupport::WriteFileBytes(path, "; kept\n[S]\nK=old\n");
  TIniFile ini(path);
  // Updates nest: after two calls to BeginUpdate the first EndUpdate must not write yet.
  ini.BeginUpdate();
  ini.BeginUpdate();
  ini.WriteString("S", "K", "new");
  ini.WriteInteger("T", "N", 5);
  ini.DeleteKey("S", "Missing");
  // Reads during an update see the pending values although the file still holds the old ones.
  EXPECT_EQ(ini.ReadString("S", "K", ""), "new");
  EXPECT_TRUE(ini.SectionExists("T"));
  ini.EndUpdate();
  EXPECT_EQ(ReadFileBytes(path), "; kept\n[S]\nK=old\n");  // the outer update is still open
  ini.EndUpdate();
  EXPECT_EQ(ReadFileBytes(path), "; kept\n[S]\nK=new\n[T]\nN=5\n");
  // Nothing changed: nothing written; a name that cannot be stored raises at once.
  ini.BeginUpdate();
  // Names are checked at the call and not at EndUpdate, so the refused write leaves nothing
  // pending.
  EXPECT_THROW(ini.WriteString("S", "a=b", "x"), EIniFileException);
  ini.EndUpdate();
  EXPECT_EQ(ReadFileBytes(path), "; kept\n[S]\nK=new\n[T]\nN=5\n");
  // A file in a folder that is gone raises at the end and writes nothing.
  TIniFile lost(dir + "/gone/c.ini");
  lost.BeginUpdate();
  lost.WriteString("S", "K", "v");
  EXPECT_THROW(lost.EndUpdate(), EIniFileException);
  // The value that could not be stored is dropped with the failed EndUpdate, so later reads do not
  // pretend it was saved.
  EXPECT_EQ(lost.ReadString("S", "K", "default"), "default");
}
