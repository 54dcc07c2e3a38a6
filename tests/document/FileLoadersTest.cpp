#include "document/FileLoaders.h"

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/FileKind.h"
#include "document/iconproject.h"
#include "platform/Exceptions.h"
#include "tests/common/TestSupport.h"

namespace {

std::string Fixture(const char* name) { return std::string(MORVELL_TEST_FIXTURES) + "/" + name; }

int unknownCalls = 0;
void CountUnknown(const TFileLoadRequest& request, TIconProject&) {
  ++unknownCalls;
  EXPECT_EQ(request.Kind, fkUnknown);
}

}  // namespace

TEST(FileLoaders, IconsAndCursorsAddEveryImage) {
  TIconProject project;
  const int icons = LoadFileIntoProject(Fixture("icon-depths.ico"), project);
  EXPECT_GT(icons, 1);
  const int cursors = LoadFileIntoProject(Fixture("icon-hot.cur"), project);
  EXPECT_GT(cursors, 0);
  EXPECT_EQ(project.Icon->Images.Count(), icons + cursors);
  EXPECT_EQ(project.LayerListCount(), icons + cursors);
}

TEST(FileLoaders, FilesNobodyReadsAreRefusedWithTheOpenMessage) {
  const std::string dir = testsupport::MakeScratchDir("loaders");
  const std::string tiny = dir + "/tiny.xyz", other = dir + "/other.xyz";
  testsupport::WriteFileBytes(tiny, "abc");
  testsupport::WriteFileBytes(other, "not a picture at all");
  TIconProject project;
  TFileKindLoader saved = FindFileKindLoader(fkUnknown);
  RegisterFileKindLoader(fkUnknown, nullptr);
  for (const std::string& file : {tiny, other, dir + "/missing.png"}) {
    try {
      LoadFileIntoProject(file, project);
      ADD_FAILURE() << file;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Can't found image in file: " + file);
    }
  }
  // With a loader for unknown kinds, files of 4 bytes or more reach it; shorter ones never do.
  RegisterFileKindLoader(fkUnknown, CountUnknown);
  unknownCalls = 0;
  EXPECT_EQ(LoadFileIntoProject(other, project), 0);
  EXPECT_THROW(LoadFileIntoProject(tiny, project), Exception);
  EXPECT_EQ(unknownCalls, 1);
  RegisterFileKindLoader(fkUnknown, saved);
}
