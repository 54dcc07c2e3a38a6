// The pixel canvas: one sub-image held as a working colour bitmap and a 1-bit AND mask, shown
// zoomed 1x to 64x in a scroll area with the transparency displays, grids and the image frame,
// its undo list and the selection frame.
//
// Two images stand behind the viewport: BackBuffer, rebuilt from the image only when Dirty, and
// Screen, what the window shows (the back buffer plus the floating selection, shape preview and
// frame). A repaint recomposes Screen once; cell painters write into Screen and update only
// the cells they touched.
#pragma once
#include <QAbstractScrollArea>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/Lists.h"
#include "canvas/qundo.h"
#include "platform/Types.h"

class TBitmap;
class TSubIcon;
class TibDrawBox;

using TNotifyEvent = std::function<void(TibDrawBox*)>;

// Pseudo colours of the two current colours.
inline constexpr int32_t ColorTransparent = 0x20000001;
inline constexpr int32_t ColorInverted = 0x20000002;
inline constexpr int32_t ColorNoneValue = 0x1FFFFFFF;

// Snapshots of the canvas's edited image and mask.
class TIconUndoList : public TUndoList {
public:
  void SaveState(TStream& Stream, void* A, TPersistent* B) override;
  // A snapshot that cannot be read raises and leaves the canvas as it was.
  void LoadState(TStream& Stream) override;
  TibDrawBox* Box = nullptr;
  // The last load restored a whole sub-image record: the canvas reloads from it.
  bool LoadedRecord = false;
};

// The selection frame: an overlay in the canvas's client coordinates.
class TibInternalHotSpot {
public:
  bool Visible = false;
  bool Active = false;
  TRect BoundsRect;
};

class TibDrawBox : public QAbstractScrollArea {
public:
  explicit TibDrawBox(QWidget* parent = nullptr);
  ~TibDrawBox() override;

  // ---- Binding ----
  void SetSubIcon(TSubIcon* Value);
  void ReloadSubIcon();
  TBitmap* GetImage() const { return Image.get(); }
  void ResetView();
  void RefreshView();
  void ImageChanged();
  void WriteBackSubIcon();

  // ---- Status, pixels, colours ----
  void GetPositionText(std::string& Text) const;
  void GetSizeText(std::string& Text) const;
  bool GetPixelAt(int X, int Y, uint32_t& Pixel, bool& Inverted, bool Ctrl = false) const;
  void SetColorA(int32_t C);
  void SetColorB(int32_t C);
  void SetAlphaA(uint8_t A);
  void SetAlphaB(uint8_t A);
  void GetColorA(uint32_t& Value, bool& Inverted) const;
  void GetColorB(uint32_t& Value, bool& Inverted) const;
  uint32_t GetColorA32() const;
  uint32_t GetColorB32() const;
  // The shown colour of an image pixel (0x1FFFFFFF outside the image).
  TColor GetDisplayColorAt(TPoint P) const;
  TColor GetDisplayColorAt32(TPoint P) const;

  // ---- Mapping ----
  int HorzOffset() const;
  int VertOffset() const;
  TPoint ClientToImage(TPoint P) const;
  TPoint ImageToClient(TPoint P) const;
  TRect ClientRectToImage(const TRect& R) const;
  TRect ImageRectToClient(const TRect& R) const;

  // ---- View ----
  void ZoomIn();
  void ZoomOut();
  void AutoFit();
  void UpdateCursor();
  void UpdateView(TPoint Centre, bool SetRanges);
  // Clamped to 1..64.
  void SetScale(int NewScale);
  void SetAutoScale(bool Value);
  void SetShowGrid(bool Value);
  void SetShowPerspectiveGrid(bool Value);
  void SetShowLargeGrid(bool Value);
  void SetShowCenterLines(bool Value);
  void SetTransparencyStyle(int Value);
  void SetTransparencyColor(TColor Value);
  void SetTransparencyColor2(TColor Value);
  void SetMode(int Value);
  bool GridVisible() const;
  // A repaint: the window image is composed again before it is shown.
  void Invalidate();
  // Composes the window image now when a repaint is pending.
  void EnsureComposed();
  const QImage& WindowImage() const { return Screen; }

  // ---- Undo ----
  void SaveUndo(const std::string& Caption);
  bool Undo();
  bool Redo();
  bool IsModified() const;
  void ClearModified();
  void ApplySelection() {}

private:
  void AfterUndoLoad();

public:

  // ---- Rendering ----
  void RebuildBackBuffer();
  void DrawImageFrame();
  void DrawPixelGrid();
  void DrawPerspectiveGrid();
  void DrawLargeGrid();
  void DrawCenterLines();
  void DrawPixelGridRect(const TRect& R);
  // The transparency pattern into a rect of a 32-bit bitmap, its origin at (phase x, phase y)
  // counted from the rect's top-left: a negative phase moves the origin up and left.
  void DrawTransparency(TBitmap& Bitmap, const TRect& R, int PhaseY, int PhaseX) const;
  void FillTransparencyRect(const TRect& R);
  // The cell painters write into the window image.
  void PaintCell(TPoint P, bool Inset, int32_t Colour, TColor Value);
  void PaintCellArgb(TPoint P, bool Inset, uint32_t Argb);
  void FillCellArgb(const TRect& R, uint32_t Argb, int PhaseY, int PhaseX);
  virtual void Paint();

  // ---- Fields ----
  int Scale = 1;
  bool AutoScale = true;
  bool ShowGrid = false;
  bool PerspectiveGrid = false;
  bool LargeGrid = false;
  bool CenterLines = false;
  int LargeGridWidth = 8;
  int LargeGridHeight = 8;
  TRect ImageRect{0, 0, 32, 32};
  uint8_t Mode = 0;
  uint8_t PixelStyle = 0;
  int SpraySize = 0;
  std::unique_ptr<TBitmap> BackBuffer;
  int TransparencyStyle = 0;
  TColor TransparencyColor2 = 0;
  int32_t ColorA = 0;
  int32_t ColorB = ColorTransparent;
  uint8_t AlphaA = 255;
  uint8_t AlphaB = 0;
  bool LockRGB = false;
  bool LockAlpha = false;
  TColor ColorSelected = 0xC0C0C0;
  TColor ColorGrid = 0;
  TColor TransparencyColor = 0;
  TColor Color = 0x808080;  // the control's background
  TBitmap* GridPatternV = nullptr;
  TBitmap* GridPatternH = nullptr;
  bool UseGradient = false;
  int Margin = 2;
  uint8_t ResampleFilter = 0;
  TSubIcon* SubIcon = nullptr;
  bool Dragging = false;
  int OriginX = 0;
  int OriginY = 0;
  bool Dirty = false;
  bool ShapePreview = false;
  TPoint DownClient;
  TPoint DownPoint;
  TPoint CursorPixel{-1, -1};
  bool CopyDrag = false;
  TibInternalHotSpot Frame;
  TRect SourceRect;
  TRect TargetRect;
  std::unique_ptr<TBitmap> Mask;
  std::unique_ptr<TBitmap> Image;
  std::unique_ptr<TBitmap> ViewImage;
  std::unique_ptr<TBitmap> WorkBitmap;
  TIconUndoList UndoList;
  int32_t ChangeCount = 0;
  uint8_t PrevMode = 0;
  bool BlendImages = false;
  bool ImageTransparency = false;
  int ModeCursor = -28;
  TPoint OutlinePoint{-1, -1};
  TListPoint StrokePoints;
  TListPoint ControlPoints;
  TListByte StrokeCoverage;
  TListPoint BrushPoints;
  bool PaintOver = false;
  bool SmoothLines = true;
  double LineWidth = 1.0;
  bool ZoomAroundCenter = false;
  bool CursorInImage = false;
  std::unique_ptr<TBitmap> FloatImage;
  std::unique_ptr<TBitmap> FloatMask;

  TNotifyEvent OnMouseEnter, OnMouseLeave, OnChanged, OnChangeColorA, OnChangeColorB,
      OnChangeMode, OnChangeScale;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void ComposeView();
  void SizeBackBuffer();
  bool Is32() const;
  bool HasImage() const;
  void SetRange(bool horizontal, int range);
  void RaiseEvent(const TNotifyEvent& e) { if (e) e(this); }
  void SetColorOf(int32_t& colour, uint8_t& alpha, const TNotifyEvent& changed, int32_t C);
  void SetAlphaOf(uint8_t& alpha, const TNotifyEvent& changed, uint8_t A);
  bool Step(bool redo);

  QImage Screen;
  bool ComposePending = true;
  // The transparency pattern of the image area as last drawn: the cell painters take their
  // pattern from here, so live cells always match the back buffer.
  std::unique_ptr<TBitmap> PatternBuffer;
  void HLine(TBitmap& b, int x, int y, int len, TColor c, bool dotted, TColor gap) const;
  void VLine(TBitmap& b, int x, int y, int len, TColor c, bool dotted, TColor gap) const;
  void GridLines(TBitmap& b, const TRect& cells);
  bool LargeOverlay() const;
  void FillScreenRect(const TRect& r, uint32_t pixel);
  TRect CellRect(TPoint p, bool inset) const;
  // Display of an indexed image: ViewImage = (background AND DisplayAnd) XOR DisplayXor.
  std::vector<uint32_t> DisplayAnd, DisplayXor;
};
