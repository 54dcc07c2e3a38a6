/*
 * Keeps an undo history as snapshots of the serialized state. AddSnapshot lets SaveState write
 * into a memory stream whose bytes become a snapshot; LoadAt opens a snapshot and hands it to
 * LoadState. The list's Reference is kept plain for comparison with the next snapshot, while large
 * older ones are deflated block by block on a background thread and share equal blocks with their
 * base. Snapshot, packing thread and later snapshots hold a common State guarded by its lock.
 * Large plain buffers are recycled through a pool with a lock of its own.
 */
#include "canvas/qundo.h"

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

int WorkerCount() {
  // The library may report 0 when the number of threads is unknown; the clamp turns that into 1.
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 4u));
}

// Runs job(i) for i in [0, count) on a few threads.
template <class Job>
void ParallelFor(int count, Job job) {
  const int workers = std::min(count, WorkerCount());
  if (workers <= 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::vector<std::future<void>> tasks;
  for (int w = 0; w < workers; ++w)
    tasks.push_back(std::async(std::launch::async, [&, w] {
      // Indices are dealt out in strides: with 10 jobs and 4 workers, worker 0 runs 0, 4 and 8.
      // Jobs run at the same time, so each may write only to its own slots or must lock.
      for (int i = w; i < count; i += workers) job(i);
    }));
  // Waits for each worker and rethrows a job's exception in the caller. If one throws, the
  // destructors of the remaining futures still wait, so the captured references stay valid.
  for (auto& t : tasks) t.get();
}

}  // namespace

void ParallelCopy(uint8_t* dest, const uint8_t* source, int64_t count) {
  // Parts are 8 MiB, and anything under 16 MiB is copied on the calling thread. 20 MiB becomes
  // parts of 8, 8 and 4 MiB. The two ranges must not overlap.
  constexpr int64_t part = 8 << 20;
  if (count < 2 * part) {
    if (count > 0) std::memcpy(dest, source, static_cast<size_t>(count));
    return;
  }
  const int parts = static_cast<int>((count + part - 1) / part);
  ParallelFor(parts, [&](int i) {
    const int64_t from = i * part;
    std::memcpy(dest + from, source + from, static_cast<size_t>(std::min(part, count - from)));
  });
}

