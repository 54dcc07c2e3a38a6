// The main window: menus, the action list, the toolbar, one tab per open document, the
// status bar and file drops; the program-wide state every window shares; start and shutdown.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

class QAction;
class QMenu;
class QPrinter;
class QTimer;
class QTabBar;
class QToolBar;
class QToolButton;
class QWidget;
class TBitmap;
class TImageList;
class TReopenFileHolder;
class TStatusPanels;
class TfmChildAbstract;
class TfmIconOrAni;
class TibDrawBox;
class TIniFile;
class TPrintView;

class TfmMain : public QMainWindow {
public:
  TfmMain();
  ~TfmMain() override;

  // Controls
  QToolBar* pnBar = nullptr;
  QWidget* pnWin = nullptr;
  QTabBar* pc = nullptr;
  QToolButton* btCloseFile = nullptr;
  TStatusPanels* sBar = nullptr;
  QWidget* host = nullptr;  // the documents' parent
  std::unique_ptr<TImageList> il, ild;
  QMenu *mnFile = nullptr, *mnEdit = nullptr, *mnTools = nullptr, *mnEffects = nullptr,
        *mnView = nullptr, *mnHelp = nullptr, *mnWindow = nullptr, *mnHidden = nullptr,
        *pmpc = nullptr, *pmsb = nullptr;
  QAction* mnWindowBreak1 = nullptr;
  std::vector<QAction*> windowItems;  // the nine document items

  bool Activated = false;
  TibDrawBox* CurrentCanvas = nullptr;
  TfmChildAbstract* CurrentDocument = nullptr;
  std::array<QAction*, 20> ToolActions{};
  bool UpdatePending = false;

  // The action or menu item of a name ("aFileOpen", "mnScale1"); nullptr when unknown.
  QAction* Action(const std::string& name) const;
  const std::map<std::string, QAction*>& Actions() const { return actions_; }

  // Documents and tabs
  void AddDocumentTab(TfmChildAbstract* doc);
  void RemoveDocumentTab(TfmChildAbstract* doc);
  int FindDocumentTab(const TfmChildAbstract* doc) const;
  TfmChildAbstract* DocumentOfTab(int tab) const;
  TfmChildAbstract* DocumentAt(int i) const { return DocumentOfTab(i); }
  int DocumentCount() const;
  void SetActiveDocument(TfmChildAbstract* doc);
  void UpdateDocumentCaption(TfmChildAbstract* doc);
  void pcChange();
  void PrevDocument();
  void NextDocument();
  void UpdateWindowMenu();
  void WindowMenuItemClick(QAction* item);

  // Fills a menu that is built on first use; EnsureAllMenus fills all of them.
  void EnsureMenu(QMenu* menu);
  void EnsureAllMenus();
  void UpdateMenus();
  void UpdateStatusBar();
  void PaintStatusBarIcons();
  void RedrawStatusIcons(bool withSize);
  void IdleUpdate();
  void ActiveFormChanged();

  // First activation (runs once).
  void FormActivate();
  // Close query: every document from the last tab to the first; false at the first refusal.
  bool FormCloseQuery();
  void LoadConfig();
  void SaveConfig();
  void LoadToolbarImages(bool repaint);
  // Menu items show their toolbar images exactly when ShowMMI is on.
  void ApplyMenuImages();
  void BuildToolActionTable();

  // Opening files
  TfmChildAbstract* OpenFile(const std::string& path);
  int OpenCommandLineFiles(const std::vector<std::string>& arguments);
  void OpenDroppedFiles(const std::vector<std::string>& paths);
  void OpenRecentItem(QAction* item);
  void ImportAsIcon(const std::string& entry);
  std::string StatusPadding = " ";
  std::string StatusHint() const;

