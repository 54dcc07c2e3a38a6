#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "raster/Gradient.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

int32_t Grey(int32_t level) { return level * 0x010101; }

void SetStops(TGradient& g, const std::vector<int32_t>& colors,
              const std::vector<int32_t>& positions) {
  g.Colors.Clear();
  g.Positions.Clear();
  for (int32_t c : colors) g.Colors.Add(c);
  for (int32_t p : positions) g.Positions.Add(p);
}

// A black-to-white gradient of 256 steps over (0, 0, 99, 99), prepared.
void PrepareOver(TGradient& g, int32_t type, int32_t angle, int32_t offsetX = 0, int32_t offsetY = 0) {
  g.Rect = Rect(0, 0, 99, 99);
  g.GradientType = type;
  g.Angle = angle;
  g.CenterOffsetX = offsetX;
  g.CenterOffsetY = offsetY;
  g.Prepare();
}

std::vector<uint8_t> SavedBytes(const TGradient& g) {
  TMemoryStream m;
  g.SaveToStream(m);
  return m.Bytes();
}

void LoadBytes(TGradient& g, const std::vector<uint8_t>& bytes) {
  TMemoryStream m;
  if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.SetPosition(0);
  g.LoadFromStream(m);
}

void PutI32(std::vector<uint8_t>& bytes, size_t offset, int32_t v) {
  PutLE32(bytes.data() + offset, static_cast<uint32_t>(v));
}

struct PixelCase {
  int32_t x, y;
  int32_t expected;
};

void ExpectPixels(const TGradient& g, const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases)
    EXPECT_EQ(g.GetColorAt(c.x, c.y), c.expected) << "pixel (" << c.x << ", " << c.y << ")";
}

// Bytes B, G, R (and A) of pixel (x, y) of a 24-bit or 32-bit bitmap.
std::vector<int> PixelBytes(const TBitmap& b, int x, int y) {
  const int n = b.PixelFormat() == pf32bit ? 4 : 3;
  const uint8_t* p = b.ScanLine(y) + n * x;
  return std::vector<int>(p, p + n);
}

}  // namespace

TEST(Gradient, DefaultsAndDefaultRamp) {
  TGradient g;
  ASSERT_EQ(g.Colors.Count(), 2);
  EXPECT_EQ(g.Colors.Get(0), 0x00000000);
  EXPECT_EQ(g.Colors.Get(1), 0x00FFFFFF);
  EXPECT_EQ(g.Positions.Get(0), 0);
  EXPECT_EQ(g.Positions.Get(1), 255);
  EXPECT_EQ(g.Steps, 256);
  EXPECT_EQ(g.GradientType, gtNone);
  EXPECT_EQ(g.Angle, 0);
  EXPECT_EQ(g.Flow, gfLinear);
  EXPECT_EQ(g.Ramp.Count(), 0);
  EXPECT_TRUE(g.Name.empty());

  g.Prepare();
  ASSERT_EQ(g.Ramp.Count(), 256);
  for (int32_t k = 0; k < 256; ++k) ASSERT_EQ(g.Ramp.Get(k), Grey(k)) << k;
  // No type: every pixel gets the first ramp colour.
  EXPECT_EQ(g.GetColorAt(0, 0), 0);
  EXPECT_EQ(g.GetColorAt(1000, -5), 0);
}

TEST(Gradient, RampInterpolatesAllFourBytes) {
  TListLongint ramp;
  ramp.SetCount(256);
  TGradient g;
  SetStops(g, {static_cast<int32_t>(0xFF000000), 0x00FFFFFF}, {0, 255});
  BuildGradientRamp(g.Colors, g.Positions, ramp);
  for (int32_t k : {0, 1, 128, 254, 255}) {
    const uint32_t c = static_cast<uint32_t>(ramp.Get(k));
    EXPECT_EQ(c >> 24, 255u - k) << k;
    EXPECT_EQ(c & 0xFFFFFF, static_cast<uint32_t>(Grey(k))) << k;
  }

  // Three stops over 5 entries: samples at 0, 63.75, 127.5, 191.25, 255.
  ramp.SetCount(5);
  SetStops(g, {0x000000, 0x0000FF, 0xFF0000}, {0, 51, 255});
  BuildGradientRamp(g.Colors, g.Positions, ramp);
  EXPECT_EQ(ramp.Get(0), 0x000000);
  // 63.75 lies in the second segment: r = 12.75 / 204 = 0.0625.
  EXPECT_EQ(ramp.Get(1), (16 << 16) | 239);
  EXPECT_EQ(ramp.Get(2), (96 << 16) | 159);
  EXPECT_EQ(ramp.Get(4), 0xFF0000);
}

