// The pixel pattern of the icon fixtures (tests/document/fixtures/make_icon_fixtures.sh).
#pragma once

#include <cstdint>

namespace testsupport {

// The pixels the fixture script put into the images, 0xAARRGGBB.
inline uint32_t IconFixturePattern(int depth, int x, int y) {
  static const uint8_t vga[16][3] = {
      {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
      {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  uint32_t r, g, b;
  if (depth == 1) {
    r = g = b = (x * 3 + y) % 2 == 0 ? 0 : 255;
  } else if (depth == 4) {
    // The index cycles through the 16 colours along each row: x = 3, y = 2 gives 7, the entry 192,
    // 192, 192.
    const uint8_t* c = vga[(x + 2 * y) % 16];
    r = c[0], g = c[1], b = c[2];
  } else if (depth == 8) {
    r = (x * 20) % 256, g = (y * 30) % 256, b = ((x + y) * 10) % 256;
  } else {
    r = (x * 23 + 7) % 256, g = (y * 41 + 3) % 256, b = (x * y * 13) % 256;
  }
  // Alpha repeats every four pixels along a row: at depth 32 it runs 0, 255, 128, 200 from x + y =
  // 0; at other depths the first of the four is clear and the rest are opaque.
  const int k = (x + y) % 4;
  const uint32_t a = depth == 32 ? (k == 0 ? 0 : k == 1 ? 255 : k == 2 ? 128 : 200)
                                 : (k == 0 ? 0 : 255);
  return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace testsupport
