// Snapshots of the canvas image for undo and redo.
#include <algorithm>

#include "canvas/icobox.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

// Together the headers take 54 bytes, so the rows start at offset 54 without a colour table and at
// 118 with 16 colours (54 + 16 * 4).
constexpr int kFileHeader = 14, kInfoHeader = 40;

// Lowest byte first whatever the host's byte order: 0x0102 is stored as 02 01 00 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened to unsigned before the shift, since 128 or more shifted by 24 does not
// fit an int. The caller must make sure that four bytes can be read.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// These are the formats ParsePlainBitmap can name again from a bit count; bitmaps in other formats
// go through SaveToStream.
bool PlainRows(const TBitmap& b) {
  const TPixelFormat f = b.PixelFormat();
  return f == pf1bit || f == pf4bit || f == pf8bit || f == pf24bit || f == pf32bit;
}

// The bitmap as a BMP file (file header, 40-byte info header, colour table, the rows as they
// are held), its length patched in before it. The rows go in with one copy.
void WriteSizedBitmap(TStream& stream, TBitmap& bitmap) {
  // The length is known only after the write, so a zero holds its place here. The stream must
  // allow seeking back.
  const int64_t at = stream.Position();
  stream.WriteI32(0);
  // An empty bitmap also takes this way, because ParsePlainBitmap refuses a width or height of
  // zero.
  if (!PlainRows(bitmap) || bitmap.Empty()) {
    bitmap.SaveToStream(stream);
  } else {
    const std::vector<TColor>& palette = bitmap.Palette();
    const int64_t rows = int64_t(bitmap.Stride()) * bitmap.Height();
    const int64_t table = int64_t(palette.size()) * 4;
    std::vector<uint8_t> head(size_t(kFileHeader + kInfoHeader + table), 0);
    uint8_t* p = head.data();
    p[0] = 'B';
    p[1] = 'M';
    // A 10 x 10 image at 24 bits has rows of 32 bytes, so this is 54 + 320 = 374.
    Put32(p + 2, static_cast<uint32_t>(head.size() + rows));
    Put32(p + 10, static_cast<uint32_t>(head.size()));
    p += kFileHeader;
    Put32(p, kInfoHeader);
    Put32(p + 4, static_cast<uint32_t>(bitmap.Width()));
    Put32(p + 8, static_cast<uint32_t>(bitmap.Height()));
    // Only the low bytes of the two 16-bit fields are set. The buffer starts as zeros, which also
    // leaves the compression field at 0, as ParsePlainBitmap demands.
    p[12] = 1;
    p[14] = static_cast<uint8_t>(bitmap.BitsPerPixel());
    Put32(p + 20, static_cast<uint32_t>(rows));
    // The real count is written even for a full table, since the reader works out from it where
    // the rows must begin.
    Put32(p + 32, static_cast<uint32_t>(palette.size()));
    p += kInfoHeader;
    for (TColor c : palette) {
      // A TColor has red in its low byte, while the BMP table wants blue first.
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
      p += 4;
    }
    stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
    stream.WriteBuffer(bitmap.Bits(), rows);
  }
  const int64_t end = stream.Position();
  stream.SetPosition(at);
  // The length leaves out its own four bytes. Afterwards the position returns to the end, so that
  // the next write appends.
  stream.WriteI32(static_cast<int32_t>(end - at - 4));
  stream.SetPosition(end);
}

// The BMP that WriteSizedBitmap wrote, checked whole: its geometry, palette and rows.
struct PlainBitmap {
  TPixelFormat format = pfDevice;
  int width = 0, height = 0;
  std::vector<TColor> palette;
  // Points into the buffer that was parsed, so it is valid only as long as that buffer.
  const uint8_t* rows = nullptr;
  int64_t rowBytes = 0;
};

