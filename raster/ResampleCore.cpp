#include "raster/ResampleCore.h"

#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "raster/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

double TriangleKernel(double x) {
  const double a = std::fabs(x);
  return a < 1.0 ? 1.0 - a : 0.0;
}

double HermiteKernel(double x) {
  const double a = std::fabs(x);
  return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
}

double BellKernel(double x) {
  const double a = std::fabs(x);
  if (a < 0.5) return 0.75 - a * a;
  if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
  return 0.0;
}

double BSplineKernel(double x) {
  const double a = std::fabs(x);
  if (a < 1.0) return a * a * a / 2.0 - a * a + 2.0 / 3.0;
  if (a < 2.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
  return 0.0;
}

double Lanczos3Kernel(double x) {
  if (x == 0.0) return 1.0;
  const double a = std::fabs(x);
  if (a >= 3.0) return 0.0;
  const double pa = std::numbers::pi * a;
  return std::sin(pa) * std::sin(pa / 3.0) / (pa * pa / 3.0);
}

double MitchellKernel(double x) {
  const double a = std::fabs(x);
  if (a < 1.0) return (7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0;
  if (a < 2.0) return (-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0;
  return 0.0;
}

double BoxKernel(double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }

}  // namespace

const TResampleFilter ResampleFilters[ResampleFilterCount] = {
    {"None", nullptr, 0.0},
    {"Triangle", TriangleKernel, 1.0},
    {"Hermite", HermiteKernel, 1.0},
    {"Bell", BellKernel, 1.5},
    {"BSpline", BSplineKernel, 2.0},
    {"Lanczos3", Lanczos3Kernel, 3.0},
    {"Mitchell", MitchellKernel, 2.0},
    {"Nearest", BoxKernel, 1.0},
    {"Linear", TriangleKernel, 1.0},
};

TResamplePass BuildResamplePass(int n, int m, int filter, int first, int count) {
  const TResampleFilter& f = ResampleFilters[filter];
  const double scale = (n == 1 || m == 1) ? static_cast<double>(m) / n
                                          : static_cast<double>(m - 1) / (n - 1);
  const bool enlarging = scale >= 1.0;
  const double window = enlarging ? f.Support : f.Support / scale;

  TResamplePass pass;
  pass.Count = count;
  pass.Start.reserve(static_cast<size_t>(count) + 1);
  pass.Sum.reserve(static_cast<size_t>(count));
  pass.Start.push_back(0);
  for (int i = first; i < first + count; ++i) {
    const double centre = i / scale;
    const int64_t lo = static_cast<int64_t>(std::floor(centre - window));
    const int64_t hi = static_cast<int64_t>(std::ceil(centre + window));
    int32_t sum = 0;
    int32_t magnitude = 0;
    const size_t before = pass.Index.size();
    for (int64_t j = lo; j <= hi; ++j) {
      const double k = enlarging ? f.Kernel(centre - j) : f.Kernel((centre - j) * scale);
      const int32_t weight =
          static_cast<int32_t>(enlarging ? Round(k * 256.0) : Round(k * 256.0 * scale));
      if (weight == 0) continue;
      int64_t index = j < 0 ? -j : (j >= n ? 2 * static_cast<int64_t>(n) - j - 1 : j);
      index = std::clamp<int64_t>(index, 0, n - 1);
      pass.Index.push_back(static_cast<int32_t>(index));
      pass.Weight.push_back(weight);
      sum += weight;
      magnitude += weight < 0 ? -weight : weight;
    }
    // A shrink by more than 512 rounds every weight to 0, which would make the output black;
    // such an output takes its nearest source pixel instead.
    if (pass.Index.size() == before) {
      pass.Index.push_back(std::clamp<int32_t>(Round32(centre), 0, n - 1));
      pass.Weight.push_back(256);
      sum = 256;
      magnitude = 256;
    }
    pass.MaxMagnitude = std::max(pass.MaxMagnitude, magnitude);
    pass.Start.push_back(static_cast<int32_t>(pass.Index.size()));
    pass.Sum.push_back(sum);
  }
  return pass;
}

namespace {

// The sum of |weight| of one output is at most 512 for these kernels at any scale (checked as
// MaxMagnitude), so every channel total T of a pass stays far below 2^24 and a float quotient
// T / S is exact before truncation.

constexpr int kChunk = 64;  // pixels of an output row handled together by the vertical pass
constexpr int kLanes = 8;   // source rows handled together by the horizontal pass

using v8i = int32_t __attribute__((vector_size(32)));
using v8u = uint32_t __attribute__((vector_size(32)));
using v8f = float __attribute__((vector_size(32)));
using v32b = uint8_t __attribute__((vector_size(32)));
using v16b = uint8_t __attribute__((vector_size(16)));
using v8b = uint8_t __attribute__((vector_size(8)));

constexpr v8f kTop = {255.0f, 255.0f, 255.0f, 255.0f, 255.0f, 255.0f, 255.0f, 255.0f};

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define RESAMPLE_KERNEL __attribute__((target_clones("default", "avx2")))
#else
#define RESAMPLE_KERNEL
#endif

// Lane selects and clamps written with bit operations (masks are all ones where true).
inline void Select(const v8i& mask, const v8i& yes, const v8i& no, v8i& out) {
  out = (mask & yes) | (~mask & no);
}

// f clamped to 0 .. 255 and truncated.
inline void ClampTruncate(const v8f& f, v8i& q) {
  const v8i low = reinterpret_cast<v8i>(f) & ~(f < 0.0f);  // negative lanes become +0.0
  v8i clamped;
  Select(reinterpret_cast<v8f>(low) > 255.0f, reinterpret_cast<v8i>(kTop), low, clamped);
  q = __builtin_convertvector(reinterpret_cast<v8f>(clamped), v8i);
}

// t as unsigned shifted right by 8, clamped to 255.
inline void ShiftClamp(const v8i& t, v8i& q) {
  const v8u z = reinterpret_cast<v8u>(t) >> 8;
  const v8i over = z > 255u;
  Select(over, v8i{} + 255, reinterpret_cast<v8i>(z), q);
}

// q := T div S clamped to 0 .. 255, lane by lane; where S = 0, T as unsigned shifted right by
// 8, clamped to 255.
inline void DivideLanes(const v8i& t, const v8i& s, v8i& q) {
  const v8i zero = s == 0;
  v8i divided, shifted;
  ClampTruncate(__builtin_convertvector(t, v8f) / __builtin_convertvector(s | (zero & 1), v8f),
                divided);
  ShiftClamp(t, shifted);
  Select(zero, shifted, divided, q);
}

// The same from r = 1 / s (float) for 0 < |s| <= kFastDivisor: the error of t * r stays below
// 2^-14 for quotients up to 256, the bias lifts exact quotients clear of it and stays below the
// 1 / |s| gap to the next integer, so truncation gives t div s.
constexpr int32_t kFastDivisor = 1024;
constexpr float kQuotientBias = 1.0f / 4096.0f;

inline void ScaleLanes(const v8i& t, const v8f& r, v8i& q) {
  ClampTruncate(__builtin_convertvector(t, v8f) * r + kQuotientBias, q);
}

// DivideLanes for divisors that may be 0 in some lanes, from their reciprocals (1 where 0).
inline void ScaleLanesOrShift(const v8i& t, const v8f& r, const v8i& zero, v8i& q) {
  v8i scaled, shifted;
  ScaleLanes(t, r, scaled);
  ShiftClamp(t, shifted);
  Select(zero, shifted, scaled, q);
}

inline void Reciprocal(const v8i& s, v8f& r, v8i& zero) {
  zero = s == 0;
  r = 1.0f / __builtin_convertvector(s | (zero & 1), v8f);
}

// a * w div 255 lane by lane, for alpha a and a weight of magnitude at most 256: a * |w| stays
// below 2^16, where p div 255 = (p * 32897) >> 23.
inline void AlphaWeight(const v8i& a, int32_t w, v8i& v) {
  const uint32_t magnitude = static_cast<uint32_t>(w < 0 ? -w : w) * 32897u;
  const v8i u = reinterpret_cast<v8i>((reinterpret_cast<v8u>(a) * magnitude) >> 23);
  v = w < 0 ? -u : u;
}

inline void Load(const int32_t* p, v8i& v) { std::memcpy(&v, p, sizeof v); }
inline void Store(int32_t* p, const v8i& v) { std::memcpy(p, &v, sizeof v); }

// The low bytes of the eight lanes.
inline void StoreBytes(uint8_t* p, const v8i& v) {
  const v32b b = reinterpret_cast<v32b>(v);
  const v8b bytes = __builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28);
  std::memcpy(p, &bytes, kLanes);
}

// ---- Horizontal pass: eight source rows at a time ----
//
// A block holds eight source rows as 32-bit pixels B, G, R, alpha, transposed: pixel j of row
// r at j * 8 + r. The kernels write per output i and channel c the eight rows' bytes at
// (i * 5 + c) * 8 + r: B, G, R, then alpha (plain, or weighted), then the plain alpha of the
// weighted kernel.

constexpr int kOutChannels = 5;

// Channel c of eight pixels.
inline void Channel(const v8i& p, int c, v8i& x) {
  x = reinterpret_cast<v8i>(reinterpret_cast<v8u>(p) >> (8 * c)) & 255;
}

// fast: every |sum| and |S| of the pass is at most kFastDivisor.
RESAMPLE_KERNEL void HorizontalPlain(const int32_t* block, const int32_t* start,
                                     const int32_t* column, const int32_t* weight,
                                     const int32_t* sum, int count, bool fast, uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    v8i t[4] = {};
    for (int k = start[i]; k < start[i + 1]; ++k) {
      v8i p;
      Load(block + column[k], p);
      const int32_t w = weight[k];
      for (int c = 0; c < 4; ++c) {
        v8i x;
        Channel(p, c, x);
        t[c] += w * x;
      }
    }
    uint8_t* o = out + static_cast<size_t>(i) * kOutChannels * kLanes;
    if (fast && sum[i] != 0) {
      const v8f r = v8f{} + 1.0f / static_cast<float>(sum[i]);
      for (int c = 0; c < 4; ++c) {
        v8i q;
        ScaleLanes(t[c], r, q);
        StoreBytes(o + c * kLanes, q);
      }
    } else {
      const v8i s = v8i{} + sum[i];
      for (int c = 0; c < 4; ++c) {
        v8i q;
        DivideLanes(t[c], s, q);
        StoreBytes(o + c * kLanes, q);
      }
    }
  }
}

RESAMPLE_KERNEL void HorizontalWeighted(const int32_t* block, const int32_t* start,
                                        const int32_t* column, const int32_t* weight,
                                        const int32_t* sum, int count, bool fast,
                                        uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    v8i t[kOutChannels] = {};
    v8i s = {};
    for (int k = start[i]; k < start[i + 1]; ++k) {
      v8i p, a, v;
      Load(block + column[k], p);
      const int32_t w = weight[k];
      Channel(p, 3, a);
      AlphaWeight(a, w, v);
      s += v;
      for (int c = 0; c < 3; ++c) {
        v8i x;
        Channel(p, c, x);
        t[c] += v * x;
      }
      t[3] += v * a;
      t[4] += w * a;
    }
    uint8_t* o = out + static_cast<size_t>(i) * kOutChannels * kLanes;
    if (fast) {
      v8f r;
      v8i zero;
      Reciprocal(s, r, zero);
      for (int c = 0; c < 4; ++c) {
        v8i q;
        ScaleLanesOrShift(t[c], r, zero, q);
        StoreBytes(o + c * kLanes, q);
      }
    } else {
      for (int c = 0; c < 4; ++c) {
        v8i q;
        DivideLanes(t[c], s, q);
        StoreBytes(o + c * kLanes, q);
      }
    }
    v8i q;
    DivideLanes(t[4], v8i{} + sum[i], q);
    StoreBytes(o + 4 * kLanes, q);
  }
}

