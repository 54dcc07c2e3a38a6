/*
 * Reads, edits and writes animated cursors in the RIFF "ACON" form. Frames holds the icons,
 * Sequence the frame index shown by each step, and Rates the delay of each step in jiffies.
 * Loading collects the chunks with ParseAniChunks, turns the icon chunks into frames, and lets
 * Normalise and UpdateHeader make lists and header agree. The editing methods change the three
 * lists together and treat a sequence in plain frame order specially. Saving compacts the lists
 * for the file and then runs Normalise again to restore one rate per step.
 */
#include "document/AnimatedCursor.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

namespace {

// Both limits are exclusive: an icon chunk is taken from 45 up to 499,999 bytes.
constexpr int32_t kIconChunkMin = 44;
constexpr int32_t kIconChunkMax = 500000;

[[noreturn]] void InvalidFormat() { throw EReadError(SInvalidStreamFormat); }

// Compares without regard to case. Four bytes must be readable at p, so callers check the
// remaining length first.
bool IdIs(const uint8_t* p, const char* id) {
  for (int i = 0; i < 4; ++i)
    if (std::toupper(p[i]) != std::toupper(static_cast<unsigned char>(id[i]))) return false;
  return true;
}

// Moves by swapping neighbours, which keeps the order of the entries in between: A B C from 0 to 2
// goes through B A C to B C A.
void MoveEntry(TIconList& list, int from, int to) {
  while (from < to) {
    list.Exchange(from, from + 1);
    ++from;
  }
  while (from > to) {
    list.Exchange(from, from - 1);
    --from;
  }
}

// The target counts in the list after the removal, so the value ends up exactly at index to, just
// as with MoveEntry.
void MoveValue(TListLongint& list, int from, int to) {
  const int32_t value = list.Get(from);
  list.Delete(from);
  list.Insert(to, value);
}

// A chunk's text: Size - 1 characters (the zero byte and the pad are not part of it).
std::string ChunkText(const uint8_t* p, uint32_t size) {
  // Without this, size - 1 would wrap around to a huge length.
  if (size == 0) return {};
  const char* text = reinterpret_cast<const char*>(p);
  return std::string(text, strnlen(text, size - 1));
}

void WriteId(TStream& out, const char* id) { out.WriteBuffer(id, 4); }

// Writes a chunk header whose size is filled in by EndChunk.
int64_t BeginChunk(TStream& out, const char* id) {
  // The returned position is that of the first data byte, so the size field lies four bytes before
  // it. Chunks can be nested, each with its own start.
  WriteId(out, id);
  out.WriteU32(0);
  return out.Position();
}

// Goes back to fill in the size, then returns to the end so that writing carries on there. For a
// LIST or RIFF chunk the size includes the four-letter type written after BeginChunk.
void EndChunk(TStream& out, int64_t start) {
  const int64_t end = out.Position();
  out.SetPosition(start - 4);
  out.WriteU32(static_cast<uint32_t>(end - start));
  out.SetPosition(end);
}

void WriteTextChunk(TStream& out, const char* id, const std::string& text) {
  WriteId(out, id);
  // The size counts the zero byte but not the pad: "Hand" is stored with size 5 and a sixth byte
  // that keeps the next chunk on an even offset.
  const uint32_t size = static_cast<uint32_t>(text.size() + 1);
  out.WriteU32(size);
  out.WriteBuffer(text.c_str(), size);
  if (size % 2 != 0) out.WriteU8(0);
}

}  // namespace

