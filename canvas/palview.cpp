/*
 * Draws a palette panel and turns mouse positions into colours: a grid of cells and, for
 * true-colour images, a hue wheel with luminosity, alpha and channel bars. UpdateLayout derives
 * the cell positions and areas from the panel size, image and colour list; painting and hit
 * testing both run it first, so they agree. SetImage fills the list, while the Load methods
 * replace it and finish in PaletteChanged, which fits it to the image and tells the owner. Mouse
 * handlers mainly forward events to callbacks, and PickColor works from BaseColor, which keeps the
 * starting colour during a luminosity or alpha drag.
 */
#include "canvas/palview.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Geo2d.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PaletteTables.h"
#include "platform/Streams.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/PaletteFileHook.h"
#include "raster/PaletteOps.h"
#include "raster/Palettes.h"

// Written as 0xRRGGBB, so they pass through RgbToColor before entering a colour list, where red is
// the low byte.
const std::array<uint32_t, TPalCustomColors::Count> kPalDefaultCustomRgb = {
    0x996600, 0xCC9900, 0xFFCC00, 0xFFFF99, 0xD93600, 0xFF794B, 0xFF9933,
    0xFFDB9D, 0x6666CC, 0x9999FF, 0xCCCCFF, 0xFFCCFF, 0x0066CC, 0x0099FF,
    0x99CCFF, 0xD2EEFF, 0x009900, 0x66CC33, 0x99FF66, 0xCCFFCC};

// An all-zero table counts as not set, and SetImage then takes the default colours. Twenty blacks
// therefore look the same as no table.
bool TPalCustomColors::AllZero() const {
  return std::all_of(Rgb.begin(), Rgb.end(), [](uint8_t b) { return b == 0; });
}