// Accepts only the exact form written above. After a false return `out` may be partly filled and
// must not be used.
bool ParsePlainBitmap(const uint8_t* data, int64_t length, PlainBitmap& out) {
  // Tested first, so that the reads at fixed header offsets below stay inside the data.
  if (length < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return false;
  const uint8_t* info = data + kFileHeader;
  const int64_t offBits = Get32(data + 10);
  const int32_t width = static_cast<int32_t>(Get32(info + 4));
  const int32_t height = static_cast<int32_t>(Get32(info + 8));
  const int bits = info[14] | info[15] << 8;
  const uint32_t colours = Get32(info + 32);
  if (Get32(info) != kInfoHeader || Get32(info + 16) != 0 || width <= 0 || height <= 0 ||
      width > TBitmap::MaxSide || height > TBitmap::MaxSide)
    return false;
  switch (bits) {
    case 1: out.format = pf1bit; break;
    case 4: out.format = pf4bit; break;
    case 8: out.format = pf8bit; break;
    case 24: out.format = pf24bit; break;
    case 32: out.format = pf32bit; break;
    default: return false;
  }
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, which gives 16 bytes.
  const int64_t stride = ((int64_t(width) * bits + 31) / 32) * 4;
  const int64_t rows = stride * height;
  // The colour count is limited before the palette is sized by it, and the exact total length
  // proves that table and rows lie within the data.
  if (colours > 256 || offBits != kFileHeader + kInfoHeader + int64_t(colours) * 4 ||
      offBits + rows != length)
    return false;
  out.palette.resize(colours);
  const uint8_t* q = info + kInfoHeader;
  for (uint32_t i = 0; i < colours; ++i, q += 4) out.palette[i] = q[2] | q[1] << 8 | q[0] << 16;
  out.width = width;
  out.height = height;
  out.rows = data + offBits;
  out.rowBytes = rows;
  return true;
}

// Into the bitmap in place when it has the geometry already (its memory is mapped), else into
// a new one.
void ApplyPlainBitmap(const PlainBitmap& plain, std::unique_ptr<TBitmap>& target) {
  if (target && target->Width() == plain.width && target->Height() == plain.height &&
      target->PixelFormat() == plain.format) {
    if (!plain.palette.empty()) target->SetPalette(plain.palette);
    // Relies on equal size and format meaning equal row bytes, so the copy fills the target
    // exactly.
    ParallelCopy(target->Bits(), plain.rows, plain.rowBytes);
    return;
  }
  // The new bitmap is complete before it replaces the target, so an exception on the way leaves
  // the old one.
  auto bitmap = std::make_unique<TBitmap>();
  std::vector<uint8_t> pixels(static_cast<size_t>(plain.rowBytes));
  ParallelCopy(pixels.data(), plain.rows, plain.rowBytes);
  bitmap->SetImage(plain.width, plain.height, plain.format, plain.palette, std::move(pixels));
  target = std::move(bitmap);
}

// A bitmap of `length` bytes at the stream position, read whole before anything else changes.
std::unique_ptr<TBitmap> ReadSizedBitmap(TStream& stream, int32_t length) {
  const int64_t at = stream.Position();
  if (length < 0 || length > stream.Size() - at) throw EReadError("Stream read error");
  auto bitmap = std::make_unique<TBitmap>();
  // The loader gets a copy of just its own bytes, so it cannot read on into whatever follows the
  // bitmap.
  TMemoryStream part;
  part.SetSize(length);
  stream.ReadBuffer(part.Memory(), length);
  part.SetPosition(0);
  bitmap->LoadFromStream(part);
  stream.SetPosition(at + length);
  return bitmap;
}

}  // namespace

// The first number tells LoadState the form: -1 for a record, 0 for layers, else the byte length
// of the image. Layers and a missing image both start with 0, so LoadState also looks at
// Box->Layers, which must then be as it was here.
void TIconUndoList::SaveState(TStream& Stream, void* A, TPersistent* B) {
  (void)A;
  // B only selects this form; what is saved is the canvas's own SubIcon.
  if (auto* record = dynamic_cast<TSubIcon*>(B); record && Box->SubIcon) {
    Stream.WriteI32(-1);
    Box->SubIcon->SaveToStream(Stream);
    return;
  }
  if (Box->Layers) {
    Stream.WriteI32(0);
    Box->Layers->SaveToStream(&Stream);
    Stream.WriteI32(Box->LayerIndex);
    return;
  }
  TBitmap* image = Box->GetImage();
  if (!image) {
    Stream.WriteI32(0);
    Stream.WriteI32(0);
    return;
  }
  // One allocation for the whole snapshot: the rows, a colour table and the mask.
  if (auto* writer = dynamic_cast<TUndoWriteStream*>(&Stream)) {
    // Length field, two headers, up to 256 colours of four bytes, the rows and the mask's length
    // field. The mask adds headers and a two-colour table of 8 bytes.
    int64_t guess = 4 + 14 + 40 + 1024 + image->BufferSize() + 4;
    if (Box->Mask) guess += 14 + 40 + 8 + Box->Mask->BufferSize();
    writer->Reserve(guess);
  }
  WriteSizedBitmap(Stream, *image);
  if (Box->Mask)
    WriteSizedBitmap(Stream, *Box->Mask);
  else
    Stream.WriteI32(0);
}

