// Saving, export and the clipboard of the image document window.
#include <QCoreApplication>
#include <QPointer>

#include "base/Paths.h"
#include "base/StrUtils.h"
#include "canvas/icobox.h"
#include "canvas/qiclopd.h"
#include "document/AdvancedIcon.h"
#include "document/IconFromBitmap.h"
#include "document/PngAdditions.h"
#include "document/iconproject.h"
#include "document/subIcon.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/SysUtils.h"
#include "platform/System.h"
#include "shell/Config.h"
#include "shell/Main.h"
#include "shell/Messages.h"
#include "shell/ShellHelpers.h"
#include "shell/StatusPanels.h"
#include "shell/UiServices.h"
#include "shell/dmu.h"
#include "shell/qmenureop.h"
#include "shell/uIcon.h"
#include "shell/uover.h"

// Writes the window's images to files and moves pictures through the clipboard. Save and SaveAs
// share SaveWith, which commits pending edits, settles name and format, calls WriteDocument and
// only then updates the window's name and modified state. The two export methods commit edits as
// well but leave the document's name alone. Saving and single-image export share one dialog
// object, so its file name and filter carry over between calls. Pasting asks ChoosePasteRoute
// first whether the picture is small enough to go straight to the canvas.
const char* const SaveImageFilter =
    "Windows Icon (*.ico)|*.ico|Windows Cursor (*.cur)|*.cur|Icon Project (*.icpr)|*.icpr|"
    "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|GIF Image (*.gif)|*.gif|"
    "PNG Image (*.png)|*.png|Targa Image (*.tga)|*.tga|WAP Bitmap (*.wbmp)|*.wbmp|"
    "XPM Image (*.xpm)|*.xpm";

