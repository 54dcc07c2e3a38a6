// The image document window's colour controls: the colour buttons, the palette panel wired with
// the canvas colours A and B, and the brush and eraser shapes of the canvas.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPixmap>
#include <algorithm>

#include "canvas/ImageButton.h"
#include "canvas/icobox.h"
#include "canvas/palview.h"
#include "document/ColorText.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "raster/BitmapAccess.h"
#include "platform/Clipboard.h"
#include "shell/AppUtils.h"
#include "shell/Config.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "platform/ImageList.h"
#include "shell/ButtonImages.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/UiServices.h"
#include "shell/StatusPanels.h"
#include "shell/uIcon.h"
#include "shell/PaintBox.h"
#include "shell/ToolShapes.h"

namespace {

// Indexes into the main window's image list. The colour buttons use them directly, while the
// palette panel gets its own two copies of the glyphs, numbered 0 and 1.
constexpr int kGlyphTransparent = ButtonImages::Transparent;
constexpr int kGlyphInverted = ButtonImages::Inverted;

// The glyphs of the black-and-white and exchange buttons (16 by 16 each).
TImageList* ColorButtonGlyphs() {
  // Built on the first call and kept for the whole run, so the windows share one list. The
  // 32-pixel strip yields two images: index 0 is the left half, index 1 the right half.
  static TImageList* list = [] {
    auto* l = new TImageList(16, 16);
    constexpr TColor mask = 0xFF00FF;
    TBitmap strip(32, 16, pf24bit);
    TCanvas& c = *strip.Canvas();
    c.Brush.Color = mask;
    c.FillRect({0, 0, 32, 16});
    // Black and white: a black square over a framed white one.
    c.Brush.Color = 0;
    c.FillRect({5, 5, 15, 15});
    c.Brush.Color = 0xFFFFFF;
    c.FillRect({6, 6, 14, 14});
    c.Brush.Color = 0;
    // Drawn last, so the black square covers the corner of the white one where they overlap (5 to
    // 10 in both directions).
    c.FillRect({1, 1, 10, 10});
    // Exchange: a bent arrow with heads at both ends.
    c.Pen.Color = 0;
    c.MoveTo(16 + 3, 4);
    c.LineTo(16 + 12, 4);
    c.LineTo(16 + 12, 13);
    // Each head is two strokes that lengthen away from the tip. At the left end, i = 1 draws
    // column 16 + 4 from y 3 to 6 and i = 2 draws column 16 + 5 from y 2 to 7.
    for (int i = 1; i <= 2; ++i) {
      c.MoveTo(16 + 3 + i, 4 - i);
      c.LineTo(16 + 3 + i, 4 + i + 1);
      c.MoveTo(16 + 12 - i, 13 - i);
      c.LineTo(16 + 12 + i + 1, 13 - i);
    }
    l->AddMasked(strip, mask);
    return l;
  }();
  return list;
}

// Also false while the canvas has no image, so callers may ask without testing for one first.
bool Is32(const TibDrawBox* box) {
  return box->GetImage() && box->GetImage()->PixelFormat() == pf32bit;
}

// Passes the canvas window's mouse moves and presses to the document window.
class TCanvasMouseWatch : public QObject {
public:
  // The parent decides the lifetime of the filter; owner_ is only a borrowed pointer and is not
  // deleted here.
  TCanvasMouseWatch(TfmIcon* owner, QObject* parent) : QObject(parent), owner_(owner) {}

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      owner_->boxMouseMove(e->buttons(), p.x(), p.y());
    } else if (event->type() == QEvent::MouseButtonPress) {
      owner_->boxMouseDown();
    }
    // False lets the event travel on to the canvas. A filter runs before the watched widget's own
    // handler, so the status texts are set before the canvas reacts to the same event.
    return false;
  }

private:
  TfmIcon* owner_;
};

// Does nothing while there is no main window or status bar, which lets the handlers below call it
// without a test.
void SetStatus(int panel, const std::string& text) {
  if (fmMain && fmMain->sBar) fmMain->sBar->SetText(panel, text);
}

// These two values stand for a cell state and not for an RGB colour, so they must be sorted out
// before a value is split into channels or given an alpha.
bool IsPseudoColor(int32_t c) { return c == ColorTransparent || c == ColorInverted; }

}  // namespace

// ---- Construction and layout ----

