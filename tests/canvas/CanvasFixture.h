// Canvases bound to small sub-images made in memory.
#pragma once
#include <QScrollBar>

#include <memory>
#include <vector>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/subIcon.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"

namespace canvastest {

// A sub-image of the colour bitmap and mask (none: from the alpha of a 32-bit bitmap).
inline std::unique_ptr<TSubIcon> MakeSubIcon(TBitmap& colour, TBitmap* mask) {
  TSubIconList list;
  list.AddFromBitmap(&colour, mask, 0);
  return list.DeleteAt(0, false);
}

// 8-bit, w x h: pixel (x, y) palette index (x + 3y) % 7 + 1; mask white where listed.
inline std::unique_ptr<TSubIcon> MakeIndexed(int w, int h, std::vector<TPoint> transparent = {},
                                             std::vector<TPoint> inverted = {}) {
  TBitmap colour(w, h, pf8bit);
  TBitmap mask(w, h, pf1bit);
  bmpFill(mask, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) colour.SetRawPixel(x, y, (x + 3 * y) % 7 + 1);
  for (TPoint p : transparent) {
    colour.SetRawPixel(p.X, p.Y, colour.NearestPaletteIndex(0));
    mask.SetRawPixel(p.X, p.Y, 1);
  }
  for (TPoint p : inverted) {
    colour.SetRawPixel(p.X, p.Y, colour.NearestPaletteIndex(0xFFFFFF));
    mask.SetRawPixel(p.X, p.Y, 1);
  }
  return MakeSubIcon(colour, &mask);
}

// 32-bit, w x h, the given raw pixels row by row (repeated when fewer).
inline std::unique_ptr<TSubIcon> Make32(int w, int h, std::vector<uint32_t> pixels) {
  TBitmap colour(w, h, pf32bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) colour.SetRawPixel(x, y, pixels[(y * w + x) % pixels.size()]);
  return MakeSubIcon(colour, nullptr);
}

// A canvas with a client area of exactly w x h and no scroll bars unless asked for.
inline std::unique_ptr<TibDrawBox> MakeBox(int w, int h, bool scrollBars = false) {
  auto box = std::make_unique<TibDrawBox>();
  box->SetBorderStyle(bsNone);
  if (!scrollBars) {
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  box->resize(w, h);
  box->show();
  return box;
}

// The client pixel of the window image / back buffer as 0x00RRGGBB.
inline uint32_t BackPixel(TibDrawBox& box, int x, int y) {
  return box.BackBuffer->RawPixel(x, y) & 0xFFFFFF;
}
inline uint32_t ScreenPixel(TibDrawBox& box, int x, int y) {
  box.EnsureComposed();
  return box.WindowImage().pixel(x, y) & 0xFFFFFF;
}

// Lifts a rect into the active frame.
inline void Select(TibDrawBox& box, TRect r) {
  box.SourceRect = r;
  box.LiftSelection();
  box.TargetRect = r;
  box.Frame.SetVisible(true);
  box.Frame.SetActive(true);
  box.Frame.SetBounds(box.ImageRectToClient(r));
}

// Lifts a rect and moves it by (dx, dy) image pixels.
inline void LiftAndMove(TibDrawBox& box, TRect source, int dx, int dy) {
  Select(box, source);
  box.MoveSelection(dx, dy);
}

inline std::vector<uint32_t> ScreenCells(TibDrawBox& box) {
  box.Invalidate();
  box.EnsureComposed();
  std::vector<uint32_t> cells;
  for (int y = 0; y < box.ImageRect.Bottom; ++y)
    for (int x = 0; x < box.ImageRect.Right; ++x) {
      const TPoint c = box.ImageToClient({x, y});
      cells.push_back(box.WindowImage().pixel(c.X + box.Scale / 2, c.Y + box.Scale / 2) & 0xFFFFFF);
    }
  return cells;
}

}  // namespace canvastest
