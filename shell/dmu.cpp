/*
 * Builds the shared file dialogs on first use, runs them, asks before a file is replaced and
 * writes an image in the chosen format. Tdm's constructor stores factories rather than dialogs and
 * publishes the module in dm; names remembered before a dialog exists wait in the pending strings
 * until its factory picks them up. RunFileDialog leaves the user's choice in the dialog object,
 * and the save code then reads the file name and filter index from there. The format follows from
 * the position of a filter in its string, so the overwrite questions and the writers must derive
 * the extension in the same way.
 */
#include "shell/dmu.h"


#include <QColorDialog>
#include <QFileDialog>
#include <QWidget>

#include "base/Paths.h"
#include "canvas/palview.h"
#include "canvas/qiclopd.h"
#include "canvas/qpalopd.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/ExportHelpers.h"
#include "document/ImageIOBridge.h"
#include "document/WBMPIMAGE.h"
#include "document/subIcon.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "raster/PaletteFiles.h"
#include "shell/Config.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/UiServices.h"
#include "shell/uIcon.h"

// Descriptions and patterns alternate, and a filter index counts these pairs from 1. A bar missing
// or added here would shift the entries after it.
const char* const ImportImageFilter =
    "Images (*.bmp;*.gif;*.jpg;*.psd;*.wmf...)|*.jpg;*.jpeg;*.bmp;*.emf;*.wmf;*.gif;*.png;*.wbmp;"
    "*.psd;*.pdd;*.xpm;*.xbm;*.tga;*.tif;*.tiff;*.icns;*rsrc|Windows bitmaps (*.bmp)|*.bmp|"
    "GIF images (*.gif)|*.gif|JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg|Photoshop images "
    "(*.psd;*.pdd)|*.psd;*.pdd|PNG images (*.png)|*.png|Metafiles (*.wmf;*.emf)|*.wmf;*.emf|"
    "Targa images (*.tga)|*.tga|TIFF images (*.tif;*.tiff)|*.tif;*.tiff|WAP bitmaps (*.wbmp)|"
    "*.wbmp|All files(*.*)|*.*";

const char* const OpenPaletteFilter =
    "Palettes and images (*.pal;*.act;*.bmp;*.gif)|*.act;*.pal;*.rc;*.bmp;*.ico;*.gif;*.png;"
    "*.icpr;*.cur;*.ani|Palettes (*.pal;*.act;*.rc)|*.act;*.pal;*.rc|Images "
    "(*.bmp;*.gif;*.png;*.ico)|*.bmp;*.ico;*.gif;*.png;*.icpr;*.cur;*.ani|Microsoft palette"
    "\u00AE (*.pal)|*.pal|Color tables (*.act)|*.act|Color table resource (*.rc)|*.rc|"
    "All files (*.*)|*.*";

// The sixth entry is the palette panel's source-constant writer ("PAS").
const char* const SavePaletteFilter =
    "MS Palette\u00AE (*.pal)|*.pal|Color Table (*.act)|*.act|Color Table Resource (*.rc)|*.rc|"
    "GIF Image (*.gif)|*.gif|PNG Image (*.png)|*.png|Palette Constants (*.pas)|*.pas";

// Set by the Tdm constructor and cleared by its destructor; null outside that time.
Tdm* dm = nullptr;

