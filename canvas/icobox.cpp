/*
 * Shows an icon image or a stack of layers enlarged in a scroll area, and passes mouse input to
 * the selection frame or to the drawing handlers. Pixels travel in stages: GetImage picks the
 * edited bitmap, ComposeView turns it into ViewImage, and Paint copies the back buffer to Screen
 * and adds the floating selection or preview, from where paintEvent draws. Dirty asks for a new
 * back buffer and ComposePending for a new Screen, so a change to the view's content sets Dirty
 * and calls Invalidate. After an edit, ImageChanged recomposes and writes the result back to the
 * bound sub-icon.
 */
#include "canvas/icobox.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "canvas/Cursors.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Colors.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorMath.h"
#include "raster/Compose.h"
#include "raster/Gradient.h"

namespace {

// Keeps resizes caused by new scroll ranges from re-entering UpdateView.
bool ViewUpdating = false;

// Neither value is a real colour: both give pixel value 0, and choosing one sets the alpha to 0.
bool IsPseudo(int32_t c) { return c == ColorTransparent || c == ColorInverted; }

// The window image's pixels are opaque.
void CopyOpaque(uint32_t* __restrict d, const uint32_t* __restrict s, int n) {
  int x = 0;
  // Blocks of eight, which the compiler turns into vector code.
  for (; x + 8 <= n; x += 8)
    for (int i = 0; i < 8; ++i) d[x + i] = s[x + i] | 0xFF000000u;
  // The remainder: for n = 19 the blocks cover 16 pixels and this loop the last 3.
  for (; x < n; ++x) d[x] = s[x] | 0xFF000000u;
}

// Floor division for a positive divisor.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : (a - b + 1) / b; }

}  // namespace

TibDrawBox::TibDrawBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  resize(185, 41);
  // Moves must arrive with no button held, since the cursor pixel and the cursor shape follow
  // them.
  viewport()->setMouseTracking(true);
  // Qt need not erase the viewport first, because paintEvent covers the whole exposed rectangle.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  BackBuffer = std::make_unique<TBitmap>(0, 0, pf32bit);
  Mask = std::make_unique<TBitmap>(0, 0, pf1bit);
  Image = std::make_unique<TBitmap>();
  ViewImage = std::make_unique<TBitmap>(0, 0, pf32bit);
  FloatImage = std::make_unique<TBitmap>();
  FloatMask = std::make_unique<TBitmap>(0, 0, pf1bit);
  UndoList.Box = this;
  Gradient = std::make_unique<TGradient>();
  SetMode(0);
  SizeBackBuffer();
}

TibDrawBox::~TibDrawBox() { ReleaseCapture(); }