// Walks the chunks without copying icon data: Icons receives offsets into Data with sizes, so the
// caller has to keep Data while using them. A bad form header raises EReadError; damaged chunks
// further on are clipped or passed over.
void ParseAniChunks(const uint8_t* Data, size_t Size, TAniChunks& Chunks) {
  Chunks = TAniChunks{};
  if (Size < 12 || !IdIs(Data, "RIFF") || !IdIs(Data + 8, "ACON")) InvalidFormat();
  const uint32_t riffSize = GetLE32(Data + 4);
  if (riffSize < AniMinRiffSize || riffSize > AniMaxRiffSize) InvalidFormat();
  // The RIFF size leaves out its own first eight bytes. Bytes after the form are ignored, and a
  // truncated file is read as far as it goes.
  const size_t end = std::min<size_t>(Size, size_t{riffSize} + 8);
  size_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* chunk = Data + pos;
    const uint32_t size = GetLE32(chunk + 4);
    const size_t start = pos + 8;
    const size_t available = end - start;
    // A chunk that claims more than is left is cut: 1000 declared with 200 remaining gives 200.
    const size_t bytes = std::min<size_t>(size, available);
    size_t next = start + bytes;
    if (IdIs(chunk, "LIST")) {
      if (bytes < 4) break;
      if (IdIs(Data + start, "INFO")) {
        size_t sub = start + 4;
        // The sub-chunks stay within the list. The loop test guarantees a full header, so next -
        // sub - 8 cannot go below zero.
        while (sub + 8 <= next) {
          const uint32_t subSize = GetLE32(Data + sub + 4);
          const size_t subBytes = std::min<size_t>(subSize, next - sub - 8);
          if (IdIs(Data + sub, "INAM")) Chunks.Title = ChunkText(Data + sub + 8, static_cast<uint32_t>(subBytes));
          if (IdIs(Data + sub, "IART")) Chunks.Artist = ChunkText(Data + sub + 8, static_cast<uint32_t>(subBytes));
          sub += 8 + subBytes + (subSize % 2);
        }
      } else {
        next = start + 4;  // the chunks inside are read as if they stood at the top level
      }
    } else if (IdIs(chunk, "anih")) {
      // Nine 32-bit values make 36 bytes. A shorter header is ignored and HasHeader stays false.
      if (bytes >= 36) {
        int32_t v[9];
        for (int i = 0; i < 9; ++i) v[i] = static_cast<int32_t>(GetLE32(Data + start + 4 * i));
        Chunks.Header = TAniHeader{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        Chunks.HasHeader = true;
      }
    } else if (IdIs(chunk, "rate") || IdIs(chunk, "seq ")) {
      std::vector<int32_t>& list = IdIs(chunk, "rate") ? Chunks.Rates : Chunks.Sequence;
      // A repeated chunk replaces the earlier one, and a tail of fewer than four bytes is dropped:
      // 10 bytes give two values.
      list.clear();
      for (size_t i = 0; i + 4 <= bytes; i += 4)
        list.push_back(static_cast<int32_t>(GetLE32(Data + start + i)));
    } else if (IdIs(chunk, "icon")) {
      // Besides the size limits, the data must start like an ICO or CUR directory: reserved word
      // 0, type 1 or 2, and at least one image. The declared size is tested, while the clipped one
      // is recorded.
      if (size > static_cast<uint32_t>(kIconChunkMin) && size < static_cast<uint32_t>(kIconChunkMax) &&
          bytes >= 6 && GetLE16(Data + start) == 0 && GetLE16(Data + start + 4) > 0 &&
          (GetLE16(Data + start + 2) == 1 || GetLE16(Data + start + 2) == 2))
        Chunks.Icons.emplace_back(start, bytes);
    }
    pos = next;
  }
}

// ---- TAnimatedCursor ----

void TAnimatedCursor::Clear() {
  // Header is not reset here, so it keeps its values until a caller sets them.
  Title.clear();
  Artist.clear();
  Sequence.Clear();
  Frames.Clear();
  Rates.Clear();
}

// Steps and frames are numbered separately: with Sequence 0, 1, 0, step 2 shows frame 0.
TAdvancedIcon* TAnimatedCursor::GetStepFrame(int Step) const {
  return Frames.GetIcon(Sequence.Get(Step));
}

// Null covers both a missing icon and an icon without images.
TSubIcon* TAnimatedCursor::GetFrameImage(int Index) const {
  TAdvancedIcon* icon = GetFrame(Index);
  return icon != nullptr ? icon->Images.Get(0) : nullptr;
}

TSubIcon* TAnimatedCursor::GetStepImage(int Step) const {
  TAdvancedIcon* icon = GetStepFrame(Step);
  return icon != nullptr ? icon->Images.Get(0) : nullptr;
}

// True when step i shows frame i throughout, with no frame left over; also true for an empty
// animation. The editing methods may then reorder the frames themselves and leave the sequence
// plain.
bool TAnimatedCursor::IsIdentity() const {
  if (Sequence.Count() != Frames.Count()) return false;
  for (int i = 0; i < Sequence.Count(); ++i)
    if (Sequence.Get(i) != i) return false;
  return true;
}

void TAnimatedCursor::AddFrame(std::unique_ptr<TAdvancedIcon> Icon, const std::string& Name) {
  if (!Icon) return;
  // The icon goes in first, because the new step's index is taken from the grown frame count.
  Frames.AddIcon(Name, std::move(Icon));
  Sequence.Add(Frames.Count() - 1);
  Rates.Add(Header.DisplayRate);
}

