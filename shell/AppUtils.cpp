/*
 * Turns colours into text, restores and stores window placement, and paints list items and effect
 * previews. A list item is painted in layers: background first, then the picture scaled into the
 * space left of the text, then the text. Image items keep their finished picture in a process-wide
 * list, keyed by what it was drawn from, so an unchanged item is copied instead of scaled again.
 * Drawing over a pattern is composed in a scratch bitmap and reaches the canvas in one step.
 * Pictures with alpha are blended, while older ones use an AND mask followed by an XOR of the
 * colours.
 */
#include "shell/AppUtils.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "base/Lists.h"
#include "base/StrUtils.h"
#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "platform/ImageList.h"
#include "raster/Primitives.h"
#include "document/AdvancedIcon.h"
#include "document/Init.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/IconHandle.h"
#include "raster/BitmapAccess.h"
#include "raster/MaskAlpha.h"
#include "raster/Resample.h"
#include "shell/Config.h"
#include "document/ColorText.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"

std::string ColorToText(uint32_t color, bool inverted, int format) {
  if (inverted) return InvertedText;
  // Only the value 0 counts as transparent here; a colour with alpha 0 but other bits set is still
  // written out, with a prefix of 0%.
  if (color == 0) return TransparentText;
  const uint32_t alpha = color >> 24;
  const TColor rgb = color & 0xFFFFFF;
  const int r = static_cast<int>(rgb & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
            b = static_cast<int>(rgb >> 16 & 0xFF);
  // Integer division rounds down: alpha 128 gives 12800 / 255 = 50%, and 254 gives 99%, so 100% is
  // never printed; full opacity has no prefix.
  const std::string prefix = alpha == 255 ? "" : IntToStr(alpha * 100 / 255) + "% ";
  // The stored value has red in its lowest byte, so the channels are put back in red, green, blue
  // order: 0x0000FF becomes #FF0000.
  const std::string hex = "#" + IntToHex(static_cast<uint64_t>(r << 16 | g << 8 | b), 6);
  switch (format) {
    case 0: return prefix + UpperCase(ColorToIdentOrHex(rgb));
    case 1: {
      const std::string ident = ColorToIdentOrHex(rgb);
      // When the colour has no name of its own the lookup gives the hex text again, and the
      // comparison avoids printing it twice.
      return prefix + hex + (UpperCase(ident) != hex ? "-" + ident : "");
    }
    case 2: return prefix + hex;
    // Alpha becomes the leading byte, so no percentage is added. It is widened before the shift to
    // keep the whole value unsigned in 64 bits.
    case 3: return "#" + IntToHex(static_cast<uint64_t>(alpha) << 24 | static_cast<uint64_t>(r << 16 | g << 8 | b), 8);
    // Keeps the stored byte order, with blue first, unlike formats 1 and 2: pure red reads
    // #0000FF.
    case 4: return prefix + "#" + IntToHex(rgb, 6);
    case 5: return prefix + ColorToPseudoNameOrNumber(rgb);
    case 6: return prefix + Format("R:%d G:%d B:%d", r, g, b);
    case 7: return Format("R:%d G:%d B:%d A:%d", r, g, b, static_cast<int>(alpha));
    case 8: {
      const uint32_t cmyk = ColorToCmyk(rgb);
      return prefix + Format("C:%d M:%d Y:%d K:%d", static_cast<int>(cmyk & 0xFF),
                             static_cast<int>(cmyk >> 8 & 0xFF), static_cast<int>(cmyk >> 16 & 0xFF),
                             static_cast<int>(cmyk >> 24));
    }
    case 9: {
      double h, s, l;
      ColorToHsl(rgb, h, s, l);
      return prefix + Format("H:%d S:%d L:%d", static_cast<int>(std::nearbyint(h * 240)),
                             static_cast<int>(std::nearbyint(s * 240)),
                             static_cast<int>(std::nearbyint(l * 240)));
    }
    default: return "";
  }
}

// The box is 17 by 15 and starts 2 below the middle of the item, under the text line. An item from
// 0 to 40 with textX 50 gives 51, 22, 68, 37. DrawBitmapListItem centres its glyph using the same
// 17 and 15.
TRect GetCheckBoxSpot(const TRect& item, int textX) {
  const int left = textX + 1, top = (item.Top + item.Bottom) / 2 + 2;
  return TRect{left, top, left + 17, top + 15};
}

// Shrinks to the box with the proportions kept and never enlarges. Height is fitted first, then
// width if it is still too large: 256 x 128 in a 64 x 48 box becomes 96 x 48, then 64 x 32. The
// second step uses the original ratio, so the first rounding does not carry over.
TSize ListItemImageSize(int width, int height, int boxWidth, int boxHeight) {
  if (width <= boxWidth && height <= boxHeight) return TSize{width, height};
  double w = width, h = height;
  if (boxHeight < h) {
    w = std::nearbyint(boxHeight * w / h);
    h = boxHeight;
  }
  if (boxWidth < w) {
    h = std::nearbyint(boxWidth / (double(width) / height));
    w = boxWidth;
  }
  // A very flat picture or a box without room would round to nothing or below; one pixel is the
  // least returned.
  return TSize{std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h))};
}

