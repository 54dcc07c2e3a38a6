/*
 * Checks icon projects, in which each image of an icon has a list of layers at the same index.
 * Helpers build images and layers from 0xAARRGGBB values, and the tests compare saved bytes,
 * pixels and object addresses with expected ones. The format tests pin down the byte layout, round
 * trips and failure on cut or altered streams. The layer tests follow a bitmap through Compose,
 * Flatten and AssignTo into an image. The project tests check that adding, moving, deleting and
 * loading keep images and lists in step, and that the file format is registered.
 */
#include "document/iconproject.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "tests/common/TestSupport.h"

namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, top row first

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Spells out the low byte first whatever the byte order of the machine, so expected streams can be
// written as numbers: 150 gives 96 00 00 00. Negative values are passed as their unsigned 32-bit
// form.
std::string Le32(uint32_t v) {
  return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)});
}

std::string StreamBytes(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

void Append32(std::string& out, uint32_t v) { out += Le32(v); }

// An image record whose data is a DIB with an AND mask: 32-bit (mask from alpha 0) or 24-bit
// with the given mask bits (true = white).
std::unique_ptr<TSubIcon> MakeImage(int w, int h, const Pixels& px, int bits,
                                    const std::vector<bool>& maskBits = {}) {
  std::string data;
  // Rows are padded to multiples of four bytes. For three pixels at 24 bits that is (72 + 31) / 32
  // * 4 = 12 bytes, and for their mask row (3 + 31) / 32 * 4 = 4.
  const uint32_t colourStride = static_cast<uint32_t>(((w * bits + 31) / 32) * 4);
  const uint32_t maskStride = static_cast<uint32_t>(((w + 31) / 32) * 4);
  Append32(data, 40);
  Append32(data, static_cast<uint32_t>(w));
  // The height in an icon DIB counts the colour rows and the mask rows together, hence twice h.
  Append32(data, static_cast<uint32_t>(2 * h));
  data += Bytes({1, 0, bits, 0});
  Append32(data, 0);
  Append32(data, (colourStride + maskStride) * static_cast<uint32_t>(h));
  // Completes the 40-byte header: the fields so far take 24 bytes.
  data += std::string(16, '\0');
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[static_cast<size_t>(y * w + x)];
      row += Bytes({int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)});
      if (bits == 32) row.push_back(static_cast<char>(p >> 24));
    }
    row.resize(colourStride, '\0');
    data += row;
  }
  for (int y = h - 1; y >= 0; --y) {
    std::string row(maskStride, '\0');
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y * w + x);
      // At 24 bits maskBits is indexed without a check, so the caller has to pass w * h values.
      // The empty default works for 32 bits only, where the mask comes from alpha.
      const bool white = bits == 32 ? (px[i] >> 24) == 0 : maskBits[i];
      if (white) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    }
    data += row;
  }
  auto image = std::make_unique<TSubIcon>();
  image->Data.assign(data.begin(), data.end());
  image->Entry.BytesInRes = static_cast<uint32_t>(data.size());
  // Comes last because it works from the bytes, which have to be complete by then.
  image->UpdateFromData();
  return image;
}

Pixels Solid(int count, uint32_t value) { return Pixels(static_cast<size_t>(count), value); }

// px must hold at least w * h values, top row first; the bitmap is resized to match.
void Fill(TBitmap& bitmap, int w, int h, const Pixels& px) {
  bmpSetSize32Fill(bitmap, w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmpSetPixel32(bitmap, x, y, px[static_cast<size_t>(y * w + x)]);
}

std::unique_ptr<TIconLayer> MakeLayer(int w, int h, const Pixels& px) {
  auto layer = std::make_unique<TIconLayer>();
  Fill(*layer->Bitmap, w, h, px);
  return layer;
}

Pixels Read32(const TBitmap& bitmap) {
  Pixels out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bmpGetPixel32(bitmap, x, y));
  return out;
}

// The image's colour picture as 32-bit values.
Pixels ImagePixels(const TSubIcon& image) {
  TBitmap colour;
  image.GetBitmaps(nullptr, &colour, nullptr, 0);
  // The comparisons include alpha, so this helper is meant for 32-bit images and reports a failure
  // for others.
  EXPECT_EQ(colour.PixelFormat(), pf32bit);
  return Read32(colour);
}

// The rule that project operations must keep: one layer list per image. It compares only the
// counts; whether each list still belongs to its image is checked by address in the tests that
// reorder.
bool Parallel(const TIconProject& p) { return p.LayerListCount() == p.Icon->Images.Count(); }

// Three layers over two pixels: a partly transparent top, a hidden middle and the bottom.
void ThreeLayers(TIconLayersList& list) {
  // Index 0 is the top layer and higher indexes lie below it. The hidden layer is opaque green, so
  // any green in a flattened result would show that Hidden was ignored.
  list.Layers.push_back(MakeLayer(2, 1, {0x80FF0000, 0x80FF0000}));
  list.Layers.push_back(MakeLayer(2, 1, {0xFF00FF00, 0xFF00FF00}));
  list.Layers[1]->Hidden = true;
  list.Layers.push_back(MakeLayer(2, 1, {0xFF0000FF, 0x800000FF}));
}

// ---- Layer records and the ICPR layout ----

