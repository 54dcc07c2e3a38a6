/*
 * Checks the SVG picture class: the size it reports, the pixels it paints and how it treats bad
 * data. Most tests put a small drawing in a string or scratch file, load it into a TSVG and then
 * read its size or render it. One compares the pixels with the output of rsvg-convert, so that
 * program must be present in /usr/bin. Another keeps a loopback listener open during its loads to
 * show that none of them connects.
 */
#include "platform/Svg.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "tests/common/TestSupport.h"

namespace {

// The gradient, the partial opacity and the circle overlapping the rectangle make the comparison
// cover blending as well as plain fills and edges.
const char* kDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
    "<defs><linearGradient id='g'><stop offset='0' stop-color='#f00'/>"
    "<stop offset='1' stop-color='#00f' stop-opacity='0.3'/></linearGradient></defs>"
    "<rect x='2' y='3' width='30' height='20' fill='url(#g)'/>"
    "<circle cx='28' cy='18' r='10' fill='#0c0' fill-opacity='0.6'/></svg>";

// Zeroes every byte, colour and alpha alike, so whatever is non-zero afterwards came from the
// rendering. Format and size have to be set first, because the fill covers the buffer as it stands
// then.
void Clear32(TBitmap& b, int w, int h) {
  b.SetPixelFormat(pf32bit);
  b.SetSize(w, h);
  std::fill_n(b.Bits(), b.BufferSize(), uint8_t{0});
}

TEST(Svg, RegisteredForSvgFiles) {
  const TFileFormat* format = FindFileFormat("SVG");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->ClassName, "TSVG");
}

// Our painting matches Debian's command-line renderer at the same size, byte for byte up to
// rounding.
TEST(Svg, RenderMatchesRsvgConvert) {
  const std::string dir = testsupport::MakeScratchDir("svg-render");
  const std::string svgPath = dir + "/d.svg", pngPath = dir + "/d.png";
  testsupport::WriteFileBytes(svgPath, kDrawing);
  // Scale 2 paints an 80 by 60 target while the picture still reports 40 by 30, so the size passed
  // to Render decides the scale.
  for (int scale : {1, 2}) {
    TSVG svg;
    svg.LoadFromFile(svgPath);
    ASSERT_EQ(svg.Width(), 40);
    ASSERT_EQ(svg.Height(), 30);
    const int w = 40 * scale, h = 30 * scale;
    const std::string command = "/usr/bin/rsvg-convert -w " + std::to_string(w) + " -h " +
                                std::to_string(h) + " -o '" + pngPath + "' '" + svgPath + "'";
    // The status is zero only if the shell found the program and the program succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);
    TPNGImage png;
    png.LoadFromFile(pngPath);
    TBitmap theirs;
    theirs.Assign(&png);
    // The loop below reads four bytes per pixel from both bitmaps, so another format here would
    // misalign the rows.
    ASSERT_EQ(theirs.PixelFormat(), pf32bit);
    TBitmap ours;
    Clear32(ours, w, h);
    svg.Render(ours, 0, 0, w, h);
    int worst = 0, visible = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x) {
        worst = std::max(worst, std::abs(ours.ScanLine(y)[x] - theirs.ScanLine(y)[x]));
        // Byte 3 of each pixel is its alpha. Counting the non-zero ones stops two blank images
        // from passing as equal: at scale 1 more than 400 of the 1200 pixels must show.
        if (x % 4 == 3 && ours.ScanLine(y)[x] != 0) ++visible;
      }
    EXPECT_LE(worst, 1) << "scale " << scale;
    EXPECT_GT(visible, w * h / 3);
  }
}

// The rows show which source of the size wins: absolute lengths first, with an inch as 96 pixels,
// then the viewBox, then the bare numbers in the text, and 1 by 1 when there is nothing. A viewBox
// width of 33.5 rounds to 34. For 100000 by 50000 the width is cut to 5999 and the height follows
// in proportion: 50000 * 5999 / 100000 = 2999.5, which gives 3000.
TEST(Svg, OwnSizeFromUnitsViewBoxOrText) {
  struct Case {
    const char* attributes;
    int w, h;
  } cases[] = {
      {"width='64' height='48'", 64, 48},
      {"width='1in' height='0.5in'", 96, 48},
      {"width='100%' height='100%' viewBox='0 0 120 80'", 120, 80},
      {"viewBox='5 5 33.5 20'", 34, 20},
      {"width=\"50%\" height=\"40%\"", 50, 40},  // nothing absolute: the text's numbers
      {"", 1, 1},
      {"width='100000' height='50000'", 5999, 3000},  // scaled down to the limit
      {"width=\"99999999999\" height=\"7%\"", 5999, 1},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("<svg xmlns='http://www.w3.org/2000/svg' ") +
                             c.attributes + "><rect width='5' height='5'/></svg>";
    TSVG svg;
    svg.LoadFromMemory(text.data(), text.size());
    EXPECT_EQ(svg.Width(), c.w) << c.attributes;
    EXPECT_EQ(svg.Height(), c.h) << c.attributes;
  }
}

