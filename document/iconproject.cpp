/*
 * Keeps the images of an icon together with a list of editable layers for each, and reads and
 * writes both as one project stream. Images and layer lists are parallel sequences matched by
 * index, so code that adds, moves or deletes an image has to treat its list alike;
 * EnsureLayerLists fills up missing lists. A list is composed from its last layer up to its first,
 * and ApplyLayers writes the flattened result back into the image. Streams without the project
 * magic are read as an icon or a cursor and start with empty lists.
 */
#include "document/iconproject.h"

#include "base/StrUtils.h"
#include "base/StreamCoding.h"
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/Effects.h"
#include "raster/MaskAlpha.h"

#include <algorithm>
#include <cstring>

namespace {

// Layers belong to images, whose sides stay below this.
constexpr int32_t MaxLayerSide = 6000;
// A layer record of version 0 with no pixels and an empty name.
constexpr int64_t MinLayerRecordBytes = 26;
// A layer list takes at least its layer count.
constexpr int64_t MinListBytes = 4;

[[noreturn]] void BadStream() { throw EReadError(PlatformMessages::ReadError); }

// A count read from the stream: not negative, and no more items than the bytes left can hold
// at minItemBytes each.
int32_t ReadCount(TStream& stream, int64_t minItemBytes) {
  const int32_t count = stream.ReadI32();
  // The product is taken in 64 bits, so a huge count cannot wrap round and pass. 1000 items of 26
  // bytes need 26000 bytes left in the stream.
  if (count < 0 || static_cast<int64_t>(count) * minItemBytes > stream.Remaining()) BadStream();
  return count;
}

[[noreturn]] void ListIndexError(int index) {
  throw EListError(Format(PlatformMessages::ListIndexError, index));
}

uint32_t OpaqueBackground(TColor background) { return ColorToOpaqueBGRA(ColorToRGB(background)); }

// The pf32bit picture becomes the image (mask from alpha, threshold 0); the image keeps its
// hot spot, which the new record does not carry.
void WriteBitmapToImage(TBitmap& picture, TSubIcon& image) {
  // The image is built in a temporary list and then copied over the existing object, so pointers
  // to that object stay valid. If no image comes out, the target is left as it was.
  TSubIconList made;
  AddFromBitmap(made, &picture, nullptr, 0);
  TSubIcon* result = made.Get(0);
  if (result == nullptr) return;
  const uint16_t hotX = image.HotSpotX;
  const uint16_t hotY = image.HotSpotY;
  result->AssignTo(&image);
  image.HotSpotX = hotX;
  image.HotSpotY = hotY;
}

// How the layers of a list meet the target.
struct TComposeWalk {
  TRect Area;              // the part of each layer that lands at the target's top-left
  bool WholeLayers;        // Flatten: top-left copies and compositions of whole layers
  int SubstituteIndex;     // -1: none
  uint32_t SubstituteColor;
};

// The visible layers from the bottom (last index) to the top, the first one copied, every
// later one composited over the target.
void ComposeLayers(const std::vector<std::unique_ptr<TIconLayer>>& layers, TBitmap& target,
                   const TComposeWalk& walk) {
  const TRect whole = Rect(0, 0, target.Width(), target.Height());
  // The lowest layer that is drawn replaces the target's pixels instead of blending with them.
  // With layers 0, 1 and 2 and layer 2 hidden, layer 1 is copied and layer 0 composited over it.
  bool first = true;
  for (int i = static_cast<int>(layers.size()) - 1; i >= 0; --i) {
    TIconLayer& layer = *layers[static_cast<size_t>(i)];
    // The substitute colour stands in for its layer even when that layer is hidden, and it covers
    // the whole target whatever Area is.
    const bool substitute = i == walk.SubstituteIndex;
    if (layer.Hidden && !substitute) continue;
    if (substitute) {
      if (first)
        bmpFillRect32(target, walk.SubstituteColor, whole);
      else
        bmpFillRectAlpha(walk.SubstituteColor, target, whole);
    } else {
      // Composed on each pass without asking Changed, so edited fields take effect here. Compose
      // also clears Changed, after which the layer no longer counts as changed for
      // ApplyLayers(false).
      layer.Compose();
      const TBitmap& picture = *layer.GetImageBitmap();
      if (first)
        bmpCopyRect32(picture, target, walk.Area, 0, 0);
      else if (walk.WholeLayers)
        bmpAlphaCompose32(picture, target);
      else
        bmpComposeRect32(picture, target, walk.Area, 0, 0);
    }
    first = false;
  }
}

}  // namespace

