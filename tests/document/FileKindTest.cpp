/*
 * Feeds the file sniffer with small files built byte by byte and compares the kind and sub code it
 * reports. The helpers return strings that nest into one another, and a table pairs the resulting
 * bytes with the expected answer. The same table is then cut at many lengths to see that damaged
 * input still yields a known kind. The last tests build tiny PE and NE executables and count their
 * group icons, where -1 stands for a file that cannot be read as far as needed and 0 for none
 * found.
 */
#include "document/FileKind.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/TestSupport.h"

namespace {

using testsupport::MakeScratchDir;
using testsupport::WriteFileBytes;

// Takes ints so that values above 127 can be listed as they are, and appends one byte at a time,
// so zero bytes do not end the string.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Le16(int v) { return B({v & 0xFF, (v >> 8) & 0xFF}); }
std::string Le32(uint32_t v) {
  return B({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24)});
}
std::string Be32(uint32_t v) {
  return B({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
            static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
}
// s padded with zero bytes to n bytes.
std::string Pad(std::string s, size_t n) {
  // Grows but never cuts: a string of n bytes or more comes back unchanged.
  if (s.size() < n) s.resize(n, '\0');
  return s;
}
// s written at offset `at` of a zero block of n bytes.
std::string Put(std::string block, size_t at, const std::string& s) {
  // Enlarges the block if s would run past its end, so callers need no exact block size.
  if (block.size() < at + s.size()) block.resize(at + s.size(), '\0');
  block.replace(at, s.size(), s);
  return block;
}

constexpr int64_t MiB = 1048576;

// One file to sniff and its expected answer. The name is also the file name on disk, so it must
// not contain a slash. A size of 0 leaves the file at the length of its bytes.
struct Fixture {
  const char* name;
  std::string bytes;
  int64_t size;  // the file is extended (sparse) to this size when larger than the bytes
  int kind;
  int sub;
};

// Start marker plus an APP0 segment. Its length 0x10 counts the two length bytes as well, so 14
// bytes of content follow and the next marker comes at byte 20.
std::string JpegHead() { return B({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}) + Pad("JFIF", 14); }
// A frame header for a 16 x 16 image with 8-bit samples. The component count is the last of the
// ten listed bytes and comes back as the sub code; 4 makes the kind fkJpegCmyk.
std::string Sof(int marker, int components) {
  return B({0xFF, marker, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, components}) +
         std::string(15, '\x01');
}

// A resource fork whose map (at 512) repeats the header and optionally holds an icon tag.
std::string ResourceFork(bool withTag) {
  // Data starts at 256 and is 256 long, so it ends at the map offset 512. The map is 100 long and
  // ends at 612, which puts the tag at 560 inside it.
  std::string header = B({0, 0, 1, 0}) + Be32(512) + Be32(256) + Be32(100);
  std::string s = Put(Pad(header, 700), 512, header);
  if (withTag) s = Put(s, 560, "ICN#");
  return s;
}

std::string MacBinary() {
  std::string s = Pad(B({0, 0, 1, 0}) + Be32(400), 500);
  // Five words from byte 271 on, in the order 10, 11, 12, 14, 13. The last sits at 271 + 8 = 279,
  // which the fixture with the broken run overwrites.
  return Put(s, 271, Le16(10) + Le16(11) + Le16(12) + Le16(14) + Le16(13));
}

std::string TgaHeader(int type, int depth) {
  // The image type is byte 2 and the depth byte 16 of the 18-byte header. The 12 bytes behind it
  // matter, as a fixture of exactly 18 bytes is expected to be unknown.
  std::string h = Pad(B({0, 0, type}), 18);
  h[16] = static_cast<char>(depth);
  return h + std::string(12, '\x7F');
}

std::vector<Fixture> Fixtures() {
  // One directory entry, so the image offset is 6 + 16 = 22. The size 1128 is 40 + 16 * 16 * 4 +
  // 16 * 4 for header, colour and mask rows.
  const std::string ico = B({0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}) + Le32(1128) + Le32(22);
  const std::string cur = B({0, 0, 2, 0, 1, 0, 32, 32, 0, 0, 1, 0, 1, 0}) + Le32(308) + Le32(22);
  const std::string mz = Put(Pad("MZ", 64), 60, Le16(0x80));
  // The RIFF length leaves out the first 8 bytes, so 92 belongs to a file of 100. A file of 96 is
  // accepted as well, one of 99 is not.
  const std::string riffAcon = "RIFF" + Le32(92) + "ACON";
  // Several limits are tested from both sides: 52428800 bytes still pass as a JPEG, one byte more
  // gives fkTooBig, with the sub code 3 still reported. Patterns also overlap: the bytes 0, 0, 1,
  // 0 open an icon, a TGA, a resource fork and a MacBinary fixture alike, so a change to one rule
  // can move files of another kind.
  return {
      {"four bytes", "abcd", 0, fkUnknown, 0},
      {"ico", Pad(ico, 60), 0, fkIcon, 1},
      {"cur", Pad(cur, 60), 0, fkIcon, 2},
      {"ico with count 0", Pad(B({0, 0, 1, 0, 0, 0}), 40), 0, fkUnknown, 0},
      // With a colour-map type below 2 and image type 1 the TGA rules still apply.
      {"ico count 0 as tga", Put(Pad(B({0, 0, 1, 0, 0, 0}), 40), 16, B({8})), 0, fkTga, 0},
      {"tga", TgaHeader(2, 24), 0, fkTga, 0},
      {"tga of 18 bytes", Pad(B({0, 0, 2}), 16) + B({24, 0}), 0, fkUnknown, 0},
      {"tga bad depth", TgaHeader(2, 12), 0, fkUnknown, 0},
      {"tga rle", TgaHeader(10, 32), 0, fkTga, 0},
      {"res32", B({0, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}) + Pad("", 16), 0,
       fkRes32, 0},
      {"res32 bad", B({0, 0, 0, 0, 32, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFE, 0xFF, 0, 0}) + Pad("", 16),
       0, fkUnknown, 0},
      {"single image icon", Put(Pad(B({1, 0}), 60), 18, Le32(40)), 0, fkIcon, 4},
      {"single image icon too big", Put(Pad(B({1, 0}), 60), 18, Le32(40)), 52428801, fkTooBig, 4},
      {"single image icon at limit", Put(Pad(B({1, 0}), 60), 18, Le32(40)), 52428800, fkIcon, 4},
      {"exe pe", Put(Pad(mz, 0x100), 0x80, B({'P', 'E', 0, 0})), 0, fkExecutable, 2},
      {"exe ne", Put(Pad(mz, 0x100), 0x80, "NE"), 0, fkExecutable, 1},
      {"mz only", Pad(mz, 0x100), 0, fkUnknown, 0},
      {"mz short", B({'M', 'Z', 0x90, 0, 3}), 0, fkUnknown, 0},
      {"ani", Pad(riffAcon, 100), 0, fkAniCursor, 0},
      {"ani length + 4", Pad(riffAcon, 96), 0, fkAniCursor, 0},
      {"ani length mismatch", Pad(riffAcon, 99), 0, fkUnknown, 0},
      {"riff pal", Pad("RIFF" + Le32(24) + "PAL ", 32), 0, fkRiffPalette, 0},
      {"ani too big", "RIFF" + Le32(2 * MiB - 8) + "ACON", 2 * MiB, fkTooBig, 0},
      {"wave 100 KiB", "RIFF" + Le32(100 * 1024 - 8) + "WAVE", 100 * 1024, fkUnknown, 0},
      {"wave 2 MiB", "RIFF" + Le32(2 * MiB - 8) + "WAVE", 2 * MiB, fkTooBig, 0},
      {"jpeg", JpegHead() + Sof(0xC0, 3), 0, fkJpeg, 3},
      {"jpeg progressive grey", JpegHead() + Sof(0xC2, 1), 0, fkJpeg, 1},
      {"jpeg cmyk", JpegHead() + Sof(0xC0, 4), 0, fkJpegCmyk, 4},
      {"jpeg after restart markers",
       B({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD0, 0xFF, 0x01}) + Sof(0xC0, 3),
       0, fkJpeg, 3},
      {"jpeg truncated in header", JpegHead().substr(0, 12), 0, fkJpeg, -1},
      {"jpeg without frame", JpegHead() + B({0xFF, 0xD9}), 0, fkJpeg, -1},
      {"jpeg zero length", B({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x00, 0x00, 0x00}), 0, fkJpeg, -1},
      {"jpeg too big", JpegHead() + Sof(0xC0, 3), 52428801, fkTooBig, 3},
      {"jpeg at limit", JpegHead() + Sof(0xC0, 3), 52428800, fkJpeg, 3},
      {"jpeg other app", B({0xFF, 0xD8, 0xFF, 0xE2, 0, 4, 0, 0}) + Sof(0xC0, 3), 0, fkUnknown, 0},
      {"gif87a", Pad("GIF87a", 20), 0, fkGif, 0},
      {"gif nul", Pad(B({'G', 'I', 'F', 0}), 20), 0, fkGif, 0},
      {"bmp", Pad("BM", 60), 0, fkBmp, 0},
      {"png", Pad(B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), 40), 0, fkPng, 0},
      {"png bad signature", Pad(B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}), 40), 0,
       fkUnknown, 0},
      {"psd", Pad("8BPS" + B({0, 1}), 40), 0, fkPsd, 1},
      {"psb", Pad("8BPS" + B({0, 2}), 40), 0, fkUnknown, 2},
      {"icon collection", Pad("ICC0" + Le32(1) + "ICON", 40), 0, fkIconCollection, 0},
      {"icon collection v2", Pad("ICC0" + Le32(2) + "ICON", 40), 0, fkUnknown, 0},
      {"icon project", Pad(B({0xB7, 'I', 'C', 'P', 1}), 40), 0, fkIconProject, 1},
      {"icns", Put(Pad("icns" + Be32(200), 200), 8, "is32"), 0, fkMacIcon, 0},
      {"icns without tag", Pad("icns" + Be32(200), 200), 0, fkTooBig, 0},
      {"icns too big", Put(Pad("icns", 200), 8, "ic08"), MiB + 1, fkTooBig, 0},
      {"icns at limit", Put(Pad("icns", 200), 8, "ic08"), MiB, fkMacIcon, 0},
      {"apple double", Put(Pad(B({0, 5, 0x16, 7}), 300), 250, "ICN#"), 0, fkMacIcon, 0},
      {"resource fork", ResourceFork(true), 0, fkMacIcon, 0},
      {"resource fork without tag", ResourceFork(false), 0, fkTooBig, 0},
      {"resource fork too big", ResourceFork(true), MiB + 1, fkTooBig, 0},
      {"macbinary", MacBinary(), 0, fkMacIcon, 0},
      {"macbinary broken run", Put(MacBinary(), 279, Le16(15)), 0, fkUnknown, 0},
      // An icon whose count and first entry make the fork map offset fall inside a big file.
      {"ico over 16 MiB", Pad(ico, 60), 17 * MiB, fkTooBig, 1},
      {"pcx", Pad(B({10, 5, 1, 8}), 200), 0, fkPcx, 0},
      {"pcx of 128 bytes", Pad(B({10, 5, 1, 8}), 128), 0, fkUnknown, 0},
      {"zip", Pad(B({'P', 'K', 3, 4}), 40), 0, fkArchive, 0},
      {"rar4", Pad(B({'R', 'a', 'r', '!', 0x1A, 7, 0}), 40), 0, fkRar4, 0},
      {"rar5", Pad(B({'R', 'a', 'r', '!', 0x1A, 7, 1, 0}), 40), 0, fkArchive, 0},
      {"tiff ii", Pad(B({'I', 'I', 42, 0}), 40), 0, fkTiff, 42},
      {"tiff mm", Pad(B({'M', 'M', 0, 42}), 40), 0, fkTiff, 42},
      {"tiff other", Pad(B({'I', 'I', 43, 0}), 40), 0, fkUnknown, 0},
      {"res16", Pad(B({0xFF, 2, 0, 'X'}), 40), 0, fkRes16, 0},
      {"res16 underscore", Pad(B({0xFF, 2, 0, '_'}), 40), 0, fkRes16, 0},
      {"res16 bad name", Pad(B({0xFF, 2, 0, '#'}), 40), 0, fkUnknown, 0},
      {"res16 of 20 bytes", Pad(B({0xFF, 2, 0, 'X'}), 20), 0, fkUnknown, 0},
      {"text", "hello, world\n", 0, fkUnknown, 0},
  };
}

