/*
 * Builds the main window and keeps its commands, menus, document tabs and status bar in step with
 * the current document. Actions are created first, because menus, toolbar and tool table look them
 * up by name. Settings and toolbar images are loaded on the first show. A tab change runs through
 * pcChange, which shows the chosen document and hides the rest, while SetActiveDocument updates
 * the shared current-document pointers. Input, focus changes and commands restart a zero-delay
 * timer, whose idle pass recomputes the commands' state. Closing asks the documents first and
 * writes the settings only if none refuses.
 */
#include "shell/Main.h"

#include "canvas/icobox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <ranges>

#include "base/Paths.h"
#include "base/qregistry.h"
#include "canvas/ImageButton.h"
#include "document/ImageStrips.h"
#include "platform/Graphics.h"
#include "platform/IniFiles.h"
#include "platform/ImageList.h"
#include "platform/Screen.h"
#include "platform/System.h"
#include "raster/BitmapAccess.h"
#include "shell/AppUtils.h"
#include "shell/ButtonImages.h"
#include "shell/dmu.h"
#include "shell/Childwin.h"
#include "shell/Config.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/StatusPanels.h"
#include "shell/commands/ActionTable.h"
#include "shell/confirm.h"
#include "shell/qmenureop.h"
#include "shell/uiconorani.h"
#include "shell/uprint.h"

extern const unsigned char BuiltInButtonsPng[];
extern const size_t BuiltInButtonsPngSize;

TfmMain* fmMain = nullptr;
// SetActiveDocument gives CurrentIcon the same pointer as CurrentIconOrAni, so both are null when
// there is no document or when it is of another kind.
TfmIconOrAni* CurrentIconOrAni = nullptr;
TfmChildAbstract* CurrentIcon = nullptr;
// Doubles as the sign that the shared objects exist: SharedGlobalsExist tests only this pointer,
// so it has to be created and freed together with the two grid patterns.
TReopenFileHolder* RecentFiles = nullptr;
TBitmap* SharedGridPatternV = nullptr;
TBitmap* SharedGridPatternH = nullptr;
std::string CirclesFilePath;
std::vector<std::string> StartArguments;
TColor LastColorA = 0x1FFFFFFF, LastColorB = 0x1FFFFFFF;
int LastAlphaA = 255, LastAlphaB = 255;

namespace {

constexpr const char* ProductName = "Tessaly";
constexpr const char* MakerName = "Quorvane";
constexpr const char* Version = "2.33";

bool windowsXP = false;

// Splits a hint at its first bar: "Close|Closes the file" gives the tooltip "Close" and the status
// tip "Closes the file". Without a bar, substr(0, npos) returns the whole text, so both tips are
// the same.
void SplitHint(QAction* a, const std::string& hint) {
  const size_t bar = hint.find('|');
  a->setToolTip(QString::fromStdString(hint.substr(0, bar)));
  a->setStatusTip(QString::fromStdString(bar == std::string::npos ? hint : hint.substr(bar + 1)));
}

// Marks the idle pass on the events after which the commands' state may differ.
class TIdleTrigger : public QObject {
public:
  explicit TIdleTrigger(TfmMain* main) : QObject(main), main_(main) { setObjectName("idleTrigger"); }

protected:
  // Installed on the application, so it sees events before their target handles them. The
  // zero-delay timer fires only after control is back in the event loop, so the idle pass finds
  // the finished result. The event itself is passed on.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Drop:
      case QEvent::WindowActivate:
        main_->MarkForUpdate();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  TfmMain* main_;
};

}  // namespace

void MarkMainForUpdate() {
  if (!fmMain) return;
  // The flag makes the next idle pass repaint the status bar icons as well; a plain MarkForUpdate
  // does not ask for that.
  fmMain->UpdatePending = true;
  fmMain->MarkForUpdate();
}

void TfmMain::MarkForUpdate() {
  // Starting a running timer restarts it, so many marks in one burst of events lead to a single
  // idle pass. The destructor clears the pointer, which turns late marks into no-ops.
  if (idleTimer_) idleTimer_->start();
}

void ReadSystemMetrics() {
  if (ScreenBitsPerPixel == 0) ScreenBitsPerPixel = Screen().BitsPerPixel();
  windowsXP = IsWindowsXP();
}

bool SharedGlobalsExist() { return RecentFiles != nullptr; }

void CreateSharedGlobals() {
  ReadSystemMetrics();
  // The metrics above are read on every call, but the objects are made once; a second call must
  // not replace RecentFiles or the patterns, since the old ones would leak.
  if (SharedGlobalsExist()) return;
  RecentFiles = new TReopenFileHolder;
  const TPixelFormat format =
      ScreenBitsPerPixel == 32 ? pf32bit : ScreenBitsPerPixel == 24 ? pf24bit : pf4bit;
  const TRect screen = Screen().Bounds();
  // V is one pixel wide and as high as the screen, H as wide as the screen and one pixel high.
  // std::max keeps both at least one pixel in size if the screen reports no extent.
  SharedGridPatternV = new TBitmap;
  SharedGridPatternV->SetPixelFormat(format);
  bmpMakeChecker(*SharedGridPatternV, 1, std::max(1, screen.Bottom - screen.Top), 0x808080,
                 0xC0C0C0);
  SharedGridPatternH = new TBitmap;
  SharedGridPatternH->SetPixelFormat(format);
  bmpMakeChecker(*SharedGridPatternH, std::max(1, screen.Right - screen.Left), 1, 0x808080,
                 0xC0C0C0);
  CirclesFilePath = GetProgramFolder() + "data/circles.shp";
}

void FreeSharedGlobals() {
  if (!SharedGlobalsExist()) return;
  delete RecentFiles;
  RecentFiles = nullptr;
  delete SharedGridPatternV;
  SharedGridPatternV = nullptr;
  delete SharedGridPatternH;
  SharedGridPatternH = nullptr;
}

