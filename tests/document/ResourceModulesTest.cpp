// PE and NE modules, the resource framework and graphics, RES and component resource files,
// checked against fixtures made by the mingw binutils, icotool and wrestool.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/AnimatedCursor.h"
#include "document/FileLoaders.h"
#include "document/IconLibrary.h"
#include "document/PEModule.h"
#include "document/ResFile.h"
#include "document/ResourceGraphics.h"
#include "document/ResourceModule.h"
#include "document/iconproject.h"
#include "platform/FileMapping.h"
#include "platform/Filer.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "tests/common/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// Runs the command through the shell and returns its standard output. Error output is discarded
// and the exit status is not looked at, so a command that fails silently looks like one that
// printed nothing.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The shell prints where a tool is, and nothing when it is missing. Tests use the answer to skip
// the outside cross-checks, so they still run on a machine without the tools, with fewer
// comparisons.
bool HaveTool(const std::string& tool) { return !Shell("command -v " + tool).empty(); }

std::vector<uint8_t> FileBytes(const std::string& path) {
  const std::string bytes = testsupport::ReadFileBytes(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// "type/name" of each resource, in module order.
std::vector<std::string> Listing(const TResourceModule& module) {
  std::vector<std::string> list;
  for (int i = 0; i < module.GetResourceCount(); ++i)
    list.push_back(module.GetResourceDetails(i)->ResourceType + "/" +
                   module.GetResourceDetails(i)->ResourceName);
  return list;
}

// The same from wrestool -l.
std::vector<std::string> WrestoolListing(const std::string& file) {
  // Picks the --type= and --name= fields out of the text; both end at a space, and 7 is the length
  // of either marker. A name containing a space would be cut short here.
  std::vector<std::string> list;
  const std::string out = Shell("wrestool -l '" + file + "'");
  size_t at = 0;
  while ((at = out.find("--type=", at)) != std::string::npos) {
    const size_t typeEnd = out.find(' ', at);
    const size_t name = out.find("--name=", typeEnd) + 7;
    const size_t nameEnd = out.find(' ', name);
    std::string n = out.substr(name, nameEnd - name);
    // Text names arrive quoted, numbers do not. Dropping the quotes matches Listing but loses the
    // difference between text and number, which the tests check through NameIsText.
    if (!n.empty() && n.front() == '\'') n = n.substr(1, n.size() - 2);
    list.push_back(out.substr(at + 7, typeEnd - at - 7) + "/" + n);
    at = nameEnd;
  }
  return list;
}

// The images' bytes of an icon file as icotool wrote them.
std::vector<std::vector<uint8_t>> IconData(const std::string& file) {
  TAdvancedIcon icon;
  EXPECT_TRUE(icon.LoadFromFile(file)) << file;
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < icon.Images.Count(); ++i) data.push_back(icon.Images[i]->Data);
  return data;
}

std::vector<std::vector<uint8_t>> ImagesOf(const TAdvancedIcon& icon) {
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < icon.Images.Count(); ++i) data.push_back(icon.Images[i]->Data);
  return data;
}

TPEResourceModule& LoadPE(TPEResourceModule& module, const std::vector<uint8_t>& bytes) {
  TCustomMemoryStream s;
  s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  module.LoadFromStream(s);
  return module;
}

// An empty result means the module loaded. Only EPEException is caught, so another exception type
// escapes and fails the test.
std::string PEError(const std::vector<uint8_t>& bytes) {
  try {
    TPEResourceModule module;
    LoadPE(module, bytes);
  } catch (const EPEException& e) {
    return e.Message;
  }
  return "";
}

// The offset of the PE signature and of the resource section's table entry of a fixture.
size_t PeOffset(const std::vector<uint8_t>& b) { return GetLE32(b.data() + 60); }