void TfmIcon::SetupColorControls() {
  // Null without a main window. The buttons then stay without these images, the glyph list stays
  // empty, and the tool buttons further down set the canvas mode themselves.
  TImageList* images = fmMain ? fmMain->il.get() : nullptr;
  auto makeButton = [&](const char* name, const char* hint) {
    auto* b = new TImageButton(pnPalette);
    b->setObjectName(name);
    b->setToolTip(hint);
    if (images) b->SetImages(images);
    b->SetFlat(true);
    return b;
  };
  btColorF = makeButton("btColorF", "Foreground color");
  btColorB = makeButton("btColorB", "Background color");
  btColorBW = makeButton("btColorBW", "Black and white");
  btFlipColors = makeButton("btFlipColors", "Exchange colors");
  btColorF->OnClick = [this] { btColorBClick(btColorF); };
  btColorB->OnClick = [this] { btColorBClick(btColorB); };
  btColorBW->OnClick = [this] { btColorBWClick(); };
  btFlipColors->OnClick = [this] { btFlipColorsClick(); };
  // The pop-up of the two colour buttons.
  pmColor = new QMenu(this);
  pmColor->setObjectName("pmColor");
  // Both buttons share one menu that is cleared and refilled at every request. The items therefore
  // carry the right button in their captures, and their enabled state matches the image and
  // clipboard at that moment.
  for (TImageButton* b : {btColorF, btColorB}) {
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(b, &QWidget::customContextMenuRequested, b, [this, b](const QPoint& at) {
      const bool isA = b == btColorF;
      pmColor->clear();
      pmColor->addAction("Select Color...", [this, b] { btColorBClick(b); });
      QAction* opacity = pmColor->addAction("Select Opacity...", [this, isA] { AskOpacity(isA); });
      opacity->setEnabled(Is32(box));
      pmColor->addSeparator();
      pmColor->addAction("Copy Color Value to the Clipboard", [this, isA] { CopyColorValue(isA); });
      QAction* paste = pmColor->addAction("Paste Color Value from the Clipboard",
                                          [this, isA] { PasteColorValue(isA); });
      paste->setEnabled(ClipboardHoldsColorText());
      pmColor->popup(b->mapToGlobal(at));
    });
  }
  // Replaces the main window's list that makeButton assigned; indexes 0 and 1 below count in the
  // small glyph list.
  btColorBW->SetImages(ColorButtonGlyphs());
  btColorBW->SetImageIndex(0);
  btFlipColors->SetImages(ColorButtonGlyphs());
  btFlipColors->SetImageIndex(1);

  pmOpacity = new QMenu(this);
  pmOpacity->setObjectName("pmOpacity");
  // The bars start hidden. SyncPalette shows them for a 32-bit image whose panel is showing
  // palette cells, and pnPaletteResize gives them their place.
  for (bool isA : {true, false}) {
    auto* bar = new TPaintBox(pnPalette);
    bar->setObjectName(isA ? "pbOpA" : "pbOpB");
    bar->setVisible(false);
    bar->OnPaint = [this, isA] { pbOpPaint(isA); };
    bar->OnMouseDown = [this, isA](Qt::MouseButton button, Qt::MouseButtons, int x, int) {
      if (button == Qt::LeftButton) pbOpMouse(isA, x);
    };
    // Continues the drag begun by the press: as long as the left button is held, each move sets
    // the alpha from its x.
    bar->OnMouseMove = [this, isA](Qt::MouseButtons buttons, int x, int) {
      if (buttons & Qt::LeftButton) pbOpMouse(isA, x);
    };
    bar->OnContextPopup = [this, bar, isA](int x, int y) {
      pmOpacity->clear();
      pmOpacity->addAction("Opacity &100%", [this, isA] { SetOpacity(isA, 255); });
      pmOpacity->addAction("Opacity &50%", [this, isA] { SetOpacity(isA, 127); });
      // Chooses the transparent pseudo colour instead of setting alpha 0, so it does not pass
      // through SetOpacity and leaves the tooltip and the last alphas as they were.
      pmOpacity->addAction("&Transparent", [this, isA] {
        if (isA)
          box->SetColorA(ColorTransparent);
        else
          box->SetColorB(ColorTransparent);
      });
      pmOpacity->popup(bar->mapToGlobal(QPoint(x, y)));
    };
    (isA ? pbOpA : pbOpB) = bar;
  }

  // The order matters: transparent goes in first and inverted second, matching the panel's indexes
  // 0 and 1. If either image is absent the count is not 2 and the panel gets no glyphs at all.
  if (images)
    for (int index : {kGlyphTransparent, kGlyphInverted})
      if (const TBitmap* glyph = images->Image(index))
        PalGlyphs.push_back(QPixmap::fromImage(BitmapToQImage(*glyph)));
  auto* panel = new TPalPanel(pnPalette);
  PalPanel = panel;
  panel->setObjectName("PalPanel");
  panel->EnsureBlackWhite = true;
  panel->FitToFormat = true;
  panel->TrueColorMode = true;
  if (PalGlyphs.size() == 2) {
    // The panel keeps a pointer to this member vector, so the vector has to stay in place as long
    // as the panel may paint.
    panel->Images = &PalGlyphs;
    panel->TransparentImageIndex = 0;
    panel->InvertedImageIndex = 1;
  }
  panel->ShowTransparentCells = true;
  panel->OnMouseDown = [this](TPalPanel*, Qt::MouseButton button, Qt::MouseButtons buttons,
                              int x, int y) { PalPanelMouseDown(button, buttons, x, y); };
  panel->OnMouseMove = [this](TPalPanel*, Qt::MouseButtons buttons, int x, int y) {
    PalPanelMouseMove(buttons, x, y);
  };
  panel->OnMouseUp = [this](TPalPanel*, Qt::MouseButton, Qt::MouseButtons, int, int) {
    PalPanelMouseUp();
  };
  panel->OnDblClick = [this](TPalPanel*) { PalPanelDblClick(); };
  panel->OnChange = [this](TPalPanel*) { PalPanelChanged(); };
  // Wired only after PalPanel is set, because both handlers use the panel without testing it.
  box->OnChangeColorA = [this](TibDrawBox*) { boxChangeColorA(); };
  box->OnChangeColorB = [this](TibDrawBox*) { boxChangeColorB(); };

  ArrangeColorButtons();
  BrushChosen(BrushIndex);

  // The tool buttons, two to a row, run the main window's tool actions.
  static constexpr const char* kToolActions[20] = {
      "aToolSelector", "aToolColorPick", "aToolColorReplace", "aToolSpray", "aToolPencil",
      "aToolBrush",    "aToolFlood",     "aToolText",         "aToolLine",  "aToolCurve",
      "aToolRect",     "aToolRectF",     "aToolEllipse",      "aToolEllipseF",
      "aToolRoundRect", "aToolRoundRectF", nullptr,           nullptr,      "aToolErase",
      "aToolArc"};
  // Both name tables are indexed by canvas mode, not by position on the panel. Entries 16 and 17
  // are null, and kOrder must keep leaving them out because the loop uses the names untested.
  static constexpr const char* kToolButtons[20] = {
      "btSelector", "btColorPick", "btColorReplace", "btSpray", "btPencil", "btBrush",
      "btFlood",    "btText",      "btLine",         "btCurve", "btRect",   "btRectF",
      "btEllipse",  "btEllipseF",  "btRoundRect",    "btRoundRectF", nullptr, nullptr,
      "btErase",    "btArc"};
  // Rows as on a tool palette: selection and colour tools first, shapes last.
  static constexpr int kOrder[18] = {0, 1, 4, 5, 18, 2, 6, 3, 7, 8, 9, 19, 10, 11, 12, 13, 14, 15};
  int slot = 0;
  for (int mode : kOrder) {
    QAction* action = fmMain ? fmMain->Action(kToolActions[mode]) : nullptr;
    auto* b = new TImageButton(pnTool);
    b->setObjectName(kToolButtons[mode]);
    b->SetFlat(true);
    // All tool buttons share one group. boxChangeMode only presses the button of the new mode and
    // never releases the former one itself.
    b->SetGroupIndex(1);
    if (action)
      b->SetAction(action, images, action->property("imageIndex").toInt());
    else
      b->OnClick = [this, mode] { box->SetMode(mode); };
    // Slots fill left to right, two to a row. Slot 3, the brush, is in column 1 and row 1, so its
    // left edge is 2 + 25 = 27 and its top is 1 + 23 = 24.
    b->setGeometry(2 + (slot % 2) * 25, 1 + (slot / 2) * 23, 24, 22);
    ToolButtons[static_cast<size_t>(mode)] = b;
    ++slot;
  }
  box->OnChangeMode = [this](TibDrawBox*) { boxChangeMode(); };
  // Without tracking, Qt reports moves only while a button is held, and the status bar could not
  // show the pixel under a hovering mouse.
  box->viewport()->setMouseTracking(true);
  box->viewport()->installEventFilter(new TCanvasMouseWatch(this, box->viewport()));
  panel->OnMouseLeave = [](TPalPanel*) { SetStatus(1, " "); };
  SetupToolOptions();
  SetupLocalToolbar();
  OnResized(pnPalette, [this] { pnPaletteResize(); });
  // Runs last because it needs the filled ToolButtons table: it presses the button of the mode the
  // canvas already has and applies that tool's shape.
  boxChangeMode();
}

