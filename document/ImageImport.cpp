/*
 * Turns picture files into images of a TAdvancedIcon, choosing the reader by file extension or by
 * the PSD and GIF entry points. There are three routes: at the picture's own size, stretched to a
 * given size, or resized with a filter, where filter 0 means the stretched route. The import
 * functions try the first route, and when the picture is over the side limit they ask for a size
 * and run the resizing one. Graphics without a ready mask are drawn over black and over white, and
 * the differences give the transparency. Argument order needs care: height often comes before
 * width, or last in the list.
 */
#include "document/ImageImport.h"

#include <cstring>
#include <memory>

#include "base/Geometry.h"
#include "base/Paths.h"
#include "document/AdvancedIcon.h"
#include "document/BitmapFix32.h"
#include "document/FileKind.h"
#include "document/FileLoaders.h"
#include "document/MacIcons.h"
#include "document/PngAdditions.h"
#include "document/SizeQuestion.h"
#include "document/PictureLoaders.h"
#include "document/VectorImport.h"
#include "document/WBMPIMAGE.h"
#include "document/iconproject.h"
#include "document/psdimage.h"
#include "document/subIcon.h"
#include "document/xpmimage.h"
#include "platform/Canvas.h"
#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/GifImage.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"
#include "platform/Svg.h"
#include "platform/SysUtils.h"
#include "raster/BitmapAccess.h"
#include "raster/ColorReduce.h"
#include "raster/MaskAlpha.h"
#include "raster/PaletteOps.h"
#include "raster/Resample.h"