class ResourceModulesTest : public ::testing::Test {
protected:
  void SetUp() override { dir = testsupport::MakeScratchDir("resources"); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

}  // namespace

TEST_F(ResourceModulesTest, PeResourcesMatchWrestoolAndTheIconsPutIn) {
  for (const char* name : {"icons.dll", "icons.exe"}) {
    const std::string file = kFixtures + name;
    TPEResourceModule module;
    module.LoadFromFile(file);
    // The types are 1 cursor image, 3 icon image, 12 cursor group and 14 icon group. Within a type
    // text names precede numbers, so MAINICON stands before 7. The indices used below count in
    // this list.
    const std::vector<std::string> expected = {"1/1",       "3/1",  "3/2", "3/3",
                                               "12/POINTER", "14/MAINICON", "14/7"};
    EXPECT_EQ(Listing(module), expected) << name;
    if (HaveTool("wrestool")) {
      EXPECT_EQ(WrestoolListing(file), expected) << name;
    }
    EXPECT_EQ(module.GetResourceDetails(4)->NameIsText, 1);
    EXPECT_EQ(module.GetResourceDetails(6)->NameIsText, 0);
    EXPECT_EQ(module.GetResourceDetails(0)->ResourceLanguage, 1033);
    EXPECT_STREQ(module.GetResourceDetails(5)->ClassName(), "TIconGroupResourceDetails");
    EXPECT_STREQ(module.GetResourceDetails(0)->ClassName(), "TCursorResourceDetails");
    auto* cursor = dynamic_cast<TGraphicsResourceDetails*>(module.GetResourceDetails(0));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetWidth(), 16);
    EXPECT_EQ(cursor->GetHeight(), 16);

    TAdvancedIcon main, seven, pointer;
    ASSERT_TRUE(main.LoadFromPEResource(module, "MAINICON"));
    ASSERT_TRUE(seven.LoadFromPEResource(module, "7"));
    ASSERT_TRUE(pointer.LoadCursorGroup(module, "POINTER"));
    // This is tried on an icon that is already loaded: the comparison with two.ico just below
    // shows that a failed lookup leaves the earlier images in place.
    EXPECT_FALSE(main.LoadFromPEResource(module, "NOSUCH"));
    EXPECT_EQ(ImagesOf(main), IconData(kFixtures + "two.ico"));
    EXPECT_EQ(ImagesOf(seven), IconData(kFixtures + "one.ico"));
    TAdvancedIcon arrow;
    ASSERT_TRUE(arrow.LoadCursorFromFile(kFixtures + "arrow.cur"));
    ASSERT_EQ(pointer.Images.Count(), 1);
    // A cursor resource stores the hot spot in front of the image, a .cur file keeps it in the
    // directory. Equal data means those four bytes were taken off and turned into the HotSpot
    // fields.
    EXPECT_EQ(pointer.Images[0]->Data, arrow.Images[0]->Data);
    EXPECT_EQ(pointer.Images[0]->HotSpotX, 3);
    EXPECT_EQ(pointer.Images[0]->HotSpotY, 5);

    // The library reads group icons only, under their names, in resource order.
    TIconLibrary library;
    library.LoadFromFile(file);
    EXPECT_TRUE(library.IsLibrary);
    EXPECT_TRUE(library.IsPE);
    ASSERT_EQ(library.Icons.Count(), 2);
    EXPECT_EQ(library.Icons[0], "MAINICON");
    EXPECT_EQ(library.Icons[1], "7");
    EXPECT_EQ(ImagesOf(*library.GetIcon(1)), IconData(kFixtures + "one.ico"));
    EXPECT_EQ(ExtractLibraryIcon(file, 2, 32, 32), 0);
    const HICON handle = ExtractLibraryIcon(file, 0, 32, 32);
    EXPECT_NE(handle, 0);
    DestroyIcon(handle);
  }
}

TEST_F(ResourceModulesTest, DamagedPeHeadersGiveTheirMessages) {
  const std::vector<uint8_t> dll = FileBytes(kFixtures + "icons.dll");
  // The PE signature is followed by the COFF header 4 bytes on and the optional header 24 bytes
  // on. The patch offsets below build on that: 6 is the section count, 20 the optional header's
  // size, 24 its magic number.
  const size_t pe = PeOffset(dll);
  // Each call patches a fresh copy, so damage does not add up. The copy is not range-checked: the
  // patch has to lie within the file.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> copy = dll;
    std::memcpy(copy.data() + at, bytes.data(), bytes.size());
    return copy;
  };
  EXPECT_EQ(PEError(patched(0, {'Z', 'M'})), SInvalidDOSSignature);
  EXPECT_EQ(PEError(patched(pe, {'P', 'X'})), SInvalidCOFFSignature);
  // The offset becomes 0x7FFFFFF0, positive but far past the end. Adding the 24 bytes that lead to
  // the optional header would exceed the largest signed 32-bit value, so a bounds check must not
  // depend on that sum.
  EXPECT_EQ(PEError(patched(60, {0xF0, 0xFF, 0xFF, 0x7F})), SInvalidCOFFSignature);
  EXPECT_EQ(PEError(patched(pe + 24, {0x0B, 0x02})), SInvalidWindowsImage);  // PE32+
  EXPECT_EQ(PEError(patched(pe + 20, {0x10, 0x00})), SInvalidWindowsImage);  // optional size
  EXPECT_EQ(PEError(patched(pe + 6, {0xFF, 0xFF})), SInvalidWindowsImage);   // section count
  EXPECT_EQ(PEError(std::vector<uint8_t>(dll.begin(), dll.begin() + 100)), SInvalidCOFFSignature);

  // A file that is not a valid image loads from a file as a module without resources.
  testsupport::WriteFileBytes(Path("bad.dll"), "MZ but nothing else");
  TPEResourceModule module;
  // LoadFromStream raises for bad headers, as the cases above show, but LoadFromFile leaves an
  // empty module, for a missing file as well. A caller gets no exception to tell it of the
  // failure.
  module.LoadFromFile(Path("bad.dll"));
  EXPECT_EQ(module.GetResourceCount(), 0);
  module.LoadFromFile(Path("missing.dll"));
  EXPECT_EQ(module.GetResourceCount(), 0);
}

