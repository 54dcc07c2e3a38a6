// A list of equal-sized images, cut from strips. Every image is kept as a 32-bit bitmap with
// straight alpha: pixels of the strip's mask colour become fully transparent.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Classes.h"
#include "platform/Graphics.h"

class TImageList : public TObject {
public:
  explicit TImageList(int width = 16, int height = 16);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  // Empties the list and sets a new image size.
  void SetSize(int width, int height);
  void Clear();

  // Cuts the strip into cells of Width() from the left (a partial cell at the right is
  // dropped, as are rows below Height()) and appends them; pixels equal to maskColor become
  // transparent, the others opaque (32-bit strips keep their alpha). Returns the index of the
  // first image added, -1 when none was.
  int AddMasked(const TBitmap& strip, TColor maskColor);
  // The image at index (32-bit), nullptr outside the list.
  const TBitmap* Image(int index) const;

  // Raised after every change of the images.
  std::function<void(TImageList*)> OnChange;

  const char* ClassName() const override { return "TImageList"; }

private:
  void Changed();

  int width_;
  int height_;
  std::vector<std::unique_ptr<TBitmap>> images_;
};
