// The loaders of the picture kinds read by our own format units: PSD (kind 9: the composite
// and every non-empty layer, or the one layer of a single-layer file) and Mac icon data
// (kind 16: each of its images).
#pragma once

class TAdvancedIcon;
class TPSDImage;

// The images a PSD document opens as, appended to the icon.
void AddPsdImages(const TPSDImage& psd, TAdvancedIcon& icon);

void RegisterPictureFileLoaders();
