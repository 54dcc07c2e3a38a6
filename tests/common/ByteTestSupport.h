// Little-endian values appended to test data held in a byte vector or a string.
#pragma once

#include <cstdint>

namespace testsupport {

template <typename Bytes>
void Le16(Bytes& out, uint32_t v) {
  using Byte = typename Bytes::value_type;
  out.push_back(static_cast<Byte>(v & 0xFF));
  out.push_back(static_cast<Byte>((v >> 8) & 0xFF));
}

template <typename Bytes>
void Le32(Bytes& out, uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

}  // namespace testsupport