TEST(IconLayerRecord, WritesTheRecordExactly) {
  // The shadow offsets and the radius, 9 bytes together, are written only when the intensity is
  // not 0. The first case sets them on the layer as well and still expects none of them in the
  // record.
  struct Case {
    uint8_t intensity;
    std::string shadow;  // the shadow fields expected after the intensity byte
  };
  const Case cases[] = {
      {0, ""},
      {7, Le32(150) + Le32(static_cast<uint32_t>(-250)) + Bytes({2})},
  };
  for (const Case& c : cases) {
    TIconLayer layer;
    Fill(*layer.Bitmap, 1, 1, {0x11223344});
    layer.Fade = 3;
    layer.ShadowIntensity = c.intensity;
    layer.ShadowOffsetX = 150;
    layer.ShadowOffsetY = -250;
    layer.ShadowRadius = 2;
    layer.OffsetX = -2;
    layer.OffsetY = 5;
    layer.Name = "ab";
    layer.Extra = 0x01020304;
    layer.Hidden = true;
    TMemoryStream s;
    layer.SaveToStream(s);
    // The order is version 0, depth 32, width, height, pixels as B, G, R, A, fade, intensity, the
    // shadow fields, the offsets, the name behind its length byte, Extra and the hidden flag.
    // Without a shadow that makes 32 bytes for this layer, with one 41.
    const std::string expected = Bytes({0, 32}) + Le32(1) + Le32(1) + Bytes({0x44, 0x33, 0x22, 0x11}) +
                                 Bytes({3, c.intensity}) + c.shadow + Le32(static_cast<uint32_t>(-2)) +
                                 Le32(5) + Bytes({2, 'a', 'b'}) + Le32(0x01020304) + Bytes({1});
    EXPECT_EQ(StreamBytes(s), expected) << int(c.intensity);
  }
}

TEST(IconLayerRecord, OtherVersionReadsOnlyItsVersionByte) {
  TIconLayer layer;
  Fill(*layer.Bitmap, 1, 1, {0xFF010203});
  layer.Name = "kept";
  const std::string bytes = Bytes({1, 32}) + Le32(1) + Le32(1);
  TMemoryStream s;
  s.WriteBytes(bytes);
  s.SetPosition(0);
  layer.LoadFromStream(s);
  // A version other than 0 stops the reader after one byte. The layer keeps its old content, and
  // the stream is left in front of the rest of the record, so whoever reads on must not take what
  // follows for the next field.
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(layer.Name, "kept");
  EXPECT_EQ(Read32(*layer.Bitmap), Pixels({0xFF010203}));
}