TfmMain::TfmMain() {
  fmMain = this;
  setObjectName("fmMain");
  QApplication::setApplicationDisplayName("");
  QApplication::setApplicationName(QString("%1 %2").arg(ProductName, Version));
  CreateSharedGlobals();
  setWindowTitle(ProductName);
  resize(672, 600);
  setMinimumSize(320, 220);
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  // Both lists start empty and are filled by LoadToolbarImages at first activation. They have to
  // exist before BuildToolbar, which hands the il pointer to each button. Later reloads refill the
  // same objects, so this pointer stays valid.
  il = std::make_unique<TImageList>(ButtonImages::CellSize, ButtonImages::CellSize);
  ild = std::make_unique<TImageList>(ButtonImages::CellSize, ButtonImages::CellSize);

  // BuildActions comes first: the menu, toolbar and tool table builders fetch actions by name from
  // actions_ and would otherwise get null.
  BuildActions();
  BuildMenus();
  for (QMenu* menu : {mnFile, mnEdit, mnTools, mnEffects, mnView, mnHelp}) HookMenuRefresh(menu);
  BuildToolbar();
  BuildDocumentsBar();
  sBar = new TStatusPanels(this);
  sBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sBar, &QWidget::customContextMenuRequested,
          [this](const QPoint& p) {
            // pmsb has no pending entry of its own. The fill stored under pmpc builds both
            // pop-ups, so it has to run before pmsb opens.
            EnsureMenu(pmpc);
            pmsb->popup(sBar->mapToGlobal(p));
          });
  sBar->OnDrawIcons = [this](QPainter& p) {
    if (!CurrentCanvas) return;
    const int y = (sBar->height() - il->Height()) / 2;
    const std::pair<int, int> icons[] = {{ButtonImages::Position, sBar->PanelLeft(2) + 2},
                                         {ButtonImages::Size, sBar->PanelLeft(3) + 2},
                                         {ButtonImages::Zoom, sBar->PanelLeft(4) + 2}};
    for (const auto& [index, x] : icons)
      if (const TBitmap* image = il->Image(index)) p.drawImage(x, y, BitmapToQImage(*image));
  };
  // sBar is a plain widget at the bottom of the central layout, so QMainWindow gets no status bar
  // of its own; status tips reach sBar through event().
  setStatusBar(nullptr);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnWin);
  host = new QWidget(central);
  host->setObjectName("host");
  host->setAutoFillBackground(true);
  QPalette pal = host->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
  host->setPalette(pal);
  // AddDocumentTab casts this layout to QGridLayout with static_cast, so the type must not change
  // without changing it there.
  new QGridLayout(host);
  host->layout()->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(host, 1);
  layout->addWidget(sBar);
  setCentralWidget(central);

  setAcceptDrops(true);
  BuildToolActionTable();
  if (QAction* a = Action("aHelpHomePage")) a->setText(QString("%1 &Home page").arg(MakerName));
  if (QAction* a = Action("mnProgramHomePage")) a->setText(QString("%1 &Home Page").arg(ProductName));

  // The idle pass runs once after each change: input, focus, activation, the clipboard, and
  // the commands and document switches that mark it.
  idleTimer_ = new QTimer(this);
  idleTimer_->setSingleShot(true);
  idleTimer_->setInterval(0);
  connect(idleTimer_, &QTimer::timeout, this, &TfmMain::IdleUpdate);
  QApplication::instance()->installEventFilter(new TIdleTrigger(this));
  connect(qApp, &QApplication::focusChanged, this, &TfmMain::MarkForUpdate);
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfmMain::MarkForUpdate);
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
    if (window && window == windowHandle()) ActiveFormChanged();
  });
  new Tdm(this);  // the shared dialogs, freed with the window
  IdleUpdate();
}

TfmMain::~TfmMain() {
  // Tells RemoveDocumentTab not to activate a neighbouring document while the documents are
  // deleted one after another.
  closing_ = true;
  // No idle pass once the window goes.
  delete findChild<QObject*>("idleTrigger", Qt::FindDirectChildrenOnly);
  // Cut before the documents go, since deleting them can move the focus and would otherwise start
  // work on a window that is half destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(QGuiApplication::clipboard(), nullptr, this, nullptr);
  delete idleTimer_;
  idleTimer_ = nullptr;
  // Loops over a copy, so the deletion of a document may change the original list without
  // upsetting the iteration. FreeSharedGlobals comes later, so the recent files and grid patterns
  // still exist while the documents go.
  for (TfmChildAbstract* doc : std::vector<TfmChildAbstract*>(TfmChildAbstract::Documents()))
    delete doc;
  setAcceptDrops(false);
  FreeSharedGlobals();
  if (fmMain == this) fmMain = nullptr;
  CurrentIconOrAni = nullptr;
  CurrentIcon = nullptr;
}

