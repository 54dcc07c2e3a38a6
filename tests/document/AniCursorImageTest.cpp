// Animated cursors as pictures: the ANI steps turned into GIF frames, read back by our GIF
// reader and by ImageMagick.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/AdvancedIcon.h"
#include "document/AniCursorImage.h"
#include "document/AnimatedCursor.h"
#include "platform/Picture.h"
#include "platform/Streams.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kFixtures = std::string(MORVELL_TEST_FIXTURES) + "/";

// One frame per image of icon-depths.ico (1, 4, 8, 24 and 32 bits; 5x3 up to 13x11).
void MakeAnimation(TAnimatedCursor& animation) {
  // A failed ASSERT here returns only from this helper, so the calling test would go on with an
  // animation that holds no frames.
  TAdvancedIcon icons;
  ASSERT_TRUE(icons.LoadFromFile(kFixtures + "icon-depths.ico"));
  for (int i = 0; i < icons.Images.Count(); ++i) {
    auto frame = std::make_unique<TAdvancedIcon>();
    // Each frame gets its own copy of the image, because the icon list read from the file is
    // destroyed when this helper returns.
    frame->Images.Add(TSubIcon::CreateCopy(*icons.Images.Get(i)));
    animation.AddFrame(std::move(frame), "");
  }
}

std::string SaveAni(TAnimatedCursor& animation, const std::string& path) {
  animation.SaveToFile(path);
  return path;
}

}  // namespace

TEST(AniCursorImageTest, AniOpensAsPictureAndItsGifReadsBack) {
  TAnimatedCursor animation;
  MakeAnimation(animation);
  // Steps 0, 2, 4, 2 with rates in jiffies; 6 jiffies are 10 hundredths.
  animation.Sequence.Clear();
  animation.Rates.Clear();
  // Frame 2 is shown twice, so the animation has four steps but uses only three of its five
  // frames; the GIF must follow the steps, not the frames.
  for (int32_t frame : {0, 2, 4, 2}) animation.Sequence.Add(frame);
  // A jiffy is a sixtieth of a second, so a delay is rate * 100 / 60 hundredths, rounded: 6 gives
  // 10, 1 gives 1.67 and so 2, 30 gives 50, 9 gives 15.
  for (int32_t rate : {6, 1, 30, 9}) animation.Rates.Add(rate);
  animation.Title = "Spin";
  animation.Artist = "Me";
  const std::string dir = testsupport::MakeScratchDir("anigif");
  const std::string ani = SaveAni(animation, dir + "/spin.ani");

  TPicture picture;
  picture.LoadFromFile(ani);
  auto* image = dynamic_cast<TAniCursorImage*>(picture.Graphic());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->StepCount, 4);
  // The depth matches the first step's 1-bit frame, while the width and height below are those of
  // the largest step, 13x11, although the first step is only 5x3.
  EXPECT_EQ(image->BitCount, 1);
  EXPECT_EQ(image->Width(), 13);
  EXPECT_EQ(image->Height(), 11);
  const std::string gif = dir + "/spin.gif";
  picture.SaveToFile(gif);

  const std::vector<int> delays{10, 2, 50, 15};
  const std::vector<std::pair<int, int>> sizes{{5, 3}, {9, 7}, {13, 11}, {9, 7}};
  TGIFImage back;
  back.LoadFromFile(gif);
  // This must stop the test on a mismatch, because the loop uses the frame number to index the
  // four expected delays and sizes.
  ASSERT_EQ(back.Frames.size(), 4u);
  for (size_t i = 0; i < back.Frames.size(); ++i) {
    const TGIFFrame& frame = back.Frames[i];
    EXPECT_EQ(frame.Delay, delays[i]) << i;
    // Disposal 2 restores the background after a frame. Without it the 9x7 last step would leave
    // the edges of the 13x11 step before it on screen.
    EXPECT_EQ(frame.Disposal, 2) << i;
    EXPECT_EQ(frame.TransparentIndex, -1) << i;  // flattened on the button face
    EXPECT_EQ(std::make_pair(frame.Width, frame.Height), sizes[i]) << i;
  }
  EXPECT_EQ(back.Frames[0].Comments, (std::vector<std::string>{"Title: Spin", "Artist: Me"}));
  EXPECT_TRUE(back.Frames[1].Comments.empty());

  bool ok = false;
  // ImageMagick prints one line per frame with width, height, delay in hundredths and disposal,
  // where it calls disposal 2 "Background".
  const std::string info = testsupport::CommandOutput(
      "/usr/bin/convert '" + gif + "' -format '%w %h %T %D\\n' info:", ok);
  ASSERT_TRUE(ok) << info;
  std::ostringstream expected;
  for (size_t i = 0; i < delays.size(); ++i)
    expected << sizes[i].first << ' ' << sizes[i].second << ' ' << delays[i] << " Background\n";
  EXPECT_EQ(info, expected.str());
}