std::string WriteFixture(const std::string& dir, const Fixture& f) {
  std::string path = dir + "/" + f.name;
  WriteFileBytes(path, f.bytes);
  // resize_file fills the added part with zeros, so a file of many MiB is tested without writing
  // that much.
  if (f.size > static_cast<int64_t>(f.bytes.size()))
    std::filesystem::resize_file(path, static_cast<uintmax_t>(f.size));
  return path;
}

TEST(FileKindTest, KindsAndSubCodes) {
  std::string dir = MakeScratchDir("kinds");
  for (const Fixture& f : Fixtures()) {
    std::string path = WriteFixture(dir, f);
    // No fixture expects -99, so an output left unset fails the comparison.
    int kind = -99, sub = -99;
    DetectFileKind(path, kind, sub);
    EXPECT_EQ(kind, f.kind) << f.name;
    EXPECT_EQ(sub, f.sub) << f.name;
    std::filesystem::remove(path);  // the sparse files take no room, but keep the folder small
  }
}

TEST(FileKindTest, MissingEmptyAndSpecialFiles) {
  std::string dir = MakeScratchDir("special");
  int kind = -1, sub = -1;
  DetectFileKind(dir + "/missing", kind, sub);
  EXPECT_EQ(kind, fkUnknown);
  EXPECT_EQ(sub, 0);

  WriteFileBytes(dir + "/empty", "");
  DetectFileKind(dir + "/empty", kind, sub);
  EXPECT_EQ(kind, fkEmpty);

  DetectFileKind(dir, kind, sub);
  EXPECT_EQ(kind, fkUnknown);

  // A FIFO is never opened, so the sniffer cannot block on it.
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  DetectFileKind(fifo, kind, sub);
  EXPECT_EQ(kind, fkCannotOpen);
  EXPECT_EQ(CountExeGroupIcons(fifo), -1);

  std::string locked = dir + "/locked";
  WriteFileBytes(locked, Pad("BM", 40));
  chmod(locked.c_str(), 0);
  if (geteuid() != 0) {  // root reads it anyway
    DetectFileKind(locked, kind, sub);
    EXPECT_EQ(kind, fkCannotOpen);
  }
}