void TAnimatedCursor::InsertFrame(int Index, std::unique_ptr<TAdvancedIcon> Icon,
                                  const std::string& Name) {
  if (!Icon) return;
  if (Index >= GetStepCount()) {
    AddFrame(std::move(Icon), Name);
    return;
  }
  Index = std::max(Index, 0);
  // The new step takes the rate of the step it is put in front of.
  const int32_t rate = Index < Rates.Count() ? Rates.Get(Index) : Header.DisplayRate;
  // In plain order the frame is inserted at the step's own place, and the indices from there on
  // are raised before the new step goes in: 0, 1, 2 with an insert at 1 becomes 0, 2, 3 and then
  // 0, 1, 2, 3.
  if (IsIdentity()) {
    const std::string name = Name.empty() ? Format("Icon %d", Frames.Count() + 1) : Name;
    Frames.InsertObject(Index, name, Icon.release());
    for (int i = 0; i < Sequence.Count(); ++i)
      if (Sequence.Get(i) >= Index) Sequence.Put(i, Sequence.Get(i) + 1);
    Sequence.Insert(Index, Index);
  } else {
    // In another order the frame goes to the end, so the indices already in Sequence stay valid.
    Frames.AddIcon(Name, std::move(Icon));
    Sequence.Insert(Index, Frames.Count() - 1);
  }
  // Rates may be shorter than the sequence, so the position is held to its end.
  Rates.Insert(std::min(Index, Rates.Count()), rate);
}

void TAnimatedCursor::DeleteStep(int Index) {
  const int32_t frame = Sequence.Get(Index);
  Sequence.Delete(Index);
  if (Index < Rates.Count()) Rates.Delete(Index);
  // A frame that another step still shows is kept. Otherwise it is removed and the higher indices
  // drop by one: deleting step 0 of 0, 1, 2, 1 leaves 0, 1, 0.
  if (Sequence.IndexOf(frame) >= 0) return;
  if (frame >= 0 && frame < Frames.Count()) Frames.Delete(frame);
  for (int i = 0; i < Sequence.Count(); ++i)
    if (Sequence.Get(i) > frame) Sequence.Put(i, Sequence.Get(i) - 1);
}

void TAnimatedCursor::MoveStep(int From, int To) {
  if (From == To) return;
  // In plain order the frames move and Sequence stays as it is; otherwise only the step's index
  // moves and the frames keep their places.
  if (IsIdentity()) {
    MoveEntry(Frames, From, To);
  } else {
    MoveValue(Sequence, From, To);
  }
  if (From < Rates.Count() && To < Rates.Count()) MoveValue(Rates, From, To);
}

void TAnimatedCursor::ReverseSteps() {
  const int n = GetStepCount();
  if (n < 2) return;
  if (IsIdentity()) {
    // Swaps from both ends towards the middle; the test skips the middle frame of an odd count,
    // such as frame 2 of 5.
    for (int i = 0; i <= (n - 1) / 2; ++i)
      if (i != n - 1 - i) Frames.Exchange(i, n - 1 - i);
  } else {
    Sequence.Reverse();
  }
  Rates.Reverse();
}

// Moves the frames that Other's steps use to the end of this list and leaves Other empty. With
// three frames here, Other's sequence 2, 0, 2 is added as 3, 4, 3; frames that no step of Other
// shows are not taken over.
void TAnimatedCursor::AppendAnimation(TAnimatedCursor& Other) {
  const bool hadFrames = Frames.Count() > 0;
  // Other's frame i becomes frame Map[i] here, in the order of first use.
  std::vector<int> map(static_cast<size_t>(Other.Frames.Count()), -1);
  for (int step = 0; step < Other.GetStepCount(); ++step) {
    const int frame = Other.Sequence.Get(step);
    if (frame < 0 || frame >= Other.Frames.Count()) continue;
    if (map[static_cast<size_t>(frame)] < 0) {
      TAdvancedIcon* icon = Other.Frames.GetIcon(frame);
      int existing = -1;
      for (int i = 0; i < Frames.Count(); ++i)
        if (Frames.GetIcon(i) == icon) existing = i;
      if (existing < 0) {
        Frames.AddObject(Other.Frames.Get(frame), icon);
        // The icon now belongs to this list, so Other must let go of it before it is cleared
        // below.
        Other.Frames.PutObject(frame, nullptr);
        existing = Frames.Count() - 1;
      }
      map[static_cast<size_t>(frame)] = existing;
    }
    Sequence.Add(map[static_cast<size_t>(frame)]);
    // A step without a rate takes Other's display rate, not this one's, and so keeps its timing.
    Rates.Add(step < Other.Rates.Count() ? Other.Rates.Get(step) : Other.Header.DisplayRate);
  }
  Other.Clear();
  // An animation that had frames keeps its header for now; SaveToStream brings the counts up to
  // date.
  if (!hadFrames) UpdateHeader();
}