bool IsWindowAnimationOn() { return false; }
void SetWindowAnimation(bool) {}
void MaximizeWithoutAnimation(QWidget* window) {
  if (window) window->showMaximized();
}

// At least about a quarter of the width stays on screen on either side: a window 800 wide on a
// screen of 1920 may start anywhere from -600 to 1720.
int ClampWindowLeft(int left, int windowWidth, int screenWidth) {
  return std::max(std::min(left, screenWidth - windowWidth / 4), -(windowWidth * 3 / 4));
}

// The upper limit is much tighter than the lower one, so the top edge of the window stays within
// reach: height 600 on a screen of 1080 allows -5 to 930.
int ClampWindowTop(int top, int windowHeight, int screenHeight) {
  return std::max(std::min(top, screenHeight - windowHeight / 4), -5);
}

void LoadWindowPlacement(const TIniFile& ini, const std::string& section, QWidget* window,
                         bool defaultSave, bool& save, TSize screen) {
  // Set before the early returns, so the caller gets the stored choice even without a window or
  // when nothing is restored.
  save = ini.ReadBool(section, "SaveWinSize", defaultSave);
  if (!window) return;
  if (window->isMaximized()) {
    MaximizeWithoutAnimation(window);
    return;
  }
  if (!save) return;
  if (screen.cx <= 0 || screen.cy <= 0) {
    const QScreen* s = QApplication::primaryScreen();
    const QSize size = s ? s->availableSize() : QSize(1024, 768);
    screen = TSize{size.width(), size.height()};
  }
  const int height = ini.ReadInteger(section, "WinHeight", 0);
  // The mark SaveWindowPlacement writes for a maximized window; size and position are then not
  // read at all.
  if (height == -1) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return;
  }
  const int width = ini.ReadInteger(section, "WinWidth", 0);
  const int left = ini.ReadInteger(section, "WinLeft", -100000);
  const int top = ini.ReadInteger(section, "WinTop", -100000);
  QSize size = window->size();
  // A missing entry reads as 0, so it falls under the same test as sizes too small to use and
  // keeps the current size.
  if (height > 99) size.setHeight(std::min(height, screen.cy));
  if (width > 99) size.setWidth(std::min(width, screen.cx));
  // Has to come before the move, because the position limits are computed from the window's new
  // width and height.
  window->resize(size);
  QPoint pos = window->pos();
  // Each axis is restored on its own; -100000 stands for an entry that is absent, since ordinary
  // negative positions are valid.
  if (left != -100000) pos.setX(ClampWindowLeft(left, window->width(), screen.cx));
  if (top != -100000) pos.setY(ClampWindowTop(top, window->height(), screen.cy));
  if (left != -100000 || top != -100000) window->move(pos);
}

