// A small PNG encoder for test fixtures: stored deflate blocks, any type, depth and Adam7.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/ByteTestSupport.h"

namespace testsupport {

inline std::string ZlibStored(const std::string& data) {
  std::string out = "\x78\x01";
  size_t pos = 0;
  // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465. The
  // body runs once even for empty data, because the stream needs a final block.
  do {
    const size_t n = std::min<size_t>(65535, data.size() - pos);
    out.push_back(pos + n == data.size() ? 1 : 0);
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    // The length is followed by its complement, low byte first, as a deflate reader checks the one
    // against the other.
    out.push_back(static_cast<char>(~n & 0xFF));
    out.push_back(static_cast<char>((~n >> 8) & 0xFF));
    out += data.substr(pos, n);
    pos += n;
  } while (pos < data.size());
  // The Adler-32 checksum of the uncompressed data closes the stream, high byte first unlike the
  // block lengths.
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(out, (b << 16) | a);
  return out;
}

// Samples must hold Width * Height * Channels(Type) values, each below 2 to the power of Depth,
// since PackRow neither checks the count nor masks values it packs below 8 bits.
struct PngLayout {
  PngLayout(int width, int height, int type, int depth, bool interlace = false,
          std::vector<uint16_t> samples = {}, std::string plte = "", std::string trns = "")
      : Width(width), Height(height), Type(type), Depth(depth), Interlace(interlace),
        Samples(std::move(samples)), Plte(std::move(plte)), Trns(std::move(trns)) {}
  int Width;
  int Height;
  int Type;
  int Depth;
  bool Interlace;
  std::vector<uint16_t> Samples;  // row by row, channel by channel
  std::string Plte;               // raw PLTE data
  std::string Trns;               // raw tRNS data
};

inline int Channels(int type) {
  switch (type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

inline std::string PackRow(const PngLayout& s, int y, int x0, int dx) {
  const int ch = Channels(s.Type);
  // Each row starts with filter byte 0, meaning its bytes are stored as they are.
  std::string row(1, '\0');
  int acc = 0, nbits = 0;
  for (int x = x0; x < s.Width; x += dx) {
    for (int c = 0; c < ch; ++c) {
      const uint16_t v = s.Samples[(static_cast<size_t>(y) * s.Width + x) * ch + c];
      if (s.Depth == 16) {
        row.push_back(static_cast<char>(v >> 8));
        row.push_back(static_cast<char>(v & 0xFF));
      } else if (s.Depth == 8) {
        row.push_back(static_cast<char>(v));
      } else {
        acc = (acc << s.Depth) | v;
        nbits += s.Depth;
        if (nbits == 8) {
          row.push_back(static_cast<char>(acc));
          acc = nbits = 0;
        }
      }
    }
  }
  // At depth 2 the samples 1, 2, 3 leave acc = 27 with 6 bits; shifting by 2 puts them at the top
  // of the byte, 0x6C.
  if (nbits > 0) row.push_back(static_cast<char>(acc << (8 - nbits)));
  return row;
}

inline std::string EncodePng(const PngLayout& s) {
  std::string ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(s.Width));
  PutBE32(ihdr, static_cast<uint32_t>(s.Height));
  ihdr += {static_cast<char>(s.Depth), static_cast<char>(s.Type), 0, 0,
           static_cast<char>(s.Interlace ? 1 : 0)};
  std::string raw;
  if (!s.Interlace) {
    for (int y = 0; y < s.Height; ++y) raw += PackRow(s, y, 0, 1);
  } else {
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) {
      // A pass without pixels adds nothing: at width 4 the second pass starts at x = 4, and
      // PackRow would otherwise add a lone filter byte per row.
      if (p[0] >= s.Width || p[1] >= s.Height) continue;
      for (int y = p[1]; y < s.Height; y += p[3]) raw += PackRow(s, y, p[0], p[2]);
    }
  }
  std::string png = "\x89PNG\r\n\x1A\n";
  png += Chunk("IHDR", ihdr);
  if (!s.Plte.empty()) png += Chunk("PLTE", s.Plte);
  if (!s.Trns.empty()) png += Chunk("tRNS", s.Trns);
  png += Chunk("IDAT", ZlibStored(raw));
  png += Chunk("IEND", "");
  return png;
}

}  // namespace testsupport
