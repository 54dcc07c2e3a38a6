// The image document window's tool options: the option buttons under the tool buttons, the
// brush, eraser and airbrush choosers, pixel style, gradient fill, paint over, the line-width
// box, the large grid size, the opacity bars and the down and enabled states of all of them.
#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "base/Lists.h"
#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "canvas/palview.h"
#include "document/Init.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "raster/Gradient.h"
#include "raster/Primitives.h"
#include "shell/AppUtils.h"
#include "shell/Brushes.h"
#include "shell/ButtonImages.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/PaintBox.h"
#include "shell/StatusPanels.h"
#include "shell/ToolOptionGlyphs.h"
#include "shell/ToolShapes.h"
#include "shell/uIcon.h"
#include "shell/ucustomsize.h"

namespace {

// Zooming in is disabled from this Scale on; zooming out stops at 1.
constexpr int kMaxScale = 64;
constexpr int kSpraySizes = 4;

// Also false when the box has no image, so the callers then treat it like an image without alpha.
bool Is32(const TibDrawBox* box) {
  return box->GetImage() && box->GetImage()->PixelFormat() == pf32bit;
}

// A menu cell from a 24-bit bitmap; white becomes transparent when masked.
QPixmap CellPixmap(const TBitmap& cell, bool whiteMask) {
  // ARGB32 gives every pixel an alpha byte. The test below ignores that byte and compares the
  // colour alone, and writing 0 to the pixel clears its alpha too, which makes it fully
  // transparent.
  QImage image = BitmapToQImage(cell).convertToFormat(QImage::Format_ARGB32);
  if (whiteMask)
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF) image.setPixel(x, y, 0);
  // Doubling without smoothing keeps the pixel edges hard: an 11 pixel cell becomes a 22 pixel
  // icon.
  return QPixmap::fromImage(image.scaled(image.size() * 2, Qt::IgnoreAspectRatio,
                                         Qt::FastTransformation));
}

// White is the colour that CellPixmap turns transparent, so the ground of such a cell vanishes in
// the menu.
std::unique_ptr<TBitmap> WhiteCell(int side) {
  auto cell = std::make_unique<TBitmap>(side, side, pf24bit);
  cell->Canvas()->Brush.Color = clWhite;
  cell->Canvas()->FillRect({0, 0, side, side});
  return cell;
}

// A built-in pattern drawn in black at (j + offset, i + offset) of a white cell.
std::unique_ptr<TBitmap> PatternCell(int pattern, int side, int offset) {
  // The patterns are 7 by 7. With side 11 and offset 2 one covers pixels 2 to 8, which leaves two
  // free on each side; with side 20 and offset 6 it covers 6 to 12.
  auto cell = WhiteCell(side);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      if (ShapePatternPixel(pattern, j, i)) cell->Canvas()->SetPixel(j + offset, i + offset, 0);
  return cell;
}

void SetStatus(int panel, const std::string& text) {
  if (fmMain && fmMain->sBar) fmMain->sBar->SetText(panel, text);
}

// The caption without "&", its first letter a capital.
QString HintOfCaption(QString caption) {
  caption.remove('&');
  if (!caption.isEmpty()) caption[0] = caption[0].toUpper();
  return caption;
}

}  // namespace

// ---- Construction ----

