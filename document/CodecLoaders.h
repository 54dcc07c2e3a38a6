// The loaders of the picture kinds read through the codecs (JPEG, GIF, TGA, TIFF and
// four-component JPEG), and the registry entries of the TIFF and JPEG 2000 classes.
#pragma once

#include <string>

class TAdvancedIcon;

// Every frame of an animated GIF as an 8-bit image with its mask (frame delays are not kept).
void LoadGifFramesIntoIcon(const std::string& fileName, TAdvancedIcon& icon);

void RegisterCodecFileLoaders();