TEST_F(ResourceModulesTest, ResourceTreeLoopsSharedTablesAndShortDataAreHandled) {
  const std::vector<uint8_t> dll = FileBytes(kFixtures + "icons.dll");
  TPEResourceModule good;
  LoadPE(good, dll);
  const TImageSection& rsrc = *good.GetSection(good.SectionOfDirectory(2));
  const size_t raw = rsrc.SectionHeader.PointerToRawData;
  // The root's first entry (type 1) points back to the root table: a loop.
  std::vector<uint8_t> loop = dll;
  // A table header takes 16 bytes and an entry 8, with the target in the entry's second half. The
  // high bit marks a subtable and the rest is an offset from the section start, so 0x80000000
  // leads to offset 0, the root.
  PutLE32(loop.data() + raw + 16 + 4, 0x80000000u);
  EXPECT_EQ(PEError(loop), SInvalidWindowsImage);
  // Two type entries sharing one name table.
  std::vector<uint8_t> shared = dll;
  // 16 + 12 is the target field of the second entry. With the first entry's value there is no
  // loop, but one table is reached twice, and the load has to refuse that too.
  PutLE32(shared.data() + raw + 16 + 12, GetLE32(dll.data() + raw + 16 + 4));
  EXPECT_EQ(PEError(shared), SInvalidWindowsImage);
  // A named language entry.
  std::vector<uint8_t> named = dll;
  const uint32_t typeTable = GetLE32(dll.data() + raw + 20) & 0x7FFFFFFF;
  const uint32_t nameTable = GetLE32(dll.data() + raw + typeTable + 16 + 4) & 0x7FFFFFFF;
  // Bytes 12 and 14 of a table header count the named and the numbered entries, named ones first.
  // Setting them to 1 and 0 makes the first language entry count as a name.
  PutLE16(named.data() + raw + nameTable + 12, 1);
  PutLE16(named.data() + raw + nameTable + 14, 0);
  EXPECT_EQ(PEError(named), SNonIntegerLanguage);
  // Data that runs past the section is cut to the bytes there are.
  const uint32_t langTable = nameTable;
  // At the language level the target has no high bit: it is the offset of a data entry, which
  // starts with the data's address and then its size. The size is what gets overwritten below.
  const uint32_t entry = GetLE32(dll.data() + raw + langTable + 16 + 4);
  std::vector<uint8_t> longer = dll;
  PutLE32(longer.data() + raw + entry + 4, 0x7FFFFFF0);
  TPEResourceModule cut;
  LoadPE(cut, longer);
  const TResourceDetails& first = *cut.GetResourceDetails(0);
  const uint32_t address = GetLE32(dll.data() + raw + entry);
  // The address is relative to the image base, so taking off the section's virtual address gives
  // the data's offset in RawData. The expected size is what remains from there to the end.
  EXPECT_EQ(first.Size(), static_cast<int64_t>(rsrc.RawData.size()) -
                              (address - rsrc.SectionHeader.VirtualAddress));
  // A resource directory address that starts no section gives no resources.
  std::vector<uint8_t> moved = dll;
  // 24 bytes of signature and COFF header, 96 bytes of PE32 optional header and two directory
  // entries of 8 bytes lie ahead of the third entry, the one for resources.
  const size_t directory = PeOffset(dll) + 24 + 96 + 16;
  PutLE32(moved.data() + directory, GetLE32(dll.data() + directory) + 4);
  TPEResourceModule none;
  LoadPE(none, moved);
  EXPECT_EQ(none.GetResourceCount(), 0);
}

