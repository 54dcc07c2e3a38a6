/*
 * Turns the steps of an animated cursor into the frames of a GIF, so that the cursor can be shown
 * and stored as a picture. Loading parses the stream into a temporary animation, from which
 * BuildGifFromAnimation makes the frames step by step. Background picks the path: the transparent
 * value turns the AND mask into GIF transparency, another colour is painted behind each step. It
 * has to be set before loading, because the frames are built once.
 */
#include "document/AniCursorImage.h"

#include <algorithm>
#include <cmath>

#include "document/AnimatedCursor.h"
#include "document/subIcon.h"
#include "platform/Picture.h"
#include "raster/ColorReduce.h"
#include "raster/Compose.h"

namespace {

// Jiffies (1/60 s) to hundredths of a second, within what a GIF delay can hold.
int DelayOfRate(int32_t rate) {
  // A rate of 10 gives 16.67 and so 17 hundredths; a negative rate becomes 0.
  const double hundredths = std::round(static_cast<double>(rate) * 100.0 / 60.0);
  return static_cast<int>(std::clamp(hundredths, 0.0, 65535.0));
}

// White in the AND mask lets the screen show through, so one such pixel is enough to need a
// transparent index.
bool MaskHasClearPixels(const TBitmap& mask) {
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      if ((mask.PixelColor(x, y) & 0xFFFFFF) == clWhite) return true;
  return false;
}

bool AllIndicesUsed(const TBitmap& bitmap) {
  std::vector<bool> used(256, false);
  int count = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t i = bitmap.RawPixel(x, y) & 255;
      if (!used[i]) used[i] = true, ++count;
      if (count == 256) return true;
    }
  return false;
}

// The frame with its mask as the GIF's transparency: 1 and 4 bits as they are, others in 8 bits
// with an index left free for the transparent pixels.
void AddTransparentFrame(TGIFImage& image, TBitmap& colour, const TBitmap& mask) {
  const TPixelFormat format = colour.PixelFormat();
  if (format == pf1bit || format == pf4bit) {
    image.AddFrame(colour, &mask);
    return;
  }
  TBitmap indexed;
  if (format == pf8bit)
    indexed.Assign(&colour);
  else
    ConvertTo256Colors(colour, indexed, false, 0, 1);
  // With all 256 indices taken there is no room for a transparent one, so the original colours are
  // reduced again, to 255. A mask without clear pixels needs no such index and the frame keeps its
  // 256.
  if (AllIndicesUsed(indexed) && MaskHasClearPixels(mask)) {
    TBitmap reduced;
    QuantizeTo255Colors(colour, reduced, 1);
    image.AddFrame(reduced, &mask);
    return;
  }
  image.AddFrame(indexed, &mask);
}

// The frame as it shows over the background: alpha images blended, the others through their
// AND mask and XOR colour.
void AddFlatFrame(TGIFImage& image, const TBitmap& colour, const TBitmap& mask, TColor background) {
  const TColor back = ColorToRGB(background) & 0xFFFFFF;
  TBitmap flat(colour.Width(), colour.Height(), pf24bit);
  if (colour.PixelFormat() == pf32bit) {
    bmpFlattenAlpha(colour, flat, back);
  } else {
    for (int y = 0; y < flat.Height(); ++y)
      for (int x = 0; x < flat.Width(); ++x) {
        // Pixels outside the mask count as opaque.
        const bool clear = x < mask.Width() && y < mask.Height() &&
                           (mask.PixelColor(x, y) & 0xFFFFFF) == clWhite;
        // Opaque pixels give 0 ^ colour, the colour itself. Clear ones are XORed with the
        // background: black leaves it alone, white inverts it, so 0xC0C0C0 becomes 0x3F3F3F.
        const TColor pixel = (clear ? back : 0) ^ (colour.PixelColor(x, y) & 0xFFFFFF);
        flat.SetRawPixel(x, y, flat.ColorToRaw(pixel));
      }
  }
  TBitmap indexed;
  ConvertTo256Colors(flat, indexed, false, 0, 1);
  image.AddFrame(indexed, nullptr);
}

}  // namespace

void BuildGifFromAnimation(const TAnimatedCursor& Animation, TGIFImage& Image, TColor Background) {
  Image.Frames.clear();
  Image.GlobalColorMap.clear();
  Image.ScreenWidth = Image.ScreenHeight = 0;
  Image.BackgroundIndex = 0;
  Image.Looping = false;
  const bool transparent = Background == AniTransparentBackground;
  int64_t pixels = 0;
  for (int step = 0; step < Animation.GetStepCount(); ++step) {
    // A step without an image adds no frame, so the GIF can hold fewer frames than StepCount
    // tells.
    const TSubIcon* first = Animation.GetStepImage(step);
    if (first == nullptr) continue;
    TBitmap colour, mask;
    first->GetBitmaps(nullptr, &colour, &mask, 0);
    if (colour.Width() < 1 || colour.Height() < 1) continue;
    // Each step is a whole frame of its own: many steps of one big frame would otherwise make
    // a small file cost gigabytes.
    pixels += int64_t{colour.Width()} * colour.Height();
    // Tested before the frame is added: the step that would pass a limit is left out, with those
    // after it.
    if (pixels > Image.MaxPixels || static_cast<int>(Image.Frames.size()) >= Image.MaxFrames) break;
    if (transparent)
      AddTransparentFrame(Image, colour, mask);
    else
      AddFlatFrame(Image, colour, mask, Background);
    TGIFFrame& frame = Image.Frames.back();
    frame.HasControl = true;
    frame.Delay = DelayOfRate(step < Animation.Rates.Count() ? Animation.Rates.Get(step)
                                                             : Animation.Header.DisplayRate);
    // Clears each frame before the next; otherwise the old picture would show through the next
    // one's transparent pixels.
    frame.Disposal = 2;
  }
  if (Image.Frames.empty()) return;
  Image.Looping = true;
  TGIFFrame& first = Image.Frames.front();
  if (!Animation.Title.empty()) first.Comments.push_back("Title: " + Animation.Title);
  if (!Animation.Artist.empty()) first.Comments.push_back("Artist: " + Animation.Artist);
}

void TAniCursorImage::LoadFromStream(TStream& Stream) {
  // Parsed into a local object, so a stream that raises here leaves the present picture as it was.
  TAnimatedCursor animation;
  animation.LoadFromStream(Stream);
  StepCount = animation.GetStepCount();
  const TSubIcon* first = animation.Frames.Count() > 0 ? animation.GetFrameImage(0) : nullptr;
  BitCount = first != nullptr ? first->GetBitsPerPixel() : 0;
  BuildGifFromAnimation(animation, *this, Background);
  Changed();
}

void TAniCursorImage::Assign(const TPersistent* Source) {
  TGIFImage::Assign(Source);
  // Another kind of source has no such fields, and the three then keep their present values.
  if (const auto* other = dynamic_cast<const TAniCursorImage*>(Source); other && other != this) {
    StepCount = other->StepCount;
    BitCount = other->BitCount;
    Background = other->Background;
  }
}

void RegisterAniCursorFormat() { RegisterFileFormat<TAniCursorImage>("ANI", "Animated cursor"); }
