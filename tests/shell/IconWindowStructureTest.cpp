// The image window's structure driven through the real window: the owner-drawn list and its
// sizes, the layer view, the preview pane, the pop-up menus, dragging images between windows'
// tabs and pasting as a new document.
#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <gtest/gtest.h>

#include "canvas/icobox.h"
#include "document/AdvancedIcon.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "raster/BitmapAccess.h"
#include "shell/AppUtils.h"
#include "shell/uIcon.h"
#include "tests/shell/ShellTestSupport.h"

namespace {

struct TImageSpec {
  int Width, Height;
  TPixelFormat Format;
  uint32_t Argb;  // 32-bit: the pixel; other depths: 0x00RRGGBB, opaque
};

class IconWindowStructure : public ShellFixture {
protected:
  void SetUp() override {
    ShellFixture::SetUp();
    RegisterIconWindow();
    main = std::make_unique<TfmMain>();
    main->resize(1000, 800);
    main->show();
  }
  void TearDown() override {
    main.reset();
    ShellFixture::TearDown();
  }
  // A shown document with one image per entry.
  TfmIcon* MakeDocument(const std::vector<TImageSpec>& images) {
    auto* doc = new TfmIcon();
    doc->MakeUniqueCaption();
    for (const TImageSpec& s : images) {
      TBitmap b(s.Width, s.Height, s.Format);
      if (s.Format == pf32bit) {
        bmpFill32(b, s.Argb);
      } else {
        const uint32_t c = s.Argb;
        bmpFill(b, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
      }
      doc->Project->AddFromBitmap(&b, nullptr, 0);
    }
    doc->ShowDocument();
    QCoreApplication::processEvents();
    return doc;
  }
  static QColor ListPixel(TfmIcon& doc, int row, int x, int yFromMiddle) {
    const QRect r = doc.lbIcon->visualItemRect(doc.lbIcon->item(row));
    const QImage shot = doc.lbIcon->viewport()->grab().toImage();
    return shot.pixelColor(r.left() + x, r.center().y() + yFromMiddle);
  }
  // Sends a drag of the list's format over the tab of a document and drops it there.
  void DropOnTab(TfmChildAbstract* doc) {
    QTabBar* tabs = main->pc;
    const QPoint at = tabs->tabRect(main->FindDocumentTab(doc)).center();
    QMimeData data;
    data.setData("application/x-morvell-list-image", "0");
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tabs, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tabs, &drop);
  }
  static uint32_t PixelOf(const TSubIcon& image, int x, int y) {
    TBitmap b;
    image.GetBitmaps(nullptr, &b, nullptr, 0);
    return b.PixelColor(x, y);
  }