// ---- TIconLayer ----

TIconLayer::TIconLayer() : Bitmap(std::make_unique<TBitmap>()) {
  Bitmap->SetPixelFormat(pf32bit);
}

TIconLayer::~TIconLayer() = default;

void TIconLayer::Compose() {
  // With no offset, fade or shadow there is nothing to compute, so the cached copy is dropped. A
  // shadow radius or shadow offset without intensity has no effect.
  if (OffsetX == 0 && OffsetY == 0 && Fade == 0 && ShadowIntensity == 0) {
    Composed.reset();
    Changed = false;
    return;
  }
  const TBitmap* source = Bitmap.get();
  std::unique_ptr<TBitmap> converted;
  // The conversion works on a copy, so composing never alters the format of the layer's own
  // Bitmap.
  if (source->PixelFormat() != pf32bit) {
    converted = std::make_unique<TBitmap>();
    converted->Assign(source);
    converted->SetPixelFormat(pf32bit);
    source = converted.get();
  }
  const int w = source->Width();
  const int h = source->Height();
  // Offsets come from the stream as full 32-bit values; the sums are made in 64 bits so that they
  // cannot overflow before the clamp.
  int64_t workW = w;
  int64_t workH = h;
  if ((ShadowIntensity != 0 && OffsetX < 0) || OffsetY < 0) {
    // A 48 x 48 layer with a shadow and offsets of -10 and -4 gets a work area of 38 x 44. An
    // offset of -48 or less makes a side 0, and Composed then stays fully transparent.
    workW = int64_t(w) + OffsetX;
    workH = int64_t(h) + OffsetY;
  }
  // Only the top-left w x h of the work area reaches Composed, and what lies beyond the
  // layer's own pixels is transparent, so a larger area changes nothing.
  workW = std::clamp<int64_t>(workW, 0, w);
  workH = std::clamp<int64_t>(workH, 0, h);

  if (!Composed) Composed = std::make_unique<TBitmap>();
  // Composed has the size of the layer whatever the offsets are, and is cleared first because an
  // earlier result may still be in it.
  bmpSetSize32Fill(*Composed, w, h, 0);
  if (workW > 0 && workH > 0) {
    const int ww = static_cast<int>(workW);
    const int wh = static_cast<int>(workH);
    TBitmap work;
    bmpSetSize32Fill(work, ww, wh, 0);
    bmpCopyRect32(*source, work, Rect(0, 0, ww, wh), 0, 0);
    // The fade comes before the shadow, so the shadow is made from the faded pixels.
    if (Fade != 0) bmpFadeAlpha(work, Fade);
    if (ShadowIntensity != 0) {
      TBitmap shadow;
      // The stored shadow offsets are divided by 100 on their way to the effect: 300 becomes 3.
      bmpDropShadow(work, shadow, ShadowRadius, ShadowOffsetX / 100, ShadowOffsetY / 100,
                    ShadowIntensity, ShadowColor);
      bmpCopyRect32(shadow, *Composed, Rect(0, 0, w, h), 0, 0);
    } else {
      bmpCopyRect32(work, *Composed, Rect(0, 0, w, h), 0, 0);
    }
  }
  Changed = false;
}

void TIconLayer::LoadFromStream(TStream& Stream) {
  // An unknown version returns without an error, with one byte consumed and the layer unchanged.
  // TIconLayersList::LoadFromStream therefore looks at the version itself before it calls this.
  if (Stream.ReadU8() != 0) return;
  Stream.ReadU8();  // bits per pixel, always 32
  const int32_t w = Stream.ReadI32();
  const int32_t h = Stream.ReadI32();
  // The sides are limited before they are multiplied. The largest block is 5999 * 5999 * 4 =
  // 143952004 bytes, and it must also fit in the rest of the stream before memory is taken for it.
  if (w < 0 || h < 0 || w >= MaxLayerSide || h >= MaxLayerSide) BadStream();
  const int64_t bytes = int64_t(w) * h * 4;
  if (bytes > Stream.Remaining()) BadStream();
  std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
  Stream.ReadBuffer(pixels.data(), bytes);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(w, h, pf32bit, {}, std::move(pixels));

  const uint8_t fade = Stream.ReadU8();
  const uint8_t intensity = Stream.ReadU8();
  int32_t shadowX = 0, shadowY = 0;
  uint8_t radius = 0;
  // The shadow's offsets and radius are in the record only when the intensity is not 0.
  // SaveToStream follows the same rule; if one side changes alone, every later field is read from
  // the wrong place.
  if (intensity != 0) {
    shadowX = Stream.ReadI32();
    shadowY = Stream.ReadI32();
    radius = Stream.ReadU8();
  }
  const int32_t offsetX = Stream.ReadI32();
  const int32_t offsetY = Stream.ReadI32();
  std::string name = ReadStreamString(Stream);
  const int32_t extra = Stream.ReadI32();
  const bool hidden = Stream.ReadU8() != 0;

  // The fields are set only after the whole record has been read, so an exception above leaves the
  // layer as it was. Active and Changed are not part of the record.
  Bitmap = std::move(bitmap);
  Fade = fade;
  ShadowIntensity = intensity;
  ShadowOffsetX = shadowX;
  ShadowOffsetY = shadowY;
  ShadowRadius = radius;
  OffsetX = offsetX;
  OffsetY = offsetY;
  Name = std::move(name);
  Extra = extra;
  Hidden = hidden;
}