namespace {

bool IsVectorExtension(const std::string& ext) {
  return ext == "ai" || ext == "pdf" || ext == "svg";
}

// The limit is inclusive and holds for both sides; large switches it off.
bool WithinPlainLimit(int w, int h, bool large) {
  return large || (w <= PlainLoaderSideLimit && h <= PlainLoaderSideLimit);
}

// Compares the exact class name, so bitmap subclasses with a name of their own do not count as
// plain. Callers handle those separately, by copying or by drawing them.
bool IsPlainBitmap(const TGraphic* g) { return std::strcmp(g->ClassName(), "TBitmap") == 0; }
// Our vector picture stands where the platform had metafiles.
bool IsMetafile(const TGraphic* g) { return dynamic_cast<const TSVG*>(g) != nullptr; }

// The fill has to come before the drawing: whatever the graphic leaves uncovered, inside rect or
// around it, keeps the fill colour, and RenderByDifference relies on that.
void DrawOn24(TGraphic& graphic, TBitmap& target, int w, int h, TColor fill, const TRect& rect) {
  bmpSetFormatSizeFill(target, w, h, fill, pf24bit);
  graphic.Draw(*target.Canvas(), rect);
}

// first drawn into rect of a w x h bitmap on black, then what second() gives (a freshly loaded
// copy, as drawing may change a graphic) on white; the pixels that differ are transparent.
template <class Second>
void RenderByDifference(TGraphic& first, Second second, int w, int h, const TRect& rect,
                        TBitmap& onBlack, TBitmap& mask) {
  // An opaque red pixel is the same in both renderings and stays visible; an untouched one is
  // black in one and white in the other and gets masked. A half-transparent pixel differs too, so
  // it is masked entirely. second() must run after the first drawing, because it may reload the
  // very object that first refers to.
  TBitmap onWhite;
  DrawOn24(first, onBlack, w, h, clBlack, rect);
  DrawOn24(second(), onWhite, w, h, clWhite, rect);
  bmpMaskFromDifference(onBlack, onWhite, mask);
}

// The black rendering and the mask of RenderByDifference are added.
void AddByDifference(TAdvancedIcon& icon, TPicture& picture, const std::string& file, int w,
                     int h, const TRect& rect) {
  // Loading the file again may replace the picture's graphic, so the lambda asks for Graphic()
  // afresh, and a pointer taken by the caller beforehand must not be used after this call.
  TBitmap onBlack;
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  RenderByDifference(*picture.Graphic(), [&]() -> TGraphic& {
    picture.LoadFromFile(file);
    return *picture.Graphic();
  }, w, h, rect, onBlack, *mask);
  icon.Images.AddFromBitmap(&onBlack, mask.get());
}

// Two 32-bit renderings (over 0 and over 0x00FFFFFF) merged, opaque where they agree, resampled
// with the filter into rect and put at its top-left in full, a w x h bitmap transparent elsewhere.
void MergeAndResample(const TBitmap& onZero, const TBitmap& onWhite, int filter,
                      const TRect& rect, int w, int h, TBitmap& full) {
  // Merging comes before resampling because the comparison needs unfiltered pixels: blending at
  // edges would make the two renderings differ where the picture is opaque. The filter then works
  // on colour and alpha together.
  TBitmap merged;
  bool allEqual = false;
  bmpMergeEqual32(onZero, onWhite, merged, allEqual);
  TBitmap scaled;
  bmpSetSize32Fill(scaled, rect.Width(), rect.Height(), 0);
  SmartResample(merged, scaled, filter);
  bmpSetSize32Fill(full, w, h, 0);
  bmpPut32(scaled, full, rect.Left, rect.Top);
}

// The rectangle of a w x h picture that a source of sw x sh fills.
TRect TargetRect(bool keep, int w, int h, int sw, int sh) {
  // Without keep the picture is stretched over the whole area. With keep, a 100 x 50 source in a
  // 32 x 32 target fills 32 x 16 and the rest is left to the caller's background.
  return keep ? FitAspectRect(TRect{0, 0, w, h}, sw, sh) : TRect{0, 0, w, h};
}

// The GIF's first frame as an 8-bit bitmap of the logical screen with the frame's colour map
// (padded with black to 256); outside the frame its transparent index, or the background one.
void GifToBitmap8(const TGIFImage& gif, TBitmap& dest) {
  if (gif.Frames.empty()) throw EInvalidGraphic(SInvalidImage);
  const TGIFFrame& frame = gif.Frames[0];
  // The frame's own map takes precedence over the global one. Padding to 256 entries gives every
  // possible index byte a colour, even when the file's map is shorter.
  std::vector<TColor> map = frame.ColorMap.empty() ? gif.GlobalColorMap : frame.ColorMap;
  map.resize(256, clBlack);
  const int w = gif.Width(), h = gif.Height();
  const int64_t stride = DibStride(w, 8);
  // An index outside 0 to 255 falls back to 0 when the screen is filled below.
  const int outside = frame.TransparentIndex >= 0 ? frame.TransparentIndex : gif.BackgroundIndex;
  dest.SetImage(w, h, pf8bit, std::move(map),
                std::vector<uint8_t>(static_cast<size_t>(stride * h),
                                     static_cast<uint8_t>(outside >= 0 && outside < 256 ? outside : 0)));
  // A frame may reach past the logical screen, so rows and columns outside it are dropped. With a
  // screen 16 wide, Left 10 and a frame 12 wide, columns 0 to 5 land on 10 to 15 and columns 6 to
  // 11 are skipped.
  for (int y = 0; y < frame.Height; ++y) {
    const int sy = frame.Top + y;
    if (sy < 0 || sy >= h) continue;
    uint8_t* row = dest.ScanLine(sy);
    for (int x = 0; x < frame.Width; ++x) {
      const int sx = frame.Left + x;
      if (sx >= 0 && sx < w)
        row[sx] = frame.Pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.Width) + x];
    }
  }
}

void LoadThroughRegistry(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                         int& outW) {
  // The size is reported before the limit is tested, so a caller that gets no image still learns
  // how large the picture is and can ask for another size.
  TPicture picture;
  picture.LoadFromFile(file);
  outW = picture.Width();
  outH = picture.Height();
  if (!WithinPlainLimit(outW, outH, large)) return;
  TGraphic* graphic = picture.Graphic();
  if (IsPlainBitmap(graphic)) {
    icon.Images.AddFromBitmap(graphic, nullptr);
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
    // A bitmap subclass is copied into a plain TBitmap before it is added, and 1-bit ones start
    // from a monochrome bitmap. This test must follow IsPlainBitmap, since a plain bitmap would
    // pass the cast as well.
    std::unique_ptr<TBitmap> copy =
        bitmap->PixelFormat() == pf1bit ? NewMonochromeBitmap() : std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    icon.Images.AddFromBitmap(copy.get(), nullptr);
  } else {
    AddByDifference(icon, picture, file, outW, outH, TRect{0, 0, outW, outH});
  }
}