TEST_F(ResourceModulesTest, PeWriterKeepsTheLayoutAndGrowsOnlyALastResourceSection) {
  TPEResourceModule module;
  module.LoadFromFile(kFixtures + "icons.dll");
  std::vector<std::pair<uint32_t, uint32_t>> layout;
  for (int i = 0; i < module.SectionCount(); ++i)
    layout.emplace_back(module.GetSection(i)->SectionHeader.VirtualAddress,
                        module.GetSection(i)->SectionHeader.PointerToRawData);
  // A bigger icon 7 (the images of two.ico and one.ico) and a group of a new name.
  TAdvancedIcon both;
  both.LoadFromFile(kFixtures + "two.ico");
  TAdvancedIcon one;
  one.LoadFromFile(kFixtures + "one.ico");
  both.Images.TakeAll(&one);
  TMemoryStream big;
  // The new data starts with the old image, so its header stays valid, and grows by 20 x 1000 =
  // 20,000 bytes. Each of those writes reads 1000 bytes of the third image, whose data must be at
  // least that long.
  big.WriteBuffer(module.FindResource("3", "3")->Bytes(), module.FindResource("3", "3")->Size());
  for (int i = 0; i < 20; ++i) big.WriteBuffer(both.Images[2]->Data.data(), 1000);
  big.SetPosition(0);
  module.FindResource("3", "3")->ChangeData(big);
  module.FindResource("14", "7")->SetResourceName("123");
  // The flag has to follow the renaming here, because the resource is looked up under its new
  // name. It marks the digits as a string rather than the id 123.
  module.FindResource("14", "123")->NameIsText = 1;
  module.SaveToFile(Path("out.dll"));

  TPEResourceModule again;
  again.LoadFromFile(Path("out.dll"));
  ASSERT_EQ(again.SectionCount(), static_cast<int>(layout.size()));
  for (int i = 0; i < again.SectionCount(); ++i) {
    // One resource is 20,000 bytes longer, yet no section may start elsewhere: the resource
    // section is the last and can extend without moving another.
    EXPECT_EQ(again.GetSection(i)->SectionHeader.VirtualAddress, layout[i].first);
    EXPECT_EQ(again.GetSection(i)->SectionHeader.PointerToRawData, layout[i].second);
  }
  ASSERT_NE(again.FindResource("14", "123"), nullptr);
  EXPECT_EQ(again.FindResource("14", "123")->NameIsText, 1);  // a string of digits stays one
  EXPECT_EQ(again.FindResource("3", "3")->Size(), big.Size());
  EXPECT_EQ(std::memcmp(again.FindResource("3", "3")->Bytes(), big.Memory(), big.Size()), 0);
  TAdvancedIcon main;
  ASSERT_TRUE(main.LoadFromPEResource(again, "MAINICON"));
  EXPECT_EQ(ImagesOf(main), IconData(kFixtures + "two.ico"));
  const uint32_t stored = again.OptionalU32(64);
  const std::vector<uint8_t> written = FileBytes(Path("out.dll"));
  // The checksum field lies 64 bytes into the optional header. Its file position is passed along
  // because a checksum cannot include itself, and the sum is taken over the file as finally
  // written.
  EXPECT_EQ(stored, PEChecksum(written.data(), written.size(), PeOffset(written) + 24 + 64));
  if (HaveTool("i686-w64-mingw32-objdump")) {
    const std::string headers = Shell("i686-w64-mingw32-objdump -h '" + Path("out.dll") + "'");
    EXPECT_NE(headers.find("file format pei-i386"), std::string::npos) << headers;
    EXPECT_NE(headers.find(".rsrc"), std::string::npos) << headers;
    const std::string all = Shell("i686-w64-mingw32-objdump -p '" + Path("out.dll") + "'");
    EXPECT_NE(all.find("Resource Directory"), std::string::npos) << all;
  }
  if (HaveTool("wrestool")) {
    EXPECT_EQ(WrestoolListing(Path("out.dll")), Listing(again));
  }

  // A section that is not last cannot grow.
  TPEResourceModule other;
  other.LoadFromFile(kFixtures + "icons.dll");
  // Other sections follow this one, so the save has to raise rather than shift them to make room.
  other.GetSection(0)->RawData.resize(0x2000);
  TMemoryStream sink;
  EXPECT_THROW(other.SaveToStream(sink), EPEException);
}

TEST_F(ResourceModulesTest, GroupsNamingOneImageManyTimesDoNotMultiplyIt) {
  TResModule module;
  TAdvancedIcon two;
  two.LoadFromFile(kFixtures + "two.ico");
  AddIconToResModule(module, two, "G", false, 0);
  TMemoryStream group;
  group.WriteU16(0);
  group.WriteU16(1);
  group.WriteU16(4000);
  for (int i = 0; i < 4000; ++i) {
    // A group entry is 12 bytes describing the image and a 16-bit resource id. The 12 are copied
    // from the group's first entry and the id is 1, so 6 + 4000 x 14 = 56,006 bytes name one image
    // 4000 times.
    group.WriteBuffer(module.FindResource("14", "G")->Bytes() + 6, 12);
    group.WriteU16(1);
  }
  group.SetPosition(0);
  module.FindResource("14", "G")->ChangeData(group);
  TAdvancedIcon icon;
  ASSERT_TRUE(icon.LoadFromPEResource(module, "G"));
  EXPECT_GT(icon.Images.Count(), 1);
  // The bounds fix no exact number: some repeats are accepted, but a small group must not expand
  // into thousands of copies of the image data.
  EXPECT_LT(icon.Images.Count(), 400);
}