void TIconLayer::SaveToStream(TStream& Stream) {
  // The record states 32 bits per pixel, so the layer's own bitmap is converted for good, not just
  // for the save.
  if (Bitmap->PixelFormat() != pf32bit) Bitmap->SetPixelFormat(pf32bit);
  const int w = Bitmap->Width();
  const int h = Bitmap->Height();
  Stream.WriteU8(0);
  Stream.WriteU8(32);
  Stream.WriteI32(w);
  Stream.WriteI32(h);
  // 32-bit rows have no padding: the bottom-up buffer is the pixel block as stored.
  if (int64_t(w) * h > 0) Stream.WriteBuffer(Bitmap->Bits(), int64_t(w) * h * 4);
  Stream.WriteU8(Fade);
  Stream.WriteU8(ShadowIntensity);
  if (ShadowIntensity != 0) {
    Stream.WriteI32(ShadowOffsetX);
    Stream.WriteI32(ShadowOffsetY);
    Stream.WriteU8(ShadowRadius);
  }
  Stream.WriteI32(OffsetX);
  Stream.WriteI32(OffsetY);
  WriteStreamString(Stream, Name);
  Stream.WriteI32(Extra);
  Stream.WriteU8(Hidden ? 1 : 0);
}

void TIconLayer::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* image = dynamic_cast<const TSubIcon*>(Source)) {
    auto colour = std::make_unique<TBitmap>();
    // A 32-bit image brings its own alpha. Lower depths have only a mask, so the colour bitmap is
    // widened to 32 bits first and its alpha is then set from that mask.
    if (image->GetBitsPerPixel() == 32) {
      image->GetBitmaps(nullptr, colour.get(), nullptr, 0);
      if (colour->PixelFormat() != pf32bit) colour->SetPixelFormat(pf32bit);
    } else {
      TBitmap mask;
      image->GetBitmaps(nullptr, colour.get(), &mask, 0);
      colour->SetPixelFormat(pf32bit);
      bmpSetAlpha(*colour, &mask, 255);
    }
    // Only the pixels are replaced. Name, offsets, fade and shadow stay, which SetActiveLayerImage
    // relies on when it puts a new picture into an existing layer.
    Bitmap = std::move(colour);
    return;
  }
  if (const auto* layer = dynamic_cast<const TIconLayer*>(Source)) {
    Bitmap->Assign(layer->Bitmap.get());
    Fade = layer->Fade;
    ShadowIntensity = layer->ShadowIntensity;
    ShadowOffsetY = layer->ShadowOffsetY;
    ShadowOffsetX = layer->ShadowOffsetX;
    ShadowRadius = layer->ShadowRadius;
    OffsetX = layer->OffsetX;
    OffsetY = layer->OffsetY;
    Name = layer->Name;
    Extra = layer->Extra;
    Hidden = layer->Hidden;
    // The composed picture is rebuilt from the copied fields instead of being copied, and the
    // layer ends with Changed false.
    Compose();
    return;
  }
  TPersistent::Assign(Source);
}

void TIconLayer::AssignTo(TPersistent* Dest) const {
  auto* image = dynamic_cast<TSubIcon*>(Dest);
  if (image == nullptr) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // Composing refreshes the cached picture and the Changed flag of a const layer, hence the cast.
  auto* self = const_cast<TIconLayer*>(this);
  self->Compose();
  WriteBitmapToImage(*self->GetImageBitmap(), *image);
}

// ---- TIconLayersList ----

TIconLayer* TIconLayersList::GetLayer(int Index) const {
  // An index out of range raises here, while TIconProject::GetLayerList answers it with null.
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return Layers[static_cast<size_t>(Index)].get();
}

