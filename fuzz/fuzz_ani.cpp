// Animated cursors: the chunk reader, the frames, the GIF of the steps, the step edits and the
// writer.
#include "document/AniCursorImage.h"
#include "document/AnimatedCursor.h"
#include "fuzz/FuzzIcon.h"
#include "fuzz/FuzzSupport.h"

// Parses the input as an animated cursor, reads its frames and steps, builds a GIF on each of two
// backgrounds, then saves the cursor and edits the steps of the copy read back. All stages share
// one FuzzRun, so an exception in any of them skips the rest.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  FuzzRun([&] {
    TCustomMemoryStream s;
    s.SetPointer(data, static_cast<int64_t>(size));
    TAnimatedCursor animation;
    animation.LoadFromStream(s);
    for (int i = 0; i < animation.Frames.Count(); ++i) FuzzUseIcon(*animation.GetFrame(i));
    for (int i = 0; i < animation.GetStepCount(); ++i) (void)animation.GetStepImage(i);
    for (TColor background : {AniTransparentBackground, TColor(clBtnFace)}) {
      TGIFImage gif;
      gif.MaxPixels = int64_t{1} << 20;
      BuildGifFromAnimation(animation, gif, background);
      if (!gif.Empty()) {
        TMemoryStream written;
        gif.SaveToStream(written);
      }
    }
    TMemoryStream out;
    animation.SaveToStream(out);
    // Writing leaves the position at the end; without the rewind the second load would find no
    // data.
    out.SetPosition(0);
    TAnimatedCursor again;
    again.LoadFromStream(out);
    // With 3 steps the move goes from 0 to 2; with none the target index would be -1.
    if (again.GetStepCount() > 1) {
      again.ReverseSteps();
      again.MoveStep(0, again.GetStepCount() - 1);
      again.DeleteStep(0);
    }
  });
  return 0;
}