QAction* TfmMain::Action(const std::string& name) const {
  // An unknown name gives null. Many callers in the class use the result without a test, so a
  // command renamed in ActionTable has to be renamed in these lookups too.
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TfmMain::BuildActions() {
  std::map<int, QActionGroup*> groups;
  for (int i = 0; i < ActionTableSize; ++i) {
    const TActionDef& def = ActionTable[i];
    auto* a = new QAction(QString::fromStdString(def.Caption), this);
    a->setObjectName(def.Name);
    if (*def.Shortcut) {
      a->setShortcut(QKeySequence(QString::fromStdString(def.Shortcut)));
      // Menus are filled when first opened: the window carries the shortcut until then.
      addAction(a);
    }
    SplitHint(a, def.Hint);
    if (def.Image >= 0) a->setProperty("imageIndex", def.Image);
    // Commands with the same group number share one QActionGroup, which is exclusive by default,
    // so checking one unchecks the others. Zero means no group.
    if (def.Group != 0) {
      auto*& group = groups[def.Group];
      if (!group) group = new QActionGroup(this);
      a->setCheckable(true);
      group->addAction(a);
    }
    if (def.Execute) {
      const auto execute = def.Execute;
      connect(a, &QAction::triggered, this, [this, execute] {
        (this->*execute)();
      });
    }
    // IdleUpdate switches off table actions without this property. A command connected in another
    // way, such as the bar toggles below, has to set it by hand or it is disabled there.
    a->setProperty("hasHandler", def.Execute != nullptr);
    a->setProperty("inTable", true);
    actions_[def.Name] = a;
  }
  for (const char* name : {"mnDisplayStandardToolbar", "mnDisplayWinBar", "mnDisplayLocalToolBar",
                           "mnViewPreviewArea", "mnDisplayStatusbar", "aDisplayGrid",
                           "aDisplayGridP", "aDisplayLargeGrid", "aDisplayCenterLines",
                           "aDisplayAutoZoom", "aDrawBlendPixels", "aDrawSmooth", "aLockRGB",
                           "aLockAlpha", "aAntiAlias", "mnGradientFill"})
    Action(name)->setCheckable(true);
  // The preview pane has no stored setting: shown at start. Each image window follows the
  // preview and local toolbar toggles.
  Action("mnViewPreviewArea")->setChecked(true);
  Action("mnViewPreviewArea")->setProperty("hasHandler", true);
  Action("mnDisplayLocalToolBar")->setProperty("hasHandler", true);
  Action("mnDisplayStandardToolbar")->setProperty("hasHandler", true);
  Action("mnDisplayWinBar")->setProperty("hasHandler", true);
  ConnectToolActions();
  ConnectPixelStyleActions();
  Action("mnDisplayStatusbar")->setProperty("hasHandler", true);
  // Qt emits triggered for a user's choice or trigger(), not for setChecked(), so LoadConfig can
  // restore the check marks without running ToggleBar.
  connect(Action("mnDisplayStandardToolbar"), &QAction::triggered, this,
          [this] { ToggleBar(Action("mnDisplayStandardToolbar"), pnBar, Cfg().StandardToolBar); });
  connect(Action("mnDisplayWinBar"), &QAction::triggered, this,
          [this] { ToggleBar(Action("mnDisplayWinBar"), pnWin, Cfg().WinBar); });
  connect(Action("mnDisplayStatusbar"), &QAction::triggered, this,
          [this] { ToggleBar(Action("mnDisplayStatusbar"), sBar, Cfg().StatusBar); });
  // The hidden menu's actions live on the window itself.
  for (const char* name : {"mnHiddenTerminate", "mnHiddenPreviousFrame", "mnHiddenMoveRight",
                           "mnHiddenMoveLeft", "mnHiddenMoveUp", "mnHiddenMoveDown"})
    addAction(Action(name));
  // Each additional key gets a small action of its own that triggers the real command if that is
  // enabled. The window carries it, so the key works without a menu.
  for (int i = 0; i < ExtraShortcutCount; ++i) {
    const TExtraShortcut& extra = ExtraShortcuts[i];
    auto* a = new QAction(this);
    a->setObjectName(extra.Name);
    a->setShortcut(QKeySequence(QString::fromStdString(extra.Shortcut)));
    QAction* target = Action(extra.Action);
    connect(a, &QAction::triggered, target, [target] {
      if (target->isEnabled()) target->trigger();
    });
    addAction(a);
    actions_[extra.Name] = a;
  }
  // Every command may change what the others can do.
  for (QAction* a : actions_ | std::views::values)
    connect(a, &QAction::triggered, this, &TfmMain::MarkForUpdate);
  // Keypad shortcuts of the zoom commands.
  auto* zoomIn2 = new QAction(this);
  // Both join actions_ after the loop that connects MarkForUpdate. The real zoom command they
  // trigger is connected there, so the idle pass still runs. Their keys are assigned in
  // FormActivate.
  zoomIn2->setObjectName("mnHiddenZoomIn");
  actions_["mnHiddenZoomIn"] = zoomIn2;
  auto* zoomOut2 = new QAction(this);
  zoomOut2->setObjectName("mnHiddenZoomOut");
  actions_["mnHiddenZoomOut"] = zoomOut2;
  addAction(zoomIn2);
  addAction(zoomOut2);
  for (auto [extra, name] : {std::pair{zoomIn2, "aDisplayZoomIn"}, {zoomOut2, "aDisplayZoomOut"}}) {
    QAction* target = Action(name);
    connect(extra, &QAction::triggered, target, [target] {
      if (target->isEnabled()) target->trigger();
    });
  }
}

// The File menu is filled at once, so its recent-file slots are ready when FormActivate links them
// to RecentFiles. The other menus store a fill function in pendingMenus_, which EnsureMenu runs on
// first use.
void TfmMain::BuildMenus() {
  auto add = [this](QMenu* menu, const char* name) {
    QAction* a = Action(name);
    menu->addAction(a);
    return a;
  };
  QMenuBar* bar = menuBar();
  mnFile = bar->addMenu("&File");
  mnFile->setObjectName("mnFile");
  add(mnFile, "aFileNewIcon");
  mnFile->addSeparator();
  add(mnFile, "aFileOpen");
  mnFile->addSeparator();
  add(mnFile, "aFileSave");
  add(mnFile, "aFileSaveAs");
  QMenu* import = mnFile->addMenu("Import");
  import->setObjectName("mnImport");
  add(import, "mnImportImage");
  add(mnFile, "aFileClose");
  mnFile->addSeparator();
  add(mnFile, "aFilePrint");
  add(mnFile, "aFilePrinterSetup");
  mnFile->addSeparator();
  // Five hidden slots, entered in actions_ as mnFile1 to mnFile5. They lack the inTable property,
  // so the idle pass does not switch them off for having no handler.
  for (int i = 1; i <= 5; ++i) {
    QAction* item = mnFile->addAction(QString("mnFile%1").arg(i));
    item->setObjectName(QString("mnFile%1").arg(i));
    item->setProperty("tag", 1);
    item->setVisible(false);
    actions_["mnFile" + std::to_string(i)] = item;
  }
  QAction* recentBreak = mnFile->addSeparator();
  recentBreak->setObjectName("mnFileBreak2");
  recentBreak->setProperty("tag", 2);
  add(mnFile, "aFileExit");

  mnEdit = bar->addMenu("&Edit");
  mnEdit->setObjectName("mnEdit");
  // The helper add is captured by copy, because the fill runs after BuildMenus has returned and
  // its locals are gone.
  pendingMenus_[mnEdit] = [=, this] {
    add(mnEdit, "aEditUndo");
    add(mnEdit, "aEditRedo");
    mnEdit->addSeparator();
    for (const char* n : {"aEditCut", "aEditCopy", "aEditPaste", "aEditErase", "aEditCrop",
                          "aEditSelectAll", "mnEditInvertSelection", "mnApplyselection"})
      add(mnEdit, n);
  };
  mnTools = bar->addMenu("&Tools");
  mnTools->setObjectName("mnTools");
  pendingMenus_[mnTools] = [=, this] {
    QMenu* tools = mnTools->addMenu("Drawing Tools");
    tools->setObjectName("mnDrawingTools");
    for (const char* n : {"aToolSelector", "aToolColorPick", "aToolColorReplace", "aToolErase",
                          "aToolSpray", "aToolPencil", "aToolBrush", "aToolFlood", "aToolText",
                          "aToolLine", "aToolArc", "aToolCurve", "aToolRect", "aToolRectF",
                          "aToolEllipse", "aToolEllipseF", "aToolRoundRect", "aToolRoundRectF"})
      add(tools, n);
    QMenu* fill = mnTools->addMenu("Color Fill");
    fill->setObjectName("mnToolsColorFill");
    add(fill, "mnGradientFill");
    add(fill, "mnSelectGradientFill");
    fill->addSeparator();
    for (const char* n : {"mnFillEveryPixel", "mnFillOtherpixel", "mnFillEvenpixel",
                          "mnFillOddpixel", "mnFillOtherHPixel", "mnFillOtherVPixel"})
      add(fill, n);
    mnTools->addSeparator();
    QMenu* transparency = mnTools->addMenu("Image Transparency");
    transparency->setObjectName("mnImageTransparency");
    for (const char* n : {"aDrawTrOff", "aDrawTrOn", "aDrawTrBlend"}) add(transparency, n);
    for (const char* n : {"aDrawBlendPixels", "aDrawSmooth", "aLineWidth", "aLockRGB",
                          "aLockAlpha", "aAntiAlias"})
      add(mnTools, n);
    mnTools->addSeparator();
    add(mnTools, "aDrawConvert");
    add(mnTools, "mnToolsCanvasSize");
    mnTools->addSeparator();
    add(mnTools, "mnToolsCaptureImage");
  };
  mnEffects = bar->addMenu("Effe&cts");
  mnEffects->setObjectName("mnEffects");
  pendingMenus_[mnEffects] = [=, this] {
    QMenu* rotate = mnEffects->addMenu("Rotate");
    rotate->setObjectName("mnRotate");
    for (const char* n : {"aRotate90", "aRotate270", "aRotate180", "mnRotateExt"}) add(rotate, n);
    QMenu* flip = mnEffects->addMenu("Flip");
    flip->setObjectName("mnFlip");
    for (const char* n : {"aFlipH", "aFlipV"}) add(flip, n);
    QMenu* roll = mnEffects->addMenu("Roll");
    roll->setObjectName("mnRoll");
    for (const char* n : {"aRollR", "aRollL", "aRollU", "aRollD"}) add(roll, n);
    for (const char* n : {"mnEffectsDropShadow", "mnEffectsSmoothSharp", "mnEffectsHueSaturation",
                          "mnEffectsContrast", "mnEffectsOpacity", "mnEffectsColorize",
                          "mnEffectsGrayscale", "mnEffectsNegative", "mnEffectsReplaceColor",
                          "mnEffectsStroke", "mnEffectsHotImage", "mnEffectsDisabledImage",
                          "mnEffectsMergeBC", "mnEffectsClearMask"})
      add(mnEffects, n);
    Action("mnEffectsClearMask")->setVisible(false);
    QMenu* palette = mnEffects->addMenu("Palette");
    palette->setObjectName("mnPalette");
    QMenu* predefined = palette->addMenu("Predefined");
    predefined->setObjectName("mnPredefined");
    for (const char* n : {"mnPalDef", "mnPalSys", "mnPalWindows", "mnPalWindowsXP", "mnPalMacOS",
                          "mnPalWeb", "mnPalBlackBody", "mnPalSpectrum", "mnPalGrayScale"})
      add(predefined, n);
    add(palette, "aPalOpen");
    add(palette, "aPalSave");
  };
  mnView = bar->addMenu("View");
  mnView->setObjectName("mnView");
  pendingMenus_[mnView] = [=, this] {
    add(mnView, "aDisplayZoomIn");
    add(mnView, "aDisplayZoomOut");
    QMenu* zoom = mnView->addMenu("Zoom Factor");
    zoom->setObjectName("mnViewZoomFactor");
    for (const char* n : {"mnScale1", "mnScale2", "mnScale4", "mnScale8", "mnScale10", "mnScale16"})
      add(zoom, n);
    for (const char* n : {"aDisplayAutoZoom", "aDisplayGrid", "aDisplayGridP"}) add(mnView, n);
    QMenu* controls = mnView->addMenu("Controls");
    controls->setObjectName("mnControls");
    for (const char* n : {"mnDisplayStandardToolbar", "mnDisplayWinBar", "mnDisplayLocalToolBar",
                          "mnViewPreviewArea", "mnDisplayStatusbar"})
      add(controls, n);
    mnWindow = mnView->addMenu("Open Files");
    mnWindow->setObjectName("mnWindow");
    add(mnWindow, "aWindowNext");
    add(mnWindow, "aWindowPrev");
    mnWindowBreak1 = mnWindow->addSeparator();
    CreateWindowMenuItems();
    add(mnWindow, "aWindowAll");
    mnView->addSeparator();
    add(mnView, "mnFileAss");
    add(mnView, "mnOptions");
    QMenu* special = mnView->addMenu("Special Tools");
    add(special, "ClipboardInformation1");
  };
  mnHelp = bar->addMenu("&Help");
  mnHelp->setObjectName("mnHelp");
  pendingMenus_[mnHelp] = [=, this] {
    for (const char* n : {"aHelpContents", "aHelpHomePage", "mnProgramHomePage", "aReadyIcons",
                          "mnHelpFeedback", "aHelpAbout"})
      add(mnHelp, n);
  };
  SetUpWebPages();
  // The menus other than File and View are filled when they first drop down.
  for (const auto& [menu, fill] : pendingMenus_)
    connect(menu, &QMenu::aboutToShow, this, [this, m = menu] { EnsureMenu(m); });
  pmpc = new QMenu(this);
  pmsb = new QMenu(this);
  pendingMenus_[pmpc] = [=, this] {
    for (const char* n : {"aFileNewIcon", "aFileOpen", "aFileClose", "aFileSave", "aFileSaveAs"})
      add(pmpc, n);
    QMenu* format = pmsb->addMenu("Color Format");
    auto* formats = new QActionGroup(this);
    const char* captions[] = {"Hex RGB Value or Color Name", "Hex RGB Value and Color Name",
                              "Hex RGB Value", "Hex ARGB Value", "Hex BGR Value", "Decimal Value",
                              "Decimal RGB Value", "Decimal RGBA Value", "Decimal CMYK Value",
                              "Decimal HSL Value"};
    for (int v = 0; v < 10; ++v) {
      QAction* a = format->addAction(captions[v]);
      a->setCheckable(true);
      formats->addAction(a);
      // The tag is the ColorFormatType value, 0 to 9 in the order of the captions, so a caption
      // cannot be moved without changing what a stored setting selects.
      a->setProperty("tag", v);
      connect(a, &QAction::triggered, this, [this, v] { SetColorFormat(v); });
    }
    // The marks are taken from Cfg() at each opening, so a format loaded from the settings shows
    // up without any other call.
    connect(format, &QMenu::aboutToShow, this, [format] {
      for (QAction* a : format->actions()) a->setChecked(a->property("tag").toInt() == Cfg().ColorFormatType);
    });
  };
  // Both pop-ups are filled together, by whichever shows first.
  for (QMenu* menu : {pmpc, pmsb})
    connect(menu, &QMenu::aboutToShow, this, [this] { EnsureMenu(pmpc); });
}

void TfmMain::EnsureMenu(QMenu* menu) {
  const auto it = pendingMenus_.find(menu);
  if (it == pendingMenus_.end()) return;
  // Moved out and erased before it runs: the function must not be destroyed while it executes, and
  // a nested call for the same menu finds no entry and cannot fill it twice.
  const auto fill = std::move(it->second);
  pendingMenus_.erase(it);
  fill();
  HookMenuRefresh(menu);
}

// Each EnsureMenu call removes the entry it was given, so the loop ends, and begin() is read
// afresh because the former iterator is no longer valid.
void TfmMain::EnsureAllMenus() {
  while (!pendingMenus_.empty()) EnsureMenu(pendingMenus_.begin()->first);
}

void TfmMain::CreateWindowMenuItems() {
  auto* group = new QActionGroup(this);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  for (int i = 0; i < 9; ++i) {
    auto* item = new QAction(this);
    item->setCheckable(true);
    item->setVisible(false);
    group->addAction(item);
    mnWindow->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { WindowMenuItemClick(item); });
    windowItems.push_back(item);
  }
}

