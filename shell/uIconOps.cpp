// Whole-image operations of the image window: the canvas does the work (on the floating
// selection while the frame is active), the window refreshes its list and preview.
#include <QListWidget>

#include "canvas/icobox.h"
#include "platform/Graphics.h"
#include "shell/ImageEffects.h"
#include "shell/uIcon.h"

void TfmIcon::RotateImage(int angle) {
  box->Rotate(angle);
  RefreshImageList(-1);
}

void TfmIcon::FlipImage(bool horizontal) {
  if (horizontal)
    box->FlipHorizontal();
  else
    box->FlipVertical();
  RefreshImageList(-1);
}

void TfmIcon::RollImage(int dx, int dy) {
  box->Roll(dx, dy);
  RefreshImageList(-1);
}

// ---- Effects ----

void TfmIcon::EffectFrame(const std::string& caption, const TEffectWork& work) {
  if (!box->GetImage()) return;
  box->SaveUndo(caption);
  if (box->Mode != 0) box->SetMode(0);
  if (box->Frame.Active) {
    work(*box->FloatImage, box->FloatMask.get());
    box->DetachSelection();
  } else {
    work(*box->GetImage(), box->EditedMask());
  }
  box->ImageChanged();
  SyncPalette();
  lbIcon->viewport()->update();
}

// The effects the canvas runs itself, with the palette and the list brought up to date.
void TfmIcon::CanvasEffectDone() {
  SyncPalette();
  RefreshImageList(-1);
}

void TfmIcon::Grayscale() {
  box->Grayscale();
  CanvasEffectDone();
}

void TfmIcon::Stroke() {
  box->Stroke();
  CanvasEffectDone();
}

void TfmIcon::SmoothImage() {
  box->Smooth();
  RefreshImageList(-1);
}

void TfmIcon::DisabledImage() { EffectFrame("Disabled Image", DisabledImageEffect); }

void TfmIcon::HotImage() { EffectFrame("Hot", HotImageEffect); }

void TfmIcon::ClearMask() { EffectFrame("Clear Mask", ClearMaskEffect); }

void TfmIcon::MergeWithBackground() {
  const int32_t colorB = box->ColorB;
  const uint8_t alphaB = box->AlphaB;
  EffectFrame("MergeBC", [colorB, alphaB](TBitmap& bitmap, TBitmap* mask) {
    MergeWithColorEffect(bitmap, mask, colorB, alphaB);
  });
}

// ---- Undo ----

void TfmIcon::AfterUndoRedo() {
  const TBitmap* image = box->GetImage();
  const bool deep = image && image->BitsPerPixel() > 8;
  const int32_t colorA = box->ColorA, colorB = box->ColorB;
  const uint8_t alphaA = box->AlphaA, alphaB = box->AlphaB;
  SyncPalette();
  if (deep) {
    box->SetColorA(colorA);
    box->SetColorB(colorB);
    box->SetAlphaA(alphaA);
    box->SetAlphaB(alphaB);
  }
  RefreshImageList(-1);
  UpdatePreviewArea();
}