// Channel c of the kernels' output for count outputs into the eight rows dst (row r receives
// byte r of every output).
RESAMPLE_KERNEL void Distribute(const uint8_t* out, int c, int count, uint8_t* const* dst) {
  constexpr size_t stride = kOutChannels * kLanes;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    // An 8 x 8 byte transpose: pairs of outputs, then bytes, 16-bit and 32-bit units merged.
    const uint8_t* src = out + static_cast<size_t>(i) * stride + c * kLanes;
    v16b a[4];
    for (int k = 0; k < 4; ++k) {
      std::memcpy(&a[k], src + 2 * k * stride, 8);
      std::memcpy(reinterpret_cast<uint8_t*>(&a[k]) + 8, src + (2 * k + 1) * stride, 8);
    }
    v16b b[4];
    for (int k = 0; k < 4; ++k)
      b[k] = __builtin_shufflevector(a[k], a[k], 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7,
                                     15);
    const v16b c0 = __builtin_shufflevector(b[0], b[1], 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21,
                                            6, 7, 22, 23);
    const v16b c1 = __builtin_shufflevector(b[0], b[1], 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28,
                                            29, 14, 15, 30, 31);
    const v16b c2 = __builtin_shufflevector(b[2], b[3], 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21,
                                            6, 7, 22, 23);
    const v16b c3 = __builtin_shufflevector(b[2], b[3], 8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28,
                                            29, 14, 15, 30, 31);
    const v16b d[4] = {
        __builtin_shufflevector(c0, c2, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23),
        __builtin_shufflevector(c0, c2, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30,
                                31),
        __builtin_shufflevector(c1, c3, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23),
        __builtin_shufflevector(c1, c3, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30,
                                31)};
    for (int k = 0; k < 4; ++k) {
      std::memcpy(dst[2 * k] + i, &d[k], 8);
      std::memcpy(dst[2 * k + 1] + i, reinterpret_cast<const uint8_t*>(&d[k]) + 8, 8);
    }
  }
  for (; i < count; ++i)
    for (int r = 0; r < kLanes; ++r)
      dst[r][i] = out[static_cast<size_t>(i) * stride + c * kLanes + r];
}

