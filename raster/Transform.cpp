/*
 * Rearranges the pixels of a bitmap: flips, transposition, quarter turns, turns by any angle and
 * rolls with wrap-around. The any-angle turn fills a 32-bit destination; the others change the
 * bitmap they are given. Quarter turns combine a transposition with a vertical flip, so their
 * sense depends on the order of the two. One- and four-bit rows go through the packed pixel
 * helpers, because several pixels share a byte there, while wider pixels move as whole bytes. Code
 * that computes addresses itself must allow for rows stored bottom-up.
 */
#include "raster/Transform.h"

#include "base/StrUtils.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/RasterInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Pixel i of a one-bit row: the first pixel in the top bit.
inline uint32_t GetBitPixel(const uint8_t* row, int i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

inline void SetBitPixel(uint8_t* row, int i, uint32_t value) {
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (i & 7));
  if (value & 1)
    row[i >> 3] |= bit;
  else
    row[i >> 3] &= static_cast<uint8_t>(~bit);
}

// Half to even for |v| < 2^52, inline for the per-pixel loops (the library call is slow).
inline int64_t RoundHalfEven(double v) {
  // 2.5 gives r = 2 and f = 0.5, and the even 2 stays; 3.5 gives the odd 3, which becomes 4. For
  // -0.5 the cast yields 0, the floor step -1, and the odd -1 is raised back to 0.
  int64_t r = static_cast<int64_t>(v);                  // toward zero
  r -= static_cast<int64_t>(v < static_cast<double>(r));  // floor
  const double f = v - static_cast<double>(r);
  return r + static_cast<int64_t>((f > 0.5) | ((f == 0.5) & ((r & 1) != 0)));
}

// Index pixels of one- and four-bit rows.
inline uint32_t GetPackedPixel(const uint8_t* row, int bits, int i) {
  return bits == 1 ? GetBitPixel(row, i) : GetNibblePixel(row, i);
}

inline void SetPackedPixel(uint8_t* row, int bits, int i, uint32_t value) {
  if (bits == 1)
    SetBitPixel(row, i, value);
  else
    SetNibblePixel(row, i, static_cast<uint8_t>(value));
}

// Bytes of a row that hold pixels (no padding).
inline size_t UsedRowBytes(int width, int bits) {
  return static_cast<size_t>((static_cast<int64_t>(width) * bits + 7) / 8);
}

}  // namespace

void MirrorNibbleRow(uint8_t* row, int last) {
  if (last < 1) return;
  if (last & 1) {
    // An even count fills whole bytes: reverse them, then swap the nibbles of each.
    const int bytes = (last + 1) / 2;
    ReverseBytes(row, bytes - 1);
    for (int i = 0; i < bytes; ++i)
      row[i] = static_cast<uint8_t>((row[i] >> 4) | (row[i] << 4));
    return;
  }
  // An odd count leaves an unused nibble in the final byte, which reversing bytes would carry to
  // the front of the row. Pixels are exchanged one by one instead, and the middle one stays put.
  for (int i = 0, j = last; i < j; ++i, --j) {
    const uint8_t a = GetNibblePixel(row, i);
    SetNibblePixel(row, i, GetNibblePixel(row, j));
    SetNibblePixel(row, j, a);
  }
}

void bmpFlipVertical(TBitmap& bitmap) {
  const int h = bitmap.Height();
  if (h < 2 || bitmap.Width() == 0) return;
  const size_t stride = static_cast<size_t>(bitmap.Stride());
  std::vector<uint8_t> buffer(stride);
  for (int r = 0; r <= (h - 1) / 2; ++r) {
    const int other = h - 1 - r;
    // With an odd height the middle row is its own partner, and memcpy must not get the same
    // memory as source and destination.
    if (other == r) break;
    uint8_t* a = bitmap.ScanLine(r);
    uint8_t* b = bitmap.ScanLine(other);
    std::memcpy(buffer.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, buffer.data(), stride);
  }
}

