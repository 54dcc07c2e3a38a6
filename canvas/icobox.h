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
#include <unordered_map>

#include "base/Lists.h"
#include "canvas/qundo.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

class TBitmap;
class TIconLayersList;
class TFont;
class TGraphic;
class TGradient;
class TSubIcon;
class TibDrawBox;

// Mouse buttons and keys of an action.
enum : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = uint8_t;

// A colour split for an image with a mask: its image colour and mask colour (and on 32-bit
// images the pixel 0xAARRGGBB).
struct TSplitColor {
  TColor Image = 0;
  TColor Mask = 0;
  uint32_t Pixel = 0;
};
TSplitColor SplitPseudoColor(int32_t Colour);
TSplitColor SplitPseudoColor32(int32_t Colour, uint8_t Alpha);
// A gradient towards transparent keeps the other end's colour and fades only the alpha.
void SplitColorPair32(int32_t Paint, int32_t Other, uint8_t PaintAlpha, uint8_t OtherAlpha,
                      bool Gradient, TSplitColor& PaintOut, TSplitColor& OtherOut);
// Pixel styles 0..5: (x, y) the pixel, k a parity offset, (dx, dy) the offset from the stroke
// origin.
bool PixelStyleAllows(int Style, int X, int Y, int K, int Dy, int Dx);
// Smallest and largest x and y, inclusive; (0, 0, 0, 0) for no points.
TRect PointsBounds(const TListPoint& Points);
// 0x1FFFFFFF outside; the colour where the mask is black; else inverted or transparent.
int32_t GetMaskedPixel(const TBitmap& Image, const TBitmap* Mask, TPoint P);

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

enum TASBorderStyle : uint8_t { asbsSolid, asbsDot, asbsInverted, asbsNone };

// The canvas's window border.
enum TBorderStyle : uint8_t { bsNone, bsSingle };

// The selection frame: an overlay object of the canvas, its bounds in the canvas's client
// coordinates, with eight drag handles.
class TibInternalHotSpot {
public:
  explicit TibInternalHotSpot(TibDrawBox* box) : Box(box) {}

  // A negative width or height counts from the other edge; the handle size follows the size.
  void SetBounds(int Left, int Top, int Width, int Height);
  void SetBounds(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  void SetActive(bool Value);
  void SetVisible(bool Value);
  // The handle under a frame-relative point: the last containing one, else an edge, else -1.
  int HandleAt(int X, int Y) const;
  // Frame-relative client points, screen points for the drag deltas.
  void MouseDown(TShiftState Shift, TPoint Local, TPoint Screen);
  void MouseMove(TShiftState Shift, TPoint Local, TPoint Screen);
  void MouseUp(TShiftState Shift, TPoint Local);
  void ResizeBy(int Dl, int Dt, int Dr, int Db, TShiftState Shift);
  // Border and handles into the window image.
  void Paint(QImage& Target) const;
  int Width() const { return BoundsRect.Width(); }
  int Height() const { return BoundsRect.Height(); }
  bool Contains(TPoint Client) const;

  TColor Color = 0xC0C0C0;
  TColor FillColor = 0x1FFFFFFF;
  int wDrag = 6;
  int MaxHandle = 6;
  int HandleIndex = -1;
  TPoint DownClient;
  TPoint DownScreen;
  TRect DownBounds;
  TRect Handles[8];
  bool Moving = false;
  bool Active = false;
  bool Visible = false;
  uint8_t BorderStyle = asbsDot;
  int Cursor = 0;
  TRect BoundsRect{0, 0, 20, 20};
  TibDrawBox* Box;
};

class TibDrawBox : public QAbstractScrollArea {
public:
  explicit TibDrawBox(QWidget* parent = nullptr);
  ~TibDrawBox() override;

