/*
 * Checks the shell's helper functions mostly by value: filter strings, mail links, hex data in ini
 * files, window geometry, colour texts and brush bitmaps. Tests that need files make their own
 * scratch directory. The help test is the one that swaps global services, the desktop and the
 * message boxes, and it has to put them back before it can return.
 */
#include <QWidget>
#include <gtest/gtest.h>

#include "base/Lists.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "shell/AppUtils.h"
#include "shell/ShellHelpers.h"
#include "tests/shell/ShellTestSupport.h"

namespace {
// Descriptions and patterns alternate between the bars, which makes three filters counted from 1.
// The last one holds two patterns.
const char* SaveFilter =
    "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|Icons (*.ico;*.cur)|*.ico;*.cur";
}

TEST(ShellHelpers, FilterExtensions) {
  EXPECT_EQ(GetFilterExtAt(SaveFilter, 2), "jpg");
  EXPECT_EQ(GetFilterExtAt(SaveFilter, 3), "ico;*.cur");  // to the end of the string
  // 0 and 4 lie just outside the valid indexes 1 to 3 and give an empty text.
  EXPECT_EQ(GetFilterExtAt(SaveFilter, 0), "");
  EXPECT_EQ(GetFilterExtAt(SaveFilter, 4), "");
  // The search ignores case, and 0 means that no filter has the extension.
  EXPECT_EQ(FindFilterByExt(SaveFilter, "JPG"), 2);
  EXPECT_EQ(FindFilterByExt(SaveFilter, "png"), 0);
  TFileDialogState dialog;
  dialog.Filter = SaveFilter;
  dialog.FilterIndex = 2;
  dialog.FileName = "/pics/a.b/x.bmp";
  EXPECT_EQ(GetDialogFilterExt(dialog), "jpg");
  EXPECT_EQ(ApplyDialogFilterExt(dialog), "/pics/a.b/x.jpg");
  // The dot in the directory a.b must not be taken for the start of an extension, or the result
  // would be /pics/a.jpg.
  dialog.FileName = "/pics/a.b/noext";
  EXPECT_EQ(ApplyDialogFilterExt(dialog), "/pics/a.b/noext.jpg");
}

TEST(ShellHelpers, MailtoLinks) {
  EXPECT_EQ(UrlEncode("a b&c~9"), "a%20b%26c%7E9");
  // Empty fields are left out; the first one present gets the question mark and later ones an
  // ampersand.
  EXPECT_EQ(MailtoLink("x", "", "", "Hi there", ""), "mailto:x?subject=Hi%20there");
  EXPECT_EQ(MailtoLink("x", "c", "", "s", "b"), "mailto:x?cc=c&subject=s&body=b");
}

TEST(ShellHelpers, IniBinaryNeedsExactDigits) {
  const std::string dir = testsupport::MakeScratchDir("bin");
  TIniFile ini(dir + "/a.ini");
  const uint8_t bytes[4] = {1, 0xAB, 0, 0xFF};
  WriteIniBinary(ini, "S", "K", 4, bytes);
  EXPECT_EQ(ini.ReadString("S", "K", ""), "01AB00FF");
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_TRUE(ReadIniBinary(ini, "S", "K", false, 4, out));
  EXPECT_EQ(out[1], 0xAB);
  // Four bytes need eight digits. With seven the read fails before it touches the buffer, so the 9
  // stays.
  ini.WriteString("S", "K", "0102030");
  uint8_t kept[4] = {9, 9, 9, 9};
  EXPECT_FALSE(ReadIniBinary(ini, "S", "K", true, 4, kept));
  EXPECT_EQ(kept[0], 9);
  // The length is right but the first pair is not hex. The read fails after writing to the buffer,
  // so a caller can't count on the old contents after a false result.
  ini.WriteString("S", "K", "zz020304");
  EXPECT_FALSE(ReadIniBinary(ini, "S", "K", true, 4, kept));
  EXPECT_EQ(kept[0], 0);
}

TEST(ShellHelpers, PlacesInsideTheScreen) {
  int left = 5, top = 5;
  // A margin of 30 pixels is kept on each side: 5 is raised to 30, and further down 1000 becomes
  // 1024 - 100 - 30 = 894 and 760 becomes 768 - 50 - 30 = 688.
  KeepInsideScreen(left, top, 100, 50, 1024, 768);
  EXPECT_EQ(left, 30);
  EXPECT_EQ(top, 30);
  left = 1000;
  top = 760;
  KeepInsideScreen(left, top, 100, 50, 1024, 768);
  EXPECT_EQ(left, 894);
  EXPECT_EQ(top, 688);
}

TEST(ShellHelpers, HelpFallsBackToAMessage) {
  struct TNoDesktop : IDesktop {
    std::vector<std::string> opened;
    bool Open(const std::string& t) override {
      opened.push_back(t);
      return true;
    }
  } desktop;
  TRecordingBoxes boxes;
  SetDesktop(&desktop);
  SetMessageBoxes(&boxes);
  const std::string dir = testsupport::MakeScratchDir("help");
  HelpFile = dir + "/index.html";
  // The file does not exist yet, so this call gives the message; the second call, after the file
  // is written, goes to the desktop.
  ShowHelp();
  testsupport::WriteFileBytes(HelpFile, "<html></html>");
  ShowHelp();
  // The globals point at locals of this test. They are cleared before the ASSERT lines, since a
  // failed ASSERT returns at once and would leave them dangling.
  SetDesktop(nullptr);
  SetMessageBoxes(nullptr);
  HelpFile.clear();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], dir + "/index.html");
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "Help is not implemented");
}