TEST(Gradient, RampSurvivesDegenerateStops) {
  TListLongint colors, positions, ramp;
  ramp.SetCount(4);
  BuildGradientRamp(colors, positions, ramp);  // no stops
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(ramp.Get(k), 0);

  colors.Add(0x123456);
  positions.Add(0);
  BuildGradientRamp(colors, positions, ramp);  // one stop
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(ramp.Get(k), 0x123456);

  // Two stops at one position: a hard edge, the later stop wins at it.
  colors.Add(0x0000FF);
  colors.Add(0x00FF00);
  positions.Add(0);
  positions.Add(255);
  ramp.SetCount(2);
  BuildGradientRamp(colors, positions, ramp);
  EXPECT_EQ(ramp.Get(0), 0x0000FF);
  EXPECT_EQ(ramp.Get(1), 0x00FF00);

  // A ramp of one entry.
  ramp.SetCount(1);
  BuildGradientRamp(colors, positions, ramp);
  EXPECT_EQ(ramp.Get(0), 0x0000FF);
}

TEST(Gradient, ColorAtStopList) {
  TGradient g;
  // The middle stop is exactly at 128 = Round(255 × 0.5).
  SetStops(g, {static_cast<int32_t>(0xAA000000), 0x11808080, static_cast<int32_t>(0xBBFFFFFF)},
           {0, 128, 255});
  struct Case {
    double t;
    int32_t expected;
  };
  const Case cases[] = {
      {0.0, static_cast<int32_t>(0xAA000000)},  // end stop, top byte kept
      {-1.0, static_cast<int32_t>(0xAA000000)},
      {1.0, static_cast<int32_t>(0xBBFFFFFF)},
      {2.0, static_cast<int32_t>(0xBBFFFFFF)},
      {0.5, 0x11808080},                        // exactly on a stop
      {0.25, 0x00404040},                       // v = 64, r = 0.5: top byte 0
      {0.75, 0x00BFBFBF},                       // v = 191, r = 63 / 127
  };
  for (const Case& c : cases)
    EXPECT_EQ(GradientColorAt(g.Colors, g.Positions, c.t), c.expected) << c.t;

  TListLongint none;
  EXPECT_EQ(GradientColorAt(none, none, 0.5), 0);
}

TEST(Gradient, RampLookupIsRoundedAndLimited) {
  TListLongint ramp;
  for (int32_t k = 0; k < 4; ++k) ramp.Add(k * 10);
  EXPECT_EQ(RampColorAt(ramp, 0.0), 0);
  EXPECT_EQ(RampColorAt(ramp, 0.125), 0);   // 0.5 rounds to even
  EXPECT_EQ(RampColorAt(ramp, 0.375), 20);  // 1.5 rounds to 2
  EXPECT_EQ(RampColorAt(ramp, 1.0), 30);    // index 4 is limited to 3
  EXPECT_EQ(RampColorAt(ramp, -0.5), 0);
  TListLongint empty;
  EXPECT_EQ(RampColorAt(empty, 0.5), 0);
}

