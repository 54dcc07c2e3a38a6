// Writes the canvas's tool cursors as a C++ include: twenty 32 x 32 pictures drawn here in
// code, each a cross-hair or an arrow with a small glyph of its tool, and its hot spot.
// Pixels: '.' transparent, '#' black, 'o' white (the outline that keeps black visible).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int N = 32;

struct Picture {
  char px[N][N];
  Picture() {
    for (auto& row : px)
      for (char& c : row) c = '.';
  }
  void Set(int x, int y, char c = '#') {
    if (x >= 0 && y >= 0 && x < N && y < N) px[y][x] = c;
  }
  void Line(int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Set(x0, y0);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void Rect(int l, int t, int r, int b, bool filled) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x)
        if (filled || x == l || x == r || y == t || y == b) Set(x, y);
  }
  void Ellipse(int l, int t, int r, int b, bool filled) {
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) {
        const double d = std::pow((x - cx) / (rx + 0.5), 2) + std::pow((y - cy) / (ry + 0.5), 2);
        const double inner = std::pow((x - cx) / (rx - 0.5), 2) + std::pow((y - cy) / (ry - 0.5), 2);
        if (d <= 1.0 && (filled || inner >= 1.0)) Set(x, y);
      }
  }
  void RoundRect(int l, int t, int r, int b, bool filled) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) {
        const bool corner = (x - l < 2 || r - x < 2) && (y - t < 2 || b - y < 2) &&
                            !((x - l == 1 || r - x == 1) && (y - t == 1 || b - y == 1));
        if (corner) continue;
        if (filled || x == l || x == r || y == t || y == b ||
            ((x - l == 1 || r - x == 1) && (y - t == 1 || b - y == 1)))
          Set(x, y);
      }
  }
  // White around every black pixel.
  void Outline() {
    Picture copy = *this;
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        if (copy.px[y][x] != '.') continue;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < N && ny < N && copy.px[ny][nx] == '#') px[y][x] = 'o';
          }
      }
  }
};

// A small cross-hair with its centre at (7, 7): the hot spot of the drawing tools.
void CrossHair(Picture& p) {
  for (int i = 0; i <= 14; ++i)
    if (i < 5 || i > 9) {
      p.Set(i, 7);
      p.Set(7, i);
    }
  p.Set(7, 7);
}

void Arrow(Picture& p) {
  p.Line(0, 0, 0, 15);
  p.Line(0, 0, 10, 10);
  p.Line(0, 15, 4, 11);
  p.Line(4, 11, 10, 11);
  p.Line(4, 12, 7, 18);
  p.Line(5, 11, 8, 17);
  for (int y = 2; y < 11; ++y) p.Line(1, y, y - 1, y);
}

void FourArrows(Picture& p, int cx, int cy, int r) {
  p.Line(cx - r, cy, cx + r, cy);
  p.Line(cx, cy - r, cx, cy + r);
  for (int i = 1; i <= 2; ++i) {
    p.Line(cx - r + i, cy - i, cx - r + i, cy + i);
    p.Line(cx + r - i, cy - i, cx + r - i, cy + i);
    p.Line(cx - i, cy - r + i, cx + i, cy - r + i);
    p.Line(cx - i, cy + r - i, cx + i, cy + r - i);
  }
}

struct Cursor {
  int id;
  const char* name;
  int hotX, hotY;
  Picture picture;
};