void TfmIcon::SetupToolOptions() {
  // ToolButtons has to be filled before this runs, as the options are placed below the rows
  // counted from it and the shape tools get their handlers here. The last step is UpdateToolState,
  // which needs the buttons created on the way.
  TImageList* images = fmMain ? fmMain->il.get() : nullptr;
  TImageList* glyphs = ToolOptionGlyphs();
  // New windows paint over (blend) and draw without anti-aliasing.
  box->PaintOver = true;
  box->SmoothLines = false;

  int slot = 0;
  for (TImageButton* b : ToolButtons)
    if (b) ++slot;
  // Tool buttons stand two to a row of 23 pixels, and an odd one still takes a full row: 19
  // buttons make 10 rows, so the options start at 1 + 230 + 4 = 235.
  int top = 1 + ((slot + 1) / 2) * 23 + 4;
  int column = 0;
  // Fills two columns, at x 2 and 27, and moves down after the second. It changes column and top
  // by reference, so the order of the option and toggle calls below is the order on the panel.
  auto place = [&](TImageButton* b) {
    b->setGeometry(2 + column * 25, top, 24, 22);
    if (++column == 2) {
      column = 0;
      top += 23;
    }
  };
  // The button is passed as a reference to the window's pointer, which is set here. No
  // allow-all-up is set, so of the two buttons in such a group one stays pressed.
  auto option = [&](TImageButton*& b, const char* name, const char* hint, int group,
                    int glyph) {
    b = new TImageButton(pnTool);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->SetFlat(true);
    b->SetGroupIndex(group);
    b->SetImages(glyphs);
    b->SetImageIndex(glyph);
    place(b);
  };
  // The picture comes from the main window's list when that list exists and image is not negative,
  // otherwise from the glyph list. With a null action name the button gets no action and needs an
  // OnClick of its own, as btGrad does.
  auto toggle = [&](TImageButton*& b, const char* name, const char* action, int group,
                    int glyph, int image) {
    b = new TImageButton(pnTool);
    b->setObjectName(name);
    b->SetFlat(true);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    QAction* a = fmMain && action ? fmMain->Action(action) : nullptr;
    const bool ownGlyph = !images || image < 0;
    b->SetAction(a, ownGlyph ? glyphs : images, ownGlyph ? glyph : image);
    place(b);
  };

  // Pixel style: every pixel, or the style the button shows.
  option(btPixelAll, "btPixelAll", "Paint every pixel", 2, ToolGlyphs::PixelStyle0);
  option(btPixelStyle, "btPixelStyle", "Paint Every Other Pixel", 2, ToolGlyphs::PixelStyle0 + 1);
  pmPixelStyle = new QMenu(this);
  pmPixelStyle->setObjectName("pmPixelStyle");
  static constexpr const char* kStyleCaptions[6] = {
      "Paint &Every Pixel",        "Paint Every &Other Pixel",     "Paint E&ven Pixels",
      "Paint O&dd Pixels",         "Paint Every Other &Horizontal", "Paint Every Other Ver&tical"};
  // The position in this menu is the style number. pmPixelStyleEvenClick depends on it when it
  // fetches an item by style, so the captions can't be reordered on their own.
  for (int style = 0; style < 6; ++style) {
    QAction* item = pmPixelStyle->addAction(
        QIcon(QPixmap::fromImage(BitmapToQImage(*glyphs->Image(ToolGlyphs::PixelStyle0 + style)))),
        kStyleCaptions[style]);
    item->setData(style);
    QObject::connect(item, &QAction::triggered, this, [this, style] { pmPixelStyleEvenClick(style); });
  }
  btPixelAll->OnClick = [this] { btPixelAllClick(); };
  // The style that this button stands for is kept in its "style" property, which
  // pmPixelStyleEvenClick rewrites. The lower limit of 1 keeps the button from selecting style 0,
  // which belongs to btPixelAll, even if the property reads as 0.
  btPixelStyle->OnClick = [this] {
    pmPixelStyleEvenClick(std::max(1, btPixelStyle->property("style").toInt()));
  };
  btPixelStyle->OnDblClick = [this] { btPixelStyleDblClick(); };
  btPixelStyle->setProperty("style", 1);

  // Gradient fill, with its pop-up.
  toggle(btGrad, "btGrad", nullptr, 4, -1, ButtonImages::Gradient);
  btGrad->setToolTip("Gradient Fill");
  btGrad->OnClick = [this] { btGradClick(); };
  pmGrad = new QMenu(this);
  pmGrad->setObjectName("pmGrad");
  pmGrad->addAction("Select Gradient...", this, [this] { pmGradSelectClick(); });
  pmGrad->addAction("Turn Gradient Off", this, [this] { pmGradOffClick(); });
  // With this policy Qt emits the signal instead of showing a menu itself, and passes a position
  // relative to the button, hence mapToGlobal.
  btGrad->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(btGrad, &QWidget::customContextMenuRequested, btGrad,
                   [this](const QPoint& at) { pmGrad->popup(btGrad->mapToGlobal(at)); });
  toggle(btPaintAntiAlias, "btPaintAntiAlias", "aAntiAlias", 5, ToolGlyphs::AntiAlias, -1);

  // Blend pixels on or off.
  option(btPaintOverOn, "btPaintOverOn", "Paint over: blend the pixels", 3,
         ToolGlyphs::PaintOverOn);
  option(btPaintOverOff, "btPaintOverOff", "Paint over: replace the pixels", 3,
         ToolGlyphs::PaintOverOff);
  // btPaintOverOffClick flips the flag whichever button was clicked. Each handler therefore calls
  // it only when the flag differs from what its own button means; otherwise a second click on the
  // pressed button would switch to the opposite mode.
  btPaintOverOn->OnClick = [this] {
    if (!box->PaintOver) btPaintOverOffClick();
  };
  btPaintOverOff->OnClick = [this] {
    if (box->PaintOver) btPaintOverOffClick();
  };
  toggle(btLockRGB, "btLockRGB", "aLockRGB", 6, -1, ButtonImages::LockRGB);
  toggle(btLockAlpha, "btLockAlpha", "aLockAlpha", 7, -1, ButtonImages::LockAlpha);

  // The line-width box.
  if (column != 0) top += 23;
  pbWidth = new TPaintBox(pnTool);
  pbWidth->setObjectName("pbWidth");
  // 49 pixels span both button columns, from x 2 to 51.
  pbWidth->setGeometry(2, top + 1, 49, 22);
  if (QAction* a = fmMain ? fmMain->Action("aLineWidth") : nullptr) pbWidth->setToolTip(a->toolTip());
  pbWidth->OnPaint = [this] { pbWidthPaint(); };
  pbWidth->OnMouseDown = [this](Qt::MouseButton, Qt::MouseButtons, int, int) { pbWidthMouseDown(); };
  pnTool->setMinimumHeight(top + 26);

  // The shape tools open their chooser on a drop-down, a double click or a right release.
  for (int mode : {5, 2, 18, 3}) {
    // The mode number is the index into ToolButtons. These four modes must match kShapeTools in
    // ToolButtonDropDown, since a mode without a row there opens no menu.
    TImageButton* b = ToolButtons[static_cast<size_t>(mode)];
    if (!b) continue;
    b->DropDownDelay = 400;
    b->SetDrawStyle(b->DrawStyle() | ibdsAlwaysDropDown);
    b->OnDropDown = [this, b] { ToolButtonDropDown(b); };
    b->OnDblClick = [this, b] { ToolButtonDropDown(b); };
    OnRightRelease(b, [this, b] { ToolButtonDropDown(b); });
  }
  UpdateToolState();
}