// ---- Vertical pass: one output row, a chunk of pixels at a time ----

// q := totals t of a chunk divided by sum.
inline void DivideChunk(const int32_t* t, int32_t sum, bool fast, int32_t* q) {
  if (fast && sum != 0) {
    const v8f r = v8f{} + 1.0f / static_cast<float>(sum);
    for (int x = 0; x < kChunk; x += kLanes) {
      v8i tv, qv;
      Load(t + x, tv);
      ScaleLanes(tv, r, qv);
      Store(q + x, qv);
    }
    return;
  }
  const v8i s = v8i{} + sum;
  for (int x = 0; x < kChunk; x += kLanes) {
    v8i tv, qv;
    Load(t + x, tv);
    DivideLanes(tv, s, qv);
    Store(q + x, qv);
  }
}

// q := totals t of a chunk divided lane by lane by s, whose reciprocals r and zero lanes are
// given (fast), or not.
inline void DivideChunkBy(const int32_t* t, const int32_t* s, const float* r, const int32_t* zero,
                          int32_t* q) {
  for (int x = 0; x < kChunk; x += kLanes) {
    v8i tv, qv;
    Load(t + x, tv);
    if (r) {
      v8f rv;
      v8i zv;
      std::memcpy(&rv, r + x, sizeof rv);
      Load(zero + x, zv);
      ScaleLanesOrShift(tv, rv, zv, qv);
    } else {
      v8i sv;
      Load(s + x, sv);
      DivideLanes(tv, sv, qv);
    }
    Store(q + x, qv);
  }
}