TEST(FileKindTest, EveryTruncatedFixtureSniffsWithoutFault) {
  const std::set<int> documented = {0,  1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25};
  std::string dir = MakeScratchDir("truncated");
  std::string path = dir + "/f";
  for (const Fixture& f : Fixtures()) {
    const size_t n = f.bytes.size();
    // Goes byte by byte up to 32, then in steps of 29: 61, 90 and so on. The full length is
    // reached just when a step lands on it.
    for (size_t len = 0; len <= n; len += len < 32 ? 1 : 29) {
      WriteFileBytes(path, f.bytes.substr(0, len));
      int kind = -99, sub = -99;
      DetectFileKind(path, kind, sub);
      EXPECT_TRUE(documented.count(kind)) << f.name << " cut at " << len << " gave " << kind;
    }
  }
}

TEST(FileKindTest, ShortNames) {
  EXPECT_STREQ(FileKindName(fkIcon, 1), "ico");
  EXPECT_STREQ(FileKindName(fkIcon, 2), "cur");
  EXPECT_STREQ(FileKindName(fkBmp), "bmp");
  EXPECT_STREQ(FileKindName(fkJpegCmyk), "jpeg-cmyk");
  EXPECT_STREQ(FileKindName(3), "unknown");
  EXPECT_STREQ(FileKindName(99), "unknown");
}

