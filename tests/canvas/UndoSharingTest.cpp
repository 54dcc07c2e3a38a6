// Snapshots that share unchanged blocks with the one before, checked against full copies.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/Streams.h"
#include "tests/canvas/CanvasFixture.h"

using namespace canvastest;

namespace {

// A list whose state is a byte buffer (large enough to be packed).
class BytesUndoList : public TUndoList {
public:
  // The vector is public so that the test can swap the whole state between calls to the list.
  std::vector<uint8_t> State;
  void SaveState(TStream& Stream, void*, TPersistent*) override {
    Stream.WriteBuffer(State.data(), static_cast<int64_t>(State.size()));
  }
  void LoadState(TStream& Stream) override {
    // The stream length alone gives the size, so the stream must hold exactly one state. This lets
    // an undo also restore a buffer of another length.
    State.resize(static_cast<size_t>(Stream.Size()));
    Stream.ReadBuffer(State.data(), Stream.Size());
  }
};

// The same rules over full copies.
struct Model {
  std::vector<std::vector<uint8_t>> items;
  // position is the index the next snapshot goes to, top is the highest position a redo may reach,
  // and changes counts edits less undone ones.
  int position = 0, top = 0, changes = 0;
  // Cutting at position drops the redo tail first. With 32 entries left the oldest goes, so the
  // list never holds more than 32.
  void Add(const std::vector<uint8_t>& state) {
    items.resize(position);
    if (items.size() >= 32) items.erase(items.begin());
    items.push_back(state);
    position = top = static_cast<int>(items.size());
    ++changes;
  }
  // When position is at the end, the current state is not in the list yet, so Add stores it for a
  // later redo and its three increments are taken back. With 32 snapshots S0 to S31 and state S32,
  // Add drops S0, position goes 32, 31, 30, and items[30] is S31.
  bool Undo(std::vector<uint8_t>& state) {
    if (position <= 0) return false;
    if (position == static_cast<int>(items.size())) {
      Add(state);
      --position, --top, --changes;
    }
    --position, --changes;
    state = items[position];
    return true;
  }
  bool Redo(std::vector<uint8_t>& state) {
    // After an undo from the end, top is the index of the stored current state, so a redo can
    // reach that entry but not pass it.
    if (position >= top || position + 1 >= static_cast<int>(items.size())) return false;
    state = items[++position];
    ++changes;
    return true;
  }
  std::vector<uint8_t> History() const {
    TMemoryStream s;
    // The header is six integers, or 24 bytes, with the position written three times.
    for (int v : {position, position, top, position, changes, static_cast<int>(items.size())})
      s.WriteI32(v);
    for (const auto& item : items) {
      s.WriteI32(static_cast<int32_t>(item.size()));
      s.WriteBuffer(item.data(), static_cast<int64_t>(item.size()));
    }
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
  }
};

// The cast relies on SaveHistory handing back a memory stream. The bytes are copied because the
// stream dies with this function.
std::vector<uint8_t> HistoryOf(TUndoList& list) {
  std::unique_ptr<TStream> stream;
  list.SaveHistory(stream);
  auto& memory = static_cast<TMemoryStream&>(*stream);
  return std::vector<uint8_t>(memory.Memory(), memory.Memory() + memory.Size());
}

}  // namespace