namespace {

// The alpha limit handed to the GIF and XPM writers, whose formats know no partly transparent
// pixels.
constexpr int kAlphaThreshold = 80;

// Returns a separate copy, so changing the state leaves the dialog alone until RunFileDialog
// copies the results back.
TFileDialogState StateOf(const TPreviewFileDialog& dialog) {
  TFileDialogState state;
  state.Title = dialog.Title;
  state.Filter = dialog.Filter;
  state.FilterIndex = dialog.FilterIndex;
  state.FileName = dialog.DialogFile;
  state.InitialDir = dialog.InitialDir;
  return state;
}

// The image as the formats without alpha take it: over the background, 24-bit.
void ComposeOver(const TSubIcon& image, TColor background, TBitmap& out) {
  image.GetBitmaps(&out, nullptr, nullptr, ColorToRGB(background));
}

// The BMP and TGA picture: 32-bit keeps its alpha, 8-bit keeps its palette with the
// transparent area in the background colour, other depths are composed over it.
void FillExportBitmap(const TSubIcon& image, TColor background, TBitmap& out) {
  // The 32-bit picture is asked for through the second output and needs no background. A 4-bit or
  // 24-bit image, for example, takes the default branch.
  switch (image.GetBitsPerPixel()) {
    case 32: image.GetBitmaps(nullptr, &out, nullptr, 0); break;
    case 8: DrawSubIconOnBackground(image, out, ColorToRGB(background)); break;
    default: ComposeOver(image, background, out); break;
  }
}

// An index of 0 or less means that no filter was chosen yet and counts as the first one.
std::string ChosenFilterExt(const TPreviewFileDialog& dialog) {
  return GetFilterExtAt(dialog.Filter, dialog.FilterIndex <= 0 ? 1 : dialog.FilterIndex);
}

// The question before a file is replaced; true when there is none or the answer is Yes.
bool MayOverwrite(const std::string& target) {
  // An empty name asks nothing, as there is no file to replace. Below, every answer other than Yes
  // refuses.
  if (target.empty() || !FileExists(target)) return true;
  return ShowWarningBox(Format(Msg(54).c_str(), target), mbYes | mbNo) == idYes;
}

// The palette panel's writer by format name.
void WritePaletteFile(const std::string& path, const std::string& format,
                      const TListLongint& colors) {
  // The names are compared exactly and in capitals. A name not listed, such as PAL, ends in the
  // last branch and gives a RIFF palette.
  if (format == "ACT") SaveActPalette(path, colors);
  else if (format == "RC") SaveRcPalette(path, colors);
  else if (format == "PAS") SaveSourcePalette(path, colors);
  else if (format == "PNG") SavePaletteAsPng(path, colors);
  else if (format == "GIF") SavePaletteAsGif(path, colors);
  else if (format == "BMP") SavePaletteAsBmp(path, colors);
  else SaveRiffPalette(path, colors);
}

}  // namespace

// Two routes lead to the same result: an installed runner, or the dialog's own Execute. On both,
// the filter index comes back as at least 1 when the call succeeds.
bool RunFileDialog(TPreviewFileDialog& dialog, bool save, std::vector<std::string>* files) {
  // The save flag picks which runner is looked for, so an installed open runner does not affect
  // saving.
  if (save ? HasSaveDialogRunner() : HasOpenDialogRunner()) {
    TFileDialogState state = StateOf(dialog);
    QWidget* owner = dialog.parentWidget();
    // A cancelled run returns before the results are copied, so the dialog keeps its former file
    // and filter.
    if (!(save ? RunSaveDialog(owner, state) : RunOpenDialog(owner, state))) return false;
    dialog.DialogFile = state.FileName;
    dialog.DialogFiles = state.Files;
    dialog.FilterIndex = state.FilterIndex <= 0 ? 1 : state.FilterIndex;
    // The runner stands for one confirmation: a refused one ends the dialog.
    if (dialog.CanClose && !dialog.CanClose()) return false;
    // With no list of files, the single name becomes a list of one, so callers can loop over files
    // in either case.
    if (files) *files = state.Files.empty() ? std::vector<std::string>{state.FileName} : state.Files;
    return true;
  }
  auto* pictures = dynamic_cast<TOpenIcoDialog*>(&dialog);
  if (!(pictures ? pictures->Execute() : dialog.Execute())) return false;
  if (dialog.FilterIndex <= 0) dialog.FilterIndex = 1;
  if (files) *files = dialog.DialogFiles.empty() ? std::vector<std::string>{dialog.DialogFile}
                                                : dialog.DialogFiles;
  // On this route an accepted dialog without a file name counts as cancelled.
  return !dialog.DialogFile.empty();
}

// ---- The module ----

