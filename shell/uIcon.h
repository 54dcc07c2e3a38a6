// The image document window: one layered project, its image list, the preview pane and the
// canvas bound to the current image; opening files through the loader table, saving through
// a temporary file, and the close question.
#pragma once

#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPixmap>
#include <array>
#include <functional>

#include "base/Lists.h"
#include "shell/uiconorani.h"

class QLabel;
class QMenu;
class QListWidget;
class QSplitter;
class QToolButton;
class TBitmap;
class TIconProject;
class TSubIcon;
class TibDrawBox;
class TImageButton;
class TPaintBox;
class QPixmap;

// Shows the document's preview bitmap (24-bit, not owned), centred.
class TPreviewImage : public QLabel {
public:
  explicit TPreviewImage(QWidget* parent = nullptr) : QLabel(parent) {}
  TBitmap* Bitmap = nullptr;

protected:
  void paintEvent(QPaintEvent* event) override;
};

class TfmIcon : public TfmIconOrAni {
public:
  TfmIcon();
  ~TfmIcon() override;

  // Controls
  QWidget* pnBar = nullptr;
  QLabel* lbAttrV = nullptr;
  QWidget* pnRight = nullptr;
  QWidget* pnTool = nullptr;
  QWidget* pnPalette = nullptr;
  QListWidget* lbIcon = nullptr;
  QSplitter* spPreview = nullptr;
  QWidget* pnPreView = nullptr;
  TPreviewImage* impreview = nullptr;
  TibDrawBox* box = nullptr;

  // Fields
  TSubIcon* CurrentImage = nullptr;
  int ListTextHeight = 0;
  int ListItemLimit = 38;
  int ListItemWidth = 38;
  std::unique_ptr<TBitmap> PreviewBitmap;
  int LayerReturnIndex = -1;
  std::unique_ptr<TIconProject> Project;
  int BrushIndex = 6, EraserIndex = 6;

  // Colours, palette panel and tool shapes
  TImageButton* btColorF = nullptr;
  TImageButton* btColorB = nullptr;
  TImageButton* btColorBW = nullptr;
  TImageButton* btFlipColors = nullptr;
  TPaintBox* pbOpA = nullptr;
  TPaintBox* pbOpB = nullptr;
  std::vector<TBitmap*> PaletteImages;            // deep images with a remembered palette
  std::vector<std::unique_ptr<TListLongint>> PaletteLists;  // their palettes
  std::vector<QPixmap> PalGlyphs;                 // the transparent and inverted cell glyphs
  void BrushChosen(int index);
  void EraserShapeChosen(int index);
  void SyncPalette();
  void ShowColorOnButton(TImageButton* button, int32_t color, int alpha);
  void boxChangeColorA();
  void boxChangeColorB();
  void btColorBClick(TImageButton* sender);
  void btColorBWClick();
  void btFlipColorsClick();
  void PalPanelMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
  void PalPanelMouseMove(Qt::MouseButtons buttons, int x, int y);
  void PalPanelMouseUp();
  void PalPanelDblClick();
  // The panel's palette became the image's (1-, 4- and 8-bit) or its remembered palette.
  void PalPanelChanged();
  void ArrangeColorButtons();
  // The tool button of each canvas mode (none for modes 16 and 17).
  std::array<TImageButton*, 20> ToolButtons{};
  void boxChangeMode();
  // Alpha of colour A or B (0..255); a pseudo colour becomes black when it turns opaque.
  void SetOpacity(bool colorA, int value);
  void AskOpacity(bool colorA);
  void CopyColorValue(bool colorA);
  // Sets colour A or B from the clipboard's colour text; false when it holds none.
  bool PasteColorValue(bool colorA);
  QMenu* pmColor = nullptr;
  // Status bar texts while the mouse moves over the canvas (client position).
  void boxMouseMove(Qt::MouseButtons buttons, int x, int y);
  void boxMouseDown();
  void pnPaletteResize();

