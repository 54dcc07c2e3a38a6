// Icon and cursor graphics: ICO and CUR streams, conversion of bitmaps, the CF_DIB form, and
// the images of resource graphics.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/DibHeader.h"
#include "document/ExIcon.h"
#include "document/PEModule.h"
#include "document/ResourceGraphics.h"
#include "platform/Canvas.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// Wraps the bytes in a memory stream for LoadFromStream. A refusal leaves as an exception, which
// Message below turns into text.
void LoadBytes(TExIconCursor& graphic, const std::string& bytes) {
  TCustomMemoryStream s;
  s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  graphic.LoadFromStream(s);
}

// The bytes with the DIB's image-size field cleared, as the graphics hold them.
std::vector<uint8_t> WithoutImageSize(std::vector<uint8_t> data, size_t dib) {
  // The image size sits 20 bytes into the DIB header, so 24 bytes must be there before it is
  // cleared. dib is 0 for an icon image and 4 for a cursor resource, where two hot spot words come
  // first.
  if (data.size() >= dib + 24) PutLE32(data.data() + dib + 20, 0);
  return data;
}

// 4x3 of 0x336699 with pixel 1,1 in its transparent colour.
void MakeKeyedBitmap(TBitmap& bitmap) {
  bitmap.SetSize(4, 3);
  bitmap.SetPixelFormat(pf24bit);
  bitmap.Canvas()->Brush.Color = 0x00336699;
  bitmap.Canvas()->FillRect(TRect{0, 0, 4, 3});
  bitmap.Canvas()->SetPixel(1, 1, 0x00FF00FF);
  bitmap.SetTransparentColor(0x00FF00FF);
  bitmap.SetTransparent(true);
}

// The bitmap converted at its own size as pf24bit.
void AssignSized(TExIcon& icon, TBitmap& bitmap) {
  // Size and format are set before Assign, because the conversion takes them from the image
  // already in the icon.
  icon.Images[0]->Width = 4;
  icon.Images[0]->Height = 3;
  icon.Images[0]->PixelFormat = pf24bit;
  icon.Assign(&bitmap);
}

void DecodeImage(const TExIcon& icon, TBitmap& colour, TBitmap& mask) {
  TSubIcon image;
  image.Data = icon.Image(0).Data;
  // The fresh TSubIcon gets the raw bytes and their size first. UpdateFromData then reads them,
  // and GetBitmaps comes last, splitting the image into colour and mask.
  image.Entry.BytesInRes = image.DataSize();
  image.UpdateFromData();
  image.GetBitmaps(nullptr, &colour, &mask, 0);
}

// Returns the message of a raised Exception, or an empty string when f returns normally, so one
// comparison checks both that a call is refused and with which error.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message;
  }
  return "";
}

}  // namespace