// ---- Option buttons ----

void TfmIcon::UpdateToolState() {
  // The down and enabled states are taken from box, so code that changes one of these settings in
  // box calls this afterwards to bring the buttons into line. It returns early as long as the
  // option buttons don't exist.
  if (!box || !btPixelAll) return;
  // SetupLocalToolbar creates all of its buttons or none, so one of them stands for the whole
  // toolbar.
  if (btDrawTrBlend) {
    // BlendImages takes precedence over ImageTransparency. Only the matching button is pressed;
    // the other two come up because they share its group.
    TImageButton* display = box->BlendImages        ? btDrawTrBlend
                            : box->ImageTransparency ? btDrawTrOn
                                                     : btDrawTrOff;
    display->SetDown(true);
    btLockRGB->SetDown(box->LockRGB);
    btLockAlpha->SetDown(box->LockAlpha);
    btGrid->SetDown(box->ShowGrid);
    btGridP->SetDown(box->PerspectiveGrid);
    btLargeGrid->SetDown(box->LargeGrid);
    btCenterLines->SetDown(box->CenterLines);
    btZoomAuto->SetDown(box->AutoScale);
    btDrawSmooth->SetDown(box->ResampleFilter != 0);
    // The two limits keep Scale within 1 to 64: at 1 only zooming in is left, at 64 only zooming
    // out.
    btZoomOut->setEnabled(box->Scale > 1);
    btZoomIn->setEnabled(box->Scale < kMaxScale);
  }
  (box->PaintOver ? btPaintOverOn : btPaintOverOff)->SetDown(true);
  // Only the button is disabled on other depths; PaintOver itself keeps its value.
  btPaintOverOff->setEnabled(Is32(box));
  btPaintAntiAlias->SetDown(box->SmoothLines);
  (box->PixelStyle != 0 ? btPixelStyle : btPixelAll)->SetDown(true);
  // The gradient pointer is tested before its type is read, and a type of 0 counts as no gradient
  // even while UseGradient is set.
  btGrad->SetDown(box->UseGradient && box->Gradient && box->Gradient->GradientType != 0);
  pbWidth->setEnabled(true);
  if (box->PreviewBitmap) box->SetPreviewControl(impreview);
}