void TfmMain::BuildToolbar() {
  pnBar = addToolBar("Standard");
  pnBar->setObjectName("pnBar");
  pnBar->setMovable(false);
  pnBar->setFloatable(false);
  pnBar->setIconSize(QSize(ButtonImages::CellSize, ButtonImages::CellSize));
  pnBar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pnBar, &QWidget::customContextMenuRequested,
          [this](const QPoint& p) { pmpc->popup(pnBar->mapToGlobal(p)); });
  const std::vector<const char*> buttons = {"aFileNewIcon", nullptr, "aFileOpen", "aFileSave",
                                            "aFilePrint", nullptr, "aEditCut", "aEditCopy",
                                            "aEditPaste", "aEditErase", nullptr, "aReadyIcons",
                                            "aHelpContents"};
  for (const char* name : buttons) {
    if (!name) {
      pnBar->addSeparator();
      continue;
    }
    QAction* a = Action(name);
    auto* b = new TImageButton(pnBar);
    b->setObjectName(QString("tb_%1").arg(name));
    b->SetFlat(true);
    b->resize(23, 22);
    b->setFixedSize(23, 22);
    b->SetAction(a, il.get(), a->property("imageIndex").toInt());
    // A widget in a QToolBar is shown or hidden through the action that addWidget returns, not
    // through the widget itself. The state is copied from the command once, at build time.
    QAction* holder = pnBar->addWidget(b);
    holder->setVisible(a->isVisible());
  }
}

