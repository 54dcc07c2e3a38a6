// One image of an icon, a cursor or a plain picture: the first 12 bytes of its directory entry
// and its image bytes (a DIB with an AND mask, or a whole PNG file). Width, height and depth
// are derived from the bytes; bitmaps, the system icon and PNG forms are made on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/IconHandle.h"
#include "platform/Streams.h"
#include "platform/Types.h"

class TBitmap;
class TCanvas;
class TGraphic;
class TPNGImage;
class TReader;
class TResourceModule;
class TWriter;

// The message raised for data deeper than 32 bits or with a side of 6000 pixels or more.
inline constexpr const char* SInvalidImage = "Invalid image";

// The 12-byte prefix of an icon directory entry (little-endian on disk).
struct TIconEntry {
  uint8_t Width = 0;       // 0 for 256 or more
  uint8_t Height = 0;      // of the picture, 0 for 256 or more
  uint8_t ColorCount = 0;  // 2 for 1 bit, 16 for 4 bits, else 0
  uint8_t Reserved = 0;
  uint16_t Planes = 0;     // in a cursor file: hot-spot X
  uint16_t BitCount = 0;   // in a cursor file: hot-spot Y
  uint32_t BytesInRes = 0; // the length of the data
  friend bool operator==(const TIconEntry&, const TIconEntry&) = default;
};
inline constexpr int IconEntrySize = 12;
// 12 bytes at p.
TIconEntry ReadIconEntry(const uint8_t* p);
void WriteIconEntry(const TIconEntry& entry, uint8_t* p);

// The 6-byte directory of an icon or cursor file.
struct TIconDir {
  uint16_t Reserved = 0;
  uint16_t Type = 0;  // 1 icon, 2 cursor
  uint16_t Count = 0;
};

// A read-only stream over memory it does not own: writes write nothing and return 0.
class THCustomMemoryStream : public TCustomMemoryStream {
public:
  THCustomMemoryStream(const void* data, int64_t size) { SetPointer(data, size); }
  int64_t Write(const void* /*buffer*/, int64_t /*count*/) override { return 0; }
  const char* ClassName() const override { return "THCustomMemoryStream"; }
};

class TSubIcon : public TPersistent {
public:
  // An empty image: no handle, data or undo stream.
  TSubIcon();
  ~TSubIcon() override;
  TSubIcon(const TSubIcon&) = delete;
  TSubIcon& operator=(const TSubIcon&) = delete;

  // ---- Construction (each starts empty and ends with UpdateFromData) ----