// The converter first; else the SVG picture at its own size. Every failure on the way is
// swallowed: nothing is added when both fail.
void LoadVectorFile(TAdvancedIcon& icon, const std::string& file) {
  auto colour = std::make_unique<TBitmapFix32>();
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  bool converted = false;
  try {
    converted = ConvertVectorFileToPng(file, *colour, mask.get(), ImportAlphaThreshold, 0, 0);
  } catch (const std::exception&) {
    converted = false;
  }
  if (!converted) {
    // A failed conversion may have left something in the bitmaps, so the SVG attempt starts with a
    // new colour bitmap and goes without a mask.
    mask.reset();
    colour = std::make_unique<TBitmapFix32>();
    try {
      RenderSvgFile(file, 0, 0, *colour);
    } catch (const std::exception&) {
      // The null pointer is what tells the last line of the function to add nothing.
      colour.reset();
    }
  }
  if (colour) icon.Images.AddFromBitmap(colour.get(), mask.get());
}

void TakeBase64(TAdvancedIcon& icon, const std::string& file);

// Loading into a temporary icon first means that an exception from the reader leaves the target
// icon untouched.
void TakeMacIcons(TAdvancedIcon& icon, const std::string& file) {
  TAdvancedIcon temporary;
  LoadMacIconFile(file, temporary);
  icon.Images.TakeAll(&temporary);
}

bool IsMacExtension(const std::string& ext) { return ext == "rsrc" || ext == "icns"; }

// The XPM picture as a colour bitmap (alpha-0 pixels black) and its mask.
void SplitXpm(TXPMImage& xpm, TBitmap& colour, std::unique_ptr<TBitmap>& mask) {
  mask = NewMonochromeBitmap();
  xpm.SplitToBitmapAndMask(colour, *mask);
}

// Callers that do not need the size pass null. No limit is applied here, so the picture is added
// whatever its size.
void AddXbm(TAdvancedIcon& icon, const std::string& file, int* outH, int* outW) {
  TXBMImage xbm;
  xbm.LoadFromFile(file);
  if (outW != nullptr) *outW = xbm.Width();
  if (outH != nullptr) *outH = xbm.Height();
  xbm.AddToIcon(icon);
}

// The wbmp and xpm files at another size: converted with the filter (0: stretched).
bool LoadOwnFormatResized(TAdvancedIcon& icon, const std::string& file, int w, int filter,
                          int threshold, bool keep, int h) {
  // Returns false without touching the icon for extensions not handled here, and the caller then
  // goes through the registered picture classes. The xbm and b64 files ignore the wanted size and
  // the filter and come in at their own size.
  const std::string ext = GetFileExtLower(file);
  if (ext == "wbmp") {
    TWapBitmap wbmp;
    wbmp.LoadFromFile(file);
    AddBitmapToIconResized(icon, wbmp.Bitmap(), nullptr, filter, threshold, keep, h, w);
  } else if (ext == "xpm") {
    TXPMImage xpm;
    xpm.LoadFromFile(file);
    TBitmapFix32 colour;
    std::unique_ptr<TBitmap> mask;
    SplitXpm(xpm, colour, mask);
    AddBitmapToIconResized(icon, colour, mask.get(), filter, threshold, keep, h, w);
  } else if (ext == "xbm") {
    AddXbm(icon, file, nullptr, nullptr);
  } else if (ext == "b64") {
    TakeBase64(icon, file);
  } else {
    return false;
  }
  return true;
}

// Text that holds no recognised picture leaves the temporary icon empty, so nothing is taken over.
void TakeBase64(TAdvancedIcon& icon, const std::string& file) {
  TAdvancedIcon temporary;
  LoadBase64ImageText(file, Base64AlphaThreshold, temporary);
  icon.Images.TakeAll(&temporary);
}