TEST(Svg, AttributeNumber) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"<svg width=\"120\">", 120},      {"<svg width=\" 100.5px\">", 100},
      {"<svg width=\"101.5\">", 102},    {"<svg width=\"100.51\">", 101},
      {"<svg width=\"1e6\">", 1},        {"<svg width=\"abc\">", 0},
      {"<svg width=\"\">", 0},           {"<svg width=\".7\">", 1},
      {"<g stroke-width=\"3\"/>", 0},    {"<g stroke-width=\"3\" width=\"9\"/>", 9},
      {"width=\"12", 12},                {"<svg width=\"123456789012345\">", 5999},
      {"<svg width='10'>", 0},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(SvgAttributeNumber(text.data(), text.size(), "width", 5999), c.expected) << c.text;
  }
}

TEST(Svg, BadDataRaisesAndKeepsThePicture) {
  TSVG svg;
  const std::string good = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='9'/>";
  // A good picture is loaded first, so that a width of 8 after each failure shows the old picture
  // is still there.
  svg.LoadFromMemory(good.data(), good.size());
  for (const std::string bad : {"", "<svg", "not xml at all", "<html></html>"}) {
    EXPECT_THROW(svg.LoadFromMemory(bad.data(), bad.size()), EInvalidGraphic) << bad;
    EXPECT_EQ(svg.Width(), 8);
  }
}

// References resolve to local files beside the drawing; an address on the network is never
// fetched.
TEST(Svg, ReadsNoAddressOnTheNetwork) {
  // Non-blocking, so the accept at the end returns at once when nobody has connected instead of
  // hanging the test.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  // The port stays zero, which lets the system pick a free one; getsockname then reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // With a backlog, a connection made during a load would complete and wait here until the accept
  // below finds it.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const std::string dir = testsupport::MakeScratchDir("svg-local");
  {
    TBitmap red(4, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) red.SetRawPixel(x, y, 0xFF0000);
    TPNGImage png;
    png.Assign(&red);
    png.SaveToFile(dir + "/red.png");
  }
  const std::string remote = "http://127.0.0.1:" + port;
  // The local image covers x 0 to 3 and the remote one would cover x 4 to 7, which is why pixels
  // (1, 1) and (6, 1) are sampled. The include and the use element try two further ways out.
  const std::string text =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "xmlns:xi='http://www.w3.org/2001/XInclude' width='8' height='4'>"
      "<image x='0' y='0' width='4' height='4' xlink:href='red.png'/>"
      "<image x='4' y='0' width='4' height='4' xlink:href='" + remote + "/b.png'/>"
      "<text><xi:include href='" + remote + "/t.txt' parse='text'/></text>"
      "<use xlink:href='" + remote + "/u.svg#a'/></svg>";
  testsupport::WriteFileBytes(dir + "/d.svg", text);
  TSVG svg;
  svg.LoadFromFile(dir + "/d.svg");
  TBitmap out;
  Clear32(out, 8, 4);
  svg.Render(out, 0, 0, 8, 4);
  EXPECT_EQ(out.RawPixel(1, 1), 0xFFFF0000u);  // the local picture
  EXPECT_EQ(out.RawPixel(6, 1), 0u);           // nothing from the network
  // An entity from outside is no entity at all.
  const std::string entity = "<!DOCTYPE svg [<!ENTITY far SYSTEM '" + remote +
                             "/e.xml'>]><svg xmlns='http://www.w3.org/2000/svg'>&far;</svg>";
  testsupport::WriteFileBytes(dir + "/e.svg", entity);
  EXPECT_THROW(svg.LoadFromFile(dir + "/e.svg"), EInvalidGraphic);
  // A negative result means no connection is waiting. The listener was open during both loads, so
  // this answers for both.
  EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
  ::close(listener);
}

TEST(Svg, DrawLaysTheDrawingOverTheCanvas) {
  const std::string text =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
      "<rect width='2' height='4' fill='#0000ff'/></svg>";
  TSVG svg;
  svg.LoadFromMemory(text.data(), text.size());
  TBitmap target(8, 8, pf24bit);  // white
  // The 4 by 4 drawing is stretched to 8 by 8, so its blue half covers x 0 to 3. Pixel (6, 6) lies
  // where nothing is painted and keeps the white of the target.
  svg.Draw(*target.Canvas(), TRect{0, 0, 8, 8});
  EXPECT_EQ(target.PixelColor(1, 1), 0xFF0000u);
  EXPECT_EQ(target.PixelColor(6, 6), 0xFFFFFFu);
}

}  // namespace