TEST(Gradient, PrepareNormalises) {
  struct Case {
    int32_t steps, angle;
    int32_t wantSteps, wantAngle;
  };
  const Case cases[] = {
      {0, -4500, 2, 31500}, {1, 36000, 2, 0},    {-7, -36000, 2, 0},
      {3, 72000, 3, 36000}, {256, 35999, 256, 35999},
  };
  for (const Case& c : cases) {
    TGradient g;
    g.Steps = c.steps;
    g.Angle = c.angle;
    g.Prepare();
    EXPECT_EQ(g.Steps, c.wantSteps) << c.steps;
    EXPECT_EQ(g.Ramp.Count(), c.wantSteps) << c.steps;
    EXPECT_EQ(g.Angle, c.wantAngle) << c.angle;
    EXPECT_GE(g.Extent, 1.0);
  }
  // Two steps: black and white, t = 1 is limited to the last entry.
  TGradient g;
  g.Steps = 1;
  PrepareOver(g, gtLinear, 0, -500);
  EXPECT_EQ(g.GetColorAt(0, 0), 0);
  EXPECT_EQ(g.GetColorAt(99, 0), 0xFFFFFF);

  // An empty rect still gives an extent of at least 1 for every type.
  for (int32_t type : {gtNone, gtLinear, gtRadial, gtSquare}) {
    TGradient e;
    e.GradientType = type;
    e.Angle = 3000;
    e.Prepare();
    EXPECT_GE(e.Extent, 1.0) << type;
  }
}

TEST(Gradient, LinearHorizontal) {
  TGradient g;
  PrepareOver(g, gtLinear, 0);
  EXPECT_DOUBLE_EQ(g.Center.x, 49.5);
  EXPECT_DOUBLE_EQ(g.Center.y, 49.5);
  EXPECT_DOUBLE_EQ(g.Extent, 49.5);
  ExpectPixels(g, {{49, 0, Grey(3)}, {50, 99, Grey(3)}, {0, 40, 0xFFFFFF}, {99, 7, 0xFFFFFF},
                   {25, 0, Grey(127)}});  // d = 24.5: Round(126.7)
  // Mirrored about the centre line: 18000 looks the same.
  TGradient h;
  PrepareOver(h, gtLinear, 18000);
  for (int32_t x : {0, 10, 49, 50, 77, 99}) EXPECT_EQ(h.GetColorAt(x, 3), g.GetColorAt(x, 3));

  // The centre on the left edge: black at column 0 to white at column 99.
  TGradient e;
  PrepareOver(e, gtLinear, 0, -500);
  EXPECT_DOUBLE_EQ(e.Center.x, 0.0);
  EXPECT_DOUBLE_EQ(e.Extent, 99.0);
  ExpectPixels(e, {{0, 0, 0}, {99, 99, 0xFFFFFF}, {50, 50, Grey(129)}});
}

TEST(Gradient, LinearVerticalAndDiagonal) {
  TGradient v;
  PrepareOver(v, gtLinear, 9000);
  EXPECT_DOUBLE_EQ(v.AngleRad, 0.0);
  ExpectPixels(v, {{0, 49, Grey(3)}, {99, 50, Grey(3)}, {50, 0, 0xFFFFFF}, {3, 99, 0xFFFFFF}});

  // Centre on the top edge.
  TGradient top;
  PrepareOver(top, gtLinear, 27000, 0, -500);
  EXPECT_DOUBLE_EQ(top.Center.y, 0.0);
  ExpectPixels(top, {{10, 0, 0}, {10, 99, 0xFFFFFF}});

  // 45 degrees: the line through the centre runs from (0, 99) to (99, 0); the corners (0, 0)
  // and (99, 99) are farthest from it.
  TGradient d;
  PrepareOver(d, gtLinear, 4500);
  EXPECT_DOUBLE_EQ(d.AxisPoint1.x, 49.5 + 724);
  EXPECT_DOUBLE_EQ(d.AxisPoint1.y, 49.5 - 724);
  EXPECT_NEAR(d.Extent, 99 / std::sqrt(2.0), 1e-9);
  ExpectPixels(d, {{0, 0, 0xFFFFFF}, {99, 99, 0xFFFFFF}, {0, 99, 0}, {99, 0, 0},
                   {49, 49, Grey(3)}});
}

