// Printing the current image: the page a PDF printer gets, read back as a raster; the preview
// and page set-up commands and the page settings they keep in config.ini.
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QPageSetupDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "shell/uIcon.h"
#include "shell/uprint.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Gives the tests a main window and a scratch directory, with helpers that open a small known
// picture, send a printer's output to a PDF and turn that PDF back into pixels.
class Print : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterIconWindow();
    main = std::make_unique<TfmMain>();
    dir = testsupport::MakeScratchDir("print");
  }
  void TearDown() override {
    // The window goes before the base fixture is taken down.
    main.reset();
    ShellFixture::TearDown();
  }
  // A 2 x 2 picture with alpha: red, black at half opacity, blue, and a clear pixel.
  TfmIcon* OpenQuadrants() {
    // This format keeps colour and alpha apart, so the half-opaque black is stored exactly as
    // written.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 128));
    image.setPixel(0, 1, qRgba(0, 0, 255, 255));
    image.setPixel(1, 1, qRgba(0, 0, 0, 0));
    const std::string path = dir + "/quadrants.png";
    // The fatal ASSERT macros need a function that returns void, so this helper uses EXPECT and
    // its callers check the returned pointer.
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    auto* doc = dynamic_cast<TfmIcon*>(main->OpenFile(path));
    // Opening alone is not relied on to refresh the actions: pending events and one idle update
    // run first, since a test reads the state of the print command right afterwards.
    QCoreApplication::processEvents();
    main->IdleUpdate();
    return doc;
  }
  static void ToPdf(QPrinter& printer, const std::string& file) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
  }
  // The first page as an RGB raster at 20 dots per inch.
  static QImage Rasterise(const std::string& pdf) {
    // Cuts off the four characters of ".pdf". With -singlefile, pdftoppm adds ".png" to this base
    // name and no page number, which gives the name loaded below.
    const std::string base = pdf.substr(0, pdf.size() - 4);
    QProcess run;
    run.start("/usr/bin/pdftoppm", {"-png", "-r", "20", "-singlefile",
                                    QString::fromStdString(pdf), QString::fromStdString(base)});
    // Also false when the program couldn't be started, not just after 30 seconds.
    EXPECT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    return QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_RGB32);
  }
  // Allows 12 steps per channel, for the rounding and smoothing that drawing and rasterising bring
  // in.
  static bool Near(QRgb got, int r, int g, int b) {
    return std::abs(qRed(got) - r) <= 12 && std::abs(qGreen(got) - g) <= 12 &&
           std::abs(qBlue(got) - b) <= 12;
  }

  std::unique_ptr<TfmMain> main;
  std::string dir;
};

}  // namespace

TEST_F(Print, ThePageShowsTheImageOnWhiteFittedAndCentred) {
  // Without the rasteriser there is no way to look at the page, so the test is skipped and not
  // failed.
  if (!std::filesystem::exists("/usr/bin/pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  TfmIcon* doc = OpenQuadrants();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->CurrentImage->GetBitsPerPixel(), 32);
  QPrinter printer(QPrinter::HighResolution);
  const std::string pdf = dir + "/page.pdf";
  ToPdf(printer, pdf);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                    QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch));
  ASSERT_TRUE(main->PrintCurrentImage(printer));

  const QImage page = Rasterise(pdf);
  ASSERT_FALSE(page.isNull());
  // Everything that is not white: the image, as wide as the printable width, centred.
  int left = page.width(), right = -1, top = page.height(), bottom = -1;
  // The clear quadrant is white and adds nothing, yet the box still spans the whole picture: red
  // fixes the left and top edges, blue the bottom and grey the right.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (!Near(page.pixel(x, y), 255, 255, 255)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  // On a blank page right keeps its starting value of -1, and the checks below would mean nothing.
  ASSERT_GE(right, 0) << "blank page";
  const int margin = 10;  // half an inch at 20 dpi
  EXPECT_NEAR(left, margin, 2);
  EXPECT_NEAR(right, page.width() - 1 - margin, 2);
  // The picture is 2 x 2, so its box on the page must be square.
  EXPECT_NEAR(bottom - top, right - left, 3);
  // With equal gaps above and below, top and bottom add up to the last row's index.
  EXPECT_NEAR(top + bottom, page.height() - 1, 4);
  // Each quadrant's middle holds its pixel laid on white.
  const int w = right - left + 1, h = bottom - top + 1;
  // (2q + 1) / 4 is one quarter or three quarters of the way across: with a width of 145 the
  // offsets are 36 and 108. Sampling there keeps away from the blurred borders between quadrants.
  auto at = [&](int qx, int qy) { return page.pixel(left + w * (2 * qx + 1) / 4, top + h * (2 * qy + 1) / 4); };
  EXPECT_TRUE(Near(at(0, 0), 255, 0, 0)) << std::hex << at(0, 0);
  // Black at an alpha of 128 over white leaves 255 - 128 = 127.
  EXPECT_TRUE(Near(at(1, 0), 127, 127, 127)) << std::hex << at(1, 0);
  EXPECT_TRUE(Near(at(0, 1), 0, 0, 255)) << std::hex << at(0, 1);
  EXPECT_TRUE(Near(at(1, 1), 255, 255, 255)) << std::hex << at(1, 1);
}

