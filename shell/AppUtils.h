// Routines several windows share: the colour text of the status bar, the main window's size
// and position in config.ini, list-item geometry, brush masks and effect previews.
#pragma once

#include <string>

#include "platform/Colors.h"
#include "platform/IconHandle.h"
#include "platform/Types.h"

class QWidget;
class TBitmap;
class TCanvas;
class TIniFile;
class TListByte;

// colour: alpha in the top byte over 0x00BBGGRR; format 0..9 (other formats give "").
std::string ColorToText(uint32_t color, bool inverted, int format);

// The checkbox of a layer item: left text x + 1, top the item's middle + 2; 17 x 15.
TRect GetCheckBoxSpot(const TRect& item, int textX);
// The size an image of width x height is drawn at in a picture box: its own when it fits,
// else scaled keeping its aspect ratio (halves to even, neither side below 1).
TSize ListItemImageSize(int width, int height, int boxWidth, int boxHeight);

// The desktop has no separate animation switch for minimising and maximising windows.
bool IsWindowAnimationOn();
void SetWindowAnimation(bool on);
void MaximizeWithoutAnimation(QWidget* window);

// Window placement in a section: SaveWinSize, WinHeight (-1 maximised), WinWidth, WinLeft,
// WinTop (-100000 unset). The screen size is the desktop's unless given.
void LoadWindowPlacement(const TIniFile& ini, const std::string& section, QWidget* window,
                         bool defaultSave, bool& save, TSize screen = TSize{0, 0});
void SaveWindowPlacement(TIniFile& ini, const std::string& section, QWidget* window, bool save);
// The clamping of a saved left and top for a window of the size on the screen.
int ClampWindowLeft(int left, int windowWidth, int screenWidth);
int ClampWindowTop(int top, int windowHeight, int screenHeight);

// A 32-bit bitmap of the brush's side whose alpha is brush byte x colour's alpha / 255.
void BrushToBitmap(const TListByte& brush, TBitmap& bitmap, uint32_t color);
// The brush in black, alpha-drawn centred on the target (the centre part when it is lower).
void BrushToCenteredBitmap(TBitmap& bitmap, const TListByte& brush);
// A 32-bit bitmap blended over the colour; other depths as mask AND, bitmap XOR.
void DrawEffectPreviewBitmap(TCanvas& canvas, TBitmap& bitmap, TBitmap* mask, TColor color,
                             int y, int x);

class TibDrawBox;
class QLabel;
class TIconLayersList;
class TIconProject;
class TImageList;
class TSubIcon;


// The state of a list item being drawn.
struct TListItemState {
  bool Selected = false;
  TColor Brush = clWindow;  // the list box's current brush (the selection colour when selected)
  std::string Text;         // the item string ("name=value" gives two lines)
};

// One image scaled to width x height at (x, y) inside the item rectangle, over the background
// style (0: straight onto the canvas). control: the canvas that edits the image, if any.
void DrawSubIconScaled(TibDrawBox* control, TCanvas& canvas, int x, TBitmap& scratch,
                       TColor color1, TColor color2, int style, const TSubIcon& image,
                       const TRect& item, int height, int width, int y);
void DrawIconHandleScaled(TCanvas& canvas, HICON icon, int x, TColor color1, TColor color2,
                          int style, const TRect& item, int height, int width, int y);
// Owner drawing of image index of a document's project in its image list.
void DrawImageListItem(TIconProject& project, int index, const TListItemState& state,
                       bool alphaPath, int style, TColor color1, TColor color2, int lineHeight,
                       int textX, TibDrawBox* control, TCanvas& canvas, const TRect& item);
// Owner drawing of a layer of the layer list, with its visibility box (image visibleImage or
// hiddenImage of the list).
void DrawBitmapListItem(const TIconLayersList& layers, int index, const TListItemState& state,
                        int visibleImage, int hiddenImage, const TImageList* images, int style,
                        TColor color1, TColor color2, int lineHeight, int textX, TCanvas& canvas,
                        const TRect& item);
// The preview control's picture filled with the style, the bitmap drawn on it (32-bit: by
// alpha; else mask AND, bitmap XOR), then shown.
void DrawEffectPreview(QLabel* image, TBitmap* picture, TBitmap& bitmap, TBitmap* mask,
                       TColor color1, TColor color2, int style);