TEST(Gradient, Radial) {
  TGradient g;
  PrepareOver(g, gtRadial, 0);
  EXPECT_NEAR(g.Extent, 49.5 * std::sqrt(2.0), 1e-12);
  ExpectPixels(g, {{49, 49, 0}, {50, 50, 0},  // within 1 of the centre
                   {0, 0, 0xFFFFFF}, {99, 0, 0xFFFFFF}, {0, 98, 0xFFFFFF},  // within 1 of a corner
                   {99, 50, Grey(181)}});     // r = 49.5025: Round(181.03)
  // Off-centre: the far corner sets the extent.
  TGradient o;
  PrepareOver(o, gtRadial, 0, -500, -500);
  EXPECT_NEAR(o.Extent, 99 * std::sqrt(2.0), 1e-12);
  ExpectPixels(o, {{0, 0, 0}, {99, 99, 0xFFFFFF}, {99, 0, Grey(181)}});
}

TEST(Gradient, Square) {
  TGradient g;
  PrepareOver(g, gtSquare, 0);
  EXPECT_DOUBLE_EQ(g.Extent, 49.5);
  // The distance is the larger of |dx| and |dy|.
  ExpectPixels(g, {{49, 49, Grey(3)}, {99, 50, 0xFFFFFF}, {50, 99, 0xFFFFFF}, {0, 50, 0xFFFFFF},
                   {50, 0, 0xFFFFFF}, {0, 0, 0xFFFFFF},
                   {70, 55, Grey(106)},   // |dx| = 20.5 wins
                   {55, 70, Grey(106)},   // |dy| = 20.5 wins
                   {30, 60, Grey(101)}}); // |dx| = 19.5: Round(100.8)
  // Turned by 45 degrees the square becomes a diamond.
  TGradient d;
  PrepareOver(d, gtSquare, 4500, 0, 0);
  EXPECT_NEAR(d.Extent, 99 / std::sqrt(2.0), 1e-9);
  ExpectPixels(d, {{49, 49, Grey(3)}, {0, 0, 0xFFFFFF}, {99, 99, 0xFFFFFF}, {99, 0, 0xFFFFFF}});
}

TEST(Gradient, Conical) {
  TGradient g;
  g.Rect = Rect(0, 0, 100, 100);  // centre (50, 50)
  g.GradientType = gtConical;
  g.Prepare();
  EXPECT_DOUBLE_EQ(g.Extent, Pi);
  ExpectPixels(g, {{99, 50, 0}, {51, 50, 0},                 // right of the centre
                   {0, 50, 0xFFFFFF}, {49, 50, 0xFFFFFF},    // left of it
                   {50, 0, Grey(128)}, {50, 99, Grey(128)},  // straight up and down
                   {50, 50, Grey(128)}});                    // the centre: angle +π/2
  for (const auto& [x, y] : {std::pair{70, 30}, {10, 45}, {99, 0}})
    EXPECT_EQ(g.GetColorAt(x, y), g.GetColorAt(x, 100 - y)) << x << "," << y;
  // At -135 degrees the first colour lies up and to the left of the centre.
  TGradient r;
  r.Rect = Rect(0, 0, 100, 100);
  r.GradientType = gtConical;
  r.Angle = -13500;
  r.Prepare();
  EXPECT_EQ(r.Angle, 22500);
  ExpectPixels(r, {{0, 0, 0}, {100, 100, 0xFFFFFF}, {100, 0, Grey(128)}, {0, 100, Grey(128)}});
}

TEST(Gradient, FlowShapesTheFraction) {
  // Column 50 of the edge-centred horizontal gradient has t = 50 / 99.
  struct Case {
    int32_t flow, expected;
  };
  const Case cases[] = {{gfLinear, 129}, {gfSquare, 65}, {gfSquareRoot, 182},
                        {gfFourthRoot, 216}, {7, 129}};
  for (const Case& c : cases) {
    TGradient g;
    g.Flow = c.flow;
    PrepareOver(g, gtLinear, 0, -500);
    EXPECT_EQ(g.GetColorAt(50, 0), Grey(c.expected)) << c.flow;
    EXPECT_EQ(g.GetColorAt(0, 0), 0) << c.flow;
    EXPECT_EQ(g.GetColorAt(99, 0), 0xFFFFFF) << c.flow;
  }
}

