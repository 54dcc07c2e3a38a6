// Writes the blend table file: gen_blend OUTPUT
#include <cstdio>
#include <vector>

#include "raster/BlendTable.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_blend OUTPUT\n");
    return 2;
  }
  std::vector<uint8_t> table(BlendTableSize);
  ComputeBlendTable(table.data());
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(table.data(), 1, table.size(), f) == table.size();
  // The close comes first in the test so that it runs even after a short write; buffered bytes
  // that fail to reach the disk here count as failure too.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "gen_blend: cannot write %s\n", argv[1]);
    // Leaves no partial table behind.
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