  // ---- Binding ----
  void SetSubIcon(TSubIcon* Value);
  void ReloadSubIcon();
  // The bitmap edited: the current layer's while a layer list is bound, else Image.
  TBitmap* GetImage() const;
  // Binds a layer list (filled from the sub-image when empty) or, with none, writes the
  // bound list back into the sub-image and binds the sub-image again.
  void SetLayers(TIconLayersList* List, TSubIcon* Value);
  bool HasLayers() const { return Layers != nullptr; }
  // The bound layers composed onto the bitmap over an opaque colour, or with none
  // (0x1FFFFFFF) over nothing.
  void DrawLayers(TBitmap& Bitmap, TColor Background) const;
  TIconLayersList* Layers = nullptr;
  int LayerIndex = 0;
  // The mask the edits keep in step: none while layers are bound (their alpha is the mask).
  TBitmap* EditedMask() const { return Layers ? nullptr : Mask.get(); }
  // The layers composed without a background (while a list is bound).
  std::unique_ptr<TBitmap> LayerComposite;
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
  // Stored for the owner; a different value repaints, nothing draws with it.
  void SetColorSelected(TColor Value);
  void SetMode(int Value);
  bool GridVisible() const;
  // A repaint: the window image is composed again before it is shown.
  void Invalidate();
  // Composes the window image now when a repaint is pending.
  void EnsureComposed();
  bool RepaintPending() const { return ComposePending; }
  const QImage& WindowImage() const { return Screen; }

  // ---- Undo ----
  void SaveUndo(const std::string& Caption);
  bool Undo();
  bool Redo();
  bool IsModified() const;
  void ClearModified();
  // ---- Selection ----
  TPoint SnapClientPoint(TPoint P) const;
  void FrameRectFromDrag(const TRect& R, TRect& ImageOut, TRect& ClientOut) const;
  void SquareFrameRectFromDrag(const TRect& R, TRect& ImageOut, TRect& ClientOut) const;
  TRect SnapFrameRect(const TRect& R) const;
  void SelectAll();
  void LiftSelection();
  void ApplySelection();
  void StartPaste(int Width, int Height);
  bool PasteFromClipboard();
  // A vector picture on the clipboard (none here: there are no metafiles).
  bool PasteMetafile(int Width, int Height);
  // Renders a vector picture as the floating selection.
  void PastePicture(TGraphic& Picture, int Width, int Height);
  void CopyToClipboard();
  void GetSelectionBitmaps(TBitmap& ImageOut, TBitmap& MaskOut) const;
  void EraseSelection();
  void MoveSelection(int Dx, int Dy);
  void DetachSelection();
  void SetImageTransparency(bool Value);
  void SetBlendImages(bool Value);
  void SetResampleFilter(uint8_t Value);
  // The apply kernels, on the given image and mask (the canvas's own on apply, copies of a
  // part of them while the selection is shown); Shift moves both rects into those copies.
  void ApplyFloatIndexed(TBitmap& Target, TBitmap* TargetMask, TRect Source, TRect Dest,
                         int Filter);
  void ApplyFloat32(TBitmap& Target, TBitmap* TargetMask, TRect Source, TRect Dest, int Filter);
  // The pending shape of the shape modes, drawn over the window image without touching the
  // image (ShapePreview).
  void PaintShapePreview();
  void PaintShapePlain();
  void PaintShapePlain32();
  void PaintShapePattern(bool PreparePattern);
  void PaintShapePattern32(bool PreparePattern);
  // The document's preview image: its bitmap (not owned) and the widget that shows it.
  void SetPreviewBitmap(TBitmap* Bitmap);
  void SetPreviewControl(QWidget* Control);
  void PreviewVacate(TBitmap* Bitmap, const TRect& Source, bool Vacate);
  void PreviewBlendPixel(TPoint P, uint32_t Argb);
  void PreviewShape();
  void PreviewFlush();
  TBitmap* PreviewBitmap = nullptr;
  std::unique_ptr<TBitmap> PreviewBack;
  std::unique_ptr<TBitmap> PreviewBase;
  QWidget* PreviewControl = nullptr;
  TShiftState DownShift = 0;
  void PaintFloatPlain();
  void PaintFloatPattern();
  void PaintFloatPlain32();
  void PaintFloatPattern32();
  // A mouse event of the viewport in client and screen points.
  enum class TMouseAction { Down, Move, Up };
  void RouteMouse(TMouseAction Action, TShiftState Shift, TPoint Client, TPoint Screen,
                  bool AllReleased);
  // Mouse events the frame passes on: the tools.
  void FrameMouseDown(TShiftState Shift, TPoint Client);
  void FrameMouseMove(TShiftState Shift, TPoint Client);
  void FrameMouseUp(TShiftState Shift, TPoint Client);