TEST(Gradient, ReverseRotateMoveCenter) {
  TGradient g;
  SetStops(g, {0x111111, 0x222222, 0x333333}, {0, 100, 255});
  g.Reverse();
  EXPECT_EQ(g.Colors.Get(0), 0x333333);
  EXPECT_EQ(g.Colors.Get(2), 0x111111);
  EXPECT_EQ(g.Positions.Get(0), 0);
  EXPECT_EQ(g.Positions.Get(1), 155);
  EXPECT_EQ(g.Positions.Get(2), 255);
  g.Reverse();
  EXPECT_EQ(g.Colors.Get(0), 0x111111);
  EXPECT_EQ(g.Positions.Get(1), 100);
  SetStops(g, {}, {});
  g.Reverse();  // nothing to do
  EXPECT_EQ(g.Colors.Count(), 0);

  TGradient r;
  r.CenterOffsetX = 1000;
  r.Angle = 100;
  r.Rotate(45);
  EXPECT_EQ(r.CenterOffsetX, 707);
  EXPECT_EQ(r.CenterOffsetY, 707);
  EXPECT_EQ(r.Angle, 4600);
  r.Rotate(-45);
  EXPECT_EQ(r.CenterOffsetX, 1000);
  EXPECT_EQ(r.CenterOffsetY, 0);
  r.Angle = 35000;
  r.Rotate(90.004);  // 9000 hundredths, the angle is not brought into range here
  EXPECT_EQ(r.Angle, 44000);
  EXPECT_EQ(r.CenterOffsetX, 0);
  EXPECT_EQ(r.CenterOffsetY, 1000);

  TGradient m;
  m.MoveCenter(-250, 1500);
  EXPECT_EQ(m.CenterOffsetX, -250);
  EXPECT_EQ(m.CenterOffsetY, 1500);
  m.MoveCenter(-5000, 1500);
  EXPECT_EQ(m.CenterOffsetX, -2000);
  EXPECT_EQ(m.CenterOffsetY, 2000);
}

TEST(Gradient, AngleHelpers) {
  EXPECT_DOUBLE_EQ(ArcTanXY(0, 0), Pi / 2);
  EXPECT_DOUBLE_EQ(ArcTanXY(0, -3), -Pi / 2);
  EXPECT_DOUBLE_EQ(ArcTanXY(-2, 0), -Pi);
  EXPECT_DOUBLE_EQ(ArcTanXY(2, 0), 0);
  EXPECT_DOUBLE_EQ(ArcTanXY(1, 1), Pi / 4);
  EXPECT_DOUBLE_EQ(ArcTanXYInt(-2, 0), -Pi);
  EXPECT_DOUBLE_EQ(ArcTanXYInt(0, 0), Pi / 2);

  struct Case {
    double in, square, conical;
  };
  const Case cases[] = {
      {0, 0, 0},
      {-Pi / 2, 3 * Pi / 2, -Pi / 2},
      {2 * Pi, 0, 0},
      {-5 * Pi, -5 * Pi + 4 * Pi, -Pi},  // two passes only
      {5.5 * Pi, 1.5 * Pi, 1.5 * Pi},
  };
  for (const Case& c : cases) {
    double a = c.in, b = c.in;
    NormalizeSquareAngle(a);
    NormalizeConicalAngle(b);
    EXPECT_NEAR(a, c.square, 1e-12) << c.in;
    EXPECT_NEAR(b, c.conical, 1e-12) << c.in;
  }

  EXPECT_DOUBLE_EQ(DistanceToLine({1, 5}, {1, 9}, 4, 100), 3);   // vertical line
  EXPECT_DOUBLE_EQ(DistanceToLine({5, 2}, {9, 2}, 100, -1), 3);  // horizontal line
  EXPECT_DOUBLE_EQ(DistanceToLine({0, 0}, {3, 4}, 4, -3), 5);
  EXPECT_DOUBLE_EQ(DistanceToLine({0, 0}, {3, 4}, 6, 8), 0);
}