void TfmIcon::boxChangeMode() {
  const int mode = box->Mode;
  // The brush, the replacer and the eraser share the canvas's point list: each takes its own
  // shape again.
  if (mode == 5)
    BrushChosen(BrushIndex);
  else if (mode == 2 || mode == 18)
    EraserShapeChosen(EraserIndex);
  // Modes outside the table, and modes 16 and 17 whose entries are null, leave the buttons as they
  // are.
  if (mode >= 0 && mode < static_cast<int>(ToolButtons.size()) && ToolButtons[static_cast<size_t>(mode)])
    ToolButtons[static_cast<size_t>(mode)]->SetDown(true);
}

void TfmIcon::ArrangeColorButtons() {
  // Already laid out. The column is 82 wide: four buttons of 20 starting at x 1, plus one pixel on
  // the right.
  if (btColorF->width() == 20 && pnPalette->width() == 82) return;
  pnPalette->setFixedWidth(82);
  int x = 1;
  for (TImageButton* b : {btColorF, btColorB, btColorBW, btFlipColors}) {
    b->setGeometry(x, 1, 20, 20);
    x += 20;
  }
  // QRect's bottom() is the last row inside, here 1 + 20 - 1 = 20. The panel thus starts at 23,
  // leaving two free rows under the buttons.
  PalPanel->setGeometry(0, btColorF->geometry().bottom() + 3, 81, TPalPanel::MinHeight());
}