void* AllocateSnapshotBytes(size_t n) {
  constexpr size_t large = 4 << 20, page = 2 << 20;
  if (n < large) return ::operator new(n);
  // The size is rounded up to a multiple of the 2 MiB alignment, as aligned_alloc expects: 5 MiB
  // becomes 6 MiB.
  const size_t rounded = (n + page - 1) / page * page;
  void* p = std::aligned_alloc(page, rounded);
  if (!p) throw std::bad_alloc();
  // Only a hint to the kernel; the memory is usable when it is refused, so the result is ignored.
  madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

// The size must be the one passed to AllocateSnapshotBytes, because it alone decides which of the
// two allocators the block came from.
void FreeSnapshotBytes(void* p, size_t n) {
  if (n < (4 << 20))
    ::operator delete(p);
  else
    std::free(p);
}

// Plain snapshot buffers whose bytes were packed, kept for the next snapshots: their memory is
// mapped already, so copying an image into them costs no page faults.
namespace {
constexpr size_t PoolLimit = size_t(256) << 20;
std::mutex poolLock;
std::vector<TSnapshotBytes> pool;

void ReturnToPool(TSnapshotBytes bytes) {
  // Capacity counts here, not size, since capacity is what gets reused. A buffer that is turned
  // down is freed when the parameter goes out of scope.
  if (bytes.capacity() < (4 << 20) || bytes.capacity() > PoolLimit) return;
  std::lock_guard guard(poolLock);
  pool.push_back(std::move(bytes));
  size_t total = 0;
  for (const auto& b : pool) total += b.capacity();
  // The oldest buffers go first. Three of 100 MiB exceed the 256 MiB limit, so the first is
  // dropped and 200 MiB remain; the new one is within the limit by itself and therefore stays.
  while (total > PoolLimit) {
    total -= pool.front().capacity();
    pool.erase(pool.begin());
  }
}
}  // namespace

TSnapshotBytes TakeSnapshotBuffer(size_t n) {
  std::lock_guard guard(poolLock);
  // Searches from the most recently returned buffer. The upper bound keeps a small snapshot from
  // holding a huge buffer: a request for 10 MiB accepts 10 to 21 MiB. The result is empty, with
  // room for at least n bytes.
  for (size_t i = pool.size(); i-- > 0;)
    if (pool[i].capacity() >= n && pool[i].capacity() <= 2 * n + (1 << 20)) {
      TSnapshotBytes b = std::move(pool[i]);
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
      b.clear();
      return b;
    }
  TSnapshotBytes b;
  b.reserve(n);
  return b;
}

// ---- Streams ----

int64_t TUndoWriteStream::Read(void* buffer, int64_t count) {
  // Seek may leave the position past the end; the difference is then negative and nothing is read.
  const int64_t n = std::max<int64_t>(0, std::min(count, Size() - position_));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TUndoWriteStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // The part that overlaps existing bytes is overwritten and the rest appended: 5 bytes at
  // position 8 of 10 overwrite 2 and append 3. Past the end this is negative, so the data is first
  // extended up to the position and the whole block appended.
  const int64_t inside = std::min(count, Size() - position_);
  if (inside > 0) std::memcpy(data_.data() + position_, bytes, static_cast<size_t>(inside));
  if (inside < count) {
    if (position_ > Size()) data_.resize(static_cast<size_t>(position_));
    const int64_t from = std::max<int64_t>(inside, 0), rest = count - from;
    if (rest >= (16 << 20)) {
      // Large blocks (image rows): the growth is filled by a parallel copy.
      const size_t old = data_.size();
      data_.resize(old + static_cast<size_t>(rest));
      ParallelCopy(data_.data() + old, bytes + from, rest);
    } else {
      data_.insert(data_.end(), bytes + from, bytes + count);
    }
  }
  position_ += count;
  return count;
}

int64_t TUndoWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
  // Limited at the start only; a position past the end is allowed and Write fills up to it.
  position_ = std::max<int64_t>(0, base + offset);
  return position_;
}

void TUndoWriteStream::Reserve(int64_t bytes) {
  // A pooled buffer replaces data_ as a whole, so it is taken only while nothing has been written.
  if (data_.empty() && bytes >= (4 << 20)) data_ = TakeSnapshotBuffer(static_cast<size_t>(bytes));
  data_.reserve(static_cast<size_t>(bytes));
}

void TUndoWriteStream::SetSize(int64_t newSize) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, newSize)));
  position_ = std::min(position_, Size());
}

TUndoReadStream::TUndoReadStream(std::shared_ptr<const TSnapshotBytes> bytes)
    : shared_(std::move(bytes)) {
  // The stream reads the shared bytes in place; shared_ keeps them alive even if the snapshot
  // drops its plain bytes meanwhile.
  SetPointer(shared_->data(), static_cast<int64_t>(shared_->size()));
}

TUndoReadStream::~TUndoReadStream() = default;

// ---- Snapshots ----

namespace {
// Plain bytes shared by a snapshot and its readers; the buffer goes back to the pool after the
// last of them.
std::shared_ptr<const TSnapshotBytes> Share(TSnapshotBytes bytes) {
  // The object is created non-const so that the deleter can move the bytes out, although the
  // holders see them as const.
  return std::shared_ptr<TSnapshotBytes>(new TSnapshotBytes(std::move(bytes)),
                                         [](TSnapshotBytes* p) {
                                           ReturnToPool(std::move(*p));
                                           delete p;
                                         });
}
}  // namespace