TEST_F(ResourceModulesTest, DetailsRegistryNamesSortingAndUniqueNames) {
  // Text that is not a decimal number within 16 bits gives -1. Leading zeros are dropped, so
  // "0012" and "12" share an id, and the name cannot be rebuilt from the number.
  EXPECT_EQ(ResourceNameToId("0012"), 12);
  EXPECT_EQ(ResourceNameToId(""), -1);
  EXPECT_EQ(ResourceNameToId("12a"), -1);
  EXPECT_EQ(ResourceNameToId("70000"), -1);

  TResModule module;
  for (const auto& [type, name] : std::vector<std::pair<std::string, std::string>>{
           {"14", "1"}, {"2", "B"}, {"zed", "1"}, {"1", "7"}, {"Alpha", "x"}, {"1", "ICON"},
           {"1", "1"}})
    module.AddResource(CreateResourceDetails(&module, 0, nullptr, 0, type, name));
  // Type 1 holds 7, ICON and 1. The answer 8 is one above the highest number, not the free 2, and
  // the text name does not count. Type 99 has no resources and starts at 1.
  EXPECT_EQ(module.GetUniqueResourceName("1"), "8");
  EXPECT_EQ(module.GetUniqueResourceName("99"), "1");
  module.SortResources();
  // Text types come first, then numeric ones by value, so 2 precedes 14. The same rule inside type
  // 1 puts ICON before 1 and 7.
  const std::vector<std::string> sorted = {"Alpha/x", "zed/1", "1/ICON", "1/1",
                                           "1/7",     "2/B",   "14/1"};
  EXPECT_EQ(Listing(module), sorted);
  EXPECT_STREQ(module.FindResource("2", "B")->ClassName(), "TBitmapResourceDetails");

  // Raw data holding a BMP file: no class claims it as raw data, the data probe finds it.
  const std::string bmp("BM\x3e\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);
  // The 18 bytes are a BMP file header of 14 and the size field of the DIB header, 0x28 = 40. In
  // the next case "BM" alone is too little for the probe, and the plain class is used.
  auto dib = CreateResourceDetails(&module, 0, reinterpret_cast<const uint8_t*>(bmp.data()),
                                   static_cast<int64_t>(bmp.size()), "10", "X");
  EXPECT_STREQ(dib->ClassName(), "TDIBResourceDetails");
  auto plain = CreateResourceDetails(&module, 0, reinterpret_cast<const uint8_t*>("BM"), 2, "10", "Y");
  EXPECT_STREQ(plain->ClassName(), "TResourceDetails");
  TMemoryStream sink;
  TResourceList list;
  EXPECT_THROW(list.SaveToStream(sink), Exception);
}

TEST_F(ResourceModulesTest, DeletingImagesAndGroupsKeepsThemInStep) {
  TResModule module;
  // Creating a group also creates its first image, here named 1, and places both in the module, so
  // nothing is added by hand.
  auto* group = TResourceDetails::CreateNew(IconGroupResourceClass, &module, 0, "G");
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"14/G", "3/1"}));
  auto* image = dynamic_cast<TIconResourceDetails*>(module.FindResource("3", "1"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 32);
  EXPECT_EQ(image->GetHeight(), 32);
  EXPECT_EQ(image->GetPixelFormat(), pf4bit);
  // A second image in the same group.
  TResourceDetails::CreateNew(IconResourceClass, &module, 0, "2");
  TMemoryStream data;
  // The group so far is a 6-byte header and one 14-byte entry. Appending the entry's first 12
  // bytes and the id 2 makes a second entry, 34 bytes in total.
  data.WriteBuffer(group->Bytes(), group->Size());
  data.WriteBuffer(group->Bytes() + 6, 12);
  data.WriteU16(2);
  // The copied header still says one entry; without this the second would not be counted.
  PutLE16(data.Memory() + 4, 2);
  data.SetPosition(0);
  group->ChangeData(data);
  module.DeleteResource(module.IndexOfResource(module.FindResource("3", "1")));
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"14/G", "3/2"}));
  auto* g = dynamic_cast<TIconCursorGroupResourceDetails*>(module.FindResource("14", "G"));
  ASSERT_EQ(g->EntryCount(), 1);
  EXPECT_EQ(g->EntryId(0), 2);
  module.DeleteResource(module.IndexOfResource(module.FindResource("3", "2")));
  EXPECT_EQ(module.GetResourceCount(), 0);  // the last image took its group along

  TResourceDetails::CreateNew(CursorGroupResourceClass, &module, 0, "C");
  TResourceDetails::CreateNew(IconGroupResourceClass, &module, 0, "I");
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"12/C", "1/1", "14/I", "3/1"}));
  // The link works from this side too: a group takes its images along. The icon image is also
  // named 1 but has another type, so it must survive.
  module.DeleteResource(module.IndexOfResource(module.FindResource("12", "C")));
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"14/I", "3/1"}));
}

TEST_F(ResourceModulesTest, ResFilesReadAndWriteBackAsWindresMadeThem) {
  const std::string file = kFixtures + "icons.res";
  TResModule module;
  module.LoadFromFile(file);
  EXPECT_EQ(module.NoNullEntry, 0);
  EXPECT_EQ(Listing(module), (std::vector<std::string>{"1/1", "3/1", "3/2", "3/3", "12/POINTER",
                                                       "14/MAINICON", "14/7"}));
  EXPECT_EQ(module.GetResourceDetails(1)->MemoryFlags, 0x1010);
  EXPECT_EQ(module.GetResourceDetails(1)->ResourceLanguage, 1033);
  module.SaveToFile(Path("same.res"));
  EXPECT_EQ(FileBytes(Path("same.res")), FileBytes(file));

  // Without the null entry, and with names that only look like numbers.
  module.FindResource("14", "7")->SetResourceName("0012");
  // "0012" is not the plain form of a number and is expected to be written as a string with no
  // flag set here. "123" could equally be an id, so NameIsText has to say that it is text.
  module.FindResource("14", "MAINICON")->SetResourceName("123");
  module.FindResource("14", "123")->NameIsText = 1;
  module.SaveToFile(Path("names.res"));
  if (HaveTool("i686-w64-mingw32-windres")) {
    const std::string rc =
        Shell("i686-w64-mingw32-windres -J res -O rc -i '" + Path("names.res") + "'");
    EXPECT_NE(rc.find("\"0012\" 14"), std::string::npos) << rc;
    EXPECT_NE(rc.find("\"123\" 14"), std::string::npos) << rc;
  }
  module.NoNullEntry = 1;
  module.SaveToFile(Path("changed.res"));
  TResModule again;
  again.LoadFromFile(Path("changed.res"));
  EXPECT_EQ(again.NoNullEntry, 1);
  EXPECT_EQ(FileBytes(Path("changed.res"))[4], 0x20);  // the first entry is a resource
  ASSERT_NE(again.FindResource("14", "0012"), nullptr);
  ASSERT_NE(again.FindResource("14", "123"), nullptr);
  EXPECT_EQ(again.FindResource("14", "123")->NameIsText, 1);

  // Damaged entries raise; nothing loops.
  std::vector<uint8_t> bytes = FileBytes(file);
  // The empty first entry takes 32 bytes, so 32 and 36 are the data size and header size of the
  // first real one. A header of 8 is too small; the other values lie near 2^32, where 32-bit sums
  // wrap: 0xFFFFFFEB + 32 gives 11.
  for (const auto& [at, value] : std::vector<std::pair<size_t, uint32_t>>{
           {36, 8}, {36, 0xFFFFFFF0}, {32, 0xFFFFFFF0}, {32, 0xFFFFFFFF - 20}}) {
    std::vector<uint8_t> bad = bytes;
    PutLE32(bad.data() + at, value);
    TCustomMemoryStream s;
    s.SetPointer(bad.data(), static_cast<int64_t>(bad.size()));
    TResModule broken;
    EXPECT_THROW(broken.LoadFromStream(s), EReadError) << at << " " << value;
  }
}