void TAnimatedCursor::AssignTo(TPersistent* Dest) const {
  auto* dest = dynamic_cast<TAnimatedCursor*>(Dest);
  if (dest == nullptr) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // Must come before the Clear, which would otherwise wipe the source itself.
  if (dest == this) return;
  dest->Clear();
  dest->Header = Header;
  for (int i = 0; i < Frames.Count(); ++i) {
    // Each icon is copied into a new object, so the two animations can be edited independently.
    auto icon = std::make_unique<TAdvancedIcon>();
    icon->Assign(Frames.GetIcon(i));
    dest->Frames.AddIcon(Frames.Get(i), std::move(icon));
  }
  dest->Sequence.Assign(&Sequence);
  dest->Rates.Assign(&Rates);
  dest->Title = Title;
  dest->Artist = Artist;
}

void TAnimatedCursor::Normalise() {
  const int frames = Frames.Count();
  // Steps that show no frame are dropped with their rates; one rate per step, whatever the
  // header's counts say.
  std::vector<int32_t> steps, rates;
  // With two frames, Sequence 0, 5, 1 and Rates 10, 20, the steps become 0, 1 with the rates 10
  // and DisplayRate. Results are gathered aside because each rate is looked up by the step's old
  // index.
  for (int i = 0; i < Sequence.Count(); ++i) {
    if (Sequence.Get(i) < 0 || Sequence.Get(i) >= frames) continue;
    steps.push_back(Sequence.Get(i));
    rates.push_back(i < Rates.Count() ? Rates.Get(i) : Header.DisplayRate);
  }
  Sequence.Clear();
  Rates.Clear();
  Sequence.SetCapacity(static_cast<int32_t>(steps.size()));
  Rates.SetCapacity(static_cast<int32_t>(rates.size()));
  for (size_t i = 0; i < steps.size(); ++i) {
    Sequence.Add(steps[i]);
    Rates.Add(rates[i]);
  }
  // No steps (or none that show a frame): one step per frame.
  if (Sequence.Count() == 0 && frames > 0) {
    for (int i = 0; i < frames; ++i) {
      Sequence.Add(i);
      Rates.Add(Header.DisplayRate);
    }
    Header.Flags |= 2;
  }
}

// Derives the header from the lists. Without a sequence the step count stays as it was, and
// without a first image the size and depth fields do.
void TAnimatedCursor::UpdateHeader() {
  Header.HeaderSize = 36;
  Header.Frames = Frames.Count();
  if (Sequence.Count() != 0) Header.Steps = Sequence.Count();
  // 1 marks the frames as icon data, and 2 adds that a sequence applies.
  Header.Flags = Sequence.Count() != 0 ? 3 : 1;
  if (const TSubIcon* image = GetFrameImage(0)) {
    Header.Width = image->GetWidth();
    Header.Height = image->GetHeight();
    Header.BitCount = image->GetBitsPerPixel();
    Header.Planes = 1;
  }
  if (Rates.Count() > 0) Header.DisplayRate = Rates.Get(0);
}

void TAnimatedCursor::Compact() {
  // A sequence of another length than the frames still applies (flag 2).
  Header.Flags = IsIdentity() ? 1 : 3;
  // Equal rates can be replaced by DisplayRate: 6, 6, 6 leaves the list empty, while 6, 6, 10 is
  // kept whole. Normalise undoes this.
  if (Rates.Count() == 0) return;
  const int32_t first = Rates.Get(0);
  for (int i = 1; i < Rates.Count(); ++i)
    if (Rates.Get(i) != first) return;
  Header.DisplayRate = first;
  Rates.Clear();
}

