/*
 * Checks the undo list in two settings: alone, with an integer as its state, and inside a draw box
 * with real bitmaps. The integer tests pin the step counts, the limit of 32 entries and the exact
 * bytes of the history stream. The canvas tests save a snapshot, change pixels and compare whole
 * buffers after undo and redo. In both, the snapshot has to be taken before the change, because it
 * holds the state to go back to, and the newest state enters the list only with the first undo.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Streams.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

namespace {

// A list whose state is one integer.
class IntUndoList : public TUndoList {
public:
  int State = 0;
  void SaveState(TStream& Stream, void*, TPersistent*) override { Stream.WriteI32(State); }
  void LoadState(TStream& Stream) override { State = Stream.ReadI32(); }
};

// Edits 1..n: the state becomes the edit's number after its snapshot.
void Edits(IntUndoList& list, int from, int to) {
  for (int i = from; i <= to; ++i) {
    list.Add("edit", nullptr, nullptr);
    list.State = i;
  }
}

// Leaves the list at its oldest reachable state, since it stops only when Undo refuses.
int Undos(IntUndoList& list) {
  int n = 0;
  while (list.Undo()) ++n;
  return n;
}

}  // namespace

// The first undo needs an entry for the current state, so at most 31 steps fit in 32 entries.
// After 32 edits the snapshots are 0 to 31; storing state 32 drops snapshot 0, and 31 undos end at
// 1. After 33 edits snapshot 0 is already gone, the first undo drops 1, and the end state is 2.
TEST(UndoList, StepArithmetic) {
  struct Case {
    int edits, undos, endState;
  } cases[] = {{31, 31, 0}, {32, 31, 1}, {33, 31, 2}, {1, 1, 0}};
  for (const Case& c : cases) {
    IntUndoList list;
    Edits(list, 1, c.edits);
    EXPECT_EQ(Undos(list), c.undos) << c.edits;
    EXPECT_EQ(list.State, c.endState) << c.edits;
    EXPECT_LE(list.Count(), 32);
    // Every undo can be redone, up to the newest state.
    int redos = 0;
    while (list.Redo()) ++redos;
    EXPECT_EQ(redos, c.undos);
    EXPECT_EQ(list.State, c.edits);
    // The entry that the first undo adds for the current state carries this caption instead of an
    // edit's name.
    EXPECT_EQ(list.Caption(list.Count() - 1), "*");
  }
  // A new edit after undoing drops the redo tail.
  IntUndoList list;
  Edits(list, 1, 5);
  list.Undo();
  list.Undo();
  EXPECT_EQ(list.State, 3);
  Edits(list, 9, 9);
  EXPECT_FALSE(list.CanRedo());
  // Two undos from state 5 lead to 3. The new edit keeps the snapshots 0, 1 and 2 and adds one of
  // 3, which makes four.
  EXPECT_EQ(list.Count(), 4);
  list.Undo();
  EXPECT_EQ(list.State, 3);
  // Five edits, two undos, one new edit and one more undo leave 3.
  EXPECT_EQ(list.ChangeCount, 5 - 2 + 1 - 1);
}

TEST(UndoList, HistoryStreamBytes) {
  IntUndoList list;
  Edits(list, 1, 2);  // snapshots of 0 and 1
  std::unique_ptr<TStream> stream;
  list.SaveHistory(stream);
  auto& memory = static_cast<TMemoryStream&>(*stream);
  // Position, position, top, position, change count and snapshot count come first, then each
  // snapshot as its length of 4 and its value.
  const int32_t want[] = {2, 2, 2, 2, 2, 2, 4, 0, 4, 1};
  ASSERT_EQ(memory.Size(), int64_t(sizeof want));
  EXPECT_EQ(std::memcmp(memory.Memory(), want, sizeof want), 0);

  // The third copy of the position holds.
  TMemoryStream hand;
  // The leading 7 and 8 differ from the fourth value, 1, so the test can tell which copy is read.
  for (int32_t v : {7, 8, 2, 1, 5, 2, 4, 10, 4, 20}) hand.WriteI32(v);
  IntUndoList other;
  other.LoadHistory(&hand);
  EXPECT_EQ(other.Position, 1);
  EXPECT_EQ(other.Top, 2);
  EXPECT_EQ(other.ChangeCount, 5);
  ASSERT_EQ(other.Count(), 2);
  // The stream has no captions, so loaded entries come back without one.
  EXPECT_EQ(other.Caption(0), "");
  // Position 1 is below the count of 2, so this undo stores no current state and goes straight to
  // entry 0, which holds 10.
  ASSERT_TRUE(other.Undo());
  EXPECT_EQ(other.State, 10);

  // None, empty, or cut short.
  for (int len : {-1, 0, 30, 32}) {
    // The list starts with three edits, so a load that merely did nothing would show up in the
    // count.
    IntUndoList l;
    Edits(l, 1, 3);
    TMemoryStream s;
    // The header takes 24 bytes and each snapshot 8. A length of 30 cuts into the first snapshot
    // and keeps none, while 32 ends right after it and keeps one.
    if (len > 0) s.Write(memory.Memory(), len);
    l.LoadHistory(len < 0 ? nullptr : &s);
    EXPECT_EQ(l.Count(), len == 32 ? 1 : 0);
    if (len <= 0) {
      EXPECT_EQ(l.Position + l.Top + l.ChangeCount, 0);
    }
  }
}

namespace {

// Paints the pixel of the edited image as an edit does.
void Edit(TibDrawBox& box, int x, int y, uint32_t raw) {
  // This must come before the pixel is set, or the snapshot would already hold the edit.
  box.SaveUndo("Draw");
  box.GetImage()->SetRawPixel(x, y, raw);
  box.ImageChanged();
}

// Returns a copy, so a saved result stays as it was when the bitmap changes later.
std::vector<uint8_t> Pixels(TBitmap& b) {
  return std::vector<uint8_t>(b.Bits(), b.Bits() + b.BufferSize());
}

}  // namespace

TEST(CanvasUndo, RoundTripsRestorePixelsPaletteMaskAndAlpha) {
  auto indexed = MakeIndexed(5, 4, {{1, 1}}, {{2, 2}});
  auto argb = Make32(5, 4, {0x80102030, 0x00000000, 0xFFFFFFFF, 0x01020304});
  for (TSubIcon* icon : {indexed.get(), argb.get()}) {
    auto box = MakeBox(80, 80);
    box->SetSubIcon(icon);
    const auto image0 = Pixels(*box->GetImage());
    const auto mask0 = Pixels(*box->Mask);
    const auto palette0 = box->GetImage()->Palette();
    // The raw value 3 is a palette index in the first image and a whole pixel value in the second.
    Edit(*box, 1, 1, 3);
    const auto image1 = Pixels(*box->GetImage());
    // The mask changes after the snapshot without one of its own, so the same single undo has to
    // restore it along with the image.
    box->Mask->SetRawPixel(0, 0, 1);
    ASSERT_TRUE(box->Undo());
    EXPECT_EQ(Pixels(*box->GetImage()), image0);
    EXPECT_EQ(Pixels(*box->Mask), mask0);
    EXPECT_EQ(box->GetImage()->Palette(), palette0);
    EXPECT_EQ(box->ChangeCount, 0);
    EXPECT_FALSE(box->IsModified());
    ASSERT_TRUE(box->Redo());
    EXPECT_EQ(Pixels(*box->GetImage()), image1);
    EXPECT_EQ(box->ChangeCount, 1);
    EXPECT_TRUE(box->IsModified());
    // The sub-image follows the canvas.
    TBitmap colour, mask;
    icon->GetBitmaps(nullptr, &colour, &mask, clNone);
    EXPECT_EQ(Pixels(colour), image1);
    // Saved, then undone and redone: not modified.
    box->ClearModified();
    box->Undo();
    box->Redo();
    // The count runs from the last save: clearing sets it to 0, the undo takes it to -1 and the
    // redo back to 0.
    EXPECT_EQ(box->ChangeCount, 0);
    EXPECT_FALSE(box->IsModified());
  }
}

TEST(CanvasUndo, SizeChangeReloadsTheView) {
  auto icon = MakeIndexed(4, 4);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  box->SaveUndo("Rotate");
  auto wide = std::make_unique<TBitmap>(6, 2, pf8bit);
  box->Image = std::move(wide);
  // The image is replaced by hand here, so the mask has to be given the same size before both are
  // written back.
  box->Mask->SetSize(6, 2);
  box->WriteBackSubIcon();
  box->ReloadSubIcon();
  EXPECT_EQ(box->ImageRect, (TRect{0, 0, 6, 2}));
  ASSERT_TRUE(box->Undo());
  // The snapshot is 4 by 4 while the canvas is 6 by 2, so the undo must also renew the image
  // rectangle, the view image and the bound sub-image.
  EXPECT_EQ(box->ImageRect, (TRect{0, 0, 4, 4}));
  EXPECT_EQ(box->ViewImage->Width(), 4);
  EXPECT_EQ(icon->GetWidth(), 4);
}

TEST(CanvasUndo, DamagedSnapshotLeavesTheImage) {
  auto icon = MakeIndexed(4, 4);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(icon.get());
  Edit(*box, 0, 0, 2);
  // The history with its snapshot cut after the first bitmap's header.
  std::unique_ptr<TStream> history;
  box->UndoList.SaveHistory(history);
  auto& memory = static_cast<TMemoryStream&>(*history);
  TMemoryStream damaged;
  // Keeps the six header integers, so position and count stay valid and only the snapshot is bad.
  damaged.Write(memory.Memory(), 24);
  // The snapshot length is 30: 4 bytes for L1 and the 26 bytes that follow it.
  damaged.WriteI32(30);
  damaged.WriteI32(26);  // L1 = 26: a BMP file header and a bit of the info header
  // Offset 32 skips the header of 24 bytes, the snapshot length and the old L1.
  damaged.Write(memory.Memory() + 32, 26);
  box->UndoList.LoadHistory(&damaged);
  const auto before = Pixels(*box->GetImage());
  EXPECT_FALSE(box->Undo());
  EXPECT_EQ(Pixels(*box->GetImage()), before);
  // A failed undo must not move the position, which one edit had set to 1.
  EXPECT_EQ(box->UndoList.Position, 1);
}

TEST(CanvasUndo, HistoryFollowsEachSubImage) {
  auto a = MakeIndexed(4, 4);
  auto b = MakeIndexed(3, 3);
  auto box = MakeBox(80, 80);
  box->SetSubIcon(a.get());
  Edit(*box, 0, 0, 2);
  Edit(*box, 1, 0, 2);
  box->SetSubIcon(b.get());
  // Binding another sub-image starts with an empty history; the two edits of the first one come
  // back when it is bound again.
  EXPECT_FALSE(box->UndoList.CanUndo());
  EXPECT_EQ(box->ChangeCount, 0);
  Edit(*box, 0, 0, 5);
  box->SetSubIcon(a.get());
  EXPECT_EQ(box->ChangeCount, 2);
  ASSERT_TRUE(box->Undo());
  EXPECT_EQ(box->GetImage()->RawPixel(1, 0), 2u);  // (1, 0) starts as index 2 too
  EXPECT_TRUE(box->Undo());
  EXPECT_FALSE(box->Undo());
  // Binding the same image again clears its history.
  box->SetSubIcon(a.get());
  EXPECT_FALSE(box->UndoList.CanUndo());
  EXPECT_EQ(box->ChangeCount, 0);
}

TEST(CanvasUndo, LargeSnapshotsArePackedAndComeBackWhole) {
  auto icon = Make32(400, 300, {0x80102030, 0xFF405060, 0x00000000, 0x12345678, 0xFFFFFFFF});
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  const auto before = Pixels(*box->GetImage());
  Edit(*box, 10, 10, 0xFF00FF00);
  const TUndoSnapshot& shot = box->UndoList.Snapshot(0);
  EXPECT_GE(shot.PlainSize(), 400 * 300 * 4);
  // An image made from five colours packs well, unlike noise, so under a quarter of the plain size
  // is expected.
  EXPECT_LT(shot.StoredSize(), shot.PlainSize() / 4);
  ASSERT_TRUE(box->Undo());
  EXPECT_EQ(Pixels(*box->GetImage()), before);
  // The current state kept by the undo is packed too, after the restore.
  const TUndoSnapshot& current = box->UndoList.Snapshot(1);
  EXPECT_LT(current.StoredSize(), current.PlainSize() / 4);
  ASSERT_TRUE(box->Redo());
  EXPECT_EQ(box->GetImage()->RawPixel(10, 10), 0xFF00FF00u);
  ASSERT_TRUE(box->Undo());
  // The history swap writes the plain form.
  std::unique_ptr<TStream> history;
  box->UndoList.SaveHistory(history);
  // Two snapshots are in the list, the one before the edit and the state kept by the undo, each
  // with at least 480000 bytes of pixels.
  EXPECT_GT(history->Size(), 2 * 400 * 300 * 4);
}