void SaveWindowPlacement(TIniFile& ini, const std::string& section, QWidget* window, bool save) {
  // Written even when saving is off, so that the next load learns of it; the stored size and
  // position then stay as they were.
  ini.WriteBool(section, "SaveWinSize", save);
  if (!save || !window) return;
  if (window->isMaximized()) {
    // Only the height is replaced, so the width and position of the last normal state remain in
    // the file.
    ini.WriteInteger(section, "WinHeight", -1);
    return;
  }
  ini.WriteInteger(section, "WinHeight", window->height());
  ini.WriteInteger(section, "WinWidth", window->width());
  ini.WriteInteger(section, "WinLeft", window->x());
  ini.WriteInteger(section, "WinTop", window->y());
}

void BrushToBitmap(const TListByte& brush, TBitmap& bitmap, uint32_t color) {
  const int count = brush.Count();
  // The brush is taken as a square stored row by row, its side being the rounded root of the
  // count: 8 bytes give a side of 3 with the ninth pixel uncovered, while 10 bytes also give 3 and
  // the last byte is dropped.
  const int side = static_cast<int>(std::nearbyint(std::sqrt(static_cast<double>(count))));
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(side, side);
  const uint32_t alpha = color >> 24;
  const uint8_t* bytes = brush.Items();
  for (int i = 0; i < side; ++i) {
    uint8_t* row = bitmap.ScanLine(i);
    for (int j = 0; j < side; ++j) {
      const int at = i * side + j;
      // A count that is no square leaves the missing bytes uncovered.
      const uint32_t coverage = at < count ? bytes[at] : 0;
      uint8_t* p = row + j * 4;
      // Pixels hold blue first in memory, whereas the colour value has red lowest, so the two
      // outer channels change places.
      p[0] = static_cast<uint8_t>(color >> 16);
      p[1] = static_cast<uint8_t>(color >> 8);
      p[2] = static_cast<uint8_t>(color);
      // Coverage scales the colour's own alpha: 128 with alpha 128 gives 16384 / 255 = 64. The
      // colour bytes are not multiplied by it.
      p[3] = static_cast<uint8_t>(coverage * alpha / 255);
    }
  }
}

void BrushToCenteredBitmap(TBitmap& bitmap, const TListByte& brush) {
  TBitmap mask;
  // Opaque black, so the alpha of each mask pixel equals the brush byte.
  BrushToBitmap(brush, mask, 0xFF000000);
  const int side = mask.Width();
  if (side == 0) return;
  // A brush taller than the bitmap is cropped to its middle: side 32 on a 16 x 16 bitmap takes the
  // part from 8 to 24 both ways. Otherwise the whole brush is drawn centred.
  if (bitmap.Height() < side) {
    const int x = (side - bitmap.Width()) / 2, y = (side - bitmap.Height()) / 2;
    bmpAlphaDrawRect(mask, bitmap, TRect{x, y, x + bitmap.Width(), y + bitmap.Height()}, 0, 0);
  } else {
    bmpAlphaDrawRect(mask, bitmap, TRect{0, 0, side, side}, (bitmap.Width() - side) / 2,
                     (bitmap.Height() - side) / 2);
  }
}

void DrawEffectPreviewBitmap(TCanvas& canvas, TBitmap& bitmap, TBitmap* mask, TColor color,
                             int y, int x) {
  // Only the part that lands on a target bitmap is worked on.
  int w = bitmap.Width(), h = bitmap.Height();
  if (const TBitmap* target = canvas.Bitmap()) {
    w = std::max(0, std::min(w, target->Width() - x));
    h = std::max(0, std::min(h, target->Height() - y));
  }
  if (w == 0 || h == 0) return;
  if (bitmap.PixelFormat() == pf32bit) {
    // Alpha pixels are blended over the plain colour first, so the canvas receives an opaque
    // picture.
    TBitmap back(w, h, pf24bit);
    back.Canvas()->Brush.Color = color;
    back.Canvas()->FillRect(TRect{0, 0, w, h});
    bmpAlphaDraw(bitmap, back);
    canvas.Draw(x, y, &back);
    return;
  }
  // The AND step keeps the background where the mask is white and clears it where it is black; the
  // XOR then puts the colours into the cleared places. The order cannot be changed.
  if (mask) canvas.BitBlt(x, y, w, h, *mask->Canvas(), 0, 0, cmSrcAnd);
  canvas.BitBlt(x, y, w, h, *bitmap.Canvas(), 0, 0, cmSrcInvert);
}

