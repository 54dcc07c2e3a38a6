// The view and image commands of the main window on the current image window: when they are
// enabled and checked, and what each image operation does and undoes.
#include <QAction>
#include <QCoreApplication>
#include <filesystem>
#include <gtest/gtest.h>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "shell/uIcon.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

// Triggers main-window actions by name and reads the outcome from the canvas, the undo list and
// the settings. An icon window is opened from a scratch directory, SelectDepth picks the image to
// work on, and IdleUpdate brings the actions' enabled and checked states up to date before they
// are read. Changes to pixels are judged by comparing byte snapshots taken before a command, after
// it and after undo.
class ImageCommands : public WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    dir = testsupport::MakeScratchDir("image-commands");
  }
  TfmIcon* Open() { return OpenDepthsIcon(dir); }
  // Joins the rows into one string, so that two states of the image compare with a plain ==. A row
  // gives width * bits / 8 bytes, for example 16 * 32 / 8 = 64, which leaves out any padding after
  // the pixels.
  static std::string Pixels(TfmIcon& doc) {
    const TBitmap& b = *doc.box->GetImage();
    std::string out;
    for (int y = 0; y < b.Height(); ++y)
      out.append(reinterpret_cast<const char*>(b.ScanLine(y)),
                 static_cast<size_t>(b.Width() * StorageBitsOf(b.PixelFormat()) / 8));
    return out;
  }
  // Reads the state as last refreshed, so a test that has changed the canvas calls IdleUpdate
  // first.
  bool Enabled(const char* name) { return main->Action(name)->isEnabled(); }
  bool Checked(const char* name) { return main->Action(name)->isChecked(); }

  std::string dir;
};

// These need no more than an open image. Zooming in and out is tested apart, because it also
// depends on the current scale.
const char* const CanvasCommands[] = {
    "aDisplayAutoZoom", "aDisplayGrid", "aDisplayGridP", "aDisplayLargeGrid",
    "aDisplayCenterLines", "mnScale1", "mnScale16", "aRotate90", "aRotate270", "aRotate180",
    "aFlipH", "aFlipV", "aRollR", "aRollL", "aRollU", "aRollD", "mnEffectsGrayscale"};

TEST_F(ImageCommands, EnabledAndCheckedFollowTheCanvas) {
  // No icon window is open yet, so the canvas commands must be off.
  main->IdleUpdate();
  for (const char* name : CanvasCommands) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_FALSE(Enabled("aDisplayZoomIn"));
  EXPECT_FALSE(Enabled("aDisplayZoomOut"));

  TfmIcon* doc = Open();
  ASSERT_NE(doc, nullptr);
  for (int bits : {8, 32})
    for (bool selection : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, selection " << selection);
      ASSERT_TRUE(SelectDepth(*doc, bits));
      if (selection) main->Action("aEditSelectAll")->trigger();
      // The 32-bit round without a selection follows the 8-bit round with one, so this also proves
      // that SelectDepth left no selection behind.
      ASSERT_EQ(doc->box->Frame.Active, selection);
      main->IdleUpdate();
      for (const char* name : CanvasCommands) EXPECT_TRUE(Enabled(name)) << name;
      // Scale 1 is the lower end, where zooming out is off; 64, set below, is the upper end, where
      // zooming in is off.
      doc->box->SetScale(1);
      main->IdleUpdate();
      EXPECT_TRUE(Enabled("aDisplayZoomIn"));
      EXPECT_FALSE(Enabled("aDisplayZoomOut"));
      main->Action("aDisplayZoomIn")->trigger();
      EXPECT_EQ(doc->box->Scale, 2);
      main->IdleUpdate();
      EXPECT_TRUE(Enabled("aDisplayZoomOut"));
      main->Action("mnScale16")->trigger();
      EXPECT_EQ(doc->box->Scale, 16);
      doc->box->SetScale(64);
      main->IdleUpdate();
      EXPECT_FALSE(Enabled("aDisplayZoomIn"));
      main->Action("aDisplayZoomOut")->trigger();
      // Just a smaller scale is demanded, so the size of the step down from 64 stays open.
      EXPECT_LT(doc->box->Scale, 64);
    }

  // The toggles reach the canvas, and their check comes back from it or the setting.
  for (const char* name : {"aDisplayAutoZoom", "aDisplayGrid", "aDisplayGridP",
                           "aDisplayLargeGrid", "aDisplayCenterLines"}) {
    SCOPED_TRACE(name);
    main->IdleUpdate();
    const bool before = Checked(name);
    main->Action(name)->trigger();
    main->IdleUpdate();
    EXPECT_NE(Checked(name), before);
  }
  // Three toggles are kept in the settings and must match them; the large grid and auto zoom are
  // compared with the check of their action instead.
  EXPECT_EQ(doc->box->ShowGrid, Cfg().Grid);
  EXPECT_EQ(doc->box->PerspectiveGrid, Cfg().GridP);
  EXPECT_EQ(doc->box->LargeGrid, Checked("aDisplayLargeGrid"));
  EXPECT_EQ(doc->box->CenterLines, Cfg().CenterLines);
  EXPECT_EQ(doc->box->AutoScale, Checked("aDisplayAutoZoom"));
}

