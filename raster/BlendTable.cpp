/*
 * Owns the weight table and publishes its address through `current`, which the header's inline
 * readers test first. A load reads into a separate buffer and swaps it in after a complete read;
 * otherwise Ensure computes the weights unless a table already exists. After BlendTableDone the
 * next reader computes the table afresh.
 */
#include "raster/BlendTable.h"

#include <memory>

#include "base/Paths.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/System.h"

namespace blend_table_detail {
const uint8_t* current = nullptr;
}  // namespace blend_table_detail

namespace {

std::unique_ptr<uint8_t[]> table;
bool fromFile = false;

uint8_t* Allocate() {
  if (!table) table = std::make_unique<uint8_t[]>(BlendTableSize);
  blend_table_detail::current = table.get();
  return table.get();
}

// The first BlendTableSize bytes of a regular file; false when it has fewer.
bool ReadTableFile(const std::string& fileName, uint8_t* buffer) {
  if (!IsRegularFile(fileName)) return false;
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    int64_t done = 0;
    // Read may deliver fewer bytes than asked, so the loop continues until the table is full; a
    // longer file is accepted and its tail ignored.
    while (done < BlendTableSize) {
      int64_t n = file.Read(buffer + done, BlendTableSize - done);
      if (n <= 0) break;
      done += n;
    }
    return done == BlendTableSize;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

namespace blend_table_detail {
const uint8_t* Ensure() {
  if (!table) {
    ComputeBlendTable(Allocate());
    fromFile = false;
  }
  return table.get();
}
}  // namespace blend_table_detail

bool LoadBlendTable(const std::string& fileName) {
  auto buffer = std::make_unique<uint8_t[]>(BlendTableSize);
  if (!ReadTableFile(fileName, buffer.get())) {
    blend_table_detail::Ensure();
    return false;
  }
  // Frees the previous table, so addresses taken from BlendTableData before a successful load are
  // no longer valid.
  table = std::move(buffer);
  blend_table_detail::current = table.get();
  fromFile = true;
  return true;
}

void BlendTableInit() { LoadBlendTable(GetProgramFolder() + "data/blend.dat"); }

void BlendTableDone() {
  blend_table_detail::current = nullptr;
  table.reset();
  fromFile = false;
}

bool BlendTableLoadedFromFile() { return table != nullptr && fromFile; }
