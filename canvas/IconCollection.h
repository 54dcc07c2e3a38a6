// Icon collection files: "ICC0", version 1, "ICON", an entry count, then per entry a compact
// string (the name), an image count, that many image records and two values not used here.
// Qt-free: the fuzz target compiles this file on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAdvancedIcon;

// Reads the entries of an icon collection file in order; an entry before the last one read
// starts again from the first. Counts and sizes are checked against the file.
class TIconCollectionReader {
public:
  static constexpr int64_t HeaderSize = 16;
  static constexpr int MaxEntries = 100000;
  // The entry count of the header, limited by what the file can hold; 0 for a file that is no
  // collection.
  static int CountEntries(const std::string& path);
  explicit TIconCollectionReader(std::string path) : path_(std::move(path)) {}
  // The images of entry index; raises the readers' errors.
  void ReadEntry(int index, TAdvancedIcon& icon);
  int LastDrawnIndex = -1;
  int64_t StreamPosition = HeaderSize;
  // Offsets where reading started (for tests).
  std::vector<int64_t> ReadStarts;

private:
  std::string path_;
};