void TIconUndoList::LoadState(TStream& Stream) {
  // Reset before anything can throw, as AfterUndoLoad decides by this flag.
  LoadedRecord = false;
  const int32_t kind = Stream.ReadI32();
  if (kind == -1) {
    if (!Box->SubIcon) return;
    Box->SubIcon->LoadFromStream(Stream);
    LoadedRecord = true;
    return;
  }
  if (Box->Layers) {
    // Read whole into a new list first: a damaged stream leaves the layers.
    TIconLayersList list;
    list.LoadFromStream(&Stream);
    const int32_t index = Stream.ReadI32();
    Box->Layers->Assign(&list);
    // A stored index of 5 with three layers becomes 2; an empty list gives 0.
    Box->LayerIndex = std::clamp(index, 0, std::max(0, Box->Layers->Count() - 1));
    return;
  }
  // The form this canvas writes: both checked whole, then copied.
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&Stream)) {
    const int64_t at = Stream.Position(), size = memory->Size();
    PlainBitmap image, mask;
    // The 4 keeps room for the mask length behind the image, so the Get32 below stays in bounds.
    bool ok = kind >= 0 && kind <= size - at - 4 &&
              (kind == 0 || ParsePlainBitmap(memory->Memory() + at, kind, image));
    int32_t maskLength = 0;
    if (ok) {
      maskLength = static_cast<int32_t>(Get32(memory->Memory() + at + kind));
      const int64_t maskAt = at + kind + 4;
      ok = maskLength >= 0 && maskLength <= size - maskAt &&
           (maskLength == 0 || ParsePlainBitmap(memory->Memory() + maskAt, maskLength, mask));
    }
    // Nothing has moved the stream since `kind` was read, so on failure the general path below can
    // start from the same place.
    if (ok) {
      if (kind > 0) ApplyPlainBitmap(image, Box->Image);
      if (maskLength > 0) ApplyPlainBitmap(mask, Box->Mask);
      Stream.SetPosition(at + kind + 4 + maskLength);
      return;
    }
  }
  // Any other form: both bitmaps are read before either replaces the canvas's.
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
  } else if (GetImage() && GetImage()->Width() == ViewImage->Width() &&
             GetImage()->Height() == ViewImage->Height()) {
    ImageChanged();
  } else {
    // The size changed: the restored image must reach the record before the canvas reloads from
    // it, or the reload would bring back the earlier one.
    WriteBackSubIcon();
    ReloadSubIcon();
  }
  if (TBitmap* image = GetImage()) {
    if (FloatImage->PixelFormat() != image->PixelFormat())
      FloatImage->SetPixelFormat(image->PixelFormat());
    if (image->PixelFormat() == pf8bit && FloatImage->Palette() != image->Palette())
      FloatImage->SetPalette(image->Palette());
  }
}

bool TibDrawBox::Step(bool redo) {
  bool done = false;
  if (redo ? UndoList.CanRedo() : UndoList.CanUndo()) {
    // A floating selection is applied before the step, and only when there is a step to take.
    if (Frame.Active) ApplySelection();
    done = redo ? UndoList.Redo() : UndoList.Undo();
    if (done) {
      AfterUndoLoad();
      // The count may go below zero: after ClearModified one undo gives -1, which IsModified still
      // reports as a change.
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
  // An active selection that was moved would by itself keep IsModified true.
  Frame.SetActive(false);
}