TEST_F(ImageCommands, EachImageOperationChangesTheImageAndUndoes) {
  TfmIcon* doc = Open();
  ASSERT_NE(doc, nullptr);
  const struct {
    const char* Action;
    const char* Caption;
  } cases[] = {{"aRotate90", "Rotate"},          {"aRotate270", "Rotate"},
               {"aRotate180", "Rotate"},         {"aFlipH", "Flip horizontally"},
               {"aFlipV", "Flip vertically"},    {"aRollR", "Roll"},
               {"aRollL", "Roll"},               {"aRollU", "Roll"},
               {"aRollD", "Roll"},               {"mnEffectsGrayscale", "Grayscale"}};
  for (int bits : {8, 32})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << c.Action);
      ASSERT_TRUE(SelectDepth(*doc, bits));
      TBitmap& image = *doc->box->GetImage();
      // A lone coloured corner, so that every turn, flip and roll moves something.
      const int bytes = StorageBitsOf(image.PixelFormat()) / 8;
      // At 32 bits the four bytes become 0x35, 0x5D, 0x85 and 0xAD, which all differ, so grayscale
      // has a colour to remove; at 8 bits a single index 0x35 is written. It goes straight into
      // the bitmap before the snapshot, so undo has to bring this corner back too.
      for (int i = 0; i < bytes; ++i) image.ScanLine(0)[i] = uint8_t(0x35 + 40 * i);
      const std::string before = Pixels(*doc);
      main->IdleUpdate();
      ASSERT_TRUE(Enabled(c.Action));
      main->Action(c.Action)->trigger();
      const TUndoList& undo = doc->box->UndoList;
      ASSERT_GT(undo.Count(), 0);
      EXPECT_EQ(undo.Caption(undo.Count() - 1), c.Caption);
      // At 8 bits the snapshot holds palette indices, not colours, so grayscale may leave it as it
      // was.
      if (bits == 32 || std::string(c.Action) != "mnEffectsGrayscale") {
        EXPECT_NE(Pixels(*doc), before);
      }
      main->IdleUpdate();
      ASSERT_TRUE(Enabled("aEditUndo"));
      main->Action("aEditUndo")->trigger();
      EXPECT_EQ(Pixels(*doc), before);
    }
}