namespace {

TRect Sized(int width, int height) { return TRect{0, 0, width, height}; }

// A 32-bit picture scaled to width x height at (x, y): over the pattern of the style in the
// scratch bitmap, or straight onto the canvas over background (clNone: blended) with style 0.
void DrawScaled32(TCanvas& canvas, TBitmap& picture, int x, int y, int width, int height,
                  TBitmap& scratch, TColor color1, TColor color2, int style, const TRect& item,
                  TColor background) {
  const int filter = Cfg().ResampleFilter;
  if (style == 0) {
    if (filter) DrawBitmapOnDCFiltered(picture, canvas, x, y, width, height, background, filter);
    else DrawBitmapOnDC(picture, canvas, x, y, width, height, background);
    return;
  }
  // From here on the whole item rectangle is rebuilt: pattern first, then the picture at a
  // position relative to the item. The scratch bitmap loses whatever it held, and background plays
  // no part.
  const int iw = std::max(1, item.Right - item.Left), ih = std::max(1, item.Bottom - item.Top);
  scratch.SetPixelFormat(pf24bit);
  scratch.SetSize(iw, ih);
  bmpFillPattern(scratch, Sized(iw, ih), style, ColorToRGB(color1), ColorToRGB(color2), 0, 0);
  if (filter) {
    TBitmap scaled(width, height, pf32bit);
    SmartResample(picture, scaled, filter);
    bmpAlphaDrawRect(scaled, scratch, Sized(width, height), x - item.Left, y - item.Top);
  } else {
    bmpStretchAlphaDraw(picture, scratch, x - item.Left, y - item.Top, width, height);
  }
  canvas.Draw(item.Left, item.Top, &scratch);
}

}  // namespace

namespace {

// Whether every pixel of a 1-bit mask is black.
bool MaskAllBlack(const TBitmap& mask) {
  if (mask.PixelFormat() != pf1bit || mask.Empty()) return false;
  // The palette decides which index is black, so a row of black pixels may be all zero bits or all
  // one bits.
  const bool zeroBlack = (mask.RawToColor(0) & 0xFFFFFF) == clBlack;
  if (!zeroBlack && (mask.RawToColor(1) & 0xFFFFFF) != clBlack) return false;
  const uint8_t black = zeroBlack ? 0x00 : 0xFF;
  const int w = mask.Width(), bytes = w / 8, rest = w % 8;
  // Covers the pixels of a last, partly used byte so that its padding is ignored: rest = 3 gives
  // 0xFF00 >> 3 = 0x1FE0, whose low byte 0xE0 keeps the top three bits.
  const uint8_t restBits = static_cast<uint8_t>(0xFF00 >> rest);
  for (int y = 0; y < mask.Height(); ++y) {
    const uint8_t* row = mask.ScanLine(y);
    for (int i = 0; i < bytes; ++i)
      if (row[i] != black) return false;
    if (rest && ((row[bytes] ^ black) & restBits) != 0) return false;
  }
  return true;
}

}  // namespace