TEST(ExIconTest, StreamsOfIconsAndCursors) {
  const std::string ico = testsupport::ReadFileBytes(kFixtures + "two.ico");
  const std::string cur = testsupport::ReadFileBytes(kFixtures + "arrow.cur");
  TExIcon icon;
  LoadBytes(icon, ico);
  EXPECT_EQ(icon.ImageCount(), 2);
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(icon.Image(1).Width, 32);
  EXPECT_EQ(icon.Image(1).PixelFormat, pf1bit);
  EXPECT_EQ(Message([&] { LoadBytes(icon, cur); }), SInvalidIconOrCursor);

  // A cursor written to a stream is a CUR file: the hot spot in the entry, not in the data.
  TExCursor cursor;
  LoadBytes(cursor, cur);
  // In memory a cursor's data begins with the hot spot, x = 3 in the first word.
  EXPECT_EQ(GetLE16(cursor.Image(0).Data.data()), 3);
  EXPECT_EQ(Message([&] { LoadBytes(cursor, ico); }), SInvalidCursor);
  TMemoryStream out;
  cursor.SaveToStream(out);
  TAdvancedIcon back;
  // Writing leaves the position at the end, so the reader has to start from 0 again.
  out.SetPosition(0);
  ASSERT_TRUE(back.LoadCursorFromStream(out));
  TAdvancedIcon original;
  ASSERT_TRUE(original.LoadCursorFromFile(kFixtures + "arrow.cur"));
  EXPECT_EQ(back.Images[0]->Data, WithoutImageSize(original.Images[0]->Data, 0));
  EXPECT_EQ(back.Images[0]->HotSpotX, 3);
  EXPECT_EQ(back.Images[0]->HotSpotY, 5);

  // Entries outside the stream, an empty directory and a 16-bit RLE DIB are refused.
  std::string outside = ico;
  // The directory header takes 6 bytes and the image offset is 12 bytes into the entry, so byte 18
  // tells where the first DIB starts. The RLE case below reads the same field.
  PutLE32(reinterpret_cast<uint8_t*>(outside.data()) + 6 + 12, 0x7FFFFFFF);
  EXPECT_EQ(Message([&] { LoadBytes(icon, outside); }), SInvalidIconOrCursor);
  // The explicit length 6 is needed because the literal contains zero bytes.
  EXPECT_EQ(Message([&] { LoadBytes(icon, std::string("\0\0\1\0\0\0", 6)); }), SInvalidIconOrCursor);
  std::string rle = ico;
  const size_t dib = GetLE32(reinterpret_cast<const uint8_t*>(ico.data()) + 18);
  // Byte 14 of the DIB header is the bit count and byte 16 the compression, where 1 means RLE8, a
  // method for 8-bit pixels.
  PutLE16(reinterpret_cast<uint8_t*>(rle.data()) + dib + 14, 16);
  PutLE32(reinterpret_cast<uint8_t*>(rle.data()) + dib + 16, 1);
  EXPECT_EQ(Message([&] { LoadBytes(icon, rle); }), SInvalidPixelFormat);
  TExIcon empty;
  EXPECT_EQ(Message([&] { empty.SaveToStream(out); }), SInvalidIconOrCursor);
}