TEST(IconProjectFormat, HotSpotsDecideFlagHotSpotBytesAndTrailer) {
  for (bool hot : {false, true}) {
    TIconProject project;
    auto image = MakeImage(32, 32, Solid(32 * 32, 0xFF336699), 32);
    if (hot) {
      image->HotSpotX = 5;
      image->HotSpotY = 7;
    }
    TMemoryStream record;
    // The record is taken before the image is moved into the project, because the pointer is empty
    // afterwards.
    image->SaveToStream(record);
    project.AddImage(std::move(image));
    TMemoryStream layers;
    project.LayerLists[0]->SaveToStream(&layers);

    TMemoryStream s;
    project.SaveToStream(s);
    // The four signature bytes are followed by a flag that says whether hot spots are present, and
    // then by the image count and the image records. An image with a hot spot other than 0
    // switches the flag on.
    std::string expected = Bytes({0xB7, 0x49, 0x43, 0x50, hot ? 1 : 0}) + Le32(1) + StreamBytes(record);
    // The hot spot is two 16-bit values placed behind the image record and not inside it.
    if (hot) expected += Bytes({5, 0, 7, 0});
    expected += Le32(1) + StreamBytes(layers);
    // The trailer is a 32-bit length of 4 and then four zero bytes. Like the hot spot bytes, it is
    // there only when the flag is set.
    if (hot) expected += Bytes({4, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(StreamBytes(s), expected) << hot;
  }
}

// Two images (32-bit with a hot spot, 24-bit with a mask), a list of two layers with every
// field set and an empty list.
std::unique_ptr<TIconProject> SampleProject() {
  auto project = std::make_unique<TIconProject>();
  auto a = MakeImage(2, 2, {0xFF102030, 0x80405060, 0x00000000, 0xFFFFFFFF}, 32);
  a->HotSpotX = 3;
  a->HotSpotY = 4;
  project->Icon->Images.Add(std::move(a));
  project->Icon->Images.Add(
      MakeImage(3, 2, {0xFF0000, 0x00FF00, 0, 0x0000FF, 0, 0xFFFFFF}, 24,
                {false, false, true, false, true, true}));
  // The images above went straight into Icon->Images, which creates no layer lists. This call adds
  // the missing ones, and LayerLists[0] below depends on it.
  project->EnsureLayerLists();
  TIconLayersList& list = *project->LayerLists[0];
  list.Layers.push_back(MakeLayer(2, 2, {0xFF000000, 0x7F112233, 0, 0x01FFFFFF}));
  // This layer is 1 x 3 in an image of 2 x 2: layers keep their own size, and the round trip has
  // to preserve it.
  auto second = MakeLayer(1, 3, {0xFFABCDEF, 0x20202020, 0});
  second->Fade = 9;
  second->ShadowIntensity = 200;
  second->ShadowOffsetX = -150;
  second->ShadowOffsetY = 275;
  second->ShadowRadius = 3;
  second->ShadowColor = 0x0000FF;
  second->OffsetX = 2;
  second->OffsetY = -1;
  second->Name = "Layer 2";
  second->Extra = -7;
  second->Hidden = true;
  list.Layers.push_back(std::move(second));
  return project;
}

TEST(IconProjectFormat, RoundTripKeepsImagesHotSpotsAndLayers) {
  auto project = SampleProject();
  TMemoryStream first;
  project->SaveToStream(first);
  first.SetPosition(0);

  TIconProject loaded;
  loaded.LoadFromStream(first);
  ASSERT_EQ(loaded.Icon->Images.Count(), 2);
  ASSERT_EQ(loaded.LayerListCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const TSubIcon& a = *project->Icon->Images.Get(i);
    const TSubIcon& b = *loaded.Icon->Images.Get(i);
    EXPECT_EQ(a.Data, b.Data);
    EXPECT_EQ(a.Entry, b.Entry);
    EXPECT_EQ(a.HotSpotX, b.HotSpotX);
    EXPECT_EQ(a.HotSpotY, b.HotSpotY);
  }
  EXPECT_EQ(loaded.LayerLists[1]->Count(), 0);
  const TIconLayersList& list = *loaded.LayerLists[0];
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(Read32(*list.Layers[0]->Bitmap), Pixels({0xFF000000, 0x7F112233, 0, 0x01FFFFFF}));
  const TIconLayer& l = *list.Layers[1];
  EXPECT_EQ(Read32(*l.Bitmap), Pixels({0xFFABCDEF, 0x20202020, 0}));
  EXPECT_EQ(l.Fade, 9);
  EXPECT_EQ(l.ShadowIntensity, 200);
  EXPECT_EQ(l.ShadowOffsetX, -150);
  EXPECT_EQ(l.ShadowOffsetY, 275);
  EXPECT_EQ(l.ShadowRadius, 3);
  // The layer record has no shadow colour, so the red set in SampleProject does not survive saving
  // and the loaded layer has 0.
  EXPECT_EQ(l.ShadowColor, 0u);
  EXPECT_EQ(l.OffsetX, 2);
  EXPECT_EQ(l.OffsetY, -1);
  EXPECT_EQ(l.Name, "Layer 2");
  EXPECT_EQ(l.Extra, -7);
  EXPECT_TRUE(l.Hidden);
  EXPECT_FALSE(l.Active);

  TMemoryStream second;
  loaded.SaveToStream(second);
  // Saving the loaded project again must give the same bytes, which also covers written fields
  // that are not compared one by one above.
  EXPECT_EQ(StreamBytes(second), StreamBytes(first));
}

TEST(IconProjectFormat, IcoAndCurStreamsGiveEmptyLayerLists) {
  for (bool cursor : {false, true}) {
    TAdvancedIcon icon;
    icon.Images.Add(MakeImage(2, 2, Solid(4, 0xFF112233), 32));
    icon.Images.Add(MakeImage(3, 1, Solid(3, 0x445566), 24, {false, true, false}));
    icon.Images.Get(0)->HotSpotX = 5;
    icon.Images.Get(0)->HotSpotY = 7;
    TMemoryStream s;
    if (cursor)
      icon.SaveCursorToStream(s);
    else
      icon.SaveToStream(s);
    s.SetPosition(0);

    TIconProject project;
    project.Icon->Images.Add(MakeImage(1, 1, {0xFF000000}, 32));
    project.AddEmptyLayerList();
    // The project starts with an image and a layer of its own, so the counts below show that
    // loading replaces the old content and does not add to it.
    project.LayerLists[0]->Layers.push_back(MakeLayer(1, 1, {0}));
    project.LoadFromStream(s);
    ASSERT_EQ(project.Icon->Images.Count(), 2) << cursor;
    ASSERT_EQ(project.LayerListCount(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(project.LayerLists[static_cast<size_t>(i)]->Count(), 0);
      EXPECT_EQ(project.Icon->Images.Get(i)->Data, icon.Images.Get(i)->Data);
    }
    // ICO entries have no place for a hot spot, so it comes back as 0; CUR entries carry it.
    EXPECT_EQ(project.Icon->Images.Get(0)->HotSpotX, cursor ? 5 : 0);
    EXPECT_EQ(project.Icon->Images.Get(0)->HotSpotY, cursor ? 7 : 0);
  }
}

// ---- Bad streams ----

// One 2 x 2 image with a hot spot and one list of one layer named "abcd".
std::string SmallProjectBytes(size_t& recordSize) {
  TIconProject project;
  auto image = MakeImage(2, 2, Solid(4, 0xFF808080), 32);
  // A hot spot other than 0 turns the flag on, so the bytes include hot spots and a trailer that
  // the tests can cut and alter.
  image->HotSpotX = 1;
  TMemoryStream record;
  image->SaveToStream(record);
  recordSize = static_cast<size_t>(record.Size());
  project.AddImage(std::move(image));
  // Layers[0] exists because AddImage creates a list with one layer. Four characters make the name
  // field five bytes long, room for the longer length form used in a patch below.
  project.LayerLists[0]->Layers[0]->Name = "abcd";
  TMemoryStream s;
  project.SaveToStream(s);
  return StreamBytes(s);
}

void ExpectLoadFails(const std::string& bytes, const std::string& what) {
  TMemoryStream s;
  s.WriteBytes(bytes);
  s.SetPosition(0);
  TIconProject project;
  EXPECT_THROW(project.LoadFromStream(s), Exception) << what;
  // A failed load may leave the project partly filled or empty, but the numbers of images and
  // lists must still agree, or later access by image index would go wrong.
  EXPECT_TRUE(Parallel(project)) << what;
}

TEST(IconProjectFormat, EveryCutOfAValidProjectFailsCleanly) {
  size_t recordSize = 0;
  const std::string bytes = SmallProjectBytes(recordSize);
  // Each cut keeps the four signature bytes, so the stream still begins like a project and the
  // failure has to come from the part that is gone.
  for (size_t n = 4; n < bytes.size(); ++n) ExpectLoadFails(bytes.substr(0, n), std::to_string(n));

  // The uncut bytes must load, which shows that the failures above come from the cuts and not from
  // the sample itself.
  TMemoryStream whole;
  whole.WriteBytes(bytes);
  whole.SetPosition(0);
  TIconProject project;
  project.LoadFromStream(whole);
  EXPECT_EQ(project.Icon->Images.Count(), 1);
  EXPECT_EQ(project.LayerLists[0]->Layers[0]->Name, "abcd");
}

TEST(IconProjectFormat, LengthsAndCountsBeyondTheDataFail) {
  size_t r = 0;
  const std::string bytes = SmallProjectBytes(r);
  // Offsets in the layout: N at 5, the record at 9 (its data length at 9 + 1 + 8), the hot
  // spot, L, K, then the layer record and the trailer.
  const size_t lists = 9 + r + 4;
  const size_t layer = lists + 8;
  // The layer record takes version and depth 2, size 8, pixels 2 * 2 * 4 = 16, fade and intensity
  // 2, offsets 8, name 5, Extra 4 and the hidden flag 1, so 46 bytes. There are no shadow fields
  // because the intensity is 0. The assertion below guards these offsets: if the layout changes,
  // the patches would hit the wrong fields.
  const size_t trailer = layer + 2 + 8 + 16 + 2 + 8 + 5 + 4 + 1;
  ASSERT_EQ(trailer + 8, bytes.size());
  // Each patch overwrites bytes in place, so the offsets stay valid. Sizes of 5999 x 5999 ask for
  // 143,952,004 bytes of pixels where 16 follow. The name patch at layer + 36 fills the five name
  // bytes exactly, with 0xFE and a 32-bit length.
  struct Patch {
    const char* what;
    size_t at;
    std::string value;
  };
  const Patch patches[] = {
      {"image count huge", 5, Le32(0x7FFFFFFF)},
      {"image count negative", 5, Le32(0xFFFFFFFF)},
      {"image data length huge", 9 + 1 + 8, Le32(0x7FFFFFF0)},
      {"list count huge", lists, Le32(0x7FFFFFFF)},
      {"list count negative", lists, Le32(0x80000000)},
      {"layer count huge", lists + 4, Le32(0x7FFFFFFF)},
      {"layer count negative", lists + 4, Le32(0xFFFFFFFB)},
      {"layer version unknown", layer, Bytes({1})},
      {"width huge", layer + 2, Le32(0x7FFFFFFF)},
      {"width negative", layer + 2, Le32(0xFFFFFFFF)},
      {"height huge", layer + 6, Le32(0x40000000)},
      {"pixels beyond the data", layer + 2, Le32(5999) + Le32(5999)},
      {"name length huge", layer + 36, Bytes({0xFE}) + Le32(0x7FFFFFFF)},
      {"trailer length huge", trailer, Le32(1000)},
      {"trailer length negative", trailer, Le32(0xFFFFFFFC)},
  };
  for (const Patch& p : patches) {
    std::string bad = bytes;
    bad.replace(p.at, p.value.size(), p.value);
    ExpectLoadFails(bad, p.what);
  }
}

TEST(IconProjectFormat, ExtraLayerListsAreDroppedAfterLoading) {
  TIconProject project;
  project.AddImage(MakeImage(1, 1, {0xFF000000}, 32));
  // Two lists more than there are images. Saving writes all three, and loading keeps the first,
  // recognised by its one layer, and drops the rest.
  project.AddEmptyLayerList();
  project.AddEmptyLayerList();
  TMemoryStream s;
  project.SaveToStream(s);
  s.SetPosition(0);
  TIconProject loaded;
  loaded.LoadFromStream(s);
  EXPECT_EQ(loaded.LayerListCount(), 1);
  EXPECT_EQ(loaded.LayerLists[0]->Count(), 1);
}

// ---- Compose, flatten and the pixel forms ----

TEST(IconLayerCompose, NothingToApplyDropsComposed) {
  TIconLayer layer;
  Fill(*layer.Bitmap, 1, 1, {0xFF000000});
  layer.Fade = 1;
  layer.Compose();
  // Composed has to exist first; otherwise the check further down could not tell a dropped bitmap
  // from one that was never made.
  ASSERT_NE(layer.Composed, nullptr);
  layer.Fade = 0;
  layer.Changed = true;
  layer.Compose();
  EXPECT_EQ(layer.Composed, nullptr);
  EXPECT_EQ(layer.GetImageBitmap(), layer.Bitmap.get());
  // Compose clears the mark even when it ends without a composed bitmap, and GetImageBitmap then
  // falls back to the layer's own bitmap.
  EXPECT_FALSE(layer.Changed);
}

TEST(IconLayerCompose, FadeShadowAndWorkingSize) {
  struct Case {
    const char* what;
    uint8_t fade, intensity, radius;
    // Negative offsets cut pixels off at the right or bottom without moving the rest: y = -1 on
    // two rows clears the lower one. Positive offsets leave the composed picture as it is.
    int32_t shadowX, shadowY, offsetX, offsetY;
    int w, h;
    Pixels in, out;
  };
  // Fade takes away its share of 255 from alpha: 51 is a fifth, so 0xFF becomes 0xCC and 0x64
  // (100) becomes 0x50 (80). Shadow offsets are hundredths of a pixel with the fraction cut off,
  // so both 100 and 199 move the shadow by one pixel.
  const Case cases[] = {
      {"fade", 51, 0, 0, 0, 0, 0, 0, 2, 1, {0xFF102030, 0x64102030}, {0xCC102030, 0x50102030}},
      {"offset y crops the bottom", 0, 0, 0, 0, 0, 0, -1, 1, 2, {0xFF111111, 0xFF222222},
       {0xFF111111, 0}},
      {"positive offsets change nothing", 0, 0, 0, 0, 0, 3, 4, 2, 1, {0xFF111111, 0x80222222},
       {0xFF111111, 0x80222222}},
      {"shadow one pixel down right", 0, 255, 0, 100, 199, 0, 0, 2, 2,
       {0xFFFF0000, 0, 0, 0}, {0xFFFF0000, 0, 0, 0xFF000000}},
      {"negative x offset with shadow crops", 0, 255, 0, 0, 0, -1, 0, 2, 1,
       {0xFF123456, 0xFF654321}, {0xFF123456, 0}},
  };
  for (const Case& c : cases) {
    TIconLayer layer;
    Fill(*layer.Bitmap, c.w, c.h, c.in);
    layer.Fade = c.fade;
    layer.ShadowIntensity = c.intensity;
    layer.ShadowRadius = c.radius;
    layer.ShadowOffsetX = c.shadowX;
    layer.ShadowOffsetY = c.shadowY;
    layer.OffsetX = c.offsetX;
    layer.OffsetY = c.offsetY;
    layer.Changed = true;
    layer.Compose();
    ASSERT_NE(layer.Composed, nullptr) << c.what;
    EXPECT_EQ(layer.Composed->Width(), c.w) << c.what;
    EXPECT_EQ(Read32(*layer.Composed), c.out) << c.what;
    // Composing must leave the source bitmap alone; if it wrote there, each further call would
    // fade the layer again.
    EXPECT_EQ(Read32(*layer.Bitmap), c.in) << c.what;
    EXPECT_FALSE(layer.Changed) << c.what;
  }
}

TEST(IconLayersFlatten, ComposesVisibleLayersBottomUp) {
  TIconLayersList list;
  ThreeLayers(list);
  TBitmap out;
  list.Flatten(out, clNone);
  // In the first pixel half-transparent red covers opaque blue: 0x80 red and 0x7F blue. In the
  // second the blue is half transparent too, so alpha is 128 + 128 * 127 / 255, about 192 (0xC0),
  // and red weighs 128 / 192 of the colour, which gives 0xAA red and 0x55 blue.
  EXPECT_EQ(Read32(out), Pixels({0xFF80007F, 0xC0AA0055}));

  list.Flatten(out, clWhite);
  // White fills what the layers leave open: red becomes 0xAA * 0.75 + 0xFF * 0.25, about 0xBF, and
  // the result is opaque.
  EXPECT_EQ(Read32(out), Pixels({0xFF80007F, 0xFFBF3F7F}));

  for (int x = 0; x < 2; ++x) {
    TBitmap plain;
    list.Flatten(plain, clNone);
    // GetPixel gives the value with red and blue swapped compared with the bitmap, so 0xC0AA0055
    // is returned as 0xC05500AA. A point outside the layers gives 0.
    EXPECT_EQ(list.GetPixel(x, 0), SwapRedBlue(bmpGetPixel32(plain, x, 0)));
  }
  EXPECT_EQ(list.GetPixel(1, 0), 0xC05500AAu);
  EXPECT_EQ(list.GetPixel(5, 0), 0u);
}

TEST(IconLayersFlatten, OnlyVisibleBottomLayerIsCopied) {
  TIconLayersList list;
  ThreeLayers(list);
  list.Layers[0]->Hidden = true;
  TBitmap out;
  list.Flatten(out, clNone);
  // A single visible layer comes through unchanged, with its alpha of 0x80 and no rounding from
  // blending.
  EXPECT_EQ(Read32(out), Pixels({0xFF0000FF, 0x800000FF}));

  for (auto& layer : list.Layers) layer->Hidden = true;
  TBitmap none;
  list.Flatten(none, clNone);
  // With all layers hidden the result is still 2 x 1 pixels, fully transparent. Only a list
  // without layers, below, gives no size at all.
  EXPECT_EQ(Read32(none), Pixels({0, 0}));

  TIconLayersList empty;
  TBitmap untouched;
  empty.Flatten(untouched, clNone);
  EXPECT_EQ(untouched.Width(), 0);
}

TEST(IconLayersFlatten, SubstituteReplacesTheLayerEvenWhenHidden) {
  TIconLayersList list;
  ThreeLayers(list);
  TBitmap out;
  // The rectangle selects the second pixel only, so the output is one pixel wide. Green stands in
  // for layer 1 although that layer is hidden, and the half-transparent red above it gives 0x80
  // red and 0x7F green.
  list.FlattenWithSubstitute(out, Rect(1, 0, 2, 1), 0xFF00FF00, clNone, 1);
  EXPECT_EQ(Read32(out), Pixels({0xFF807F00}));
  EXPECT_EQ(list.PixelWithSubstitute(1, 0, 0xFF00FF00, clNone, 1), 0xFF807F00u);

  // The bottom layer replaced: the colour is the first contribution.
  list.FlattenWithSubstitute(out, Rect(0, 0, 3, 1), 0x400000FF, clNone, 2);
  // The rectangle reaches one pixel beyond the layers, and the output keeps its full width of 3.
  // The loop requires that the single-pixel function agrees with the bitmap there as well.
  ASSERT_EQ(out.Width(), 3);
  for (int x = 0; x < 3; ++x)
    EXPECT_EQ(bmpGetPixel32(out, x, 0), list.PixelWithSubstitute(x, 0, 0x400000FF, clNone, 2))
        << x;

  // Right and bottom lie before left and top, so the area is empty and the output must shrink to 0
  // x 0 from the 3 x 1 it had before.
  list.FlattenWithSubstitute(out, Rect(2, 2, 1, 1), 0, clNone, -1);
  EXPECT_EQ(out.Width(), 0);
  EXPECT_EQ(out.Height(), 0);
}

// ---- Images and layers ----

TEST(IconLayerImage, AssignFromImagesGivesAlpha) {
  TIconLayer layer;
  layer.Assign(MakeImage(2, 1, {0x80102030, 0}, 32).get());
  EXPECT_EQ(Read32(*layer.Bitmap), Pixels({0x80102030, 0}));

  layer.Assign(MakeImage(3, 1, {0x112233, 0, 0xFFFFFF}, 24, {false, true, true}).get());
  // At 24 bits alpha comes from the mask: black gives 0xFF and white gives 0. The last pixel keeps
  // its white colour under alpha 0, so the colour part is not cleared.
  EXPECT_EQ(Read32(*layer.Bitmap), Pixels({0xFF112233, 0, 0x00FFFFFF}));
}

TEST(IconLayerImage, AssignToImageWritesTheComposedPictureAndKeepsTheHotSpot) {
  auto image = MakeImage(2, 1, {0xFF000000, 0xFF000000}, 32);
  image->HotSpotX = 1;
  image->HotSpotY = 0;
  TIconLayer layer;
  Fill(*layer.Bitmap, 2, 1, {0xFF102030, 0xFF405060});
  layer.Fade = 51;
  layer.AssignTo(image.get());
  EXPECT_EQ(image->GetBitsPerPixel(), 32);
  // The image receives the composed pixels, not the layer's own bitmap: a fade of 51 turns alpha
  // 0xFF into 0xCC. The hot spot belongs to the image and has to outlive the new data.
  EXPECT_EQ(ImagePixels(*image), Pixels({0xCC102030, 0xCC405060}));
  EXPECT_EQ(image->HotSpotX, 1);

  TIconLayersList list;
  ThreeLayers(list);
  list.AssignTo(image.get());
  // The whole list is written as its flattened picture without a background, so the same values
  // appear as in the flatten test.
  EXPECT_EQ(ImagePixels(*image), Pixels({0xFF80007F, 0xC0AA0055}));
  EXPECT_EQ(image->HotSpotX, 1);
}

// ---- Project operations ----

TEST(IconProjectOps, ImageOperationsKeepListsWithTheirImages) {
  TIconProject project;
  EXPECT_TRUE(project.Empty());
  // AddImage returns the new number of images, not the index of the added one, and it gives the
  // image a list with one layer. InsertImage below creates an empty list instead.
  EXPECT_EQ(project.AddImage(MakeImage(2, 2, Solid(4, 0xFF000001), 32)), 1);
  EXPECT_EQ(project.AddImage(MakeImage(4, 1, Solid(4, 0xFF000002), 32)), 2);
  EXPECT_EQ(project.LayerLists[0]->Count(), 1);
  project.InsertImage(0, MakeImage(1, 3, Solid(3, 0xFF000003), 32));
  // An index past the end appends the image.
  project.InsertImage(99, MakeImage(1, 1, Solid(1, 0xFF000004), 32));
  ASSERT_TRUE(Parallel(project));
  EXPECT_FALSE(project.Empty());
  // Width and height are separate maxima and may come from different images: 4 from the 4 x 1
  // image, 3 from the 1 x 3 one.
  EXPECT_EQ(project.Width(), 4);
  EXPECT_EQ(project.Height(), 3);
  EXPECT_EQ(project.LayerLists[0]->Count(), 0);
  EXPECT_EQ(project.LayerLists[3]->Count(), 0);

  std::vector<std::pair<const TSubIcon*, const TIconLayersList*>> pairs;
  // Remembers the addresses of each image and its list. Finding the same pairs later proves that
  // the objects themselves were moved together and not rebuilt.
  for (int i = 0; i < 4; ++i)
    pairs.emplace_back(project.Icon->Images.Get(i), project.LayerLists[static_cast<size_t>(i)].get());
  project.MoveImage(0, 2);
  project.DeleteImage(3);
  // Moving image 0 to index 2 turns 0, 1, 2, 3 into 1, 2, 0, 3, and deleting index 3 then leaves
  // 1, 2, 0.
  const std::vector<int> order = {1, 2, 0};
  ASSERT_TRUE(Parallel(project));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(project.Icon->Images.Get(i), pairs[static_cast<size_t>(order[static_cast<size_t>(i)])].first);
    EXPECT_EQ(project.LayerLists[static_cast<size_t>(i)].get(), pairs[static_cast<size_t>(order[static_cast<size_t>(i)])].second);
  }

  TBitmap bitmap;
  Fill(bitmap, 3, 3, Solid(9, 0xFF0000FF));
  // Unlike AddImage, this returns the index of the new image: three exist before, so it is 3 and
  // the count becomes 4. Its layer list starts empty.
  EXPECT_EQ(project.AddFromBitmap(&bitmap, nullptr, 0x100), 3);
  ASSERT_TRUE(Parallel(project));
  EXPECT_EQ(project.LayerLists[3]->Count(), 0);
  // No graphic, no image: no index of an existing one.
  EXPECT_EQ(project.AddFromBitmap(nullptr, nullptr, 0), -1);
  EXPECT_EQ(project.Icon->Images.Count(), 4);
  ASSERT_TRUE(Parallel(project));

  TAdvancedIcon other;
  other.Images.Add(MakeImage(1, 1, {0xFF000000}, 32));
  // The images move over, so the source icon ends up empty and the project grows from 4 to 5.
  project.TakeAllImages(&other);
  EXPECT_EQ(other.Images.Count(), 0);
  EXPECT_EQ(project.Icon->Images.Count(), 5);
  EXPECT_TRUE(Parallel(project));

  project.Clear();
  EXPECT_EQ(project.Icon->Images.Count(), 0);
  EXPECT_EQ(project.LayerListCount(), 0);
}

TEST(IconProjectOps, RestoreLayerOrderFollowsTheImages) {
  TIconProject project;
  for (uint32_t i = 0; i < 3; ++i) project.AddImage(MakeImage(1, 1, {0xFF000000 | i}, 32));
  std::vector<const TIconLayersList*> lists;
  for (auto& l : project.LayerLists) lists.push_back(l.get());
  // Has to be called before the images are reordered directly in the icon. RestoreLayerOrder
  // compares the remembered order with the new one, moves the lists to match and then drops the
  // snapshot.
  project.RememberImageOrder();
  project.Icon->Images.Reverse();
  project.RestoreLayerOrder();
  EXPECT_EQ(project.OrderSnapshot, nullptr);
  EXPECT_EQ(project.LayerLists[0].get(), lists[2]);
  EXPECT_EQ(project.LayerLists[1].get(), lists[1]);
  EXPECT_EQ(project.LayerLists[2].get(), lists[0]);

  project.AddEmptyLayerList();
  // The snapshot is gone and there are four lists for three images, so no list can be matched to
  // an image. All are replaced by empty ones, and their layers are lost.
  project.RestoreLayerOrder();
  ASSERT_TRUE(Parallel(project));
  for (auto& l : project.LayerLists) EXPECT_EQ(l->Count(), 0);
}

TEST(IconProjectOps, SetActiveLayerImage) {
  TIconProject project;
  project.AddImage(MakeImage(1, 1, {0xFF000000}, 32));
  TIconLayersList& list = *project.LayerLists[0];
  list.Layers[0]->Name = "Layer 9";
  const auto red = MakeImage(1, 1, {0xFFFF0000}, 32);

  // No layer is active yet, so a new one is put on top, made active, and the layer below is
  // hidden. The empty name asks for a generated one: it continues from the highest number in use,
  // so 9 leads to 10 although there are only two layers.
  project.SetActiveLayerImage(0, *red, "");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Layers[0]->Name, "Layer 10");
  EXPECT_TRUE(list.Layers[0]->Active);
  EXPECT_FALSE(list.Layers[0]->Hidden);
  EXPECT_TRUE(list.Layers[1]->Hidden);
  EXPECT_EQ(Read32(*list.Layers[0]->Bitmap), Pixels({0xFFFF0000}));

  const auto green = MakeImage(1, 1, {0xFF00FF00}, 32);
  list.Layers[0]->Hidden = true;
  // Now the top layer is active and is reused: its picture and name are replaced and it is shown
  // again, while the count stays at 2.
  project.SetActiveLayerImage(0, *green, "Top");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Layers[0]->Name, "Top");
  EXPECT_FALSE(list.Layers[0]->Hidden);
  EXPECT_EQ(Read32(*list.Layers[0]->Bitmap), Pixels({0xFF00FF00}));

  // There is one image, so index 1 is out of range.
  EXPECT_THROW(project.SetActiveLayerImage(1, *green, ""), EListError);
}