void DrawSubIconScaled(TibDrawBox* control, TCanvas& canvas, int x, TBitmap& scratch,
                       TColor color1, TColor color2, int style, const TSubIcon& image,
                       const TRect& item, int height, int width, int y) {
  // The canvas hands over its working image once it exists; until then the image's own data.
  const bool is32 = image.GetBitsPerPixel() == 32;
  TBitmap decodedColour, decodedMask;
  // The control's bitmaps are used only if it is editing this very image and has both of them;
  // otherwise the image is decoded into the local bitmaps, which must live until the end of the
  // function.
  const bool live = control && control->SubIcon == &image && control->GetImage() &&
                    control->EditedMask();
  if (!live) image.GetBitmaps(nullptr, &decodedColour, is32 ? nullptr : &decodedMask, clNone);
  TBitmap& colour = live ? *control->GetImage() : decodedColour;
  TBitmap& mask = live ? *control->EditedMask() : decodedMask;
  if (colour.Empty() || width <= 0 || height <= 0) return;
  const int filter = Cfg().ResampleFilter;
  if (is32) {
    DrawScaled32(canvas, colour, x, y, width, height, scratch, color1, color2, style, item, clNone);
    return;
  }
  const int w = colour.Width(), h = colour.Height();
  // Folding the mask into an alpha channel lets the filter smooth the outline together with the
  // colours, and the result blends over the pattern.
  if (style != 0 && filter) {
    TBitmap combined;
    bmpTo32WithMask(colour, &mask, combined);
    DrawScaled32(canvas, combined, x, y, width, height, scratch, color1, color2, style, item, clNone);
  } else if (style != 0) {
    const int iw = std::max(1, item.Right - item.Left), ih = std::max(1, item.Bottom - item.Top);
    scratch.SetPixelFormat(pf24bit);
    scratch.SetSize(iw, ih);
    bmpFillPattern(scratch, Sized(iw, ih), style, ColorToRGB(color1), ColorToRGB(color2), 0, 0);
    const int rx = x - item.Left, ry = y - item.Top;
    scratch.Canvas()->StretchBlt(rx, ry, width, height, *mask.Canvas(), 0, 0, w, h, cmSrcAnd);
    scratch.Canvas()->StretchBlt(rx, ry, width, height, *colour.Canvas(), 0, 0, w, h, cmSrcInvert);
    canvas.Draw(item.Left, item.Top, &scratch);
  } else if (filter && colour.PixelFormat() == pf24bit && MaskAllBlack(mask)) {
    // Black AND bits keep nothing of the background: the flattened picture is the colour.
    DrawBitmapOnDCResampled(colour, canvas, x, y, width, height, filter, clNone);
  } else if (filter) {
    // The picture is flattened over colour 2 before resampling, because AND and XOR need exact
    // mask bits and would give wrong colours with the in-between values a filter makes.
    TBitmap flat(w, h, pf24bit);
    flat.Canvas()->Brush.Color = ColorToRGB(color2);
    flat.Canvas()->FillRect(Sized(w, h));
    flat.Canvas()->BitBlt(0, 0, w, h, *mask.Canvas(), 0, 0, cmSrcAnd);
    flat.Canvas()->BitBlt(0, 0, w, h, *colour.Canvas(), 0, 0, cmSrcInvert);
    DrawBitmapOnDCResampled(flat, canvas, x, y, width, height, filter, clNone);
  } else {
    canvas.StretchBlt(x, y, width, height, *mask.Canvas(), 0, 0, w, h, cmSrcAnd);
    canvas.StretchBlt(x, y, width, height, *colour.Canvas(), 0, 0, w, h, cmSrcInvert);
  }
}

void DrawIconHandleScaled(TCanvas& canvas, HICON icon, int x, TColor color1, TColor color2,
                          int style, const TRect& item, int height, int width, int y) {
  // The shared scratch bitmap is resized and refilled here, so nothing kept in it by an earlier
  // drawing survives the call.
  TBitmap& scratch = DocumentScratchBitmap();
  const int iw = std::max(1, item.Right - item.Left), ih = std::max(1, item.Bottom - item.Top);
  scratch.SetPixelFormat(pf24bit);
  scratch.SetSize(iw, ih);
  bmpFillPattern(scratch, Sized(iw, ih), style, ColorToRGB(color1), ColorToRGB(color2), 0, 0);
  DrawIconEx(*scratch.Canvas(), x - item.Left, y - item.Top, icon, width, height, DI_NORMAL);
  canvas.Draw(item.Left, item.Top, &scratch);
}

namespace {

// The item's background: the picture part in colour 2 (or left to the pattern), the text part
// in the list's brush.
void FillListItem(TCanvas& canvas, const TListItemState& state, int style, TColor color2,
                  int textX, const TRect& item) {
  // Begins one pixel before the text, exactly where the picture part used by the callers ends, so
  // the two parts meet without overlap.
  const TRect text{textX - 1, item.Top, item.Right, item.Bottom};
  auto fill = [&](const TRect& r, TColor c) {
    canvas.Brush.Color = ColorToRGB(c);
    canvas.FillRect(r);
  };
  if (state.Selected) {
    fill(item, color2);
    fill(text, state.Brush);
  } else if (ColorToRGB(color2) != ColorToRGB(clWindow) || style != 0) {
    // With a style set, the picture part is left unpainted, since drawing the picture covers that
    // rectangle with the pattern.
    if (style == 0) fill(item, color2);
    fill(text, state.Brush);
  } else {
    fill(item, state.Brush);
  }
}

}  // namespace