Tdm::Tdm(QWidget* owner)
    : QObject(owner),
      cd([owner] {
        auto* d = new QColorDialog(owner);
        d->setOption(QColorDialog::DontUseNativeDialog);
        return d;
      }),
      OpenImageDialog([this, owner] {
        auto* d = new TOpenIcoDialog(owner);
        d->setObjectName("OpenImageDialog");
        d->SetIconSelectable(false);
        d->RestoreLastFile(GetConfigPath(), "Last", "Open");
        // Set after RestoreLastFile, so a file or folder remembered before the dialog was made
        // replaces what was restored. Swapping the steps would lose it.
        if (!pendingOpenFile_.empty()) d->DialogFile = pendingOpenFile_;
        if (!pendingOpenDir_.empty()) d->InitialDir = pendingOpenDir_;
        return d;
      }),
      ImportFileDialog([owner] {
        auto* d = new TOpenIcoDialog(owner);
        d->setObjectName("ImportFileDialog");
        d->Filter = ImportImageFilter;
        return d;
      }),
      SaveImageDialog([this, owner] {
        auto* d = new TSaveIcoDialog(owner);
        d->setObjectName("SaveImageDialog");
        d->Filter = SaveImageFilter;
        d->DialogFile = pendingSaveFile_;
        // The raw pointer is held by a callback stored in the very dialog it points to, so the two
        // live equally long.
        d->CanClose = [this, d] { return ConfirmOverwrite(*d); };
        return d;
      }),
      OpenPaletteDialog([owner] {
        auto* d = new TOpenPalDialog(owner);
        d->setObjectName("OpenPaletteDialog");
        d->Filter = OpenPaletteFilter;
        return d;
      }),
      SavePaletteDialog([this, owner] {
        auto* d = new TSavePalDialog(owner);
        d->setObjectName("SavePaletteDialog");
        d->Filter = SavePaletteFilter;
        // The callbacks reach the dialog through SavePaletteDialog. They must not run before this
        // factory returns: made_ is still null until then, and get() would start building a second
        // dialog.
        d->OnTypeChange = [this] { SavePaletteTypeChange(); };
        // Asked about the name that is written, which the file dialog's own question does not
        // know.
        d->ConfirmOverwrite = false;
        d->CanClose = [this] { return ConfirmPaletteOverwrite(); };
        return d;
      }) {
  dm = this;
  // Found by extension instead of a fixed number, so the start filter survives a change in the
  // order of SaveImageFilter.
  SaveFilterIndex = FindFilterByExt(SaveImageFilter, "ico");
  // Registers the function above as the palette writer, which keeps the choice of format by name
  // in one place.
  SetPalFileWriter(&WritePaletteFile);
}

Tdm::~Tdm() {
  // Clears the pointer only if it still means this module, so a newer one that has taken over
  // stays reachable.
  if (dm == this) dm = nullptr;
}

// Must build the name as ExportImageByExt does, or the question would be about another file. With
// the name "a" and the bmp filter chosen, it asks about "a.bmp".
bool Tdm::ConfirmOverwrite(TPreviewFileDialog& dialog) {
  // The name the writers use: the chosen filter's extension appended when it is missing.
  return MayOverwrite(AppendFileExt(dialog.DialogFile, ChosenFilterExt(dialog)));
}

// Palettes replace the extension where images append it: "x.act" with the pal filter chosen is
// checked as "x.pal".
bool Tdm::ConfirmPaletteOverwrite() { return MayOverwrite(PaletteSaveName(*SavePaletteDialog)); }

// Works on a copy of the dialog's fields, so the name typed in the dialog stays as it was.
std::string PaletteSaveName(const TPreviewFileDialog& dialog) {
  TFileDialogState state = StateOf(dialog);
  return ApplyDialogFilterExt(state);
}

void Tdm::SavePaletteTypeChange() {
  TSavePalDialog& d = *SavePaletteDialog;
  d.DefaultExt = ChosenFilterExt(d);
  // FileDialog can be null, so the extension is also kept in DefaultExt.
  if (d.FileDialog) d.FileDialog->setDefaultSuffix(QString::fromStdString(d.DefaultExt));
}

// The first file wins: after opening a.ico and then b.ico, saving starts on a.ico. IfMade is used
// so that remembering a name does not build the dialog.
void Tdm::RememberOpenedFile(const std::string& path) {
  if (TSaveIcoDialog* d = SaveImageDialog.IfMade()) {
    if (d->DialogFile.empty()) d->DialogFile = path;
  } else if (pendingSaveFile_.empty()) {
    pendingSaveFile_ = path;
  }
}

// Here the latest file wins, unlike in RememberOpenedFile. The name goes to the dialog if there is
// one, else to the pending strings its factory reads.
void Tdm::RememberLastOpened(const std::string& path, const std::string& folder) {
  if (TOpenIcoDialog* d = OpenImageDialog.IfMade()) {
    d->DialogFile = path;
    d->InitialDir = folder;
  } else {
    pendingOpenFile_ = path;
    pendingOpenDir_ = folder;
  }
}

