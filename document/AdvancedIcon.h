// The multi-image document: the images of one icon, cursor or picture in an owned list, the
// ICO and CUR readers and writers, the single-image icon file, icon frames of animated cursors,
// group icons of resource modules, the resource-script export and the best-image choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/subIcon.h"
#include "platform/Classes.h"
#include "platform/Types.h"

class TAdvancedIcon;
class TBitmap;
class TClipboard;
class TGraphic;
class TMemoryStream;
class TReader;
class TResourceModule;
class TStream;
class TWriter;

inline constexpr const char* SNoImagesInIcon = "No images in icon";
inline constexpr const char* SNoImagesInCursor = "No images in cursor";

// Writes the bytes to a temporary file beside FileName and renames it over FileName; raises
// EFCreateError when that fails.
void SaveBytesReplacing(const std::string& FileName, TMemoryStream& Memory);

// Animated-cursor files above this size are not scanned for frames.
inline constexpr int64_t AniScanSizeLimit = 2000000;

// The owning list of images, with a 16-bit count and capacity.
class TSubIconList {
public:
  TSubIconList() = default;
  ~TSubIconList() { Clear(); }
  TSubIconList(const TSubIconList&) = delete;
  TSubIconList& operator=(const TSubIconList&) = delete;

  uint16_t Count() const { return count_; }
  uint16_t Capacity() const { return static_cast<uint16_t>(items_.size()); }
  // Raised to Count when smaller; the array holds exactly N entries afterwards.
  void SetCapacity(int N);

  // Appends (growing the capacity to exactly the new count) and returns the new count. A list
  // of 65,535 images takes no more: EListError, and the image is freed.
  int Add(std::unique_ptr<TSubIcon> Image);
  // Index below Count: the images from Index move up one place; otherwise Add.
  void Insert(int Index, std::unique_ptr<TSubIcon> Image);
  // Index at or past Count does nothing; FreeIt false hands the image to the caller.
  std::unique_ptr<TSubIcon> DeleteAt(int Index, bool FreeIt);
  void Delete(int Index) { DeleteAt(Index, true); }
  void Move(int From, int To);
  // Both indices below Count.
  void Exchange(int I, int J);
  // nullptr for an index at or past Count.
  TSubIcon* Get(int Index) const;
  TSubIcon* operator[](int Index) const { return Get(Index); }
  // Moves the image at Index of Icon's list (when there is one) to the end of this list.
  void TakeFrom(TAdvancedIcon* Icon, int Index);
  // Moves every image of Icon's list here, in order.
  void TakeAll(TAdvancedIcon* Icon);
  void Clear();

  // Ascending quicksorts over the whole list (middle pivot; not stable).
  void SortByWidth();           // width, then the entry's bit count
  void SortByBitCount();        // the entry's bit count, then width
  void SortByDepthDescending(); // depth descending, then width descending
  void Reverse();

  // Index of the image that best fits the wanted size and depth (0 for fewer than two).
  int FindBestMatch(int W, int H, int Bpp) const;

  // Appends one image made from a colour graphic and an optional mask (see IconFromBitmap.h).
  void AddFromBitmap(TGraphic* Graphic, TBitmap* Mask = nullptr, int Fill = 0);
  void AddFromDIB(TStream& ColorStream, TStream* MaskStream, uint8_t Fill, int64_t Available);

private:
  template <class Less>
  void QuickSort(int L, int R, Less less);

  std::vector<std::unique_ptr<TSubIcon>> items_;  // size() is the capacity
  uint16_t count_ = 0;
};

class TAdvancedIcon : public TPersistent {
public:
  TAdvancedIcon() = default;
  ~TAdvancedIcon() override = default;
  TAdvancedIcon(const TAdvancedIcon&) = delete;
  TAdvancedIcon& operator=(const TAdvancedIcon&) = delete;

  // From another TAdvancedIcon: copies of its images; otherwise the base rule.
  void Assign(const TPersistent* Source) override;
  // From the clipboard: PasteFromClipboard.
  void Assign(TClipboard& Source);