namespace {

// What the picture part of a list item is drawn from; the same key draws the same pixels.
struct TListPictureKey {
  const TSubIcon* Image = nullptr;
  // Taken from the image when the key is built; a new value makes the kept picture count as
  // outdated although the image's address is the same.
  uint64_t Revision = 0;
  TRect Item;
  int TextX = 0, Style = 0;
  TColor Color1 = 0, Color2 = 0, Brush = 0;
  bool Selected = false, AlphaPath = false;
  int Filter = 0;
  // Compares all fields, so anything else that comes to influence the picture must become a field
  // here, or outdated pictures would be shown.
  friend bool operator==(const TListPictureKey&, const TListPictureKey&) = default;
};

struct TListPictureEntry {
  TListPictureKey Key;
  // Stays false from the creation of an entry until KeepListPicture has filled its bitmap.
  bool Valid = false;
  TBitmap Picture{0, 0, pf24bit};
};

// The picture parts of the list items last drawn, one per image and item rectangle: a big
// image is scaled down once per change instead of at every paint.
constexpr size_t kListPictureLimit = 64;
// Entries are held by pointer so that their addresses, and those of their bitmaps, survive growth
// of the vector; only removing an entry ends them.
std::vector<std::unique_ptr<TListPictureEntry>>& ListPictures() {
  static std::vector<std::unique_ptr<TListPictureEntry>> pictures;
  return pictures;
}

// Looks at image and rectangle alone, so a change of colour, style or selection finds the old
// entry and reuses its place instead of adding another. ListPictureValid then compares the full
// key.
TListPictureEntry* FindListPicture(const TListPictureKey& key) {
  for (auto& entry : ListPictures())
    if (entry->Key.Image == key.Image && entry->Key.Item == key.Item) return entry.get();
  return nullptr;
}

bool ListPictureValid(const TListPictureKey& key) {
  const TListPictureEntry* entry = FindListPicture(key);
  return entry && entry->Valid && entry->Key == key;
}

// The bitmap that holds (or will hold) the picture of key, the size of the picture part.
TBitmap* ListPicture(const TListPictureKey& key, const TRect& picture) {
  if (picture.Width() <= 0 || picture.Height() <= 0) return nullptr;
  TListPictureEntry* entry = FindListPicture(key);
  if (!entry) {
    auto& pictures = ListPictures();
    // The entry added first goes first, however recently it was used.
    if (pictures.size() >= kListPictureLimit) pictures.erase(pictures.begin());
    pictures.push_back(std::make_unique<TListPictureEntry>());
    entry = pictures.back().get();
    // These two fields are enough for KeepListPicture to find the entry again; the others are
    // filled in only once the picture exists.
    entry->Key.Image = key.Image;
    entry->Key.Item = key.Item;
  }
  return &entry->Picture;
}

// Reads the finished picture back from the canvas, so it must run after the picture is drawn and
// before anything else is painted over that part. The bitmap passed as kept is the one ListPicture
// returned for the same key.
void KeepListPicture(const TListPictureKey& key, TCanvas& canvas, const TRect& picture,
                     TBitmap& kept) {
  TListPictureEntry* entry = FindListPicture(key);
  if (!entry) return;
  kept.SetPixelFormat(pf24bit);
  kept.SetSize(picture.Width(), picture.Height());
  kept.Canvas()->BitBlt(0, 0, picture.Width(), picture.Height(), canvas, picture.Left,
                        picture.Top, cmSrcCopy);
  entry->Key = key;
  entry->Valid = true;
}

}  // namespace