void bmpFlipHorizontal(TBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (w < 2 || h == 0) return;
  const int last = w - 1;
  const int bits = bitmap.BitsPerPixel();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    switch (bits) {
      case 1:
        for (int i = 0, j = last; i < j; ++i, --j) {
          const uint32_t a = GetBitPixel(row, i);
          SetBitPixel(row, i, GetBitPixel(row, j));
          SetBitPixel(row, j, a);
        }
        break;
      case 4: MirrorNibbleRow(row, last); break;
      case 8: ReverseBytes(row, last); break;
      case 16: ReverseWords(row, last); break;
      case 24: ReverseTriples(row, last); break;
      case 32: ReverseLongs(row, last); break;
    }
  }
}

void bmpTranspose(TBitmap& bitmap) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (h == 0) return;
  const int bits = bitmap.BitsPerPixel();
  // The result is h wide and w high: new pixel (y, x) = old pixel (x, y).
  const int64_t newStride = DibStride(h, bits);
  // Built apart from the bitmap because the old rows are read until the end. Starting from zero
  // also leaves the padding of each new row zero.
  std::vector<uint8_t> pixels(static_cast<size_t>(newStride * w), 0);
  // The top row lies last in the buffer: with w = 3, row 0 starts at 2 * newStride and row 2 at 0.
  auto newRow = [&](int y) { return pixels.data() + static_cast<size_t>((w - 1 - y) * newStride); };
  if (bits >= 8) {
    const int bytes = bits / 8;
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      const size_t col = static_cast<size_t>(y) * bytes;
      for (int x = 0; x < w; ++x)
        std::memcpy(newRow(x) + col, src + static_cast<size_t>(x) * bytes, static_cast<size_t>(bytes));
    }
  } else {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x) SetPackedPixel(newRow(x), bits, y, GetPackedPixel(src, bits, x));
    }
  }
  bitmap.SetImage(h, w, bitmap.PixelFormat(), bitmap.Palette(), std::move(pixels));
}

void bmpRotate(TBitmap& bitmap, int angle) {
  switch (angle) {
    // Pixel (x, y) goes to (y, x) and then to (y, w - 1 - x), so the top right corner (w - 1, 0)
    // lands at (0, 0).
    case 90:
      bmpTranspose(bitmap);
      bmpFlipVertical(bitmap);
      break;
    case 180:
      bmpFlipHorizontal(bitmap);
      bmpFlipVertical(bitmap);
      break;
    // Flipping first reverses the sense of the turn: (x, y) ends at (h - 1 - y, x), so the top
    // left corner goes to the top right.
    case 270:
      bmpFlipVertical(bitmap);
      bmpTranspose(bitmap);
      break;
    default: break;
  }
}

