// The document window that edits images: image navigation, import, rotation, effects, canvas
// size and crop, all left to the concrete window.
#pragma once

#include <string>

#include "shell/Childwin.h"

class TPalPanel;

class TfmIconOrAni : public TfmChildAbstract {
public:
  bool LayerMode = false;
  TPalPanel* PalPanel = nullptr;

  virtual void SetLayerMode(bool on) = 0;
  virtual void DeleteImageFormat() = 0;
  virtual void NewImageFormat() = 0;
  virtual void NextImage() = 0;
  virtual bool CanNextImage() = 0;
  virtual void PrevImage() = 0;
  virtual bool CanPrevImage() = 0;
  virtual void AddImagesFromFiles() = 0;
  // source: a file path, "**clp", "**clpWMF", or "" for a screen capture.
  virtual void ImportImage(const std::string& source) = 0;
  virtual void RotateImage(int angle) = 0;
  virtual void SmoothImage() = 0;
  virtual void SmoothSharpen() = 0;
  virtual void DropShadow() = 0;
  virtual void Negative() = 0;
  virtual void Opacity() = 0;
  virtual void Grayscale() = 0;
  virtual void DisabledImage() = 0;
  virtual void HotImage() = 0;
  virtual void Stroke() = 0;
  virtual void Colorize() = 0;
  virtual void HueSaturation() = 0;
  virtual void BrightnessContrast() = 0;
  virtual void MergeWithBackground() = 0;
  virtual void ClearMask() = 0;
  virtual void ReplaceColor() = 0;
  virtual void ExportLayer() = 0;
  virtual void ChangeCanvasSize() = 0;
  virtual void DuplicateImageFormat() = 0;
  virtual void SortImagesBack() = 0;
  virtual void CropToSelection() = 0;
};
