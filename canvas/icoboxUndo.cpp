// Snapshots of the canvas image for undo and redo.
#include <algorithm>

#include "canvas/icobox.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

// A BMP of the bitmap at the stream position, its length patched in before it.
void WriteSizedBitmap(TStream& stream, TBitmap& bitmap) {
  const int64_t at = stream.Position();
  stream.WriteI32(0);
  bitmap.SaveToStream(stream);
  const int64_t end = stream.Position();
  stream.SetPosition(at);
  stream.WriteI32(static_cast<int32_t>(end - at - 4));
  stream.SetPosition(end);
}

// A bitmap of `length` bytes at the stream position, read whole before anything else changes.
std::unique_ptr<TBitmap> ReadSizedBitmap(TStream& stream, int32_t length) {
  const int64_t at = stream.Position();
  if (length < 0 || length > stream.Size() - at) throw EReadError("Stream read error");
  auto bitmap = std::make_unique<TBitmap>();
  TMemoryStream part;
  part.SetSize(length);
  stream.ReadBuffer(part.Memory(), length);
  part.SetPosition(0);
  bitmap->LoadFromStream(part);
  stream.SetPosition(at + length);
  return bitmap;
}

}  // namespace

void TIconUndoList::SaveState(TStream& Stream, void* A, TPersistent* B) {
  (void)A;
  if (auto* record = dynamic_cast<TSubIcon*>(B); record && Box->SubIcon) {
    Stream.WriteI32(-1);
    Box->SubIcon->SaveToStream(Stream);
    return;
  }
  TBitmap* image = Box->GetImage();
  if (!image) {
    Stream.WriteI32(0);
    Stream.WriteI32(0);
    return;
  }
  // One allocation for the whole snapshot: the rows, a colour table and the mask.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&Stream)) {
    int64_t guess = 4 + 14 + 124 + 1024 + image->BufferSize() + 4;
    if (Box->Mask) guess += 14 + 40 + 8 + Box->Mask->BufferSize();
    memory->SetSize(guess);
    memory->SetPosition(0);
  }
  WriteSizedBitmap(Stream, *image);
  if (Box->Mask)
    WriteSizedBitmap(Stream, *Box->Mask);
  else
    Stream.WriteI32(0);
  Stream.SetSize(Stream.Position());
}

void TIconUndoList::LoadState(TStream& Stream) {
  LoadedRecord = false;
  const int32_t kind = Stream.ReadI32();
  if (kind == -1) {
    if (!Box->SubIcon) return;
    Box->SubIcon->LoadFromStream(Stream);
    LoadedRecord = true;
    return;
  }
  // Both bitmaps are read before either replaces the canvas's.
  std::unique_ptr<TBitmap> image, mask;
  if (kind > 0) image = ReadSizedBitmap(Stream, kind);
  const int32_t maskLength = Stream.ReadI32();
  if (maskLength > 0) mask = ReadSizedBitmap(Stream, maskLength);
  if (image) Box->Image = std::move(image);
  if (mask) Box->Mask = std::move(mask);
}

void TibDrawBox::SaveUndo(const std::string& Caption) {
  UndoList.Add(Caption, nullptr, nullptr);
  ++ChangeCount;
}

void TibDrawBox::AfterUndoLoad() {
  if (UndoList.LoadedRecord) {
    // The record is the image now: nothing is written back over it.
    ReloadSubIcon();
  } else if (Image && Image->Width() == ViewImage->Width() &&
             Image->Height() == ViewImage->Height()) {
    ImageChanged();
  } else {
    WriteBackSubIcon();
    ReloadSubIcon();
  }
  if (Image) {
    if (FloatImage->PixelFormat() != Image->PixelFormat())
      FloatImage->SetPixelFormat(Image->PixelFormat());
    if (Image->PixelFormat() == pf8bit && FloatImage->Palette() != Image->Palette())
      FloatImage->SetPalette(Image->Palette());
  }
}

bool TibDrawBox::Step(bool redo) {
  bool done = false;
  if (redo ? UndoList.CanRedo() : UndoList.CanUndo()) {
    if (Frame.Active) ApplySelection();
    done = redo ? UndoList.Redo() : UndoList.Undo();
    if (done) {
      AfterUndoLoad();
      ChangeCount += redo ? 1 : -1;
    }
  }
  Frame.SetVisible(false);
  Frame.SetActive(false);
  Invalidate();
  return done;
}

bool TibDrawBox::Undo() { return Step(false); }
bool TibDrawBox::Redo() { return Step(true); }

bool TibDrawBox::IsModified() const {
  return ChangeCount != 0 || (Frame.Active && SourceRect != TargetRect);
}

void TibDrawBox::ClearModified() {
  ChangeCount = 0;
  Frame.SetActive(false);
}
