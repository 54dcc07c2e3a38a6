// The probe's commands over the format units: the layers of a PSD or layered project, the
// palette of a file, palette conversion, and writing PSD, XPM and XBM files through the export
// helpers and image 0 as WBMP.
#pragma once

#include <string>

class TAdvancedIcon;

// One line per layer, "IMAGE LAYER LEFT,TOP WxH NAME", and each layer's own bitmap as
// DIR/IMAGE-LAYER.png (RGBA).
void ProbeLayers(const std::string& file, const std::string& dir);
// "COUNT N", then "INDEX RRGGBB" per entry.
void ProbePalette(const std::string& file);
// IN's palette written in the format of OUT's extension (pal, act, rc, pas, bmp, png, gif).
void ProbePaletteConvert(const std::string& input, const std::string& output);
bool ProbePaletteCanWrite(const std::string& output);
// Extensions the format writers take: psd, xpm, xbm, wbmp.
bool ProbeFormatCanWrite(const std::string& ext);
// psd: every image as a layer under the composite; xpm, xbm: the image for export (xbm with
// its hot spot when it is not 0, 0); wbmp: image 0.
void ProbeFormatWrite(const TAdvancedIcon& icon, const std::string& output);