// Three bytes per colour, red first: index 2 reads bytes 6 to 8. The index is not checked here.
TColor TPalCustomColors::Get(int index) const {
  const uint8_t* p = &Rgb[static_cast<size_t>(index) * 3];
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

void TPalCustomColors::Set(int index, TColor color) {
  uint8_t* p = &Rgb[static_cast<size_t>(index) * 3];
  p[0] = GetRValue(color);
  p[1] = GetGValue(color);
  p[2] = GetBValue(color);
}

// One table shared by all panels of the process: PaletteChanged stores into it and SetImage reads
// from it.
TPalCustomColors& PalCustomColors() {
  static TPalCustomColors table;
  return table;
}

namespace {

TPalMessageSink& MessageSink() {
  static TPalMessageSink sink;
  return sink;
}

TPalFileWriter& FileWriter() {
  static TPalFileWriter writer = nullptr;
  return writer;
}

// With no sink set, the message box is modal and holds the caller until it is closed.
void Inform(const std::string& message) {
  if (MessageSink()) {
    MessageSink()(message);
    return;
  }
  QMessageBox::information(nullptr, QStringLiteral("Information"),
                           QString::fromStdString(message));
}

constexpr QRgb kShadow = 0xFF808080;
constexpr QRgb kHighlight = 0xFFFFFFFF;
constexpr QRgb kStripe = 0xFFC0C0C0;

QColor FromTColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Right and bottom edges lie outside, so two touching rectangles never both claim a pixel.
bool Inside(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

uint8_t AlphaOf(uint32_t c) { return static_cast<uint8_t>(c >> 24); }
uint32_t WithAlpha(uint32_t c, int alpha) {
  return (c & 0xFFFFFF) | (static_cast<uint32_t>(alpha) << 24);
}
// The alpha of a colour, 255 when it is 0.
int AlphaOr255(uint32_t c) { return AlphaOf(c) ? AlphaOf(c) : 255; }

uint32_t FromHsl(int alpha, double h, double s, double l) {
  uint32_t color = static_cast<uint32_t>(alpha) << 24;
  HslToColor(color, h, s, l);
  return color;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 127.5 gives 128.
int RoundInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// A value 0..255 from x on a bar between left and right.
int BarValue(int x, const TRect& r) {
  // The last pixel inside the bar must give 255, hence the 1. On a bar 101 wide, 50 pixels from
  // the left is 127.5, rounded to 128.
  const int span = r.Right - r.Left - 1;
  if (span <= 0) return 0;
  return std::clamp(RoundInt((x - r.Left) * 255.0 / span), 0, 255);
}

double WrapHue(double h) {
  h -= std::floor(h);
  // A tiny negative hue can round to exactly 1 after the line above, so that case is folded to 0.
  // An ordinary -0.25 becomes 0.75.
  return h >= 1 ? 0 : h;
}

// The hue of the point (c, r) of a wheel of side s: clockwise from straight up.
double WheelHue(int c, int r, int s) {
  // The upward offset goes first and the rightward one second, so a point right of the centre has
  // hue 0.25. The cross in paintEvent uses the matching sine and cosine.
  return WrapHue(VectorAngle(s / 2 - r, c - s / 2) / (2 * std::numbers::pi));
}

void SunkenCell(QPainter& p, const QRect& r, const QColor& fill) {
  if (r.width() <= 0 || r.height() <= 0) return;
  p.fillRect(r, fill);
  p.setPen(QColor::fromRgb(kShadow));
  p.drawLine(r.left(), r.top(), r.right(), r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom());
  // The light edges are drawn last and so own the bottom-left and top-right corners.
  p.setPen(QColor::fromRgb(kHighlight));
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

QColor Over(uint32_t argb, QRgb under) {
  // QRgb has red in byte 2 and TColor has it in byte 0, so the background is repacked.
  const TColor bg = static_cast<TColor>(qRed(under) | (qGreen(under) << 8) | (qBlue(under) << 16));
  // BlendColor takes the value with red in byte 2.
  return FromTColor(BlendColor(SwapRedBlue(argb), bg));
}

// Two 4-row triangles pointing into the bar at x.
void BarMarks(QPainter& p, const TRect& bar, int x) {
  for (int row = 0; row < 4; ++row) {
    const int half = 3 - row;  // rows of 7, 5, 3, 1 pixels from the edge inwards
    for (int dx = -half; dx <= half; ++dx) {
      // A grey outline around black keeps the mark visible on dark and light parts of the bar.
      const bool edge = dx == -half || dx == half || row == 3;
      p.setPen(edge ? QColor::fromRgb(kStripe) : QColor(Qt::black));
      p.drawPoint(x + dx, bar.Top + row);
      p.drawPoint(x + dx, bar.Bottom - 1 - row);
    }
  }
}

void SmallTriangle(QPainter& p, int x, int y) {
  p.setPen(Qt::black);
  // Rows of 1, 3 and 5 pixels, so the tip points up at the channel bar above it.
  for (int row = 0; row < 3; ++row) p.drawLine(x - row, y + row, x + row, y + row);
}

}  // namespace

void SetPalMessageSink(TPalMessageSink sink) { MessageSink() = std::move(sink); }
void SetPalFileWriter(TPalFileWriter writer) { FileWriter() = writer; }

TPalPanel::TPalPanel(QWidget* owner) : QWidget(owner) {
  resize(81, MinHeight());
  setMouseTracking(true);
  // Qt does not clear the background with this set, so paintEvent has to fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

TPalPanel::~TPalPanel() = default;

// Zero stands for no image, which makes IsTrueColor false as well.
int TPalPanel::BitsOfImage() const { return Image ? StorageBitsOf(Image->PixelFormat()) : 0; }

bool TPalPanel::IsTrueColor() const { return TrueColorMode && BitsOfImage() >= 24; }

int TPalPanel::ImagesHeight() const {
  return Images && !Images->empty() ? Images->front().height() : 0;
}

bool TPalPanel::ExtraCellsShown() const {
  if (!Images || !ShowTransparentCells || !Image || TransparentImageIndex < 0 ||
      InvertedImageIndex < 0)
    return false;
  // In a 32-bit true-colour image the alpha swatches take the place of these cells.
  return !(IsTrueColor() && BitsOfImage() == 32);
}

// The panel keeps the image pointer and reads it again in layout, painting and picking, so the
// image must stay alive until another one, or null, is set.
void TPalPanel::SetImage(TBitmap* image, const TListLongint* colors) {
  Image = image;
  if (IsTrueColor()) {
    // 16 standard colours plus 20 custom ones. A list that already has 36 entries is kept, so
    // edits to it last when another true-colour image is set.
    if (Colors.Count() != 36) {
      LoadPaletteTable(kStandard16PaletteRgb, 15, Colors);
      const TPalCustomColors& custom = PalCustomColors();
      if (!custom.AllZero())
        for (int i = 0; i < TPalCustomColors::Count; ++i) Colors.Add(custom.Get(i));
      // Fills up when the custom table gave nothing. Defaults that repeat a colour already listed
      // are skipped, so SetCount makes up the missing entries.
      for (uint32_t rgb : kPalDefaultCustomRgb) {
        if (Colors.Count() >= 36) break;
        if (Colors.IndexOf(RgbToColor(rgb)) < 0) Colors.Add(RgbToColor(rgb));
      }
      Colors.SetCount(36);
    }
    LoadedCount = 0;
    // The first 16 cells form a block of their own, and EntryAt reports them as fixed.
    FixedCount = 16;
  } else if (colors && colors->Count() > 0) {
    Colors.Assign(colors);
    FixedCount = 0;
    LoadedCount = Colors.Count();
  } else {
    Colors.Clear();
    const int bits = BitsOfImage();
    if (bits == 1) {
      LoadPaletteTable(kMonoPaletteRgb, 1, Colors);
    } else if (image && bits <= 8) {
      const int n = std::min(image->PaletteCount(), 256);
      for (int i = 0; i < n; ++i) Colors.Add(static_cast<int32_t>(image->PaletteEntry(i) & 0xFFFFFF));
    }
    // Reached with an empty palette, or with a deeper image while true-colour mode is off; the
    // colours are then taken from the image itself.
    if (Colors.Count() == 0 && image) ExtractBitmapPalette(*image, true, true, 256, Colors);
    FixedCount = Colors.Count() == 2 ? 2 : 0;
    if (Colors.Count() == 2 || Colors.Count() == 16) resize(width(), MinHeight());
    LoadedCount = Colors.Count();
  }
  UpdateLayout();
  update();
}

// To be called after the colour list was replaced or edited. The list is fitted before OnChange
// runs, so the handler sees the final entries.
void TPalPanel::PaletteChanged() {
  bool modified = false;
  if (Colors.Count() > 0 && !IsTrueColor()) {
    if (FitToFormat && Image) {
      const int bits = BitsOfImage();
      // A list of 20 colours is cut to 16 for a 4-bit image, and one of 10 is extended to 16.
      const int count = bits == 1 ? 2 : bits == 4 ? 16 : 256;
      if (Colors.Count() != count) {
        Colors.SetCount(count);
        modified = true;
      }
    }
    // Comes after the count is set, since shortening the list could drop black or white again.
    if (EnsureBlackWhite && EnsureBlackAndWhite(Colors)) modified = true;
    if (modified) Inform("Palette was modified according to picture format");
  }
  if (OnChange) OnChange(this);
  // Entries 16 to 35 are the custom ones. They are stored after OnChange, so changes the handler
  // makes to them are kept too.
  if (IsTrueColor() && Colors.Count() == 36)
    for (int i = 0; i < TPalCustomColors::Count; ++i)
      PalCustomColors().Set(i, static_cast<TColor>(Colors.Get(16 + i)) & 0xFFFFFF);
  UpdateLayout();
  update();
}

// Must run whenever the size, image or colour count may have changed, because all other methods
// read its results instead of computing positions themselves.
void TPalPanel::UpdateLayout() {
  const int n = Colors.Count();
  const bool trueColor = IsTrueColor();
  const int W = width();
  int w, h, g;
  if (trueColor) {
    w = n > 63 ? 10 : 20;
    h = n > 63 ? 8 : 15;
    g = 1;
  } else if (n <= 32) {
    w = h = CellSize;
    if (CellSize == 10) {
      h = 20;
      w = n <= 2 ? 40 : 20;
    }
    g = 1;
  } else if (n <= 48) {
    w = h = CellSize;
    if (CellSize == 10) {
      w = 20;
      h = 18;
    }
    g = 1;
  } else {
    const int e = ExtraCellsShown() ? ImagesHeight() + 4 : 0;
    w = CellSize;
    // Big palettes fill the height with 32 rows: at width 81 and cell size 10 there are 8 columns,
    // so 256 colours fit exactly.
    h = CellSize == 10 ? (height() - e) / 32 : 12;
    g = 0;
  }
  // On a very low panel the height above can be zero or negative. At least 1 keeps cells usable
  // and the division by CellWidth valid.
  CellWidth = std::max(w, 1);
  CellHeight = std::max(h, 1);
  const int columns = std::max(1, W / CellWidth);
  CellPositions.Clear();
  int bottom = 1;
  auto block = [&](int count, int y0) {
    for (int k = 0; k < count; ++k) {
      const int column = k % columns, row = k / columns;
      const int left = 1 + column * CellWidth;
      const int top = y0 + row * CellHeight + g;
      // Top in the upper 16 bits, left in the lower: top 21 and left 41 give 1376297. Readers take
      // it apart with a shift by 16 and a mask of 0xFFFF.
      CellPositions.Add(top * 65536 + left);
      bottom = std::max(bottom, y0 + (row + 1) * CellHeight);
    }
  };
  const int fixed = std::min(FixedCount, n);
  block(fixed, 1);
  // The other colours start one pixel below the fixed ones. With 16 fixed cells of 20 x 15 in four
  // columns, the first block ends at 61 and the second starts at 62.
  block(n - fixed, fixed > 0 ? bottom + 1 : 1);
  const int cellsBottom = n > 0 ? bottom : 1;

  // Areas that are not in use stay empty, and PickColor skips an empty rectangle.
  WheelRect = LuminosityRect = AlphaBarRect = AlphaAreaRect = TRect{};
  RedBarRect = GreenBarRect = BlueBarRect = TRect{};
  int below = cellsBottom;
  if (trueColor) {
    const int s = std::max(W - 4, 1);
    // A square two pixels in from each side: width 81 gives a side of 77.
    WheelRect = {2, cellsBottom + 2, 2 + s, cellsBottom + 2 + s};
    LuminosityRect = {2, WheelRect.Bottom + 3, 2 + s, WheelRect.Bottom + 15};
    int last = LuminosityRect.Bottom;
    if (BitsOfImage() == 32) {
      AlphaBarRect = {2, LuminosityRect.Bottom + 3, 2 + s, LuminosityRect.Bottom + 15};
      const int swatchTop = AlphaBarRect.Bottom + 2;
      // The four alpha swatches go behind the palette cells as entries n to n + 3. paintEvent and
      // PickColor find them by that position, so nothing may be added in between.
      for (int k = 0; k < 4; ++k) CellPositions.Add(swatchTop * 65536 + 1 + k * 20);
      AlphaAreaRect = {AlphaBarRect.Left, AlphaBarRect.Top, AlphaBarRect.Right, swatchTop + 16};
      last = AlphaAreaRect.Bottom;
    }
    const int l = LuminosityRect.Left + 1, r = LuminosityRect.Right - 1;
    const int top = last + 8;
    // The area to hit is 11 pixels high while the bar drawn is only 4: two above it, and five
    // below for the triangle. Steps of 13 leave two pixels between neighbours.
    RedBarRect = {l, top - 2, r, top + 4 + 5};
    GreenBarRect = {l, top + 13 - 2, r, top + 13 + 4 + 5};
    BlueBarRect = {l, top + 26 - 2, r, top + 26 + 4 + 5};
    below = LuminosityRect.Bottom;
  }
  TransparentCellRect = InvertedCellRect = TRect{};
  if (ExtraCellsShown()) {
    const bool oneRow = n <= columns;
    // When the palette fits in one row the two extra cells match its width, else each takes half
    // the panel.
    const int cw = oneRow ? CellWidth : W / 2;
    const int top = below + 1;
    const int ch = ImagesHeight() + 4;
    TransparentCellRect = {1, top, 1 + cw, top + ch};
    InvertedCellRect = {1 + cw, top, 1 + 2 * cw, top + ch};
  }
}

QImage TPalPanel::WheelImage(int s) {
  // The picture depends only on its side, since lightness is fixed at 0.5, so one cached image
  // serves until the width changes.
  if (wheelCache_.width() == s) return wheelCache_;
  QImage img(s, s, QImage::Format_RGB32);
  const int half = s / 2;
  for (int r = 0; r < s; ++r) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(r));
    for (int c = 0; c < s; ++c) {
      const double dist = std::hypot(c - half, r - half);
      // Limited to 1, so the corners outside the circle are filled with fully saturated colours.
      const double sat = half > 0 ? std::min(1.0, dist / half) : 0;
      uint8_t rgb[3];
      HslToRgbBytes(rgb, WheelHue(c, r, s), sat, 0.5);
      line[c] = qRgb(rgb[0], rgb[1], rgb[2]);
    }
  }
  wheelCache_ = img;
  return img;
}

void TPalPanel::paintEvent(QPaintEvent*) {
  // The colour list may have changed without a resize, so the positions are computed afresh.
  UpdateLayout();
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const int n = Colors.Count();
  auto cellRect = [&](int k) {
    const int32_t pos = CellPositions.Get(k);
    const int left = pos & 0xFFFF, top = pos >> 16;
    // Small palettes leave one pixel between cells; large ones are drawn edge to edge.
    const int gap = n <= 48 || IsTrueColor() ? 1 : 0;
    return QRect(left, top, CellWidth - gap, CellHeight - gap);
  };
  for (int k = 0; k < n && k < CellPositions.Count(); ++k) {
    const uint32_t c = static_cast<uint32_t>(Colors.Get(k));
    // Values from 0x1FFFFFFF upwards are markers and not colours, so they show the window
    // background. SelectColor passes over them too.
    SunkenCell(p, cellRect(k), c >= 0x1FFFFFFF ? palette().color(QPalette::Window) : FromTColor(c));
  }
  const bool alpha32 = IsTrueColor() && BitsOfImage() == 32;
  if (IsTrueColor()) {
    const int s = WheelRect.Width();
    p.setPen(QColor::fromRgb(kShadow));
    p.drawRect(ToQRect(WheelRect).adjusted(-1, -1, 0, 0));
    p.drawImage(WheelRect.Left, WheelRect.Top, WheelImage(s));
    double H, S, L;
    ColorToHsl(CurrentColor & 0xFFFFFF, H, S, L);
    // Hue 0.25 at full saturation on a side of 77 puts the cross 38 pixels right of the centre.
    // Saturation scales the distance.
    const int cx = WheelRect.Left + s / 2 + RoundInt(std::sin(2 * std::numbers::pi * H) * S * (s / 2));
    const int cy = WheelRect.Top + s / 2 - RoundInt(std::cos(2 * std::numbers::pi * H) * S * (s / 2));
    p.setPen(Qt::black);
    p.drawLine(cx - 5, cy, cx - 3, cy);
    p.drawLine(cx + 3, cy, cx + 5, cy);
    p.drawLine(cx, cy - 5, cx, cy - 3);
    p.drawLine(cx, cy + 3, cx, cy + 5);

    double bh, bs, bl;
    // The ramp takes hue and saturation from BaseColor, so it stays the same while a luminosity
    // drag moves CurrentColor towards black or white, where the hue is lost.
    ColorToHsl(BaseColor & 0xFFFFFF, bh, bs, bl);
    const int lw = LuminosityRect.Width();
    for (int i = 0; i < lw; ++i) {
      uint8_t rgb[3];
      HslToRgbBytes(rgb, bh, bs, lw > 1 ? double(i) / (lw - 1) : 0);
      p.fillRect(QRect(LuminosityRect.Left + i, LuminosityRect.Top, 1, LuminosityRect.Height()),
                 QColor(rgb[0], rgb[1], rgb[2]));
    }
    p.setPen(QColor::fromRgb(kShadow));
    p.drawRect(ToQRect(LuminosityRect).adjusted(-1, -1, 0, 0));
    BarMarks(p, LuminosityRect, LuminosityRect.Left + RoundInt(L * (lw - 1)));

    if (alpha32) {
      const TRect& bar = AlphaBarRect;
      const int aw = bar.Width();
      for (int i = 0; i < aw; ++i) {
        const int a = RoundInt(aw > 1 ? double(i) / (aw - 1) * 255 : 0);
        for (int y = bar.Top; y < bar.Bottom; ++y) {
          // Stripes two pixels wide lie under the colour, so lower alpha lets more of them show.
          p.setPen(Over(WithAlpha(CurrentColor, a), (i / 2) % 2 ? kStripe : 0xFFFFFFFF));
          p.drawPoint(bar.Left + i, y);
        }
      }
      p.setPen(QColor::fromRgb(kShadow));
      p.drawRect(ToQRect(bar).adjusted(-1, -1, 0, 0));
      BarMarks(p, bar, bar.Left + RoundInt(AlphaOf(CurrentColor) / 255.0 * (aw - 1)));
      // The swatches show the current colour at alpha 0, 85, 170 and 255, the same values
      // PickColor returns for them.
      for (int k = 0; k < 4; ++k) {
        const int32_t pos = CellPositions.Get(n + k);
        const QRect r(pos & 0xFFFF, pos >> 16, 20, 16);
        SunkenCell(p, r, Qt::white);
        const QRect inner = r.adjusted(1, 1, -1, -1);
        for (int x = inner.left(); x <= inner.right(); ++x)
          p.fillRect(QRect(x, inner.top(), 1, inner.height()),
                     Over(WithAlpha(CurrentColor, 85 * k), ((x - inner.left()) / 2) % 2 ? kStripe : 0xFFFFFFFF));
      }
    }
    const TRect* bars[3] = {&RedBarRect, &GreenBarRect, &BlueBarRect};
    for (int ch = 0; ch < 3; ++ch) {
      const TRect& hit = *bars[ch];
      const int top = hit.Top + 2, bw = hit.Width();
      p.fillRect(QRect(hit.Left, top, bw, 4), Qt::black);
      for (int i = 1; i < bw - 1; ++i) {
        // The first and last columns stay black as a border; the ramp runs from 0 to 255 over the
        // pixels between them.
        const int v = bw > 3 ? RoundInt(double(i - 1) / (bw - 3) * 255) : 255;
        p.fillRect(QRect(hit.Left + i, top, 1, 4),
                   QColor(ch == 0 ? v : 0, ch == 1 ? v : 0, ch == 2 ? v : 0));
      }
      const int value = (CurrentColor >> (8 * ch)) & 0xFF;
      SmallTriangle(p, hit.Left + RoundInt(value * (bw - 1) / 255.0), top + 5);
    }
  }
  if (ExtraCellsShown()) {
    const TRect* cells[2] = {&TransparentCellRect, &InvertedCellRect};
    const int pics[2] = {TransparentImageIndex, InvertedImageIndex};
    for (int i = 0; i < 2; ++i) {
      const QRect r = ToQRect(*cells[i]);
      SunkenCell(p, r, palette().color(QPalette::Window));
      // With an index beyond the list the cell is still drawn, just without a picture.
      if (pics[i] < static_cast<int>(Images->size())) {
        const QPixmap& pm = (*Images)[static_cast<size_t>(pics[i])];
        p.drawPixmap(r.left() + (r.width() - pm.width()) / 2, r.top() + (r.height() - pm.height()) / 2, pm);
      }
    }
  }
  // The selection.
  QRect sel;
  // The fully transparent colour marks the first alpha swatch, ahead of any selected palette
  // entry.
  if (alpha32 && CurrentColor == 0 && CellPositions.Count() >= n + 4) {
    const int32_t pos = CellPositions.Get(n);
    sel = QRect(pos & 0xFFFF, pos >> 16, 20, 16);
  } else if (SelectedIndex >= 0 && SelectedIndex < n) {
    sel = cellRect(SelectedIndex);
  } else if (SelectedIndex == -2 && ExtraCellsShown()) {
    sel = ToQRect(TransparentCellRect);
  } else if (SelectedIndex == -3 && ExtraCellsShown()) {
    sel = ToQRect(InvertedCellRect);
  }
  if (!sel.isNull()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::red);
    // Red outside and white inside, so that the frame stands out against any cell colour.
    p.drawRect(sel.adjusted(-1, -1, 0, 0));
    p.setPen(Qt::white);
    p.drawRect(sel.adjusted(0, 0, -1, -1));
  }
}

void TPalPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateLayout();
}

// Returns a cell index, -2 or -3 for the two extra cells, or -1. In 32-bit true colour, results
// from Colors.Count() upwards are alpha swatches. Hint is rewritten on each call.
int TPalPanel::EntryAt(int x, int y) {
  Hint.clear();
  UpdateLayout();
  for (int k = 0; k < CellPositions.Count(); ++k) {
    const int32_t pos = CellPositions.Get(k);
    const int left = pos & 0xFFFF, top = pos >> 16;
    if (x >= left && x < left + CellWidth && y >= top && y < top + CellHeight) {
      Hint = k < FixedCount ? "Fixed colors" : "Double click to modify color entries";
      return k;
    }
  }
  if (ShowTransparentCells) {
    if (Inside(TransparentCellRect, x, y)) {
      Hint = "Transparent color";
      return -2;
    }
    if (Inside(InvertedCellRect, x, y)) {
      if (BitsOfImage() != 32) Hint = "Transparent color";
      return -3;
    }
  }
  return -1;
}

// The areas are tried in a fixed order and the first to answer wins. `color` is written only when
// the result is true.
bool TPalPanel::PickColor(int x, int y, uint32_t& color, bool start, Qt::MouseButtons buttons) {
  (void)buttons;  // the widget holds the mouse for any button while it is down
  Hint.clear();
  UpdateLayout();
  // Later moves are computed from the colour at the press, so a luminosity or alpha drag does not
  // build on its own rounded results.
  if (start) BaseColor = CurrentColor;
  // Taken before `start` sets new flags, so it tells whether a drag was already running.
  const bool anyDrag = DraggingWheel || DraggingLuminosity || DraggingAlpha || DraggingRed ||
                       DraggingGreen || DraggingBlue;
  // An area answers inside its rectangle, or anywhere while it is dragged.
  auto area = [&](const TRect& r, bool& dragging) {
    if (r.IsEmpty()) return false;
    if (start) dragging = Inside(r, x, y);
    // During a drag only the area it began in answers, even when the pointer crosses another.
    if (anyDrag && !start) return dragging;
    return dragging || Inside(r, x, y);
  };
  if (area(WheelRect, DraggingWheel)) {
    const int s = WheelRect.Width();
    // A pointer dragged off the wheel is held at the edge of its square.
    const int c = std::clamp(x - WheelRect.Left, 0, s - 1), r = std::clamp(y - WheelRect.Top, 0, s - 1);
    const double centre = s / 2;
    // The factor reaches full saturation just inside the rim: with a side of 77 the centre is 38,
    // and a distance of 37 already gives 1.
    const double sat = centre > 0 ? std::min(1.0, 1.05 * std::hypot(c - centre, r - centre) / centre) : 0;
    color = FromHsl(AlphaOr255(CurrentColor), WheelHue(c, r, s), sat, 0.5);
    Hint = "Hue/Saturation";
    return true;
  }
  // Cells answer to a press or a plain move, but not to a drag passing over them.
  if (!anyDrag || start) {
    const int n = Colors.Count();
    const int index = EntryAt(x, y);
    const bool masked = BitsOfImage() != 32;
    if (index == -2 && masked) {
      color = 0;
      Hint = "Transparent color";
      return true;
    }
    if (index == -3 && masked) {
      color = 0xFFFFFF;
      Hint = "Transparent color";
      return true;
    }
    if (index >= 0 && index < n) {
      const uint32_t entry = static_cast<uint32_t>(Colors.Get(index));
      // A colour picked while the current one is fully transparent becomes opaque; otherwise the
      // current alpha is kept.
      color = entry == PalTransparentColor ? 0 : WithAlpha(entry, AlphaOr255(CurrentColor));
      return true;
    }
    if (index >= n) {
      // Swatches n to n + 3 give 0, 85, 170 and 255. The first returns plain 0, which drops the
      // colour as well.
      const int alpha = 85 * (index - n);
      color = alpha == 0 ? 0 : WithAlpha(BaseColor, alpha > 240 ? 255 : alpha);
      Hint = "Transparency channel";
      return true;
    }
    Hint.clear();
  }
  if (area(LuminosityRect, DraggingLuminosity)) {
    double h, s, l;
    // BaseColor still has its hue when the drag has reached black, so the colour returns when
    // dragging back.
    ColorToHsl(BaseColor & 0xFFFFFF, h, s, l);
    const int span = LuminosityRect.Right - LuminosityRect.Left - 1;
    const double lum = span > 0 ? std::clamp(double(x - LuminosityRect.Left) / span, 0.0, 1.0) : 0;
    color = FromHsl(AlphaOr255(BaseColor), h, s, lum);
    Hint = "Luminocity";
    return true;
  }
  if (area(AlphaAreaRect, DraggingAlpha)) {
    // The luminosity bar has the same left and right edges as the alpha area, so its scale fits
    // here.
    color = WithAlpha(BaseColor, BarValue(x, LuminosityRect));
    Hint = "Transparency channel";
    return true;
  }
  const TRect* bars[3] = {&RedBarRect, &GreenBarRect, &BlueBarRect};
  bool* drags[3] = {&DraggingRed, &DraggingGreen, &DraggingBlue};
  const char* names[3] = {" R", " G", " B"};
  for (int ch = 0; ch < 3; ++ch) {
    if (area(*bars[ch], *drags[ch])) {
      const uint32_t value = static_cast<uint32_t>(BarValue(x, *bars[ch]));
      // Clears one byte and puts the new value there: 0xFF102030 with green set to 0x80 becomes
      // 0xFF108030.
      uint32_t c = (BaseColor & ~(0xFFu << (8 * ch))) | (value << (8 * ch));
      // A colour with alpha 0 would stay invisible while its channels are moved, so it is made
      // opaque.
      if (AlphaOf(c) == 0) c = WithAlpha(c, 255);
      color = c;
      Hint = std::string("Channel") + names[ch];
      return true;
    }
  }
  return false;
}

// Alpha is ignored in the comparison and the first match wins; without a match nothing is
// selected.
void TPalPanel::SelectColor(uint32_t color) {
  if (color == PalTransparentColor) {
    SelectedIndex = -2;
  } else if (color == PalInvertedColor) {
    SelectedIndex = -3;
  } else {
    SelectedIndex = -1;
    for (int i = 0; i < Colors.Count(); ++i)
      if ((static_cast<uint32_t>(Colors.Get(i)) & 0xFFFFFF) == (color & 0xFFFFFF) &&
          static_cast<uint32_t>(Colors.Get(i)) < 0x1FFFFFFF) {
        SelectedIndex = i;
        break;
      }
  }
  update();
}

uint32_t TPalPanel::GetEntryColor(int index) const {
  if (index >= 0 && index < Colors.Count()) return static_cast<uint32_t>(Colors.Get(index));
  if (index == -2) return PalTransparentColor;
  if (index == -3) return PalInvertedColor;
  return PalNoColor;
}

// In a 32-bit image this also sets the current colour. The inverted entry only raises its flag
// there and leaves the selection as it was.
void TPalPanel::SetSelectedIndex(int index) {
  InvertedSelected = false;
  if (index == SelectedIndex) return;
  if (BitsOfImage() == 32) {
    const uint32_t c = GetEntryColor(index);
    if (c == PalInvertedColor) {
      InvertedSelected = true;
      return;
    }
    if (c == PalTransparentColor)
      SetCurrentColor(0);
    else if (c != PalNoColor)
      SetCurrentColor(WithAlpha(c, AlphaOf(CurrentColor)));
  }
  SelectedIndex = index;
  update();
}

void TPalPanel::SetCurrentColor(uint32_t color) {
  if (color == CurrentColor) return;
  CurrentColor = color;
  // The luminosity and alpha bars work from BaseColor, so it must stand still while one of them is
  // dragged.
  if (!DraggingLuminosity && !DraggingAlpha) BaseColor = color;
  update();
}

void TPalPanel::FitHeight(int top) {
  const int P = parentWidget() ? parentWidget()->height() : height();
  // Whole steps of 32, since UpdateLayout divides the height into 32 rows. A parent height of 500
  // with top 40 gives 436, cut to 416, so h is 440.
  const int a = (P - top - 24) / 32 * 32;
  int h = a + 24;
  // Applies when there is no room: a negative value is cut towards zero, so `a` may be 0 although
  // nothing fits. MinHeight then sets the result.
  if (P < a + top + 24) h -= 32;
  h = std::max(h, MinHeight());
  if (IsTrueColor()) {
    if (BitsOfImage() == 32)
      h += 26;
    else if (Colors.Count() == 36)
      h += 16;
    else
      h += 24;
  }
  if (h != height()) resize(width(), h);
}

void TPalPanel::LoadFromFile(const std::string& path) {
  {
    // The inner block closes the file before the loaders below open it again by path.
    TFileStream file(path, fmOpenRead);
    if (file.Size() < 16) throw Exception("Invalid file format");
  }
  // Read into a list of its own, so an exception while loading leaves the panel's colours alone.
  TListLongint list;
  const TPaletteFileHook& hook = GetPaletteFileHook();
  // The hook has the first try; without one, or when it declines, GetPaletteByName takes over.
  if (!hook.LoadPaletteFile || !hook.LoadPaletteFile(path, list)) GetPaletteByName(path, list);
  if (list.Count() > 256) {
    list.SetCount(256);
    Inform("Too many colors");
  }
  Colors.Assign(&list);
  PaletteChanged();
}

std::string TPalPanel::PaletteFormatFor(const std::string& path, const std::string& ext) {
  std::string e = ext;
  if (e.empty()) {
    const size_t slash = path.find_last_of("/\\");
    // The dot counts only behind the last slash: "a.b/pal" has no extension and gives PAL. "x.gif"
    // gives GIF, and an unknown one such as "x.txt" gives PAL.
    const size_t dot = path.find_last_of('.');
    e = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot)
                                                                                 : "PAL";
  }
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const char* const known[] = {"ACT", "RC", "PAS", "PNG", "GIF", "BMP"};
  for (const char* k : known)
    if (e == k) return e;
  return "PAL";
}