// BlockBytes of plain bytes, deflated (or as they are when deflating failed).
struct TUndoSnapshot::Block {
  std::vector<uint8_t> bytes;
  bool raw = false;
};

// Owned jointly by the snapshot, its packing thread and a later snapshot that compares with it, so
// it can outlive the snapshot. plainSize is fixed at construction and read without the lock.
struct TUndoSnapshot::State {
  std::mutex lock;
  std::condition_variable changed;
  bool packing = false;
  // Stays set after packing ends, so a snapshot is packed at most once.
  bool packStarted = false;
  bool dropPlain = false;  // drop the plain bytes once packed
  int64_t plainSize = 0;
  int64_t ownBytes = 0;  // packed bytes of the blocks not shared with the base
  // The plain bytes while this is the reference or not packed yet; readers keep their own.
  std::shared_ptr<const TSnapshotBytes> plain;
  // The snapshot compared with, and its plain bytes, until packed.
  std::shared_ptr<State> base;
  // Held separately because the base may drop its own plain bytes before the comparison runs.
  std::shared_ptr<const TSnapshotBytes> basePlain;
  std::vector<std::shared_ptr<const Block>> blocks;

  // Returns at once when packing has not begun; it does not start it.
  void Wait() {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return !packing; });
  }

  // Blocks equal to the base's at the same offset are shared with it, the others deflated.
  void Pack() {
    std::shared_ptr<const TSnapshotBytes> source, reference;
    std::shared_ptr<State> from;
    {
      // Only the pointers are taken under the lock. Comparing and deflating run without it, so
      // Open can serve the plain bytes meanwhile.
      std::lock_guard guard(lock);
      source = plain;
      from = std::move(base);
      reference = std::move(basePlain);
    }
    std::vector<std::shared_ptr<const Block>> shared;
    if (from && reference) {
      // The base's blocks appear only when its packing ends. The constructor started that before
      // it set base, so this wait cannot miss it. The snapshot's own lock is not held here.
      from->Wait();
      std::lock_guard guard(from->lock);
      shared = from->blocks;
    }
    const uint8_t* bytes = source->data();
    const int count = static_cast<int>((plainSize + BlockBytes - 1) / BlockBytes);
    // Without a matching set of base blocks there is nothing to share, so every block is deflated.
    if (static_cast<int>(shared.size()) != count) reference.reset();
    std::vector<std::shared_ptr<const Block>> out(count);
    std::vector<int64_t> own(count, 0);
    ParallelFor(count, [&](int i) {
      const int64_t at = i * BlockBytes;
      const uLong len = static_cast<uLong>(std::min(BlockBytes, plainSize - at));
      // Both sides have the same plain size, which the constructor checked, so even the shorter
      // last block stays within the reference.
      if (reference && std::memcmp(reference->data() + at, bytes + at, len) == 0) {
        out[i] = shared[i];
        return;
      }
      auto block = std::make_shared<Block>();
      uLongf packedLen = compressBound(len);
      block->bytes.resize(packedLen);
      // Level 1 favours speed. A result that is not smaller than the input is discarded and the
      // block stored raw.
      if (compress2(block->bytes.data(), &packedLen, bytes + at, len, 1) == Z_OK &&
          packedLen < len) {
        block->bytes.resize(packedLen);
      } else {
        block->bytes.assign(bytes + at, bytes + at + len);
        block->raw = true;
      }
      // Asks to release the slack left over from the worst-case size given by compressBound.
      block->bytes.shrink_to_fit();
      // Each index has its own slot, so no lock is needed. Shared blocks leave 0 and are not
      // counted in ownBytes.
      own[i] = static_cast<int64_t>(block->bytes.size());
      out[i] = std::move(block);
    });
    reference.reset();
    from.reset();
    source.reset();
    std::lock_guard guard(lock);
    // Blocks, the dropping of the plain bytes and the end of packing become visible under one
    // lock, so a reader finds either the plain bytes or the complete blocks.
    blocks = std::move(out);
    for (int64_t n : own) ownBytes += n;
    if (dropPlain) plain.reset();
    packing = false;
    changed.notify_all();
  }
};

