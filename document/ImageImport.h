// Image files into the images of an icon by their extension: WBMP, XPM, XBM, Mac icon data,
// the vector files through the outside converter or the SVG picture, base64 image text, and
// every picture the picture-format registry reads; and PSD documents. Each comes in three forms: the plain loader adds a picture at
// its own size (nothing when a side exceeds 256 unless large is set) and reports that size; the
// resized loader takes a wanted size, a filter (0 goes to the stretched form) and an alpha
// threshold; the stretched form scales with the platform's stretch-draw.
#pragma once

#include <string>

class TAdvancedIcon;
class TBitmap;
class TGIFImage;
class TImageSizeQuestion;

// The side beyond which the plain loaders add nothing without large.
inline constexpr int PlainLoaderSideLimit = 256;
// The threshold the document window passes; base64 text is always split with its own.
inline constexpr int ImportAlphaThreshold = 80;
inline constexpr int Base64AlphaThreshold = 96;

void LoadImageFileIntoIcon(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                           int& outW);
void LoadImageFileIntoIconResized(TAdvancedIcon& icon, const std::string& file, int w,
                                  int filter, int threshold, bool keep, int h);
void LoadImageFileIntoIconStretched(TAdvancedIcon& icon, const std::string& file, int w,
                                    bool keep, int h);

// By extension: wbmp, xpm (its colour and mask) and every registry picture keep to the side
// limit; xbm (with its mask file and hot spot), rsrc and icns (every image of the Mac icon
// data), b64 and the vector files are added at their own size. xbm and b64 keep their own size
// in the resized forms too.

// A PSD document: its one layer, or the composite and every layer with a picture; the
// document's size decides the limit. The stretched form scales each into a white w x h bitmap
// of its own format; the resized form converts each (nearest colours, a new mask).
void LoadPsdFileIntoIcon(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                         int& outW);
void LoadPsdFileIntoIconResized(TAdvancedIcon& icon, const std::string& file, int w, int filter,
                                int threshold, bool keep, int h);
void LoadPsdFileIntoIconStretched(TAdvancedIcon& icon, const std::string& file, int w, bool keep,
                                  int h);

// One GIF picture (its first frame on the logical screen) with its mask: 8-bit with the GIF's
// colours (unused entries cleared, black and white kept), black under the transparent pixels.
void LoadGifFileIntoIcon(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                         int& outW);
void AddGifImageToIcon(TAdvancedIcon& icon, TGIFImage& gif);
// At w x h (keep: the picture fitted into it, the rest transparent), 8-bit with a mask: the
// stretched form scales the renderings on black and white, the resized form resamples them with
// the filter and splits the alpha at the threshold. Either adds the picture as the plain loader
// does when it already has that size.
void LoadGifFileIntoIconResized(TAdvancedIcon& icon, const std::string& file, int w, int filter,
                                int threshold, bool keep, int h);
void LoadGifFileIntoIconStretched(TAdvancedIcon& icon, const std::string& file, int w, bool keep,
                                  int h);
// The GIF drawn into a 24-bit colour bitmap over black; the mask (when given) white where the
// picture is transparent.
void LoadGifFileIntoBitmaps(const std::string& file, TBitmap& colour, TBitmap* mask);

// Added as they are when colour is w x h, else converted to that size in colour's own format
// (nearest-colour mode, a new mask): without a filter and with threshold 80, or with the given
// filter and threshold.
void AddBitmapToIconConverted(TAdvancedIcon& icon, TBitmap& colour, TBitmap* mask, bool keep,
                              int h, int w);
void AddBitmapToIconResized(TAdvancedIcon& icon, TBitmap& colour, TBitmap* mask, int filter,
                            int threshold, bool keep, int h, int w);

// A PNG file split into a colour bitmap and a mask (SplitToColorAndMask).
void LoadPngFileIntoBitmaps(const std::string& file, int threshold, TBitmap& colour,
                            TBitmap* mask);
// A PNG given as base64 "data:" text (image/png, the base64 marker, a comma, the data; over
// several lines, with blanks and percent escapes); nothing for other text. An invalid percent
// escape raises EConvertError.
void LoadBase64ImageText(const std::string& file, int threshold, TAdvancedIcon& icon);

// The whole road with the size question: the plain loader; when it added nothing to a picture
// larger than the limit, the question (none: the picture's own size) and the resized loader.
enum class TImportResult { Added, Cancelled, NothingFound };
TImportResult ImportImageFile(TAdvancedIcon& icon, const std::string& file,
                              TImageSizeQuestion* question, const std::string& caption);
// The same road for a PSD document and for a GIF picture.
TImportResult ImportPsdFile(TAdvancedIcon& icon, const std::string& file,
                            TImageSizeQuestion* question, const std::string& caption);
TImportResult ImportGifFile(TAdvancedIcon& icon, const std::string& file,
                            TImageSizeQuestion* question, const std::string& caption);

// Registers the by-extension loader for files of no kind of their own in the loader table.
void RegisterImageImportLoader();
