/*
 * Locates config.ini and moves the program's settings between it and a TConfig. ReadConfig starts
 * from the defaults built into TConfig, replaces those that have a stored key and repairs certain
 * values; WriteConfig puts the fields back under matching section and key names, so a renamed key
 * must change in both. Neither opens a file: the caller passes a TIniFile, for which GetConfigPath
 * gives the path. The custom colours live in a global beside TConfig, yet are read and written
 * along with it.
 */
#include "shell/Config.h"

#include <algorithm>

#include "base/Paths.h"
#include "base/qregistry.h"
#include "platform/IniFiles.h"
#include "platform/Screen.h"
#include "platform/System.h"
#include "shell/ShellHelpers.h"

#include <filesystem>

const char* const DefaultCurMask =
    "*.cur;*.ani;*.exe;*.dll;*.icl;*.nil;*.il;*.acl;*.ocx;*.scr;*.bpl;*.~bpl;*.dpl;*.~dpl;*.arx;"
    "*.ovl;*.hdi;*.bk;*.cpl;*.vbx;*.drv;*.acm;*.ax;*.cp$;*.tsp;*.mod;*.sfx;*.flt;*.res";
// The cursor mask's patterns followed by six more, from *.ico to ico*.*. The shared part is
// written out twice, so a pattern meant for both has to be added to both.
const char* const DefaultIconMask =
    "*.cur;*.ani;*.exe;*.dll;*.icl;*.nil;*.il;*.acl;*.ocx;*.scr;*.bpl;*.~bpl;*.dpl;*.~dpl;*.arx;"
    "*.ovl;*.hdi;*.bk;*.cpl;*.vbx;*.drv;*.acm;*.ax;*.cp$;*.tsp;*.mod;*.sfx;*.flt;*.res;"
    "*.ico;*.icpr;*.dcr;*.icns;*.rsrc;ico*.*";
// The only values ReadConfig accepts for xpmchartype; the comparison is exact, including case and
// spaces.
const char* const XpmCharTypes[4] = {"static", "static unsigned", "static const",
                                     "static const unsigned"};

// Raw bytes stored under PalAdd. Being global, they are overwritten by any ReadConfig call,
// whichever TConfig it fills.
std::array<uint8_t, 60> CustomColors{};
// Zero means not set, in which case DefaultMenuImages asks the screen for its depth.
int ScreenBitsPerPixel = 0;

namespace {

std::string cachedPath;

const char* Display = "Display";
const char* CfgS = "Cfg";
const char* Color = "Color";

}  // namespace

TConfig& Cfg() {
  static TConfig cfg;
  return cfg;
}

bool DefaultMenuImages() {
  const int bpp = ScreenBitsPerPixel ? ScreenBitsPerPixel : Screen().BitsPerPixel();
  return bpp != 32 || IsWindowsXP();
}

// Prefers a folder below the user's application data and falls back to the program folder when
// that is absent or cannot be created. The error code keeps create_directories from throwing on a
// file system error; the DirectoryExists test after it decides, which also covers a folder that
// was already there.
std::string FindConfigPath() {
  const std::string appData = GetAppDataFolder();
  if (!appData.empty() && DirectoryExists(FolderWithoutSlash(appData))) {
    const std::string folder = appData + "Quorvane/Tessaly";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (DirectoryExists(folder)) return folder + "/config.ini";
  }
  return GetProgramFolder() + "config.ini";
}

// The search, which may create a folder, runs once and its result is kept until ResetConfigPath
// clears it.
std::string GetConfigPath() {
  if (cachedPath.empty()) cachedPath = FindConfigPath();
  return cachedPath;
}

void ResetConfigPath() { cachedPath.clear(); }