// ---- Tool shapes ----

void TfmIcon::BrushChosen(int index) {
  // The brush file is read only when one of its brushes is chosen. A brush the file no longer
  // holds falls back to the default shape.
  if (index < 0 || (index >= BuiltInShapeCount &&
                    index - BuiltInShapeCount >= static_cast<int>(ProgramBrushes().size())))
    index = 6;
  // The numbering is that of the cells in ShowBrushMenu: first the built-in patterns, then the
  // brushes of the file, so subtracting BuiltInShapeCount gives the position in ProgramBrushes.
  const bool fileBrush = index >= BuiltInShapeCount;
  // The index chosen is kept even where the default shape stands in below, so choosing it again on
  // a 32-bit image brings the file brush back.
  BrushIndex = index;
  // Only one of the two lists is filled below. Both are cleared first, so that nothing of the
  // former brush remains in the other.
  box->BrushPoints.Clear();
  box->BrushWeights.Clear();
  // A file brush paints by weight on 32-bit images only; on other depths the default shape
  // stands in, so that the brush still paints there.
  const TBitmap* image = box->GetImage();
  if (fileBrush && image && image->PixelFormat() == pf32bit)
    box->BrushWeights.Assign(ProgramBrushes()[static_cast<size_t>(index - BuiltInShapeCount)].get());
  else
    AddShapePatternPoints(fileBrush ? 6 : index, box->BrushPoints);
}

// The eraser and the colour replacer share this index and its menu. The shape goes into the same
// BrushPoints that BrushChosen fills, so the later of the two calls decides what the points hold.
void TfmIcon::EraserShapeChosen(int index) {
  EraserIndex = index;
  box->BrushPoints.Clear();
  AddEraserShapePoints(index, box->BrushPoints);
}

void TfmIcon::SpraySizeChosen(int index) {
  if (index >= 0) box->SpraySize = index;
}

void TfmIcon::LineWidthChosen(double width) {
  box->LineWidth = width;
  // Only asks for a repaint; pbWidthPaint then reads the new width from box.
  pbWidth->update();
}

// Shows one numbered, checkable item per cell and passes the position clicked, counted from 0, to
// chosen. popup returns before the user has picked anything, so the handlers hold a copy of
// chosen: the callers pass a temporary that is gone by then.
void TfmIcon::ShowShapeMenu(const std::vector<QPixmap>& cells, int current,
                            const std::function<void(int)>& chosen) {
  if (!ShapeMenu) {
    ShapeMenu = new QMenu(this);
    ShapeMenu->setObjectName("ShapeMenu");
  }
  // The menu object is kept from one call to the next. clear deletes the former items, and their
  // connections go with them.
  ShapeMenu->clear();
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    QAction* item = ShapeMenu->addAction(QIcon(cells[static_cast<size_t>(i)]), QString::number(i + 1));
    item->setCheckable(true);
    item->setChecked(i == current);
    QObject::connect(item, &QAction::triggered, this, [chosen, i] { chosen(i); });
  }
  ShapeMenu->popup(QCursor::pos() + QPoint(2, 2));
}

