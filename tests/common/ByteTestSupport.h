// Little-endian values appended to test data held in a byte vector or a string.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

inline void PutBE32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The CRC-32 of PNG chunks and zip files.
inline uint32_t Crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A PNG chunk: length, type, data, CRC.
inline std::string Chunk(const std::string& type, const std::string& data) {
  std::string out;
  PutBE32(out, static_cast<uint32_t>(data.size()));
  out += type + data;
  PutBE32(out, Crc32(type + data));
  return out;
}

}  // namespace testsupport