namespace {

// Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole name is returned.
std::string NamePart(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Removes the extension and its dot but keeps any folder: "photo.png" has 9 characters, less 3 and
// 1 leaves "photo".
std::string WithoutExt(const std::string& name) {
  const std::string ext = GetFileExtLower(name);
  return ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
}

// Filter indexes count from 1, and zero or less means the first entry. In SaveImageFilter index 3
// is the icpr entry.
std::string ChosenExt(const TPreviewFileDialog& dialog) {
  return LowerCase(GetFilterExtAt(dialog.Filter, dialog.FilterIndex <= 0 ? 1 : dialog.FilterIndex));
}

bool IsDocumentFormat(const std::string& ext) {
  return ext == "ico" || ext == "cur" || ext == "icpr";
}

}  // namespace

// ---- Save ----

void TfmIcon::CommitEdits() {
  // The selection is applied first, so the layers are applied after its pixels are in place.
  if (box->SubIcon) box->ApplySelection();
  if (LayerMode) Project->ApplyLayers(true);
}

bool TfmIcon::Save() { return SaveWith(false); }

void TfmIcon::SaveAs() { SaveWith(true); }

// Returns false when the dialog is cancelled or no name results; the edits are committed even
// then. Plain Save skips the dialog only for a document that isn't imported and whose extension is
// in the filter list.
bool TfmIcon::SaveWith(bool alwaysAsk) {
  CommitEdits();
  const std::string old = FileName;
  const std::string ext = GetFileExtLower(FileName);
  TSaveIcoDialog& dialog = *dm->SaveImageDialog;
  const int icoIndex = FindFilterByExt(dialog.Filter, "ico");
  const int extIndex = FindFilterByExt(dialog.Filter, ext);
  dialog.FilterIndex = dm->SaveFilterIndex;
  bool ask = true;
  if (Imported) {
    dialog.FilterIndex = alwaysAsk ? dm->SaveFilterIndex : icoIndex;
    // An imported picture always asks and is offered as an icon: photo.png becomes photo.ico, so
    // the source isn't overwritten unasked.
    dialog.DialogFile = AppendFileExt(WithoutExt(FileName), "ico");
  } else if (!FileName.empty()) {
    if (!alwaysAsk && extIndex >= 1) {
      dialog.FilterIndex = extIndex;
      dialog.DialogFile = FileName;
      ask = false;
    } else {
      if (alwaysAsk) {
        // Save As proposes the document's own format only when StoreSaveFileExt is on; otherwise
        // the filter index last stored in dm stands.
        if (extIndex >= 1 && Cfg().StoreSaveFileExt) dialog.FilterIndex = extIndex;
      } else if (!Cfg().StoreSaveFileExt) {
        dialog.FilterIndex = icoIndex;
      }
      dialog.DialogFile = WithoutExt(FileName);
    }
  } else {
    if (!alwaysAsk && !Cfg().StoreSaveFileExt) dialog.FilterIndex = icoIndex;
    dialog.DialogFile.clear();
  }
  if (ask && !RunFileDialog(dialog, true)) return false;
  if (dialog.FilterIndex <= 0) dialog.FilterIndex = 1;
  if (Cfg().StoreSaveFileExt) dm->SaveFilterIndex = dialog.FilterIndex;
  const std::string chosen = ChosenExt(dialog);
  std::string name = AppendFileExt(dialog.DialogFile, chosen);
  if (name.empty()) return false;
  // Written before any window state changes: if this throws, FileName, the caption and the
  // modified flag still describe the old document.
  WriteDocument(chosen, name);
  // AddToRecentFiles reads FileName and Imported, so here it records the former file; both are
  // replaced just below.
  if (name != old) AddToRecentFiles();
  FileName = name;
  SetCaption(NamePart(name));
  SetModified(false);
  // A format of one image keeps the others only in the window: it stays modified.
  if (!IsDocumentFormat(chosen) && Project->Icon->Images.Count() > 1) Modified = true;
  Imported = false;
  MarkMainForUpdate();
  return true;
}

void TfmIcon::WriteDocument(const std::string& ext, const std::string& name) {
  if (ext == "icpr") {
    Project->SaveToFile(name);
  } else if (ext == "ico") {
    // Sorting has to come before the write for the file to get the new order.
    if (Cfg().SortSubIcons) SortImages(5);
    Project->Icon->SaveToFile(name);
  } else if (ext == "cur") {
    Project->Icon->SaveCursorToFile(name);
  } else {
    // A copy, so whatever the export does to its name argument, SaveWith goes on with its own.
    std::string written = name;
    ExportImageByExt(Project->Icon.get(), CurrentImage, *dm->SaveImageDialog, written, true,
                     GetFileTitle(name));
  }
}

void TfmIcon::AddToRecentFiles() {
  if (FileName.empty() || !RecentFiles) return;
  RecentFiles->AddFile(Imported ? FileName + " /Import as icon" : FileName);
}

void TfmIcon::ExportImage() {
  if (!CurrentImage) return;
  CommitEdits();
  TSaveIcoDialog& dialog = *dm->SaveImageDialog;
  const std::string base = GetFileTitle(FileName);
  // Without a slash in the last dialog name this is empty, and the dialog then keeps the name it
  // had.
  const std::string folder = dialog.DialogFile.substr(0, dialog.DialogFile.find_last_of('/') + 1);
  if (!folder.empty() && DirectoryExists(folder) && !base.empty()) dialog.DialogFile = folder + base;
  if (!RunFileDialog(dialog, true)) return;
  const std::string chosen = ChosenExt(dialog);
  std::string name = AppendFileExt(dialog.DialogFile, chosen);
  if (IsDocumentFormat(chosen)) {
    // The current image alone, in a container of its own.
    TAdvancedIcon one;
    // The container gets a copy, so the document's image isn't shared with an object that ends
    // with this block.
    one.Images.Add(TSubIcon::CreateCopy(*CurrentImage));
    if (chosen == "cur") one.SaveCursorToFile(name);
    else one.SaveToFile(name);
  } else {
    ExportImageByExt(nullptr, CurrentImage, dialog, name, true, WithoutExt(GetCaption()));
  }
  // Stored without extension, so the next filter choice can supply its own; the folder part is
  // reused by the next export.
  dialog.DialogFile = WithoutExt(name);
}

void TfmIcon::ExportAllImages() {
  CommitEdits();
  // Static, so the folder chosen last is passed to the dialog the next time.
  static std::string folder;
  if (!RunFolderDialog(this, folder)) return;
  static QPointer<TfmOver> over;  // one, made on first use, freed with the main window
  // QPointer turns null when the main window deletes the dialog, which makes this create a new
  // one.
  if (!over) over = new TfmOver(fmMain);
  std::string base = GetFileTitle(FileName);
  if (base.empty()) base = GetCaption();
  base = Trim(base);
  if (base.empty()) base = "Icon";
  const int count = Project->Icon->Images.Count();
  // The zeros set the number's width: 12 images of "Icon" start from "Icon00". A base like "COM"
  // would give the reserved device name COM1, so it gets two digits even for few images.
  base += count > 99 ? "000" : count >= 10 || IsReservedDeviceName(base + "1") ? "00" : "0";
  const std::string dirPart = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Starts by asking for each existing file; an automatic rename or an answer for all changes the
  // rule for the files that follow.
  enum { askEach, renameAll, overwriteAll, skipAll } rule = askEach;
  for (int i = 0; i < count; ++i) {
    const TSubIcon& image = *Project->Icon->Images.Get(i);
    // Advances for skipped images too, so the number follows the image's place in the list.
    base = IncrementTrailingNumber(base);
    std::string path = dirPart + base + ".ico";
    bool write = true;
    if (FileExists(path)) {
      TfmOver::TAnswer answer = TfmOver::Overwrite;
      if (rule == askEach) answer = over->Ask(path, image.GetShortText());
      else if (rule == renameAll) answer = TfmOver::RenameAuto;
      else if (rule == skipAll) answer = TfmOver::Skip;
      // Ends the loop only; files already written stay.
      if (answer == TfmOver::Cancel) break;
      if (answer == TfmOver::RenameAuto) rule = renameAll;
      if (answer == TfmOver::OverwriteAll) rule = overwriteAll;
      if (answer == TfmOver::SkipAll) rule = skipAll;
      // Only path changes, not base, so a renamed file doesn't disturb the numbering of the next
      // ones.
      if (answer == TfmOver::RenameAuto) path = MakeUniqueFileName(path);
      write = answer != TfmOver::Skip && answer != TfmOver::SkipAll;
    }
    if (write) {
      // Written through a temporary file: a failed write keeps the existing file.
      TAdvancedIcon one;
      one.Images.Add(TSubIcon::CreateCopy(image));
      one.SaveToFile(path);
    }
    if (fmMain && fmMain->sBar) fmMain->sBar->SetText(0, Msg(30) + ": " + NamePart(path));
    // Lets the status text be painted and input be handled, so StopRequested can change while the
    // loop runs.
    QCoreApplication::processEvents();
    if (StopRequested) break;
  }
  if (fmMain && fmMain->sBar) fmMain->sBar->SetText(0, "");
}

// ---- Clipboard and selection ----

void TfmIcon::CopyToClipboard() {
  if (box->SubIcon) box->CopyToClipboard();
}

// Reports the clipboard picture's size and whether it should go through import. Import is chosen
// only for a plain bitmap that is too large for the image.
TPasteRoute ChoosePasteRoute(int imageWidth, int imageHeight) {
  // Linux clipboards carry no enhanced metafiles: a picture is PNG data or a bitmap.
  TPasteRoute route;
  TClipboard& clipboard = Clipboard();
  bool bitmap = clipboard.HasFormat(CF_BITMAP);
  bool png = false;
  if (FindClipboardPngFormat() != 0) {
    TPNGImage image;
    if (PastePngFromClipboard(image)) {
      route.Width = image.Width();
      route.Height = image.Height();
    }
    png = route.Width > 0;
    // A decoded PNG takes precedence over the bitmap, which also means PNG data is never sent to
    // import.
    if (png) bitmap = false;
  }
  if (bitmap) {
    // Decoded like a file: sizes and offsets are checked against the data there is.
    try {
      TBitmap picture;
      if (ClipboardGetBitmap(picture)) {
        route.Width = picture.Width();
        route.Height = picture.Height();
      } else {
        bitmap = false;
      }
    } catch (const Exception&) {
      bitmap = false;
    }
    if (!bitmap) route.Width = route.Height = 0;
  }
  // Compares width plus height: a 32 by 32 image allows 192, so 100 by 92 fits and 100 by 93
  // doesn't. An unknown size counts as 0 and fits.
  const bool fits = 3 * (imageWidth + imageHeight) >= route.Width + route.Height;
  route.Import = bitmap && !png && !fits;
  return route;
}

void TfmIcon::PasteFromClipboard() {
  if (!CurrentImage || !box->SubIcon || !box->Image) return;
  const TPasteRoute route = ChoosePasteRoute(box->Image->Width(), box->Image->Height());
  if (route.Import) {
    // A marker for the clipboard, not a file name; ImportImage compares against the same text.
    ImportImage("**clp");
    return;
  }
  box->PasteFromClipboard();
  RefreshImageList(-1);
}

void TfmIcon::ImportImage(const std::string& source) {
  DialogNotAvailable(this, "Import Image");
  // Until the import dialog exists a clipboard picture is pasted at its own size.
  if (source == "**clp" && CurrentImage && box->SubIcon) box->PasteFromClipboard();
  RefreshImageList(-1);
}

bool TfmIcon::CanCopy() { return box->Frame.Active; }
// Matches the guard in CropToSelection, which refuses to run in layer mode.
bool TfmIcon::CanCrop() { return box->Frame.Active && !LayerMode; }

// Looks only at the formats on offer and decodes nothing, so a paste can still find no usable
// picture.
bool TfmIcon::CanPaste() {
  // PNG data counts too: it is what most Linux programs put on the clipboard.
  static const uint32_t png = RegisterClipboardFormat("PNG");
  TClipboard& clipboard = Clipboard();
  return clipboard.HasFormat(CF_BITMAP) || clipboard.HasFormat(png) ||
         (IconClipboardFormat != 0 && clipboard.HasFormat(IconClipboardFormat));
}

void TfmIcon::EraseImage() {
  if (!CurrentImage) return;
  // The question is asked only when no frame is active; with a selection the erase goes ahead at
  // once.
  if (!box->Frame.Active &&
      MessageBoxes().Show(this, Msg(49), Msg(sConfirmation), TMsgIcon::Question,
                          mbOK | mbCancel) != idOK)
    return;
  box->EraseSelection();
}

void TfmIcon::SelectAll() { box->SelectAll(); }

void TfmIcon::CropToSelection() {
  if (!CurrentImage || !box->Frame.Active || LayerMode) return;
  // Saved before anything is touched, so undo returns to the uncropped image.
  box->SaveUndo("Crop");
  TBitmap image, mask;
  // The selected pixels are copied out before DetachSelection ends the selection they come from.
  box->GetSelectionBitmaps(image, mask);
  box->DetachSelection();
  box->Image->Assign(&image);
  box->Mask->Assign(&mask);
  // Called once image and mask both have the new size, so the canvas doesn't see a mismatched
  // pair.
  box->ImageSizeChanged();
  RefreshImageList(-1);
}