namespace {
bool Large(int64_t size) { return size >= TUndoSnapshot::PackThreshold; }
}  // namespace

TUndoSnapshot::TUndoSnapshot(TSnapshotBytes plain, const TUndoSnapshot* Base, bool PackNow)
    : state_(std::make_shared<State>()) {
  state_->plainSize = static_cast<int64_t>(plain.size());
  state_->plain = Share(std::move(plain));
  // Blocks are compared at equal offsets, hence the equal sizes. If the base has already dropped
  // its plain bytes, this snapshot is packed without sharing.
  if (Base && Base->state_->plainSize == state_->plainSize && Large(state_->plainSize)) {
    Base->StartPacking();
    std::lock_guard guard(Base->state_->lock);
    if (Base->state_->plain) {
      state_->base = Base->state_;
      state_->basePlain = Base->state_->plain;
    }
  }
  if (PackNow) StartPacking();
}

void TUndoSnapshot::StartPacking() const {
  // Snapshots below the threshold are never packed and keep their plain bytes.
  if (!Large(state_->plainSize)) return;
  {
    std::lock_guard guard(state_->lock);
    if (state_->packing || state_->packStarted) return;
    // Both flags change under the lock, so concurrent callers start a single thread.
    state_->packing = state_->packStarted = true;
  }
  // The thread holds the State itself, so the snapshot may be destroyed while packing is still
  // going on.
  std::thread([state = state_] { state->Pack(); }).detach();
}

// Once packed, the plain bytes go at once; otherwise dropPlain leaves it to Pack to release them
// when the blocks are ready. Streams already open keep their own share.
void TUndoSnapshot::DropPlain() const {
  if (!Large(state_->plainSize)) return;
  {
    std::lock_guard guard(state_->lock);
    if (state_->packStarted && !state_->packing) {
      state_->plain.reset();
      return;
    }
    state_->dropPlain = true;
  }
  StartPacking();
}

TUndoSnapshot::~TUndoSnapshot() = default;

int64_t TUndoSnapshot::PlainSize() const { return state_->plainSize; }

void TUndoSnapshot::WaitPacked() const { state_->Wait(); }

// Waits for packing in progress. A packed snapshot counts only its own blocks, not those shared
// with its base or plain bytes still held; an unpacked one counts its plain size.
int64_t TUndoSnapshot::StoredSize() const {
  WaitPacked();
  std::lock_guard guard(state_->lock);
  return state_->packStarted ? state_->ownBytes : state_->plainSize;
}

// Plain bytes are shared without copying when present; otherwise the blocks are inflated in
// parallel into a new buffer.
std::unique_ptr<TUndoReadStream> TUndoSnapshot::Open(bool KeepPlain) const {
  const int64_t size = state_->plainSize;
  {
    std::lock_guard guard(state_->lock);
    if (state_->plain) return std::make_unique<TUndoReadStream>(state_->plain);
  }
  // The plain bytes go only once packing has finished, and the blocks never change after.
  const auto& blocks = state_->blocks;
  auto bytes = TakeSnapshotBuffer(static_cast<size_t>(size));
  bytes.resize(static_cast<size_t>(size));
  uint8_t* dest = bytes.data();
  bool ok = static_cast<int64_t>(blocks.size()) == (size + BlockBytes - 1) / BlockBytes;
  std::mutex okLock;
  if (ok)
    ParallelFor(static_cast<int>(blocks.size()), [&](int i) {
      const int64_t at = i * BlockBytes;
      uLongf len = static_cast<uLongf>(std::min(BlockBytes, size - at));
      const uLongf want = len;
      const Block& block = *blocks[i];
      bool good;
      if (block.raw) {
        good = block.bytes.size() == want;
        if (good) std::memcpy(dest + at, block.bytes.data(), want);
      } else {
        // A block must inflate to exactly its expected length; a shorter result counts as damage
        // and makes the whole Open throw.
        good = uncompress(dest + at, &len, block.bytes.data(), block.bytes.size()) == Z_OK &&
               len == want;
      }
      if (!good) {
        std::lock_guard guard(okLock);
        ok = false;
      }
    });
  if (!ok) throw EReadError("Stream read error");
  auto plain = Share(std::move(bytes));
  if (KeepPlain) {
    std::lock_guard guard(state_->lock);
    // Another Open may have restored the bytes in the meantime; then those stay.
    if (!state_->plain) state_->plain = plain;
  }
  return std::make_unique<TUndoReadStream>(std::move(plain));
}

