// Open and save dialogs for pictures with a preview pane: a non-native file dialog embedded in
// a dialog of ours beside a pane that shows the selected file scaled with a one-line
// description, or a grid of 32 x 32 icons for files that hold many icons. A button and a double
// click on the picture open it at full size in a window of its own.
//
// Filters are "description|patterns|description|patterns..." with patterns separated by ";";
// they match file names without regard to case.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <QSortFilterProxyModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/IconCollection.h"
#include "document/AdvancedIcon.h"
#include "platform/Types.h"

class QFileDialog;
class QFrame;
class QLabel;
class QToolButton;
class TGraphic;
class TPicture;

// ---- Filters ----

struct TDialogFilter {
  std::string Description;
  std::vector<std::string> Patterns;
};
std::vector<TDialogFilter> ParseDialogFilter(const std::string& filter);
// Any of the patterns ("*" and "?" wildcards; "*.*" is every file), ignoring case.
bool MatchesFilterPatterns(const std::string& name, const std::vector<std::string>& patterns);

// The file dialog's view model: folders always, files by the current patterns.
class TFileFilterProxy : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetPatterns(std::vector<std::string> patterns);
  const std::vector<std::string>& Patterns() const { return patterns_; }

protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

private:
  std::vector<std::string> patterns_;
};

// ---- Pictures ----

// "BMP 100x60x16M", "PNG 32x32", "Picture 40x40": the format word from the graphic's class,
// the size, and for bitmaps the depth name.
std::string DescribePicture(const TGraphic& graphic);
// The graphic drawn over the background colour (32-bit bitmaps with their alpha).
QImage RenderGraphicOver(TGraphic& graphic, TColor background);
// A 24- or 32-bit bitmap as an image (other formats through a 24-bit copy).
QImage BitmapToImage(const TBitmap& bitmap);

// ---- The icon grid ----

class TIcoDrawGrid : public QAbstractScrollArea {
public:
  static constexpr int CellSide = 32;
  explicit TIcoDrawGrid(QWidget* parent = nullptr);

  // Cell count and the routine that draws a cell's icon (an empty image: nothing).
  void SetCells(int count, std::function<QImage(int index)> loader);
  int CellCount() const { return count_; }
  int ColCount() const { return columns_; }
  int RowCount() const;
  int Row = 0, Col = 0;
  int CurrentIndex() const { return Row * columns_ + Col; }
  // False for a cell at or past the icons.
  bool SelectCell(int column, int row);
  bool Selectable = true;
  // One image per cell in reading order (empty: not loaded yet); dropped after drawing for
  // listings of more than 2000 icons.
  std::vector<std::optional<QImage>> IconHandles;
  static constexpr int KeepHandlesLimit = 2000;
  // The cell image, loaded when missing (the paint routine uses it).
  QImage CellImage(int index);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void UpdateScroll();
  int count_ = 0;
  int columns_ = 4;
  std::function<QImage(int)> loader_;
};

// ---- The dialogs ----

// The pane and the embedded file dialog, shared by the picture and palette dialogs.
class TPreviewFileDialog : public QDialog {
public:
  explicit TPreviewFileDialog(QWidget* owner, bool save);
  ~TPreviewFileDialog() override;

  // Runs the dialog; true when a file was chosen (then DialogFile holds it).
  bool Execute();
  // The dialog's properties.
  std::string Filter;
  int FilterIndex = 1;  // 1-based; 0 counts as 1
  std::string InitialDir;
  std::string DialogFile;
  // An open dialog may take several files: DialogFiles holds them all, DialogFile the first.
  bool MultiSelect = false;
  std::vector<std::string> DialogFiles;
  std::string Title;
  std::string DefaultExt;
  bool ConfirmOverwrite = false;
  // Asked when the user confirms a file (DialogFile and FilterIndex set): false keeps the
  // dialog open.
  std::function<bool()> CanClose;
  // Runs after the user chose another filter (FilterIndex set).
  std::function<void()> OnTypeChange;
  // The program's resampling filter for pictures larger than the pane (0: stretched).
  int ResampleFilter = 0;

  // Previews a file as the selection moved to it.
  virtual void PreviewFile(const std::string& path) = 0;
  // The full-size preview window and the image it shows.
  virtual void ShowPreviewWindow();
  virtual QImage PreviewWindowImage();
  // Applies Filter, FilterIndex, InitialDir and DialogFile to the file dialog.
  void ApplyProperties();
  // The file dialog's selection into DialogFiles and DialogFile.
  void TakeSelectedFiles();
  // Uses the filter at (0-based) index for the view.
  void UseFilter(int index);

  QFileDialog* FileDialog = nullptr;
  TFileFilterProxy* FilterProxy = nullptr;
  std::unique_ptr<TPicture> Picture;
  QImage PreviewImage;  // what the pane shows
  QWidget* PicturePanel = nullptr;
  QLabel* PictureLabel = nullptr;
  QToolButton* PreviewButton = nullptr;
  QFrame* PaintPanel = nullptr;
  QWidget* PaintBox = nullptr;
  std::string FileName;
  int FileKind = 0, FileSubKind = 0;
  TAdvancedIcon Icon;
  int ScreenBits = 32, IconWidth = 32, IconHeight = 32;
  TColor PaintColor() const;

protected:
  // Shows the picture (hiding and repainting first for kinds that may be transparent);
  // resample: a larger picture may go through ResampleFilter.
  void ShowPicture(const QImage& image, bool resample);
  void ResetPane();
};

class TOpenIcoDialog : public TPreviewFileDialog {
public:
  explicit TOpenIcoDialog(QWidget* owner = nullptr, bool save = false);
  static const char* const DefaultFilter;

  bool Execute();
  void SetIconSelectable(bool on);
  // An existing file from the INI becomes DialogFile; otherwise its nearest existing folder
  // becomes InitialDir.
  void RestoreLastFile(const std::string& iniPath, const std::string& section,
                       const std::string& key);
  void PreviewFile(const std::string& path) override;

  TIcoDrawGrid* Grid = nullptr;
  bool IconSelectable = true;
  bool RestoreGridPosition = false;
  int SelectedIconIndex = 0;
  std::unique_ptr<TIconCollectionReader> Collection;
  QImage PreviewWindowImage() override;

private:
  void ListIcons(int count, std::function<QImage(int)> loader);
  QImage LoadCollectionCell(int index);
};

class TSaveIcoDialog : public TOpenIcoDialog {
public:
  explicit TSaveIcoDialog(QWidget* owner = nullptr) : TOpenIcoDialog(owner, true) {}
};

// The best image of the icon over the background at its own size, for the preview window: all
// images side by side or stacked, 2 pixels apart.
QImage DrawIconImages(TAdvancedIcon& icon, TColor background);