TEST(IconProjectOps, HasLayerData) {
  struct Case {
    int layers;
    uint8_t fade, intensity, radius;
    bool expected;
  };
  // One plain layer says no more than the image itself and does not count. A fade, a shadow radius
  // or a second layer does, while a shadow intensity alone does not.
  const Case cases[] = {{0, 0, 0, 0, false}, {1, 0, 0, 0, false}, {1, 0, 9, 0, false},
                        {1, 4, 0, 0, true},  {1, 0, 0, 2, true},  {2, 0, 0, 0, true}};
  for (const Case& c : cases) {
    TIconProject project;
    project.AddEmptyLayerList();
    for (int i = 0; i < c.layers; ++i) {
      auto layer = std::make_unique<TIconLayer>();
      layer->Fade = c.fade;
      layer->ShadowIntensity = c.intensity;
      layer->ShadowRadius = c.radius;
      project.LayerLists[0]->Layers.push_back(std::move(layer));
    }
    EXPECT_EQ(project.HasLayerData(), c.expected) << c.layers << " " << int(c.fade);
  }
}

TEST(IconProjectOps, ApplyLayersWritesChangedListsOnly) {
  TIconProject project;
  project.AddImage(MakeImage(2, 1, {0xFF000000, 0xFF000000}, 32));
  TIconLayersList& list = *project.LayerLists[0];
  Fill(*list.Layers[0]->Bitmap, 2, 1, {0xFF0000FF, 0x800000FF});
  // The bitmap was altered directly without setting Changed, so this call must not touch the
  // image.
  project.ApplyLayers(false);
  EXPECT_EQ(ImagePixels(*project.Icon->Images.Get(0)), Pixels({0xFF000000, 0xFF000000}));

  list.Layers[0]->Changed = true;
  TAdvancedIcon out;
  // Copying the project into an icon first writes changed layers into the project's own images and
  // clears their marks, so the copy carries the current pixels.
  project.AssignTo(&out);
  EXPECT_FALSE(list.HasChangedLayer());
  EXPECT_EQ(ImagePixels(*project.Icon->Images.Get(0)), Pixels({0xFF0000FF, 0x800000FF}));
  ASSERT_EQ(out.Images.Count(), 1);
  EXPECT_EQ(out.Images.Get(0)->Data, project.Icon->Images.Get(0)->Data);

  Fill(*list.Layers[0]->Bitmap, 2, 1, {0xFF00FF00, 0xFF00FF00});
  // With true the list is written although no layer is marked as changed.
  project.ApplyLayers(true);
  EXPECT_EQ(ImagePixels(*project.Icon->Images.Get(0)), Pixels({0xFF00FF00, 0xFF00FF00}));
}