void TibDrawBox::SetBorderStyle(uint8_t Value) {
  if (Value == BorderStyle) return;
  BorderStyle = Value;
  // The viewport's new size reaches the back buffer and the view through the resize.
  setFrameStyle(Value == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
  Dirty = true;
  Invalidate();
}

// The bitmap being edited: the current layer's when layers are bound, else Image. Null when the
// layer index finds nothing or no sub-icon is bound. The caller does not own it, and ReloadSubIcon
// replaces Image, so the pointer must not be kept across a rebind.
TBitmap* TibDrawBox::GetImage() const {
  if (Layers) {
    TIconLayer* layer = Layers->GetLayer(LayerIndex);
    return layer ? layer->Bitmap.get() : nullptr;
  }
  return Image.get();
}

bool TibDrawBox::HasImage() const {
  const TBitmap* image = GetImage();
  return image && !image->Empty();
}

bool TibDrawBox::Is32() const {
  const TBitmap* image = GetImage();
  return image && image->PixelFormat() == pf32bit;
}

void TibDrawBox::DrawLayers(TBitmap& Bitmap, TColor Background) const {
  if (Layers) Layers->Flatten(Bitmap, Background);
}

void TibDrawBox::SetLayers(TIconLayersList* List, TSubIcon* Value) {
  UndoList.Clear();
  ChangeCount = 0;
  LayerIndex = 0;
  if (List) {
    // Committed before Layers changes, because GetImage chooses its bitmap by Layers.
    ApplySelection();
    // Only an empty list is filled from the sub-icon; one that already has layers is shown as it
    // is.
    if (List->Count() == 0 && Value) List->Assign(Value);
    Layers = List;
    SubIcon = Value;
    if (FloatImage->PixelFormat() != pf32bit) FloatImage->SetPixelFormat(pf32bit);
    RefreshView();
    return;
  }
  // While layers are bound WriteBackSubIcon does nothing, so the edits reach the sub-icon here.
  if (Layers && SubIcon) Layers->AssignTo(SubIcon);
  Layers = nullptr;
  LayerComposite.reset();
  // Bound again from the written-back sub-image.
  SubIcon = nullptr;
  // SubIcon is null now, so a non-null Value takes the rebinding branch of SetSubIcon, which then
  // saves no history for the old sub-icon.
  SetSubIcon(Value);
}

// ---- Binding ----

void TibDrawBox::SetSubIcon(TSubIcon* Value) {
  // Binding the same sub-icon again acts as a reload: the history is dropped, and the bitmaps are
  // fetched anew below.
  if (Value == SubIcon) {
    ApplySelection();
    UndoList.Clear();
    ChangeCount = 0;
  } else {
    // The floating selection is committed first, so that its snapshot goes into the history
    // that is kept with the outgoing image.
    ApplySelection();
    if (SubIcon) UndoList.SaveHistory(SubIcon->UndoStream);
    SubIcon = Value;
    if (SubIcon) {
      // Picks up the history stored when this sub-icon was last unbound, and the change count that
      // belongs to it.
      UndoList.LoadHistory(SubIcon->UndoStream.get());
      ChangeCount = UndoList.ChangeCount;
    } else {
      UndoList.Clear();
      ChangeCount = 0;
    }
  }
  ReloadSubIcon();
}

void TibDrawBox::ReloadSubIcon() {
  // The layers are the image here, so only the view is rebuilt and Image and Mask stay as they
  // are.
  if (Layers) {
    ResetView();
    return;
  }
  if (!SubIcon) {
    Image.reset();
    Mask.reset();
    ResetView();
    return;
  }
  Image = std::make_unique<TBitmap>();
  // An earlier call without a sub-icon may have freed the mask.
  if (!Mask) Mask = std::make_unique<TBitmap>(0, 0, pf1bit);
  SubIcon->GetBitmaps(nullptr, Image.get(), Mask.get(), clNone);
  ResetFloatImage();
  ResetView();
}

void TibDrawBox::ResetFloatImage() {
  // The float bitmap takes the format and palette of the image, so that a palette index means the
  // same colour in both. With no image the format is pfDevice.
  const TBitmap* image = GetImage();
  auto empty = std::make_unique<TBitmap>(0, 0, image ? image->PixelFormat() : pfDevice);
  if (image && !image->Palette().empty()) empty->SetPalette(image->Palette());
  FloatImage = std::move(empty);
}

// Renders the image over the transparency colour into ViewImage, one pixel per image pixel.
// GetImage must not be null, so callers test HasImage first. Layers and 32-bit images are blended
// by alpha; other formats go through the AND and XOR arrays, which GetPixelAt reads later.
void TibDrawBox::ComposeView() {
  TBitmap& image = *GetImage();
  const int w = image.Width(), h = image.Height();
  if (ViewImage->PixelFormat() != pf32bit) ViewImage->SetPixelFormat(pf32bit);
  ViewImage->SetSize(w, h);
  if (Layers) {
    // The composition of the visible layers, without and over the background.
    if (!LayerComposite) LayerComposite = std::make_unique<TBitmap>(0, 0, pf32bit);
    // Emptied first, so that the size test below passes only when DrawLayers has really produced a
    // composition of the expected size.
    LayerComposite->SetSize(0, 0);
    DrawLayers(*LayerComposite, clNone);
    DisplayAnd.clear();
    DisplayXor.clear();
    if (LayerComposite->Width() == w && LayerComposite->Height() == h)
      bmpFlattenAlpha(*LayerComposite, *ViewImage, TransparencyColor);
    return;
  }
  if (Is32()) {
    // A 32-bit image has its transparency in the alpha, and GetPixelAt does not look at these
    // arrays for it.
    DisplayAnd.clear();
    DisplayXor.clear();
    bmpFlattenAlpha(image, *ViewImage, TransparencyColor);
    return;
  }
  // Indexed and 24-bit images: background AND mask XOR colour.
  DisplayAnd.assign(size_t(w) * h, 0);
  DisplayXor.assign(size_t(w) * h, 0);
  std::unique_ptr<TBitmap> colour24;
  const TBitmap* colour = &image;
  // The loop below reads three bytes per pixel, so other formats are converted first.
  if (image.PixelFormat() != pf24bit) {
    colour24 = bmpCopyTo24(image);
    colour = colour24.get();
  }
  // A mask smaller than the image is ignored, which leaves all AND values 0 and the image opaque.
  const bool hasMask = Mask && Mask->Width() >= w && Mask->Height() >= h && !Mask->Empty();
  // For a 1-bit mask the palette decides, not the bit: an entry of colour 0 gives AND 0, another
  // gives 0xFFFFFF. Looked up once here instead of for each pixel.
  uint32_t maskLut[2] = {0, 0xFFFFFF};
  if (hasMask && Mask->PixelFormat() == pf1bit)
    for (int i = 0; i < 2; ++i) maskLut[i] = Mask->PaletteEntry(i) == 0 ? 0 : 0xFFFFFF;
  // TColor has red in its lowest byte, the view's pixels have blue there.
  const uint32_t back = SwapRedBlue24(ColorToRGB(TransparencyColor));
  for (int y = 0; y < h; ++y) {
    const uint8_t* c = colour->ScanLine(y);
    const uint8_t* m = hasMask ? Mask->ScanLine(y) : nullptr;
    uint32_t* v = reinterpret_cast<uint32_t*>(ViewImage->ScanLine(y));
    uint32_t* a = &DisplayAnd[size_t(y) * w];
    uint32_t* x0 = &DisplayXor[size_t(y) * w];
    for (int x = 0; x < w; ++x) {
      uint32_t andv = 0;
      if (m) {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        if (Mask->PixelFormat() == pf1bit)
          andv = maskLut[(m[x >> 3] >> (7 - (x & 7))) & 1];
        else
          andv = Mask->PixelColor(x, y) == 0 ? 0 : 0xFFFFFF;
      }
      const uint32_t xorv = c[3 * x] | (c[3 * x + 1] << 8) | (c[3 * x + 2] << 16);
      a[x] = andv;
      x0[x] = xorv;
      // AND 0 shows the colour itself. AND 0xFFFFFF with XOR 0 shows the background, and with XOR
      // 0xFFFFFF the inverted background: 0x008080 becomes 0xFF7F7F.
      v[x] = ((back & andv) ^ xorv) | 0xFF000000u;
    }
  }
}

void TibDrawBox::ResetView() {
  if (HasImage()) {
    ComposeView();
  } else {
    // With no image a blank square in the transparency colour stands in, so the code below has a
    // size to work with.
    ViewImage->SetSize(32, 32);
    bmpFill32(*ViewImage, SwapRedBlue24(ColorToRGB(TransparencyColor)) | 0xFF000000u);
    DisplayAnd.clear();
    DisplayXor.clear();
  }
  ImageRect = TRect{0, 0, ViewImage->Width(), ViewImage->Height()};
  // The frame belongs to the previous content, so it goes with it. ImageChanged leaves it in
  // place.
  Frame.SetVisible(false);
  Frame.SetActive(false);
  Dirty = true;
  // Fitted before UpdateView, which computes the origin from Scale.
  AutoFit();
  UpdateView(TPoint{0, 0}, false);
}

void TibDrawBox::RefreshView() {
  ResetView();
  Invalidate();
}

void TibDrawBox::ImageChanged() {
  if (HasImage()) {
    ComposeView();
    // An edit may have changed the palette; without this the floating pixels would show other
    // colours than the image.
    if (GetImage()->PixelFormat() == pf8bit && FloatImage->PixelFormat() == pf8bit)
      FloatImage->SetPalette(GetImage()->Palette());
  }
  WorkBitmap.reset();
  UpdateView(TPoint{0, 0}, false);
  // Done before the event, so that handlers find the sub-icon up to date.
  WriteBackSubIcon();
  RaiseEvent(OnChanged);
}

void TibDrawBox::WriteBackSubIcon() {
  if (!SubIcon || !HasImage() || Layers) return;
  TSubIconList list;
  // A 32-bit image takes its AND mask from its alpha.
  list.AddFromBitmap(Image.get(), Is32() ? nullptr : Mask.get(), 0);
  TSubIcon* entry = list[0];
  if (!entry) return;
  // The new entry is built from the bitmaps alone, so the hot spot is carried over before the old
  // data is replaced.
  entry->HotSpotX = SubIcon->HotSpotX;
  entry->HotSpotY = SubIcon->HotSpotY;
  // The entry is dropped: its data moves instead of being copied.
  const bool packed = entry->Packed;
  entry->MoveDataTo(*SubIcon);
  // Packed was read before the move and is set after it, so it does not depend on what MoveDataTo
  // does with it.
  SubIcon->Packed = packed;
}

// ---- Status texts and pixels ----

void TibDrawBox::GetPositionText(std::string& Text) const {
  TPoint p;
  bool have = true;
  // The order matters: the corner of a dragged target comes first, then the press point for modes
  // 10 to 15, and only then the pixel under the cursor.
  if (Mode == 0 && Dragging)
    p = TPoint{TargetRect.Left, TargetRect.Top};
  else if (Dragging && Mode >= 10 && Mode <= 15)
    p = DownPoint;
  else if (CursorInImage)
    p = CursorPixel;
  else
    have = false;
  if (!have) {
    Text.assign(1, ' ');  // a single blank
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d,%d", p.X, p.Y);
  Text = buffer;
}

void TibDrawBox::GetSizeText(std::string& Text) const {
  int w = 0, h = 0;
  if (Dragging && Mode >= 10 && Mode <= 15) {
    // The smooth line is measured by its end points, both counted: from x = 3 to x = 7 the width
    // is 5.
    if (Mode == 12 && Is32() && SmoothLines) {
      w = std::abs(DownPoint.X - CursorPixel.X) + 1;
      h = std::abs(DownPoint.Y - CursorPixel.Y) + 1;
    } else {
      w = SourceRect.Width();
      h = SourceRect.Height();
    }
  } else if (Frame.Visible) {
    w = TargetRect.Width();
    h = TargetRect.Height();
  }
  if (w == 0 || h == 0) {
    Text.assign(1, ' ');  // a single blank
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%dx%d", w, h);
  Text = buffer;
}

// X and Y are client coordinates. False means outside the image; true with Pixel 0 can still be a
// transparent or an inverted pixel, which Inverted tells apart.
bool TibDrawBox::GetPixelAt(int X, int Y, uint32_t& Pixel, bool& Inverted, bool Ctrl) const {
  Pixel = 0;
  Inverted = false;
  const TPoint p = ClientToImage(TPoint{X, Y});
  const TBitmap* image = GetImage();
  if (!HasImage() || p.X < 0 || p.Y < 0 || p.X >= ImageRect.Right || p.Y >= ImageRect.Bottom ||
      p.X >= image->Width() || p.Y >= image->Height())
    return false;
  if (Is32()) {
    // With layers: the current layer with Ctrl, else the composition shown.
    Pixel = bmpGetPixelColor32(Layers && !Ctrl ? *ViewImage : *image, p.X, p.Y);
    return true;
  }
  const size_t i = size_t(p.Y) * image->Width() + p.X;
  const TColor colour = SwapRedBlue24(DisplayXor[i]);
  // The AND value is set, so the background shows through: XOR white makes the pixel inverted,
  // anything else counts as transparent.
  if (DisplayAnd[i] != 0) {
    Inverted = colour == 0xFFFFFF;
    return true;
  }
  Pixel = colour | 0xFF000000u;
  return true;
}

TColor TibDrawBox::GetDisplayColorAt(TPoint P) const {
  // P is in image pixels here, not in client coordinates. The result is the colour as shown,
  // background included.
  if (!HasImage() || P.X < 0 || P.Y < 0 || P.X >= ViewImage->Width() || P.Y >= ViewImage->Height())
    return ColorNoneValue;
  return SwapRedBlue24(bmpGetPixel32(*ViewImage, P.X, P.Y) & 0xFFFFFF);
}

TColor TibDrawBox::GetDisplayColorAt32(TPoint P) const { return GetDisplayColorAt(P); }

// ---- Colours ----

void TibDrawBox::SetColorOf(int32_t& colour, uint8_t& alpha, const TNotifyEvent& changed,
                            int32_t C) {
  C = static_cast<int32_t>(ColorToRGB(static_cast<TColor>(C)));
  // An unchanged colour raises no event, so a handler may set the same value again without a loop.
  if (C == colour) return;
  colour = C;
  if (Frame.Active) Invalidate();
  // A pseudo colour has no opacity. Going back to a real colour lifts alpha 0 to 255, as it would
  // otherwise paint nothing; an alpha such as 128 is kept. This is settled before the event, so
  // handlers see a matching pair.
  if (IsPseudo(C))
    alpha = 0;
  else if (alpha == 0)
    alpha = 255;
  RaiseEvent(changed);
}

void TibDrawBox::SetAlphaOf(uint8_t& alpha, const TNotifyEvent& changed, uint8_t A) {
  if (A == alpha) return;
  alpha = A;
  if (Frame.Active) Invalidate();
  RaiseEvent(changed);
}

void TibDrawBox::SetColorA(int32_t C) { SetColorOf(ColorA, AlphaA, OnChangeColorA, C); }
void TibDrawBox::SetColorB(int32_t C) { SetColorOf(ColorB, AlphaB, OnChangeColorB, C); }
void TibDrawBox::SetAlphaA(uint8_t A) { SetAlphaOf(AlphaA, OnChangeColorA, A); }
void TibDrawBox::SetAlphaB(uint8_t A) { SetAlphaOf(AlphaB, OnChangeColorB, A); }

namespace {
void ColorValue(int32_t c, uint8_t alpha, bool is32, uint32_t& value, bool& inverted) {
  inverted = c == ColorInverted;
  // Formats without alpha are treated as opaque. Colour 0x0000FF with alpha 128 gives 0x800000FF
  // for a 32-bit image and 0xFF0000FF for others.
  value = IsPseudo(c) ? 0 : (uint32_t(c) & 0xFFFFFF) | (uint32_t(is32 ? alpha : 255) << 24);
}
uint32_t ColorValue32(int32_t c, uint8_t alpha, bool is32) {
  // Transparent and inverted both end as 0 here; a caller that must tell them apart needs
  // GetColorA or GetColorB.
  if (IsPseudo(c)) return 0;
  return is32 ? (uint32_t(alpha) << 24) | (uint32_t(c) & 0xFFFFFF)
              : (uint32_t(c) & 0xFFFFFF) | 0xFF000000u;
}
}  // namespace

void TibDrawBox::GetColorA(uint32_t& Value, bool& Inverted) const {
  ColorValue(ColorA, AlphaA, Is32(), Value, Inverted);
}
void TibDrawBox::GetColorB(uint32_t& Value, bool& Inverted) const {
  ColorValue(ColorB, AlphaB, Is32(), Value, Inverted);
}
uint32_t TibDrawBox::GetColorA32() const { return ColorValue32(ColorA, AlphaA, Is32()); }
uint32_t TibDrawBox::GetColorB32() const { return ColorValue32(ColorB, AlphaB, Is32()); }

// ---- Mapping ----

int TibDrawBox::HorzOffset() const {
  // Scrolling to the right moves the content left, hence the minus sign: a scroll value of 40
  // gives -40 while ImageRect starts at 0.
  return -horizontalScrollBar()->value() - ImageRect.Left * Scale;
}
int TibDrawBox::VertOffset() const {
  return -verticalScrollBar()->value() - ImageRect.Top * Scale;
}

TPoint TibDrawBox::ClientToImage(TPoint P) const {
  // Floor division keeps points left of or above the image negative. With Scale 8, OriginX 20 and
  // no scrolling, x = 36 is pixel 2 and x = 15 is pixel -1; plain division would give 0 and count
  // as inside.
  return TPoint{FloorDiv(P.X - (HorzOffset() + OriginX), Scale),
                FloorDiv(P.Y - (VertOffset() + OriginY), Scale)};
}

TPoint TibDrawBox::ImageToClient(TPoint P) const {
  // The result is the top left corner of the enlarged pixel: with the same numbers pixel 2 starts
  // at 20 + 16 = 36.
  return TPoint{HorzOffset() + P.X * Scale + OriginX, VertOffset() + P.Y * Scale + OriginY};
}

TRect TibDrawBox::ClientRectToImage(const TRect& R) const {
  // Both corners round down, so a pixel only partly covered at the right or bottom falls outside:
  // with Scale 8 and origin 20, x from 20 to 40 becomes 0 to 2.
  const TPoint a = ClientToImage(TPoint{R.Left, R.Top});
  const TPoint b = ClientToImage(TPoint{R.Right, R.Bottom});
  return TRect{a.X, a.Y, b.X, b.Y};
}

TRect TibDrawBox::ImageRectToClient(const TRect& R) const {
  const TPoint a = ImageToClient(TPoint{R.Left, R.Top});
  const TPoint b = ImageToClient(TPoint{R.Right, R.Bottom});
  return TRect{a.X, a.Y, b.X, b.Y};
}

// ---- View ----

void TibDrawBox::ZoomIn() {
  // A one-time request that SetScale uses up. SetScale also limits the result, so zooming at
  // either end of the range is harmless.
  ZoomAroundCenter = true;
  SetScale(Scale + 1);
}

void TibDrawBox::ZoomOut() {
  ZoomAroundCenter = true;
  SetScale(Scale - 1);
}

void TibDrawBox::AutoFit() {
  if (!AutoScale) return;
  const int w = ViewImage->Width(), h = ViewImage->Height();
  if (w <= 0 || h <= 0) return;
  // The smaller of the two whole-number zooms wins. For a 32 x 32 image in a 400 x 300 buffer, a
  // Margin of 4 would give 392 / 32 = 12 and 292 / 32 = 9, so Scale becomes 9.
  const int cw = BackBuffer->Width(), ch = BackBuffer->Height();
  // Kept within the zoom range of SetScale.
  const int s = std::clamp(std::min((std::max(w, cw) - 2 * Margin) / w,
                                    (std::max(h, ch) - 2 * Margin) / h),
                           1, 64);
  if (s != Scale) {
    // Scale is set directly, because SetScale would switch AutoScale off.
    Scale = s;
    RaiseEvent(OnChangeScale);
  }
}

void TibDrawBox::UpdateCursor() {
  CursorInImage = HasImage() && CursorPixel.X >= 0 && CursorPixel.X < ImageRect.Right && CursorPixel.Y >= 0 &&
                  CursorPixel.Y < ImageRect.Bottom;
  // During a drag the tool's cursor stays even when the mouse leaves the image.
  const int id = (CursorInImage || Dragging) ? ModeCursor : 0;
  viewport()->setCursor(CanvasCursor(id));
}

void TibDrawBox::SetRange(bool horizontal, int range) {
  QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  const int client = horizontal ? viewport()->width() : viewport()->height();
  bar->setPageStep(std::max(1, client));
  bar->setSingleStep(std::max(1, Scale));
  // The bar covers only what does not fit: 600 pixels of content in a 400 pixel client give 0 to
  // 200, and smaller content gives 0 to 0.
  bar->setRange(0, std::max(0, range - client));
  // The bar itself keeps only the reduced maximum, so the full range is stored here for UpdateView
  // and resizeEvent.
  bar->setProperty("range", range);
}

// Recomputes the origin and all that hangs on it after a change of scale, image or window size.
// Centre is the image pixel to bring to the middle; a coordinate below 1 means no centring.
// Without SetRanges the scroll ranges stay as they were.
void TibDrawBox::UpdateView(TPoint Centre, bool SetRanges) {
  ViewUpdating = true;
  const int w = ImageRect.Width(), h = ImageRect.Height();
  if (SetRanges) {
    SetRange(true, w * Scale + 2 * Margin + 1);
    SetRange(false, h * Scale + 2 * Margin + 1);
  }
  // Read after SetRange, which can show or hide a scroll bar and so resize the back buffer through
  // resizeEvent.
  const int cw = BackBuffer->Width(), ch = BackBuffer->Height();
  if (Centre.X >= 1 && Centre.Y >= 1) {
    // Scrolls only when the image is clearly larger than the window: with a 400 pixel buffer it
    // must be wider than 520.
    if (w * Scale > static_cast<int>(std::nearbyint(cw * 1.3)))
      horizontalScrollBar()->setValue(OriginX + Scale * Centre.X - cw / 2);
    if (h * Scale > static_cast<int>(std::nearbyint(ch * 1.3)))
      verticalScrollBar()->setValue(OriginY + Scale * Centre.Y - ch / 2);
  }
  const int cw2 = BackBuffer->Width(), ch2 = BackBuffer->Height();
  if (SubIcon || HasImage()) {
    const int hr = horizontalScrollBar()->property("range").toInt();
    const int vr = verticalScrollBar()->property("range").toInt();
    // Centres the image in the largest of the three extents: 256 pixels in a 400 pixel buffer
    // start at 72. When the scroll range is the largest, half of its surplus is left, which is
    // Margin.
    OriginX = (std::max({w, cw2, hr}) - w * Scale) / 2;
    OriginY = (std::max({h, ch2, vr}) - h * Scale) / 2;
  }
  // TargetRect is in image pixels, so the frame has to be placed again once origin or scale have
  // changed.
  if (Frame.Visible) Frame.SetBounds(ImageRectToClient(TargetRect));
  if (GridPatternV && GridPatternH) {
    // The strips grow when the enlarged image outgrows them and are otherwise reused.
    if (GridPatternV->Height() < h * Scale)
      bmpMakeChecker(*GridPatternV, 1, h * Scale, 0x808080, 0xC0C0C0);
    if (GridPatternH->Width() < w * Scale)
      bmpMakeChecker(*GridPatternH, w * Scale, 1, 0x808080, 0xC0C0C0);
  }
  ViewUpdating = false;
  Dirty = true;
  // The mouse may not have moved, but another image pixel can lie under it now.
  const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
  CursorPixel = ClientToImage(TPoint{pos.x(), pos.y()});
  UpdateCursor();
  Invalidate();
}

void TibDrawBox::SetScale(int NewScale) {
  NewScale = std::clamp(NewScale, 1, 64);
  TPoint centre{0, 0};
  if (ZoomAroundCenter) {
    ZoomAroundCenter = false;
    // Taken while Scale still has its old value, since ClientToImage depends on it.
    centre = ClientToImage(TPoint{BackBuffer->Width() / 2, BackBuffer->Height() / 2});
  }
  if (NewScale != Scale) {
    Scale = NewScale;
    RaiseEvent(OnChangeScale);
  }
  // Choosing a scale ends automatic fitting; otherwise the next resize would override it.
  AutoScale = false;
  UpdateView(centre, true);
}

void TibDrawBox::SetAutoScale(bool Value) {
  if (Value == AutoScale) return;
  AutoScale = Value;
  // Does nothing when the option has just been switched off, so the current scale stays.
  AutoFit();
  UpdateView(TPoint{0, 0}, true);
  Dirty = true;
  Invalidate();
}

namespace {
void Toggle(TibDrawBox& box, bool& field, bool value) {
  if (field == value) return;
  field = value;
  // Dirty is needed besides Invalidate, which by itself would compose Screen from the old back
  // buffer.
  box.Dirty = true;
  box.Invalidate();
}
}  // namespace

void TibDrawBox::SetShowGrid(bool Value) { Toggle(*this, ShowGrid, Value); }
void TibDrawBox::SetShowPerspectiveGrid(bool Value) { Toggle(*this, PerspectiveGrid, Value); }
void TibDrawBox::SetShowLargeGrid(bool Value) { Toggle(*this, LargeGrid, Value); }
void TibDrawBox::SetShowCenterLines(bool Value) { Toggle(*this, CenterLines, Value); }

void TibDrawBox::SetTransparencyStyle(int Value) {
  if (Value == TransparencyStyle) return;
  TransparencyStyle = Value;
  Dirty = true;
  Invalidate();
}

// The caller rebuilds the view.
void TibDrawBox::SetTransparencyColor(TColor Value) { TransparencyColor = ColorToRGB(Value); }

void TibDrawBox::SetTransparencyColor2(TColor Value) { TransparencyColor2 = Value; }

void TibDrawBox::SetColorSelected(TColor Value) {
  if (Value == ColorSelected) return;
  ColorSelected = Value;
  // Dirty is left alone, so the repaint reuses the back buffer.
  Invalidate();
}

bool TibDrawBox::GridVisible() const {
  // At scale 3 the grid shows only while the two pattern strips are not both there; below 3 it is
  // hidden.
  return ShowGrid && (Scale >= 4 || (Scale == 3 && !(GridPatternV && GridPatternH)));
}

// ---- Window ----

void TibDrawBox::Invalidate() {
  // Only a mark: several calls before the next paint event cost one composition.
  ComposePending = true;
  viewport()->update();
}

void TibDrawBox::EnsureComposed() {
  if (!ComposePending) return;
  // Cleared before Paint, so that an Invalidate made during it is kept for the next time.
  ComposePending = false;
  Paint();
}

void TibDrawBox::Paint() {
  if (Dirty) RebuildBackBuffer();
  // Limited by both sizes, so that no row is read or written past its end.
  const int w = std::min(Screen.width(), BackBuffer->Width());
  const int h = std::min(Screen.height(), BackBuffer->Height());
  for (int y = 0; y < h; ++y)
    CopyOpaque(reinterpret_cast<uint32_t*>(Screen.scanLine(y)),
               reinterpret_cast<const uint32_t*>(BackBuffer->ScanLine(y)), w);
  if (Frame.Active) {
    // Different rectangles mean the selection was moved or resized, so its floating pixels are
    // drawn. While they are equal, only a pending preview has to be shown.
    if (SourceRect != TargetRect) {
      if (!Is32())
        TransparencyStyle != 0 ? PaintFloatPattern() : PaintFloatPlain();
      else
        TransparencyStyle != 0 ? PaintFloatPattern32() : PaintFloatPlain32();
    } else if (PreviewBitmap && PreviewBase) {
      PreviewRegion(*PreviewBase, nullptr, TRect{0, 0, 0, 0});
      PreviewFlush();
    }
  } else if (ShapePreview) {
    PaintShapePreview();
  }
  // Drawn last, so that the frame lies above the image and the previews.
  Frame.Paint(Screen);
}

void TibDrawBox::SizeBackBuffer() {
  const int w = viewport()->width(), h = viewport()->height();
  if (BackBuffer->Width() != w || BackBuffer->Height() != h) {
    BackBuffer->SetSize(w, h);
    // Screen is replaced together with the back buffer, keeping both at the viewport's size. Its
    // old content is lost, hence both flags below.
    Screen = QImage(w, h, QImage::Format_RGB32);
    Screen.fill(Qt::black);
    Dirty = true;
    ComposePending = true;
  }
}

void TibDrawBox::paintEvent(QPaintEvent* event) {
  EnsureComposed();
  QPainter painter(viewport());
  // Screen is composed as a whole, but only the exposed part is copied to the window.
  painter.drawImage(event->rect(), Screen, event->rect());
}

void TibDrawBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Comes first, because AutoFit and UpdateView take the window size from the back buffer.
  SizeBackBuffer();
  AutoFit();
  if (!ViewUpdating) {
    UpdateView(TPoint{0, 0}, true);
  } else {
    // The scroll bars came or went: keep their ranges true to the new client size.
    SetRange(true, horizontalScrollBar()->property("range").toInt());
    SetRange(false, verticalScrollBar()->property("range").toInt());
  }
}

void TibDrawBox::scrollContentsBy(int dx, int dy) {
  // The frame's bounds are in client coordinates, so they move along with the content. The content
  // itself is drawn anew, not shifted.
  if (Frame.Visible) {
    Frame.BoundsRect.Left += dx;
    Frame.BoundsRect.Right += dx;
    Frame.BoundsRect.Top += dy;
    Frame.BoundsRect.Bottom += dy;
  }
  Dirty = true;
  Invalidate();
}

bool TibDrawBox::viewportEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  // Only these four mouse events are handled here; all others keep the behaviour of the base
  // class.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QAbstractScrollArea::viewportEvent(event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  TShiftState shift = 0;
  const Qt::KeyboardModifiers keys = mouse->modifiers();
  if (keys & Qt::ShiftModifier) shift |= ssShift;
  if (keys & Qt::ControlModifier) shift |= ssCtrl;
  if (keys & Qt::AltModifier) shift |= ssAlt;
  // On release Qt's buttons() no longer holds the button that went up, so button() names it. For
  // the other events both are combined.
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? mouse->button() : mouse->buttons() | mouse->button();
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  if (type == QEvent::MouseButtonDblClick) shift |= ssDouble;
  const QPoint at = mouse->position().toPoint();
  const QPoint global = mouse->globalPosition().toPoint();
  const TMouseAction action = type == QEvent::MouseMove            ? TMouseAction::Move
                              : type == QEvent::MouseButtonRelease ? TMouseAction::Up
                                                                   : TMouseAction::Down;
  RouteMouse(action, shift, TPoint{at.x(), at.y()}, TPoint{global.x(), global.y()},
             mouse->buttons() == Qt::NoButton);
  // The base class does not see these events, so its mouse handlers are not called.
  return true;
}

// Sends a mouse event either to the selection frame, in coordinates relative to its corner, or to
// the drawing handlers in client coordinates. A press inside the frame captures the mouse, so a
// drag that leaves the frame still belongs to it.
void TibDrawBox::RouteMouse(TMouseAction Action, TShiftState shift, TPoint client, TPoint screen,
                            bool AllReleased) {
  const TPoint local{client.X - Frame.BoundsRect.Left, client.Y - Frame.BoundsRect.Top};
  switch (Action) {
    case TMouseAction::Down:
      if (Frame.Contains(client)) {
        FrameCaptured = true;
        Frame.MouseDown(shift, local, screen);
      } else {
        FrameMouseDown(shift, client);
      }
      break;
    case TMouseAction::Move:
      if (FrameCaptured || Frame.Contains(client)) {
        Frame.MouseMove(shift, local, screen);
        // Read after MouseMove, which may have changed the frame's cursor.
        viewport()->setCursor(CanvasCursor(Frame.Cursor));
      } else {
        FrameMouseMove(shift, client);
      }
      break;
    default:
      if (FrameCaptured) {
        // With two buttons held, the first release keeps the capture and the last one ends it.
        // Both are still reported to the frame.
        if (AllReleased) FrameCaptured = false;
        Frame.MouseUp(shift, local);
      } else {
        FrameMouseUp(shift, client);
      }
      break;
  }
}

void TibDrawBox::enterEvent(QEnterEvent* event) {
  QAbstractScrollArea::enterEvent(event);
  RaiseEvent(OnMouseEnter);
}

void TibDrawBox::leaveEvent(QEvent* event) {
  QAbstractScrollArea::leaveEvent(event);
  // Removed before the event, so that handlers find the view without the outline.
  HideOutline();
  RaiseEvent(OnMouseLeave);
}
