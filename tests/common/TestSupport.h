// Helpers shared by the test programs.
#pragma once

#include <string>

// Defined by each test program: calls the start-up functions of the layers it links.
void TestInitLayers();

namespace testsupport {

void SetScratchRoot(const std::string& root);
// A fresh empty folder below the test program's private temporary folder.
std::string MakeScratchDir(const std::string& name);
// Whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// What a shell command line writes to stdout; ok tells whether it exited with 0.
std::string CommandOutput(const std::string& command, bool& ok);

}  // namespace testsupport