TEST(IconProjectOps, CopiesBetweenProjectsAndIcons) {
  auto source = SampleProject();
  TIconProject copy;
  copy.Assign(source.get());
  ASSERT_EQ(copy.Icon->Images.Count(), 2);
  ASSERT_EQ(copy.LayerListCount(), 2);
  EXPECT_EQ(copy.LayerLists[0]->Count(), 2);
  EXPECT_EQ(copy.LayerLists[0]->Layers[1]->Name, "Layer 2");
  EXPECT_EQ(copy.Icon->Images.Get(0)->HotSpotX, 3);

  // Appended images keep their layers: the source's list 0 arrives as list 2, behind the two
  // already there.
  copy.AppendProject(source.get());
  EXPECT_EQ(copy.Icon->Images.Count(), 4);
  EXPECT_EQ(copy.LayerLists[2]->Count(), 2);
  EXPECT_TRUE(Parallel(copy));

  TIconProject fromIcon;
  // A plain icon brings no layers, so each image gets an empty list.
  fromIcon.Assign(source->Icon.get());
  EXPECT_EQ(fromIcon.Icon->Images.Count(), 2);
  EXPECT_EQ(fromIcon.LayerListCount(), 2);
  EXPECT_EQ(fromIcon.LayerLists[0]->Count(), 0);

  TBitmap notAProject;
  // A bitmap is not a type a project can be copied into, and the call has to raise instead of
  // doing nothing.
  EXPECT_THROW(copy.AssignTo(&notAProject), Exception);
}

