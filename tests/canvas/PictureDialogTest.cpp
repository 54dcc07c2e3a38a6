/*
 * Tests the icon and picture dialog from filter parsing through previews to the result of Execute.
 * Helpers write icons and icon collections to a scratch folder, PreviewFile loads them, and the
 * label, preview image or grid is then inspected. Collections are read lazily by a forward-moving
 * reader whose recorded start positions show when it went on and when it began again. Tests that
 * call Execute queue their actions on a zero timer first, because the call blocks until the dialog
 * closes. Bitmap colours are TColor with red in the low byte, while QImage pixels have red in the
 * high byte, so 0x0000FF is expected back as 0xFF0000.
 */
#include "canvas/qiclopd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QTimer>
#include <QFileDialog>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/StreamCoding.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

using namespace testsupport;

namespace {

// The brush colour carries no alpha, so for 32-bit bitmaps the fourth byte of each pixel is set to
// 255 afterwards; otherwise the picture's opacity would depend on what the fill leaves there.
std::unique_ptr<TBitmap> Solid(int w, int h, TPixelFormat format, TColor color) {
  auto b = std::make_unique<TBitmap>(w, h, format);
  b->Canvas()->Brush.Color = color;
  b->Canvas()->FillRect(TRect{0, 0, w, h});
  if (format == pf32bit)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->ScanLine(y)[4 * x + 3] = 255;
  return b;
}

void AddImage(TAdvancedIcon& icon, int side, TColor color) {
  auto b = Solid(side, side, pf32bit, color);
  icon.Images.AddFromBitmap(b.get(), nullptr, 0);
}

std::string WriteIcon(const std::string& path, const std::vector<int>& sides) {
  TAdvancedIcon icon;
  for (int s : sides) AddImage(icon, s, 0x0000FF);
  icon.SaveToFile(path);
  return path;
}

// A collection of count entries, entry i holding one image of side 16 + i.
std::string WriteCollection(const std::string& path, int count, int32_t headerCount) {
  // The header is four 4-byte fields, so entries begin at offset 16. The count written there is
  // passed separately from the number of entries, which lets a test write a file whose header is
  // wrong.
  TMemoryStream s;
  s.WriteBuffer("ICC0", 4);
  int32_t one = 1;
  s.WriteBuffer(&one, 4);
  s.WriteBuffer("ICON", 4);
  s.WriteBuffer(&headerCount, 4);
  for (int i = 0; i < count; ++i) {
    WriteStreamString(s, "entry" + std::to_string(i));
    TAdvancedIcon icon;
    AddImage(icon, 16 + i, 0x00FF00);
    // Each entry is its name, an image count, the images and two more integers. The count must
    // match the single image saved after it, or the reader would lose its place for later entries.
    int32_t n = 1, unused = 0;
    s.WriteBuffer(&n, 4);
    icon.Images[0]->SaveToStream(s);
    s.WriteBuffer(&unused, 4);
    s.WriteBuffer(&unused, 4);
  }
  WriteFileBytes(path, std::string(reinterpret_cast<const char*>(s.Memory()),
                                   static_cast<size_t>(s.Size())));
  return path;
}

std::string Label(const TPreviewFileDialog& d) { return d.PictureLabel->text().toStdString(); }

}  // namespace