  // ---- Tools: the mouse state machine ----
  enum class TMouseButton : uint8_t { Left, Right, Middle };
  void MouseDown(TMouseButton Button, TShiftState Shift, TPoint Client);
  void MouseMove(TShiftState Shift, TPoint Client);
  void MouseUp(TMouseButton Button, TShiftState Shift, TPoint Client);
  // The paint colour (colour B when Shift holds Right) and the other, as ARGB values in
  // bitmap order (0 for the pseudo colours).
  void GetStrokeColors32(TShiftState Shift, int32_t& Paint, int32_t& Other, uint32_t& Paint32,
                         uint32_t& Other32) const;
  void PickColor(bool ToA, TPoint Point, TShiftState Shift);
  // Holds the mouse between the clicks of a curve or an arc; released on commit, mode change,
  // focus loss, hiding and destruction.
  void CaptureMouse();
  void ReleaseCapture();
  bool HasCapture() const { return Captured; }

  // ---- Tools: live previews ----
  void ShowPointSet(const TListPoint& Points, TShiftState Shift);
  void ShowPointSet32(const TListPoint& Points, const TListByte& Coverage, TShiftState Shift);
  void ShowLinePreview(TPoint End);
  void ShowEllipsePreview(TPoint End);
  void ShowCurvePreview();
  void ShowArcPreview();
  void LiveStroke(TShiftState Shift);
  void LiveStroke32(TShiftState Shift);
  void LiveReplace(TShiftState Shift);
  void LiveReplace32(TShiftState Shift);
  void ShowPixelOutline(TPoint P);
  void ShowPixelOutline32(TPoint P);
  void ShowBrushOutline(TPoint P);
  void ShowReplacerOutline(TPoint P);
  void ShowReplacerCells(const TListPoint& Points, TShiftState Shift);
  void ShowReplacerCells32(const TListPoint& Points, TShiftState Shift);
  void RememberOutline(TPoint P);
  // Takes the hover outline of the current tool off the window.
  void HideOutline();
  // One preview pixel of a colour-plus-mask image (value a colour) or of a 32-bit image.
  void PlotPreviewMasked(TPoint P, TColor Value, int32_t Paint);
  void PlotPreviewArgb(TPoint P, uint32_t Argb);
  int32_t OutlineColor = ColorNoneValue;
  // Square brush weights (row by row), used on 32-bit images while BrushPoints is empty.
  TListByte BrushWeights;
  // Export backgrounds of the copy, by depth.
  TColor Back1bpp = 0xFFFFFF, Back4bpp = 0xC0C0C0, Back8bpp = 0xC0C0C0;

private:
  void AfterUndoLoad();

public:

  // ---- Tool commits and kernels ----
  uint32_t BlendPixel32(uint32_t Paint, uint32_t Existing) const;
  uint32_t BlendPixel32Coverage(uint8_t Coverage, uint32_t Paint, uint32_t Existing) const;
  void PaintPoints(TBitmap& Target, TBitmap* TargetMask, int32_t Paint, int32_t Other,
                   const TRect& GradientRect, TPoint Origin);
  void PaintPoints32(TBitmap& Target, TBitmap* TargetMask, int32_t Paint, uint8_t PaintAlpha,
                     int32_t Other, uint8_t OtherAlpha, const TRect& GradientRect, TPoint Origin);
  void ReplacePoints(TBitmap& Target, TBitmap* TargetMask, int32_t Paint, int32_t Other,
                     TPoint Origin);
  void ReplacePoints32(TBitmap& Target, TBitmap* TargetMask, int32_t Paint, uint8_t PaintAlpha,
                       int32_t Other, uint8_t OtherAlpha, TPoint Origin);
  void FillPoints(TBitmap& Target, TBitmap* TargetMask, int32_t Other);
  void FillPoints32(TBitmap& Target, TBitmap* TargetMask, int32_t Other, uint8_t OtherAlpha);
  void PlotPixel(TBitmap& Target, int32_t Paint, uint8_t PaintAlpha, const TRect& R,
                 TBitmap* TargetMask, int K = 0);
  // Map pixel (j, i) goes to (j, i) + TargetOffset; MapOffset is where the map lies in the
  // image when the target is not the image (the existing 32-bit pixels are read there).
  void PaintCoverageMap(TBitmap& Map, TBitmap& Target, TPoint MapOffset, int32_t Paint,
                        int32_t Other, uint8_t PaintAlpha, uint8_t OtherAlpha,
                        TRect GradientRect, TPoint TargetOffset, TBitmap* TargetMask);
  // The paint colour (colour B with the right button) and the other one.
  void GetStrokeColors(TShiftState Shift, int32_t& Paint, int32_t& Other, uint8_t& PaintAlpha,
                       uint8_t& OtherAlpha) const;
  void CommitPen(TShiftState Shift);
  void CommitSpray(TShiftState Shift);
  void CommitColorReplace(TShiftState Shift);
  void CommitLine(TPoint From, TPoint To, TShiftState Shift);
  void CommitSmoothEllipse(TPoint From, TPoint To, TShiftState Shift);
  void CommitCurve(const TListPoint& Control, TShiftState Shift);
  void CommitArc(const TListPoint& Control, TShiftState Shift);
  void CommitDraw(TRect R, bool LeftButton);
  void FloodFill(int X, int Y, bool WholeImageGradient, int32_t Paint, int32_t Other,
                 uint8_t PaintAlpha, uint8_t OtherAlpha);
  // Fills the region without an undo snapshot or a view update (the fill itself).
  void FloodFillRegion(int X, int Y, bool WholeImageGradient, int32_t Paint, int32_t Other,
                       uint8_t PaintAlpha, uint8_t OtherAlpha);
  void ColorMatchMask(const TBitmap& Bitmap, const TBitmap* BitmapMask, TBitmap& Out, uint8_t V,
                      int Y, int X) const;
  void KeepFilledRegion(TBitmap& Bitmap, uint8_t V) const;
  void FlipVertical();
  void FlipHorizontal();
  void Roll(int Dx, int Dy);
  void Negative(bool Red, bool Green, bool Blue);
  void Grayscale();
  void Stroke();
  void PlaceText(const std::string& Text, const TFont& Font);
  void ImageSizeChanged();
  // FloatImage takes the image's format and palette, without pixels: nothing floats, and
  // lifting, pasting and placing text size it.
  void ResetFloatImage();
  void SetLockAlpha(bool Value);
  void SetLockRGB(bool Value);
  void SetColorA32(uint32_t Value, bool RepaintNow);
  void SetColorB32(uint32_t Value, bool RepaintNow);
  void FlushInvalidate();
  void FilterByPixelStyle(TListPoint& Points, TListByte* Bytes, int K, TPoint Origin) const;
  void MergeStrokePoints(const TListPoint& Points, const TListByte* Bytes, TListPoint* OutPoints,
                         TListByte* OutBytes);
  void Rotate(int Angle);
  void DropShadow(int Radius, TColor ShadowColor, int Intensity, int XOffset, int YOffset);
  void Smooth();
  std::unique_ptr<TGradient> Gradient;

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
  // The pattern over a whole 32-bit bitmap, origin (0, 0).
  void FillTransparencyBitmap(TBitmap& Bitmap) const;
  // The pattern into a rect of the window image, its origin moved by the phase.
  void FillTransparencyDC(const TRect& R, int PhaseY, int PhaseX);
  // Redraws the cells of StrokePoints not in Keep from the back buffer (the membership test
  // only while at most 32 were redrawn).
  void RestoreCells(const TListPoint* Keep, int& Count, bool Inset);
  void RestoreCells32(const TListPoint* Keep, int& Count, bool Inset);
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
  TibInternalHotSpot Frame{this};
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
  int CurveStage = 0;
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

