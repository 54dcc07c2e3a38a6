// SVG pictures over librsvg: the drawing's own size and anti-aliased painting into a 32-bit
// bitmap within a rectangle. Only local data is read: a file's references resolve to files in
// its own folder (or below it), data: addresses are allowed, nothing is ever downloaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace SvgMessages {
inline constexpr const char* Invalid = "Invalid SVG image";
inline constexpr const char* SaveEmpty = "Cannot save an empty SVG image";
}  // namespace SvgMessages

// The number that an attribute's double-quoted value starts with, as it stands in the text:
// the first `width="` (or another name) that follows a blank or starts the text, then the
// leading decimal number of its value (digits with an optional fraction, rounded half to
// even). 0 when there is no such attribute or its value does not start with a number; values
// above limit give limit.
int SvgAttributeNumber(const char* text, size_t size, const char* name, int limit);

class TSVG : public TGraphic {
public:
  TSVG();
  ~TSVG() override;
  TSVG(const TSVG&) = delete;
  TSVG& operator=(const TSVG&) = delete;

  // Largest side the drawing's size is reported with: a larger drawing is scaled down to fit,
  // keeping its proportions.
  static constexpr int MaxSide = 5999;

  // The drawing's own size in pixels (96 per inch): the size the drawing states; for a side it
  // does not state in absolute units, the view box; then the leading number of its width= or
  // height= attribute in the text; at least 1 for a loaded drawing, 0 when empty.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // The size the picture is drawn at by default (1..MaxSide).
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool Empty() const override { return handle_ == nullptr; }

  // Paints the drawing scaled into the rectangle x, y, width, height of a 32-bit bitmap, laid
  // over what it holds (straight alpha on both sides). Nothing for an empty picture or a
  // bitmap of another format.
  void Render(TBitmap& bitmap, double x, double y, double width, double height) const;
  // Paints the drawing stretched into rect, laid over the canvas.
  void Draw(TCanvas& canvas, const TRect& rect) override;

  // The SVG text from the stream's position to its end; references to other files are not
  // followed. Bad data raises EInvalidGraphic SvgMessages::Invalid and keeps the old picture.
  void LoadFromStream(TStream& stream) override;
  void LoadFromMemory(const void* data, size_t size);
  // The file's references resolve in its folder.
  void LoadFromFile(const std::string& fileName) override;
  // Writes the SVG text as loaded.
  void SaveToStream(TStream& stream) override;

  void Assign(const TPersistent* source) override;

  const char* ClassName() const override { return "TSVG"; }

private:
  struct Handle;
  void Load(std::vector<uint8_t> data, const std::string& baseFile);

  std::shared_ptr<Handle> handle_;
  std::vector<uint8_t> data_;
  std::string baseFile_;
  int width_ = 0;
  int height_ = 0;
};

void RegisterSvgFormat();