TEST_F(ResourceModulesTest, ComponentResourceFilesBecomeLibraryIcons) {
  // Two icon images followed by their group, then a bitmap named TMYBUTTON.
  TResModule module;
  TAdvancedIcon two;
  two.LoadFromFile(kFixtures + "two.ico");
  AddIconToResModule(module, two, "MYICON", false, 0);
  // The 16-bit entry opens with 3 bytes for the type, 10 for "TMYBUTTON" with its closing zero,
  // and 6 for flags and size. The bitmap data starts at byte 19.
  const std::string dib = testsupport::ReadFileBytes(kFixtures + "button16.res").substr(3 + 10 + 6);
  module.AddResource(CreateResourceDetails(&module, 0, reinterpret_cast<const uint8_t*>(dib.data()),
                                           static_cast<int64_t>(dib.size()), "2", "TMYBUTTON"));
  module.SaveToFile(Path("component.res"));
  TIconLibrary library;
  LoadResourceFileIntoLibrary(Path("component.res"), library);
  ASSERT_EQ(library.Icons.Count(), 2);
  EXPECT_EQ(library.Icons[0], "MYICON");
  EXPECT_EQ(ImagesOf(*library.GetIcon(0)), IconData(kFixtures + "two.ico"));
  EXPECT_EQ(library.Icons[1], "TMYBUTTON");
  ASSERT_EQ(library.GetIcon(1)->Images.Count(), 1);
  EXPECT_EQ(library.GetIcon(1)->Images[0]->GetWidth(), 5);

  // The windres file: every image before the first group goes to that group.
  TAdvancedIcon all;
  // The 4 images are one cursor image and three icon images, which stand ahead of POINTER, the
  // first group.
  LoadResourceFileIntoIcon(kFixtures + "icons.res", all);
  EXPECT_EQ(all.Images.Count(), 4);

  // The 16-bit form: the first bitmap, its bits padded when cut short.
  TIconLibrary old;
  LoadResourceFileIntoLibrary(kFixtures + "button16.res", old);
  ASSERT_EQ(old.Icons.Count(), 1);
  EXPECT_EQ(old.Icons[0], "TMYBUTTON");
  std::string shortBits = testsupport::ReadFileBytes(kFixtures + "button16.res");
  // Six bytes of pixel data are cut off, yet the image must still load with its full height of 3.
  shortBits.resize(shortBits.size() - 6);
  testsupport::WriteFileBytes(Path("short16.res"), shortBits);
  TIconLibrary padded;
  LoadResourceFileIntoLibrary(Path("short16.res"), padded);
  ASSERT_EQ(padded.Icons.Count(), 1);
  EXPECT_EQ(padded.GetIcon(0)->Images[0]->GetHeight(), 3);

  // Bad 16-bit headers raise their messages.
  const std::string base = testsupport::ReadFileBytes(kFixtures + "button16.res");
  const size_t info = 3 + 10 + 6;
  // The offsets are fields of the bitmap info header at byte 19: size at 0, planes at 12, bit
  // count at 14, compression at 16. Size and compression are 32-bit fields of which the loop
  // changes the low half. Compression 1 is RLE8, which requires 8 bits a pixel.
  const struct {
    size_t at;
    uint16_t value;
    const char* message;
  } cases[] = {{info + 14, 24, "Bad biBitCount"},
               {info + 12, 2, "Bad biPlanes"},
               {info, 12, "Bad TBITMAPINFOHEADER biSize: 12"},
               {info + 16, 1, "RLE8 mismatch"},
               {info + 16, 7, "Bad biCompression"}};
  for (const auto& c : cases) {
    std::string bad = base;
    PutLE16(reinterpret_cast<uint8_t*>(bad.data()) + c.at, c.value);
    testsupport::WriteFileBytes(Path("bad16.res"), bad);
    TIconLibrary lib;
    try {
      LoadResourceFileIntoLibrary(Path("bad16.res"), lib);
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

TEST_F(ResourceModulesTest, SixteenBitLibrariesNamesAndRecovery) {
  const std::string file = kFixtures + "lib.icl";
  TIconLibrary library;
  library.LoadFromFile(file);
  EXPECT_TRUE(library.IsLibrary);
  EXPECT_FALSE(library.IsPE);
  ASSERT_EQ(library.Icons.Count(), 2);
  EXPECT_EQ(library.Icons[0], "FIRST");
  EXPECT_EQ(library.Icons[1], "SECOND");
  // The images hold the icons put in, followed by the padding of the library's alignment.
  const auto startsWith = [](const TAdvancedIcon& icon, const std::string& file) {
    const auto expected = IconData(file);
    if (icon.Images.Count() != static_cast<int>(expected.size())) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::vector<uint8_t>& data = icon.Images[static_cast<int>(i)]->Data;
      // Resource lengths are counted in alignment units, so with units of 16 an image can carry up
      // to 15 bytes of filling. The size is tested first, which keeps std::equal within the data.
      if (data.size() < expected[i].size() || data.size() > expected[i].size() + 15 ||
          !std::equal(expected[i].begin(), expected[i].end(), data.begin()))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(startsWith(*library.GetIcon(0), kFixtures + "two.ico"));
  EXPECT_TRUE(startsWith(*library.GetIcon(1), kFixtures + "one.ico"));
  if (HaveTool("wrestool")) {
    EXPECT_EQ(WrestoolListing(file),
              (std::vector<std::string>{"3/1", "3/2", "3/3", "14/1", "14/2"}));
  }

  std::string bytes = testsupport::ReadFileBytes(file);
  auto* b = reinterpret_cast<uint8_t*>(bytes.data());
  // In this file the NE header starts at byte 64, and its field at 36 gives the resource table's
  // offset from that header. The table opens with the alignment shift, which is overwritten
  // further down.
  const size_t table = 64 + GetLE16(b + 64 + 36);
  // One name fewer than groups: every icon gets the default name.
  std::string fewer = bytes;
  // Names are stored behind a length byte, 5 for FIRST. The literal is in two parts because \x05F
  // would be read as a single hexadecimal escape.
  const size_t names = fewer.find("\x05" "FIRST");
  // A zero length ends the name list. The names are not applied in part: SECOND is not used
  // either, and the defaults combine the file's own name with a three-digit number.
  fewer[names] = 0;
  testsupport::WriteFileBytes(Path("lib.icl"), fewer);
  TIconLibrary unnamed;
  unnamed.LoadFromFile(Path("lib.icl"));
  ASSERT_EQ(unnamed.Icons.Count(), 2);
  EXPECT_EQ(unnamed.Icons[0], "lib 001");
  EXPECT_EQ(unnamed.Icons[1], "lib 002");

  // An unreadable resource table (a shift of 40): the byte scan finds the DIB icons.
  std::string damaged = bytes;
  // Resource positions are stored shifted right by this number, and 40 exceeds the width of a
  // 32-bit value. ReadIcons refuses the table, after which LoadFromFile goes on to the scan.
  PutLE16(reinterpret_cast<uint8_t*>(damaged.data()) + table, 40);
  testsupport::WriteFileBytes(Path("damaged.icl"), damaged);
  T16BitReader reader(Path("damaged.icl"));
  TIconList direct;
  EXPECT_FALSE(reader.ReadIcons(direct));
  TIconLibrary recovered;
  recovered.LoadFromFile(Path("damaged.icl"));
  ASSERT_EQ(recovered.Icons.Count(), 3);  // one icon per DIB found
  EXPECT_EQ(recovered.Icons[0], "Icon 1");
  EXPECT_EQ(recovered.Icons[2], "Icon 3");
  // Without the table the grouping is lost, so the two images of two.ico come back as separate
  // icons ahead of the one from one.ico. Here the data has to match exactly, with no alignment
  // filling.
  EXPECT_EQ(ImagesOf(*recovered.GetIcon(0))[0], IconData(kFixtures + "two.ico")[0]);
  EXPECT_EQ(ImagesOf(*recovered.GetIcon(2))[0], IconData(kFixtures + "one.ico")[0]);

  // Not an executable: an empty list.
  TIconLibrary none;
  none.LoadFromFile(kFixtures + "two.ico");
  EXPECT_FALSE(none.IsLibrary);
  EXPECT_EQ(none.Icons.Count(), 0);
}

TEST_F(ResourceModulesTest, IconListsStoreThemselvesInTheComponentStream) {
  TIconListHolder holder;
  holder.Name = "Holder1";
  auto first = std::make_unique<TAdvancedIcon>();
  first->LoadFromFile(kFixtures + "two.ico");
  auto second = std::make_unique<TAdvancedIcon>();
  second->LoadCursorFromFile(kFixtures + "arrow.cur");
  holder.IconList.AddIcon("first", std::move(first));
  // An empty name is replaced by one made from the icon's position, counted from 1.
  holder.IconList.AddIcon("", std::move(second));
  EXPECT_EQ(holder.IconList[1], "Icon 2");
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteRootComponent(holder);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 4), "TPF0");
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  EXPECT_NE(bytes.find("\x0EIconList.ICONS"), std::string::npos);

  stream.SetPosition(0);
  TReader reader(stream);
  std::unique_ptr<TComponent> read = reader.ReadRootComponent();
  auto* back = dynamic_cast<TIconListHolder*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name, "Holder1");
  ASSERT_EQ(back->IconList.Count(), 2);
  EXPECT_EQ(back->IconList[0], "first");
  EXPECT_EQ(back->IconList[1], "Icon 2");
  EXPECT_EQ(ImagesOf(*back->IconList.GetIcon(0)), IconData(kFixtures + "two.ico"));
  EXPECT_EQ(back->IconList.GetIcon(1)->Images[0]->HotSpotX, 3);
  EXPECT_EQ(back->IconList.GetIcon(1)->Images[0]->HotSpotY, 5);

  // Cut anywhere, the stream raises a read error and never crashes.
  for (int64_t cut = 0; cut < stream.Size(); cut += 37) {
    // The cuts go from an empty stream upwards in steps of 37 and stay below the full size, so
    // something is missing each time.
    TCustomMemoryStream part;
    part.SetPointer(stream.Memory(), cut);
    TReader r(part);
    EXPECT_THROW(r.ReadRootComponent(), EReadError) << cut;
  }
}

TEST(FileMappingStreamTest, MapsFilesAndIsEmptyWhenTheFileCannotBeOpened) {
  TFileMappingStream missing("/nonexistent/file");
  // A file that cannot be opened shows as an empty stream, not as an exception from the
  // constructor, so callers have to look at the size.
  EXPECT_EQ(missing.Size(), 0);
  char c;
  EXPECT_EQ(missing.Read(&c, 1), 0);
  TFileMappingStream dll(kFixtures + "icons.dll");
  EXPECT_EQ(dll.Size(), static_cast<int64_t>(fs::file_size(kFixtures + "icons.dll")));
  EXPECT_EQ(dll.ReadU16(), 0x5A4D);
  EXPECT_EQ(dll.Write("x", 1), -1);
  EXPECT_THROW(dll.WriteBuffer("x", 1), EWriteError);
}

TEST(HiResIconTest, ReportsAndDrawsTheIconAtItsOwnSize) {
  TAdvancedIcon icon;
  TBitmap big(48, 48, pf32bit);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) big.SetRawPixel(x, y, 0xFF102030);
  icon.Images.AddFromBitmap(&big, nullptr, 0);
  std::unique_ptr<TGraphic> graphic = icon.Images[0]->MakeHiResIcon();
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->Width(), 48);
  EXPECT_EQ(graphic->Height(), 48);
  TBitmap canvas(60, 60, pf24bit);
  const uint32_t background = canvas.RawPixel(48, 48);
  // The rectangle is 10 x 10, but the icon is drawn from its corner at 48 x 48 without scaling:
  // pixel (47, 47) is painted and (48, 48) keeps the background sampled beforehand.
  graphic->Draw(*canvas.Canvas(), TRect{0, 0, 10, 10});
  EXPECT_EQ(canvas.RawPixel(47, 47) & 0xFFFFFF, 0x102030u);
  EXPECT_EQ(canvas.RawPixel(48, 48), background);
}

