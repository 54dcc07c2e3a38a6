/*
 * Checks that SaveStreamReplacing and SaveFileReplacing swap in a new file whole or leave the old
 * one as it was. A shared writer produces the same bytes for any stream, so a memory stream
 * supplies the expected content. Failures are provoked in the writer, by a file size limit and by
 * folder permissions.
 */
#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exceptions.h"
#include "tests/common/TestSupport.h"

namespace {

// Sorted because directory iteration has no fixed order. The tests use the list to spot temporary
// files left behind.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes 1 MB in pieces of every size, with a seek back to patch the start.
void WriteMegabyte(TStream& stream) {
  std::string piece;
  // The position ends the loop, so the stream must start at 0. The last piece may run past 1 MB.
  for (int i = 0; stream.Position() < (1 << 20); ++i) {
    // Sizes follow from i alone and stay within 1 to 100000: 1, 7920, 15839, and after wrapping at
    // i = 13, 2948.
    piece.assign(static_cast<size_t>(1 + (i * 7919) % 100000), static_cast<char>('a' + i % 26));
    stream.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
  }
  stream.SetPosition(0);
  stream.WriteBuffer("HEAD", 4);
}

TEST(SaveReplacing, StreamedWritesReplaceTheFileWhole) {
  const std::string dir = testsupport::MakeScratchDir("save-streamed");
  const std::string path = dir + "/picture.bin";
  testsupport::WriteFileBytes(path, "old");
  ::chmod(path.c_str(), 0640);
  TMemoryStream expected;
  WriteMegabyte(expected);
  SaveStreamReplacing(path, WriteMegabyte);
  const std::string written = testsupport::ReadFileBytes(path);
  ASSERT_EQ(written.size(), static_cast<size_t>(expected.Size()));
  EXPECT_EQ(written.compare(0, written.size(), reinterpret_cast<const char*>(expected.Memory()),
                            written.size()),
            0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask strips the file type bits; the replacement must take over the old file's permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"picture.bin"});
}

TEST(SaveReplacing, AFailedWriteLeavesTheOriginalAndNoTemporaryFile) {
  const std::string original = "the user's file\n";
  // Arrange and Undo are plain function pointers, which only lambdas without captures convert to.
  // That is why the saved limit is static.
  struct Case {
    const char* Name;
    void (*Arrange)(const std::string& dir);
    void (*Undo)(const std::string& dir);
  };
  static rlimit saved{};
  const Case cases[] = {
      {"writer fails", [](const std::string&) {}, [](const std::string&) {}},
      {"disk full",
       [](const std::string&) {
         // Files may grow to 64 KB only: writes past it fail as on a full disk.
         std::signal(SIGXFSZ, SIG_IGN);
         ::getrlimit(RLIMIT_FSIZE, &saved);
         // Only the soft limit drops, so Undo may raise it again without privileges. SIGXFSZ is
         // ignored because its default action would end the test program instead of letting the
         // write fail.
         rlimit small = saved;
         small.rlim_cur = 65536;
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [](const std::string&) {
         ::setrlimit(RLIMIT_FSIZE, &saved);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
      {"read-only folder", [](const std::string& dir) { ::chmod(dir.c_str(), 0555); },
       [](const std::string& dir) { ::chmod(dir.c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    if (std::string(c.Name) == "read-only folder" && ::geteuid() == 0) continue;  // root writes anyway
    const std::string dir = testsupport::MakeScratchDir(std::string("save-failed-") + c.Name);
    const std::string path = dir + "/picture.bin";
    testsupport::WriteFileBytes(path, original);
    c.Arrange(dir);
    bool raised = false;
    try {
      SaveStreamReplacing(path, [&](TStream& stream) {
        WriteMegabyte(stream);
        // Thrown after all the data is written, so even a complete new file must not replace the
        // original.
        if (std::string(c.Name) == "writer fails") throw EInvalidGraphic("broken picture");
      });
    } catch (const Exception&) {
      raised = true;
    }
    if (std::string(c.Name) != "writer fails") {
      // This variant takes finished data and returns false on failure; its 200000 bytes exceed the
      // limit of 65536.
      EXPECT_FALSE(SaveFileReplacing(path, std::string(200000, 'x'))) << c.Name;
    }
    // Conditions are restored before the checks, which is why the catch only records the
    // exception.
    c.Undo(dir);
    EXPECT_TRUE(raised) << c.Name;
    EXPECT_TRUE(testsupport::ReadFileBytes(path) == original) << c.Name;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"picture.bin"}) << c.Name;
  }
}

}  // namespace