void TIconLayersList::Assign(const TPersistent* Source) {
  // Without this test Clear would destroy the layers about to be copied.
  if (Source == this) return;
  if (const auto* image = dynamic_cast<const TSubIcon*>(Source)) {
    Clear();
    auto layer = std::make_unique<TIconLayer>();
    layer->Assign(image);
    Layers.push_back(std::move(layer));
    return;
  }
  if (const auto* list = dynamic_cast<const TIconLayersList*>(Source)) {
    Clear();
    for (const auto& source : list->Layers) {
      auto layer = std::make_unique<TIconLayer>();
      layer->Assign(source.get());
      Layers.push_back(std::move(layer));
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TIconLayersList::AssignTo(TPersistent* Dest) const {
  auto* image = dynamic_cast<TSubIcon*>(Dest);
  if (image == nullptr) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // The picture starts without a size, so Flatten gives it that of the top layer; clNone keeps the
  // alpha, from which the image's mask is made.
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  Flatten(picture, clNone);
  WriteBitmapToImage(picture, *image);
}

void TIconLayersList::Flatten(TBitmap& Bitmap, TColor Background) const {
  if (Layers.empty()) return;
  if (Bitmap.PixelFormat() != pf32bit) Bitmap.SetPixelFormat(pf32bit);
  // Only a bitmap of width 0 takes the size of the top layer, index 0. Otherwise the caller's size
  // holds.
  if (Bitmap.Width() == 0) {
    const TBitmap& top = *Layers.front()->Bitmap;
    bmpSetSize32Fill(Bitmap, top.Width(), top.Height(), 0);
  }
  TBitmap* target = &Bitmap;
  TBitmap work;
  // With a background the layers are composed on a transparent work bitmap and laid over the
  // colour at the end. Composed straight onto the filled bitmap, the lowest layer would be copied
  // over the colour and wipe it out.
  if (Background != clNone) {
    bmpSetSize32Fill(work, Bitmap.Width(), Bitmap.Height(), 0);
    target = &work;
  }
  ComposeLayers(Layers, *target,
                TComposeWalk{Rect(0, 0, target->Width(), target->Height()), true, -1, 0});
  if (target == &work) {
    bmpFill32(Bitmap, OpaqueBackground(Background));
    bmpFlattenAlpha(work, Bitmap, ColorToRGB(Background));
  }
}

void TIconLayersList::FlattenWithSubstitute(TBitmap& Bitmap, const TRect& Rect, uint32_t Color,
                                            TColor Background, int Index) const {
  // The differences are taken in 64 bits because Right - Left can overflow an int. Left 10 and
  // Right 42 give 32; a reversed rectangle gives 0 and so an empty bitmap.
  const int64_t w = std::max<int64_t>(0, int64_t(Rect.Right) - Rect.Left);
  const int64_t h = std::max<int64_t>(0, int64_t(Rect.Bottom) - Rect.Top);
  if (w > TBitmap::MaxSide || h > TBitmap::MaxSide) throw EOutOfResources("Out of system resources");
  bmpSetSize32Fill(Bitmap, static_cast<int>(w), static_cast<int>(h), 0);
  if (w == 0 || h == 0 || Layers.empty()) return;
  TBitmap* target = &Bitmap;
  TBitmap work;
  if (Background != clNone) {
    bmpSetSize32Fill(work, Bitmap.Width(), Bitmap.Height(), 0);
    target = &work;
  }
  // Rect is in layer coordinates, and its top-left corner lands at 0, 0 of the target.
  ComposeLayers(Layers, *target, TComposeWalk{Rect, false, Index, Color});
  if (target == &work) {
    bmpFill32(Bitmap, OpaqueBackground(Background));
    bmpFlattenAlpha(work, Bitmap, ColorToRGB(Background));
  }
}

// The same walk as ComposeLayers for one pixel, but without calling Compose: it reads the pictures
// as they were last composed. After a change to a layer's effects, compose or flatten first to get
// matching values. An empty list gives 0 even with a background.
uint32_t TIconLayersList::PixelWithSubstitute(int X, int Y, uint32_t Color, TColor Background,
                                              int Index) const {
  if (Layers.empty()) return 0;
  uint32_t result = 0;
  bool first = true;
  for (int i = Count() - 1; i >= 0; --i) {
    const TIconLayer& layer = *Layers[static_cast<size_t>(i)];
    const bool substitute = i == Index;
    if (layer.Hidden && !substitute) continue;
    const uint32_t value = substitute ? Color : bmpGetPixel32(*layer.GetImageBitmap(), X, Y);
    result = first ? value : ComposePixelRect(value, result);
    first = false;
  }
  if (Background != clNone) result = ComposePixelRect(result, OpaqueBackground(Background));
  return result;
}

uint32_t TIconLayersList::GetPixel(int X, int Y) const {
  // Index -1 matches no layer, so the colour argument is unused.
  return SwapRedBlue(PixelWithSubstitute(X, Y, 0, clNone, -1));
}

void TIconLayersList::LoadFromStream(TStream* Stream) {
  Clear();
  if (Stream == nullptr) return;
  // The least record is 2 bytes for version and depth, 8 for the sides, 2 for fade and intensity,
  // 8 for the offsets, 1 for the empty name, 4 for Extra and 1 for Hidden: 26.
  const int32_t count = ReadCount(*Stream, MinLayerRecordBytes);
  for (int32_t i = 0; i < count; ++i) {
    // Past a record of an unknown version the stream cannot be parsed.
    const int64_t start = Stream->Position();
    if (Stream->ReadU8() != 0) BadStream();
    // The layer reads the version byte again itself, so the stream has to go back to the start of
    // the record.
    Stream->SetPosition(start);
    auto layer = std::make_unique<TIconLayer>();
    layer->LoadFromStream(*Stream);
    Layers.push_back(std::move(layer));
  }
}

void TIconLayersList::SaveToStream(TStream* Stream) const {
  if (Stream == nullptr) return;
  Stream->WriteI32(Count());
  for (const auto& layer : Layers) layer->SaveToStream(*Stream);
}

bool TIconLayersList::HasChangedLayer() const {
  return std::any_of(Layers.begin(), Layers.end(), [](const auto& l) { return l->Changed; });
}

// ---- TIconProject ----

TIconProject::TIconProject() : Icon(std::make_unique<TAdvancedIcon>()) {}

TIconProject::~TIconProject() = default;

int TIconProject::Width() const {
  int w = 0, h = 0, bpp = 0;
  Icon->GetMaxSize(w, h, bpp);
  return w;
}

int TIconProject::Height() const {
  int w = 0, h = 0, bpp = 0;
  Icon->GetMaxSize(w, h, bpp);
  return h;
}

bool TIconProject::Empty() const { return Icon->Images.Count() == 0; }

void TIconProject::Draw(TCanvas& Canvas, const TRect& Rect) {
  // Drawing uses the images, not the layers, so a layer edit shows only after ApplyLayers has
  // written it into its image.
  const TSubIcon* image = Icon->GetBestImage(32, 32, 255);
  if (image != nullptr) DrawSubIconStretched(Canvas, Rect, *image);
}

void TIconProject::LoadFromStream(TStream& Stream) {
  // Whatever happens, one layer list per image afterwards.
  struct TParallel {
    // Done in a destructor so that it also runs when a read below throws: surplus lists are cut
    // off and missing ones added empty.
    TIconProject& project;
    ~TParallel() {
      const size_t images = project.Icon->Images.Count();
      if (project.LayerLists.size() > images) project.LayerLists.resize(images);
      project.EnsureLayerLists();
    }
  } parallel{*this};

  const int64_t start = Stream.Position();
  uint8_t head[4] = {};
  const int64_t got = Stream.Read(head, 4);
  if (got == 4 && std::memcmp(head, IconProjectMagic, 4) == 0) {
    LoadIconProject(Stream);
    return;
  }
  // The four bytes belong to the icon or cursor header, so its loader has to start before them.
  Stream.SetPosition(start);
  // In both formats the second 16-bit word is the type, 1 for an icon and 2 for a cursor.
  if (got == 4 && GetLE16(head + 2) == 2) {
    TAdvancedCursor cursor;
    cursor.LoadCursorFromStream(Stream);
    Icon->Assign(&cursor);
  } else {
    Icon->LoadFromStream(Stream);
  }
  ResetLayerLists();
}

// Expects the stream just behind the magic, which LoadFromStream has consumed.
void TIconProject::LoadIconProject(TStream& Stream) {
  const bool hotSpots = Stream.ReadU8() != 0;
  // An empty image record is one byte.
  const int32_t images = ReadCount(Stream, 1);
  // The old images go only after the new count has been accepted, so a bad count leaves the
  // project unchanged.
  Icon->Images.Clear();
  for (int32_t i = 0; i < images; ++i) {
    auto image = std::make_unique<TSubIcon>();
    image->LoadFromStream(Stream);
    if (hotSpots) {
      image->HotSpotX = Stream.ReadU16();
      image->HotSpotY = Stream.ReadU16();
    }
    Icon->Images.Add(std::move(image));
  }

  // The number of lists is stored on its own and may differ from the number of images; the guard
  // in LoadFromStream evens that out.
  const int32_t lists = ReadCount(Stream, MinListBytes);
  ClearLayerLists();
  for (int32_t i = 0; i < lists; ++i) {
    LayerLists.push_back(std::make_unique<TIconLayersList>());
    LayerLists.back()->LoadFromStream(&Stream);
  }

  if (hotSpots) {
    // The closing block gives its own length, so it can be passed over whatever it holds. A
    // negative length is refused because it would move the stream backwards.
    const int32_t skip = Stream.ReadI32();
    if (skip < 0 || skip > Stream.Remaining()) BadStream();
    Stream.Seek(skip, soCurrent);
  }
}

void TIconProject::SaveToStream(TStream& Stream) {
  const int count = Icon->Images.Count();
  // The flag stands before the images in the stream, so all of them are looked at first. One hot
  // spot other than 0, 0 makes every image carry its pair. Layers are not applied here: images are
  // written as they stand.
  bool hotSpots = false;
  for (int i = 0; i < count; ++i) {
    const TSubIcon* image = Icon->Images.Get(i);
    if (image->HotSpotX != 0 || image->HotSpotY != 0) hotSpots = true;
  }
  Stream.WriteBuffer(IconProjectMagic, 4);
  Stream.WriteU8(hotSpots ? 1 : 0);
  Stream.WriteI32(count);
  for (int i = 0; i < count; ++i) {
    const TSubIcon* image = Icon->Images.Get(i);
    image->SaveToStream(Stream);
    if (hotSpots) {
      Stream.WriteU16(image->HotSpotX);
      Stream.WriteU16(image->HotSpotY);
    }
  }
  Stream.WriteI32(LayerListCount());
  for (const auto& list : LayerLists) list->SaveToStream(&Stream);
  if (hotSpots) {
    // The closing block that LoadIconProject skips: a length of 4 and then four zero bytes.
    Stream.WriteI32(4);
    Stream.WriteU32(0);
  }
}

void TIconProject::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* icon = dynamic_cast<const TAdvancedIcon*>(Source)) {
    ClearLayerLists();
    // The project's own icon may be passed in; its images then stay and only the layers are
    // dropped.
    if (icon != Icon.get()) Icon->Assign(icon);
    EnsureLayerLists();
    return;
  }
  TGraphic::Assign(Source);
}

void TIconProject::Assign(TClipboard& Source) {
  ClearLayerLists();
  Icon->Assign(Source);
  EnsureLayerLists();
}

void TIconProject::AssignTo(TPersistent* Dest) const {
  auto* self = const_cast<TIconProject*>(this);
  if (auto* icon = dynamic_cast<TAdvancedIcon*>(Dest)) {
    // An icon has no place for layers, so changed ones are first written into this project's
    // images, although the method is const.
    self->ApplyLayers(false);
    if (icon != Icon.get()) icon->Assign(Icon.get());
    return;
  }
  if (auto* project = dynamic_cast<TIconProject*>(Dest)) {
    // Has to come before Clear, which would empty the source as well.
    if (project == this) return;
    project->Clear();
    project->Icon->Assign(Icon.get());
    for (const auto& list : LayerLists) {
      project->AddEmptyLayerList();
      project->LayerLists.back()->Assign(list.get());
    }
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TIconProject::Clear() {
  ClearLayerLists();
  Icon->Images.Clear();
}

void TIconProject::MoveImage(int From, int To) {
  if (From == To) return;
  Icon->Images.Move(From, To);
  const int lists = LayerListCount();
  if (From < 0 || From >= lists || To < 0 || To >= lists) return;
  // To counts after the removal: moving 0 to 2 in a, b, c leaves b, c and then inserts at 2,
  // giving b, c, a.
  auto list = std::move(LayerLists[static_cast<size_t>(From)]);
  LayerLists.erase(LayerLists.begin() + From);
  LayerLists.insert(LayerLists.begin() + To, std::move(list));
}

void TIconProject::DeleteImage(int Index) {
  // An index without a list skips this step and is left to Images.Delete.
  if (Index >= 0 && Index < LayerListCount()) LayerLists.erase(LayerLists.begin() + Index);
  Icon->Images.Delete(Index);
}

int TIconProject::AddImage(std::unique_ptr<TSubIcon> Image) {
  auto list = std::make_unique<TIconLayersList>();
  // The list gets its first layer from the image here because Image is null once it has been moved
  // into Icon->Images.
  list->Assign(Image.get());
  const int count = Icon->Images.Add(std::move(Image));
  LayerLists.push_back(std::move(list));
  return count;
}

void TIconProject::InsertImage(int Index, std::unique_ptr<TSubIcon> Image) {
  Icon->Images.Insert(Index, std::move(Image));
  // Unlike AddImage, this pairs the image with an empty list, so ApplyLayers leaves its pixels
  // alone.
  auto list = std::make_unique<TIconLayersList>();
  if (Index >= 0 && Index < LayerListCount())
    LayerLists.insert(LayerLists.begin() + Index, std::move(list));
  else
    LayerLists.push_back(std::move(list));
}

int TIconProject::AddFromBitmap(TGraphic* Graphic, TBitmap* Mask, int Fill) {
  // The count before and after shows whether an image was made; if not, no list is added and the
  // result is -1. Only the low byte of Fill is used, so 256 counts as 0.
  const int before = Icon->Images.Count();
  ::AddFromBitmap(Icon->Images, Graphic, Mask, Fill & 0xFF);
  if (Icon->Images.Count() == before) return -1;
  AddEmptyLayerList();
  return LayerListCount() - 1;
}

int TIconProject::AddFromBitmapAlt(TGraphic* Graphic, TBitmap* Mask, int Fill) {
  return AddFromBitmap(Graphic, Mask, Fill);
}

void TIconProject::TakeAllImages(TAdvancedIcon* SourceIcon) {
  // Null and the project's own icon take nothing over, but missing lists are still filled up.
  if (SourceIcon != nullptr && SourceIcon != Icon.get()) Icon->Images.TakeAll(SourceIcon);
  EnsureLayerLists();
}

void TIconProject::AppendProject(const TPersistent* Source) {
  const auto* project = dynamic_cast<const TIconProject*>(Source);
  if (project == nullptr) return;
  // Counts first: the source may be this project.
  const size_t lists = project->LayerLists.size();
  const int images = project->Icon->Images.Count();
  // Access by index matters when the project is appended to itself: push_back may move the
  // vector's storage, which would break iterators, and the fixed count keeps the loop from chasing
  // its own additions.
  for (size_t i = 0; i < lists; ++i) {
    auto copy = std::make_unique<TIconLayersList>();
    copy->Assign(project->LayerLists[i].get());
    LayerLists.push_back(std::move(copy));
  }
  for (int i = 0; i < images; ++i)
    Icon->Images.Add(TSubIcon::CreateCopy(*project->Icon->Images.Get(i)));
  OrderSnapshot.reset();
}

void TIconProject::SetActiveLayerImage(int Index, const TSubIcon& Image,
                                       const std::string& Name) {
  TIconLayersList* list = GetLayerList(Index);
  if (list == nullptr) ListIndexError(Index);
  TIconLayer* active = nullptr;
  for (const auto& layer : list->Layers) {
    // Every layer that is not active gets hidden, so the new picture shows alone. If several are
    // active, the last one receives it.
    if (layer->Active)
      active = layer.get();
    else
      layer->Hidden = true;
  }
  if (active != nullptr) {
    active->Assign(&Image);
  } else {
    // Without an active layer a new one goes in at index 0, the top of the stack, named from the
    // former top layer.
    auto layer = std::make_unique<TIconLayer>();
    layer->Assign(&Image);
    layer->Name = IncrementTrailingNumber(list->Layers.empty() ? std::string()
                                                               : list->Layers.front()->Name);
    // Moving the unique_ptr into the list does not move the layer itself, so this pointer stays
    // good.
    active = layer.get();
    list->Layers.insert(list->Layers.begin(), std::move(layer));
  }
  active->Hidden = false;
  active->Active = true;
  // An empty Name keeps the one the layer already has.
  if (!Name.empty()) active->Name = Name;
}

void TIconProject::ClearLayerLists() { LayerLists.clear(); }

void TIconProject::ResetLayerLists() {
  ClearLayerLists();
  EnsureLayerLists();
}

void TIconProject::EnsureLayerLists() {
  while (LayerListCount() < Icon->Images.Count()) AddEmptyLayerList();
}

void TIconProject::AddEmptyLayerList() { LayerLists.push_back(std::make_unique<TIconLayersList>()); }

void TIconProject::ApplyLayers(bool Force) {
  for (int i = 0; i < LayerListCount(); ++i) {
    const TIconLayersList& list = *LayerLists[static_cast<size_t>(i)];
    // An image with an empty list keeps its own pixels even when Force is set; there is nothing to
    // flatten into it.
    if (list.Layers.empty() || (!Force && !list.HasChangedLayer())) continue;
    // There may be more lists than images, so the image is tested for null.
    if (TSubIcon* image = Icon->Images.Get(i)) list.AssignTo(image);
  }
}

bool TIconProject::HasLayerData() const {
  for (const auto& list : LayerLists) {
    // Two layers count even when both are plain. A single one counts only with a fade or a shadow
    // radius, since otherwise its pixels are all it adds.
    if (list->Count() > 1) return true;
    if (list->Count() == 1) {
      const TIconLayer& layer = *list->Layers.front();
      if (layer.Fade != 0 || layer.ShadowRadius != 0) return true;
    }
  }
  return false;
}

// Call this before the images are reordered and RestoreLayerOrder afterwards. The pointers serve
// only to recognise the images again and are not followed.
void TIconProject::RememberImageOrder() {
  if (!OrderSnapshot) OrderSnapshot = std::make_unique<std::vector<const TSubIcon*>>();
  OrderSnapshot->clear();
  for (int i = 0; i < Icon->Images.Count(); ++i) OrderSnapshot->push_back(Icon->Images.Get(i));
}

void TIconProject::RestoreLayerOrder() {
  // With unequal counts lists and images cannot be matched, so all layers are dropped and each
  // image gets an empty list.
  if (LayerListCount() != Icon->Images.Count()) {
    ResetLayerLists();
    OrderSnapshot.reset();
    return;
  }
  std::vector<std::unique_ptr<TIconLayersList>> old = std::move(LayerLists);
  LayerLists.clear();
  std::vector<const TSubIcon*> snapshot;
  if (OrderSnapshot) snapshot = *OrderSnapshot;
  for (int i = 0; i < Icon->Images.Count(); ++i) {
    // With lists a, b, c for images A, B, C and the new order C, A, B, C is found at 2 and takes
    // c; A and B are then both found at 0, giving c, a, b.
    const auto found = std::find(snapshot.begin(), snapshot.end(), Icon->Images.Get(i));
    // The snapshot and the old lists are kept parallel while entries are taken out.
    if (found == snapshot.end() || static_cast<size_t>(found - snapshot.begin()) >= old.size())
      continue;
    const auto k = found - snapshot.begin();
    LayerLists.push_back(std::move(old[static_cast<size_t>(k)]));
    old.erase(old.begin() + k);
    snapshot.erase(found);
  }
  // Lists that no image claimed are appended from last to first, so none is lost and the counts
  // stay equal.
  for (auto it = old.rbegin(); it != old.rend(); ++it) LayerLists.push_back(std::move(*it));
  OrderSnapshot.reset();
}

TIconLayersList* TIconProject::GetLayerList(int Index) const {
  // Null lets callers choose their own answer; SetActiveLayerImage turns it into a list index
  // error.
  if (Index < 0 || Index >= LayerListCount()) return nullptr;
  return LayerLists[static_cast<size_t>(Index)].get();
}

// ---- Free functions ----

void DrawSubIconStretched(TCanvas& Canvas, const TRect& Rect, const TSubIcon& Image) {
  if (Image.GetBitsPerPixel() == 32) {
    TBitmap colour;
    Image.GetBitmaps(nullptr, &colour, nullptr, 0);
    if (colour.Empty()) return;
    if (colour.PixelFormat() != pf32bit) colour.SetPixelFormat(pf32bit);
    DrawBitmapOnDC(colour, Canvas, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), clNone);
    return;
  }
  TBitmap colour;
  TBitmap mask;
  Image.GetBitmaps(nullptr, &colour, &mask, 0);
  if (colour.Empty() || mask.Empty()) return;
  // The mask goes first: its black pixels blacken the canvas and its white ones keep it. The XOR
  // then puts the colours on the black parts, and black colour pixels leave the rest unchanged. In
  // the other order the mask would erase the colours.
  Canvas.StretchBlt(Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), *mask.Canvas(), 0, 0,
                    mask.Width(), mask.Height(), cmSrcAnd);
  Canvas.StretchBlt(Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), *colour.Canvas(), 0, 0,
                    colour.Width(), colour.Height(), cmSrcInvert);
}

void LoadIconProjectFile(TAdvancedIcon& Icon, const std::string& FileName) {
  TIconProject project;
  project.LoadFromFile(FileName);
  // Only the images are handed over; the layers read from the file go away with the local project.
  Icon.Assign(project.Icon.get());
}

void RegisterIconProjectFormat() {
  RegisterFileFormat<TIconProject>(IconProjectExtension, IconProjectDescription);
}