// The position of a cell is the index that BrushChosen expects, so the patterns must come first
// and the file brushes must keep their order. On an image that isn't 32-bit the file brushes are
// left out, and a file brush in BrushIndex then ticks no item.
void TfmIcon::ShowBrushMenu() {
  std::vector<QPixmap> cells;
  for (int p = 0; p < BuiltInShapeCount; ++p) cells.push_back(CellPixmap(*PatternCell(p, 11, 2), true));
  if (Is32(box))
    for (const auto& brush : ProgramBrushes()) {
      TBitmap cell(11, 11, pf24bit);
      cell.Canvas()->Brush.Color = ColorToRGB(clBtnFace);
      cell.Canvas()->FillRect({0, 0, 11, 11});
      BrushToCenteredBitmap(cell, *brush);
      cells.push_back(CellPixmap(cell, true));
    }
  ShowShapeMenu(cells, BrushIndex, [this](int i) { BrushChosen(i); });
}

// Shapes 0 to 8 are the built-in patterns, and those from 9 on are filled squares, in the
// numbering that EraserShapeChosen takes.
void TfmIcon::ShowEraserMenu() {
  std::vector<QPixmap> cells;
  for (int p = 0; p <= 8; ++p) cells.push_back(CellPixmap(*PatternCell(p, 20, 6), true));
  for (int i = 9; i < EraserShapeCount; ++i) {
    // Centres the square in the 20 pixel cell: a side of 8 would start at 6 with 6 pixels free all
    // round. A side of 7 would also start at 6, with the odd pixel left at the right and bottom.
    const int s = EraserSquareSide(i), at = (20 - s) / 2;
    auto cell = WhiteCell(20);
    cell->Canvas()->Brush.Color = clBlack;
    cell->Canvas()->FillRect({at, at, at + s, at + s});
    cells.push_back(CellPixmap(*cell, true));
  }
  ShowShapeMenu(cells, EraserIndex, [this](int i) { EraserShapeChosen(i); });
}

// The menu position is the SpraySize value itself, and the glyphs follow one another from Spray0
// in the same order.
void TfmIcon::ShowSprayMenu() {
  std::vector<QPixmap> cells;
  for (int size = 0; size < kSpraySizes; ++size)
    cells.push_back(QPixmap::fromImage(
        BitmapToQImage(*ToolOptionGlyphs()->Image(ToolGlyphs::Spray0 + size))));
  ShowShapeMenu(cells, box->SpraySize, [this](int i) { SpraySizeChosen(i); });
}

void TfmIcon::ToolButtonDropDown(TImageButton* sender) {
  // The drop-down, the double click and the right release all lead here, so a menu from an earlier
  // one may still be open.
  if (ShapeMenu && ShapeMenu->isVisible()) ShapeMenu->close();
  // The position in ToolButtons is the mode. A sender that isn't in the array gives the array's
  // size, which matches no row of the table, and nothing happens.
  const int mode = static_cast<int>(std::find(ToolButtons.begin(), ToolButtons.end(), sender) -
                                    ToolButtons.begin());
  static constexpr struct {
    int Mode;
    const char* Action;
  } kShapeTools[] = {{5, "aToolBrush"}, {2, "aToolColorReplace"}, {18, "aToolErase"}, {3, "aToolSpray"}};
  for (const auto& tool : kShapeTools) {
    if (tool.Mode != mode) continue;
    QAction* action = fmMain ? fmMain->Action(tool.Action) : nullptr;
    // The main window's action is used only while this box is its current canvas; otherwise the
    // mode is set on the box directly. Either way the tool is selected before its chooser opens.
    if (action && fmMain->CurrentCanvas == box)
      action->trigger();
    else
      box->SetMode(mode);
    // Modes 2 and 18 both fall through to the eraser shapes.
    if (mode == 5)
      ShowBrushMenu();
    else if (mode == 3)
      ShowSprayMenu();
    else
      ShowEraserMenu();
  }
}

// ---- Pixel style ----