void TfmMain::BuildDocumentsBar() {
  pnWin = new QWidget(this);
  pnWin->setObjectName("pnWin");
  pnWin->setFixedHeight(21);
  auto* layout = new QVBoxLayout(pnWin);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* line = new QFrame(pnWin);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 2, 0);
  pc = new QTabBar(pnWin);
  pc->setObjectName("pc");
  pc->setExpanding(false);
  pc->setDrawBase(false);
  pc->setDocumentMode(true);
  pc->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(pc, &QWidget::customContextMenuRequested,
          [this](const QPoint& p) { pmpc->popup(pc->mapToGlobal(p)); });
  // A change of the current tab runs pcChange. Code that moves tabs for its own bookkeeping blocks
  // this signal with QSignalBlocker, since tabDocs_ and the current document may not match the
  // tabs at that moment.
  connect(pc, &QTabBar::currentChanged, this, [this](int) { pcChange(); });
  btCloseFile = new QToolButton(pnWin);
  btCloseFile->setObjectName("btCloseFile");
  btCloseFile->setFixedSize(16, 16);
  btCloseFile->setAutoRaise(true);
  btCloseFile->setText("x");
  btCloseFile->setToolTip("Close");
  btCloseFile->setStatusTip("Closes the current file");
  connect(btCloseFile, &QToolButton::clicked, this, [this] { aFileCloseExecute(); });
  row->addWidget(pc, 1);
  row->addWidget(btCloseFile);
  layout->addLayout(row, 1);
}