  std::unique_ptr<TfmMain> main;
};

TEST_F(IconWindowStructure, ListItemsAreSizedAndDrawnFromTheirPictures) {
  struct Case {
    std::vector<TImageSpec> Images;
    int Limit;
    std::vector<int> Heights;
  };
  const Case cases[] = {
      {{{16, 16, pf24bit, 0xFF0000}}, 38, {36}},
      {{{40, 40, pf24bit, 0xFF0000}, {16, 16, pf32bit, 0xFFFF0000}}, 46, {44, 36}},
      {{{200, 200, pf24bit, 0xFF0000}, {64, 48, pf24bit, 0xFF0000}}, 102, {102, 52}},
  };
  for (const Case& c : cases) {
    TfmIcon* doc = MakeDocument(c.Images);
    SCOPED_TRACE(c.Limit);
    EXPECT_EQ(doc->ListItemLimit, c.Limit);
    EXPECT_EQ(doc->ListItemWidth, c.Limit);
    ASSERT_EQ(doc->lbIcon->count(), static_cast<int>(c.Heights.size()));
    for (int row = 0; row < doc->lbIcon->count(); ++row) {
      EXPECT_EQ(doc->lbIcon->visualItemRect(doc->lbIcon->item(row)).height(), c.Heights[row]);
      // The picture box holds the red image, centred on the item's middle.
      const QColor p = ListPixel(*doc, row, (c.Limit - 6) / 2 + 1, 0);
      EXPECT_EQ(p, QColor(255, 0, 0)) << "row " << row;
    }
    doc->SetModified(false);
    doc->CloseDocument();
  }
}

TEST_F(IconWindowStructure, TheLayerViewListsLayersAndReturnsToTheImageAndItsDepth) {
  TfmIcon* doc = MakeDocument({{16, 16, pf24bit, 0x00FF00}, {24, 24, pf32bit, 0xFF0000FF}});
  doc->lbIcon->setCurrentRow(0);
  TSubIcon* first = doc->Project->Icon->Images.Get(0);
  ASSERT_EQ(doc->CurrentImage, first);

  doc->SetLayerMode(true);
  EXPECT_TRUE(doc->LayerMode);
  EXPECT_EQ(doc->LayerReturnIndex, 0);
  ASSERT_NE(doc->box->Layers, nullptr);
  EXPECT_EQ(doc->lbIcon->count(), doc->box->Layers->Count());
  EXPECT_EQ(doc->lbIcon->count(), 1);
  // The layer item shows the layer's green picture.
  EXPECT_EQ(ListPixel(*doc, 0, (doc->ListItemWidth - 6) / 2 + 1, 0), QColor(0, 255, 0));
  // The preview shows the flattened layers.
  EXPECT_EQ(doc->PreviewBitmap->PixelColor(3, 3), 0x00FF00u);
  // A click on the layer list binds no image.
  doc->lbIcon->setCurrentRow(0);
  EXPECT_EQ(doc->CurrentImage, first);
  // A click on the layer's visibility box hides it, a second one shows it again.
  const QRect item = doc->lbIcon->visualItemRect(doc->lbIcon->item(0));
  const QPoint box(item.left() + doc->ListItemWidth + 9, item.center().y() + 9);
  for (bool hidden : {true, false}) {
    QMouseEvent press(QEvent::MouseButtonPress, box, doc->lbIcon->viewport()->mapToGlobal(box),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(doc->lbIcon->viewport(), &press);
    EXPECT_EQ(doc->box->Layers->GetLayer(0)->Hidden, hidden);
    EXPECT_EQ(doc->PreviewBitmap->PixelColor(3, 3), hidden ? ColorToRGB(Cfg().Preview) : 0x00FF00u);
  }

  // An edit on the layer, then back: the image is 24-bit again and holds the edit.
  doc->box->Negative(true, true, true);
  doc->SetLayerMode(false);
  EXPECT_FALSE(doc->LayerMode);
  EXPECT_EQ(doc->LayerReturnIndex, -1);
  EXPECT_EQ(doc->box->Layers, nullptr);
  EXPECT_EQ(doc->lbIcon->count(), 2);
  EXPECT_EQ(doc->CurrentImage, first);
  EXPECT_EQ(doc->lbIcon->currentRow(), 0);
  EXPECT_EQ(first->GetBitsPerPixel(), 24);
  EXPECT_EQ(PixelOf(*first, 5, 5), 0xFF00FFu);
  EXPECT_TRUE(doc->IsModified());

  // Closing in the layer view leaves it first.
  doc->SetLayerMode(true);
  boxes.Answer = idNo;
  Cfg().ConfirmLostLayerInfo = false;
  EXPECT_TRUE(doc->CloseQuery());
  EXPECT_FALSE(doc->LayerMode);
}

TEST_F(IconWindowStructure, ThePreviewShowsTheImageOverItsBackgroundAtItsOwnSize) {
  Cfg().Preview = 0x0000FF;  // red background, no pattern
  Cfg().PreviewBGStyle = 0;
  TfmIcon* doc = MakeDocument({{8, 8, pf32bit, 0x00000000}, {8, 8, pf32bit, 0xFF00FF00},
                               {300, 300, pf24bit, 0x0000FF}});
  struct Case {
    int Row;
    uint32_t Pixel;  // 0x00BBGGRR
  } cases[] = {{0, 0x0000FF}, {1, 0x00FF00}, {2, 0xFF0000}};
  for (const Case& c : cases) {
    doc->lbIcon->setCurrentRow(c.Row);
    EXPECT_EQ(doc->PreviewBitmap->PixelColor(1, 1), c.Pixel) << "row " << c.Row;
  }
  // The large image is cut to the pane less its margins, and the picture control fits it.
  const int pw = doc->pnPreView->width() - 4, ph = doc->pnPreView->height() - 4;
  EXPECT_EQ(doc->PreviewBitmap->Width(), std::min(300, pw));
  EXPECT_EQ(doc->PreviewBitmap->Height(), std::min(300, ph));
  EXPECT_EQ(doc->impreview->size(), QSize(doc->PreviewBitmap->Width(), doc->PreviewBitmap->Height()));
  EXPECT_EQ(doc->box->PreviewBitmap, doc->PreviewBitmap.get());

  // "Hide Preview Pane" runs the main window's toggle: the pane goes and the canvas unbinds.
  doc->pmPreviewArea->findChild<QAction*>("mnHidePreviewPane")->trigger();
  EXPECT_TRUE(doc->pnPreView->isHidden());
  EXPECT_EQ(doc->box->PreviewBitmap, nullptr);
  main->Action("mnViewPreviewArea")->trigger();
  EXPECT_FALSE(doc->pnPreView->isHidden());
  EXPECT_EQ(doc->box->PreviewBitmap, doc->PreviewBitmap.get());
}

// The bytes of a list item for row of project, drawn as the list draws it.
std::string ListItemBytes(TIconProject& project, int row) {
  TBitmap target(200, 60, pf24bit);
  target.Canvas()->Brush.Color = 0xFFFFFF;
  target.Canvas()->FillRect(TRect{0, 0, 200, 60});
  DrawImageListItem(project, row, TListItemState{}, true, 0, 0xC0C0C0, 0xFFFFFF, 12, 64, nullptr,
                    *target.Canvas(), TRect{0, 0, 200, 60});
  std::string out;
  for (int y = 0; y < target.Height(); ++y)
    out.append(reinterpret_cast<const char*>(target.ScanLine(y)), target.Width() * 3);
  return out;
}

// The same item drawn from a copy of the image, which no earlier drawing has seen.
std::string FreshListItemBytes(const TSubIcon& image) {
  TIconProject fresh;
  fresh.AddImage(TSubIcon::CreateCopy(image));
  return ListItemBytes(fresh, 0);
}

TEST_F(IconWindowStructure, TheListAndThePreviewShowTheCurrentPixelsAfterEachChange) {
  Cfg().Preview = 0xFFFFFF;
  Cfg().PreviewBGStyle = 0;
  TfmIcon* doc = MakeDocument({{200, 200, pf24bit, 0xFF0000}, {200, 200, pf24bit, 0x00FF00}});
  TIconProject& project = *doc->Project;
  const auto image = [&](int row) -> const TSubIcon& { return *project.Icon->Images.Get(row); };
  const std::string red = ListItemBytes(project, 0);
  EXPECT_EQ(red, FreshListItemBytes(image(0)));
  EXPECT_EQ(ListItemBytes(project, 0), red);  // drawn again from what was kept
  EXPECT_EQ(doc->PreviewBitmap->PixelColor(1, 1), 0x0000FFu);

  doc->box->Negative(true, true, true);
  const std::string edited = ListItemBytes(project, 0);
  EXPECT_NE(edited, red);
  EXPECT_EQ(edited, FreshListItemBytes(image(0)));
  EXPECT_EQ(doc->PreviewBitmap->PixelColor(1, 1), 0xFFFF00u);

  doc->Undo();
  EXPECT_EQ(ListItemBytes(project, 0), red);
  EXPECT_EQ(doc->PreviewBitmap->PixelColor(1, 1), 0x0000FFu);

  doc->lbIcon->setCurrentRow(1);
  EXPECT_EQ(doc->PreviewBitmap->PixelColor(1, 1), 0x00FF00u);
  EXPECT_EQ(ListItemBytes(project, 1), FreshListItemBytes(image(1)));

  // A deleted image's place (and perhaps its memory) goes to other pictures.
  project.DeleteImage(0);
  TBitmap blue(200, 200, pf24bit);
  bmpFill(blue, 0xFF0000);
  project.AddFromBitmap(&blue, nullptr, 0);
  doc->RefreshImageList(1);
  EXPECT_EQ(ListItemBytes(project, 0), FreshListItemBytes(image(0)));
  EXPECT_NE(ListItemBytes(project, 0), red);
  EXPECT_EQ(ListItemBytes(project, 1), FreshListItemBytes(image(1)));
  EXPECT_EQ(doc->PreviewBitmap->PixelColor(1, 1), 0xFF0000u);
}

TEST_F(IconWindowStructure, ThePreviewPaneKeepsItsHeightRules) {
  TfmIcon* doc = MakeDocument({{100, 90, pf24bit, 0xFF0000}, {16, 16, pf24bit, 0xFF0000}});
  const int column = doc->pnRight->height();
  ASSERT_GT(column, 324 + 70);
  doc->SetPreviewHeight(10);
  EXPECT_EQ(doc->PreviewHeight(), 70);
  doc->SetPreviewHeight(2000);
  EXPECT_GT(doc->PreviewHeight(), 70);
  EXPECT_GE(column - doc->PreviewHeight(), 324);
  // Fit to the best image: its larger side + 4.
  doc->pmPreviewArea->findChild<QAction*>("mnFitToIconSize")->trigger();
  EXPECT_EQ(doc->PreviewHeight(), 104);
  EXPECT_EQ(Cfg().PreviewAreaHeight, 104);
  EXPECT_TRUE(boxes.Shown.empty());
  // A window too low for the pane's minimum says so.
  main->resize(800, 380);
  QCoreApplication::processEvents();
  doc->FitPreviewToIconSize();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0].Text, "Can not set preview area height. Try to enlarge window.");
}