// Fits the palette panel, and the opacity bars if shown, into the column. Runs on each resize of
// pnPalette and at the end of SyncPalette; images of 3 bits or fewer keep the height from
// ArrangeColorButtons.
void TfmIcon::pnPaletteResize() {
  if (!PalPanel || !CurrentImage || CurrentImage->GetBitsPerPixel() <= 3 || !box->GetImage())
    return;
  const int top = btColorF->geometry().bottom() + 3;
  // isHidden() tells whether the bar itself was hidden, whereas isVisible() would also be false
  // while the window is not yet shown.
  const bool bars = !pbOpA->isHidden();
  constexpr int kBarHeight = 12;
  PalPanel->move(0, top);
  // The bars take twice their height and 8 pixels below the panel.
  PalPanel->FitHeight(top + (bars ? 2 * kBarHeight + 8 : 0));
  if (PalPanel->IsTrueColor()) {
    // The channel bars sit below the fitted height on a narrow panel: keep them inside.
    PalPanel->UpdateLayout();
    const int bottom = PalPanel->BlueBarRect.Bottom + 2;
    if (bottom > PalPanel->height()) PalPanel->resize(PalPanel->width(), bottom);
  }
  // The column grows to hold the panel (true-colour panels add their bars below the cells).
  const int needed = PalPanel->geometry().bottom() + 2 + (bars ? 2 * kBarHeight + 8 : 0);
  // The minimum is only raised, so the column does not shrink again when an image with a shorter
  // panel follows.
  if (pnPalette->minimumHeight() < needed) pnPalette->setMinimumHeight(needed);
  if (bars) {
    // Offset 4, bar 12, gap 4 and bar 12 add up to 32, the same 2 * kBarHeight + 8 reserved above;
    // change these together.
    const int y = PalPanel->geometry().bottom() + 4;
    pbOpA->setGeometry(1, y, 80, kBarHeight);
    pbOpB->setGeometry(1, y + kBarHeight + 4, 80, kBarHeight);
  }
}

// ---- Colours ----