// Builders of small executables.

std::string DosHeader(uint32_t newHeader) { return Put(Pad("MZ", 64), 60, Le32(newHeader)); }

struct ResourceDir {
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // id, offset from the resource base
};

std::string Directory(const ResourceDir& d) {
  // The number of id entries is the word at byte 14 of the 16-byte header; the zeros before it
  // include a count of 0 named entries. Entries take 8 bytes, and the high bit marks an offset
  // that leads to another directory.
  std::string s = Pad("", 14) + Le16(static_cast<int>(d.entries.size()));
  for (auto [id, offset] : d.entries) s += Le32(id) + Le32(0x80000000u | offset);
  return s;
}

// A PE32 file with one ".rsrc" section at file offset 0x200 holding `resources`.
std::string PeFile(const std::string& resources, int magic = 0x10B) {
  // The signature is at 0x40, the file header at 0x44 and, 20 bytes on, the optional header at
  // 0x58. In PE32 the resource entry of the data directories is at 96 + 2 * 8 = 112. The section
  // maps address 0x1000 to file offset 0x200, so the directory address leads to the given bytes.
  std::string s = DosHeader(0x40);
  s = Put(s, 0x40, B({'P', 'E', 0, 0}));
  s = Put(s, 0x44 + 2, Le16(1));        // one section
  s = Put(s, 0x44 + 16, Le16(224));     // optional header size
  const size_t opt = 0x58;
  s = Put(s, opt, Le16(magic));
  s = Put(s, opt + 112, Le32(0x1000));  // resource directory address
  const size_t section = opt + 224;
  s = Put(s, section, ".rsrc");
  s = Put(s, section + 12, Le32(0x1000));
  s = Put(s, section + 20, Le32(0x200));
  return Put(Pad(s, 0x200), 0x200, resources);
}