TEST(PictureDialog, FilterParsingAndCaseInsensitiveMatch) {
  const auto filters = ParseDialogFilter(TOpenIcoDialog::DefaultFilter);
  ASSERT_EQ(filters.size(), 5u);
  EXPECT_EQ(filters[2].Description, "Icons (*.ico)");
  EXPECT_EQ(filters[0].Patterns.size(), 11u);
  EXPECT_EQ(filters[4].Patterns, std::vector<std::string>{"*.*"});
  EXPECT_TRUE(MatchesFilterPatterns("SHELL.ICO", filters[2].Patterns));
  EXPECT_TRUE(MatchesFilterPatterns("a.Icpr", filters[0].Patterns));
  EXPECT_FALSE(MatchesFilterPatterns("a.png", filters[2].Patterns));
  // The pattern "*.ico" needs the dot, so a bare "ico" fails. "*.*" still accepts README, which
  // has none, and in "*rsrc" the star may match nothing.
  EXPECT_FALSE(MatchesFilterPatterns("ico", filters[2].Patterns));
  EXPECT_TRUE(MatchesFilterPatterns("README", filters[4].Patterns));
  EXPECT_TRUE(MatchesFilterPatterns("rsrc", {"*rsrc"}));
}

TEST(PictureDialog, ProxyListsFoldersAndMatchingFilesOnly) {
  const std::string dir = MakeScratchDir("picdlg-proxy");
  for (const char* name : {"A.ICO", "b.ico", "c.png"}) WriteFileBytes(dir + "/" + name, "xxxxxxxx");
  std::filesystem::create_directory(dir + "/sub.png");
  TOpenIcoDialog dialog;
  dialog.InitialDir = dir;
  // The index counts from 1, so 3 selects filters[2] of the parsed list.
  dialog.FilterIndex = 3;  // "Icons (*.ico)"
  dialog.ApplyProperties();
  auto* model = qobject_cast<QFileSystemModel*>(dialog.FilterProxy->sourceModel());
  ASSERT_NE(model, nullptr);
  const QModelIndex root = model->index(QString::fromStdString(dir));
  // QFileSystemModel fills its rows in the background and delivers them through the event loop, so
  // events are pumped until all four entries arrive or five seconds pass.
  QElapsedTimer timer;
  timer.start();
  while (model->rowCount(root) < 4 && timer.elapsed() < 5000) QApplication::processEvents();
  // Without all four rows, a missing c.png could mean it was not loaded yet rather than filtered
  // out. The folder sub.png must stay although its name does not match, so that users can still
  // enter it.
  ASSERT_EQ(model->rowCount(root), 4);
  TFileFilterProxy& proxy = *dialog.FilterProxy;
  const QModelIndex proot = proxy.mapFromSource(root);
  std::vector<std::string> names;
  for (int i = 0; i < proxy.rowCount(proot); ++i)
    names.push_back(proxy.index(i, 0, proot).data().toString().toStdString());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.ICO", "b.ico", "sub.png"}));
}

TEST(PictureDialog, DescriptionsOfPictures) {
  TBitmap plain(100, 60, pf24bit);
  // The last part is the number of colours: 24 bits show as 16M and 1 bit as 2. The PNG
  // description has no such part.
  EXPECT_EQ(DescribePicture(plain), "BMP 100x60x16M");
  TBitmap mono(3, 2, pf1bit);
  EXPECT_EQ(DescribePicture(mono), "BMP 3x2x2");
  TPNGImage png;
  EXPECT_EQ(DescribePicture(png), "PNG 0x0");
}

