/*
 * Checks the clipboard's format registry, its mapping to MIME types, the DIB to BMP file
 * conversion, and whole sessions of writing and reading. Data goes in under a numeric format id,
 * travels through a backend as bytes with a MIME type, and is looked up by id again. The
 * parameterised tests run against an in-memory backend and against the Qt one, so both must behave
 * alike. The selected backend is shared state, so the fixture installs one before each test and
 * puts the Qt backend back afterwards.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"
#include "platform/gui/Clipboard.h"

namespace {

// A packed 2 x 1 DIB of 8 bits with a 2-entry colour table.
std::string SmallDib() {
  // 40 bytes of header, 2 x 4 bytes of colour table, then one row: 2 pixels of 8 bits padded to
  // the 4-byte row boundary of a DIB, so 52 bytes in all.
  std::string dib(40 + 8 + 4, '\0');
  auto* p = reinterpret_cast<uint8_t*>(dib.data());
  PutLE32(p, 40);
  PutLE32(p + 4, 2);
  PutLE32(p + 8, 1);
  PutLE16(p + 12, 1);
  PutLE16(p + 14, 8);
  PutLE32(p + 32, 2);  // colours used
  // Offset 44 is the second table entry (40 + 4), so index 1 is white while index 0 stays black.
  // The pixels start at 48 and are index 1, then index 0.
  PutLE32(p + 44, 0x00FFFFFF);
  p[48] = 1;
  return dib;
}

enum class Backend { Memory, Desktop };

class ClipboardTest : public ::testing::TestWithParam<Backend> {
protected:
  // The backend is chosen before Clear, which would otherwise empty whichever one was installed
  // before.
  void SetUp() override {
    if (GetParam() == Backend::Memory)
      SetClipboardBackend(&MemoryClipboardBackend());
    else
      SetClipboardBackend(&QtClipboardBackend());
    Clipboard().Clear();
  }
  void TearDown() override {
    // Clear has to run while the tested backend is still installed; after the switch it would
    // leave that backend's data behind.
    Clipboard().Clear();
    SetClipboardBackend(&QtClipboardBackend());
  }
};

TEST(ClipboardFormats, RegisteredNamesGetStableIds) {
  const uint32_t a = RegisterClipboardFormat("Test Format A");
  EXPECT_GE(a, CF_FIRSTREGISTERED);
  // Names match without regard to case, and the spelling of the first registration is the one
  // kept.
  EXPECT_EQ(RegisterClipboardFormat("test format a"), a);
  EXPECT_NE(RegisterClipboardFormat("Test Format B"), a);
  EXPECT_EQ(GetClipboardFormatName(a), "Test Format A");
  // A predefined id and one never handed out both have the empty string as name. An empty name is
  // refused with id 0.
  EXPECT_EQ(GetClipboardFormatName(CF_DIB), "");
  EXPECT_EQ(GetClipboardFormatName(0xFFFF), "");
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST(ClipboardFormats, MimeTypesMapBothWays) {
  struct Case {
    uint32_t id;
    std::string mime;
  };
  const uint32_t png = RegisterClipboardFormat("PNG");
  const uint32_t priv = RegisterClipboardFormat("Icon Data/1_x");
  const uint32_t html = RegisterClipboardFormat("text/html");
  const Case cases[] = {
      {CF_TEXT, "text/plain"},
      {CF_ENHMETAFILE, "image/svg+xml"},
      {png, "image/png"},
      {html, "text/html"},
      {CF_PALETTE, "application/x-morvell-cf-9"},
  };
  // Each of these ids has a type that leads back to that id alone. CF_PALETTE has no usual MIME
  // type, so its number 9 goes into a private one.
  for (const Case& c : cases) {
    EXPECT_EQ(ClipboardFormatToMime(c.id), c.mime);
    EXPECT_EQ(ClipboardFormatsFromMime(c.mime), std::vector<uint32_t>{c.id}) << c.mime;
  }
  EXPECT_EQ(ClipboardFormatToMime(CF_BITMAP), "image/bmp");
  // Here one type stands for two ids, CF_BITMAP first. The format lists expected in the session
  // tests rely on the same order.
  EXPECT_EQ(ClipboardFormatsFromMime("image/bmp"), (std::vector<uint32_t>{CF_BITMAP, CF_DIB}));
  // Any name survives as a private MIME type.
  const std::string mime = ClipboardFormatToMime(priv);
  EXPECT_EQ(mime.find(' '), std::string::npos);
  EXPECT_EQ(ClipboardFormatsFromMime(mime), std::vector<uint32_t>{priv});
  // A type we never saw is registered under its own name.
  const std::vector<uint32_t> foreign = ClipboardFormatsFromMime("application/x-other-thing");
  ASSERT_EQ(foreign.size(), 1u);
  EXPECT_EQ(GetClipboardFormatName(foreign[0]), "application/x-other-thing");
  EXPECT_EQ(ClipboardFormatToMime(0xFFF0), "");
}

TEST(ClipboardFormats, DibAndBmpFileConvert) {
  const std::string dib = SmallDib();
  const std::string bmp = BmpFileFromDib(dib);
  // The file form is the DIB behind a 14-byte file header: 52 + 14 = 66 bytes, with the total size
  // at offset 2 and the start of the pixels at offset 10.
  ASSERT_EQ(bmp.size(), dib.size() + 14);
  const auto* p = reinterpret_cast<const uint8_t*>(bmp.data());
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(GetLE32(p + 2), bmp.size());
  EXPECT_EQ(GetLE32(p + 10), 14u + 40u + 8u);
  EXPECT_EQ(DibFromBmpFile(bmp), dib);

  // Bits stored after a gap are moved up to the colour table.
  std::string gapped = bmp.substr(0, 14 + 48) + std::string(6, 'x') + bmp.substr(14 + 48);
  // The pixel offset moves with the 6 inserted bytes, from 62 to 68. A packed DIB has no field for
  // such a gap, so the conversion has to close it.
  PutLE32(reinterpret_cast<uint8_t*>(gapped.data()) + 10, 14 + 48 + 6);
  EXPECT_EQ(DibFromBmpFile(gapped), dib);

  // Three colour masks follow a 40-byte header with BI_BITFIELDS.
  std::string fields(40 + 12 + 4, '\0');
  PutLE32(reinterpret_cast<uint8_t*>(fields.data()), 40);
  PutLE16(reinterpret_cast<uint8_t*>(fields.data()) + 14, 32);
  PutLE32(reinterpret_cast<uint8_t*>(fields.data()) + 16, 3);
  // The masks take 3 x 4 bytes, so the pixels start at 14 + 40 + 12 = 66.
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(BmpFileFromDib(fields).data()) + 10), 66u);

  // Both directions report bad input with an empty string rather than an exception. The second
  // call drops the first two bytes of longer inputs, so the DIB check sees other bytes than the
  // file check.
  for (const std::string& bad : {std::string(), std::string("BM"), std::string(20, 'B'),
                                 dib.substr(0, 44), "BM" + std::string(12, '\0') + dib.substr(0, 30)}) {
    EXPECT_EQ(DibFromBmpFile(bad), "");
    EXPECT_EQ(BmpFileFromDib(bad.size() > 2 ? bad.substr(2) : bad), "");
  }
}

TEST_P(ClipboardTest, DataByIdInTheOwnersOrder) {
  const uint32_t png = RegisterClipboardFormat("PNG");
  const uint32_t icon = RegisterClipboardFormat("Test Icon Format");
  const std::string dib = SmallDib();
  const std::string pngBytes("\x89PNG\r\n\x1a\n-data-", 14);
  TClipboard& clip = Clipboard();
  clip.Open();
  clip.Clear();
  clip.SetData(CF_DIB, dib);
  clip.SetData(png, pngBytes);
  // The length is given because the data begins with a zero byte; without it the string would be
  // empty.
  clip.SetData(icon, std::string("\0\0\1\0", 4));
  clip.Close();

  // Three writes give four formats: CF_BITMAP is listed beside the stored CF_DIB, and both ids
  // return the same bytes.
  EXPECT_EQ(clip.GetFormats(), (std::vector<uint32_t>{CF_BITMAP, CF_DIB, png, icon}));
  EXPECT_EQ(clip.FormatCount(), 4);
  std::string bytes;
  ASSERT_TRUE(clip.GetData(CF_DIB, bytes));
  EXPECT_EQ(bytes, dib);
  ASSERT_TRUE(clip.GetData(CF_BITMAP, bytes));
  EXPECT_EQ(bytes, dib);
  EXPECT_EQ(clip.DataSize(png), static_cast<int64_t>(pngBytes.size()));
  EXPECT_EQ(clip.DataSize(icon), 4);
  EXPECT_TRUE(IsClipboardFormatAvailable(icon));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(clip.GetData(CF_TEXT, bytes));
  // A size of -1 reports an absent format, which 0 could not do without looking like empty data.
  EXPECT_EQ(clip.DataSize(CF_ENHMETAFILE), -1);

  // Other programs see a BMP file and the PNG under its usual type.
  std::string raw;
  ASSERT_TRUE(GetClipboardBackend()->Data("image/bmp", raw));
  EXPECT_EQ(raw, BmpFileFromDib(dib));
  ASSERT_TRUE(GetClipboardBackend()->Data("image/png", raw));
  EXPECT_EQ(raw, pngBytes);
}

TEST_P(ClipboardTest, WritesReplaceTheContentWhenTheSessionCloses) {
  TClipboard& clip = Clipboard();
  clip.SetAsText("first");
  EXPECT_EQ(clip.AsText(), "first");

  clip.Open();
  clip.SetData(CF_ENHMETAFILE, "<svg/>");
  // Inside the session the new content is what reads see; the desktop still has the old one.
  EXPECT_FALSE(clip.HasFormat(CF_TEXT));
  EXPECT_TRUE(clip.HasFormat(CF_ENHMETAFILE));
  std::string raw;
  // Asking the backend directly bypasses the pending content that clip itself reads.
  EXPECT_TRUE(GetClipboardBackend()->Data("text/plain", raw));
  clip.Close();

  // The first write of a session emptied the clipboard.
  EXPECT_EQ(clip.GetFormats(), std::vector<uint32_t>{CF_ENHMETAFILE});
  EXPECT_EQ(clip.AsText(), "");
  clip.Close();  // unbalanced Close is harmless
  clip.Clear();
  EXPECT_TRUE(clip.GetFormats().empty());
}

TEST_P(ClipboardTest, ForeignTypesAreListedUnderRegisteredIds) {
  // SetItems fills the backend without going through TClipboard, so the content arrives as another
  // program would leave it: MIME types in a given order.
  GetClipboardBackend()->SetItems(
      {{"text/html", "<b>x</b>"}, {"image/png", "png"}, {"UTF8_STRING", "abc"}});
  const std::vector<uint32_t> formats = Clipboard().GetFormats();
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(GetClipboardFormatName(formats[0]), "text/html");
  // The name PNG stands for image/png, so this type comes back under that id, while the other two
  // types become format names themselves.
  EXPECT_EQ(formats[1], RegisterClipboardFormat("PNG"));
  EXPECT_EQ(GetClipboardFormatName(formats[2]), "UTF8_STRING");
  std::string bytes;
  ASSERT_TRUE(Clipboard().GetData(formats[0], bytes));
  EXPECT_EQ(bytes, "<b>x</b>");
  ASSERT_TRUE(Clipboard().GetData(formats[2], bytes));
  EXPECT_EQ(bytes, "abc");
}

TEST_P(ClipboardTest, BitmapsTravelAsDibWithTheirPalette) {
  TBitmap bmp(3, 2, pf8bit);
  // This is the last pixel of the 3 x 2 bitmap; a mistake in row order or row padding would move
  // the 7 elsewhere.
  bmp.SetRawPixel(2, 1, 7);
  ClipboardSetBitmap(bmp);
  EXPECT_EQ(Clipboard().GetFormats(), (std::vector<uint32_t>{CF_BITMAP, CF_DIB, CF_PALETTE}));
  std::string palette;
  ASSERT_TRUE(Clipboard().GetData(CF_PALETTE, palette));
  // Two 16-bit fields, the second being the entry count, precede 4 bytes per entry: 4 + 4 x 256 =
  // 1028 bytes. Entry 7 therefore begins at 4 + 4 x 7 = 32.
  ASSERT_EQ(palette.size(), 4u + 4u * 256u);
  const auto* p = reinterpret_cast<const uint8_t*>(palette.data());
  EXPECT_EQ(GetLE16(p), 0x300);
  EXPECT_EQ(GetLE16(p + 2), 256);
  EXPECT_EQ(GetLE32(p + 4 + 4 * 7), bmp.PaletteEntry(7));

  TBitmap back;
  ASSERT_TRUE(ClipboardGetBitmap(back));
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(back.PixelFormat(), pf8bit);
  EXPECT_EQ(back.RawPixel(2, 1), 7u);
  EXPECT_EQ(back.Palette(), bmp.Palette());

  TBitmap rgb(1, 1, pf24bit);
  ClipboardSetBitmap(rgb);
  // A 24-bit bitmap brings no palette, and the one of the previous bitmap must not linger beside
  // it.
  EXPECT_FALSE(Clipboard().HasFormat(CF_PALETTE));
  // A truncated BMP from another program reaches the reader, which refuses it.
  GetClipboardBackend()->SetItems({{"image/bmp", BmpFileFromDib(SmallDib()).substr(0, 60)}});
  // 60 bytes less the 14-byte file header leave 46: a whole 40-byte header but only 6 of the 8
  // colour table bytes. The format still counts as present, so the failure shows up as an
  // exception.
  EXPECT_EQ(Clipboard().DataSize(CF_DIB), 46);
  EXPECT_THROW(ClipboardGetBitmap(back), EInvalidGraphic);
  Clipboard().Clear();
  EXPECT_FALSE(ClipboardGetBitmap(back));
  // Neither the exception nor the false result touched the target, which still holds the bitmap
  // read earlier.
  EXPECT_EQ(back.Width(), 3);
}

TEST(DesktopClipboard, ABitmapIsOfferedToOtherProgramsAsPngToo) {
  // There is no fixture here, so the test selects its backend and clears the clipboard itself.
  SetClipboardBackend(&QtClipboardBackend());
  TBitmap bmp(5, 3, pf24bit);
  bmp.SetRawPixel(4, 2, 0x123456);
  ClipboardSetBitmap(bmp);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/png"));
  const QImage png = QImage::fromData(data->data("image/png"), "PNG");
  ASSERT_EQ(png.size(), QSize(5, 3));
  // The mask drops QImage's alpha byte. Both sides then read as red, green, blue from the high
  // byte down, so swapped channels would show as 0x563412.
  EXPECT_EQ(png.pixel(4, 2) & 0xFFFFFF, 0x123456u);
  // Our own reads see what was put there.
  EXPECT_EQ(Clipboard().GetFormats(), (std::vector<uint32_t>{CF_BITMAP, CF_DIB}));
  Clipboard().Clear();
}

INSTANTIATE_TEST_SUITE_P(Backends, ClipboardTest,
                         ::testing::Values(Backend::Memory, Backend::Desktop),
                         [](const auto& info) {
                           // The name ends up in the test's full name in place of an index, so a
                           // failure tells which backend it came from.
                           return info.param == Backend::Memory ? "Memory" : "Desktop";
                         });

}  // namespace
