/*
 * Sharpens 24-bit pictures and changes their contrast in place, treating the three colour bytes of
 * a pixel separately. Rows hold blue, green, red, while the averages and the contrast arguments
 * are passed as red, green, blue. ieChannelAverages yields its results in the form ieContrast
 * takes as its centre, so it has to run before the contrast changes the pixels.
 */
#include "raster/PackFilters.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

namespace {

uint8_t Clamp(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

void ieSharpen(TBitmap& bitmap, int intensity, int neighbourhood) {
  if (bitmap.PixelFormat() != pf24bit || bitmap.Empty() || intensity == 0) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  // A size of 4 reaches 1 pixel back and 2 forward; a size of 1 or less makes the box the pixel
  // itself, which then keeps its value.
  const int before = std::max(0, (neighbourhood - 1) / 2), after = std::max(0, neighbourhood / 2);
  const size_t rowBytes = static_cast<size_t>(w) * 3;
  // Column sums of each byte over the box rows, kept up to date row by row.
  std::vector<uint8_t> source(rowBytes * static_cast<size_t>(h));
  // The bitmap is overwritten row by row, while the boxes of later rows still need the original
  // bytes above them.
  for (int y = 0; y < h; ++y)
    std::copy_n(bitmap.ScanLine(y), rowBytes, source.begin() + static_cast<ptrdiff_t>(rowBytes * y));
  std::vector<int64_t> columns(rowBytes, 0), prefix(rowBytes + 3, 0);
  // bottom starts at -1 so that the first row adds its whole box; both bounds only move down, so a
  // source row is added once and subtracted at most once.
  int top = 0, bottom = -1;  // rows in the column sums
  for (int y = 0; y < h; ++y) {
    const int wantTop = std::max(0, y - before), wantBottom = std::min(h - 1, y + after);
    while (bottom < wantBottom) {
      ++bottom;
      const uint8_t* r = source.data() + rowBytes * bottom;
      for (size_t i = 0; i < rowBytes; ++i) columns[i] += r[i];
    }
    while (top < wantTop) {
      const uint8_t* r = source.data() + rowBytes * top;
      for (size_t i = 0; i < rowBytes; ++i) columns[i] -= r[i];
      ++top;
    }
    const int64_t rows = bottom - top + 1;
    // Running totals per channel, three bytes apart. The first three stay 0, so the sum from left
    // to right is a single subtraction even at the left edge.
    for (size_t i = 0; i < rowBytes; ++i) prefix[i + 3] = prefix[i] + columns[i];
    const uint8_t* s = source.data() + rowBytes * y;
    uint8_t* d = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int left = std::max(0, x - before), right = std::min(w - 1, x + after);
      const int64_t count = rows * (right - left + 1);
      for (int c = 0; c < 3; ++c) {
        const int64_t sum = prefix[3 * (right + 1) + c] - prefix[3 * left + c];
        const int64_t v = s[3 * x + c];
        // Multiplying by count avoids rounding the mean first: value 100, sum 810 over 9 pixels
        // and intensity 5 give 100 + 90 * 5 / 90 = 105.
        d[3 * x + c] = Clamp(v + (v * count - sum) * intensity / (10 * count));
      }
    }
  }
  bitmap.Modified = true;
}

void ieChannelAverages(const TBitmap& bitmap, int& red, int& green, int& blue) {
  red = green = blue = 0;
  if (bitmap.PixelFormat() != pf24bit || bitmap.Empty()) return;
  int64_t sums[3] = {0, 0, 0};
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3)
      for (int c = 0; c < 3; ++c) sums[c] += p[c];
  }
  const int64_t n = int64_t{bitmap.Width()} * bitmap.Height();
  blue = static_cast<int>(sums[0] / n);
  green = static_cast<int>(sums[1] / n);
  red = static_cast<int>(sums[2] / n);
}

void ieContrast(TBitmap& bitmap, int amount, int red, int green, int blue) {
  if (bitmap.PixelFormat() != pf24bit || bitmap.Empty() || amount == 0) return;
  // The factor runs from 0 to 200: at amount 50 a byte of 130 around a mean of 100 becomes 100 +
  // 30 * 150 / 100 = 145.
  const int64_t factor = 100 + std::clamp(amount, -100, 100);
  const int means[3] = {blue, green, red};
  for (int y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, p += 3)
      for (int c = 0; c < 3; ++c) p[c] = Clamp(means[c] + (int64_t{p[c]} - means[c]) * factor / 100);
  }
  bitmap.Modified = true;
}