  // Tool options: the local toolbar, the option buttons of the tool panel, the shape choosers
  TImageButton *btUndo = nullptr, *btRedo = nullptr, *btDrawTrOff = nullptr,
               *btDrawTrOn = nullptr, *btDrawTrBlend = nullptr, *btDrawSmooth = nullptr,
               *btGrid = nullptr, *btLargeGrid = nullptr, *btCenterLines = nullptr,
               *btGridP = nullptr, *btZoomIn = nullptr, *btZoomOut = nullptr,
               *btZoomAuto = nullptr, *btCrop = nullptr, *btRotate270 = nullptr,
               *btRotate90 = nullptr, *btFlipH = nullptr, *btFlipV = nullptr,
               *btRollL = nullptr, *btRollU = nullptr, *btRollD = nullptr, *btRollR = nullptr;
  TImageButton *btPixelAll = nullptr, *btPixelStyle = nullptr, *btGrad = nullptr,
               *btPaintOverOn = nullptr, *btPaintOverOff = nullptr,
               *btPaintAntiAlias = nullptr, *btLockRGB = nullptr, *btLockAlpha = nullptr;
  TPaintBox* pbWidth = nullptr;
  QMenu *pmPixelStyle = nullptr, *pmGrad = nullptr, *pmOpacity = nullptr;
  // The shape chooser shown (a plain menu until the grid pop-up exists); none when closed.
  QMenu* ShapeMenu = nullptr;
  void UpdateToolState() override;
  void SpraySizeChosen(int index);
  void LineWidthChosen(double width);
  void ShowBrushMenu();
  void ShowEraserMenu();
  void ShowSprayMenu();
  // Drop-down, double click or right release of a shape tool button: its tool, then (from the
  // button itself) its chooser.
  void ToolButtonDropDown(TImageButton* sender);
  // Pixel style 0..5 from the pop-up, the main window's fill items or btPixelAll.
  void pmPixelStyleEvenClick(int style);
  void btPixelAllClick();
  void btPixelStyleDblClick();
  void SelectGradientFill();
  void ToggleGradientFill();
  void btGradClick();
  void pmGradSelectClick();
  void pmGradOffClick();
  void btPaintOverOffClick();
  void pbWidthPaint();
  void pbWidthMouseDown();
  void AskLargeGridSize();
  // The opacity bars: paint, and the alpha from a mouse x.
  void pbOpPaint(bool colorA);
  void pbOpMouse(bool colorA, int x);

  // Structure and loading
  void LoadFromFile(const std::string& path, int kind, int sub, int& status) override;
  // Adds the images of one file: 0 added, 1 cancelled at the size question, 2 none found.
  int OpenOrImportFile(const std::string& caption, const std::string& path, int libraryIndex);
  void SelectImage(TSubIcon* image);
  void FillImageList(int index);
  void RefreshImageList(int index);
  void SelectFirstImage();
  void SelectLastImage();
  void UpdatePreviewArea();
  void RenderPreview();
  int ImageIndexOf(const TSubIcon* image) const;

  bool IsModified() override;
  void SetModified(bool value) override;
  void GetDefaultName(std::string& name) override { name = "New Image"; }
  bool CloseQuery() override;
  void SetLayerMode(bool on) override;

  // Save, export and clipboard
  void CommitEdits();
  bool Save() override;
  void SaveAs() override;
  void AddToRecentFiles();
  void ExportImage() override;
  void ExportAllImages() override;
  void ExportLayer() override {}
  void CopyToClipboard() override;
  void PasteFromClipboard() override;
  void EraseImage() override;
  void SelectAll() override;
  void CropToSelection() override;
  bool CanCopy() override;
  bool CanCrop() override;
  bool CanPaste() override;
  bool CanErase() override { return true; }
  bool CanSelectAll() override { return true; }
  void Undo() override;
  void Redo() override;
  bool CanUndo() override;
  bool CanRedo() override;

  // Image navigation
  void NextImage() override;
  bool CanNextImage() override;
  void PrevImage() override;
  bool CanPrevImage() override;

  // Operations; those whose dialog comes later say so.
  void ReservedOperation1() override {}
  void ReservedOperation2(int32_t, int32_t) override {}
  void ShowProperties() override {}
  void DeleteImageFormat() override;
  void NewImageFormat() override;
  void AddImagesFromFiles() override;
  void ImportImage(const std::string& source) override;
  void RotateImage(int angle) override;
  void FlipImage(bool horizontal);
  void RollImage(int dx, int dy);
  void SmoothImage() override;
  void SmoothSharpen() override;
  void DropShadow() override;
  void Negative() override;
  void Opacity() override;
  void Grayscale() override;
  void DisabledImage() override;
  void HotImage() override;
  void Stroke() override;
  void Colorize() override;
  void HueSaturation() override;
  void BrightnessContrast() override;
  void MergeWithBackground() override;
  void ClearMask() override;
  void ReplaceColor() override;
  void ChangeCanvasSize() override;
  void DuplicateImageFormat() override;
  void SortImagesBack() override;