// One plane with plain weights: q receives the divided totals. offset is the chunk's place in
// the cached rows (plane included); there is at least one contributor.
RESAMPLE_KERNEL void PlainChunk(const uint8_t* const* rows, const int32_t* weight, int taps,
                                size_t offset, int32_t sum, bool fast, int32_t* q) {
  alignas(32) int32_t t[kChunk];
  {
    const uint8_t* src = rows[0] + offset;
    const int32_t w = weight[0];
    for (int x = 0; x < kChunk; ++x) t[x] = w * src[x];
  }
  for (int k = 1; k < taps; ++k) {
    const uint8_t* src = rows[k] + offset;
    const int32_t w = weight[k];
    for (int x = 0; x < kChunk; ++x) t[x] += w * src[x];
  }
  DivideChunk(t, sum, fast, q);
}

// The B, G, R planes weighted by the alpha plane after them; qa (when given) receives the
// weighted alpha.
RESAMPLE_KERNEL void WeightedChunk(const uint8_t* const* rows, const int32_t* weight, int taps,
                                   size_t offset, size_t plane, bool fast, int32_t* qb,
                                   int32_t* qg, int32_t* qr, int32_t* qa) {
  alignas(32) int32_t s[kChunk] = {}, tb[kChunk] = {}, tg[kChunk] = {}, tr[kChunk] = {},
                      ta[kChunk] = {};
  for (int k = 0; k < taps; ++k) {
    const uint8_t* pb = rows[k] + offset;
    const uint8_t* pg = pb + plane;
    const uint8_t* pr = pg + plane;
    const uint8_t* pa = pr + plane;
    const int32_t w = weight[k];
    // As AlphaWeight, written for the loop to be vectorised.
    const uint32_t magnitude = static_cast<uint32_t>(w < 0 ? -w : w) * 32897u;
    const int32_t sign = w < 0 ? -1 : 0;
    for (int x = 0; x < kChunk; ++x) {
      const int32_t a = pa[x];
      const int32_t u = static_cast<int32_t>((static_cast<uint32_t>(a) * magnitude) >> 23);
      const int32_t v = (u ^ sign) - sign;
      s[x] += v;
      tb[x] += v * pb[x];
      tg[x] += v * pg[x];
      tr[x] += v * pr[x];
      ta[x] += v * a;
    }
  }
  alignas(32) float r[kChunk];
  alignas(32) int32_t zero[kChunk];
  if (fast) {
    for (int x = 0; x < kChunk; x += kLanes) {
      v8i sv, zv;
      v8f rv;
      Load(s + x, sv);
      Reciprocal(sv, rv, zv);
      std::memcpy(r + x, &rv, sizeof rv);
      Store(zero + x, zv);
    }
  }
  const float* rp = fast ? r : nullptr;
  DivideChunkBy(tb, s, rp, zero, qb);
  DivideChunkBy(tg, s, rp, zero, qg);
  DivideChunkBy(tr, s, rp, zero, qr);
  if (qa) DivideChunkBy(ta, s, rp, zero, qa);
}