  // Command handlers, in files by menu.
  void aFileOpenExecute();
  void aFileCloseExecute();
  void aFileExitExecute();
  void aWindowNextExecute();
  void aWindowPrevExecute();
  void aWindowAllExecute();
  void aHelpContentsExecute();
  void mnHiddenTerminateExecute();
  void mnOptionsExecute();
  void aFileNewIconExecute();
  void aFileSaveExecute();
  void aFileSaveAsExecute();
  void aEditUndoExecute();
  void aEditRedoExecute();
  void aEditCutExecute();
  void aEditCopyExecute();
  void aEditPasteExecute();
  void aEditEraseExecute();
  void aEditCropExecute();
  void aEditSelectAllExecute();
  void aDisplayZoomInExecute();
  void aDisplayZoomOutExecute();
  void mnScale1Execute();
  void mnScale2Execute();
  void mnScale4Execute();
  void mnScale8Execute();
  void mnScale10Execute();
  void mnScale16Execute();
  void aDisplayAutoZoomExecute();
  void aDisplayGridExecute();
  void aDisplayGridPExecute();
  void aDisplayLargeGridExecute();
  void aDisplayCenterLinesExecute();
  void aRotate90Execute();
  void aRotate270Execute();
  void aRotate180Execute();
  void aFlipHExecute();
  void aFlipVExecute();
  void aRollRExecute();
  void aRollLExecute();
  void aRollUExecute();
  void aRollDExecute();
  void mnEffectsGrayscaleExecute();
  // Image formats, canvas size and the effects without a dialog
  void aDrawConvertExecute();
  void mnToolsCanvasSizeExecute();
  void mnEffectsStrokeExecute();
  void mnEffectsHotImageExecute();
  void mnEffectsDisabledImageExecute();
  void mnEffectsMergeBCExecute();
  void mnEffectsClearMaskExecute();
  void aDrawTrOffExecute();
  void aDrawTrOnExecute();
  void aDrawTrBlendExecute();
  void aDrawBlendPixelsExecute();
  void aDrawSmoothExecute();
  void aLockRGBExecute();
  void aLockAlphaExecute();
  void aAntiAliasExecute();
  // Palette menu
  void mnPalDefExecute();
  void mnPalSysExecute();
  void mnPalWindowsExecute();
  void mnPalWindowsXPExecute();
  void mnPalMacOSExecute();
  void mnPalWebExecute();
  void mnPalBlackBodyExecute();
  void mnPalSpectrumExecute();
  void mnPalGrayScaleExecute();
  void aPalOpenExecute();
  void aPalSaveExecute();
  void UpdatePaletteActions();
  // The tool actions select their canvas mode.
  void ConnectToolActions();
  void UpdateEditActions();
  void UpdateViewActions();
  void UpdateImageActions();
  void UpdateToolOptionActions();
  void ConnectPixelStyleActions();
  void SetCanvasScale(int scale);
  void ToggleBar(QAction* item, QWidget* bar, bool& setting);
  void SetColorFormat(int value);

  // Printing, the web pages, the selection
  std::unique_ptr<TPrintView> PrintView;  // made on first use
  TPrintView& GetPrintView();
  // The current image on white, printed on one page (no dialog).
  bool PrintCurrentImage(QPrinter& printer);
  void aFilePrintExecute();
  void aFilePrinterSetupExecute();
  void aHelpHomePageExecute();
  void mnProgramHomePageExecute();
  void aReadyIconsExecute();
  void mnHelpFeedbackExecute();
  void SetUpWebPages();
  void mnApplyselectionExecute();
  void mnHiddenPreviousFrameExecute();
  void mnHiddenMoveRightExecute();
  void mnHiddenMoveLeftExecute();
  void mnHiddenMoveUpExecute();
  void mnHiddenMoveDownExecute();
  void mnDisplayLocalToolBarExecute();
  void mnViewPreviewAreaExecute();
  void UpdateFileActions();

  // One idle pass after a change: state changes call MarkForUpdate, several marks before the
  // pass give one pass.
  void MarkForUpdate();
  // The refresh of a menu when it drops down.
  void InitMenuPopup(QMenu* menu);
  void UpdateEffectsMenu();
  // Hooks the drop-down refresh to a menu and its submenus (once each).
  void HookMenuRefresh(QMenu* root);

protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildToolbar();
  void BuildDocumentsBar();
  void CreateWindowMenuItems();
  void ShowOpenFailures(const std::vector<std::string>& messages);

  std::map<std::string, QAction*> actions_;
  std::map<QMenu*, std::function<void()>> pendingMenus_;
  std::vector<TfmChildAbstract*> tabDocs_;  // parallel to the tabs of pc
  bool closing_ = false;
  QTimer* idleTimer_ = nullptr;
};

// The program-wide state.
extern TfmMain* fmMain;
extern TfmIconOrAni* CurrentIconOrAni;
extern TfmChildAbstract* CurrentIcon;  // the current image document window
extern TReopenFileHolder* RecentFiles;
extern TBitmap* SharedGridPatternV;
extern TBitmap* SharedGridPatternH;
extern std::string CirclesFilePath;
extern TColor LastColorA, LastColorB;
extern int LastAlphaA, LastAlphaB;

void MarkMainForUpdate();
void ReadSystemMetrics();
void CreateSharedGlobals();
bool SharedGlobalsExist();
void FreeSharedGlobals();

// Makes the image document window the main window opens files in; none yet (the image
// document window installs it), so opening an accepted file reports "Not Implemented".
using TIconWindowFactory = std::function<TfmChildAbstract*()>;
void SetIconWindowFactory(TIconWindowFactory factory);
// Sniffs a file (tests install a fake).
using TFileKindDetector = std::function<void(const std::string&, int&, int&)>;
void SetFileKindDetector(TFileKindDetector detector);
// File kinds the main window opens.
bool IsAcceptedFileKind(int kind);

// The paths named on the command line, opened at the first activation.
extern std::vector<std::string> StartArguments;

// The welcome window's choice: "O" open, "NI" new image, "H" help, "" nothing.
std::string ShowWelcome();

// Program start: true when the arguments are exactly "-uninstall" (then nothing else runs).
bool HandleUninstallArg(const std::vector<std::string>& arguments);
// Creates the main window and runs the message loop until it closes; returns the exit code.
int ExecuteApplication(int argc, char** argv);
int ProgramMain(int argc, char** argv);