TEST_F(IconWindowStructure, TheCanvasMenuFollowsTheBoundImageAndTheFrame) {
  TfmIcon* doc = MakeDocument({{16, 16, pf24bit, 0xFF0000}});
  auto enabled = [&](const char* name) {
    QAction* a = doc->pmBox->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a && a->isEnabled();
  };
  const char* always[] = {"aEditPaste", "aEditErase", "aEditSelectAll", "aRotate90",
                          "aRotate270", "aRotate180", "aFlipH", "aFlipV"};
  doc->pmBoxPopup();
  for (const char* name : always) EXPECT_TRUE(enabled(name)) << name;
  EXPECT_FALSE(enabled("aEditCut"));
  EXPECT_FALSE(enabled("aEditCopy"));
  // The menu's Select All runs the main window's command on this canvas.
  main->IdleUpdate();
  doc->pmBox->findChild<QAction*>("aEditSelectAll")->trigger();
  ASSERT_TRUE(doc->box->Frame.Active);
  doc->pmBoxPopup();
  EXPECT_TRUE(enabled("aEditCut"));
  EXPECT_TRUE(enabled("aEditCopy"));

  TfmIcon* empty = MakeDocument({});
  empty->pmBoxPopup();
  for (QAction* a : empty->pmBox->findChildren<QAction*>())
    if (!a->objectName().isEmpty()) {
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
}

TEST_F(IconWindowStructure, AListItemDroppedOnAnotherTabCopiesItsImageThere) {
  TfmIcon* source = MakeDocument({{16, 16, pf24bit, 0xFF0000}, {20, 20, pf24bit, 0x00FF00}});
  TfmIcon* target = MakeDocument({{32, 32, pf24bit, 0x0000FF}});
  target->SetModified(false);
  source->ShowDocument();
  source->lbIcon->setCurrentRow(1);

  // A drop on the window's own tab does nothing.
  source->ListDragStarted();
  DropOnTab(source);
  EXPECT_EQ(source->Project->Icon->Images.Count(), 2);

  // The source window closes during the drag: the image is still dropped whole.
  ASSERT_NE(DraggedImage, nullptr);
  EXPECT_EQ(DraggedImageName, source->GetCaption());
  source->SetModified(false);
  ASSERT_TRUE(source->CloseDocument());
  delete source;
  DropOnTab(target);
  ASSERT_EQ(target->Project->Icon->Images.Count(), 2);
  const TSubIcon& copy = *target->Project->Icon->Images.Get(1);
  EXPECT_EQ(copy.GetWidth(), 20);
  EXPECT_EQ(PixelOf(copy, 3, 3), 0x00FF00u);
  EXPECT_EQ(target->Project->LayerListCount(), 2);
  EXPECT_EQ(target->lbIcon->count(), 2);
  EXPECT_EQ(target->lbIcon->currentRow(), 1);
  EXPECT_TRUE(target->IsModified());
  EXPECT_EQ(DraggedImage, nullptr);
  // Nothing is dragged any more: a second drop adds nothing.
  DropOnTab(target);
  EXPECT_EQ(target->Project->Icon->Images.Count(), 2);
}

TEST_F(IconWindowStructure, ADropOnTheListMovesTheItemWithinItsBounds) {
  struct Case {
    int From, To;
    std::vector<int> Widths;
  } cases[] = {
      {0, 99, {17, 18, 16}}, {2, -5, {18, 16, 17}}, {1, 1, {16, 17, 18}},
  };
  for (const Case& c : cases) {
    TfmIcon* doc = MakeDocument({{16, 16, pf24bit, 0}, {17, 17, pf24bit, 0}, {18, 18, pf24bit, 0}});
    doc->SetModified(false);
    doc->ListDropped(c.From, c.To);
    std::vector<int> widths;
    for (int i = 0; i < 3; ++i) widths.push_back(doc->Project->Icon->Images.Get(i)->GetWidth());
    EXPECT_EQ(widths, c.Widths) << c.From << " -> " << c.To;
    EXPECT_EQ(doc->IsModified(), c.From != c.To);
    doc->SetModified(false);
    doc->CloseDocument();
  }
}

TEST_F(IconWindowStructure, PasteWithoutADocumentMakesANewOneFromTheClipboard) {
  TfmIcon* source = MakeDocument({{12, 10, pf24bit, 0x0000FF}});
  source->SelectAll();
  source->CopyToClipboard();
  source->SetModified(false);
  ASSERT_TRUE(source->CloseDocument());
  delete source;
  ASSERT_EQ(main->CurrentDocument, nullptr);
  main->IdleUpdate();
  ASSERT_TRUE(main->Action("aEditPaste")->isEnabled());
  main->Action("aEditPaste")->trigger();
  auto* doc = dynamic_cast<TfmIcon*>(main->CurrentDocument);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetCaption(), "New Image");
  EXPECT_TRUE(doc->FileName.empty());
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(doc->Project->Icon->Images.Count(), 1);
  EXPECT_EQ(doc->CurrentImage, doc->Project->Icon->Images.Get(0));
  EXPECT_EQ(doc->CurrentImage->GetWidth(), 12);
  EXPECT_EQ(PixelOf(*doc->CurrentImage, 2, 2), 0xFF0000u);
}

}  // namespace