// B, G, R, A lanes into 32-bit pixels; true when one of them is 0x00FFFFFF.
RESAMPLE_KERNEL bool Pack4(const int32_t* q0, const int32_t* q1, const int32_t* q2,
                           const int32_t* q3, uint8_t* out, int n) {
  v8i white = {};
  int x = 0;
  for (; x + kLanes <= n; x += kLanes) {
    v8u b, g, r, a;
    std::memcpy(&b, q0 + x, sizeof b);
    std::memcpy(&g, q1 + x, sizeof g);
    std::memcpy(&r, q2 + x, sizeof r);
    std::memcpy(&a, q3 + x, sizeof a);
    const v8u v = b | g << 8 | r << 16 | a << 24;
    white |= v == 0x00FFFFFFu;
    std::memcpy(out + 4 * x, &v, sizeof v);
  }
  bool any = false;
  for (int i = 0; i < kLanes; ++i) any = any || white[i] != 0;
  for (; x < n; ++x) {
    const uint32_t v = static_cast<uint32_t>(q0[x]) | static_cast<uint32_t>(q1[x]) << 8 |
                       static_cast<uint32_t>(q2[x]) << 16 | static_cast<uint32_t>(q3[x]) << 24;
    any = any || v == 0x00FFFFFF;
    std::memcpy(out + 4 * x, &v, 4);
  }
  return any;
}

