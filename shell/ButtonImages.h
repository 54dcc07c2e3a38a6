// The cells of the toolbar strip "buttons.png": the image number of each action or place and
// the icon names (first found wins) its picture is rendered from. The strip generator and the
// main window read this one table.
#pragma once

namespace ButtonImages {

// One picture of the strip. Icons holds up to three names in order of preference; names left out
// of an initialiser become null pointers, so a reader must stop at the first null. NewImage, for
// instance, has one name and two nulls.
struct TCell {
  // The cell's number in the strip, stored because the position in Cells does not give it:
  // Transparent is at position 63 of the array but is cell 109.
  int Index;
  const char* Icons[3];
};

inline constexpr int CellSize = 16;
// One more than the highest cell number (LayerHidden, 115), not the length of Cells. The table has
// 69 entries, so 47 cells get no picture from it. A number above 115 needs a larger count.
inline constexpr int CellCount = 116;

// Unscoped with a fixed int type, so a name can fill TCell::Index or serve as an image number
// without a cast. The namespace keeps common words such as Text, Line and Rect from clashing with
// other declarations.
enum : int {
  NewImage = 0, Open = 1, Save = 2, SaveAs = 3, Print = 4, Cut = 5, Copy = 6, Paste = 7,
  Zoom = 8, Erase = 9, Undo = 10, Redo = 11, Crop = 12, SelectAll = 13, HelpContents = 14,
  About = 15, Close = 16, Exit = 17, ImportImage = 18, Options = 19, ZoomIn = 20, ZoomOut = 21,
  ActualSize = 22, AutoZoom = 23, Grid = 24, NextFile = 25, PrevFile = 26, HomePage = 27,
  Feedback = 28, ReadyIcons = 29, Selector = 30, ColorPicker = 31, ColorReplacer = 32,
  Eraser = 33, Airbrush = 34, Pencil = 35, Brush = 36, Flood = 37, Text = 38, Line = 39,
  Arc = 40, Curve = 41, Rect = 42, RectF = 43, Ellipse = 44, EllipseF = 45, RoundRect = 46,
  RoundRectF = 47, RotateRight = 48, RotateLeft = 49, FlipH = 50, FlipV = 51, Gradient = 52,
  LineWidth = 53, LockRGB = 54, LockAlpha = 55, Capture = 56, Convert = 57, CanvasSize = 58,
  PrinterSetup = 59, Properties = 60, Palette = 61, ClipboardInfo = 62,
  // Numbers 63 to 108 and 110 have no name here, so the values must stay explicit: left to count
  // on from ClipboardInfo, Transparent would become 63.
  Transparent = 109, Inverted = 111, Size = 112, Position = 113, LayerVisible = 114,
  LayerHidden = 115,
};

// Each enumerator needs its own row, and nothing checks this at compile time. The order of the
// names matters: LockRGB and LockAlpha list the same two icons in opposite order, so they look
// different when both icons are found. Size and CanvasSize share identical names and so get the
// same picture.
inline constexpr TCell Cells[] = {
    {NewImage, {"document-new"}},
    {Open, {"document-open"}},
    {Save, {"document-save"}},
    {SaveAs, {"document-save-as"}},
    {Print, {"document-print"}},
    {Cut, {"edit-cut"}},
    {Copy, {"edit-copy"}},
    {Paste, {"edit-paste"}},
    {Zoom, {"zoom", "zoom-in"}},
    {Erase, {"edit-delete", "edit-clear"}},
    {Undo, {"edit-undo"}},
    {Redo, {"edit-redo"}},
    {Crop, {"transform-crop"}},
    {SelectAll, {"edit-select-all"}},
    {HelpContents, {"help-contents"}},
    {About, {"help-about"}},
    {Close, {"document-close", "window-close"}},
    {Exit, {"application-exit"}},
    {ImportImage, {"insert-image", "document-import"}},
    {Options, {"configure", "preferences-other"}},
    {ZoomIn, {"zoom-in"}},
    {ZoomOut, {"zoom-out"}},
    {ActualSize, {"zoom-original"}},
    {AutoZoom, {"zoom-fit-best"}},
    {Grid, {"view-grid"}},
    {NextFile, {"go-next"}},
    {PrevFile, {"go-previous"}},
    {HomePage, {"go-home", "globe"}},
    {Feedback, {"help-feedback"}},
    {ReadyIcons, {"view-list-icons", "globe"}},
    {Selector, {"select-rectangular"}},
    {ColorPicker, {"color-picker"}},
    {ColorReplacer, {"edit-find-replace", "color-management"}},
    {Eraser, {"draw-eraser"}},
    {Airbrush, {"draw-watercolor", "draw-brush"}},
    {Pencil, {"draw-freehand", "tool_pen"}},
    {Brush, {"draw-brush"}},
    {Flood, {"color-fill", "tool_flood_fill"}},
    {Text, {"draw-text"}},
    {Line, {"draw-line"}},
    {Arc, {"draw-ellipse-arc", "draw-bezier-curves"}},
    {Curve, {"draw-bezier-curves"}},
    {Rect, {"draw-rectangle"}},
    {RectF, {"rectangle-shape", "object-fill"}},
    {Ellipse, {"draw-ellipse"}},
    {EllipseF, {"choice-round", "draw-ellipse"}},
    {RoundRect, {"draw-rectangle-rounded", "draw-rectangle"}},
    {RoundRectF, {"tool_rounded_rectangle", "draw-rectangle-rounded"}},
    {RotateRight, {"object-rotate-right"}},
    {RotateLeft, {"object-rotate-left"}},
    {FlipH, {"object-flip-horizontal"}},
    {FlipV, {"object-flip-vertical"}},
    {Gradient, {"color-gradient"}},
    {LineWidth, {"edit-line-width"}},
    {LockRGB, {"object-locked", "lock"}},
    {LockAlpha, {"lock", "object-locked"}},
    {Capture, {"camera-photo", "view-preview"}},
    {Convert, {"color-mode-black-white", "color-management"}},
    {CanvasSize, {"transform-crop-and-resize", "measure"}},
    {PrinterSetup, {"document-print-preview", "document-print"}},
    {Properties, {"document-properties"}},
    {Palette, {"color-management", "fill-color"}},
    {ClipboardInfo, {"edit-paste", "documentinfo"}},
    {Transparent, {"edit-opacity", "games-config-background"}},
    {Inverted, {"color-mode-invert-image", "invertimage"}},
    {Size, {"transform-crop-and-resize", "measure"}},
    {Position, {"crosshairs", "snap-bounding-box-center"}},
    {LayerVisible, {"layer-visible-on", "view-visible"}},
    {LayerHidden, {"layer-visible-off", "view-hidden"}},
};

}  // namespace ButtonImages