void DrawImageListItem(TIconProject& project, int index, const TListItemState& state,
                       bool alphaPath, int style, TColor color1, TColor color2, int lineHeight,
                       int textX, TibDrawBox* control, TCanvas& canvas, const TRect& item) {
  TSubIcon* image = project.Icon ? project.Icon->Images.Get(index) : nullptr;
  const int middle = (item.Top + item.Bottom) / 2;
  // Painted even when the index has no image, so the row never shows old content.
  FillListItem(canvas, state, style, color2, textX, item);
  if (!image) return;
  const int w = image->GetWidth(), h = image->GetHeight();
  const int boxW = textX - item.Left - 6, boxH = item.Bottom - item.Top - 4;
  const TRect picture{item.Left, item.Top, textX - 1, item.Bottom};
  const bool is32 = image->GetBitsPerPixel() == 32;
  const TListPictureKey key{image,  image->Revision, item,  textX,  style,
                            color1, color2,          state.Brush, state.Selected,
                            alphaPath, Cfg().ResampleFilter};
  // The image the canvas edits is drawn from its working picture, which changes without the
  // image's stamp moving (a stroke in progress, one cancelled): that picture is not kept.
  const bool live = control && control->SubIcon == image;
  // Keeping a picture needs a canvas that draws on a bitmap, as the result is read back from it.
  TBitmap* cached = canvas.Bitmap() && !live ? ListPicture(key, picture) : nullptr;
  if (cached && ListPictureValid(key)) {
    canvas.BitBlt(picture.Left, picture.Top, picture.Width(), picture.Height(), *cached->Canvas(),
                  0, 0, cmSrcCopy);
  } else if (w <= boxW && h <= boxH) {
    const int x = picture.Left + (picture.Right - picture.Left - w) / 2, y = middle - h / 2;
    if (is32 && alphaPath)
      DrawSubIconScaled(control, canvas, x, DocumentScratchBitmap(), color1, color2, style, *image,
                        picture, h, w, y);
    else if (style != 0)
      DrawIconHandleScaled(canvas, image->GetHandle(), x, color1, color2, style, picture, h, w, y);
    else
      DrawIconEx(canvas, x, y, image->GetHandle(), 0, 0, DI_NORMAL);
  } else {
    // Too large for the box, so it is shrunk. Images over 126 on either side, and 32-bit ones on
    // the alpha path, are scaled from their own pixels; the rest are drawn through the icon
    // handle.
    const TSize size = ListItemImageSize(w, h, boxW, boxH);
    const int x = textX / 2 - size.cx / 2, y = middle - size.cy / 2;
    if (w > 126 || h > 126 || (is32 && alphaPath))
      DrawSubIconScaled(control, canvas, x, DocumentScratchBitmap(), color1, color2, style, *image,
                        picture, size.cy, size.cx, y);
    else if (style != 0)
      DrawIconHandleScaled(canvas, image->GetHandle(), x, color1, color2, style, picture, size.cy,
                           size.cx, y);
    else
      DrawIconEx(canvas, x, y, image->GetHandle(), size.cx, size.cy, DI_NORMAL);
  }
  // On a hit the entry is already valid and nothing happens; after fresh drawing the picture is
  // stored. The text comes later and starts beyond the picture part, so it is never part of what
  // is kept.
  if (cached && !ListPictureValid(key)) KeepListPicture(key, canvas, picture, *cached);
  std::string line1, line2;
  if (!state.Text.empty()) {
    SplitNameValue(state.Text, line1, line2);
  } else {
    image->GetSizeTexts(line1, line2);
  }
  // Text is drawn without a box behind it, leaving the background as filled above; the solid style
  // is put back at the end.
  canvas.Brush.Style = bsClear;
  // A tall packed image has room for a third line: with middle 50 and line height 16 the lines
  // start at 26, 44 and 60. Otherwise the note is appended to the second line, and the two start
  // at 34 and 52.
  if (image->Packed && h > 47) {
    const int m = middle - lineHeight / 2;
    canvas.TextOut(textX, m - lineHeight, line1);
    canvas.TextOut(textX, m + 2, line2);
    canvas.TextOut(textX, m + lineHeight + 2, PackedText);
  } else {
    if (image->Packed) line2 += ", " + PackedText;
    canvas.TextOut(textX, middle - lineHeight, line1);
    canvas.TextOut(textX, middle + 2, line2);
  }
  canvas.Brush.Style = bsSolid;
}