// Intermediate rows of the horizontal pass, kept for the source rows the vertical pass still
// needs: slot r mod Capacity holds row r as planes of Width (padded) bytes.
struct TRowCache {
  int Capacity = 0;
  int Planes = 0;
  int Width = 0;  // padded to whole chunks
  int Chunks = 0;
  std::vector<uint8_t> Data;
  std::vector<int32_t> RowOf;
  std::vector<uint8_t> Opaque;  // per slot and chunk: every weighted alpha is 255

  uint8_t* Plane(int slot, int plane) {
    return Data.data() + (static_cast<size_t>(slot) * Planes + plane) * Width;
  }
};

class TResampler {
public:
  TResampler(TResampleMode mode, const TBitmap* color, const TBitmap* alpha, int outWidth,
             int outHeight, const TRect& window, TBitmap& dest, int filter);
  // True when the run wrote some 32-bit pixel 0x00FFFFFF.
  bool Run();

private:
  bool Weighted() const {
    return mode_ == TResampleMode::RgbWithAlpha || mode_ == TResampleMode::ColorAndAlpha;
  }
  int Slot(int row);
  // Transposes the rows of the block into block_; false when some alpha is below 255.
  bool LoadBlock(int first, int rows);
  void HorizontalBlock(int block);
  void VerticalRow(int y);

  TResampleMode mode_;
  const TBitmap* color_;
  const TBitmap* alpha_;
  TBitmap& dest_;
  int sourceWidth_;
  int sourceHeight_;
  int windowWidth_;
  TResamplePass h_;
  TResamplePass v_;
  std::vector<int32_t> hColumn_;  // block offsets of the horizontal contributors
  std::vector<int32_t> block_;
  std::vector<uint8_t> blockOut_;
  std::vector<uint8_t> scratch_;  // receives the results of lanes past the last row
  TRowCache cache_;
  std::vector<const uint8_t*> rows_;  // per vertical contributor: its row in the cache
  std::vector<int> slots_;
  bool white_ = false;
};

TResampler::TResampler(TResampleMode mode, const TBitmap* color, const TBitmap* alpha,
                       int outWidth, int outHeight, const TRect& window, TBitmap& dest,
                       int filter)
    : mode_(mode), color_(color), alpha_(alpha), dest_(dest) {
  const TBitmap* source = color ? color : alpha;
  sourceWidth_ = source->Width();
  sourceHeight_ = source->Height();
  windowWidth_ = window.Width();
  h_ = BuildResamplePass(sourceWidth_, outWidth, filter, window.Left, windowWidth_);
  v_ = BuildResamplePass(sourceHeight_, outHeight, filter, window.Top, window.Height());

  hColumn_.resize(h_.Index.size());
  for (size_t k = 0; k < h_.Index.size(); ++k) hColumn_[k] = h_.Index[k] * kLanes;
  block_.resize(static_cast<size_t>(sourceWidth_) * kLanes);
  blockOut_.resize(static_cast<size_t>(windowWidth_) * kOutChannels * kLanes);
  scratch_.resize(static_cast<size_t>(windowWidth_));

  int span = 1;
  int taps = 1;
  for (int y = 0; y < v_.Count; ++y) {
    taps = std::max(taps, v_.Start[y + 1] - v_.Start[y]);
    const auto first = v_.Index.begin() + v_.Start[y];
    const auto last = v_.Index.begin() + v_.Start[y + 1];
    const auto [lo, hi] = std::minmax_element(first, last);
    span = std::max(span, *hi - *lo + 1);
  }
  switch (mode_) {
    case TResampleMode::Rgb: cache_.Planes = 3; break;
    case TResampleMode::Alpha: cache_.Planes = 1; break;
    case TResampleMode::RgbWithAlpha: cache_.Planes = 4; break;
    case TResampleMode::ColorAndAlpha: cache_.Planes = 5; break;
  }
  rows_.resize(static_cast<size_t>(taps));
  slots_.resize(static_cast<size_t>(taps));
  // Rows come in whole blocks: the rows of one output plus the blocks around them fit.
  cache_.Capacity = std::min(span + 2 * kLanes, sourceHeight_);
  cache_.Chunks = (windowWidth_ + kChunk - 1) / kChunk;
  cache_.Width = cache_.Chunks * kChunk;
  const size_t slots = static_cast<size_t>(cache_.Capacity);
  cache_.Data.assign(slots * cache_.Planes * cache_.Width, 0);
  cache_.RowOf.assign(slots, -1);
  cache_.Opaque.assign(slots * cache_.Chunks, 0);
  if (Weighted()) {
    // The padding past the window counts as opaque so that the last chunk is not held back.
    for (int s = 0; s < cache_.Capacity; ++s) std::memset(cache_.Plane(s, 3), 255, cache_.Width);
  }
}

