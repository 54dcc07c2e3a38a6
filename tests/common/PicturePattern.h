// The pixels of the picture fixtures (tests/document/fixtures/make_picture_fixtures.sh), and
// reading a picture back through ImageMagick.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/common/TestSupport.h"

namespace picturepattern {

inline constexpr int W = 7, H = 5;

// 0xAARRGGBB of the pattern; alpha only where the file has it.
inline uint32_t Pixel(int x, int y, bool alpha) {
  static const uint32_t kAlpha[5] = {255, 0, 128, 79, 80};
  const uint32_t a = alpha ? kAlpha[(x + y) % 5] : 255;
  return a << 24 | uint32_t(x * 37 % 256) << 16 | uint32_t(y * 53 % 256) << 8 |
         uint32_t((x * y * 11 + 5) % 256);
}
inline uint32_t Grey(int x, int y) { return 0xFF000000u | uint32_t((x * 37 + y * 11) % 256) * 0x010101u; }
inline uint32_t Mono(int x, int y) { return (x * 3 + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; }

// The picture as ImageMagick reads it (upright by its origin), as R, G, B, A bytes; empty when
// the conversion failed.
inline std::string MagickRgba(const std::string& file) {
  const std::string out = file + ".rgba";
  const std::string cmd = "/usr/bin/convert '" + file + "' -auto-orient -depth 8 'rgba:" + out +
                          "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return testsupport::ReadFileBytes(out);
}

}  // namespace picturepattern
