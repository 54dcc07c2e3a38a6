// Shared main of the test programs: a private config and data home, then the layers' start-up.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/System.h"
#include "tests/common/TestSupport.h"

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "morvell-test-XXXXXX").string();
  char* home = mkdtemp(tmpl.data());
  if (home != nullptr) {
    setenv("XDG_CONFIG_HOME", (fs::path(home) / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (fs::path(home) / "data").c_str(), 1);
    testsupport::SetScratchRoot(home);
  }
  TestInitLayers();
  int rc = RUN_ALL_TESTS();
  if (home != nullptr) {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  return rc;
}