void TfmIcon::ShowColorOnButton(TImageButton* button, int32_t color, int alpha) {
  const bool is32 = Is32(box);
  // On a 32-bit image a fully transparent colour looks like the transparent cell whatever its RGB
  // part is. At other depths the alpha is ignored.
  if (is32 && alpha == 0) color = ColorTransparent;
  if (IsPseudoColor(color)) {
    button->SetImageIndex(color == ColorTransparent ? kGlyphTransparent : kGlyphInverted);
    // Removes the overlay that an earlier half-transparent colour may have left on the button.
    button->SetOverlayColor(0);
    button->SetDrawStyle(ibdsPalEntry);
  } else if (!is32 || alpha == 255) {
    button->SetImageIndex(-1);
    button->SetColor(static_cast<TColor>(color));
    button->SetDrawStyle(ibdsColored | ibdsPalEntry);
  } else {
    // The overlay is ARGB: red and blue exchanged from the colour value.
    const uint32_t c = static_cast<uint32_t>(color);
    // Red is 0x0000FF as a colour value; with alpha 128 it becomes 0x80FF0000. The result is laid
    // over the transparent glyph, which shows through.
    const uint32_t argb = (uint32_t(alpha) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) |
                          ((c >> 16) & 0xFF);
    button->SetImageIndex(kGlyphTransparent);
    button->SetOverlayColor(argb);
    button->SetDrawStyle(ibdsPalEntry);
  }
}

// The colour that changed last becomes the panel's current colour. SyncPalette later compares
// against it to find out whether the panel was following A or B.
void TfmIcon::boxChangeColorA() {
  ShowColorOnButton(btColorF, box->ColorA, box->AlphaA);
  PalPanel->SelectColor(static_cast<uint32_t>(box->ColorA));
  PalPanel->SetCurrentColor(box->GetColorA32());
}

void TfmIcon::boxChangeColorB() {
  ShowColorOnButton(btColorB, box->ColorB, box->AlphaB);
  PalPanel->SelectColor(static_cast<uint32_t>(box->ColorB));
  PalPanel->SetCurrentColor(box->GetColorB32());
}

// The sender is not used, so both colour buttons act alike. One-bit images are refused because
// their colours are not open to choice.
void TfmIcon::btColorBClick(TImageButton*) {
  TBitmap* image = box->GetImage();
  if (!image || image->PixelFormat() == pf1bit) return;
  DialogNotAvailable(this, "Color Picker");
}

void TfmIcon::btColorBWClick() {
  box->SetColorA(0);
  box->SetColorB(0xFFFFFF);
}

void TfmIcon::btFlipColorsClick() {
  // All four values are read before the first setter, which would overwrite colour A. The alphas
  // are set after the colours, as in SetOpacity and PasteColorValue, so that they have the last
  // word.
  const int32_t a = box->ColorA, b = box->ColorB;
  const uint8_t alphaA = box->AlphaA, alphaB = box->AlphaB;
  box->SetColorA(b);
  box->SetColorB(a);
  box->SetAlphaA(alphaB);
  box->SetAlphaB(alphaA);
}