  // Image list, layer view, preview pane, pop-up menus and dragging images between windows
  QMenu* pmBox = nullptr;
  QMenu* pmPreviewArea = nullptr;
  // Enables the canvas menu's items for the bound image and the selection frame.
  void pmBoxPopup();
  // Appends a copy of the image dragged from another window's list.
  void DropDraggedImage();
  // The document becomes the clipboard's content.
  void NewFromClipboard();
  // The preview pane's height rules: at least 70, and 324 px left above it in the column.
  void SetPreviewHeight(int height);
  int PreviewHeight() const;
  void FitPreviewToIconSize();
  void ChoosePreviewColor();
  // The list's drag start: remembers a copy of the current image for a drop on another tab.
  void ListDragStarted();
  // A drop on the list at a row (past the end: the last; negative: 0).
  void ListDropped(int from, int to);
  // A click on a layer item's visibility box shows or hides that layer.
  void ToggleLayerVisible(int index);
  // Image formats, depth, canvas size and effects
  QToolButton* btAttr = nullptr;
  // A click on btAttr or lbAttrV converts the current image.
  void ConnectAttrControls();
  void ConvertImageFormat();
  void ChangeDepth(int bits);
  // 1 by width, 2 by bit count, 3 reversed, 4 the standard order, 5 the Vista order.
  void SortImages(int mode);
  void AfterUndoRedo();
  using TEffectWork = std::function<void(TBitmap& bitmap, TBitmap* mask)>;
  // Undo snapshot, selector mode, then the work on the floating selection (detached
  // afterwards) or on the image, and the refresh.
  void EffectFrame(const std::string& caption, const TEffectWork& work);

protected:
  // Becoming the shown document (show, also under a hidden main window): the activation
  // work of the window.
  void setVisible(bool visible) override;

private:
  // The owner-drawn image list in the parent, its drag and drop, the tab-bar drop target.
  void BuildImageList(QWidget* parent);
  // The canvas and preview pop-up menus, the preview splitter's rules and the main menu's
  // preview and local toolbar toggles.
  void BuildWindowMenus();
  // Save and Save As: the target through the save dialog when needed; false on Cancel.
  bool SaveWith(bool alwaysAsk);
  void WriteDocument(const std::string& ext, const std::string& name);
  void ListRowChanged(int row);
  // Builds the colour buttons and the palette panel in pnPalette and applies the tool shapes.
  void SetupColorControls();
  // The current image takes the pair's content; the canvas reloads it.
  void ReplaceCurrentImage(TBitmap& bitmap, TBitmap& mask);
  void CanvasEffectDone();
  // Builds the local toolbar's buttons in pnBar.
  void SetupLocalToolbar();
  // Builds the option buttons and the line-width box under the tool buttons.
  void SetupToolOptions();
  void ShowShapeMenu(const std::vector<QPixmap>& cells, int current,
                     const std::function<void(int)>& chosen);
};

// The image whose list item is being dragged (a copy, so that closing its window cannot leave
// it dangling) and the caption, without extension, of the window it comes from.
extern std::unique_ptr<TSubIcon> DraggedImage;
extern std::string DraggedImageName;
// The main window's paste with no document: a new document of the clipboard's image.
TfmIcon* PasteAsNewDocument();

// The save dialog's filter: the document's own formats, then the single-image formats.
extern const char* const SaveImageFilter;
// Where a paste goes: the clipboard picture's size, and whether it is too large for an image
// of that size and goes through the import of pictures.
struct TPasteRoute {
  int Width = 0, Height = 0;
  bool Import = false;
};
TPasteRoute ChoosePasteRoute(int imageWidth, int imageHeight);
// A dialog of a later issue: says it is not available yet.
void DialogNotAvailable(QWidget* owner, const std::string& what);
// A new document from the new-image dialog (or the stored defaults when it is switched off);
// none when cancelled. The caller shows it.
TfmIcon* NewImageDocument();
// The bitmap of the new-image dialog's answer: width, height, bit count and palette name.
std::unique_ptr<TBitmap> MakeNewImageBitmap(int width, int height, int bits,
                                            const std::string& palette);
// Makes the main window open image files in TfmIcon.
void RegisterIconWindow();
