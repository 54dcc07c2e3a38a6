// The X Window text image formats: TXPMImage (X pixmap, 32-bit with alpha; also the "P7 332"
// thumbnail) and TXBMImage (X bitmap, 1-bit, with a ".mask" companion file and a hot spot).
#pragma once

#include <memory>
#include <string>

#include "platform/Graphics.h"

class TAdvancedIcon;

namespace XpmMessages {
inline constexpr const char* Err1 = "Invalid XPM image data, err. 1";
inline constexpr const char* Err2 = "Invalid XPM image data, err. 2";
inline constexpr const char* Err3 = "Invalid XPM image data, err. 3";
inline constexpr const char* Err4 = "Invalid XPM image data, err. 4";
inline constexpr const char* Err5 = "Invalid XPM image data, err. 5";
inline constexpr const char* NoEndOfComments = "#END_OF_COMMENTS: not found";
inline constexpr const char* ZeroFile = "Zero file";
}  // namespace XpmMessages

// The type words written before " char" in XPM and XBM files (the "xpmchartype" setting).
extern std::string XpmCharType;
// XpmCharType when it is one of "static const unsigned", "static unsigned", "static const",
// "static"; otherwise the first.
std::string XpmDeclarationWords();

// A C identifier for the name: lower case, other characters "_", "noname" when empty, "s" in
// front of a leading digit.
std::string XpmIdentifier(const std::string& name);

class TXPMImage : public TBitmap {
public:
  TXPMImage();

  std::string ImageName;

  void Assign(const TPersistent* source) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool Transparent() const override { return false; }
  // Raises the "Invalid XPM image data" messages; sides are limited to the program's 5999.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Colour (24-bit; alpha-0 pixels black, white where the pixel is exactly 0x00FFFFFF) and mask.
  void SplitToBitmapAndMask(TBitmap& color, TBitmap& mask);
  // The image from colour and mask; alpha below the threshold gives 0, any other alpha 255.
  void AssignBitmapAndMask(TBitmap& color, TBitmap* mask, int threshold);

  const char* ClassName() const override { return "TXPMImage"; }
};

class TXBMImage : public TBitmap {
public:
  TXBMImage();

  std::string ImageName;
  int32_t HotSpotX = -1;  // -1: no hot spot
  int32_t HotSpotY = -1;
  std::unique_ptr<TBitmap> MaskBitmap;  // 1-bit, white = transparent

  // From a TXBMImage (mask, name, hot spot, pixels) or a TSubIcon (its colour in black and
  // white, its mask and hot spot); otherwise as a bitmap.
  void Assign(const TPersistent* source) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool Transparent() const override { return false; }
  // With a FILE.mask beside it, the mask is read too and the masked pixels toggled.
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  // One file, without its mask.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // Appends the image with its mask; its hot spot is this one's, or (0, 0) when it has none.
  void AddToIcon(TAdvancedIcon& icon);

  const char* ClassName() const override { return "TXBMImage"; }

private:
  void ToggleMasked();
  void WriteText(TStream& stream, TBitmap& bitmap, const std::string& arrayName);
};

void RegisterXpmFormats();