void TPalPanel::SaveToFile(const std::string& path, const std::string& ext) {
  // Until SetPalFileWriter has set a writer, saving throws before the path is touched.
  if (!FileWriter()) throw Exception("Palette files cannot be written yet");
  FileWriter()(path, PaletteFormatFor(path, ext), Colors);
}

void TPalPanel::LoadSystemPalette() {
  TListLongint list;
  if (GetSystemPalette(list) <= 0) {
    LoadDefaultPalette();
    // LoadDefaultPalette has already called PaletteChanged, so this must not do so again.
    return;
  }
  if (list.Count() > 256) list.SetCount(256);
  Colors.Assign(&list);
  PaletteChanged();
}

// lastIndex is inclusive: 15 loads 16 colours.
void TPalPanel::LoadBuiltInPalette(const uint32_t* table, int lastIndex) {
  LoadPaletteTable(table, lastIndex, Colors);
  PaletteChanged();
}

void TPalPanel::LoadGrayscale() {
  MakeGrayscalePalette(Colors);
  PaletteChanged();
}

// The table is chosen by the image's depth, so it has the count PaletteChanged would otherwise
// enforce. Without an image the 256 colours are loaded.
void TPalPanel::LoadDefaultPalette() {
  const int bits = BitsOfImage();
  if (bits == 1)
    LoadPaletteTable(kMonoPaletteRgb, 1, Colors);
  else if (bits == 4)
    LoadPaletteTable(kStandard16PaletteRgb, 15, Colors);
  else
    LoadPaletteTable(kDefaultPaletteRgb, 255, Colors);
  PaletteChanged();
}