void TfmMain::BuildToolActionTable() {
  // The position in the list is the index in ToolActions: aToolErase is 18 and aToolArc 19, while
  // 16 and 17 have no action and stay null. An insertion would shift the later entries.
  const char* names[20] = {"aToolSelector", "aToolColorPick", "aToolColorReplace", "aToolSpray",
                           "aToolPencil", "aToolBrush", "aToolFlood", "aToolText", "aToolLine",
                           "aToolCurve", "aToolRect", "aToolRectF", "aToolEllipse",
                           "aToolEllipseF", "aToolRoundRect", "aToolRoundRectF", nullptr, nullptr,
                           "aToolErase", "aToolArc"};
  for (int i = 0; i < 20; ++i) ToolActions[static_cast<size_t>(i)] = names[i] ? Action(names[i]) : nullptr;
}

// ---- Documents and tabs ----

void TfmMain::AddDocumentTab(TfmChildAbstract* doc) {
  doc->setParent(host);
  // The documents share cell 0, 0, so they lie on top of one another and only the one that is not
  // hidden is seen.
  static_cast<QGridLayout*>(host->layout())->addWidget(doc, 0, 0);
  doc->hide();
  // tabDocs_ runs parallel to the tabs: entry i belongs to tab i. Appending both here and with
  // addTab keeps that. As the signal is blocked, pcChange does not run and showing the document
  // needs a separate call.
  tabDocs_.push_back(doc);
  const QSignalBlocker block(pc);
  const int index = pc->addTab(QString::fromStdString(DoubleAmpersands(doc->GetCaption())));
  pc->setCurrentIndex(index);
}

void TfmMain::RemoveDocumentTab(TfmChildAbstract* doc) {
  const auto it = std::find(tabDocs_.begin(), tabDocs_.end(), doc);
  if (it == tabDocs_.end()) return;
  const int index = static_cast<int>(it - tabDocs_.begin());
  tabDocs_.erase(it);
  {
    const QSignalBlocker block(pc);
    pc->removeTab(index);
  }
  // Drops the pointers to the leaving document before another is chosen. When the second of three
  // tabs is closed, tab 0 is then selected with signals blocked, and pcChange shows its document
  // because CurrentDocument is null.
  SetActiveDocument(nullptr);
  {
    const QSignalBlocker block(pc);
    pc->setCurrentIndex(tabDocs_.empty() ? -1 : 0);
  }
  if (!closing_) pcChange();
}

int TfmMain::FindDocumentTab(const TfmChildAbstract* doc) const {
  const int active = pc->currentIndex();
  if (active >= 0 && DocumentOfTab(active) == doc) return active;
  for (size_t i = 0; i < tabDocs_.size(); ++i)
    if (tabDocs_[i] == doc) return static_cast<int>(i);
  return -1;
}

TfmChildAbstract* TfmMain::DocumentOfTab(int tab) const {
  if (tab < 0 || tab >= static_cast<int>(tabDocs_.size())) return nullptr;
  return tabDocs_[static_cast<size_t>(tab)];
}

int TfmMain::DocumentCount() const { return static_cast<int>(tabDocs_.size()); }

void TfmMain::SetActiveDocument(TfmChildAbstract* doc) {
  LastColorA = 0x1FFFFFFF;  // a canvas of the former document keeps its colours here
  if (doc != CurrentDocument) {
    CurrentDocument = doc;
    CurrentIconOrAni = dynamic_cast<TfmIconOrAni*>(doc);
    CurrentIcon = CurrentIconOrAni;
    UpdateMenus();
  }
  if (DocumentOfTab(pc->currentIndex()) != doc) {
    // The signal is blocked so that selecting the tab does not run pcChange, which could lead back
    // here.
    const QSignalBlocker block(pc);
    pc->setCurrentIndex(doc ? FindDocumentTab(doc) : -1);
  }
}

void TfmMain::UpdateDocumentCaption(TfmChildAbstract* doc) {
  const int tab = FindDocumentTab(doc);
  // Tab texts treat a single ampersand as a shortcut mark, so "R&D" is passed as "R&&D"; the
  // window title takes the caption unchanged.
  if (tab >= 0) pc->setTabText(tab, QString::fromStdString(DoubleAmpersands(doc->GetCaption())));
  if (doc == CurrentDocument)
    setWindowTitle(doc ? QString("%1 - %2").arg(ProductName, QString::fromStdString(doc->GetCaption()))
                       : QString(ProductName));
}

void TfmMain::pcChange() {
  TfmChildAbstract* doc = DocumentOfTab(pc->currentIndex());
  // A tab may still name a document that is no longer alive; it counts as none.
  if (!TfmChildAbstract::IsLive(doc)) doc = nullptr;
  if (doc != CurrentDocument) {
    if (doc) doc->ShowDocument();
    else SetActiveDocument(nullptr);
    // Exactly one document is shown, also after the current one was closed.
    for (TfmChildAbstract* other : tabDocs_)
      if (other != doc && TfmChildAbstract::IsLive(other)) other->hide();
  }
  MarkMainForUpdate();
}

void TfmMain::PrevDocument() {
  const int n = DocumentCount();
  if (n < 2) return;
  const int i = pc->currentIndex();
  // Wraps round: with three tabs, tab 0 is followed by tab 2. If the tab bar's signal has already
  // made the document current, the explicit pcChange only marks the idle pass.
  pc->setCurrentIndex(i <= 0 ? n - 1 : i - 1);
  pcChange();
}

void TfmMain::NextDocument() {
  const int n = DocumentCount();
  if (n < 2) return;
  const int i = pc->currentIndex();
  pc->setCurrentIndex(i >= n - 1 ? 0 : i + 1);
  pcChange();
}

void TfmMain::UpdateWindowMenu() {
  // The View menu's fill creates windowItems, so it has to run before they are indexed below.
  EnsureMenu(mnView);
  // Index of the last slot in use: 3 documents give 2, 12 give 8, and none gives -1, which hides
  // all nine. From nine documents on, aWindowAll is shown as well.
  const int n = std::min(DocumentCount() - 1, 8);
  for (int j = 0; j < 9; ++j) {
    QAction* item = windowItems[static_cast<size_t>(j)];
    if (j <= n) {
      TfmChildAbstract* doc = DocumentOfTab(j);
      item->setText(QString("&%1. %2").arg(j + 1).arg(QString::fromStdString(doc->GetCaption())));
      item->setVisible(true);
      item->setData(QVariant::fromValue(static_cast<void*>(doc)));
      item->setChecked(doc == CurrentDocument);
    } else {
      item->setVisible(false);
      item->setData(QVariant());
    }
  }
  QAction* all = Action("aWindowAll");
  all->setVisible(DocumentCount() > 8);
  all->setEnabled(DocumentCount() > 8);
}