// Brings the panel, both colour buttons and the opacity bars in line with the canvas's image. Deep
// images (24 and 32 bits) have no palette of their own, so the cells shown for them are remembered
// per bitmap.
void TfmIcon::SyncPalette() {
  TBitmap* image = box->GetImage();
  if (!image || !PalPanel) return;
  const TPixelFormat depth = image->PixelFormat();
  const bool deep = depth == pf24bit || depth == pf32bit;
  // PaletteImages and PaletteLists run in parallel and are matched by the bitmap's address, so an
  // entry must be added to or removed from both at once.
  TListLongint* remembered = nullptr;
  if (deep)
    for (size_t i = 0; i < PaletteImages.size(); ++i)
      if (PaletteImages[i] == image) remembered = PaletteLists[i].get();
  PalPanel->TrueColorMode = deep;
  PalPanel->SetImage(image, remembered);
  if (PalPanel->IsTrueColor()) {
    // If A and B are equal this picks B, which makes no difference to the colour shown.
    const bool isB = PalPanel->CurrentColor == box->GetColorB32();
    const int32_t c = isB ? box->ColorB : box->ColorA;
    PalPanel->SelectColor(static_cast<uint32_t>(c));
    PalPanel->SetCurrentColor(isB ? box->GetColorB32() : box->GetColorA32());
  } else {
    // Read before place() runs, since every call of it moves the panel's selection.
    const uint32_t selected = PalPanel->GetSelectedColor();
    // First time this deep image is shown as cells: its list is copied before place() can insert a
    // colour into the panel's own.
    if (deep && !remembered) {
      PaletteLists.push_back(std::make_unique<TListLongint>());
      PaletteLists.back()->Assign(&PalPanel->Colors);
      PaletteImages.push_back(image);
    }
    PalPanel->update();
    // Selects colour c's entry; a missing colour is inserted (deep images) or replaced.
    auto place = [&](bool isA) {
      const int32_t c = isA ? box->ColorA : box->ColorB;
      PalPanel->SelectColor(static_cast<uint32_t>(c));
      // The transparent and inverted cells (indexes -2 and -3) hold the pseudo colours.
      if (PalPanel->SelectedIndex != -1 &&
          PalPanel->GetSelectedColor() == static_cast<uint32_t>(c))
        return PalPanel->SelectedIndex;
      if (deep) {
        // The new colour goes to index 16, or to the end of a shorter list. A full list of 256
        // grows to 257 and loses its last entry; a short one is padded with black to 256.
        PalPanel->Colors.Insert(std::min(16, PalPanel->Colors.Count()), c);
        while (PalPanel->Colors.Count() > 256) PalPanel->Colors.Delete(PalPanel->Colors.Count() - 1);
        while (PalPanel->Colors.Count() < 256) PalPanel->Colors.Add(0);
        PalPanel->SelectColor(static_cast<uint32_t>(c));
      } else if (isA) {
        // An indexed image cannot take a foreign colour, so A falls back to black and B to
        // transparent.
        box->SetColorA(0);
      } else {
        box->SetColorB(ColorTransparent);
      }
      return PalPanel->SelectedIndex;
    };
    const int indexA = place(true);
    place(false);
    // B was placed last and holds the selection; it goes back to A if A's colour was selected
    // before.
    if (selected == static_cast<uint32_t>(box->ColorA)) PalPanel->SetSelectedIndex(indexA);
  }
  ShowColorOnButton(btColorF, box->ColorA, box->AlphaA);
  ShowColorOnButton(btColorB, box->ColorB, box->AlphaB);
  // In true-colour mode the panel has an alpha bar of its own, so the separate bars serve only
  // 32-bit images shown as cells. Visibility is set first because pnPaletteResize reads it.
  const bool bars = depth == pf32bit && !PalPanel->TrueColorMode;
  pbOpA->setVisible(bars);
  pbOpB->setVisible(bars);
  pnPaletteResize();
}

// ---- Palette panel events ----

void TfmIcon::PalPanelMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y) {
  // Ignores presses between a double click and the release that ends it; PalPanelDblClick sets the
  // flag and PalPanelMouseUp clears it.
  if (PalPanel->DoubleClicked) return;
  // Every button other than the left one edits colour B.
  const bool isA = button == Qt::LeftButton;
  if (PalPanel->IsTrueColor()) {
    PalPanel->SetCurrentColor(isA ? box->GetColorA32() : box->GetColorB32());
    uint32_t color = 0;
    if (!PalPanel->PickColor(x, y, color, true, buttons)) return;
    // An alpha of 0 cannot be used below 32 bits. The pick is dropped and the panel's selection
    // returns to the colour still in use.
    if (!Is32(box) && (color >> 24) == 0) {
      PalPanel->SelectColor(static_cast<uint32_t>(isA ? box->ColorA : box->ColorB));
      return;
    }
    if (isA)
      box->SetColorA32(color, true);
    else
      box->SetColorB32(color, true);
  } else {
    const int index = PalPanel->EntryAt(x, y);
    // Only -1 means no cell. The transparent and inverted cells have the indexes -2 and -3 and go
    // on to be chosen like any other.
    if (index == -1) return;
    PalPanel->SetSelectedIndex(index);
    const auto color = static_cast<int32_t>(PalPanel->GetEntryColor(index));
    if (isA)
      box->SetColorA(color);
    else
      box->SetColorB(color);
  }
}

