// The data module: the file dialogs every window shares (open, import and save of pictures,
// open and save of palettes), the colour dialog and the remembered save filter; and the writer
// of one image by the save dialog's chosen format.
#pragma once

#include "canvas/ShapeMasks.h"

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "platform/Types.h"

class QColorDialog;
class QWidget;
class TAdvancedIcon;
class TOpenIcoDialog;
class TOpenPalDialog;
class TPreviewFileDialog;
class TSaveIcoDialog;
class TSavePalDialog;
class TSubIcon;
struct TConfig;

// The filters of the module's dialogs ("description|patterns|...").
extern const char* const ImportImageFilter;
extern const char* const OpenPaletteFilter;
extern const char* const SavePaletteFilter;

class Tdm : public QObject {
public:
  // Made right after the main window (owner) and freed with it.
  explicit Tdm(QWidget* owner);
  ~Tdm() override;

  // A dialog made on first use: building the file dialogs costs more than the main window.
  template <class T>
  class TLazy {
  public:
    explicit TLazy(std::function<T*()> make) : make_(std::move(make)) {}
    T* get() {
      if (!made_) made_ = make_();
      return made_;
    }
    T* operator->() { return get(); }
    T& operator*() { return *get(); }
    // The dialog when it was made, else none.
    T* IfMade() const { return made_; }

  private:
    std::function<T*()> make_;
    T* made_ = nullptr;
  };

  TLazy<QColorDialog> cd;
  TLazy<TOpenIcoDialog> OpenImageDialog;
  TLazy<TOpenIcoDialog> ImportFileDialog;
  TLazy<TSaveIcoDialog> SaveImageDialog;
  // 1-based; starts on the "ico" filter.
  int SaveFilterIndex = 0;
  TLazy<TOpenPalDialog> OpenPaletteDialog;
  TLazy<TSavePalDialog> SavePaletteDialog;
  // The program's brush masks are read on first use: ProgramBrushes() in shell/Brushes.h.

  // The save dialog may close: false when the target exists and the user does not want it
  // overwritten.
  bool ConfirmOverwrite(TPreviewFileDialog& dialog);
  // The palette save dialog's default extension follows the chosen filter.
  void SavePaletteTypeChange();
  // The palette save dialog may close: the same question about PaletteSaveName.
  bool ConfirmPaletteOverwrite();
  // A file opened from outside the dialogs: the save dialog starts on it when it has no file
  // yet, and (with its folder) the open dialog starts there.
  void RememberOpenedFile(const std::string& path);
  void RememberLastOpened(const std::string& path, const std::string& folder);
  // The open and import dialogs' files into the settings (section "Last").
  void StoreLastFiles(TConfig& config) const;

private:
  std::string pendingSaveFile_, pendingOpenFile_, pendingOpenDir_;
};

extern Tdm* dm;

// Runs one of the module's dialogs: through the open or save runner a test installed, else the
// dialog itself. On OK the dialog's file name and filter index hold the choice and files (when
// given) the chosen files.
bool RunFileDialog(TPreviewFileDialog& dialog, bool save,
                   std::vector<std::string>* files = nullptr);

// The file a palette save writes: the dialog's name with the chosen filter's extension in place
// of its own.
std::string PaletteSaveName(const TPreviewFileDialog& dialog);

// The background for transparent pixels in formats without transparency, by the image's depth.
TColor ExportBackground(const TSubIcon& image);

// Writes one image (image, else the icon's first) in the format of filter filterIndex
// (1-based) of filter; fileName comes back with that format's extension appended. askHotSpot
// and resName are for formats that store them (none of the save dialog's). Writers' errors
// pass.
void ExportImageByExt(const TAdvancedIcon* icon, const TSubIcon* image, const std::string& filter,
                      int filterIndex, std::string& fileName, bool askHotSpot,
                      const std::string& resName);
void ExportImageByExt(const TAdvancedIcon* icon, const TSubIcon* image,
                      const TPreviewFileDialog& dialog, std::string& fileName, bool askHotSpot,
                      const std::string& resName);
// The image as a TGA file: 32-bit with its alpha, others over the background.
void ExportTga(const TSubIcon& image, const std::string& fileName, TColor background);