TEST(PictureDialog, PreviewOfIconsPicturesAndNothing) {
  const std::string dir = MakeScratchDir("picdlg-preview");
  TOpenIcoDialog dialog;

  WriteFileBytes(dir + "/tiny.ico", "abcd");
  dialog.PreviewFile(dir + "/tiny.ico");
  EXPECT_EQ(Label(dialog), "Picture");
  EXPECT_FALSE(dialog.PreviewButton->isEnabled());

  dialog.PreviewFile(WriteIcon(dir + "/three.ico", {16, 32, 48}));
  EXPECT_EQ(Label(dialog), "ICO, formats: 3");
  EXPECT_TRUE(dialog.PreviewButton->isEnabled());
  ASSERT_FALSE(dialog.PreviewImage.isNull());
  EXPECT_EQ(dialog.PreviewImage.width(), 32);  // the best image for the system icon size
  EXPECT_EQ(dialog.PreviewImage.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  // The preview window shows all three side by side, 2 pixels apart.
  const QImage all = DrawIconImages(dialog.Icon, dialog.PaintColor());
  // The widths add up to 96, and two gaps of 2 pixels make 100. The height is that of the tallest
  // image.
  EXPECT_EQ(all.width(), 16 + 32 + 48 + 4);
  EXPECT_EQ(all.height(), 48);

  dialog.PreviewFile(WriteIcon(dir + "/one.ico", {24}));
  // A single image is described by its own format instead of a count.
  EXPECT_EQ(Label(dialog), "ICO " + dialog.Icon.Images[0]->GetDescription());

  // A PNG with a transparent half shows the pane colour there.
  auto half = Solid(20, 10, pf32bit, 0x00FF00);
  // Columns 0 to 9 become transparent, so the pixel at x = 2 tests the pane colour and the one at
  // x = 15 the opaque green.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) half->ScanLine(y)[4 * x + 3] = 0;
  TPNGImage png;
  png.Assign(half.get());
  png.SaveToFile(dir + "/half.PNG");
  dialog.PreviewFile(dir + "/half.PNG");
  EXPECT_EQ(Label(dialog), "PNG 20x10");
  // The icon previewed before must not remain once a plain picture is loaded.
  EXPECT_EQ(dialog.Icon.Images.Count(), 0);
  const TColor pane = dialog.PaintColor();
  const QRgb expected = qRgb(GetRValue(pane), GetGValue(pane), GetBValue(pane));
  EXPECT_EQ(dialog.PreviewImage.pixel(2, 2), expected);
  EXPECT_EQ(dialog.PreviewImage.pixel(15, 2) & 0xFFFFFF, 0x00FF00u);

  // A 24-bit BMP comes through the picture registry as the 32-bit BMP class.
  auto bmp = Solid(100, 60, pf24bit, 0x112233);
  bmp->SaveToFile(dir + "/wide.bmp");
  dialog.PreviewFile(dir + "/wide.bmp");
  EXPECT_EQ(Label(dialog), "Picture 100x60x16M");

  WriteFileBytes(dir + "/notes.txt", "just some text, no picture");
  dialog.PreviewFile(dir + "/notes.txt");
  EXPECT_EQ(Label(dialog), "Picture");
  EXPECT_TRUE(dialog.PreviewImage.isNull());
  EXPECT_FALSE(dialog.PreviewButton->isEnabled());
}

TEST(PictureDialog, CollectionGridReadsForwardAndRestarts) {
  const std::string dir = MakeScratchDir("picdlg-icc");
  const std::string path = WriteCollection(dir + "/ten.icc", 10, 10);
  TOpenIcoDialog dialog;
  dialog.PreviewFile(path);
  EXPECT_EQ(Label(dialog), "Icons: 10");
  EXPECT_FALSE(dialog.Grid->isHidden());
  EXPECT_TRUE(dialog.PaintPanel->isHidden());
  // Ten icons in 4 columns need 3 rows, the last only half filled. A cell's index is row * 4 +
  // column, so column 1 of row 2 is index 9, the last icon.
  EXPECT_EQ(dialog.Grid->ColCount(), 4);
  EXPECT_EQ(dialog.Grid->RowCount(), 3);
  EXPECT_FALSE(dialog.Grid->SelectCell(2, 2));  // index 10: past the icons
  EXPECT_TRUE(dialog.Grid->SelectCell(1, 2));

  TIconCollectionReader& reader = *dialog.Collection;
  // Entry 5 is 21 pixels wide, drawn into a 32x32 cell. Pixel (16, 16) lies inside it whether it
  // sits in the corner or the middle.
  const QImage five = dialog.Grid->CellImage(5);
  EXPECT_EQ(five.size(), QSize(32, 32));
  EXPECT_EQ(five.pixel(16, 16) & 0xFFFFFF, 0x00FF00u);
  // Entry 6 can be read on from here, since it follows entry 5. Entry 2 lies behind this point, so
  // the reader has to start again at offset 16, just past the header.
  const int64_t afterFive = reader.StreamPosition;
  dialog.Grid->CellImage(6);
  dialog.Grid->CellImage(2);
  ASSERT_EQ(reader.ReadStarts.size(), 3u);
  EXPECT_EQ(reader.ReadStarts[0], 16);
  EXPECT_EQ(reader.ReadStarts[1], afterFive);
  EXPECT_EQ(reader.ReadStarts[2], 16);
  // Drawn cells are kept.
  dialog.Grid->CellImage(5);
  EXPECT_EQ(reader.ReadStarts.size(), 3u);
}

TEST(PictureDialog, CollectionCountsAreCheckedAgainstTheFile) {
  const std::string dir = MakeScratchDir("picdlg-icc-bad");
  // A header that claims two billion entries over two real ones.
  const std::string huge = WriteCollection(dir + "/huge.icc", 2, 0x7FFFFFFF);
  // The claimed count is limited by what the file could hold at 13 bytes per entry after the
  // 16-byte header. Real entries are far larger, so the limit still exceeds 2 and leaves cells
  // with nothing behind them.
  EXPECT_LE(TIconCollectionReader::CountEntries(huge), (static_cast<int>(std::filesystem::file_size(huge)) - 16) / 13);
  TOpenIcoDialog dialog;
  dialog.PreviewFile(huge);
  const int cells = dialog.Grid->CellCount();
  EXPECT_GT(cells, 2);
  // Cells past the real entries fail to read: drawn empty, read once.
  EXPECT_TRUE(dialog.Grid->CellImage(cells - 1).isNull());
  // A failed read has to be remembered like a drawn cell; otherwise every repaint would read the
  // file again.
  const size_t reads = dialog.Collection->ReadStarts.size();
  EXPECT_TRUE(dialog.Grid->CellImage(cells - 1).isNull());
  EXPECT_EQ(dialog.Collection->ReadStarts.size(), reads);
  QImage shot(dialog.Grid->size(), QImage::Format_RGB32);
  dialog.Grid->render(&shot);  // painting survives the failures

  const std::string negative = WriteCollection(dir + "/neg.icc", 1, -5);
  // The grid is still showing the previous collection here, so a negative count must hide it as
  // well as reset the label.
  dialog.PreviewFile(negative);
  EXPECT_EQ(Label(dialog), "Picture");
  EXPECT_TRUE(dialog.Grid->isHidden());
}

TEST(PictureDialog, ExecuteReportsTheChosenCell) {
  const std::string dir = MakeScratchDir("picdlg-exec");
  const std::string path = WriteCollection(dir + "/nine.icc", 9, 9);
  TOpenIcoDialog dialog;
  dialog.InitialDir = dir;
  // The timer fires once Execute runs its event loop. Cell (1, 1) is index 1 * 4 + 1 = 5, and it
  // is reported even though the dialog is rejected and Execute returns false.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.PreviewFile(path);
    dialog.Grid->SelectCell(1, 1);
    dialog.reject();
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.SelectedIconIndex, 5);
  EXPECT_TRUE(dialog.InitialDir.empty());

  QTimer::singleShot(0, &dialog, [&] {
    dialog.PreviewFile(WriteIcon(dir + "/x.ico", {16}));
    dialog.reject();
  });
  dialog.Execute();
  // A plain icon file has no grid choice, so the 5 from the previous run must not linger.
  EXPECT_EQ(dialog.SelectedIconIndex, 0);
}