  // A 16-byte directory entry at the stream position (12-byte prefix + int32 absolute data
  // offset) and its data; the position is left just after the entry.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateFromStream(TStream& Stream) {
    auto image = std::make_unique<T>();
    image->InitFromStreamAt(Stream, 0, nullptr);
    return image;
  }
  // The same with the offset counted from Base.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateFromStreamAt(TStream& Stream, int64_t Base) {
    auto image = std::make_unique<T>();
    image->InitFromStreamAt(Stream, Base, nullptr);
    return image;
  }
  // The data at the current position, EntryRec's length long; the position is left after it.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateFromEntry(TStream& Stream, const TIconEntry& EntryRec) {
    auto image = std::make_unique<T>();
    image->InitFromEntry(Stream, EntryRec, false);
    return image;
  }
  // The same with the position restored afterwards.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateFromDIB(TStream& Stream, const TIconEntry& EntryRec) {
    auto image = std::make_unique<T>();
    image->InitFromEntry(Stream, EntryRec, true);
    return image;
  }
  // A 14-byte group-icon entry (12-byte prefix + uint16 icon id) and the RT_ICON resource of
  // that id from the module.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateFromResource(TStream& Stream, TResourceModule& Module) {
    auto image = std::make_unique<T>();
    image->InitFromResource(Stream, Module);
    return image;
  }
  // As CreateFromStream / CreateFromStreamAt; a directory of type 2 gives the hot spot from
  // the entry's planes and bit-count words.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateCursorFromStream(TStream& Stream, const TIconDir& Dir) {
    auto image = std::make_unique<T>();
    image->InitFromStreamAt(Stream, 0, &Dir);
    return image;
  }
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateCursorFromStreamAt(TStream& Stream, const TIconDir& Dir,
                                                     int64_t Base) {
    auto image = std::make_unique<T>();
    image->InitFromStreamAt(Stream, Base, &Dir);
    return image;
  }
  // A deep copy: entry, data, a copy of the source's system icon, hot spot and Packed.
  template <class T = TSubIcon>
  static std::unique_ptr<T> CreateCopy(const TSubIcon& Source) {
    auto image = std::make_unique<T>();
    image->InitCopy(Source);
    return image;
  }

  // ---- Derived values ----

  int GetWidth() const;
  int GetHeight() const;
  int GetBitsPerPixel() const;
  bool IsPNG() const;
  bool HasData() const { return !Data.empty(); }
  uint32_t DataSize() const { return static_cast<uint32_t>(Data.size()); }
  // The first colour row of DIB data (after the header and colour table); nullptr when the
  // data is shorter than that.
  const uint8_t* GetPixelBits() const;
  uint8_t* GetPixelBits();
  // "48x48x16M".
  std::string GetShortText() const;
  // "32x32, 32 bpp, packed".
  std::string GetDescription() const;
  void GetSizeTexts(std::string& SizeText, std::string& DepthText) const;

  // Rewrites the entry from the data; raises "Invalid image" (the data is kept).
  void UpdateFromData();

  // ---- Loading into this image (each frees the handle and data first) ----

  // The record form: flag byte (12, or 0 when empty), Entry, data.
  void LoadFromStream(TStream& Stream);
  // The component-stream form: flag, Entry, hot spot (X, Y words), data.
  void ReadFromReader(TReader& Reader);
  // The whole stream is the image resource; a cursor resource starts with the hot spot.
  void LoadFromResourceData(TStream& Stream, bool IsCursor);
  // The single-image icon file: data length at offset 10, data from offset 18.
  void LoadFromBitmapFile(TStream& Stream);

  // ---- Writing ----

  // The record form; a Packed image whose data is not PNG yet is written packed.
  void SaveToStream(TStream& Stream) const;
  void WriteToWriter(TWriter& Writer) const;
  // The raw data bytes only.
  void WriteDataToStream(TStream& Stream) const;
  // Moves the stream past one record.
  static void SkipSubIconRecord(TStream& Stream);

  // ---- Handles and drawing ----

  // The cached system icon, made from the data on first use; 0 without data.
  virtual HICON GetHandle();
  // Drops the handle; every change of the data goes through here and moves Revision on.
  void FreeHandle();
  // Forgets the handle without destroying it (the caller took it over).
  void ReleaseHandle() { Handle = 0; }
  void FreeData();
  // The full-size icon graphic holding the icon of GetHandle.
  virtual std::unique_ptr<TGraphic> MakeHiResIcon();
  void DrawIcon(TCanvas& Canvas, int X, int Y);
  // 32-bit images laid over the canvas (Background clNone) or flattened onto Background;
  // other images through their mask (AND) and colour (XOR). Image, when given, receives the
  // colour picture; otherwise a work bitmap is used.
  void DrawSubIcon(TCanvas& Canvas, int X, int Y, TBitmap* Image, TColor Background);

  // ---- Copying and moving ----

  // To a TBitmap (format from the depth, drawn with DrawIcon) or another TSubIcon.
  void AssignTo(TPersistent* Dest) const override;
  // Dest takes over the entry, the data and the hot spot; this image is left without data.
  void MoveDataTo(TSubIcon& Dest);

  // ---- Bitmaps out of the record ----

  // Any of the three may be null. Colour: the colour picture; Mask: a 1-bit AND mask (white
  // transparent or inverted); Preview: the picture as it looks over Background.
  void GetBitmaps(TBitmap* Preview, TBitmap* Colour, TBitmap* Mask, TColor Background) const;
  // PNG data decoded into DIB form in Target (which may be this image).
  void UnpackPNG(TSubIcon& Target) const;
  // The image stored as PNG data in Target (which may be this image); Target's Packed is set.
  void PackToPNG(TSubIcon& Target);
  void MakePNG(TPNGImage& Png) const;
  // The data replaced by a 32-bit DIB of the pf32bit bitmap with an AND mask from its alpha.
  void AssignBitmap32(const TBitmap& Bitmap);

  const char* ClassName() const override { return "TSubIcon"; }

  // ---- Fields ----

  mutable int32_t DepthCache = 0;  // bits per pixel of DIB data; 0 = recompute
  HICON Handle = 0;                // owned; made by GetHandle
  TIconEntry Entry;
  std::vector<uint8_t> Data;       // Entry.BytesInRes bytes; empty for an empty image
  std::unique_ptr<TStream> UndoStream;
  uint16_t HotSpotX = 0;
  uint16_t HotSpotY = 0;
  bool Packed = false;
  // A stamp of the data, new at each change and unique among all images: caches of pictures
  // made from the data keep it to know when they are stale.
  uint64_t Revision = NextRevision();

protected:
  void InitFromStreamAt(TStream& Stream, int64_t Base, const TIconDir* CursorDir);
  void InitFromEntry(TStream& Stream, const TIconEntry& EntryRec, bool RestorePosition);
  void InitFromResource(TStream& Stream, TResourceModule& Module);
  void InitCopy(const TSubIcon& Source);

private:
  static uint64_t NextRevision();
  // Reads exactly Entry.BytesInRes bytes of data, refusing a length the stream cannot hold.
  void ReadData(TStream& Stream);
};

// Where an image came from; none adds anything.
class TFileIconImage : public TSubIcon {
public:
  const char* ClassName() const override { return "TFileIconImage"; }
};
class TResourceIconImage : public TSubIcon {
public:
  const char* ClassName() const override { return "TResourceIconImage"; }
};
class TSubCursor : public TSubIcon {
public:
  const char* ClassName() const override { return "TSubCursor"; }
};
class TFileCursorImage : public TSubCursor {
public:
  const char* ClassName() const override { return "TFileCursorImage"; }
};
class TICL16IconImage : public TSubIcon {
public:
  const char* ClassName() const override { return "TICL16IconImage"; }
};
