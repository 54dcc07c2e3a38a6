#include "canvas/qundo.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

constexpr int64_t ChunkBytes = 4 << 20;

int WorkerCount() {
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
      for (int i = w; i < count; i += workers) job(i);
    }));
  for (auto& t : tasks) t.get();
}

}  // namespace

struct TUndoSnapshot::State {
  std::mutex lock;
  std::condition_variable changed;
  bool packing = false;
  int64_t plainSize = 0;
  std::unique_ptr<TMemoryStream> plain;   // null once packed
  std::vector<std::vector<uint8_t>> chunks;  // deflated, ChunkBytes of plain bytes each

  void Pack() {
    const uint8_t* bytes = plain->Memory();
    const int count = static_cast<int>((plainSize + ChunkBytes - 1) / ChunkBytes);
    std::vector<std::vector<uint8_t>> out(count);
    bool ok = true;
    std::mutex okLock;
    ParallelFor(count, [&](int i) {
      const int64_t from = i * ChunkBytes;
      const uLong len = static_cast<uLong>(std::min(ChunkBytes, plainSize - from));
      uLongf packedLen = compressBound(len);
      out[i].resize(packedLen);
      if (compress2(out[i].data(), &packedLen, bytes + from, len, 1) != Z_OK) {
        std::lock_guard guard(okLock);
        ok = false;
        return;
      }
      out[i].resize(packedLen);
      out[i].shrink_to_fit();
    });
    std::lock_guard guard(lock);
    if (ok) {
      chunks = std::move(out);
      plain.reset();
    }
    packing = false;
    changed.notify_all();
  }
};

TUndoSnapshot::TUndoSnapshot(std::unique_ptr<TMemoryStream> plain)
    : state_(std::make_shared<State>()) {
  state_->plainSize = plain->Size();
  state_->plain = std::move(plain);
  if (state_->plainSize >= PackThreshold) {
    state_->packing = true;
    std::thread([state = state_] { state->Pack(); }).detach();
  }
}

TUndoSnapshot::~TUndoSnapshot() = default;

int64_t TUndoSnapshot::PlainSize() const { return state_->plainSize; }

void TUndoSnapshot::WaitPacked() const {
  std::unique_lock guard(state_->lock);
  state_->changed.wait(guard, [&] { return !state_->packing; });
}

int64_t TUndoSnapshot::StoredSize() const {
  WaitPacked();
  std::lock_guard guard(state_->lock);
  if (state_->plain) return state_->plainSize;
  int64_t total = 0;
  for (const auto& c : state_->chunks) total += static_cast<int64_t>(c.size());
  return total;
}

std::unique_ptr<TMemoryStream> TUndoSnapshot::Open() const {
  auto result = std::make_unique<TMemoryStream>();
  const int64_t size = state_->plainSize;
  result->SetSize(size);
  {
    std::lock_guard guard(state_->lock);
    if (state_->plain) {
      if (size > 0) std::memcpy(result->Memory(), state_->plain->Memory(), size);
      result->SetPosition(0);
      return result;
    }
  }
  // Packed chunks never change once the plain bytes are gone.
  const auto& chunks = state_->chunks;
  uint8_t* dest = result->Memory();
  bool ok = true;
  std::mutex okLock;
  ParallelFor(static_cast<int>(chunks.size()), [&](int i) {
    const int64_t from = i * ChunkBytes;
    uLongf len = static_cast<uLongf>(std::min(ChunkBytes, size - from));
    const uLongf want = len;
    if (uncompress(dest + from, &len, chunks[i].data(), chunks[i].size()) != Z_OK || len != want) {
      std::lock_guard guard(okLock);
      ok = false;
    }
  });
  if (!ok) throw EReadError("Stream read error");
  result->SetPosition(0);
  return result;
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

void TUndoList::FreeAll() {
  while (!Items.empty()) Items.pop_back();
}

void TUndoList::Add(const std::string& Caption, void* A, TPersistent* B) {
  while (static_cast<int>(Items.size()) > std::max(Position, 0)) Items.pop_back();
  if (static_cast<int>(Items.size()) >= Capacity && !Items.empty()) Items.erase(Items.begin());
  auto stream = std::make_unique<TMemoryStream>();
  SaveState(*stream, A, B);
  Items.push_back({Caption, std::make_unique<TUndoSnapshot>(std::move(stream))});
  Position = Top = static_cast<int32_t>(Items.size());
  ++ChangeCount;
}

bool TUndoList::CanUndo() const {
  return Position > 0 && static_cast<int>(Items.size()) >= Position;
}

bool TUndoList::CanRedo() const {
  return Position < Top && Position + 1 < static_cast<int>(Items.size());
}

bool TUndoList::LoadAt(int Index) {
  std::unique_ptr<TMemoryStream> stream;
  try {
    stream = Items[Index].Snapshot->Open();
  } catch (const Exception&) {
    return false;
  }
  LoadState(*stream);
  return true;
}

bool TUndoList::Undo() {
  if (!CanUndo()) return false;
  if (Position == static_cast<int>(Items.size())) {
    Add("*", nullptr, nullptr);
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
  if (!ok) {
    ++Position;
    ++ChangeCount;
  }
  return ok;
}

bool TUndoList::Redo() {
  if (!CanRedo()) return false;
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
      if (len < 0 || len > Stream->Size() - Stream->Position()) break;
      auto item = std::make_unique<TMemoryStream>();
      item->SetSize(len);
      if (len > 0) Stream->ReadBuffer(item->Memory(), len);
      item->SetPosition(0);
      Items.push_back({std::string(), std::make_unique<TUndoSnapshot>(std::move(item))});
    }
  } catch (const Exception&) {
  }
}