TEST(PictureDialog, FilterIndexAndLastFile) {
  TOpenIcoDialog dialog;
  dialog.FilterIndex = 3;
  dialog.ApplyProperties();
  EXPECT_EQ(dialog.FilterProxy->Patterns(), std::vector<std::string>{"*.ico"});
  dialog.FilterIndex = 0;  // counts as the first
  dialog.ApplyProperties();
  EXPECT_EQ(dialog.FilterIndex, 1);
  EXPECT_EQ(dialog.FilterProxy->Patterns().size(), 11u);

  const std::string dir = MakeScratchDir("picdlg-last");
  const std::string ini = dir + "/config.ini";
  WriteFileBytes(dir + "/kept.ico", "12345678");
  WriteFileBytes(ini, "[Last]\nOpen=" + dir + "/kept.ico\nGone=" + dir + "/missing/x.ico\n");
  dialog.RestoreLastFile(ini, "Last", "Open");
  EXPECT_EQ(dialog.DialogFile, dir + "/kept.ico");
  // The folder in this entry does not exist, so only an initial folder at or below the scratch
  // folder is required, tested as a path prefix.
  dialog.RestoreLastFile(ini, "Last", "Gone");
  EXPECT_EQ(dialog.InitialDir.rfind(dir, 0), 0u);
}