// The padding sign '=' is not in the table and gives -1, which ends the decoding.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// RFC 4648 alphabet; line breaks skipped, the first other character ends the data.
std::vector<uint8_t> DecodeBase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    const int v = Base64Value(c);
    if (v < 0) break;
    // Each character adds 6 bits and a byte leaves as soon as 8 are waiting. For "QUJD", Q is 16
    // and U is 20: 16 * 64 + 20 = 1044 with 12 bits waiting, and 1044 >> 4 = 65 gives 'A', with 4
    // bits kept for the next byte. Older bits stay in the high part and are cut off by the cast or
    // the unsigned shift; fewer than 8 bits left at the end are dropped.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1-based position of what, 0 when absent.
size_t Pos(const std::string& what, const std::string& in) {
  // Counting from 1 leaves 0 free for "absent", which lets LoadBase64ImageText check presence and
  // order with simple comparisons.
  const size_t p = in.find(what);
  return p == std::string::npos ? 0 : p + 1;
}

void LoadOtherStretched(TAdvancedIcon& icon, const std::string& file, int w, int h) {
  TPicture picture;
  picture.LoadFromFile(file);
  // The borders around the fitted rectangle hold only the fill colours, so they differ between the
  // two renderings and become transparent.
  const TRect rect = FitAspectRect(TRect{0, 0, w, h}, picture.Width(), picture.Height());
  AddByDifference(icon, picture, file, w, h, rect);
}

void LoadOtherResized(TAdvancedIcon& icon, const std::string& file, int w, int filter,
                      int threshold, bool keep, int h) {
  // Recovers real transparency for graphics that can only be drawn: two 32-bit renderings are
  // merged into one with alpha, resampled, and then split by the threshold. Plain bitmaps skip
  // this and are converted directly.
  TPicture picture;
  picture.LoadFromFile(file);
  TGraphic* graphic = picture.Graphic();
  if (IsPlainBitmap(graphic)) {
    AddBitmapToIconResized(icon, *static_cast<TBitmap*>(graphic), nullptr, filter, threshold,
                           keep, h, w);
    return;
  }
  const int pw = picture.Width(), ph = picture.Height();
  // The rectangle is worked out before the picture is loaded a second time below.
  const TRect rect = TargetRect(keep, w, h, pw, ph);
  const int rw = rect.Width(), rh = rect.Height();
  TBitmap onZero, onWhite;
  if (IsMetafile(graphic)) {
    // Drawn at twice the size over both whole bitmaps, then filtered down.
    bmpSetSize32Fill(onZero, 2 * rw, 2 * rh, 0);
    // Both fills have alpha 0 and differ only in colour, so pixels the graphic does not cover can
    // be told apart. A 32 x 16 target is drawn at 64 x 32, which gives the filter detail to work
    // with.
    bmpSetSize32Fill(onWhite, 2 * rw, 2 * rh, 0x00FFFFFF);
    graphic->Draw(*onZero.Canvas(), TRect{0, 0, 2 * rw, 2 * rh});
    graphic->Draw(*onWhite.Canvas(), TRect{0, 0, 2 * rw, 2 * rh});
  } else {
    // Raster graphics are drawn at their own size so that the filter does the scaling, and the
    // file is loaded again between the two drawings because drawing may change the graphic.
    bmpSetSize32Fill(onZero, pw, ph, 0);
    bmpSetSize32Fill(onWhite, pw, ph, 0x00FFFFFF);
    graphic->Draw(*onZero.Canvas(), TRect{0, 0, pw, ph});
    picture.LoadFromFile(file);
    picture.Graphic()->Draw(*onWhite.Canvas(), TRect{0, 0, pw, ph});
  }
  TBitmap full;
  MergeAndResample(onZero, onWhite, filter, rect, w, h, full);
  TBitmap colour;
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  // Up to here the transparency lives in the alpha of full; the threshold now turns it into a
  // 1-bit mask.
  bmpSplitAlpha(full, colour, mask.get(), threshold, false);
  icon.Images.AddFromBitmap(&colour, mask.get());
}

