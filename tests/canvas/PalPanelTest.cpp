/*
 * Drives a palette panel that is never shown, feeding it images, colour lists, picks and synthetic
 * mouse events, and reads the outcome from its public fields. SetImage fills the colour list and
 * lays out the cells, so TrueColorMode and the extra-cell settings go before it and CellAt lookups
 * after it. Cell corners worked out by hand are fed back through EntryAt or PickColor, so layout
 * and hit testing are checked against each other. Custom colours and the message sink belong to
 * the whole process, which is why the fixture resets them around each test.
 */
#include "canvas/palview.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PaletteTables.h"
#include "raster/ColorMath.h"
#include "tests/common/TestSupport.h"

using namespace testsupport;

namespace {

// Collects panel messages in a vector instead of letting them reach the user. The sink lambda
// captures this fixture, so TearDown has to drop it before the fixture is destroyed, or a later
// message would write into a dead vector.
class PalPanel : public ::testing::Test {
protected:
  void SetUp() override {
    // Custom colours outlive the panel that edited them; without the reset, one test's edit would
    // show up among the custom entries of the next.
    PalCustomColors().Clear();
    SetPalMessageSink([this](const std::string& m) { messages.push_back(m); });
  }
  void TearDown() override { SetPalMessageSink(nullptr); }
  std::vector<std::string> messages;
};

// Unpacks a cell corner stored as one integer, x in the low 16 bits and y in the high 16. For
// example, 0x00020029 gives {41, 2}. The panel must already have been laid out and k must be a
// valid position index.
TPoint CellAt(const TPalPanel& panel, int k) {
  const int32_t pos = panel.CellPositions.Get(k);
  return {pos & 0xFFFF, pos >> 16};
}

// A device of the tests' own, kept to the end: the primary one that events take by default
// does not survive the application object's end.
const QPointingDevice* TestMouse() {
  static const QPointingDevice* device = new QPointingDevice(
      QStringLiteral("test mouse"), 1, QInputDevice::DeviceType::Mouse,
      QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
  return device;
}

// Delivers a left-button release synchronously, so the panel's fields can be checked right after
// the call. The held-buttons argument is NoButton because the released button no longer counts as
// held.
void Release(QWidget* w, const QPoint& pt) {
  QMouseEvent e(QEvent::MouseButtonRelease, QPointF(pt), w->mapToGlobal(QPointF(pt)),
                Qt::LeftButton, Qt::NoButton, Qt::NoModifier, TestMouse());
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

TEST_F(PalPanel, CreateSizes) {
  TPalPanel panel;
  EXPECT_EQ(panel.width(), 81);
  EXPECT_EQ(panel.height(), 246);
  EXPECT_EQ(TPalPanel::MinHeight(), 246);
  EXPECT_EQ(panel.CellSize, 10);
  EXPECT_EQ(panel.Colors.Count(), 0);
}

// Two entries share the 81-pixel width as two cells of 40, so entry 1 starts at x = 1 + 40 = 41.
// EntryAt has a side effect the test relies on: each call also sets Hint, and a miss returns -1
// and empties it.
TEST_F(PalPanel, MonoImageHasTwoFixedEntries) {
  TBitmap image(4, 4, pf1bit);
  TPalPanel panel;
  panel.SetImage(&image, nullptr);
  ASSERT_EQ(panel.Colors.Count(), 2);
  EXPECT_EQ(panel.FixedCount, 2);
  EXPECT_EQ(panel.LoadedCount, 2);
  EXPECT_EQ(panel.CellWidth, 40);
  EXPECT_EQ(panel.CellHeight, 20);
  const TPoint c1 = CellAt(panel, 1);
  EXPECT_EQ(c1.X, 41);  // Left = 1 + column * w
  EXPECT_EQ(c1.Y, 2);   // Top = y0 + g
  EXPECT_EQ(panel.EntryAt(c1.X + 3, c1.Y + 3), 1);
  EXPECT_EQ(panel.Hint, "Fixed colors");
  EXPECT_EQ(panel.EntryAt(5, 240), -1);
  EXPECT_EQ(panel.Hint, "");
}

// Cell sizes and corners by entry count (CellSize 10, height 246, no extra cells).
TEST_F(PalPanel, LayoutByEntryCount) {
  // Here k is the entry whose corner is checked. With 4 columns, entry 9 is column 1, row 2,
  // giving x = 1 + 20 = 21 and y = 1 + 2 * 18 + 1 = 38. With 256 entries there are 8 columns and
  // 32 rows, so the height is 246 / 32 = 7 and entry 17 starts at {11, 15}.
  struct Case { int n, w, h, k; TPoint corner; };
  const Case cases[] = {
      {16, 20, 20, 5, {1 + 1 * 20, 1 + 1 * 20 + 1}},  // 4 columns
      {40, 20, 18, 9, {1 + 1 * 20, 1 + 2 * 18 + 1}},
      {256, 10, 246 / 32, 17, {1 + 1 * 10, 1 + 2 * 7}},  // 8 columns, no gap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    TBitmap image(2, 2, pf8bit);
    TListLongint colors;
    // Multiplying by 0x010101 repeats i in all three channels. The largest, 255, gives 0xFFFFFF,
    // so the value never spills into the top byte.
    for (int i = 0; i < c.n; ++i) colors.Add(i * 0x010101);
    TPalPanel panel;
    panel.SetImage(&image, &colors);
    EXPECT_EQ(panel.FixedCount, 0);
    EXPECT_EQ(panel.CellWidth, c.w);
    EXPECT_EQ(panel.CellHeight, c.h);
    EXPECT_EQ(CellAt(panel, c.k).X, c.corner.X);
    EXPECT_EQ(CellAt(panel, c.k).Y, c.corner.Y);
    // The corner pixel itself belongs to the cell, so this fails if hit testing is off by one at
    // the left or top edge.
    EXPECT_EQ(panel.EntryAt(c.corner.X, c.corner.Y), c.k);
    EXPECT_EQ(panel.Hint, "Double click to modify color entries");
  }
}

// The 36 entries are 16 fixed colours followed by 20 custom ones, so custom slot s is entry 16 +
// s. LoadedCount stays 0 because none of them came from the image or a given list.
TEST_F(PalPanel, TrueColorModeStandardAndCustomColours) {
  TBitmap image(8, 8, pf24bit);
  TPalPanel panel;
  panel.TrueColorMode = true;
  panel.SetImage(&image, nullptr);
  ASSERT_EQ(panel.Colors.Count(), 36);
  EXPECT_EQ(panel.FixedCount, 16);
  EXPECT_EQ(panel.LoadedCount, 0);
  EXPECT_EQ(static_cast<uint32_t>(panel.Colors.Get(16)), RgbToColor(0x996600));
  EXPECT_EQ(static_cast<uint32_t>(panel.Colors.Get(35)), RgbToColor(0xCCFFCC));
  EXPECT_EQ(panel.CellWidth, 20);
  EXPECT_EQ(panel.CellHeight, 15);
  // The second block starts one pixel below the last fixed row (4 rows of 15 from y 1).
  EXPECT_EQ(CellAt(panel, 16).Y, 1 + 4 * 15 + 1 + 1);
  EXPECT_FALSE(panel.WheelRect.IsEmpty());
  EXPECT_EQ(panel.WheelRect.Width(), 77);
  EXPECT_TRUE(panel.AlphaBarRect.IsEmpty());

  // An edited custom colour is kept process-wide and comes back in a new panel.
  panel.Colors.Put(20, 0x123456);
  panel.PaletteChanged();
  EXPECT_EQ(PalCustomColors().Get(4), 0x123456u);
  TPalPanel other;
  other.TrueColorMode = true;
  other.SetImage(&image, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(other.Colors.Get(20)), 0x123456u);
  EXPECT_EQ(static_cast<uint32_t>(other.Colors.Get(16)), RgbToColor(0x996600));
}

TEST_F(PalPanel, TrueColorOffGivesImageColoursPadded) {
  TBitmap image(2, 1, pf24bit);
  uint8_t* px = image.ScanLine(0);  // one pixel not among the standard colours (B, G, R)
  // The scan line stores blue first while a TColor keeps blue in its high byte, so the bytes 11 00
  // 00 read back as 0x110000. The colour appears at entry 16, straight after the 16 standard ones.
  px[0] = 0x11;
  px[1] = px[2] = 0;
  TPalPanel panel;
  panel.SetImage(&image, nullptr);
  EXPECT_EQ(panel.Colors.Count(), 256);
  EXPECT_EQ(panel.FixedCount, 0);
  EXPECT_EQ(panel.CellWidth, 10);
  EXPECT_EQ(static_cast<uint32_t>(panel.Colors.Get(16)), 0x110000u);  // B=0x11 -> TColor
}

TEST_F(PalPanel, FitToFormatCutsOnceWithMessage) {
  // Four bits per pixel can address 16 colours, so a 256-entry list has to be cut. The second
  // PaletteChanged finds 16 entries and stays silent, yet OnChange still fires, which makes two
  // changes but one message.
  TBitmap image(2, 2, pf4bit);
  TPalPanel panel;
  TListLongint colors;
  for (int i = 0; i < 256; ++i) colors.Add(i);
  panel.SetImage(&image, &colors);
  panel.FitToFormat = true;
  int changes = 0;
  panel.OnChange = [&](TPalPanel*) { ++changes; };
  panel.PaletteChanged();
  EXPECT_EQ(panel.Colors.Count(), 16);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Palette was modified according to picture format");
  panel.PaletteChanged();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(changes, 2);
}

TEST_F(PalPanel, ThirtyTwoBitSelectionRules) {
  TBitmap image(4, 4, pf32bit);
  TPalPanel panel;
  panel.TrueColorMode = true;
  panel.SetImage(&image, nullptr);
  // The top byte is alpha. Choosing an ordinary entry replaces the low 24 bits and keeps the 0x80,
  // whereas choosing the transparent entry clears the whole value to 0.
  panel.CurrentColor = 0x80000000;
  panel.Colors.Put(3, static_cast<int32_t>(PalInvertedColor));
  panel.Colors.Put(4, static_cast<int32_t>(PalTransparentColor));
  panel.SetSelectedIndex(1);
  EXPECT_EQ(panel.SelectedIndex, 1);
  EXPECT_EQ(panel.CurrentColor, 0x80000000u | static_cast<uint32_t>(panel.Colors.Get(1)));
  // An entry holding the inverted marker raises InvertedSelected but leaves SelectedIndex at 1;
  // picking another entry afterwards lowers the flag again.
  panel.SetSelectedIndex(3);
  EXPECT_EQ(panel.SelectedIndex, 1);
  EXPECT_TRUE(panel.InvertedSelected);
  panel.SetSelectedIndex(4);
  EXPECT_FALSE(panel.InvertedSelected);
  EXPECT_EQ(panel.CurrentColor, 0u);
  EXPECT_EQ(panel.GetSelectedColor(), PalTransparentColor);
  // Entry 3 still holds the same marker, yet the result is the special index -3, so the marker is
  // not resolved to its place in the list.
  panel.SelectColor(PalInvertedColor);
  EXPECT_EQ(panel.SelectedIndex, -3);
  EXPECT_EQ(panel.GetEntryColor(-9), PalNoColor);
  EXPECT_FALSE(panel.AlphaBarRect.IsEmpty());
}

// PickColor takes true for a press and false for a move. A press inside a bar sets its dragging
// flag, and later moves go to that bar even when the pointer is outside it, with the position
// clamped to the bar's ends.
TEST_F(PalPanel, BarsAndWheelPicks) {
  TBitmap image(4, 4, pf32bit);
  TPalPanel panel;
  panel.TrueColorMode = true;
  panel.SetImage(&image, nullptr);
  panel.SetCurrentColor(0xFF0000FF);  // opaque red
  uint32_t color = 0;
  // A drag from the luminosity bar to far beyond its right end: white.
  const TRect lum = panel.LuminosityRect;
  ASSERT_TRUE(panel.PickColor(lum.Left + 5, lum.Top + 3, color, true, Qt::LeftButton));
  EXPECT_EQ(panel.Hint, "Luminocity");
  EXPECT_TRUE(panel.DraggingLuminosity);
  ASSERT_TRUE(panel.PickColor(lum.Right + 50, lum.Top - 40, color, false, Qt::LeftButton));
  EXPECT_EQ(color, 0xFFFFFFFFu);
  Release(&panel, QPoint(lum.Right + 50, lum.Top - 40));
  EXPECT_FALSE(panel.DraggingLuminosity);

  // The wheel's centre has no saturation: grey of lightness 0.5.
  const TRect w = panel.WheelRect;
  ASSERT_TRUE(panel.PickColor(w.Left + w.Width() / 2, w.Top + w.Width() / 2, color, true, Qt::LeftButton));
  EXPECT_EQ(panel.Hint, "Hue/Saturation");
  // Half of 255 is 127.5, which rounds up to 128, or 0x80, in each channel.
  EXPECT_EQ(color & 0xFFFFFF, 0x808080u);
  // Straight up from the centre at the rim: pure red.
  ASSERT_TRUE(panel.PickColor(w.Left + w.Width() / 2, w.Top, color, true, Qt::LeftButton));
  EXPECT_EQ(color & 0xFFFFFF, 0x0000FFu);
  // No release event is sent for this press, so the flag is lowered by hand to end the wheel drag
  // before the green bar is pressed. The green and opacity drags below are ended the same way.
  panel.DraggingWheel = false;

  // The green bar clamps to 255 beyond its end; the opacity bar sets the alpha.
  panel.SetCurrentColor(0xFF000000);
  const TRect g = panel.GreenBarRect;
  ASSERT_TRUE(panel.PickColor(g.Left + 1, g.Top + 3, color, true, Qt::LeftButton));
  EXPECT_EQ(panel.Hint, "Channel G");
  ASSERT_TRUE(panel.PickColor(g.Right + 30, g.Top + 3, color, false, Qt::LeftButton));
  EXPECT_EQ(color, 0xFF00FF00u);
  panel.DraggingGreen = false;
  const TRect a = panel.AlphaBarRect;
  ASSERT_TRUE(panel.PickColor(a.Left, a.Top + 2, color, true, Qt::LeftButton));
  EXPECT_EQ(panel.Hint, "Transparency channel");
  EXPECT_EQ(color >> 24, 0u);
  panel.DraggingAlpha = false;
  // The fourth opacity swatch: opaque base colour.
  const TPoint s3 = CellAt(panel, 36 + 3);
  panel.SetCurrentColor(0x40112233);
  ASSERT_TRUE(panel.PickColor(s3.X + 2, s3.Y + 2, color, true, Qt::LeftButton));
  EXPECT_EQ(color, 0xFF112233u);
}

// A release records where it happened even without a press before it. The second release lands on
// opacity swatch 37 - 36 = 1 and must also clear the flags left by the first.
TEST_F(PalPanel, ReleaseFlags) {
  TBitmap image(4, 4, pf32bit);
  TPalPanel panel;
  panel.TrueColorMode = true;
  panel.SetImage(&image, nullptr);
  const TRect w = panel.WheelRect;
  Release(&panel, QPoint(w.Left + 10, w.Top + 10));
  EXPECT_TRUE(panel.ReleasedInWheel);
  EXPECT_TRUE(panel.ReleasedInArea);
  EXPECT_EQ(panel.LastX, w.Left + 10);
  const TPoint s1 = CellAt(panel, 37);
  Release(&panel, QPoint(s1.X + 3, s1.Y + 3));
  EXPECT_TRUE(panel.ReleasedInAlpha);
  EXPECT_FALSE(panel.ReleasedInArea);
  EXPECT_FALSE(panel.ReleasedInWheel);
}

// Length alone separates the two bad files: 15 bytes raise an exception, while 40 bytes of the
// same character load the 256-colour default.
TEST_F(PalPanel, LoadFromFileErrorsAndDefaults) {
  const std::string dir = MakeScratchDir("palpanel");
  WriteFileBytes(dir + "/short.pal", std::string(15, 'x'));
  TPalPanel panel;
  try {
    panel.LoadFromFile(dir + "/short.pal");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Invalid file format");
  }
  // An unreadable palette falls back to "Default".
  WriteFileBytes(dir + "/junk.pal", std::string(40, 'x'));
  panel.LoadFromFile(dir + "/junk.pal");
  EXPECT_EQ(panel.Colors.Count(), 256);
  EXPECT_EQ(TPalPanel::PaletteFormatFor("a/b.act", ""), "ACT");
  // The dot belongs to the folder name, so the file has no extension and the format falls back to
  // PAL. Below, an explicit extension wins over the one in the path, and an unknown one also gives
  // PAL.
  EXPECT_EQ(TPalPanel::PaletteFormatFor("a.b/c", ""), "PAL");
  EXPECT_EQ(TPalPanel::PaletteFormatFor("x.png", ".gif"), "GIF");
  EXPECT_EQ(TPalPanel::PaletteFormatFor("x.txt", ""), "PAL");
}

TEST_F(PalPanel, ExtraCellsHitTest) {
  std::vector<QPixmap> pics(2, QPixmap(16, 16));
  TBitmap image(4, 4, pf4bit);
  TPalPanel panel;
  // The panel gets a pointer to the local vector, which is declared earlier and therefore
  // destroyed after the panel.
  panel.Images = &pics;
  panel.TransparentImageIndex = 0;
  panel.InvertedImageIndex = 1;
  panel.ShowTransparentCells = true;
  panel.SetImage(&image, nullptr);
  ASSERT_FALSE(panel.TransparentCellRect.IsEmpty());
  EXPECT_EQ(panel.TransparentCellRect.Height(), 20);
  EXPECT_EQ(panel.EntryAt(panel.InvertedCellRect.Left + 2, panel.InvertedCellRect.Top + 2), -3);
  EXPECT_EQ(panel.Hint, "Transparent color");
  // Starting from 1 shows that the pick really wrote the 0 expected for the transparent cell.
  uint32_t color = 1;
  ASSERT_TRUE(panel.PickColor(panel.TransparentCellRect.Left + 2, panel.TransparentCellRect.Top + 2,
                              color, true, Qt::LeftButton));
  EXPECT_EQ(color, 0u);
  // Painting works for every mode.
  QImage shot(panel.size(), QImage::Format_RGB32);
  panel.render(&shot);
  const TPoint c0 = CellAt(panel, 0);
  EXPECT_EQ(shot.pixel(c0.X + 5, c0.Y + 5) & 0xFFFFFF, 0u);  // black, the first standard colour
}

// No image is set, so the callbacks must work on an empty panel. Their counters stay at one each,
// which also catches an event reported twice.
TEST_F(PalPanel, EventsOfThePointer) {
  TPalPanel panel;
  int entered = 0, left = 0, ups = 0;
  panel.OnMouseEnter = [&](TPalPanel*) { ++entered; };
  panel.OnMouseLeave = [&](TPalPanel*) { ++left; };
  panel.OnMouseUp = [&](TPalPanel*, Qt::MouseButton b, Qt::MouseButtons, int x, int y) {
    EXPECT_EQ(b, Qt::LeftButton);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 9);
    ++ups;
  };
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3), TestMouse());
  QCoreApplication::sendEvent(&panel, &enter);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&panel, &leave);
  Release(&panel, QPoint(4, 9));
  // Raised by hand so that the plain move below can be seen to clear it.
  panel.DoubleClicked = true;
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), panel.mapToGlobal(QPointF(5, 5)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier, TestMouse());
  QCoreApplication::sendEvent(&panel, &move);
  EXPECT_FALSE(panel.DoubleClicked);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(left, 1);
  EXPECT_EQ(ups, 1);
}