TEST(AppUtils, ColorTexts) {
  // Colours hold alpha in the top byte and red in the lowest, so 0xFF123456 reads as #563412 and
  // an alpha of 0x80 as 50%.
  const uint32_t red = 0xFF0000FF;
  const uint32_t halfRed = 0x800000FF;
  struct Case {
    uint32_t color;
    bool inverted;
    int format;
    const char* text;
  } cases[] = {
      {red, false, 2, "#FF0000"},
      {halfRed, false, 2, "50% #FF0000"},
      {halfRed, false, 3, "#80FF0000"},
      {red, false, 4, "#0000FF"},
      {red, false, 0, "RED"},
      {0xFF123456, false, 0, "#563412"},
      {red, false, 1, "#FF0000-Red"},
      {red, false, 6, "R:255 G:0 B:0"},
      {halfRed, false, 7, "R:255 G:0 B:0 A:128"},
      {red, false, 8, "C:0 M:255 Y:255 K:0"},
      {red, false, 9, "H:0 S:240 L:120"},
      {red, false, 5, "255"},
      {0, false, 2, "Transparent"},
      {red, true, 2, "Inverted"},
      {red, false, 10, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColorToText(c.color, c.inverted, c.format), c.text) << c.format;
}

TEST(AppUtils, ListItemGeometry) {
  EXPECT_EQ(ListItemImageSize(16, 16, 58, 36).cx, 16);
  // The width limit decides: 128 * 58 / 256 = 29. The 16 by 16 image above fits and is not
  // enlarged.
  const TSize big = ListItemImageSize(256, 128, 58, 56);
  EXPECT_EQ(big.cx, 58);
  EXPECT_EQ(big.cy, 29);
  // Scaling 1000 down to 56 would leave a width of 0.056, which is raised to 1 so that the image
  // does not vanish.
  const TSize thin = ListItemImageSize(1, 1000, 58, 56);
  EXPECT_EQ(thin.cx, 1);
  EXPECT_EQ(thin.cy, 56);
  const TRect box = GetCheckBoxSpot(TRect{0, 10, 100, 50}, 40);
  EXPECT_EQ(box.Left, 41);
  EXPECT_EQ(box.Top, 32);
  EXPECT_EQ(box.Right - box.Left, 17);
  EXPECT_EQ(box.Bottom - box.Top, 15);
}

TEST(AppUtils, WindowPlacement) {
  // A quarter of the window stays on the screen: 672 / 4 = 168, so left runs from 168 - 672 = -504
  // to 1024 - 168 = 856.
  EXPECT_EQ(ClampWindowLeft(5000, 672, 1024), 856);
  EXPECT_EQ(ClampWindowLeft(-5000, 672, 1024), -504);
  EXPECT_EQ(ClampWindowTop(-50, 600, 768), -5);
  const std::string dir = testsupport::MakeScratchDir("place");
  TIniFile ini(dir + "/c.ini");
  ini.WriteString("Cfg", "WinHeight", "99");
  ini.WriteString("Cfg", "WinWidth", "5000");
  ini.WriteString("Cfg", "WinLeft", "5000");
  QWidget window;
  window.resize(672, 600);
  bool save = false;
  LoadWindowPlacement(ini, "Cfg", &window, true, save, TSize{1024, 768});
  // True although the file has no SaveWinSize key.
  EXPECT_TRUE(save);
  EXPECT_EQ(window.height(), 600);  // 99 and below are ignored
  EXPECT_EQ(window.width(), 1024);
  // The quarter is taken from the loaded width of 1024, not from the earlier 672, so the width has
  // to be settled before the left edge.
  EXPECT_EQ(window.x(), 1024 - 1024 / 4);
  SaveWindowPlacement(ini, "Cfg", &window, false);
  EXPECT_EQ(ini.ReadString("Cfg", "SaveWinSize", ""), "0");
}

TEST(AppUtils, BrushBitmaps) {
  TListByte brush;
  for (int i = 0; i < 9; ++i) brush.Add(static_cast<uint8_t>(i * 30));
  TBitmap b;
  BrushToBitmap(brush, b, 0x80112233);
  ASSERT_EQ(b.Width(), 3);
  // Pixel (2, 1) of the side 3 is item 1 * 3 + 2 = 5 with weight 150, scaled by the colour's
  // alpha: 150 * 128 / 255 = 75.
  EXPECT_EQ(b.RawPixel(2, 1) >> 24, 150u * 0x80 / 255);
  EXPECT_EQ(b.RawPixel(2, 1) & 0xFFFFFF, 0x332211u);
  TListByte odd;  // 14 bytes: a side of 4 reads past the end without the bound
  for (int i = 0; i < 14; ++i) odd.Add(255);
  BrushToBitmap(odd, b, 0xFF000000);
  EXPECT_EQ(b.Width(), 4);
  // Pixel (3, 3) would be item 15 of 14; it comes out with alpha 0.
  EXPECT_EQ(b.RawPixel(3, 3) >> 24, 0u);
}
