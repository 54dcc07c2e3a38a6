// A temporary file that holds the current input, for readers that take a path.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

inline const std::string& FuzzWriteFile(const uint8_t* data, size_t size) {
  static std::string path = [] {
    char tmpl[] = "/tmp/morvell-fuzz-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