void TfmIcon::pmPixelStyleEvenClick(int style) {
  // All ways of choosing a style meet here: btPixelAll passes 0, btPixelStyle its stored style and
  // the menu the item's position. The clamp keeps the value within the six menu items that are
  // indexed below.
  style = std::clamp(style, 0, 5);
  box->PixelStyle = static_cast<uint8_t>(style);
  (style == 0 ? btPixelAll : btPixelStyle)->SetDown(true);
  // Style 0 leaves btPixelStyle showing every other pixel.
  const int shown = style == 0 ? 1 : style;
  // The caption comes from the menu item, so the tool tip follows the text of the menu, without
  // its "&".
  const QAction* item = pmPixelStyle->actions().at(shown);
  btPixelStyle->setProperty("style", shown);
  btPixelStyle->SetImageIndex(ToolGlyphs::PixelStyle0 + shown);
  btPixelStyle->setToolTip(HintOfCaption(item->text()));
}

void TfmIcon::btPixelAllClick() { pmPixelStyleEvenClick(0); }

void TfmIcon::btPixelStyleDblClick() { pmPixelStyle->popup(QCursor::pos()); }

// ---- Gradient ----

void TfmIcon::SelectGradientFill() {
  TGradient& g = *box->Gradient;
  const bool is32 = Is32(box);
  // The top byte is cleared so that the opacity can be put there on a 32-bit image: colour
  // 0x0000FF with opacity 128 becomes 0x800000FF. On other depths it stays 0.
  uint32_t a = SplitPseudoColor(box->ColorA).Image & 0xFFFFFF;
  uint32_t b = SplitPseudoColor(box->ColorB).Image & 0xFFFFFF;
  if (is32) {
    a |= uint32_t(box->AlphaA) << 24;
    b |= uint32_t(box->AlphaB) << 24;
  }
  while (g.Colors.Count() < 2) g.Colors.Add(0);
  while (g.Positions.Count() < g.Colors.Count()) g.Positions.Add(255);
  // The loops above have made sure that entries 0 and 1 exist and that there is a position for
  // every colour. Stops beyond the second keep their colours.
  g.Colors.Put(0, static_cast<int32_t>(a));
  g.Colors.Put(1, static_cast<int32_t>(b));
  // The gradient picker comes later: the stops stay as they were set.
  DialogNotAvailable(this, "Gradient");
  // The click that led here may have changed the button, so its state is set again from what box
  // holds.
  btGrad->SetDown(box->UseGradient && g.GradientType != 0);
}

void TfmIcon::ToggleGradientFill() {
  if (box->UseGradient)
    pmGradOffClick();
  else
    SelectGradientFill();
}

void TfmIcon::btGradClick() { SelectGradientFill(); }
void TfmIcon::pmGradSelectClick() { SelectGradientFill(); }

void TfmIcon::pmGradOffClick() {
  // Both values are reset, the switch and the type, as UpdateToolState needs both to show the
  // button pressed.
  box->UseGradient = false;
  box->Gradient->GradientType = gtNone;
  btGrad->SetDown(false);
}

// ---- Paint over, line width, large grid ----

void TfmIcon::btPaintOverOffClick() {
  box->PaintOver = !box->PaintOver;
  UpdateToolState();
}

// Shows the current line width as a sample line, drawn into the shared scratch bitmap and then
// copied to the control.
void TfmIcon::pbWidthPaint() {
  QPainter* painter = pbWidth->Painter();
  const int w = pbWidth->width(), h = pbWidth->height();
  if (!painter || w <= 0 || h <= 0) return;
  TBitmap& scratch = DocumentScratchBitmap();
  // The bitmap is only ever enlarged here, so it may be bigger than the control. The drawing
  // therefore keeps to the top left w by h pixels, and only that part is copied.
  if (scratch.Width() < w || scratch.Height() < h)
    scratch.SetSize(std::max(scratch.Width(), w), std::max(scratch.Height(), h));
  TCanvas& c = *scratch.Canvas();
  c.Brush.Color = ColorToRGB(clBtnFace);
  c.FillRect({0, 0, w, h});
  const double width = box->LineWidth;
  // A line of less than half the height is drawn across, a wider one from top to bottom, where it
  // has the longer side to spread over. In the box of 49 by 22 the limit is 11: width 10 lies
  // across, width 11 stands upright.
  const bool horizontal = width < h / 2.0;
  const TPoint from = horizontal ? TPoint{7, h / 2} : TPoint{w / 2, 0};
  const TPoint to = horizontal ? TPoint{w - 7, h / 2} : TPoint{w / 2, h};
  if (pbWidth->isEnabled())
    bmpDrawAALine(scratch, from, to, width, 0xFF000000, box->SmoothLines && Is32(box));
  else
    bmpDrawAALine(scratch, from, to, 1, 0x88000000, false);
  // The mark and the frame come after the line, as a wide line would otherwise paint over them.
  DrawCornerMark(c, w, h);
  TRect frame{0, 0, w, h};
  Frame3D(c, frame, ColorToRGB(clBtnShadow), ColorToRGB(clBtnHighlight), 1);
  painter->drawImage(QPoint(0, 0), BitmapToQImage(scratch), QRect(0, 0, w, h));
  // The height is set to 0 when done, so the next paint finds the bitmap too low and sizes it
  // again.
  scratch.SetSize(scratch.Width(), 0);
}

