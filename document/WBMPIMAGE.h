// Wireless bitmaps (type 0: 1 bit per pixel, rows top first, first pixel in the high bit,
// 1 = white): the graphic class TWapBitmap, registered as "WBMP", and SaveWbmpFile.
#pragma once

#include <memory>
#include <string>

#include "platform/Graphics.h"

namespace WbmpMessages {
inline constexpr const char* InvalidHeader = "Invalid file header";
}

class TWapBitmap : public TGraphic {
public:
  TWapBitmap();
  ~TWapBitmap() override;
  TWapBitmap(const TWapBitmap&) = delete;
  TWapBitmap& operator=(const TWapBitmap&) = delete;

  // From another TWapBitmap or a 1-bit bitmap; anything else raises the cannot-assign error.
  void Assign(const TPersistent* source) override;
  // A bitmap receives the inner bitmap; another graphic assigns from this one.
  void AssignTo(TPersistent* dest) const override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool Empty() const override { return bitmap_->Empty(); }
  int Width() const override { return bitmap_->Width(); }
  int Height() const override { return bitmap_->Height(); }
  void SetWidth(int width) override { bitmap_->SetWidth(width); }
  void SetHeight(int height) override { bitmap_->SetHeight(height); }
  HPALETTE PaletteHandle() const override { return bitmap_->PaletteHandle(); }
  bool Transparent() const override { return bitmap_->Transparent(); }
  // Raises "Invalid file header" for a type other than 0, "Invalid image" for a side over the
  // program's limit and the stream read error for missing rows.
  void LoadFromStream(TStream& stream) override;
  // A bitmap that is not 1-bit is first replaced by its black-and-white copy.
  void SaveToStream(TStream& stream) override;

  TBitmap& Bitmap() { return *bitmap_; }
  const TBitmap& Bitmap() const { return *bitmap_; }

  const char* ClassName() const override { return "TWapBitmap"; }

private:
  std::unique_ptr<TBitmap> bitmap_;
};

// The bitmap's black-and-white copy as a WBMP file.
void SaveWbmpFile(const TBitmap& bitmap, const std::string& file);
// The multi-byte integer of the format (7 bits a byte, high groups first).
void WriteWbmpInteger(TStream& stream, uint32_t value);

void RegisterWbmpFormat();