  // nullptr when empty; the only image; else the image at FindBestMatch.
  TSubIcon* GetBestImage(int W, int H, int Bpp) const;
  HICON GetIconHandle(int W, int H, int Bpp) const;
  // The largest width, height and depth, each on its own; 0 when empty.
  void GetMaxSize(int& W, int& H, int& Bpp) const;

  // ---- Readers ----

  // ICO with offsets from the start of the stream / file. The file reader skips implausible
  // and failing images and reads the single-image icon file too; true when images were read.
  bool LoadFromStream(TStream& Stream);
  bool LoadFromFile(const std::string& FileName);
  // ICO whose offsets count from the stream position at entry; adds to the images present.
  bool LoadFromStreamAt(TStream& Stream);
  // CUR (hot spots from the entries when the type word is 2); true when the directory was
  // valid. The stream-at form adds to the images present.
  bool LoadCursorFromStream(TStream& Stream);
  bool LoadCursorFromFile(const std::string& FileName);
  bool LoadCursorFromStreamAt(TStream& Stream);
  // The group icon of that name in the resource module.
  bool LoadFromPEResource(TResourceModule& Module, const std::string& Name);
  // The group cursor of that name (type 12): its cursor images with their hot spots.
  bool LoadCursorGroup(TResourceModule& Module, const std::string& Name);
  // One animated-cursor frame: an ICO or CUR (hot spots from its entries) whose offsets count
  // from the stream position. An image that fails is left out and the others kept; true when
  // images were added.
  bool LoadFrameAt(TStream& Stream);
  // The icon frames of an animated-cursor file: into List as new icons (owned by the caller
  // through the list) when given, else into this icon. MaxFrames >= 1 stops the scan there.
  // True when the number of frames grew.
  bool LoadFromAniFile(const std::string& FileName, int MaxFrames,
                       std::vector<std::unique_ptr<TAdvancedIcon>>* List);
  void ReadImages(TReader& Reader);

  // ---- Writers ----

  // Nothing for an empty icon; packed images are written as PNG.
  void SaveToStream(TStream& Stream) const;
  // Raises "No images in icon" for an empty icon.
  void SaveToFile(const std::string& FileName) const;
  // CUR: the hot spots in place of planes and bit count; data as held.
  void SaveCursorToStream(TStream& Stream) const;
  // Raises "No images in cursor" for an empty icon.
  void SaveCursorToFile(const std::string& FileName) const;
  // Every image gets the hot spot X = low word, Y = high word of HotSpot.
  void SaveAsCursorFile(const std::string& FileName, uint32_t HotSpot) const;
  // The ICO bytes as resource-script text.
  void ExportAsRC(const std::string& FileName, const std::string& Name) const;
  void WriteImages(TWriter& Writer) const;

  // ---- The clipboard (IconFromBitmap.cpp) ----

  // The private icon format read as ICO; false when it is not there.
  bool LoadFromIconClipboard();
  // The private format, else PNG data, else a bitmap, else a vector picture.
  void PasteFromClipboard();

  const char* ClassName() const override { return "TAdvancedIcon"; }

  TSubIconList Images;

  // What the images of one file may take once decoded, all together: a directory whose
  // entries unpack to more (PNG entries count at 4 bytes a pixel) has the images beyond it
  // treated as bad images. Entries that share one data range are decoded once. The fuzz
  // targets lower it.
  static inline int64_t DecodeBudget = int64_t(512) << 20;

private:
  struct TReadBudget;
  bool ReadIconDir(TStream& Stream, int& N, TIconDir* Dir = nullptr);
  bool LoadCursorStream(TStream& Stream, bool AtBase, TReadBudget* Budget = nullptr);
  bool LoadStreamAt(TStream& Stream, TReadBudget& Budget);
  bool LoadFrameAt(TStream& Stream, TReadBudget& Budget);
  // Reads the entry at the stream position (16 bytes) within Budget; offsets count from Base.
  void AddEntryFromStream(TStream& Stream, int64_t Base, const TIconDir* CursorDir,
                          TReadBudget& Budget);
};

// Made where cursor data is written; adds nothing.
class TAdvancedCursor : public TAdvancedIcon {
public:
  const char* ClassName() const override { return "TAdvancedCursor"; }
};