TEST_F(ImageCommands, OperationsWorkOnTheActiveSelection) {
  TfmIcon* doc = Open();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(SelectDepth(*doc, 32));
  const std::string before = Pixels(*doc);
  main->IdleUpdate();
  // Starting from the pencil ensures that Mode 0 after the flip comes from the commands and not
  // from a fresh window.
  main->Action("aToolPencil")->trigger();
  main->Action("aEditSelectAll")->trigger();
  ASSERT_TRUE(doc->box->Frame.Active);
  main->Action("aFlipH")->trigger();
  EXPECT_EQ(doc->box->Mode, 0);
  EXPECT_EQ(doc->box->UndoList.Caption(doc->box->UndoList.Count() - 1), "Flip horizontally");
  doc->box->ApplySelection();
  EXPECT_NE(Pixels(*doc), before);
  main->IdleUpdate();
  // A single undo must take back both the flip and the placing of the selection.
  main->Action("aEditUndo")->trigger();
  EXPECT_EQ(Pixels(*doc), before);
}

TEST_F(ImageCommands, DrawingOptionsFollowTheDepthAndReachTheCanvas) {
  main->IdleUpdate();
  for (const char* name : {"mnFillEveryPixel", "aDrawTrOn", "aDrawSmooth", "aLockRGB", "aAntiAlias"})
    EXPECT_FALSE(Enabled(name)) << name;
  TfmIcon* doc = Open();
  ASSERT_NE(doc, nullptr);
  // These act on blending or alpha and are off at 8 bits, while the fill patterns and smooth
  // drawing stay on.
  const char* const only32[] = {"aDrawBlendPixels", "aLockRGB", "aLockAlpha", "aAntiAlias"};
  ASSERT_TRUE(SelectDepth(*doc, 8));
  main->IdleUpdate();
  for (const char* name : only32) EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_TRUE(Enabled("mnFillOddpixel"));
  EXPECT_TRUE(Enabled("aDrawSmooth"));

  ASSERT_TRUE(SelectDepth(*doc, 32));
  main->IdleUpdate();
  for (const char* name : only32) EXPECT_TRUE(Enabled(name)) << name;
  TibDrawBox& box = *doc->box;
  main->Action("mnFillOddpixel")->trigger();
  EXPECT_EQ(box.PixelStyle, 3);
  // Three commands share two flags: On sets ImageTransparency without BlendImages, Blend sets
  // BlendImages, and Off clears both.
  main->Action("aDrawTrOn")->trigger();
  EXPECT_TRUE(box.ImageTransparency);
  EXPECT_FALSE(box.BlendImages);
  main->Action("aDrawTrBlend")->trigger();
  EXPECT_TRUE(box.BlendImages);
  main->IdleUpdate();
  EXPECT_TRUE(Checked("aDrawTrBlend"));
  EXPECT_FALSE(Checked("aDrawTrOn"));
  main->Action("aDrawTrOff")->trigger();
  EXPECT_FALSE(box.ImageTransparency || box.BlendImages);
  // The order matters for the checks below: aLockAlpha comes after aLockRGB, so switching on the
  // alpha lock must release the RGB lock.
  for (const char* name : {"aDrawBlendPixels", "aDrawSmooth", "aLockRGB", "aLockAlpha", "aAntiAlias"}) {
    SCOPED_TRACE(name);
    main->IdleUpdate();
    const bool before = Checked(name);
    main->Action(name)->trigger();
    main->IdleUpdate();
    EXPECT_NE(Checked(name), before);
  }
  EXPECT_FALSE(box.PaintOver);  // new windows paint over; the toggle turned it off
  EXPECT_EQ(box.ResampleFilter != 0, Cfg().BoxSmoothResample);
  EXPECT_FALSE(box.LockRGB);  // the two locks exclude each other
  EXPECT_TRUE(box.LockAlpha);
  main->IdleUpdate();
  EXPECT_FALSE(Checked("aLockRGB"));
  // Written to the canvas directly, past the actions, to prove that the check is taken from the
  // box on refresh.
  box.PixelStyle = 5;
  main->IdleUpdate();
  EXPECT_TRUE(Checked("mnFillOtherVPixel"));
}

}  // namespace