void TfmIcon::pbWidthMouseDown() {
  if (QAction* a = fmMain ? fmMain->Action("aLineWidth") : nullptr) a->trigger();
}

void TfmIcon::AskLargeGridSize() {
  // The dialog works on copies, so Cancel leaves the grid as it was. On OK the size goes to this
  // window's box and to the configuration.
  int w = box->LargeGridWidth, h = box->LargeGridHeight;
  if (!AskCustomGridSize(w, h)) return;
  box->LargeGridWidth = w;
  box->LargeGridHeight = h;
  Cfg().GridLW = w;
  Cfg().GridLH = h;
  box->RefreshView();
}

// ---- Opacity bars ----

void TfmIcon::pbOpPaint(bool colorA) {
  TPaintBox* bar = colorA ? pbOpA : pbOpB;
  QPainter* p = bar->Painter();
  if (!p) return;
  const int w = bar->width(), h = bar->height();
  const int32_t color = colorA ? box->ColorA : box->ColorB;
  const int alpha = colorA ? box->AlphaA : box->AlphaB;
  // A value with one of its top four bits set, or one of the two special colours, has no RGB to
  // show, and the bar then runs to black.
  const uint32_t rgb = (color & 0xF0000000) || color == ColorTransparent || color == ColorInverted
                           ? 0
                           : static_cast<uint32_t>(color);
  // Red is in the lowest byte and blue in the third: 0x0000FF is red.
  const QColor target(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  const QColor panel = bar->palette().color(QPalette::Window);
  // Two rows, from the panel colour to the colour and from white to it.
  for (int row = 0; row < 2; ++row) {
    const QColor from = row == 0 ? panel : QColor(Qt::white);
    // The end lies at 1 or more, so that the gradient keeps a length even in a bar one pixel wide.
    QLinearGradient g(0, 0, std::max(1, w - 1), 0);
    g.setColorAt(0, from);
    g.setColorAt(1, target);
    // The second row takes what the first leaves, so an odd height is covered too: 15 gives 7 and
    // 8.
    p->fillRect(QRect(0, row * (h / 2), w, row == 0 ? h / 2 : h - h / 2), g);
  }
  // Scales the opacity of 0 to 255 to the width: 128 in a bar of 100 pixels puts the marker's tip
  // at 50.
  const int x = alpha * w / 255;
  const QPoint marker[3] = {QPoint(x, h - 5), QPoint(x - 3, h), QPoint(x + 3, h)};
  p->setPen(Qt::black);
  p->setBrush(Qt::black);
  p->drawPolygon(marker, 3);
}

void TfmIcon::pbOpMouse(bool colorA, int x) {
  TPaintBox* bar = colorA ? pbOpA : pbOpB;
  // Four pixels at each end are left out, so that 0 and 255 are easy to reach, and positions
  // beyond them are clamped. In a bar of 108 pixels the span is 100, so x = 54 gives 50 * 255 /
  // 100 = 127, shown as 49%.
  const int span = std::max(1, bar->width() - 8);
  const int value = std::clamp((x - 4) * 255 / span, 0, 255);
  SetOpacity(colorA, value);
  SetStatus(1, "Opacity: " + std::to_string(value) + " (" + std::to_string(value * 100 / 255) +
                   "%)");
  bar->update();
}