void TfmIcon::PalPanelMouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (!PalPanel->IsTrueColor()) {
    const int index = PalPanel->EntryAt(x, y);
    if (index == -1) {
      SetStatus(1, "");
      return;
    }
    const uint32_t c = PalPanel->GetEntryColor(index);
    // Palette entries carry no alpha, so ordinary ones are made opaque for the text: 0x0000FF
    // becomes 0xFF0000FF. Pseudo colours are passed as 0, and the flag tells inverted from
    // transparent.
    const bool pseudo = c == PalTransparentColor || c == PalInvertedColor;
    SetStatus(1, ColorToText(pseudo ? 0 : (c | 0xFF000000u), c == PalInvertedColor,
                             Cfg().ColorFormatType));
    return;
  }
  uint32_t color = 0;
  const bool picked = PalPanel->PickColor(x, y, color, false, buttons);
  // Below 32 bits, white with alpha 0 denotes the inverted colour.
  SetStatus(1, picked ? ColorToText(color, !Is32(box) && color == 0x00FFFFFF,
                                    Cfg().ColorFormatType)
                      : std::string());
  // Plain hovering changes no colour; it only lets the canvas carry out a repaint still pending
  // from a drag.
  if (!(buttons & (Qt::LeftButton | Qt::RightButton))) {
    box->FlushInvalidate();
    return;
  }
  if (!picked) return;
  // While dragging, the colour is set with false where a press passes true; PalPanelMouseUp calls
  // FlushInvalidate when the button is released.
  if (buttons & Qt::LeftButton)
    box->SetColorA32(color, false);
  else
    box->SetColorB32(color, false);
}

void TfmIcon::PalPanelMouseUp() {
  PalPanel->DoubleClicked = false;
  box->FlushInvalidate();
}

// ---- Opacity and colour text ----

void TfmIcon::SetOpacity(bool colorA, int value) {
  value = std::clamp(value, 0, 255);
  const int32_t color = colorA ? box->ColorA : box->ColorB;
  // A pseudo colour has no RGB part to make opaque, so it turns black before the alpha is applied.
  // With value 0 it is left alone.
  if (value > 0 && IsPseudoColor(color)) {
    if (colorA)
      box->SetColorA(0);
    else
      box->SetColorB(0);
  }
  if (colorA)
    box->SetAlphaA(static_cast<uint8_t>(value));
  else
    box->SetAlphaB(static_cast<uint8_t>(value));
  QWidget* bar = colorA ? pbOpA : pbOpB;
  // The percentage is rounded down by integer division: the 50% menu item sets 127, and 127 * 100
  // / 255 gives 49.
  bar->setToolTip(QString("%1: %2 (%3%)")
                      .arg(colorA ? "Foreground opacity" : "Background opacity")
                      .arg(value)
                      .arg(value * 100 / 255));
  LastAlphaA = box->AlphaA;
  LastAlphaB = box->AlphaB;
}

void TfmIcon::AskOpacity(bool) { DialogNotAvailable(this, "Opacity"); }

void TfmIcon::CopyColorValue(bool colorA) {
  uint32_t value = 0;
  bool inverted = false;
  if (colorA)
    box->GetColorA(value, inverted);
  else
    box->GetColorB(value, inverted);
  Clipboard().SetAsText(ColorToText(value, inverted, Cfg().ColorFormatType));
}

bool TfmIcon::PasteColorValue(bool colorA) {
  std::string text = Clipboard().AsText();
  // Limits how much of a large clipboard text is looked at. Text still 24 characters long after
  // trimming is refused, so a 30-letter word fails while a short value followed by many blanks
  // passes.
  if (text.size() > 24) text.resize(24);
  text = Trim(text);
  if (text.empty() || text.size() >= 24) return false;
  uint32_t value = 0;
  bool inverted = false;
  // Parsing finishes before any colour is touched, so both a false result and an exception leave
  // the canvas unchanged.
  try {
    if (!ParseColorText(text, value, inverted)) return false;
  } catch (const std::exception&) {
    return false;
  }
  int32_t color = static_cast<int32_t>(value & 0xFFFFFF);
  // Only a value with alpha 0 as well counts as transparent; opaque black arrives as 0xFF000000
  // and stays black. The inverted flag is tested last and overrides both.
  if (value == 0) color = ColorTransparent;
  if (inverted) color = ColorInverted;
  if (colorA)
    box->SetColorA(color);
  else
    box->SetColorB(color);
  // The top byte is the alpha: 0x80FF0000 gives colour 0xFF0000 with alpha 128. A value of 0 is
  // skipped since it already chose the transparent colour.
  if (Is32(box) && value != 0) {
    if (colorA)
      box->SetAlphaA(static_cast<uint8_t>(value >> 24));
    else
      box->SetAlphaB(static_cast<uint8_t>(value >> 24));
  }
  return true;
}

// ---- Status bar ----

