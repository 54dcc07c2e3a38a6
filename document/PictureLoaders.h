// The loaders of the picture kinds read by our own format units: PSD (kind 9: the composite
// and every non-empty layer, or the one layer of a single-layer file) and Mac icon data
// (kind 16: each of its images).
#pragma once

#include <functional>

class TAdvancedIcon;
class TBitmap;
class TPSDImage;

// The pictures a PSD document opens as, in order: the one layer of a single-layer file (the
// composite when that layer has no picture); else the composite, then every layer that has a
// picture. Each is made, handed to use and freed before the next.
void ForEachPsdImage(const TPSDImage& psd, const std::function<void(TBitmap&)>& use);
// Those pictures appended to the icon as they are.
void AddPsdImages(const TPSDImage& psd, TAdvancedIcon& icon);

void RegisterPictureFileLoaders();
