/*
 * Backs the tests with numbered scratch folders, whole-file reads and writes, and the output of
 * shell commands. The folders go below a root kept for the whole program; until SetScratchRoot
 * gives one, the system's temporary folder is used. A file that cannot be opened and a command
 * that cannot be started give an empty string instead of an exception.
 */
#include "tests/common/TestSupport.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

static std::string scratchRoot;

void SetScratchRoot(const std::string& root) { scratchRoot = root; }

std::string MakeScratchDir(const std::string& name) {
  static std::atomic<int> counter{0};
  namespace fs = std::filesystem;
  fs::path root = scratchRoot.empty() ? fs::temp_directory_path() : fs::path(scratchRoot);
  fs::path dir = root / (name + "-" + std::to_string(counter++));
  // A folder of the same name and number may remain from an earlier run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string CommandOutput(const std::string& command, bool& ok) {
  std::string out;
  ok = false;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ok = pclose(pipe) == 0;
  return out;
}

}  // namespace testsupport