TEST(GradientStream, ChunkLayoutAndRoundTrip) {
  TGradient g;
  g.Name = "Sky";
  g.Rect = Rect(-3, 4, 50, 70);
  g.CenterOffsetX = -250;
  g.CenterOffsetY = 1999;
  SetStops(g, {static_cast<int32_t>(0xFF102030), 0x00405060, 0x7F000000}, {0, 17, 255});
  g.Flow = gfFourthRoot;
  g.Angle = -4500;
  g.GradientType = gtSquare;
  g.Steps = 77;

  const std::vector<uint8_t> bytes = SavedBytes(g);
  // size, version, name, rect, offsets, 2 × (count + 3 items), flow, angle, type, steps
  ASSERT_EQ(bytes.size(), 4u + 1 + 4 + 16 + 8 + 2 * 16 + 16);
  EXPECT_EQ(GetLE32(bytes.data()), bytes.size() - 4);
  EXPECT_EQ(bytes[4], 0);  // version
  EXPECT_EQ(bytes[5], 3);  // name length
  EXPECT_EQ(std::memcmp(bytes.data() + 6, "Sky", 3), 0);
  EXPECT_EQ(static_cast<int32_t>(GetLE32(bytes.data() + 9)), -3);
  EXPECT_EQ(GetLE32(bytes.data() + 33), 3u);  // colour count
  EXPECT_EQ(GetLE32(bytes.data() + 37), 0xFF102030u);
  EXPECT_EQ(GetLE32(bytes.data() + bytes.size() - 4), 77u);

  TGradient h;
  LoadBytes(h, bytes);
  EXPECT_EQ(h.Name, "Sky");
  EXPECT_EQ(h.Rect, g.Rect);
  EXPECT_EQ(h.CenterOffsetX, -250);
  EXPECT_EQ(h.CenterOffsetY, 1999);
  ASSERT_EQ(h.Colors.Count(), 3);
  EXPECT_EQ(static_cast<uint32_t>(h.Colors.Get(0)), 0xFF102030u);
  EXPECT_EQ(h.Colors.Get(2), 0x7F000000);
  EXPECT_EQ(h.Positions.Get(1), 17);
  EXPECT_EQ(h.Flow, gfFourthRoot);
  EXPECT_EQ(h.Angle, -4500);  // loading does not prepare
  EXPECT_EQ(h.GradientType, gtSquare);
  EXPECT_EQ(h.Steps, 77);
  EXPECT_EQ(h.Ramp.Count(), 0);
  EXPECT_EQ(SavedBytes(h), bytes);

  // Assign copies and prepares.
  TGradient a;
  a.Assign(g);
  EXPECT_EQ(a.Name, "Sky");
  EXPECT_EQ(a.Angle, 31500);
  EXPECT_EQ(a.Ramp.Count(), 77);
  EXPECT_EQ(g.Angle, -4500);  // the source is left alone
  a.Assign(a);
  EXPECT_EQ(a.Ramp.Count(), 77);
}

TEST(GradientStream, LaterVersionWithExtraBytesIsSkipped) {
  TGradient g;
  g.Steps = 12;
  std::vector<uint8_t> bytes = SavedBytes(g);
  const size_t chunk = bytes.size();
  bytes[4] = 3;  // a later version
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  PutI32(bytes, 0, static_cast<int32_t>(chunk + 8 - 4));
  bytes.push_back(0xAB);  // whatever follows the chunk

  TMemoryStream m;
  m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  m.SetPosition(0);
  TGradient h;
  h.LoadFromStream(m);
  EXPECT_EQ(h.Steps, 12);
  EXPECT_EQ(m.Position(), static_cast<int64_t>(chunk + 8));
  EXPECT_EQ(m.ReadU8(), 0xAB);

  // The helpers alone.
  m.SetPosition(0);
  uint8_t version = 0;
  int32_t size = 0;
  EXPECT_EQ(ReadChunkHeader(m, version, size), 4);
  EXPECT_EQ(version, 3);
  EXPECT_EQ(size, static_cast<int32_t>(chunk + 4));
}