int TResampler::Slot(int row) {
  const int slot = row % cache_.Capacity;
  if (cache_.RowOf[slot] != row) HorizontalBlock(row / kLanes);
  return slot;
}

bool TResampler::LoadBlock(int first, int rows) {
  const int w = sourceWidth_;
  int32_t* out = block_.data();
  uint32_t all = 0xFFFFFFFF;
  for (int r = 0; r < kLanes; ++r) {
    // Lanes past the last row repeat it; their results are not kept.
    const int y = first + std::min(r, rows - 1);
    if (mode_ == TResampleMode::ColorAndAlpha) {
      const uint8_t* src = color_->ScanLine(y);
      for (int j = 0; j < w; ++j) {
        uint32_t p;
        std::memcpy(&p, src + 4 * j, 4);
        all &= p;
        out[j * kLanes + r] = static_cast<int32_t>(p);
      }
      continue;
    }
    const uint8_t* col = color_ ? color_->ScanLine(y) : nullptr;
    const uint8_t* alp = alpha_ ? alpha_->ScanLine(y) : nullptr;
    for (int j = 0; j < w; ++j) {
      uint32_t p = alp ? uint32_t(alp[3 * j]) << 24 : 0xFF000000;
      if (col) p |= col[3 * j] | uint32_t(col[3 * j + 1]) << 8 | uint32_t(col[3 * j + 2]) << 16;
      all &= p;
      out[j * kLanes + r] = static_cast<int32_t>(p);
    }
  }
  return (all >> 24) == 255;
}

void TResampler::HorizontalBlock(int block) {
  const int first = block * kLanes;
  const int rows = std::min(kLanes, sourceHeight_ - first);
  const bool opaque = LoadBlock(first, rows);
  const int count = h_.Count;
  uint8_t* out = blockOut_.data();
  // Opaque rows give the same results with plain weights: alpha 255 makes every weight its own.
  const bool weighted = Weighted() && !opaque;
  const bool fast = h_.MaxMagnitude <= kFastDivisor;
  (weighted ? HorizontalWeighted : HorizontalPlain)(block_.data(), h_.Start.data(),
                                                      hColumn_.data(), h_.Weight.data(),
                                                      h_.Sum.data(), count, fast, out);
  // Output channel of each cached plane: B, G, R, weighted alpha, plain alpha. Opaque blocks
  // give both alphas in channel 3.
  int source[5] = {0, 1, 2, 3, weighted ? 4 : 3};
  if (mode_ == TResampleMode::Alpha) source[0] = 3;

  for (int plane = 0; plane < cache_.Planes; ++plane) {
    uint8_t* dst[kLanes];
    for (int r = 0; r < kLanes; ++r)
      dst[r] = r < rows ? cache_.Plane((first + r) % cache_.Capacity, plane) : scratch_.data();
    Distribute(out, source[plane], count, dst);
  }
  for (int r = 0; r < rows; ++r) {
    const int row = first + r;
    const int slot = row % cache_.Capacity;
    cache_.RowOf[slot] = row;
    if (Weighted()) {
      const uint8_t* wa = cache_.Plane(slot, 3);
      uint8_t* flags = cache_.Opaque.data() + static_cast<size_t>(slot) * cache_.Chunks;
      for (int chunk = 0; chunk < cache_.Chunks; ++chunk) {
        uint8_t all = 255;
        for (int x = 0; x < kChunk; ++x) all &= wa[chunk * kChunk + x];
        flags[chunk] = all == 255;
      }
    }
  }
}