// Passes large as true, so the side limit does not apply and the reported size is not needed. The
// project receives the images only after loading has succeeded.
void LoadUnknownKindFile(const TFileLoadRequest& request, TIconProject& project) {
  TAdvancedIcon icon;
  int w = 0, h = 0;
  LoadImageFileIntoIcon(icon, request.FileName, true, h, w);
  project.TakeAllImages(&icon);
}

}  // namespace

// Mac, b64 and vector files leave outH and outW unset, so callers must initialise them. Those
// kinds and xbm also ignore the side limit; the others add nothing when it is exceeded but still
// report the size.
void LoadImageFileIntoIcon(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                           int& outW) {
  const std::string ext = GetFileExtLower(file);
  if (ext == "wbmp") {
    TWapBitmap wbmp;
    wbmp.LoadFromFile(file);
    outW = wbmp.Width();
    outH = wbmp.Height();
    if (WithinPlainLimit(outW, outH, large)) icon.Images.AddFromBitmap(&wbmp.Bitmap(), nullptr);
  } else if (ext == "xpm") {
    TXPMImage xpm;
    xpm.LoadFromFile(file);
    outW = xpm.Width();
    outH = xpm.Height();
    if (!WithinPlainLimit(outW, outH, large)) return;
    TBitmap colour;
    std::unique_ptr<TBitmap> mask;
    SplitXpm(xpm, colour, mask);
    icon.Images.AddFromBitmap(&colour, mask.get());
  } else if (ext == "xbm") {
    AddXbm(icon, file, &outH, &outW);  // at its own size, whatever it is
  } else if (IsMacExtension(ext)) {
    TakeMacIcons(icon, file);
  } else if (ext == "b64") {
    TakeBase64(icon, file);
  } else if (IsVectorExtension(ext)) {
    LoadVectorFile(icon, file);
  } else {
    LoadThroughRegistry(icon, file, large, outH, outW);
  }
}

// Filter 0 is handed on as "stretched", together with the standard alpha threshold.
void LoadImageFileIntoIconStretched(TAdvancedIcon& icon, const std::string& file, int w,
                                    bool keep, int h) {
  if (!LoadOwnFormatResized(icon, file, w, 0, ImportAlphaThreshold, keep, h))
    LoadOtherStretched(icon, file, w, h);  // the proportions are always kept here
}

// With filter 0 the threshold argument has no effect, because the stretched route uses
// ImportAlphaThreshold.
void LoadImageFileIntoIconResized(TAdvancedIcon& icon, const std::string& file, int w,
                                  int filter, int threshold, bool keep, int h) {
  if (filter == 0)
    LoadImageFileIntoIconStretched(icon, file, w, keep, h);
  else if (!LoadOwnFormatResized(icon, file, w, filter, threshold, keep, h))
    LoadOtherResized(icon, file, w, filter, threshold, keep, h);
}

void AddBitmapToIconResized(TAdvancedIcon& icon, TBitmap& colour, TBitmap* mask, int filter,
                            int threshold, bool keep, int h, int w) {
  // A bitmap that already has the wanted size is added as it is, with the caller's mask, which may
  // be null. Otherwise the conversion keeps the source's pixel format and yields a mask even when
  // none was given. Height comes before width in this parameter list, while ConvertImage takes
  // width first.
  if (colour.Width() == w && colour.Height() == h) {
    icon.Images.AddFromBitmap(&colour, mask);
    return;
  }
  TBitmap converted;
  std::unique_ptr<TBitmap> convertedMask = NewMonochromeBitmap();
  ConvertImage(colour, mask, converted, convertedMask.get(), colour.PixelFormat(), w, h,
               ConvertModeNearest, threshold, keep, filter, nullptr, false);
  icon.Images.AddFromBitmap(&converted, convertedMask.get());
}

void AddBitmapToIconConverted(TAdvancedIcon& icon, TBitmap& colour, TBitmap* mask, bool keep,
                              int h, int w) {
  AddBitmapToIconResized(icon, colour, mask, 0, ImportAlphaThreshold, keep, h, w);
}

void LoadPngFileIntoBitmaps(const std::string& file, int threshold, TBitmap& colour,
                            TBitmap* mask) {
  TPNGImage png;
  png.LoadFromFile(file);
  SplitToColorAndMask(png, &colour, mask, threshold);
}

