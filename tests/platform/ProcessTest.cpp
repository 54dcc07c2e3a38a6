/*
 * Runs small shell scripts through RunProgram and looks up names with FindProgramOnPath. The
 * scripts leave evidence in a scratch folder, a log or a marker file, which the tests read once
 * the call is back.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/System.h"
#include "tests/common/TestSupport.h"

namespace {

// Writes an executable shell script and returns its full path. The mode is set explicitly because
// the kernel runs a script only with an execute bit.
std::string Script(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string path = dir + "/" + name;
  testsupport::WriteFileBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// Every argument arrives as it was given: no shell splits, quotes or expands it.
TEST(Process, PassesTheArgumentVectorAsItIs) {
  const std::string dir = testsupport::MakeScratchDir("process-argv");
  const std::string log = dir + "/argv.txt";
  const std::string program =
      Script(dir, "show", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + log + "'\n"
                          "exit 3\n");
  // Each entry would change if a shell parsed it; the empty string must still arrive as an
  // argument of its own, logged as "[]".
  const std::vector<std::string> args = {"a b", "\"quoted\"", "$HOME", "; rm -rf x", "", "-e"};
  const TProcessResult r = RunProgram(program, args, 10000);
  EXPECT_TRUE(r.Started);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(testsupport::ReadFileBytes(log),
            "[a b]\n[\"quoted\"]\n[$HOME]\n[; rm -rf x]\n[]\n[-e]\n");
}

TEST(Process, KillsTheProgramAndItsChildrenAtTheTimeLimit) {
  const std::string dir = testsupport::MakeScratchDir("process-time");
  const std::string mark = dir + "/late";
  // The limit of 300 ms falls before the background child's touch at 1 s. Checking after a further
  // 2 s therefore shows whether that child outlived the script.
  const std::string program =
      Script(dir, "slow", "(sleep 1; touch '" + mark + "') &\nsleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  const TProcessResult r = RunProgram(program, {}, 300);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.Started);
  EXPECT_TRUE(r.TimedOut);
  // Well below the script's 30 s sleep, so passing means the call did not wait for it to end.
  EXPECT_LT(took, std::chrono::seconds(5));
  ::sleep(2);
  EXPECT_FALSE(FileExists(mark));  // the background child went with it
}

TEST(Process, MissingProgramDoesNotStart) {
  EXPECT_FALSE(RunProgram("/nonexistent/program", {}, 1000).Started);
  EXPECT_FALSE(RunProgram("", {}, 1000).Started);
}

TEST(Process, FindsProgramsOnPathOnly) {
  const std::string dir = testsupport::MakeScratchDir("process-path");
  const std::string tool = Script(dir, "tool", "exit 0\n");
  testsupport::WriteFileBytes(dir + "/plain", "not executable");
  // PATH belongs to the whole process, so it is put back at the end; EXPECT checks carry on after
  // a failure and still reach that line.
  const std::string old = GetEnvironmentVariable("PATH");
  ::setenv("PATH", ("::relative:" + dir + ":/usr/bin").c_str(), 1);
  EXPECT_EQ(FindProgramOnPath("tool"), tool);
  // The file is in a listed folder but lacks the execute bit.
  EXPECT_EQ(FindProgramOnPath("plain"), "");
  EXPECT_EQ(FindProgramOnPath("sh"), "/usr/bin/sh");
  // A name containing a slash is not searched for, even though this file exists and can run.
  EXPECT_EQ(FindProgramOnPath(dir + "/tool"), "");
  EXPECT_EQ(FindProgramOnPath("no-such-tool-here"), "");
  ::setenv("PATH", old.c_str(), 1);
}

}  // namespace
