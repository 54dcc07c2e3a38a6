// A list of captioned snapshots of some state, with a position for undo and redo, a capacity
// and a change count. What a snapshot holds is up to the subclass (SaveState / LoadState).
//
// Large snapshots are packed (zlib, in row-sized chunks) on a worker thread after they are
// taken, so taking one costs a copy; LoadState and SaveHistory see the plain bytes again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TMemoryStream;
class TPersistent;

// One snapshot: its bytes, kept plain until the packer has run, then packed.
class TUndoSnapshot {
public:
  explicit TUndoSnapshot(std::unique_ptr<TMemoryStream> plain);
  ~TUndoSnapshot();
  TUndoSnapshot(const TUndoSnapshot&) = delete;
  TUndoSnapshot& operator=(const TUndoSnapshot&) = delete;

  // Bytes at or above this size are packed in the background.
  static constexpr int64_t PackThreshold = 256 * 1024;

  // The plain bytes as a stream at position 0 (unpacked again when the packer dropped them).
  std::unique_ptr<TMemoryStream> Open() const;
  int64_t PlainSize() const;
  // Bytes held now (packed size once packed); waits for the packer.
  int64_t StoredSize() const;
  // Waits until the packer has finished with this snapshot.
  void WaitPacked() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

class TUndoList {
public:
  TUndoList();
  virtual ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  // Writes the owner's state into an empty stream.
  virtual void SaveState(TStream& Stream, void* A, TPersistent* B) = 0;
  // Restores the state from a stream at position 0.
  virtual void LoadState(TStream& Stream) = 0;

  void Clear();
  void FreeAll();
  void Add(const std::string& Caption, void* A, TPersistent* B);
  bool CanUndo() const;
  bool CanRedo() const;
  // False when nothing was done or the snapshot could not be loaded; a failed load leaves the
  // position and counts as they were.
  bool Undo();
  bool Redo();
  // Stream none: a new memory stream is made.
  void SaveHistory(std::unique_ptr<TStream>& Stream);
  void LoadHistory(TStream* Stream);

  int Count() const { return static_cast<int>(Items.size()); }
  const std::string& Caption(int Index) const { return Items[Index].Caption; }
  const TUndoSnapshot& Snapshot(int Index) const { return *Items[Index].Snapshot; }

  int32_t Position = 0;
  int32_t Top = 0;
  int32_t Capacity = 32;
  uint8_t InUndo = 0;
  uint8_t InRedo = 0;
  int32_t ChangeCount = 0;

private:
  struct TItem {
    std::string Caption;
    std::unique_ptr<TUndoSnapshot> Snapshot;
  };
  bool LoadAt(int Index);
  std::vector<TItem> Items;
};
