// The probe's document commands: sniff a file, list its images, export them as PNG files and
// convert between the document formats. Each prints to stdout and raises on failure.
#pragma once

#include <string>

// "KIND SUB NAME" of the sniffer.
void ProbeKind(const std::string& file);
// One line per image: "INDEX WxH BPPbpp", then " png" for a packed image and
// " hotspot=X,Y" for a cursor.
void ProbeInfo(const std::string& file);
// Every image as DIR/INDEX.png, 32-bit with alpha.
void ProbeExport(const std::string& file, const std::string& dir);
// OUT by its extension: ico, cur, icpr (all images), bmp, png (image 0).
void ProbeConvert(const std::string& input, const std::string& output);
// Whether ProbeConvert writes files of this name's extension.
bool ProbeCanConvertTo(const std::string& output);

class TBitmap;
class TSubIcon;
// The image as a pf32bit bitmap: a 32-bit image's colour with its alpha as stored; any other
// its colour and mask, transparent and inverted pixels with alpha 0.
void ProbeImageTo32(const TSubIcon& image, TBitmap& dest);