void DrawBitmapListItem(const TIconLayersList& layers, int index, const TListItemState& state,
                        int visibleImage, int hiddenImage, const TImageList* images, int style,
                        TColor color1, TColor color2, int lineHeight, int textX, TCanvas& canvas,
                        const TRect& item) {
  const TIconLayer* layer = layers.GetLayer(index);
  FillListItem(canvas, state, style, color2, textX, item);
  if (!layer) return;
  const int middle = (item.Top + item.Bottom) / 2;
  if (TBitmap* picture = layer->GetImageBitmap(); picture && !picture->Empty()) {
    const TRect part{item.Left, item.Top, textX - 1, item.Bottom};
    const int w = picture->Width(), h = picture->Height();
    const TSize size = ListItemImageSize(w, h, textX - item.Left - 6, item.Bottom - item.Top - 4);
    // An unscaled picture is centred in its part of the item; a scaled one is centred on half of
    // textX.
    const bool fits = size.cx == w && size.cy == h;
    const int x = fits ? part.Left + (part.Right - part.Left - w) / 2 : textX / 2 - size.cx / 2;
    DrawScaled32(canvas, *picture, x, middle - size.cy / 2, size.cx, size.cy,
                 DocumentScratchBitmap(), color1, color2, style, part, color2);
  }
  const std::string text = state.Text.empty() ? layer->Name : state.Text;
  DrawTextEllipsis(canvas, text, TRect{textX, middle - lineHeight, item.Right, middle});
  const TRect box = GetCheckBoxSpot(item, textX);
  canvas.Brush.Color = ColorToRGB(clBtnFace);
  canvas.FillRect(box);
  const TBitmap* glyph = images ? images->Image(layer->Hidden ? hiddenImage : visibleImage) : nullptr;
  // Blending the glyph works directly on the bitmap behind the canvas; without one, or without an
  // image list, only the box and its border appear.
  if (glyph && canvas.Bitmap()) {
    const int gx = box.Left + (17 - glyph->Width()) / 2, gy = box.Top + (15 - glyph->Height()) / 2;
    bmpAlphaDrawRect(*glyph, *canvas.Bitmap(), Sized(glyph->Width(), glyph->Height()), gx, gy);
  }
  // Dark left and top edges with light right and bottom ones make the box look sunken. Right and
  // Bottom lie just outside the box, hence the - 1.
  canvas.Pen.Color = ColorToRGB(clBtnShadow);
  canvas.MoveTo(box.Left, box.Bottom - 1);
  canvas.LineTo(box.Left, box.Top);
  canvas.LineTo(box.Right, box.Top);
  canvas.Pen.Color = ColorToRGB(clBtnHighlight);
  canvas.MoveTo(box.Right - 1, box.Top + 1);
  canvas.LineTo(box.Right - 1, box.Bottom - 1);
  canvas.LineTo(box.Left, box.Bottom - 1);
}

void DrawEffectPreview(QLabel* image, TBitmap* picture, TBitmap& bitmap, TBitmap* mask,
                       TColor color1, TColor color2, int style) {
  if (!image || !picture || picture->Empty()) return;
  // Refills the whole picture each time, so nothing of the previous preview shines through the new
  // one.
  bmpFillPattern(*picture, Sized(picture->Width(), picture->Height()), style, ColorToRGB(color1),
                 ColorToRGB(color2), 0, 0);
  if (bitmap.PixelFormat() == pf32bit) {
    bmpAlphaDraw(bitmap, *picture);
  } else {
    const int w = bitmap.Width(), h = bitmap.Height();
    if (mask) picture->Canvas()->BitBlt(0, 0, w, h, *mask->Canvas(), 0, 0, cmSrcAnd);
    picture->Canvas()->BitBlt(0, 0, w, h, *bitmap.Canvas(), 0, 0, cmSrcInvert);
  }
  // The label shows a pixmap made from the picture, so changes to the picture become visible only
  // through this call.
  image->setPixmap(QPixmap::fromImage(BitmapToQImage(*picture)));
}