void LoadBase64ImageText(const std::string& file, int threshold, TAdvancedIcon& icon) {
  TStringList lines;
  lines.LoadFromFile(file);
  // Running backwards keeps the indexes still to be visited valid when a line is deleted.
  for (int i = lines.Count() - 1; i >= 0; --i) {
    const std::string line = Trim(lines[i]);
    if (line.empty())
      lines.Delete(i);
    else
      lines.Put(i, line);
  }
  for (int i = lines.Count() - 1; i >= 0; --i) {
    std::string line;
    for (char c : lines[i])
      if (c != ' ' && c != '\t') line += c;
    // Percent codes are resolved before the header is examined, so that "image%2Fpng" and
    // "base64%2C" are recognised too. "%2B" becomes '+', and the line gets two characters shorter
    // with each replacement. A '%' without two hex digits after it raises EConvertError.
    for (size_t at = line.find('%'); at != std::string::npos; at = line.find('%')) {
      const std::string pair = line.substr(at + 1, 2);
      const int hi = pair.size() == 2 ? HexDigit(pair[0]) : -1;
      const int lo = pair.size() == 2 ? HexDigit(pair[1]) : -1;
      if (hi < 0 || lo < 0) throw EConvertError(Format(PlatformMessages::InvalidInteger, "$" + pair));
      line.replace(at, 3, 1, static_cast<char>(hi * 16 + lo));
    }
    lines.Put(i, line);
  }
  if (lines.Count() == 0) return;
  std::string first = lines[0];
  // For "data:image/png;base64,QUJD" the positions are p2 = 6, p3 = 12, p1 = 16 and p4 = 22. The
  // test below then holds, and substr(22), counted from 0, starts right after the comma with
  // "QUJD". An absent "png" gives p3 = 0 and fails the test, so other image types are ignored
  // without an error.
  const size_t p1 = Pos("base64", first), p2 = Pos("image/", first), p3 = Pos("png", first);
  const size_t comma = p1 == 0 ? std::string::npos : first.find(',', p1 - 1);
  const size_t p4 = comma == std::string::npos ? 0 : comma + 1;
  if (!(p2 != 0 && p2 < p1 && p1 < p4 && p2 < p3)) return;
  lines.Put(0, Trim(first.substr(p4)));
  std::string text;
  // The line breaks added here are skipped by DecodeBase64, so the data may be spread over many
  // lines.
  for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\r\n";
  const std::vector<uint8_t> data = DecodeBase64(text);
  // Such a short result is treated as no picture and ends quietly instead of reaching the PNG
  // reader.
  if (data.size() <= 4) return;
  TPNGImage png;
  png.LoadFromMemory(data.data(), data.size());
  TBitmap colour;
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  SplitToColorAndMask(png, &colour, mask.get(), threshold);
  icon.Images.AddFromBitmap(&colour, mask.get());
}

// Over the limit nothing is added, but the size is reported for the size question.
void LoadPsdFileIntoIcon(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                         int& outW) {
  TPSDImage psd;
  psd.LoadFromFile(file);
  outW = psd.Width();
  outH = psd.Height();
  if (WithinPlainLimit(outW, outH, large)) AddPsdImages(psd, icon);
}

void LoadPsdFileIntoIconStretched(TAdvancedIcon& icon, const std::string& file, int w, bool keep,
                                  int h) {
  TPSDImage psd;
  psd.LoadFromFile(file);
  ForEachPsdImage(psd, [&](TBitmap& source) {
    std::unique_ptr<TBitmap> image =
        source.PixelFormat() == pf1bit ? NewMonochromeBitmap() : std::make_unique<TBitmap>();
    // Copying the source first gives the new image its format; the resize and white fill then
    // replace the content. Without a mask, the area outside rect simply stays white.
    image->Assign(&source);
    bmpSetSizeFill(*image, w, h, clWhite);
    const TRect rect = TargetRect(keep, w, h, source.Width(), source.Height());
    image->Canvas()->StretchDraw(rect, &source);
    icon.Images.AddFromBitmap(image.get(), nullptr);
  });
}

