// A list of captioned snapshots of some state, with a position for undo and redo, a capacity
// and a change count. What a snapshot holds is up to the subclass (SaveState / LoadState).
//
// Large snapshots are packed on a worker thread after they are taken, so taking one costs a
// copy: in blocks, each block equal to the one at the same offset of the snapshot taken or
// restored before (the reference, whose plain bytes the list keeps) is shared with it, the
// others are deflated. LoadState and SaveHistory see the plain bytes again.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"

class TPersistent;

// memcpy of large blocks split over a few threads (memory faults and copies run in parallel).
void ParallelCopy(uint8_t* dest, const uint8_t* source, int64_t count);

// Bytes that are not cleared when the buffer grows (they are written at once), in large pages
// where the system gives them.
void* AllocateSnapshotBytes(size_t n);
void FreeSnapshotBytes(void* p, size_t n);
template <class T>
struct TSnapshotAllocator {
  using value_type = T;
  TSnapshotAllocator() = default;
  template <class U>
  TSnapshotAllocator(const TSnapshotAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateSnapshotBytes(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreeSnapshotBytes(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) { ::new (static_cast<void*>(p)) U; }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
  friend bool operator==(const TSnapshotAllocator&, const TSnapshotAllocator&) { return true; }
};
using TSnapshotBytes = std::vector<uint8_t, TSnapshotAllocator<uint8_t>>;
// An empty buffer with room for n bytes, from the buffers of packed snapshots when one fits.
TSnapshotBytes TakeSnapshotBuffer(size_t n);

// The stream a snapshot is written into: it grows without clearing memory first, so a large
// snapshot costs one copy of its bytes. Reserve ahead when the size is known.
class TUndoWriteStream : public TStream {
public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t newSize) override;
  void Reserve(int64_t bytes);
  TSnapshotBytes Take() { return std::move(data_); }

private:
  TSnapshotBytes data_;
  int64_t position_ = 0;
};

// A snapshot opened for reading: a view of its plain bytes.
class TUndoReadStream : public TCustomMemoryStream {
public:
  explicit TUndoReadStream(std::shared_ptr<const TSnapshotBytes> bytes);
  ~TUndoReadStream() override;

private:
  std::shared_ptr<const TSnapshotBytes> shared_;
};

// One snapshot: its bytes, kept plain until the packer has run, then packed.
class TUndoSnapshot {
public:
  // Base: the snapshot whose equal blocks are shared (none, or of another size: none shared).
  // PackNow false: kept plain until StartPacking.
  TUndoSnapshot(TSnapshotBytes plain, const TUndoSnapshot* Base, bool PackNow = true);
  ~TUndoSnapshot();
  TUndoSnapshot(const TUndoSnapshot&) = delete;
  TUndoSnapshot& operator=(const TUndoSnapshot&) = delete;

  // Bytes at or above this size are packed in the background.
  static constexpr int64_t PackThreshold = 256 * 1024;
  static constexpr int64_t BlockBytes = 64 * 1024;

  // The plain bytes as a stream at position 0 (unpacked again when the packer dropped them);
  // KeepPlain: unpacked bytes are kept as well, for the next snapshot to be compared with.
  std::unique_ptr<TUndoReadStream> Open(bool KeepPlain = false) const;
  int64_t PlainSize() const;
  // Bytes of this snapshot's own packed blocks (those not shared with its base), or the plain
  // size while it is not packed; waits for the packer.
  int64_t StoredSize() const;
  // Waits until the packer has finished with this snapshot.
  void WaitPacked() const;
  // Packs a large snapshot in the background unless that was started already.
  void StartPacking() const;
  // The plain bytes of a large snapshot go once it is packed.
  void DropPlain() const;

private:
  struct Block;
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
    std::shared_ptr<TUndoSnapshot> Snapshot;
  };
  bool LoadAt(int Index);
  void AddSnapshot(const std::string& Caption, void* A, TPersistent* B, bool PackNow);
  void AppendSnapshot(const std::string& Caption, TSnapshotBytes Bytes, bool PackNow);
  void SetReference(const std::shared_ptr<TUndoSnapshot>& Shot);
  std::vector<TItem> Items;
  // The snapshot equal to the state last saved or restored; its plain bytes are kept.
  std::shared_ptr<TUndoSnapshot> Reference;
};