void TAnimatedCursor::LoadFromStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t head[12];
  if (Stream.Read(head, 12) != 12 || !IdIs(head, "RIFF") || !IdIs(head + 8, "ACON"))
    InvalidFormat();
  // Held in 64 bits so that adding 8 cannot wrap around.
  const int64_t riffSize = GetLE32(head + 4);
  if (riffSize < AniMinRiffSize || riffSize > AniMaxRiffSize) InvalidFormat();
  const int64_t available = std::min<int64_t>(riffSize + 8, Stream.Size() - start);
  std::vector<uint8_t> bytes(static_cast<size_t>(available));
  // The twelve bytes already read go back in front, so that the chunk offsets count from the start
  // of the form.
  std::memcpy(bytes.data(), head, 12);
  Stream.ReadBuffer(bytes.data() + 12, available - 12);
  TAniChunks chunks;
  ParseAniChunks(bytes.data(), bytes.size(), chunks);
  // Reading and parsing are done by now; a failure there has raised with the old animation still
  // in place.
  Clear();
  if (chunks.HasHeader) Header = chunks.Header;
  Title = chunks.Title;
  Artist = chunks.Artist;
  Rates.SetCapacity(static_cast<int32_t>(chunks.Rates.size()));
  for (int32_t v : chunks.Rates) Rates.Add(v);
  Sequence.SetCapacity(static_cast<int32_t>(chunks.Sequence.size()));
  for (int32_t v : chunks.Sequence) Sequence.Add(v);
  for (const auto& [offset, size] : chunks.Icons) {
    THCustomMemoryStream frame(bytes.data() + offset, static_cast<int64_t>(size));
    auto icon = std::make_unique<TAdvancedCursor>();
    // A frame that raises or yields no image is left out, and loading goes on with the next.
    try {
      if (!icon->LoadFrameAt(frame)) continue;
    } catch (const Exception&) {
      continue;
    }
    Frames.AddIcon("", std::move(icon));
  }
  Stream.SetPosition(start + std::min<int64_t>(riffSize + 8, Stream.Size() - start));
  // Has to wait until Frames is filled, because it drops steps by the number of frames.
  // UpdateHeader then replaces the file's counts with the real ones.
  Normalise();
  UpdateHeader();
}

// Changes this object while writing: Compact may empty Rates, and hot spots are made equal. The
// form is built in memory first, so an error while building it leaves Stream without a partial
// form.
void TAnimatedCursor::SaveToStream(TStream& Stream) {
  try {
    UpdateHeader();
    // Runs after UpdateHeader because both set the flags and this value is the one to be written.
    Compact();
    TMemoryStream out;
    const int64_t riff = BeginChunk(out, "RIFF");
    WriteId(out, "ACON");
    if (!Title.empty() || !Artist.empty()) {
      const int64_t list = BeginChunk(out, "LIST");
      WriteId(out, "INFO");
      WriteTextChunk(out, "INAM", Title);
      WriteTextChunk(out, "IART", Artist);
      EndChunk(out, list);
    }
    WriteId(out, "anih");
    out.WriteU32(36);
    for (int32_t v : {Header.HeaderSize, Header.Frames, Header.Steps, Header.Width, Header.Height,
                      Header.BitCount, Header.Planes, Header.DisplayRate, Header.Flags})
      out.WriteI32(v);
    for (const auto& [id, list] : {std::pair<const char*, const TListLongint*>{"rate", &Rates},
                                   std::pair<const char*, const TListLongint*>{"seq ", &Sequence}}) {
      // Rates is empty here when Compact found them equal, and then no "rate" chunk is written.
      if (list->Count() == 0) continue;
      WriteId(out, id);
      out.WriteU32(static_cast<uint32_t>(4 * list->Count()));
      for (int i = 0; i < list->Count(); ++i) out.WriteI32(list->Get(i));
    }
    // The first step's hot spot is copied to the first image of each frame, so the pointing
    // position does not jump during the animation. The change stays in the frames afterwards.
    const TSubIcon* hotSource = GetStepCount() > 0 ? GetStepImage(0) : nullptr;
    const int64_t fram = BeginChunk(out, "LIST");
    WriteId(out, "fram");
    TMemoryStream scratch;
    for (int i = 0; i < Frames.Count(); ++i) {
      TAdvancedIcon* frame = Frames.GetIcon(i);
      if (TSubIcon* first = frame->Images.Get(0); first != nullptr && hotSource != nullptr) {
        first->HotSpotX = hotSource->HotSpotX;
        first->HotSpotY = hotSource->HotSpotY;
      }
      scratch.Clear();
      frame->SaveCursorToStream(scratch);
      const int64_t icon = BeginChunk(out, "icon");
      out.WriteBuffer(scratch.Memory(), scratch.Size());
      EndChunk(out, icon);
    }
    EndChunk(out, fram);
    EndChunk(out, riff);
    out.SetPosition(0);
    Stream.CopyFrom(out, 0);
  } catch (...) {
    // Restores one rate per step on failure too, before the error goes on to the caller.
    Normalise();
    throw;
  }
  Normalise();
}

void TAnimatedCursor::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TAnimatedCursor::SaveToFile(const std::string& FileName) {
  // The target file is not touched until the whole form has been built.
  TMemoryStream memory;
  SaveToStream(memory);
  SaveBytesReplacing(FileName, memory);
}