void TPalPanel::ReleaseDrags() {
  DraggingWheel = DraggingLuminosity = DraggingAlpha = false;
  DraggingRed = DraggingGreen = DraggingBlue = false;
}

// Only reports the press. A drag begins when PickColor is called with `start` set.
void TPalPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, event->button(), event->buttons(), pt.x(), pt.y());
}

void TPalPanel::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  // Runs before the drag flags are cleared, so the handler can still see which area was dragged.
  if (OnMouseUp) OnMouseUp(this, event->button(), event->buttons(), pt.x(), pt.y());
  ReleaseDrags();
  ReleasedInArea = ReleasedInWheel = ReleasedInLuminosity = ReleasedInAlpha = false;
  ReleasedInRed = ReleasedInGreen = ReleasedInBlue = false;
  if (IsTrueColor()) {
    const int x = pt.x(), y = pt.y();
    // These flags and the last position are set before OnClick, so that a click handler can tell
    // where the button came up.
    ReleasedInWheel = Inside(WheelRect, x, y);
    ReleasedInLuminosity = Inside(LuminosityRect, x, y);
    ReleasedInAlpha = Inside(AlphaAreaRect, x, y);
    ReleasedInRed = Inside(RedBarRect, x, y);
    ReleasedInGreen = Inside(GreenBarRect, x, y);
    ReleasedInBlue = Inside(BlueBarRect, x, y);
    ReleasedInArea = ReleasedInWheel || ReleasedInLuminosity || ReleasedInRed ||
                     ReleasedInGreen || ReleasedInBlue;
    // The finished colour becomes the base for the next drag.
    BaseColor = CurrentColor;
  }
  LastX = pt.x();
  LastY = pt.y();
  // A button released outside the panel ends the drag but is no click.
  if (rect().contains(pt) && OnClick) OnClick(this);
}

void TPalPanel::mouseMoveEvent(QMouseEvent* event) {
  DoubleClicked = false;
  const QPoint pt = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, event->buttons(), pt.x(), pt.y());
}

void TPalPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick(this);
  // Qt's default handler calls mousePressEvent, so OnMouseDown follows OnDblClick for the second
  // press.
  QWidget::mouseDoubleClickEvent(event);
}

void TPalPanel::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TPalPanel::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnMouseLeave) OnMouseLeave(this);
}