TEST_F(ResourceModulesTest, TheLoaderTableOpensLibrariesResourceFilesAndAnimatedCursors) {
  // With index -1 the DLL gives its first icon group. Index 2 is past its two groups and gives 0
  // images, not an exception. The resource files ignore grouping by index here and are opened with
  // -1.
  const struct {
    std::string file;
    int index, images;
  } cases[] = {
      {kFixtures + "icons.dll", -1, 2},  // MAINICON
      {kFixtures + "icons.dll", 1, 1},   // 7
      {kFixtures + "icons.dll", 2, 0},
      {kFixtures + "lib.icl", 1, 1},
      {kFixtures + "icons.res", -1, 4},
      {kFixtures + "button16.res", -1, 1},
  };
  for (const auto& c : cases) {
    TIconProject project;
    EXPECT_EQ(LoadFileIntoProject(c.file, project, c.index), c.images) << c.file << " " << c.index;
  }
  TAnimatedCursor animation;
  for (int i = 0; i < 3; ++i) {
    auto frame = std::make_unique<TAdvancedIcon>();
    frame->LoadCursorFromFile(kFixtures + "arrow.cur");
    // The animation takes over the frame through the moved pointer, so a new icon is loaded for
    // each round. One image per frame makes the 3 expected below.
    animation.AddFrame(std::move(frame), "");
  }
  animation.SaveToFile(Path("three.ani"));
  TIconProject project;
  EXPECT_EQ(LoadFileIntoProject(Path("three.ani"), project), 3);
}