void LoadPsdFileIntoIconResized(TAdvancedIcon& icon, const std::string& file, int w, int filter,
                                int threshold, bool keep, int h) {
  if (filter == 0) {
    LoadPsdFileIntoIconStretched(icon, file, w, keep, h);
    return;
  }
  TPSDImage psd;
  psd.LoadFromFile(file);
  // Each image is converted without a source mask, so the mask that is added comes from the
  // conversion and the given threshold.
  ForEachPsdImage(psd, [&](TBitmap& source) {
    TBitmap image;
    std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
    ConvertImage(source, nullptr, image, mask.get(), source.PixelFormat(), w, h,
                 ConvertModeNearest, threshold, keep, filter, nullptr, false);
    icon.Images.AddFromBitmap(&image, mask.get());
  });
}

void LoadGifFileIntoIcon(TAdvancedIcon& icon, const std::string& file, bool large, int& outH,
                         int& outW) {
  TGIFImage gif;
  gif.LoadFromFile(file);
  outW = gif.Width();
  outH = gif.Height();
  if (WithinPlainLimit(outW, outH, large)) AddGifImageToIcon(icon, gif);
}

void AddGifImageToIcon(TAdvancedIcon& icon, TGIFImage& gif) {
  const int w = gif.Width(), h = gif.Height();
  // The copy is taken before the first drawing. It restores gif for the second rendering and also
  // supplies the frame for the 8-bit bitmap.
  TGIFImage copy;
  copy.Assign(&gif);
  TBitmap onBlack;
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  RenderByDifference(gif, [&]() -> TGraphic& {
    gif.Assign(&copy);
    return gif;
  }, w, h, TRect{0, 0, w, h}, onBlack, *mask);
  TBitmap colour;
  // The colours come from the frame's own indexes rather than from onBlack, which keeps the GIF's
  // palette without a new colour reduction; the renderings serve the mask alone.
  GifToBitmap8(copy, colour);
  ClearUnreferencedPaletteColors(colour, true);
  bmpClearMasked(colour, *mask, false);
  icon.Images.AddFromBitmap(&colour, mask.get());
}

void LoadGifFileIntoIconStretched(TAdvancedIcon& icon, const std::string& file, int w, bool keep,
                                  int h) {
  TGIFImage gif;
  gif.LoadFromFile(file);
  // At the original size the unscaled route is used, which keeps the GIF's own palette.
  if (gif.Width() == w && gif.Height() == h) {
    AddGifImageToIcon(icon, gif);
    return;
  }
  TBitmap onBlack;
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  RenderByDifference(gif, [&]() -> TGraphic& {
    gif.LoadFromFile(file);
    return gif;
  }, w, h, TargetRect(keep, w, h, gif.Width(), gif.Height()), onBlack, *mask);
  TBitmap colour;
  // The scaled rendering is 24-bit, so its colours have to be reduced to 256 again.
  ConvertTo256Colors(onBlack, colour, true, 0, 1);
  bmpClearMasked(colour, *mask, false);
  icon.Images.AddFromBitmap(&colour, mask.get());
}

void LoadGifFileIntoIconResized(TAdvancedIcon& icon, const std::string& file, int w, int filter,
                                int threshold, bool keep, int h) {
  if (filter == 0) {
    LoadGifFileIntoIconStretched(icon, file, w, keep, h);
    return;
  }
  TGIFImage gif;
  gif.LoadFromFile(file);
  // Copied before anything is drawn, so that the white rendering starts from an undrawn GIF.
  TGIFImage copy;
  copy.Assign(&gif);
  const int gw = gif.Width(), gh = gif.Height();
  if (gw == w && gh == h) {
    AddGifImageToIcon(icon, gif);
    return;
  }
  TBitmap onZero, onWhite;
  bmpSetSize32Fill(onZero, gw, gh, 0);
  bmpSetSize32Fill(onWhite, gw, gh, 0x00FFFFFF);
  gif.Draw(*onZero.Canvas(), TRect{0, 0, gw, gh});
  copy.Draw(*onWhite.Canvas(), TRect{0, 0, gw, gh});
  TBitmap full;
  MergeAndResample(onZero, onWhite, filter, TargetRect(keep, w, h, gw, gh), w, h, full);
  TBitmap colour;
  ConvertTo256Colors(full, colour, true, 0, 1);
  std::unique_ptr<TBitmap> mask = NewMonochromeBitmap();
  bmpSetFormatSizeFill(*mask, w, h, clBlack, pf1bit);
  // The mask is taken from the alpha of full, because the 8-bit colour bitmap no longer carries
  // any.
  bmpMaskByAlpha(full, colour, mask.get(), threshold, true);
  icon.Images.AddFromBitmap(&colour, mask.get());
}