TEST(PictureDialog, MultiSelectReturnsEveryChosenFile) {
  const std::string dir = MakeScratchDir("picdlg-multi");
  const std::string a = WriteIcon(dir + "/a.ico", {16}), b = WriteIcon(dir + "/b.ico", {16});
  TOpenIcoDialog dialog;
  dialog.MultiSelect = true;
  dialog.InitialDir = dir;
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.FileDialog->fileMode(), QFileDialog::ExistingFiles);
    // Quoted names separated by a space are how the file dialog's name field takes several files.
    // Both exist on disk, as the ExistingFiles mode requires.
    dialog.FileDialog->selectFile("\"a.ico\" \"b.ico\"");
    // QFileDialog::accept is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog.FileDialog, "accept");
  });
  ASSERT_TRUE(dialog.Execute());
  std::vector<std::string> files = dialog.DialogFiles;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{a, b}));
  EXPECT_EQ(dialog.DialogFile, dialog.DialogFiles.front());
  // Changing the property alone is not checked; the file dialog's mode is expected to follow after
  // ApplyProperties.
  dialog.MultiSelect = false;
  dialog.ApplyProperties();
  EXPECT_EQ(dialog.FileDialog->fileMode(), QFileDialog::ExistingFile);
}

// The left half is red and the right half blue. PreviewImage keeps the full 400x300, so the
// fitting happens while painting and must be tested on a rendered paint box.
TEST(PictureDialog, LargePicturesAreFittedIntoThePane) {
  const std::string dir = MakeScratchDir("picdlg-fit");
  auto big = Solid(400, 300, pf24bit, 0x0000FF);
  big->Canvas()->Brush.Color = 0xFF0000;
  big->Canvas()->FillRect(TRect{200, 0, 400, 300});
  TPNGImage png;
  png.Assign(big.get());
  png.SaveToFile(dir + "/big.png");
  for (int filter : {0, 5}) {
    SCOPED_TRACE(filter);
    TOpenIcoDialog dialog;
    dialog.ResampleFilter = filter;
    // Showing the dialog lets its layout give the paint box a real size before it is rendered.
    dialog.show();
    dialog.PreviewFile(dir + "/big.png");
    ASSERT_EQ(dialog.PreviewImage.size(), QSize(400, 300));
    QImage shot(dialog.PaintBox->size(), QImage::Format_RGB32);
    dialog.PaintBox->render(&shot);
    const int w = shot.width(), h = shot.height();
    ASSERT_GT(w, 20);
    // Samples at one and three quarters of the width stay clear of the seam in the middle, where
    // resampling may blend the two colours.
    EXPECT_EQ(shot.pixel(w / 4, h / 2) & 0xFFFFFF, 0xFF0000u);      // red on the left
    EXPECT_EQ(shot.pixel(3 * w / 4, h / 2) & 0xFFFFFF, 0x0000FFu);  // blue on the right
  }
}
