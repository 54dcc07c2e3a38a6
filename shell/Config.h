// The program's settings and config.ini: where it lives, every key with its default, and the
// value rules applied when it is read.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Colors.h"

class TIniFile;

struct TConfig {
  // Display
  bool StandardToolBar = true, LocalToolBar = true, StatusBar = true, WinBar = true;
  bool Grid = true, GridP = false, GridL = false;
  int GridLW = 8, GridLH = 8;
  bool CenterLines = false, ImageTrans = false, BoxSmoothResample = false;
  int ResampleFilter = 6;
  bool ShowMMI = true;
  int grIconSize = 32, grIconSizeH = 64, grIconSizeW = 64, grIconBPP = 32;
  bool grCaption = true, grFormats = false, grExactView = false, grPropView = true,
       grEnlarge = true;
  bool OldBI = false;
  int PreviewAreaHeight = 0;
  // Cfg
  bool ATransparency = false, ExportToFolderC = false, ExportToFolderM = false;
  bool ChooseInitalImageFormat = true;
  int OpenFolderDialogStyle = 1, CreateAtStartup = 1;
  bool EditIconAfterCreateInLibrary = true;
  bool ConfirmDIFL = true, ConfirmDLFI = true, ConfirmUPF = true, ConfirmDIFI = true;
  bool WarnNotTrueColorMode = true, ExcludeDups = true, IncludeSubDirs = true;
  bool SearchArchives = false, ConfirmLostLayerInfo = true;
  int NewIconW = 32, NewIconH = 32, NewIconBPP = 24;
  std::string NewIconPal, ConvIconPal;
  int ILHarvestLimit = 1600;
  std::string HarvestDir, IconMask, CurMask;
  bool StoreSaveFileExt = true;
  int PasteImageAs = 0;
  bool AutoImageListSizes = true;
  bool SaveWinSize = true;
  std::string LastOpenUrl;
  bool SearchWebForGif = false, SearchWebForFavicon = true, Welcome = true;
  std::string xpmchartype = "static const unsigned";
  bool CustomToolbar = false;
  std::string FileCustomToolbar;
  int ColorFormatType = 0;
  bool SortSubIcons = true;
  // Color
  TColor Back1bpp = 0xFFFFFF, Back4bpp = 0xC0C0C0, Back8bpp = 0xC0C0C0;
  TColor WorkSpace = clAppWorkSpace;
  int TransparencyStyle = 3;
  TColor Transparency = 0xFFFFFF, Transparency2 = 0xCCCCCC;
  int PreviewBGStyle = 0;
  TColor Preview = clBtnFace, Preview2 = 0xFFFFFF;
  int ListBGStyle = 0;
  TColor List = clBtnFace, List2 = 0xFFFFFF;
  TColor IcoNo = 0xEDFEAB;
  // Last, Stat, Hotkeys
  std::string SearchIconsDir, LastOpen, LastImport;
  int CountStart = 0;
  bool ModifiedHotkeys = false;
};

// The program-wide settings.
TConfig& Cfg();
// The 20 custom colours of the palette panel (3 bytes each), stored as "PalAdd".
extern std::array<uint8_t, 60> CustomColors;

extern const char* const DefaultIconMask;
extern const char* const DefaultCurMask;
extern const char* const XpmCharTypes[4];

// The screen depth the settings depend on (the desktop's by default; tests set it).
extern int ScreenBitsPerPixel;
// Images in the main menu by default: not on a 32-bit screen.
bool DefaultMenuImages();

// "<config folder>/Quorvane/Tessaly/config.ini" (folders created), else config.ini in the
// program folder. GetConfigPath keeps the first answer; ResetConfigPath forgets it.
std::string FindConfigPath();
std::string GetConfigPath();
void ResetConfigPath();

// A colour key: a name or "$" + 8 hex digits; a missing, empty, unreadable or default-marker
// value gives the default.
TColor ReadIniColor(const TIniFile& ini, const std::string& section, const std::string& key,
                    TColor defaultValue);
void WriteIniColor(TIniFile& ini, const std::string& section, const std::string& key,
                   TColor value);

// Every key of the table except the window placement and the recent files, with the value
// rules; CountStart is raised and written back at once.
void ReadConfig(TIniFile& ini, TConfig& cfg);
void WriteConfig(TIniFile& ini, const TConfig& cfg);