void LoadGifFileIntoBitmaps(const std::string& file, TBitmap& colour, TBitmap* mask) {
  TGIFImage gif;
  gif.LoadFromFile(file);
  const int w = gif.Width(), h = gif.Height();
  // Without a mask one rendering is enough, and transparent areas come out black.
  if (mask == nullptr) {
    DrawOn24(gif, colour, w, h, clBlack, TRect{0, 0, w, h});
    return;
  }
  RenderByDifference(gif, [&]() -> TGraphic& {
    gif.LoadFromFile(file);
    return gif;
  }, w, h, TRect{0, 0, w, h}, colour, *mask);
}

namespace {

using TPlainLoader = void (*)(TAdvancedIcon&, const std::string&, bool, int&, int&);
using TResizedLoader = void (*)(TAdvancedIcon&, const std::string&, int, int, int, bool, int);

TImportResult ImportWithSizeQuestion(TPlainLoader plain, TResizedLoader resized,
                                     TAdvancedIcon& icon, const std::string& file,
                                     TImageSizeQuestion* question, const std::string& caption) {
  const int before = icon.Images.Count();
  // Must start at 0: loaders that report no size leave these values alone, which counts as within
  // the limit, so no question is asked for them.
  int w = 0, h = 0;
  // Without a question object nobody can choose a size, so large is true and the limit is lifted.
  plain(icon, file, question == nullptr, h, w);
  // The question needs both conditions: nothing was added and the reported size is over the limit.
  // An oversized xbm has already been added by then and does not lead to it.
  if (question != nullptr && icon.Images.Count() == before && !WithinPlainLimit(w, h, false)) {
    TImageSizeChoice choice;
    // The picture's own size is offered as the starting choice.
    choice.Width = w;
    choice.Height = h;
    if (!question->AskImageSize(caption, file, w, h, choice)) return TImportResult::Cancelled;
    resized(icon, file, choice.Width, choice.Filter, ImportAlphaThreshold,
            choice.KeepProportions, choice.Height);
  }
  // The count is compared again because the resizing loader may also have added nothing.
  return icon.Images.Count() == before ? TImportResult::NothingFound : TImportResult::Added;
}

}  // namespace

// The plain and resizing loaders of one format are passed as a pair and must match the two
// function types above; the PSD and GIF imports below differ only in that pair.
TImportResult ImportImageFile(TAdvancedIcon& icon, const std::string& file,
                              TImageSizeQuestion* question, const std::string& caption) {
  return ImportWithSizeQuestion(LoadImageFileIntoIcon, LoadImageFileIntoIconResized, icon, file,
                                question, caption);
}

TImportResult ImportPsdFile(TAdvancedIcon& icon, const std::string& file,
                            TImageSizeQuestion* question, const std::string& caption) {
  return ImportWithSizeQuestion(LoadPsdFileIntoIcon, LoadPsdFileIntoIconResized, icon, file,
                                question, caption);
}

TImportResult ImportGifFile(TAdvancedIcon& icon, const std::string& file,
                            TImageSizeQuestion* question, const std::string& caption) {
  return ImportWithSizeQuestion(LoadGifFileIntoIcon, LoadGifFileIntoIconResized, icon, file,
                                question, caption);
}

// Has to run before files of unknown kind can reach LoadUnknownKindFile through the file-kind
// table.
void RegisterImageImportLoader() { RegisterFileKindLoader(fkUnknown, LoadUnknownKindFile); }