TEST(GradientStream, TruncatedChunksRaiseAndLeaveTheGradient) {
  TGradient g;
  g.Name = "Truncated";
  const std::vector<uint8_t> bytes = SavedBytes(g);
  for (size_t n = 0; n < bytes.size(); ++n) {
    TGradient h;
    h.Steps = 5;
    EXPECT_THROW(LoadBytes(h, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n)),
                 EReadError)
        << n;
    EXPECT_EQ(h.Steps, 5) << n;
    EXPECT_TRUE(h.Name.empty()) << n;
    EXPECT_EQ(h.Colors.Count(), 2) << n;
  }
}

TEST(GradientStream, CorruptChunksRaise) {
  // Offsets in the chunk of a gradient with an empty name.
  constexpr size_t SizeAt = 0, NameAt = 5, ColorCountAt = 30, PositionCountAt = 42, StepsAt = 66;
  TGradient g;
  const std::vector<uint8_t> good = SavedBytes(g);
  ASSERT_EQ(good.size(), 70u);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    bool byte;
  };
  const Case cases[] = {
      {"size 0", SizeAt, 0, false},
      {"negative size", SizeAt, -1, false},
      {"size beyond the stream", SizeAt, 67, false},
      {"huge size", SizeAt, 0x7FFFFFFF, false},
      {"size shorter than the fields", SizeAt, 20, false},
      {"name longer than the data", NameAt, 200, true},
      {"negative name length", NameAt, 0xFD, true},
      {"huge colour count", ColorCountAt, 0x10000000, false},
      {"negative colour count", ColorCountAt, -1, false},
      {"colour count past the chunk", ColorCountAt, 10, false},
      {"huge position count", PositionCountAt, 0x7FFFFFFF, false},
      {"position count differs", PositionCountAt, 1, false},
      {"too many steps", StepsAt, MaxGradientSteps + 1, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.byte)
      bytes[c.offset] = static_cast<uint8_t>(c.value);
    else
      PutI32(bytes, c.offset, c.value);
    TGradient h;
    EXPECT_THROW(LoadBytes(h, bytes), EReadError) << c.what;
    EXPECT_EQ(h.Steps, 256) << c.what;
  }

  // Stop lists of different lengths never load.
  TGradient odd;
  odd.Colors.Add(0x123456);
  TGradient h;
  EXPECT_THROW(LoadBytes(h, SavedBytes(odd)), EReadError);
  EXPECT_THROW(h.Assign(odd), EReadError);

  // The largest step count still loads.
  std::vector<uint8_t> bytes = good;
  PutI32(bytes, StepsAt, MaxGradientSteps);
  LoadBytes(h, bytes);
  EXPECT_EQ(h.Steps, MaxGradientSteps);
}