TEST(IconProjectOps, DrawStretchesTheBestImage) {
  for (int bits : {32, 24}) {
    TIconProject project;
    if (bits == 32)
      project.AddImage(MakeImage(2, 1, {0xFFFF0000, 0}, 32));
    else
      project.AddImage(MakeImage(2, 1, {0xFF0000, 0}, 24, {false, true}));
    TBitmap target(4, 1, pf24bit);
    target.Canvas()->Brush.Color = clLime;
    target.Canvas()->FillRect(Rect(0, 0, 4, 1));
    // The 2 x 1 image is stretched to 4 x 1, so each source pixel covers two. The second one is
    // transparent, by alpha in one run and by mask in the other, and has to leave the lime ground
    // visible.
    project.Draw(*target.Canvas(), Rect(0, 0, 4, 1));
    const TColor expected[4] = {clRed, clRed, clLime, clLime};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.PixelColor(x, 0), expected[x]) << bits << " " << x;
  }
}

TEST(IconProjectOps, RegisteredForIcprFiles) {
  const TFileFormat* format = FindFileFormat("icpr");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->Description, "Icon Project");
  EXPECT_STREQ(format->Factory()->ClassName(), "TIconProject");

  const std::string file = testsupport::MakeScratchDir("icpr") + "/sample.icpr";
  SampleProject()->SaveToFile(file);
  TPicture picture;
  // The picture is told only the file name, so the registration has to lead it to the project
  // class; the cast below checks that it did.
  picture.LoadFromFile(file);
  auto* project = dynamic_cast<TIconProject*>(picture.Graphic());
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->LayerLists[0]->Count(), 2);

  TAdvancedIcon icon;
  // Loads into a plain icon, which has no room for layers: the images arrive with their hot spots.
  LoadIconProjectFile(icon, file);
  EXPECT_EQ(icon.Images.Count(), 2);
  EXPECT_EQ(icon.Images.Get(0)->HotSpotY, 4);
}

}  // namespace