// Walks the destination and turns each of its pixels back into the source, so each one is written
// exactly once and the turn leaves no holes.
void bmpRotateAngle(const TBitmap& source, TBitmap& dest, uint32_t fill, double angle,
                    bool smooth) {
  if (source.PixelFormat() != pf32bit) return;
  // Turning a bitmap into itself reads from a copy.
  std::unique_ptr<TBitmap> copy;
  const TBitmap* src = &SourceApartFrom(source, dest, copy);
  const int w = src->Width();
  const int h = src->Height();
  dest.SetPixelFormat(pf32bit);
  if (dest.Width() == 0) dest.SetSize(w, h);
  const int dw = dest.Width();
  const int dh = dest.Height();
  if (dw == 0 || dh == 0) return;

  constexpr double kPi = 3.14159265358979323846;
  const double s = std::sin(angle * kPi / 180.0);
  const double c = std::cos(angle * kPi / 180.0);
  // Centres counted from the bottom-left pixel, y growing upward: memory row y is y.
  const int sx = w / 2;
  const int sy = h / 2;
  int cx = dw / 2;
  int cy = dh / 2;
  const bool wOdd = (w & 1) != 0;
  const bool hOdd = (h & 1) != 0;
  // An even side has no middle pixel; w / 2 is the one just past the centre. Around 90, 180 and
  // 270 degrees the destination centre is moved to make up for that. For 4 x 4 at 90 degrees cx
  // becomes 1 and Y = 3 - x covers rows 3 to 0; with cx = 2, column 0 would ask for row 4, outside
  // the source.
  if (!(wOdd && hOdd)) {
    const bool bothEven = !wOdd && !hOdd;
    if (s > std::sin(60.0 * kPi / 180.0)) {
      if (bothEven || hOdd) cx -= 1;
    } else if (std::fabs(c) < 0.5) {
      if (bothEven) {
        cy -= 1;
      } else if (hOdd) {
        cx -= 1;
        cy -= 1;
      }
    } else if (std::fabs(s) < 0.5 && c < std::cos(150.0 * kPi / 180.0)) {
      if (bothEven) {
        cx -= 1;
        cy -= 1;
      } else if (wOdd) {
        cy -= 1;
      } else if (hOdd) {
        cx -= 1;
      }
    }
  }
  // True when the turn is more than about 18 degrees away from each multiple of 90.
  const bool oblique = std::fabs(s) <= 0.95 && std::fabs(c) <= 0.95;

  const uint8_t* srcBits = src->Bits();
  const size_t srcStride = static_cast<size_t>(src->Stride());
  auto srcPixel = [&](int x, int y) {
    return srcBits + static_cast<size_t>(y) * srcStride + static_cast<size_t>(x) * 4;
  };
  uint8_t* dstBits = dest.Bits();
  const size_t dstStride = static_cast<size_t>(dest.Stride());
  for (int y = 0; y < dh; ++y) {
    uint8_t* out = dstBits + static_cast<size_t>(y) * dstStride;
    const double dy = y - cy;
    const double dys = dy * s;
    const double dyc = dy * c;
    for (int x = 0; x < dw; ++x, out += 4) {
      const double dx = x - cx;
      const double X = dx * c + dys + sx;
      const double Y = dyc - dx * s + sy;
      if (!smooth) {
        const int64_t rx = RoundHalfEven(X);
        const int64_t ry = RoundHalfEven(Y);
        if (rx >= 0 && rx < w && ry >= 0 && ry < h)
          std::memcpy(out, srcPixel(static_cast<int>(rx), static_cast<int>(ry)), 4);
        else
          Store32(out, fill);
        continue;
      }
      const double tx = std::trunc(X);
      const double ty = std::trunc(Y);
      const bool inside = tx >= 0 && tx < w && ty >= 0 && ty < h;
      // Truncation takes values just above -1 to 0, so inside also admits a strip before the first
      // column and row. Oblique turns keep that strip and repeat the edge pixel; nearer the axes
      // only the half within 0.5 counts.
      if (!inside || !((X > -0.5 && Y > -0.5) || oblique)) {
        Store32(out, fill);
        continue;
      }
      const int x0 = static_cast<int>(tx);
      const int y0 = static_cast<int>(ty);
      // At the last column or row the neighbour is the pixel itself, which keeps the reads inside
      // the source.
      const int x1 = x0 + 1 < w ? x0 + 1 : w - 1;
      const int y1 = y0 + 1 < h ? y0 + 1 : h - 1;
      double fx = X - tx;
      double fy = Y - ty;
      if (fx < 0) fx = 0;
      if (fy < 0) fy = 0;
      const double w00 = (1 - fx) * (1 - fy);
      const double w10 = fx * (1 - fy);
      const double w01 = (1 - fx) * fy;
      const double w11 = fx * fy;
      const uint8_t* p00 = srcPixel(x0, y0);
      const uint8_t* p10 = srcPixel(x1, y0);
      const uint8_t* p01 = srcPixel(x0, y1);
      const uint8_t* p11 = srcPixel(x1, y1);
      for (int k = 0; k < 4; ++k) {
        const int64_t v =
            RoundHalfEven(w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k]);
        out[k] = static_cast<uint8_t>(v <= 0 ? 0 : (v >= 255 ? 255 : v));
      }
    }
  }
}