// Two group icons, the second in two languages, beside one plain icon.
std::string GroupIconResources() {
  // A directory takes 16 bytes plus 8 per entry, so the two group names at 0x20 end at 0x40, where
  // the languages of name 1 begin. One language for name 1 and two for name 2 make the expected
  // count of 3.
  std::string r;
  r += Directory({{{3, 0x100}, {14, 0x20}}});                 // root, 0x00 .. 0x20
  r = Put(r, 0x20, Directory({{{1, 0x40}, {2, 0x60}}}));     // group icon names
  r = Put(r, 0x40, Directory({{{1033, 0x200}}}));            // languages of name 1
  r = Put(r, 0x60, Directory({{{1033, 0x200}, {1031, 0x210}}}));
  r = Put(r, 0x100, Directory({{{1, 0x120}}}));
  return Pad(r, 0x220);
}

TEST(FileKindTest, PeGroupIconsCountNameLanguagePairs) {
  std::string dir = MakeScratchDir("pe");
  struct Case {
    const char* name;
    std::string bytes;
    int32_t count;
    bool has;
  };
  const std::string good = PeFile(GroupIconResources());
  std::string noIcons = PeFile(Directory({{{3, 0x100}}}) + Pad("", 0x100));
  std::string loop;  // a root of 8000 group-icon entries that all point back at the root
  {
    // A full walk would visit 8000 * 8000 pairs, so the count has to give up with -1, while
    // ExeHasGroupIcons can answer from the root alone.
    ResourceDir root;
    for (int i = 0; i < 8000; ++i) root.entries.push_back({14, 0});
    loop = PeFile(Directory(root));
  }
  // The cut at 0x28 keeps the root entry of type 14 but just 8 bytes of the name directory, so the
  // count is -1 although group icons are reported. The cut at 0x14 leaves even the first root
  // entry incomplete, and the answer is -1 and false.
  const Case cases[] = {
      {"good", good, 3, true},
      {"no group icons", noIcons, 0, false},
      {"pe32+", PeFile(GroupIconResources(), 0x20B), -1, false},
      {"cut in the name directory", good.substr(0, 0x200 + 0x28), -1, true},
      {"cut in the root", good.substr(0, 0x200 + 0x14), -1, false},
      {"cut in the section table", good.substr(0, 0x150), -1, false},
      {"no matching section", Put(good, 0x58 + 112, Le32(0x2000)), -1, false},
      {"header beyond the file", DosHeader(0x7FFFFFF0) + Pad("", 64), -1, false},
      {"not mz", Put(good, 0, "ZM"), -1, false},
      {"directories pointing back", loop, -1, true},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(CountExeGroupIcons(path), c.count) << c.name;
    EXPECT_EQ(ExeHasGroupIcons(path), c.has) << c.name;
  }
  int kind = 0, sub = 0;
  DetectFileKind(dir + "/good", kind, sub);
  EXPECT_EQ(kind, fkExecutable);
  EXPECT_EQ(sub, 2);
}

TEST(FileKindTest, NeGroupIconsFromTheTypeTable) {
  std::string dir = MakeScratchDir("ne");
  auto ne = [](const std::string& table) {
    std::string s = Put(DosHeader(0x40), 0x40, "NE");
    // The word at byte 36 of the NE header counts from that header: 0x40 + 64 = 0x80. The table
    // opens with the alignment shift, here 4, before its type entries.
    s = Put(s, 0x40 + 36, Le16(64));  // resource table at 0x80
    return Put(Pad(s, 0x80), 0x80, Le16(4) + table);
  };
  // A type entry takes 8 bytes and is followed by 12 bytes per resource, which the reader must
  // skip to reach the next type; id 0 ends the table. The high bit marks a numeric id, so 0x800E
  // is type 14.
  auto type = [](int id, int count) { return Le16(id) + Le16(count) + Pad("", 4); };
  struct Case {
    const char* name;
    std::string bytes;
    int32_t count;
    bool has;
  };
  // Two icon resources fill 2 * 12 = 24 bytes before the group entry. A count of 60000 would jump
  // 720000 bytes ahead, past the end, so the group entry behind it is not reached and the result
  // is 0.
  const Case cases[] = {
      {"icons then groups", ne(type(0x8003, 2) + Pad("", 24) + type(0x800E, 5) + type(0, 0)), 5,
       true},
      {"no groups", ne(type(0x8003, 1) + Pad("", 12) + type(0, 0)), 0, false},
      {"count past the end", ne(type(0x8003, 60000) + Pad("", 24) + type(0x800E, 5)), 0, false},
      {"table cut", ne(type(0x8003, 1)), 0, false},
      {"header cut", Put(DosHeader(0x40), 0x40, "NE"), -1, false},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name;
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(CountExeGroupIcons(path), c.count) << c.name;
    EXPECT_EQ(ExeHasGroupIcons(path), c.has) << c.name;
  }
}

}  // namespace