void TfmIcon::boxMouseMove(Qt::MouseButtons buttons, int x, int y) {
  if (!fmMain || !fmMain->sBar) return;
  const bool is32 = Is32(box);
  std::string text;
  // While a button is held the text names the colour being drawn with, A if the left button is
  // among them; otherwise it names the pixel under the mouse.
  if (buttons & (Qt::LeftButton | Qt::RightButton)) {
    const bool left = buttons & Qt::LeftButton;
    const int32_t c = left ? box->ColorA : box->ColorB;
    const int alpha = left ? box->AlphaA : box->AlphaB;
    text = is32 ? ColorAlphaToIdentOrHex(static_cast<TColor>(c), alpha)
                : ColorToIdentOrHex(static_cast<TColor>(c));
  } else {
    uint32_t pixel = 0;
    bool inverted = false;
    if (box->GetPixelAt(x, y, pixel, inverted))
      text = ColorToText(pixel, inverted, Cfg().ColorFormatType);
  }
  SetStatus(1, text);
  std::string position, size;
  box->GetPositionText(position);
  box->GetSizeText(size);
  const std::string p2 = fmMain->StatusPadding + position, p3 = fmMain->StatusPadding + size;
  // Compared before the new texts are stored, so the icons are repainted only when the position or
  // size text really differs.
  const bool changed = fmMain->sBar->Texts[2] != p2 || fmMain->sBar->Texts[3] != p3;
  SetStatus(2, p2);
  SetStatus(3, p3);
  if (changed) fmMain->PaintStatusBarIcons();
}

void TfmIcon::boxMouseDown() { SetStatus(1, ""); }

void TfmIcon::PalPanelDblClick() {
  PalPanel->DoubleClicked = true;
  // The event brings no position, so the cell is found from the last mouse position the panel
  // recorded.
  const int index = PalPanel->EntryAt(PalPanel->LastX, PalPanel->LastY);
  // The fixed cells, the pseudo cells and a miss have no editable palette entry; they are handled
  // like the true-colour panel, with the alpha bar leading to the opacity question.
  if (PalPanel->IsTrueColor() || index < 0 || index < PalPanel->FixedCount) {
    const TRect& a = PalPanel->AlphaBarRect;
    const bool onAlpha = PalPanel->LastX >= a.Left && PalPanel->LastX < a.Right &&
                         PalPanel->LastY >= a.Top && PalPanel->LastY < a.Bottom;
    if (onAlpha)
      AskOpacity(true);
    else
      DialogNotAvailable(this, "Color Picker");
    return;
  }
  // An icon needs one black and one white entry.
  const auto color = static_cast<int32_t>(PalPanel->GetEntryColor(index) & 0xFFFFFF);
  if (color == 0 || color == 0xFFFFFF) {
    // Counts equal entries, so with two blacks either one may still be edited, and only the last
    // black or white is protected.
    int same = 0;
    for (int i = 0; i < PalPanel->Colors.Count(); ++i)
      if (PalPanel->Colors.Get(i) == color) ++same;
    if (same == 1) {
      MessageBoxes().Show(this,
                          Format("This is the last %s entry in the color palette. An icon "
                                 "requires at least one entry of this color. Please select "
                                 "another entry to edit",
                                 color == 0 ? "Black" : "White"),
                          Msg(sInformation), TMsgIcon::Information, mbOK);
      return;
    }
  }
  DialogNotAvailable(this, "Color Picker");
}

void TfmIcon::PalPanelChanged() {
  TBitmap* image = box->GetImage();
  if (!image) return;
  const int bits = image->BitsPerPixel();
  // Up to 8 bits the palette belongs to the image, so this is a real edit: the undo step must be
  // saved before the entries are overwritten, and the canvas and preview are refreshed afterwards.
  if (bits <= 8) {
    box->SaveUndo("Palette");
    std::vector<TColor> colors;
    for (int i = 0; i < PalPanel->Colors.Count(); ++i)
      colors.push_back(static_cast<TColor>(PalPanel->Colors.Get(i)));
    bmpSetPaletteEntries(*image, colors.data(), static_cast<int>(colors.size()));
    box->ResetView();
    box->ImageChanged();
    RenderPreview();
    return;
  }
  // For a deep image only the remembered list is updated and the pixels stay as they are. A bitmap
  // without an entry stores nothing here; SyncPalette is what creates one.
  for (size_t i = 0; i < PaletteImages.size(); ++i)
    if (PaletteImages[i] == image) PaletteLists[i]->Assign(&PalPanel->Colors);
}