void bmpScrollHorz(TBitmap& bitmap, int n) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (h == 0 || w == 0) return;
  n %= w;
  if (n == 0) return;
  const int bits = bitmap.BitsPerPixel();
  const int count = std::abs(n);
  // Whole bytes can move only if both the roll and the row end on byte boundaries: a 4-bit row of
  // 6 pixels rolled by 2 qualifies, one of 5 pixels does not.
  const bool aligned = bits >= 8 || (bits == 4 && n % 2 == 0 && w % 2 == 0) ||
                       (bits == 1 && n % 8 == 0 && w % 8 == 0);
  if (aligned) {
    const size_t rowBytes = static_cast<size_t>(static_cast<int64_t>(w) * bits / 8);
    const size_t moved = static_cast<size_t>(static_cast<int64_t>(count) * bits / 8);
    std::vector<uint8_t> buffer(moved);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      if (n > 0) {
        std::memcpy(buffer.data(), row + rowBytes - moved, moved);
        std::memmove(row + moved, row, rowBytes - moved);
        std::memcpy(row, buffer.data(), moved);
      } else {
        std::memcpy(buffer.data(), row, moved);
        std::memmove(row, row + moved, rowBytes - moved);
        std::memcpy(row + rowBytes - moved, buffer.data(), moved);
      }
    }
    return;
  }
  // Packed rows whose roll does not stay byte-aligned move index by index.
  const int shift = n > 0 ? n : n + w;
  // Writing straight into the row would destroy pixels not yet read. With w = 5 and n = -2 the
  // shift is 3: pixel 0 goes to 3 and pixel 2 to 0.
  std::vector<uint8_t> indices(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x)
      indices[static_cast<size_t>((x + shift) % w)] =
          static_cast<uint8_t>(GetPackedPixel(row, bits, x));
    for (int x = 0; x < w; ++x) SetPackedPixel(row, bits, x, indices[static_cast<size_t>(x)]);
  }
}

void bmpScrollVert(TBitmap& bitmap, int n) {
  const int d = bitmap.Height();
  if (d == 0) return;
  int64_t shift = n;
  if (std::llabs(shift) >= d) shift %= d;
  // Goes the shorter way round, so at most half the rows are saved: d = 10 and n = 7 become a roll
  // of 3 upward.
  if (shift > d / 2)
    shift -= d;
  else if (shift < -(d / 2))
    shift += d;
  if (shift == 0) return;
  const size_t rowBytes = UsedRowBytes(bitmap.Width(), bitmap.BitsPerPixel());
  if (rowBytes == 0) return;
  const int count = static_cast<int>(std::llabs(shift));
  std::vector<uint8_t> saved(rowBytes * static_cast<size_t>(count));
  if (shift > 0) {
    // Down: the bottom rows wrap to the top.
    for (int i = 0; i < count; ++i)
      std::memcpy(saved.data() + i * rowBytes, bitmap.ScanLine(d - count + i), rowBytes);
    // Runs from the bottom up so each row is read before it is overwritten; the upward roll below
    // runs the other way for the same reason.
    for (int y = d - 1; y >= count; --y)
      std::memcpy(bitmap.ScanLine(y), bitmap.ScanLine(y - count), rowBytes);
    for (int i = 0; i < count; ++i)
      std::memcpy(bitmap.ScanLine(i), saved.data() + i * rowBytes, rowBytes);
  } else {
    for (int i = 0; i < count; ++i)
      std::memcpy(saved.data() + i * rowBytes, bitmap.ScanLine(i), rowBytes);
    for (int y = 0; y < d - count; ++y)
      std::memcpy(bitmap.ScanLine(y), bitmap.ScanLine(y + count), rowBytes);
    for (int i = 0; i < count; ++i)
      std::memcpy(bitmap.ScanLine(d - count + i), saved.data() + i * rowBytes, rowBytes);
  }
}