// A missing or empty entry, text that StringToColor rejects with an Exception, and clDefault all
// yield defaultValue, so the caller gets clDefault only if it passed that itself.
TColor ReadIniColor(const TIniFile& ini, const std::string& section, const std::string& key,
                    TColor defaultValue) {
  const std::string text = ini.ReadString(section, key, "");
  if (text.empty()) return defaultValue;
  try {
    const TColor c = StringToColor(text);
    return c == clDefault ? defaultValue : c;
  } catch (const Exception&) {
    return defaultValue;
  }
}

void WriteIniColor(TIniFile& ini, const std::string& section, const std::string& key,
                   TColor value) {
  ini.WriteString(section, key, ColorToString(value));
}

// Not a pure read: it also raises the start counter in the ini, so each call counts as one more
// start. Whatever c held before is discarded.
void ReadConfig(TIniFile& ini, TConfig& c) {
  // These helpers pass the field's present value as the default, so a missing key leaves the field
  // as it was. A default that depends on something else must therefore be assigned before the
  // helper is called.
  auto b = [&](const char* s, const char* k, bool& v) { v = ini.ReadBool(s, k, v); };
  auto i = [&](const char* s, const char* k, int& v) { v = ini.ReadInteger(s, k, v); };
  auto t = [&](const char* s, const char* k, std::string& v) { v = ini.ReadString(s, k, v); };
  auto col = [&](const char* k, TColor& v) { v = ReadIniColor(ini, Color, k, v); };
  // An untouched copy of the defaults, needed later because c.xpmchartype has by then been
  // overwritten with the stored text.
  const TConfig d;

  c = TConfig{};
  b(Display, "StandardToolBar", c.StandardToolBar);
  b(Display, "LocalToolBar", c.LocalToolBar);
  b(Display, "StatusBar", c.StatusBar);
  b(Display, "WinBar", c.WinBar);
  b(Display, "Grid", c.Grid);
  b(Display, "GridP", c.GridP);
  b(Display, "GridL", c.GridL);
  i(Display, "GridLW", c.GridLW);
  i(Display, "GridLH", c.GridLH);
  b(Display, "CenterLines", c.CenterLines);
  b(Display, "ImageTrans", c.ImageTrans);
  b(Display, "BoxSmoothResample", c.BoxSmoothResample);
  i(Display, "ResampleFilter", c.ResampleFilter);
  b(CfgS, "ATransparency", c.ATransparency);
  col("Back1bpp", c.Back1bpp);
  col("Back4bpp", c.Back4bpp);
  col("Back8bpp", c.Back8bpp);
  b(CfgS, "ExportToFolderC", c.ExportToFolderC);
  b(CfgS, "ExportToFolderM", c.ExportToFolderM);
  col("WorkSpace", c.WorkSpace);
  // Without a stored style, both transparency colours keep their built-in defaults, even if the
  // ini has entries for them.
  if (!ini.ReadString(Color, "TransparencyStyle", "").empty()) {
    i(Color, "TransparencyStyle", c.TransparencyStyle);
    // The fallback colour depends on the style just read: 0x8E6A55 for style 0, white for any
    // other. A stored Transparency entry then replaces it.
    c.Transparency = c.TransparencyStyle == 0 ? 0x8E6A55 : 0xFFFFFF;
    col("Transparency", c.Transparency);
    col("Transparency2", c.Transparency2);
  }
  i(Color, "PreviewBGStyle", c.PreviewBGStyle);
  col("Preview", c.Preview);
  col("Preview2", c.Preview2);
  i(Color, "ListBGStyle", c.ListBGStyle);
  col("List", c.List);
  col("List2", c.List2);
  col("IcoNo", c.IcoNo);
  b(CfgS, "ChooseInitalImageFormat", c.ChooseInitalImageFormat);
  i(CfgS, "OpenFolderDialogStyle", c.OpenFolderDialogStyle);
  i(CfgS, "CreateAtStartup", c.CreateAtStartup);
  b(CfgS, "EditIconAfterCreateInLibrary", c.EditIconAfterCreateInLibrary);
  b(CfgS, "ConfirmDIFL", c.ConfirmDIFL);
  b(CfgS, "ConfirmDLFI", c.ConfirmDLFI);
  b(CfgS, "ConfirmUPF", c.ConfirmUPF);
  b(CfgS, "ConfirmDIFI", c.ConfirmDIFI);
  b(CfgS, "WarnNotTrueColorMode", c.WarnNotTrueColorMode);
  b(CfgS, "ExcludeDups", c.ExcludeDups);
  b(CfgS, "IncludeSubDirs", c.IncludeSubDirs);
  b(CfgS, "SearchArchives", c.SearchArchives);
  b(CfgS, "ConfirmLostLayerInfo", c.ConfirmLostLayerInfo);
  i(CfgS, "NewIconW", c.NewIconW);
  i(CfgS, "NewIconH", c.NewIconH);
  i(CfgS, "NewIconBPP", c.NewIconBPP);
  // A stored 0 counts as unset, giving a new icon of 32 x 32 at 24 bits.
  if (c.NewIconW == 0) c.NewIconW = 32;
  if (c.NewIconH == 0) c.NewIconH = 32;
  if (c.NewIconBPP == 0) c.NewIconBPP = 24;
  t(CfgS, "NewIconPal", c.NewIconPal);
  t(CfgS, "ConvIconPal", c.ConvIconPal);
  // The default depends on the display, so it is worked out here, before the stored choice is read
  // over it.
  c.ShowMMI = DefaultMenuImages();
  b(Display, "ShowMMI", c.ShowMMI);
  i(CfgS, "ILHarvestLimit", c.ILHarvestLimit);
  i(Display, "grIconSize", c.grIconSize);
  // Only -2, -1, 16, 32 and 48 are accepted; a stored 24, for example, becomes 32.
  if (c.grIconSize != -2 && c.grIconSize != -1 && c.grIconSize != 16 && c.grIconSize != 32 &&
      c.grIconSize != 48)
    c.grIconSize = 32;
  i(Display, "grIconSizeH", c.grIconSizeH);
  i(Display, "grIconSizeW", c.grIconSizeW);
  i(Display, "grIconBPP", c.grIconBPP);
  // Zero is kept; only negative depths are replaced.
  if (c.grIconBPP < 0) c.grIconBPP = 32;
  b(Display, "grCaption", c.grCaption);
  b(Display, "grFormats", c.grFormats);
  b(Display, "grExactView", c.grExactView);
  b(Display, "grPropView", c.grPropView);
  b(Display, "grEnlarge", c.grEnlarge);
  t(CfgS, "HarvestDir", c.HarvestDir);
  t(CfgS, "IconMask", c.IconMask);
  t(CfgS, "CurMask", c.CurMask);
  // Covers a key that is present but blank, as well as a missing one when the built-in value is
  // empty.
  if (c.IconMask.empty()) c.IconMask = DefaultIconMask;
  if (c.CurMask.empty()) c.CurMask = DefaultCurMask;
  t("Last", "SearchIconsDir", c.SearchIconsDir);
  // A stored 4 becomes 5; a missing or negative count is treated as 0 and becomes 1. The new value
  // goes into the ini straight away, not only when WriteConfig runs.
  c.CountStart = std::max(0, ini.ReadInteger("Stat", "CountStart", 0)) + 1;
  ini.WriteInteger("Stat", "CountStart", c.CountStart);
  // Not loaded from the ini, although WriteConfig stores the field, so it is off after every read.
  c.OldBI = false;
  b(CfgS, "StoreSaveFileExt", c.StoreSaveFileExt);
  i(CfgS, "PasteImageAs", c.PasteImageAs);
  b(CfgS, "AutoImageListSizes", c.AutoImageListSizes);
  b(CfgS, "SaveWinSize", c.SaveWinSize);
  t(CfgS, "LastOpenUrl", c.LastOpenUrl);
  b(CfgS, "SearchWebForGif", c.SearchWebForGif);
  b(CfgS, "SearchWebForFavicon", c.SearchWebForFavicon);
  b(CfgS, "Welcome", c.Welcome);
  t(CfgS, "xpmchartype", c.xpmchartype);
  // Text that matches none of the four declarations falls back to the default.
  if (std::find_if(std::begin(XpmCharTypes), std::end(XpmCharTypes), [&](const char* w) {
        return c.xpmchartype == w;
      }) == std::end(XpmCharTypes))
    c.xpmchartype = d.xpmchartype;
  b(CfgS, "CustomToolbar", c.CustomToolbar);
  t(CfgS, "FileCustomToolbar", c.FileCustomToolbar);
  b("Hotkeys", "ModifiedHotkeys", c.ModifiedHotkeys);
  // Must follow the reading of SaveWinSize above: when sizes are not to be kept, a stored height
  // is ignored and the default stays.
  if (c.SaveWinSize) i(Display, "PreviewAreaHeight", c.PreviewAreaHeight);
  i(CfgS, "ColorFormatType", c.ColorFormatType);
  b(CfgS, "SortSubIcons", c.SortSubIcons);
  ReadIniBinary(ini, CfgS, "PalAdd", true, static_cast<int>(CustomColors.size()),
                CustomColors.data());
}

