// The dialog that asks for the size, colour depth, palette and options of an image: for a new
// document ("New Image"), a new format of a document ("New Image Format") and the conversion of
// the current image ("Convert Image Format", convert mode). One instance serves the program.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TAdvancedIcon;
class TListLongint;
class TRadioGroup;
class TSubIcon;

class TfmNewImage : public QDialog {
public:
  explicit TfmNewImage(QWidget* owner);
  ~TfmNewImage() override;

  TRadioGroup* rgSize;
  QCheckBox* cbSquare;
  QLabel *lbWidth, *lbHeight;
  QSpinBox *edWidth, *edHeight;
  TRadioGroup* rgColors;
  QPushButton* btPal;
  QCheckBox* cbPaste;
  QCheckBox* cbTransparent;
  QLabel* lbResample;
  QComboBox* cbResample;
  TRadioGroup* rgConvMode;
  QCheckBox* cbFuture;
  QPushButton *btSetDef, *btOk, *btCancel;

  std::string PaletteHint;
  // The document's images (new format and convert), for the duplicate test.
  TAdvancedIcon* SourceIcon = nullptr;
  // The image converted, or the current image when a format is added; none for a new document.
  TSubIcon* SourceImage = nullptr;
  int ResultHeight = 0, ResultWidth = 0;
  int ResultBitCount = 0;  // 1, 4, 8, 24 or 32
  bool ResultTransparent = false;
  uint8_t ConversionMode = 1;  // the ConvertImage code: Cut 1, Dither 2, Gray Scale 0
  bool ConvertMode = false;
  std::string NewPaletteName, ConvertPaletteName;
  std::unique_ptr<TListLongint> PaletteList;

  // The chosen preset, or the edits for Custom (a height of 0 takes the width).
  void GetSize(int& width, int& height) const;
  int GetBitCount() const;
  bool IsNewImage() const { return SourceImage == nullptr; }
  std::string GetPaletteName() const;
  // PaletteList filled from the palette name for 8-bit results; none for other depths, and when
  // converting with no name or "Adaptive".
  TListLongint* GetSelectedPalette();
  int GetResampleFilter(int oldWidth, int oldHeight, int newWidth, int newHeight) const;
  void CenterOnMainForm();

  // Activation, then the modal run: QDialog::Accepted after OK.
  int Execute();
  // Settings, the source image's size and depth, and the enabling of every control.
  void FormActivate();
  void LoadSettings();
  void LoadFromSourceImage();
  // Section "NewImage" from the controls and the six defaults of section "Cfg".
  void SaveSettings();

  void rgSizeClick();
  void rgColorsClick();
  void UpdatePaletteHint();
  void btPalClick();
  void cbPasteClick();
  void btSetDefClick();
  // OK: the results; false (the dialog stays open) when the user keeps away from a duplicate.
  bool FormCloseQuery();
  void done(int result) override;

private:
  void ReadResults();
  void cbSquareClick();
  void EditChanged(QSpinBox* changed, QSpinBox* other);
  void SetColorsFromDepth(int depth);
  bool loading_ = false;
};

// The program's one dialog, made on first use with the main window as owner.
TfmNewImage& NewImageDialog();
// Frees it (the next use makes a new one).
void FreeNewImageDialog();

// The palette chooser: noAdaptive, the title prefix and the palette name in and out; true on OK.
// Without one the palette button stays disabled.
using TPaletteSelector =
    std::function<bool(bool noAdaptive, const std::string& titlePrefix, std::string& name)>;
void SetPaletteSelector(TPaletteSelector selector);