void TfmMain::WindowMenuItemClick(QAction* item) {
  auto* doc = static_cast<TfmChildAbstract*>(item->data().value<void*>());
  // The slot holds a raw pointer from the last UpdateWindowMenu, and the document may have been
  // closed since, so it is checked before use.
  if (TfmChildAbstract::IsLive(doc)) doc->ShowAndActivate();
}

// ---- Menus, status bar, idle ----

void TfmMain::UpdateMenus() {
  setWindowTitle(CurrentDocument ? QString("%1 - %2").arg(ProductName, QString::fromStdString(CurrentDocument->GetCaption()))
                                 : QString(ProductName));
  Action("mnEditInvertSelection")->setVisible(false);
  const bool icon = CurrentIcon != nullptr;
  for (const char* n : {"mnApplyselection", "aDisplayZoomOut", "aDisplayZoomIn",
                        "aDisplayAutoZoom", "aDisplayGrid"})
    Action(n)->setVisible(icon);
  // The submenu does not exist until the View menu has been filled, hence the test.
  if (QMenu* zoom = findChild<QMenu*>("mnViewZoomFactor")) zoom->menuAction()->setVisible(icon);
  mnTools->menuAction()->setEnabled(CurrentIconOrAni != nullptr);
  mnTools->menuAction()->setVisible(CurrentIconOrAni != nullptr);
  mnEffects->menuAction()->setEnabled(CurrentDocument != nullptr);
  mnEffects->menuAction()->setVisible(CurrentDocument != nullptr);
  // The canvas is found by its object name, "box". A document without one gives null, and the
  // status bar then draws no icons.
  CurrentCanvas = CurrentDocument ? CurrentDocument->findChild<TibDrawBox*>("box") : nullptr;
  UpdateStatusBar();
  MarkForUpdate();
}

void TfmMain::UpdateStatusBar() {
  for (int i = 1; i < TStatusPanels::PanelCount; ++i) sBar->SetText(i, "");
  PaintStatusBarIcons();
}

void TfmMain::PaintStatusBarIcons() {
  // Cleared before the visibility test, so a hidden bar does not leave the request pending for
  // each later idle pass.
  UpdatePending = false;
  if (CurrentCanvas && sBar->isVisible()) sBar->update();
}

void TfmMain::RedrawStatusIcons(bool) {
  sBar->update();
}

void TfmMain::IdleUpdate() {
  if (idleTimer_) idleTimer_->stop();
  if (CurrentDocument) CurrentDocument->UpdateToolState();
  const bool any = DocumentCount() > 0;
  pc->setVisible(any);
  btCloseFile->setVisible(any);
  btCloseFile->setEnabled(any);
  // Commands without an effect yet stay off.
  for (const auto& [name, a] : actions_)
    if (a->property("inTable").toBool() && !a->property("hasHandler").toBool()) a->setEnabled(false);
  Action("aFileClose")->setEnabled(CurrentDocument != nullptr);
  Action("aWindowNext")->setEnabled(DocumentCount() > 1);
  Action("aWindowPrev")->setEnabled(DocumentCount() > 1);
  UpdateEditActions();
  UpdateViewActions();
  UpdateImageActions();
  UpdateToolOptionActions();
  UpdatePaletteActions();
  UpdateFileActions();
  if (UpdatePending) PaintStatusBarIcons();
}

void TfmMain::ActiveFormChanged() {
  if (sBar) MarkMainForUpdate();
}

std::string TfmMain::StatusHint() const { return sBar->Texts[0]; }

bool TfmMain::event(QEvent* e) {
  if (e->type() == QEvent::StatusTip) {
    // Qt sends an empty tip when the pointer leaves an item, which clears the panel. Returning
    // true marks the event as handled here, as the window has no QStatusBar that could show the
    // text.
    sBar->SetText(0, static_cast<QStatusTipEvent*>(e)->tip().toStdString());
    return true;
  }
  return QMainWindow::event(e);
}

void TfmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!Activated) FormActivate();
}

void TfmMain::ToggleBar(QAction* item, QWidget* bar, bool& setting) {
  // Qt has flipped the check mark before triggered arrives, so isChecked() is the new state. The
  // reference leads to the field in Cfg(), from where it is saved on closing.
  setting = item->isChecked();
  bar->setVisible(setting);
}

void TfmMain::SetColorFormat(int value) { Cfg().ColorFormatType = value; }

// ---- Configuration and first activation ----

void TfmMain::LoadConfig() {
  TConfig& c = Cfg();
  try {
    TIniFile ini(GetConfigPath());
    try {
      ini.BeginUpdate();
    } catch (const Exception&) {
      // An unreadable file is read key by key, giving the defaults.
    }
    if (RecentFiles) RecentFiles->LoadFromIni(ini);
    try {
      ReadConfig(ini, c);
    } catch (const Exception&) {
      // A file that cannot be written keeps the values read so far.
    }
    // The flag goes through a local variable and is copied back afterwards, so c keeps its old
    // value if LoadWindowPlacement throws.
    bool save = c.SaveWinSize;
    LoadWindowPlacement(ini, "Cfg", this, true, save);
    c.SaveWinSize = save;
    ini.EndUpdate();
  } catch (const Exception&) {
  }
  // Outside the try blocks, so the check marks follow c, with the defaults where nothing was read,
  // even if the file could not be opened.
  Action("mnDisplayStandardToolbar")->setChecked(c.StandardToolBar);
  Action("mnDisplayWinBar")->setChecked(c.WinBar);
  Action("mnDisplayLocalToolBar")->setChecked(c.LocalToolBar);
  Action("mnDisplayStatusbar")->setChecked(c.StatusBar);
}