TEST(AniCursorImageTest, TransparentAndFlatFramesFollowTheMasks) {
  TAnimatedCursor animation;
  MakeAnimation(animation);
  TGIFImage transparent, flat;
  BuildGifFromAnimation(animation, transparent, AniTransparentBackground);
  BuildGifFromAnimation(animation, flat, clRed);
  ASSERT_EQ(transparent.Frames.size(), 5u);
  ASSERT_EQ(flat.Frames.size(), 5u);
  EXPECT_TRUE(transparent.Looping);
  // Counts the transparent pixels that were really compared, so the test cannot pass by skipping
  // them all.
  int clearPixels = 0;
  for (int i = 0; i < 5; ++i) {
    TBitmap colour, mask, shown, flatShown;
    animation.GetFrameImage(i)->GetBitmaps(nullptr, &colour, &mask, 0);
    transparent.RenderFrame(i, shown);
    flat.RenderFrame(i, flatShown);
    EXPECT_EQ(flat.Frames[static_cast<size_t>(i)].TransparentIndex, -1);
    for (int y = 0; y < mask.Height(); ++y)
      for (int x = 0; x < mask.Width(); ++x) {
        const bool clear = (mask.PixelColor(x, y) & 0xFFFFFF) == clWhite;
        // A white mask pixel over a colour other than black inverts the screen in an icon. A GIF
        // pixel can only be opaque or transparent, so these are left out, as are frames with
        // 32-bit colour.
        const bool inverted = clear && (colour.PixelColor(x, y) & 0xFFFFFF) != 0;
        if (inverted || colour.PixelFormat() == pf32bit) continue;
        clearPixels += clear;
        // The top byte is alpha: it must be zero exactly where the mask is white. In the flat GIF
        // the same pixels must show the red background instead.
        EXPECT_EQ((shown.RawPixel(x, y) >> 24) == 0, clear) << i << ' ' << x << ',' << y;
        if (clear) {
          EXPECT_EQ(flatShown.PixelColor(x, y) & 0xFFFFFF, TColor(clRed)) << i;
        }
      }
  }
  EXPECT_GT(clearPixels, 0);

  // Many steps of one frame stop at the GIF's budget.
  TGIFImage capped;
  // The animation has five steps, so a limit of three must cut the last two.
  capped.MaxFrames = 3;
  BuildGifFromAnimation(animation, capped, AniTransparentBackground);
  EXPECT_EQ(capped.Frames.size(), 3u);

  // Rates outside what a GIF delay holds are clamped; an animation without images gives none.
  animation.Rates.Put(0, -5);
  // 50000000 jiffies would be about 83 million hundredths, but a GIF delay is a 16-bit field that
  // ends at 65535. The limit of three frames still applies here, so frames 0 and 1 both exist.
  animation.Rates.Put(1, 50000000);
  BuildGifFromAnimation(animation, capped, clRed);
  EXPECT_EQ(capped.Frames[0].Delay, 0);
  EXPECT_EQ(capped.Frames[1].Delay, 65535);
  TAnimatedCursor empty;
  // The target still holds three frames from the build before, so this also checks that a build
  // clears old results.
  BuildGifFromAnimation(empty, capped, clRed);
  EXPECT_TRUE(capped.Frames.empty());
  EXPECT_FALSE(capped.Looping);
}

TEST(AniCursorImageTest, DamagedAniIsRefused) {
  TAniCursorImage image;
  const std::string bytes = "RIFF\x10\0\0\0ACONjunkjunkjunk";
  TCustomMemoryStream s;
  s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
  EXPECT_THROW(image.LoadFromStream(s), std::exception);
}