TEST(ExIconTest, BitmapsConvertWithTheirTransparentColourAsMask) {
  TBitmap bitmap;
  MakeKeyedBitmap(bitmap);
  TExIcon icon;
  icon.Assign(&bitmap);  // the converted picture takes the empty image's size and format
  EXPECT_FALSE(icon.Empty());
  icon.SetWidth(icon.Width());
  TExIcon sized;
  AssignSized(sized, bitmap);
  TBitmap colour, mask;
  DecodeImage(sized, colour, mask);
  // Black colour under a white mask leaves the background as it is when the icon is drawn with AND
  // and XOR.
  EXPECT_EQ(colour.PixelColor(1, 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(mask.PixelColor(1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(mask.PixelColor(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(colour.PixelColor(0, 0) & 0xFFFFFF, 0x336699u);

  TExCursor cursor;
  EXPECT_EQ(Message([&] { cursor.Assign(&bitmap); }), SInvalidIconOrCursor);

  // The CF_DIB form keeps the AND rows aligned to 32 bits for any width.
  const std::vector<uint8_t> dib = sized.SaveToClipboardFormat();
  // A row of 4 pixels takes 12 bytes in colour, and 4 bits padded to 4 bytes in the mask: 40 + 36
  // + 12 = 88 bytes.
  EXPECT_EQ(dib.size(), 40u + 12 * 3 + 4 * 3);
  TExIcon pasted;
  pasted.LoadFromClipboardFormat(dib.data(), dib.size());
  EXPECT_EQ(pasted.Width(), 4);
  EXPECT_EQ(pasted.Height(), 3);
  EXPECT_EQ(pasted.Image(0).Data, sized.Image(0).Data);
  pasted.LoadFromClipboardFormat(dib.data(), dib.size() - 12);  // no AND rows: zero-filled
  EXPECT_EQ(pasted.Image(0).Data.size(), sized.Image(0).Data.size());
  // 50 bytes leave 10 after the header, too few for the 36 bytes of colour rows.
  EXPECT_EQ(Message([&] { pasted.LoadFromClipboardFormat(dib.data(), 50); }),
            SInvalidIconOrCursor);
}

TEST(ExIconTest, ResourceGraphicsGiveAndTakeTheirImages) {
  TPEResourceModule module;
  module.LoadFromFile(kFixtures + "icons.dll");
  auto* cursor = dynamic_cast<TGraphicsResourceDetails*>(module.FindResource("1", "1"));
  ASSERT_NE(cursor, nullptr);
  TPicture picture;
  cursor->GetImage(picture);
  auto* graphic = dynamic_cast<TExCursor*>(picture.Graphic());
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->Width(), 16);
  EXPECT_EQ(GetLE16(graphic->Image(0).Data.data()), 3);  // the hot spot travelled with it
  // Copied first, as SetImage replaces the resource's bytes.
  const std::vector<uint8_t> before(cursor->Bytes(), cursor->Bytes() + cursor->Size());
  cursor->SetImage(picture);
  EXPECT_EQ(std::vector<uint8_t>(cursor->Bytes(), cursor->Bytes() + cursor->Size()),
            WithoutImageSize(before, 4));

  auto* icon = dynamic_cast<TGraphicsResourceDetails*>(module.FindResource("3", "2"));
  icon->GetImage(picture);
  EXPECT_EQ(picture.Graphic()->Width(), 32);

  TBitmapResourceDetails bitmap;
  bitmap.InitNew();
  bitmap.GetImage(picture);
  EXPECT_EQ(picture.Graphic()->Width(), DefaultBitmapWidth);
  EXPECT_EQ(picture.Graphic()->Height(), DefaultBitmapHeight);
  const std::vector<uint8_t> dib(bitmap.Bytes(), bitmap.Bytes() + bitmap.Size());
  bitmap.SetImage(picture);
  EXPECT_EQ(bitmap.GetWidth(), DefaultBitmapWidth);
  // The comparison covers the 40 header bytes and leaves the pixels out.
  EXPECT_EQ(std::vector<uint8_t>(bitmap.Bytes(), bitmap.Bytes() + 40),
            std::vector<uint8_t>(dib.begin(), dib.begin() + 40));
}

TEST(ExIconTest, PaletteComesFromTheDibAndSettingOneConvertsTheImage) {
  TExIcon icon;
  icon.LoadFromFile(kFixtures + "icon-depths.ico");
  // The palette, format and width calls act on the image that CurrentIndex selects, so it is set
  // before them.
  icon.CurrentIndex = 2;  // 9x7, 8 bits
  const std::vector<TColor> table = icon.PaletteHandle().Entries();
  ASSERT_EQ(table.size(), 256u);
  icon.SetWidth(12);  // the new size keeps the colour table
  EXPECT_EQ(icon.PixelFormat(), pf8bit);
  EXPECT_EQ(icon.PaletteHandle().Entries(), table);
  icon.CurrentIndex = 3;  // 24 bits: no palette
  EXPECT_TRUE(icon.PaletteHandle().Entries().empty());

  TBitmap bitmap;
  MakeKeyedBitmap(bitmap);
  TExIcon sized;
  AssignSized(sized, bitmap);
  const std::vector<TColor> four{0x00FFFFFF, 0x00306090, 0x00000080, 0x00101010};
  // Four entries do not fit into 1 bit per pixel, so the image goes to pf4bit.
  sized.SetPaletteHandle(HPALETTE(four));
  EXPECT_EQ(sized.PixelFormat(), pf4bit);
  std::vector<TColor> now = sized.PaletteHandle().Entries();
  // A 4-bit table can have 16 entries, so just the first four are compared.
  now.resize(std::min<size_t>(now.size(), 4));
  EXPECT_EQ(now, four);
  TBitmap colour, mask;
  DecodeImage(sized, colour, mask);
  // 0x336699 differs from 0x306090 by 3, 6 and 9. The transparent pixel was black, which the table
  // lacks, and 0x101010 is closer to black than 0x000080.
  EXPECT_EQ(colour.PixelColor(0, 0) & 0xFFFFFF, 0x306090u);  // the nearest entry
  EXPECT_EQ(colour.PixelColor(1, 1) & 0xFFFFFF, 0x101010u);  // masked: the entry nearest black
  EXPECT_EQ(mask.PixelColor(1, 1) & 0xFFFFFF, 0xFFFFFFu);

  sized.SetPaletteHandle(HPALETTE(std::vector<TColor>(300, clRed)));  // too many: none kept
  EXPECT_TRUE(sized.PaletteHandle().Entries().empty());
  EXPECT_EQ(sized.PixelFormat(), pf4bit);
}