// ---- TUndoList ----

TUndoList::TUndoList() = default;

TUndoList::~TUndoList() { FreeAll(); }

void TUndoList::Clear() {
  Position = 0;
  Top = 0;
  ChangeCount = 0;
  FreeAll();
}

// Releases only the snapshots; Position, Top and ChangeCount are left to the caller.
void TUndoList::FreeAll() {
  while (!Items.empty()) Items.pop_back();
  Reference.reset();
}

// The previous reference is told to drop its plain bytes, so the list keeps one large snapshot
// plain at a time. Passing the current reference again changes nothing.
void TUndoList::SetReference(const std::shared_ptr<TUndoSnapshot>& Shot) {
  if (Reference && Reference != Shot) Reference->DropPlain();
  Reference = Shot;
}

void TUndoList::AppendSnapshot(const std::string& Caption, TSnapshotBytes Bytes, bool PackNow) {
  // The new snapshot must be built before SetReference runs, because it takes its share of the old
  // reference's plain bytes for the comparison.
  auto shot = std::make_shared<TUndoSnapshot>(std::move(Bytes), Reference.get(), PackNow);
  Items.push_back({Caption, shot});
  SetReference(shot);
}

void TUndoList::Add(const std::string& Caption, void* A, TPersistent* B) {
  AddSnapshot(Caption, A, B, true);
}

// Entries from Position on are discarded first: with 5 items and Position 3, items 3 and 4 go, the
// new one gets index 3, and Position and Top become 4.
void TUndoList::AddSnapshot(const std::string& Caption, void* A, TPersistent* B, bool PackNow) {
  while (static_cast<int>(Items.size()) > std::max(Position, 0)) Items.pop_back();
  // At capacity the oldest entry makes room. Blocks it shares with later snapshots survive through
  // their shared pointers.
  if (static_cast<int>(Items.size()) >= Capacity && !Items.empty()) Items.erase(Items.begin());
  TUndoWriteStream stream;
  SaveState(stream, A, B);
  AppendSnapshot(Caption, stream.Take(), PackNow);
  Position = Top = static_cast<int32_t>(Items.size());
  ++ChangeCount;
}

bool TUndoList::CanUndo() const {
  // The size test also covers a Position from LoadHistory that exceeds the number of snapshots
  // recovered.
  return Position > 0 && static_cast<int>(Items.size()) >= Position;
}

bool TUndoList::CanRedo() const {
  // Redo loads the entry at Position + 1, so that entry has to exist as well.
  return Position < Top && Position + 1 < static_cast<int>(Items.size());
}

bool TUndoList::LoadAt(int Index) {
  // A share of its own keeps the snapshot alive during LoadState, even if the list changes.
  const std::shared_ptr<TUndoSnapshot> shot = Items[Index].Snapshot;
  std::unique_ptr<TUndoReadStream> stream;
  try {
    stream = shot->Open(true);
  } catch (const Exception&) {
    return false;
  }
  try {
    LoadState(*stream);
  } catch (...) {
    // Open put the plain bytes back into the snapshot; after a failed restore they are dropped
    // again unless it is still the reference.
    if (shot != Reference) shot->DropPlain();
    throw;
  }
  // The state equals this snapshot now: the next one is compared with it.
  SetReference(shot);
  return true;
}