// The list and the model get the same random operations and must agree after each one. The fixed
// seed repeats the same sequence in every run, so a reported step number can be reached again.
TEST(UndoSharing, RandomEditsUndosAndRedosMatchFullCopies) {
  std::mt19937 random(12345);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // The extra 123 bytes leave a partly filled last block.
  constexpr int Small = 5 * TUndoSnapshot::BlockBytes + 123;
  std::vector<uint8_t> start(Small);
  for (auto& b : start) b = static_cast<uint8_t>(random());
  BytesUndoList list;
  list.State = start;
  Model model;
  std::vector<uint8_t> modelState = start;
  for (int step = 0; step < 600; ++step) {
    const int op = below(10);
    if (op < 5) {
      // Both snapshots are taken before the state changes, since an undo must return to the state
      // before the edit.
      list.Add("edit", nullptr, nullptr);
      model.Add(modelState);
      if (below(12) == 0) {
        // A size change: no block can be shared with the snapshot before.
        modelState.resize(below(2) ? Small : Small + TUndoSnapshot::BlockBytes / 2);
      } else {
        // A span of rows, sometimes across a block boundary or at the very end.
        const int at = below(static_cast<int>(modelState.size()));
        // The length is 1 to 3000 bytes, cut so that the span ends within the buffer.
        const int len = std::min<int>(1 + below(3000), static_cast<int>(modelState.size()) - at);
        for (int i = 0; i < len; ++i) modelState[at + i] = static_cast<uint8_t>(random());
      }
      list.State = modelState;
    } else if (op < 8) {
      // The return values must match too. A refused undo or redo has to leave the state alone,
      // which the comparison after the branches checks.
      EXPECT_EQ(list.Undo(), model.Undo(modelState)) << step;
    } else {
      EXPECT_EQ(list.Redo(), model.Redo(modelState)) << step;
    }
    ASSERT_EQ(list.State, modelState) << step;
    ASSERT_EQ(list.Position, model.position);
    ASSERT_EQ(list.Top, model.top);
    // Sometimes before the packer has run, sometimes after.
    if (below(3) == 0 && list.Count() > 0) list.Snapshot(list.Count() - 1).WaitPacked();
    if (step % 97 == 0) {
      // The history form holds every snapshot whole; read back, it goes on the same way.
      const auto history = HistoryOf(list);
      ASSERT_EQ(history, model.History()) << step;
      TMemoryStream stream;
      stream.WriteBuffer(history.data(), static_cast<int64_t>(history.size()));
      // The list reads its own history back and the loop goes on with it, so later undos run on
      // loaded snapshots.
      list.LoadHistory(&stream);
      ASSERT_EQ(HistoryOf(list), history);
    }
  }
  EXPECT_EQ(list.Count(), static_cast<int>(model.items.size()));
}

TEST(UndoSharing, AnEditStoresOnlyTheBlocksItChanged) {
  auto icon = Make32(400, 400, {0x80102030, 0xFF405060, 0x00000000, 0x12345678, 0xFFFFFFFF});
  auto box = MakeBox(100, 100);
  box->SetSubIcon(icon.get());
  // Noise: a full snapshot does not pack small.
  std::mt19937 random(7);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) box->GetImage()->SetRawPixel(x, y, random());
  box->ImageChanged();
  const auto before = std::vector<uint8_t>(box->GetImage()->Bits(),
                                           box->GetImage()->Bits() + box->GetImage()->BufferSize());
  for (int i = 0; i < 3; ++i) {
    box->SaveUndo("Draw");
    box->GetImage()->SetRawPixel(200 + i, 200, 0xFF00FF00);
    box->ImageChanged();
  }
  const TUndoSnapshot& first = box->UndoList.Snapshot(0);
  EXPECT_GT(first.StoredSize(), first.PlainSize() / 2);
  for (int i = 1; i < 3; ++i) {
    const TUndoSnapshot& shot = box->UndoList.Snapshot(i);
    // The four bytes of one changed pixel can straddle a boundary and so touch two blocks at most.
    EXPECT_LE(shot.StoredSize(), 2 * TUndoSnapshot::BlockBytes) << i;
  }
  // Later snapshots hold only some blocks themselves, so going back through all three shows that
  // the whole image can still be put together.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(box->Undo());
  EXPECT_EQ(std::vector<uint8_t>(box->GetImage()->Bits(),
                                 box->GetImage()->Bits() + box->GetImage()->BufferSize()),
            before);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(box->Redo());
  // The pixel at x = 202 comes from the third edit. No SaveUndo followed it, so it is in the list
  // only because the first undo stored the current state.
  EXPECT_EQ(box->GetImage()->RawPixel(202, 200), 0xFF00FF00u);
}