  // ---- Border, pens and brush ----
  // Single: a sunken frame around the viewport; none: no frame.
  void SetBorderStyle(uint8_t Value);
  uint8_t BorderStyle = bsSingle;
  // Pens and brush for the users of the canvas; the canvas draws nothing with them.
  TPen CurrentPen{0x0000FF, 1, psDot, pmCopy};
  TBrush CurrentBrush;
  TPen SelectedPen{0x000000, 1, psDot, pmCopy};
  // Kept for the users of the canvas; the canvas does not raise it.
  TNotifyEvent OnAfterPaint;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void enterEvent(QEnterEvent* event) override;
  // Presses over the frame go to the frame until the buttons are released; the others to the
  // Frame... hooks (the tools).
  bool viewportEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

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
  void SetColor32Of(int32_t& colour, uint8_t& alpha, const TNotifyEvent& changed, uint32_t Value,
                    bool RepaintNow);
  bool GradientInUse(int32_t Paint, int32_t Other, bool Indexed) const;
  void SetUpGradient(const TRect& R, uint32_t Stop0, uint32_t Stop1);
  void CommitStroke(const char* Caption, TShiftState Shift, TPoint Origin, const TRect& GradientRect);
  // Line, ellipse, curve and arc: the points (smooth or not), then the stroke.
  void CommitGeometry(const char* Caption, TShiftState Shift,
                      const std::function<void(bool)>& Points);
  // Runs an image operation on the floating selection or the image (the common pattern).
  template <class Op>
  void ImageOperation(const char* Caption, Op op);

  QImage Screen;
  bool ComposePending = true;
  bool FrameCaptured = false;
  bool Captured = false;
  // Pixels already in StrokePoints during a free-hand stroke (x in the high half), and the
  // index of each in StrokePoints for the weighted merge.
  std::unordered_map<uint64_t, int> StrokeIndex;
  void StartStroke();
  void AdvanceStroke();
  // Keeps the points not yet in the stroke and records them.
  void KeepNewStrokePoints(TListPoint& Points);
  // The shape previews: filters and shows the set when it changed.
  void ShowShapePoints(TListPoint& Points, TListByte& Coverage);
  TColor ShownColor(int32_t Colour, TPoint P, bool Gradient) const;
  void RestorePreview();
  void RestoreCell(TPoint P, bool Inset);
  void MarkCellsDirty(const TRect& R);
  TRect DirtyCells{0, 0, 0, 0};
  // A colour-plus-mask pixel equal to either colour (the replacer's test).
  bool Qualifies(TPoint P, int32_t Paint, int32_t Other) const;
  // The free-hand segment from item 1 to item 2 of ControlPoints by mode, filtered by the
  // pixel style; weights only for the weighted brush. Sets up the gradient as the tool needs.
  void BuildSegment(TListPoint& Points, TListByte* Weights, bool Gradient, uint32_t Stop0,
                    uint32_t Stop1);
  void SyncStrokeIndex();
  // The flood fill's region map, kept between fills of one image size (its memory stays
  // mapped).
  std::unique_ptr<TBitmap> FillMap;
  // The transparency pattern of the image area as last drawn: the cell painters take their
  // pattern from here, so live cells always match the back buffer.
  std::unique_ptr<TBitmap> PatternBuffer;
  // What the pattern buffer was last drawn for, and which of its rows repeat the row above.
  std::vector<int> PatternKey;
  std::vector<bool> PatternRowRepeats;
  void HLine(TBitmap& b, int x, int y, int len, TColor c, bool dotted, TColor gap) const;
  void VLine(TBitmap& b, int x, int y, int len, TColor c, bool dotted, TColor gap) const;
  void GridLines(const std::function<uint32_t*(int)>& row, int width, int height,
                 const TRect& cells);
  void PaintFloat();
  // Cells of the image pixels of region, from a bitmap whose top-left is the region's; pixels
  // of coverage 0 (when a coverage map is given) are left as they are.
  void PaintRegion(const TBitmap& image, const TBitmap* mask, const TRect& region,
                   const TBitmap* coverage = nullptr);
  // The preview pixels of region from the same bitmap (restored from PreviewBase first).
  void PreviewRegion(const TBitmap& image, const TBitmap* mask, const TRect& region,
                     const TBitmap* coverage = nullptr);
  void PaintShape();
  // Edits of a hidden layer are not shown.
  bool CurrentLayerHidden() const;
  // What a 32-bit pixel of the edited layer shows: with several layers, the composition of the
  // visible layers with that layer's pixel at (X, Y) replaced by it.
  uint32_t ShownPixel32(uint32_t Value, int X, int Y) const;
  bool LargeOverlay() const;
  void FillScreenRect(const TRect& r, uint32_t pixel);
  TRect CellRect(TPoint p, bool inset) const;
  // Display of an indexed image: ViewImage = (background AND DisplayAnd) XOR DisplayXor.
  std::vector<uint32_t> DisplayAnd, DisplayXor;
};