bool TUndoList::Undo() {
  if (!CanUndo()) return false;
  // The current state is packed after the restore, which it would slow down.
  TUndoSnapshot* current = nullptr;
  // Undoing from the newest state first stores that state so Redo can return to it. With 3 items
  // and Position 3, "*" becomes item 3, the counters are taken back to 3, and item 2 is loaded;
  // Redo later loads item 3. AddSnapshot recomputes Position, so this also holds when the oldest
  // entry was pushed out.
  if (Position == static_cast<int>(Items.size())) {
    AddSnapshot("*", nullptr, nullptr, false);
    current = Items.back().Snapshot.get();
    --Position;
    --Top;
    --ChangeCount;
  }
  --Position;
  --ChangeCount;
  InUndo = 1;
  InRedo = 0;
  bool ok = false;
  try {
    ok = LoadAt(Position);
  } catch (const Exception&) {
    ok = false;
  }
  InUndo = 0;
  // A successful LoadAt has already started this by changing the reference; the call matters after
  // a failed one and is harmless otherwise.
  if (current) current->StartPacking();
  if (!ok) {
    ++Position;
    ++ChangeCount;
  }
  return ok;
}

bool TUndoList::Redo() {
  if (!CanRedo()) return false;
  // Moves forward before loading, as Items[Position] then holds the state to return to; a failed
  // load takes the step back.
  ++Position;
  InUndo = 0;
  InRedo = 1;
  bool ok = false;
  try {
    ok = LoadAt(Position);
  } catch (const Exception&) {
    ok = false;
  }
  InRedo = 0;
  if (ok)
    ++ChangeCount;
  else
    --Position;
  return ok;
}

// Writes six 32-bit values, with Position repeated in three places, then the length and plain
// bytes of each snapshot. LoadHistory reads the same order, so both must change together. Captions
// are not stored and come back empty.
void TUndoList::SaveHistory(std::unique_ptr<TStream>& Stream) {
  if (!Stream) Stream = std::make_unique<TMemoryStream>();
  Stream->SetSize(0);
  Stream->SetPosition(0);
  Stream->WriteI32(Position);
  Stream->WriteI32(Position);
  Stream->WriteI32(Top);
  Stream->WriteI32(Position);
  Stream->WriteI32(ChangeCount);
  Stream->WriteI32(static_cast<int32_t>(Items.size()));
  for (const auto& item : Items) {
    auto plain = item.Snapshot->Open();
    const int64_t size = plain->Size();
    Stream->WriteI32(static_cast<int32_t>(size));
    if (size > 0) Stream->WriteBuffer(plain->Memory(), size);
  }
}

void TUndoList::LoadHistory(TStream* Stream) {
  FreeAll();
  Position = Top = ChangeCount = 0;
  if (!Stream || Stream->Size() == 0) return;
  Stream->SetPosition(0);
  // The history comes from this process, but a short or damaged one still only gives the
  // snapshots that are whole.
  try {
    Position = Stream->ReadI32();
    Position = Stream->ReadI32();
    Top = Stream->ReadI32();
    Position = Stream->ReadI32();
    ChangeCount = Stream->ReadI32();
    const int32_t count = Stream->ReadI32();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t len = Stream->ReadI32();
      // Checked before the buffer is allocated, so a damaged length cannot request more than the
      // stream still holds; the snapshots read so far are kept.
      if (len < 0 || len > Stream->Size() - Stream->Position()) break;
      TSnapshotBytes item(static_cast<size_t>(len));
      if (len > 0) Stream->ReadBuffer(item.data(), len);
      // Going through AppendSnapshot compares each snapshot with the one before it, so equal
      // blocks are shared again.
      AppendSnapshot(std::string(), std::move(item), true);
    }
  } catch (const Exception&) {
  }
}