TEST_F(Print, MaskedImagesPrintTheirTransparentPixelsWhite) {
  const std::string path = dir + "/a.ico";
  std::filesystem::copy_file(
      std::string(MORVELL_SOURCE_DIR) + "/tests/document/fixtures/icon-depths.ico", path);
  TAdvancedIcon icon;
  icon.LoadFromFile(path);
  for (int i = 0; i < icon.Images.Count(); ++i) {
    TSubIcon& image = *icon.Images.Get(i);
    SCOPED_TRACE(image.GetBitsPerPixel());
    // Images of 32 bits carry alpha, which the quadrants test covers; the mask rule below is for
    // the other depths.
    if (image.GetBitsPerPixel() == 32) continue;
    TBitmap colour, mask;
    image.GetBitmaps(nullptr, &colour, &mask, clNone);
    const std::unique_ptr<TBitmap> print = MakePrintBitmap(image);
    ASSERT_EQ(print->PixelFormat(), pf24bit);
    ASSERT_EQ(print->Width(), image.GetWidth());
    int clear = 0;
    for (int y = 0; y < print->Height(); ++y)
      for (int x = 0; x < print->Width(); ++x) {
        // White through the mask (AND), then the colour (XOR): clear pixels stay white,
        // inverted ones turn black.
        const uint32_t under = (mask.PixelColor(x, y) & 0xFFFFFF) != 0 ? 0xFFFFFF : 0;
        // A set mask bit with black gives FFFFFF ^ 000000, white. The same bit with white gives 0,
        // black. Where the mask is clear, the colour comes through unchanged.
        const uint32_t expected = under ^ (colour.PixelColor(x, y) & 0xFFFFFF);
        if (under != 0 && expected == 0xFFFFFF) ++clear;
        EXPECT_EQ(print->PixelColor(x, y) & 0xFFFFFF, expected) << x << "," << y;
      }
    // Without a single clear pixel the loop could pass and say nothing about transparency.
    EXPECT_GT(clear, 0) << "the fixture should have transparent pixels";
  }
}