Cursor Make(int id, const char* name) {
  Cursor c{id, name, 7, 7, Picture()};
  Picture& p = c.picture;
  const std::string n = name;
  if (n == "CRMOVEALL") {
    FourArrows(p, 15, 15, 10);
    c.hotX = c.hotY = 15;
  } else if (n == "CRMOVEALLARROW") {
    Arrow(p);
    FourArrows(p, 22, 22, 7);
    c.hotX = c.hotY = 0;
  } else if (n == "CRMOVECOPY") {
    Arrow(p);
    p.Rect(18, 18, 28, 28, false);
    p.Line(23, 20, 23, 26);
    p.Line(20, 23, 26, 23);
    c.hotX = c.hotY = 0;
  } else if (n == "CRCROSS") {
    for (int i = 0; i < 31; ++i)
      if (i < 13 || i > 17) {
        p.Set(i, 15);
        p.Set(15, i);
      }
    p.Set(15, 15);
    c.hotX = c.hotY = 15;
  } else {
    CrossHair(p);
    if (n == "COLORPICK") {
      p.Line(17, 29, 25, 21);
      p.Line(18, 29, 26, 21);
      p.Ellipse(24, 16, 30, 22, true);
    } else if (n == "PEN") {
      p.Line(18, 29, 28, 19);
      p.Line(19, 29, 29, 19);
      p.Line(17, 30, 18, 29);
    } else if (n == "BRUSH") {
      p.Line(22, 24, 29, 17);
      p.Ellipse(16, 23, 22, 29, true);
    } else if (n == "FLOOD") {
      p.Rect(17, 20, 26, 29, false);
      p.Line(17, 20, 21, 16);
      p.Line(26, 20, 22, 16);
      p.Ellipse(27, 24, 30, 29, true);
    } else if (n == "COLORREPLACE") {
      p.Rect(16, 16, 23, 23, true);
      p.Rect(21, 21, 29, 29, false);
    } else if (n == "RECT") {
      p.Rect(16, 18, 29, 28, false);
    } else if (n == "RECTF") {
      p.Rect(16, 18, 29, 28, true);
    } else if (n == "ELLIPSE") {
      p.Ellipse(16, 18, 29, 28, false);
    } else if (n == "ELLIPSEF") {
      p.Ellipse(16, 18, 29, 28, true);
    } else if (n == "LINE") {
      p.Line(16, 29, 29, 16);
    } else if (n == "CURVE") {
      p.Line(16, 29, 18, 22);
      p.Line(18, 22, 22, 18);
      p.Line(22, 18, 29, 17);
    } else if (n == "CROSSCHESS") {
      p.Rect(18, 18, 23, 23, true);
      p.Rect(24, 24, 29, 29, true);
      p.Rect(18, 18, 29, 29, false);
    } else if (n == "BUTTON") {
      p.RoundRect(16, 18, 29, 28, false);
      p.Rect(20, 21, 25, 25, true);
    } else if (n == "SPRAY") {
      const int dots[][2] = {{18, 20}, {22, 18}, {26, 21}, {20, 24}, {24, 25},
                             {28, 26}, {17, 28}, {22, 29}, {27, 29}, {25, 17}};
      for (const auto& d : dots) p.Rect(d[0], d[1], d[0] + 1, d[1] + 1, true);
    } else if (n == "ROUNDRECT") {
      p.RoundRect(16, 18, 29, 28, false);
    } else if (n == "ROUNDRECTF") {
      p.RoundRect(16, 18, 29, 28, true);
    }
  }
  p.Outline();
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_cursors OUT.inc\n");
    return 2;
  }
  static const char* names[20] = {"CRMOVEALL", "CRMOVEALLARROW", "CRMOVECOPY", "CRCROSS",
                                  "COLORPICK", "PEN", "BRUSH", "FLOOD", "COLORREPLACE", "RECT",
                                  "RECTF", "ELLIPSE", "ELLIPSEF", "LINE", "CURVE", "CROSSCHESS",
                                  "BUTTON", "SPRAY", "ROUNDRECT", "ROUNDRECTF"};
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated by tools/gen_cursors.cpp: do not edit.\n");
  std::fprintf(out, "static const CursorPicture kCursorPictures[20] = {\n");
  for (int i = 0; i < 20; ++i) {
    const Cursor c = Make(-25 - i, names[i]);
    std::fprintf(out, "  {%d, \"%s\", %d, %d, {\n", c.id, c.name, c.hotX, c.hotY);
    for (int y = 0; y < N; ++y)
      std::fprintf(out, "    \"%.*s\",\n", N, c.picture.px[y]);
    std::fprintf(out, "  }},\n");
  }
  std::fprintf(out, "};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