// Once the open dialog exists its name is used, before that the pending one. Empty names are
// skipped, so a session without opened files keeps the earlier settings.
void Tdm::StoreLastFiles(TConfig& config) const {
  const TOpenIcoDialog* open = OpenImageDialog.IfMade();
  const std::string last = open ? open->DialogFile : pendingOpenFile_;
  if (!last.empty()) config.LastOpen = last;
  if (const TOpenIcoDialog* import = ImportFileDialog.IfMade())
    if (!import->DialogFile.empty()) config.LastImport = import->DialogFile;
}

// ---- Export by extension ----

TColor ExportBackground(const TSubIcon& image) {
  // Depths other than 1 and 4 share the 8-bit background, 24-bit and 32-bit images included.
  const int bits = image.GetBitsPerPixel();
  return bits == 1 ? Cfg().Back1bpp : bits == 4 ? Cfg().Back4bpp : Cfg().Back8bpp;
}

void ExportTga(const TSubIcon& image, const std::string& fileName, TColor background) {
  TBitmapFix32 bitmap;
  FillExportBitmap(image, background, bitmap);
  SaveBitmapViaImageEn(bitmap, fileName);
}

void ExportImageByExt(const TAdvancedIcon* icon, const TSubIcon* image,
                      const TPreviewFileDialog& dialog, std::string& fileName, bool askHotSpot,
                      const std::string& resName) {
  // Passes on the dialog's filter string and index, so both overloads choose the format by the
  // same code.
  ExportImageByExt(icon, image, dialog.Filter, dialog.FilterIndex, fileName, askHotSpot, resName);
}

// The last two parameters have no names because no format here uses them. A given image takes
// precedence over the icon, and the call throws if neither yields one.
void ExportImageByExt(const TAdvancedIcon* icon, const TSubIcon* image, const std::string& filter,
                      int filterIndex, std::string& fileName, bool, const std::string&) {
  if (!image && icon) image = icon->Images.Get(0);
  if (!image) throw Exception(SNoImagesInIcon);
  const TColor back = ExportBackground(*image);
  // Lower-cased because the branches below compare with small letters.
  const std::string ext = LowerCase(GetFilterExtAt(filter, filterIndex <= 0 ? 1 : filterIndex));
  // Changed before anything is written, so the caller sees the final name even if the writer
  // throws.
  fileName = AppendFileExt(fileName, ext);
  const std::string& name = fileName;
  if (ext == "bmp") {
    TBitmapFix32 bitmap;
    FillExportBitmap(*image, back, bitmap);
    bitmap.SaveToFile(name);
  } else if (ext == "jpg" || ext == "jpeg") {
    TBitmap bitmap;
    // JPEG has no transparency, so the image is laid over the background first.
    ComposeOver(*image, back, bitmap);
    SaveBitmapAsJpegFile(bitmap, 100, name);
  } else if (ext == "png") {
    TPNGImage png;
    // Made from the image directly, without the background colour.
    image->MakePNG(png);
    png.SaveToFile(name);
  } else if (ext == "gif") {
    TGIFImage gif;
    SubIconToGif(*image, kAlphaThreshold, gif);
    gif.SaveToFile(name);
  } else if (ext == "wbmp") {
    TBitmap bitmap;
    ComposeOver(*image, back, bitmap);
    // Through a temporary file: a failed write keeps an existing file.
    const std::string temp = name + ".part";
    // If writing fails, the partial file is removed and the same exception goes on to the caller;
    // the target has not been touched yet.
    try {
      SaveWbmpFile(bitmap, temp);
    } catch (...) {
      DeleteFile(temp);
      throw;
    }
    // RenameFile reports failure by its result, so it is turned into an exception here after the
    // temporary file is removed. For "a.wbmp" that file is "a.wbmp.part".
    if (!RenameFile(temp, name)) {
      DeleteFile(temp);
      throw EFCreateError(Format("Cannot create file \"%s\".", name));
    }
  } else if (ext == "xpm") {
    // The chosen image, not the container's best one.
    TAdvancedIcon one;
    // The writer takes a container and an index, so a copy is put alone into a new one, where
    // index 0 can mean no other image.
    one.Images.Add(TSubIcon::CreateCopy(*image));
    SaveSubIconAsXpmFile(one, 0, kAlphaThreshold, name);
  } else if (ext == "tga") {
    ExportTga(*image, name, back);
  } else {
    // Extensions without a branch end here, "ico" among them, so callers must handle icon files
    // before calling.
    throw Exception("Saving as " + ext + " is not available");
  }
}