void TResampler::VerticalRow(int y) {
  const int first = v_.Start[y];
  const int taps = v_.Start[y + 1] - first;
  const int32_t sum = v_.Sum[y];
  const uint8_t** rows = rows_.data();
  int* slots = slots_.data();
  for (int k = 0; k < taps; ++k) slots[k] = Slot(v_.Index[first + k]);
  // Every row of this output is in the cache now: filling one never evicts another, as the
  // capacity exceeds the span of the output's rows by two blocks.
  for (int k = 0; k < taps; ++k) rows[k] = cache_.Plane(slots[k], 0);

  const int32_t* weight = v_.Weight.data() + first;
  uint8_t* d = dest_.ScanLine(y);
  const size_t plane = static_cast<size_t>(cache_.Width);
  alignas(32) int32_t q0[kChunk], q1[kChunk], q2[kChunk], q3[kChunk];
  const bool fast = v_.MaxMagnitude <= kFastDivisor;

  for (int chunk = 0; chunk < cache_.Chunks; ++chunk) {
    const int x0 = chunk * kChunk;
    const int n = std::min(kChunk, windowWidth_ - x0);

    if (mode_ == TResampleMode::Alpha) {
      PlainChunk(rows, weight, taps, x0, sum, fast, q3);
      uint8_t* out = d + static_cast<size_t>(x0) * 4;
      for (int x = 0; x < n; ++x) out[4 * x + 3] = static_cast<uint8_t>(q3[x]);
      continue;
    }

    bool opaque = true;
    if (Weighted()) {
      const uint8_t* flags = cache_.Opaque.data() + chunk;
      for (int k = 0; k < taps; ++k)
        opaque = opaque && flags[static_cast<size_t>(slots[k]) * cache_.Chunks];
    }
    if (opaque) {
      PlainChunk(rows, weight, taps, x0, sum, fast, q0);
      PlainChunk(rows, weight, taps, x0 + plane, sum, fast, q1);
      PlainChunk(rows, weight, taps, x0 + 2 * plane, sum, fast, q2);
      if (mode_ == TResampleMode::RgbWithAlpha) std::fill(q3, q3 + kChunk, sum != 0 ? 255 : 0);
    } else {
      WeightedChunk(rows, weight, taps, x0, plane, fast, q0, q1, q2,
                    mode_ == TResampleMode::RgbWithAlpha ? q3 : nullptr);
    }
    if (mode_ == TResampleMode::ColorAndAlpha)
      PlainChunk(rows, weight, taps, x0 + 4 * plane, sum, fast, q3);

    if (mode_ == TResampleMode::Rgb) {
      uint8_t* out = d + static_cast<size_t>(x0) * 3;
      for (int x = 0; x < n; ++x) {
        out[3 * x] = static_cast<uint8_t>(q0[x]);
        out[3 * x + 1] = static_cast<uint8_t>(q1[x]);
        out[3 * x + 2] = static_cast<uint8_t>(q2[x]);
      }
    } else if (Pack4(q0, q1, q2, q3, d + static_cast<size_t>(x0) * 4, n)) {
      white_ = true;
    }
  }
}

bool TResampler::Run() {
  for (int y = 0; y < v_.Count; ++y) VerticalRow(y);
  return white_;
}

}  // namespace

bool ResampleWindow(TResampleMode mode, const TBitmap* color, const TBitmap* alpha, int outWidth,
                    int outHeight, const TRect& window, TBitmap& dest, int filter) {
  if (window.IsEmpty()) return false;
  TResampler resampler(mode, color, alpha, outWidth, outHeight, window, dest, filter);
  return resampler.Run();
}