// Writes the fields as they are, without the range checks of ReadConfig, so an odd value set at
// run time is corrected only at the next read. SaveWinSize is read there but not written here.
void WriteConfig(TIniFile& ini, const TConfig& c) {
  auto b = [&](const char* s, const char* k, bool v) { ini.WriteBool(s, k, v); };
  auto i = [&](const char* s, const char* k, int v) { ini.WriteInteger(s, k, v); };
  auto t = [&](const char* s, const char* k, const std::string& v) { ini.WriteString(s, k, v); };
  auto col = [&](const char* k, TColor v) { WriteIniColor(ini, Color, k, v); };
  b(Display, "StandardToolBar", c.StandardToolBar);
  b(Display, "LocalToolBar", c.LocalToolBar);
  b(Display, "StatusBar", c.StatusBar);
  b(Display, "WinBar", c.WinBar);
  b(Display, "Grid", c.Grid);
  b(Display, "GridP", c.GridP);
  b(Display, "GridL", c.GridL);
  i(Display, "GridLW", c.GridLW);
  i(Display, "GridLH", c.GridLH);
  b(Display, "CenterLines", c.CenterLines);
  b(Display, "ImageTrans", c.ImageTrans);
  b(Display, "BoxSmoothResample", c.BoxSmoothResample);
  i(Display, "ResampleFilter", c.ResampleFilter);
  b(Display, "ShowMMI", c.ShowMMI);
  i(Display, "grIconSize", c.grIconSize);
  i(Display, "grIconSizeH", c.grIconSizeH);
  i(Display, "grIconSizeW", c.grIconSizeW);
  i(Display, "grIconBPP", c.grIconBPP);
  b(Display, "grCaption", c.grCaption);
  b(Display, "grFormats", c.grFormats);
  b(Display, "grExactView", c.grExactView);
  b(Display, "grPropView", c.grPropView);
  b(Display, "grEnlarge", c.grEnlarge);
  b(Display, "OldBI", c.OldBI);
  t(Display, "MenuLanguage", "");
  i(Display, "PreviewAreaHeight", c.PreviewAreaHeight);
  b(CfgS, "ATransparency", c.ATransparency);
  b(CfgS, "ExportToFolderC", c.ExportToFolderC);
  b(CfgS, "ExportToFolderM", c.ExportToFolderM);
  b(CfgS, "ChooseInitalImageFormat", c.ChooseInitalImageFormat);
  i(CfgS, "OpenFolderDialogStyle", c.OpenFolderDialogStyle);
  i(CfgS, "CreateAtStartup", c.CreateAtStartup);
  b(CfgS, "EditIconAfterCreateInLibrary", c.EditIconAfterCreateInLibrary);
  b(CfgS, "ConfirmDIFL", c.ConfirmDIFL);
  b(CfgS, "ConfirmDLFI", c.ConfirmDLFI);
  b(CfgS, "ConfirmUPF", c.ConfirmUPF);
  b(CfgS, "ConfirmDIFI", c.ConfirmDIFI);
  b(CfgS, "WarnNotTrueColorMode", c.WarnNotTrueColorMode);
  b(CfgS, "ExcludeDups", c.ExcludeDups);
  b(CfgS, "IncludeSubDirs", c.IncludeSubDirs);
  b(CfgS, "SearchArchives", c.SearchArchives);
  b(CfgS, "ConfirmLostLayerInfo", c.ConfirmLostLayerInfo);
  i(CfgS, "NewIconW", c.NewIconW);
  i(CfgS, "NewIconH", c.NewIconH);
  i(CfgS, "NewIconBPP", c.NewIconBPP);
  t(CfgS, "NewIconPal", c.NewIconPal);
  t(CfgS, "ConvIconPal", c.ConvIconPal);
  i(CfgS, "ILHarvestLimit", c.ILHarvestLimit);
  t(CfgS, "HarvestDir", c.HarvestDir);
  t(CfgS, "IconMask", c.IconMask);
  t(CfgS, "CurMask", c.CurMask);
  b(CfgS, "StoreSaveFileExt", c.StoreSaveFileExt);
  i(CfgS, "PasteImageAs", c.PasteImageAs);
  b(CfgS, "AutoImageListSizes", c.AutoImageListSizes);
  t(CfgS, "LastOpenUrl", c.LastOpenUrl);
  b(CfgS, "SearchWebForGif", c.SearchWebForGif);
  b(CfgS, "SearchWebForFavicon", c.SearchWebForFavicon);
  b(CfgS, "Welcome", c.Welcome);
  t(CfgS, "xpmchartype", c.xpmchartype);
  b(CfgS, "CustomToolbar", c.CustomToolbar);
  t(CfgS, "FileCustomToolbar", c.FileCustomToolbar);
  i(CfgS, "ColorFormatType", c.ColorFormatType);
  b(CfgS, "SortSubIcons", c.SortSubIcons);
  WriteIniBinary(ini, CfgS, "PalAdd", static_cast<int>(CustomColors.size()), CustomColors.data());
  col("Back1bpp", c.Back1bpp);
  col("Back4bpp", c.Back4bpp);
  col("Back8bpp", c.Back8bpp);
  col("WorkSpace", c.WorkSpace);
  // The style is written each time, so after one write the test in ReadConfig finds it and both
  // transparency colours are loaded from then on.
  i(Color, "TransparencyStyle", c.TransparencyStyle);
  col("Transparency", c.Transparency);
  col("Transparency2", c.Transparency2);
  i(Color, "PreviewBGStyle", c.PreviewBGStyle);
  col("Preview", c.Preview);
  col("Preview2", c.Preview2);
  i(Color, "ListBGStyle", c.ListBGStyle);
  col("List", c.List);
  col("List2", c.List2);
  col("IcoNo", c.IcoNo);
  // ReadConfig does not load LastOpen or LastImport, so they are empty until set during the run.
  // Skipping empty values keeps the paths stored by an earlier run from being wiped.
  if (!c.LastOpen.empty()) t("Last", "Open", c.LastOpen);
  if (!c.LastImport.empty()) t("Last", "opd", c.LastImport);
  if (!c.SearchIconsDir.empty()) t("Last", "SearchIconsDir", c.SearchIconsDir);
  b("Hotkeys", "ModifiedHotkeys", c.ModifiedHotkeys);
  // ReadConfig has already counted this start, so the number goes back unchanged: 5 stays 5.
  i("Stat", "CountStart", c.CountStart);
}