TEST_F(Print, PrintNeedsAnImageAndItsPreviewKeepsThePageInInches) {
  main->IdleUpdate();
  EXPECT_FALSE(main->Action("aFilePrint")->isEnabled());
  EXPECT_TRUE(main->Action("aFilePrinterSetup")->isEnabled());
  ASSERT_NE(OpenQuadrants(), nullptr);
  EXPECT_TRUE(main->Action("aFilePrint")->isEnabled());

  const std::string pdf = dir + "/preview.pdf";
  OnDialog = [&](QDialog& d) {
    auto& preview = dynamic_cast<QPrintPreviewDialog&>(d);
    // The layout is changed on the preview's own printer, since that is where the command reads
    // the page settings it stores afterwards.
    QPrinter* printer = preview.printer();
    EXPECT_EQ(printer->pageLayout().units(), QPageLayout::Inch);
    // The user picks landscape Letter with one-inch margins and prints.
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                       QMarginsF(1, 1, 1, 1), QPageLayout::Inch));
    ToPdf(*printer, pdf);
    // Emitting the signal by hand makes the connected code paint the page, here into the PDF,
    // without a visible preview.
    emit preview.paintRequested(printer);
    return int(QDialog::Accepted);
  };
  main->Action("aFilePrint")->trigger();
  EXPECT_EQ(dialogs, std::vector<std::string>{"dlgPrintPreview"});
  EXPECT_GT(std::filesystem::file_size(pdf), 0u);
  const TIniFile ini(ConfigFile());
  // The paper is stored upright even for landscape: 8.5 stays the width and 11 the height, and the
  // turn is kept separately as Orientation 1.
  EXPECT_EQ(ini.ReadString("Print", "PaperWidth", ""), "8.5");
  EXPECT_EQ(ini.ReadString("Print", "PaperHeight", ""), "11");
  EXPECT_EQ(ini.ReadString("Print", "Orientation", ""), "1");
  EXPECT_EQ(ini.ReadString("Print", "MarginLeft", ""), "1");

  // A new printer takes them from the file.
  QPrinter again;
  LoadPageSettings(again, ConfigFile());
  const QPageLayout layout = again.pageLayout();
  EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
  // QPageSize too describes the upright sheet, so the width is 8.5 although the layout is
  // landscape.
  EXPECT_NEAR(layout.pageSize().size(QPageSize::Inch).width(), 8.5, 0.01);
  EXPECT_NEAR(layout.margins(QPageLayout::Inch).top(), 1, 0.01);
}

TEST_F(Print, PageSetupKeepsItsChoiceOnlyOnOK) {
  // Cancel has to come first: both passes use the same config file, and after an OK the
  // orientation would already be there.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    OnDialog = [&](QDialog& d) {
      auto& setup = dynamic_cast<QPageSetupDialog&>(d);
      // The printer is changed in both passes, so the dialog's result alone decides whether the
      // choice is stored.
      setup.printer()->setPageOrientation(QPageLayout::Landscape);
      return int(ok ? QDialog::Accepted : QDialog::Rejected);
    };
    main->Action("aFilePrinterSetup")->trigger();
    EXPECT_EQ(dialogs.back(), "dlgPrint");
    EXPECT_EQ(TIniFile(ConfigFile()).ReadString("Print", "Orientation", ""), ok ? "1" : "");
  }
}

TEST_F(Print, UnusablePageSettingsLeaveThePrinterAsItWas) {
  const struct {
    const char* Key;
    const char* Value;
  } cases[] = {{"PaperWidth", "-3"},     {"PaperHeight", "1e9"}, {"MarginLeft", "-1"},
               {"MarginTop", "20"},      {"PaperWidth", "wide"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    const std::string file = dir + "/settings.ini";
    // The file is shared by the cases, so it is removed to keep a bad key from staying behind for
    // the next one.
    std::filesystem::remove(file);
    TIniFile ini(file);
    ini.WriteString("Print", "PaperWidth", "8.5");
    ini.WriteString("Print", "PaperHeight", "11");
    ini.WriteString("Print", "MarginTop", "0.25");
    // Overwrites one key of a usable set, or adds it in the case of MarginLeft, so a refusal can
    // be traced to that value. A top margin of 20, for example, exceeds the paper height of 11.
    ini.WriteString("Print", c.Key, c.Value);
    QPrinter printer;
    // A5 and margins of 0.3 differ from everything in the file, so the checks can tell the
    // printer's own values from loaded ones.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                      QMarginsF(0.3, 0.3, 0.3, 0.3), QPageLayout::Inch));
    LoadPageSettings(printer, file);
    const QPageLayout layout = printer.pageLayout();
    if (std::string(c.Value) == "wide") {
      // An unreadable number keeps the printer's own value for that key only.
      EXPECT_NEAR(layout.pageSize().size(QPageSize::Inch).height(), 11, 0.01);
    } else {
      // One value out of range rejects the whole set: the usable top margin of 0.25 isn't taken
      // over either.
      EXPECT_EQ(layout.pageSize().id(), QPageSize::A5);
      EXPECT_NEAR(layout.margins(QPageLayout::Inch).top(), 0.3, 0.01);
    }
  }
}