void TfmMain::SaveConfig() {
  TConfig& c = Cfg();
  // The check marks are copied back to c before WriteConfig. Exceptions are not caught here:
  // closeEvent reports them and lets the program end.
  c.StandardToolBar = Action("mnDisplayStandardToolbar")->isChecked();
  c.WinBar = Action("mnDisplayWinBar")->isChecked();
  c.LocalToolBar = Action("mnDisplayLocalToolBar")->isChecked();
  c.StatusBar = Action("mnDisplayStatusbar")->isChecked();
  TIniFile ini(GetConfigPath());
  ini.BeginUpdate();
  if (RecentFiles) RecentFiles->SaveToIni(ini);
  if (dm) dm->StoreLastFiles(c);
  WriteConfig(ini, c);
  SaveWindowPlacement(ini, "Cfg", this, c.SaveWinSize);
  ini.EndUpdate();
}

void TfmMain::LoadToolbarImages(bool repaint) {
  // Emptied first, because Count() == 0 below is the sign that no file gave images. The list
  // objects themselves stay, as the buttons hold a pointer to il.
  il->Clear();
  ild->Clear();
  const TConfig& c = Cfg();
  if (!c.OldBI) {
    std::string file = GetProgramFolder() + "buttons.png";
    const std::string custom = ExpandProgramPath(c.FileCustomToolbar);
    // A custom strip is taken only if it is switched on, named and present; otherwise buttons.png
    // in the program folder is used. With OldBI set no file is read, and the built-in strip is
    // loaded.
    if (c.CustomToolbar && !c.FileCustomToolbar.empty() && FileExists(custom)) file = custom;
    LoadImageStripIntoImageLists(file, *il, ild.get());
    TImageButton::SetDisabledImageList(ild.get());
  }
  if (il->Count() == 0) LoadImageStripFromPng(BuiltInButtonsPng, BuiltInButtonsPngSize, *il, ild.get());
  if (repaint) {
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
  }
}

void TfmMain::FormActivate() {
  if (Activated) return;
  // Set before the work starts, because dialogs opened further down run their own event loop, and
  // another show event must not start the activation again.
  Activated = true;
  LoadConfig();
  LoadToolbarImages(false);
  HelpFile = GetProgramFolder() + "help/index.html";
  TConfig& c = Cfg();
  // CountStart begins at 0 and is raised when the settings are read, so 1 means the very first
  // start.
  if (c.CountStart == 1 && ScreenBitsPerPixel == 32 && !windowsXP) c.ShowMMI = false;
  Action("aDisplayZoomIn")->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
  Action("aDisplayZoomOut")->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Minus));
  Action("aDisplayAutoZoom")->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk));
  Action("mnHiddenZoomIn")->setShortcut(QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus));
  Action("mnHiddenZoomOut")->setShortcut(QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus));
  Action("mnScale1")->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Slash));
  Action("aDisplayGrid")->setChecked(c.Grid);
  pnBar->setVisible(Action("mnDisplayStandardToolbar")->isChecked());
  pnWin->setVisible(Action("mnDisplayWinBar")->isChecked());
  sBar->setVisible(Action("mnDisplayStatusbar")->isChecked());
  const QFontMetrics metrics(sBar->font());
  // Adds spaces until the padding is at least as wide as one image: with 4 pixels per space and 16
  // per image, an empty string grows to four spaces.
  while (metrics.horizontalAdvance(QString::fromStdString(StatusPadding)) < il->Width())
    StatusPadding += ' ';
  if (RecentFiles) {
    RecentFiles->ParentItem = mnFile;
    RecentFiles->OnItemClick = [this](QAction* item) { OpenRecentItem(item); };
    RecentFiles->UpdateMenu();
  }
  const int opened = OpenCommandLineFiles(StartArguments);
  // New Image does nothing until the image document window gives it its effect.
  if (opened == 0 && !c.Welcome && c.CreateAtStartup == 1) Action("aFileNewIcon")->trigger();
  // SetActiveDocument updates the menus only when the document changes, so a start with nothing
  // opened relies on this call.
  UpdateMenus();
  if (c.WarnNotTrueColorMode && ScreenBitsPerPixel < 24) {
    bool ask = c.WarnNotTrueColorMode;
    if (InformDoNotAsk(Msg(sTrueColorRecommended), ask)) c.WarnNotTrueColorMode = ask;
  }
  // The menus are not open yet: their images are set once the window is up.
  QTimer::singleShot(0, this, [this] { ApplyMenuImages(); });
  if (c.Welcome && opened == 0) {
    const std::string choice = ShowWelcome();
    if (choice == "O") Action("aFileOpen")->trigger();
    else if (choice == "NI") Action("aFileNewIcon")->trigger();
    else if (choice == "H") ShowHelp();
  }
}

std::string ShowWelcome() {
  // The welcome window comes with the About box; until then it offers nothing.
  return "";
}

void TfmMain::ApplyMenuImages() {
  // Switching the images off leaves the icons in place and only stops their display in menus. An
  // icon that is already set is not made again, so images loaded later do not replace it.
  const bool show = Cfg().ShowMMI;
  for (QAction* a : actions_ | std::views::values) {
    a->setIconVisibleInMenu(show);
    const QVariant index = a->property("imageIndex");
    if (show && index.isValid() && a->icon().isNull())
      if (const TBitmap* image = il->Image(index.toInt()))
        a->setIcon(QIcon(QPixmap::fromImage(BitmapToQImage(*image))));
  }
}

bool TfmMain::FormCloseQuery() {
  // Goes from the last tab to the first, so a document that leaves during its own query does not
  // shift those still to be asked. The first refusal ends the loop.
  for (int i = DocumentCount() - 1; i >= 0; --i) {
    TfmChildAbstract* doc = DocumentOfTab(i);
    if (doc && !doc->CloseQuery()) return false;
  }
  return true;
}

void TfmMain::closeEvent(QCloseEvent* event) {
  // One refusal keeps the window open and nothing is written. SaveConfig runs before the close is
  // accepted, while the placement and check marks can still be read.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  try {
    SaveConfig();
  } catch (const Exception& e) {
    // The settings are lost, the program still ends.
    MessageBoxes().Show(this, e.Message, Msg(sError), TMsgIcon::Error, mbOK);
  }
  event->accept();
}