TEST(GradientDraw, TwentyFourBitRows) {
  // Red at the top row to blue at the bottom row.
  TGradient g;
  SetStops(g, {0x0000FF, 0xFF0000}, {0, 255});
  PrepareOver(g, gtLinear, 9000, 0, -500);
  TBitmap b(100, 100, pf24bit);
  g.Draw(b);
  EXPECT_EQ(PixelBytes(b, 0, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(PixelBytes(b, 99, 0), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(PixelBytes(b, 0, 99), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(PixelBytes(b, 99, 99), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(PixelBytes(b, 50, 50), (std::vector<int>{129, 0, 126}));
  // The bottom row is the first row of the buffer.
  EXPECT_EQ(b.Bits()[0], 255);
  EXPECT_EQ(b.Bits()[2], 0);

  // The horizontal example: mirrored about the centre columns.
  TGradient h;
  PrepareOver(h, gtLinear, 0);
  h.Draw(b);
  for (int y : {0, 50, 99}) {
    EXPECT_EQ(PixelBytes(b, 0, y), (std::vector<int>{255, 255, 255})) << y;
    EXPECT_EQ(PixelBytes(b, 49, y), (std::vector<int>{3, 3, 3})) << y;
    EXPECT_EQ(PixelBytes(b, 50, y), (std::vector<int>{3, 3, 3})) << y;
    EXPECT_EQ(PixelBytes(b, 99, y), (std::vector<int>{255, 255, 255})) << y;
  }
}

TEST(GradientDraw, OpacityBecomesAlphaOnlyInDraw32) {
  TGradient g;
  SetStops(g, {static_cast<int32_t>(0xFF000000), 0x00FFFFFF}, {0, 255});
  PrepareOver(g, gtLinear, 0, -500);
  TBitmap b32(100, 3, pf32bit);
  g.Draw32(b32);
  EXPECT_EQ(PixelBytes(b32, 0, 0), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(PixelBytes(b32, 50, 1), (std::vector<int>{129, 129, 129, 126}));
  EXPECT_EQ(PixelBytes(b32, 99, 2), (std::vector<int>{255, 255, 255, 0}));

  TBitmap b24(100, 3, pf24bit);
  g.Draw(b24);
  EXPECT_EQ(PixelBytes(b24, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(PixelBytes(b24, 50, 1), (std::vector<int>{129, 129, 129}));

  // Draw32 leaves other formats alone; Draw on 32 bits writes like the canvas (alpha 0).
  const std::vector<uint8_t> before(b24.Bits(), b24.Bits() + b24.BufferSize());
  g.Draw32(b24);
  EXPECT_EQ(std::vector<uint8_t>(b24.Bits(), b24.Bits() + b24.BufferSize()), before);
  g.Draw(b32);
  EXPECT_EQ(PixelBytes(b32, 0, 0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(PixelBytes(b32, 50, 1), (std::vector<int>{129, 129, 129, 0}));
}

TEST(GradientDraw, PaletteFormatsAndMapToPalette) {
  TBitmap b(4, 2, pf8bit);
  b.SetPalette({0x000000, 0x0000FF, 0x00FF00, 0xFFFFFF});
  // Opaque stops: the top byte must not turn the colour into something else.
  TGradient g;
  SetStops(g, {static_cast<int32_t>(0xFF0000FF), static_cast<int32_t>(0xFF00FF00)}, {0, 255});
  g.Steps = 2;
  g.Rect = Rect(0, 0, 3, 1);
  g.GradientType = gtLinear;
  g.CenterOffsetX = -500;
  g.Prepare();
  g.MapToPalette(b);
  EXPECT_EQ(g.Ramp.Get(0), 0x0000FF);
  EXPECT_EQ(g.Ramp.Get(1), 0x00FF00);
  g.Draw(b);
  for (int y : {0, 1}) {
    EXPECT_EQ(b.RawPixel(0, y), 1u);
    EXPECT_EQ(b.RawPixel(1, y), 2u);  // t = 1/3: Round(2/3) is the second entry
    EXPECT_EQ(b.RawPixel(3, y), 2u);
  }

  // Black to white onto black and white; entries without a colour take the one before.
  TBitmap mono(8, 8, pf1bit);
  mono.SetPalette({0x000000, 0xFFFFFF});
  TGradient m;
  m.Prepare();
  m.Ramp.Put(0, 0x1FFFFFFF);
  m.Ramp.Put(200, 0x1FFFFFFF);
  m.Ramp.Put(201, 0x1FFFFFFF);
  m.MapToPalette(mono);
  EXPECT_EQ(m.Ramp.Get(0), 0);
  EXPECT_EQ(m.Ramp.Get(127), 0);
  EXPECT_EQ(m.Ramp.Get(128), 0xFFFFFF);
  EXPECT_EQ(m.Ramp.Get(200), 0xFFFFFF);
  EXPECT_EQ(m.Ramp.Get(201), 0xFFFFFF);
  EXPECT_EQ(m.Ramp.Get(255), 0xFFFFFF);

  // Direct formats have no palette to map to.
  TGradient d;
  d.Prepare();
  TBitmap direct(2, 2, pf24bit);
  d.MapToPalette(direct);
  EXPECT_EQ(d.Ramp.Get(100), Grey(100));
}
