/*
 * Reads and writes GIF data through giflib and holds it as a list of frames with one palette index
 * per pixel. Loading walks the file's records, keeps control and comment data until the next image
 * takes them, and changes the object only once a frame has been decoded. Saving builds the whole
 * file in memory before the stream receives a byte. AddFrame appends indexed bitmaps, and
 * RenderFrame turns one frame into 32-bit pixels with alpha, which Draw uses. A frame with an
 * empty map of its own takes its colours from GlobalColorMap.
 */
#include "platform/GifImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/Graphics.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(GifMessages::Invalid); }

// A read position over bytes owned by the caller, which must outlive the decoder. ReadBytes keeps
// pos at or below size, so size minus pos cannot wrap round.
struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// giflib's read callback. At the end of the data it returns fewer bytes than asked for, which
// giflib takes as a read error.
int ReadBytes(GifFileType* gif, GifByteType* buffer, int n) {
  auto* s = static_cast<Source*>(gif->UserData);
  const size_t k = std::min(static_cast<size_t>(n < 0 ? 0 : n), s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

int WriteBytes(GifFileType* gif, const GifByteType* buffer, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), buffer, buffer + n);
  return n;
}

std::vector<TColor> MapColors(const ColorMapObject* map) {
  std::vector<TColor> colours;
  // An empty result is meaningful for a frame: it stands for the global map.
  if (!map || !map->Colors) return colours;
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    colours.push_back(RGB(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
  return colours;
}

// Closes the decoder on each way out of the load, including the exception thrown by Invalid.
struct DecoderCloser {
  GifFileType* gif;
  ~DecoderCloser() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// A colour map object of the next power of two entries (2 at least), padded with black.
ColorMapObject* MakeMap(const std::vector<TColor>& colours) {
  // 5 colours make a map of 8 entries, the last three black, and 1 colour makes a map of 2. Growth
  // stops at 256, and colours beyond that are dropped.
  int n = 2;
  while (n < static_cast<int>(colours.size()) && n < 256) n *= 2;
  std::vector<GifColorType> entries(static_cast<size_t>(n));
  for (size_t i = 0; i < colours.size() && i < entries.size(); ++i) {
    // A TColor has red in its low byte and blue in its third, so 0x0000FF is pure red.
    entries[i].Red = static_cast<GifByteType>(colours[i]);
    entries[i].Green = static_cast<GifByteType>(colours[i] >> 8);
    entries[i].Blue = static_cast<GifByteType>(colours[i] >> 16);
  }
  return GifMakeMapObject(n, entries.data());
}

}  // namespace

void TGIFImage::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadStreamBytes(stream);
  LoadFromMemory(data.data(), data.size());
}

void TGIFImage::LoadFromMemory(const uint8_t* data, size_t size) {
  Source source{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadBytes, &error);
  if (!gif) Invalid();
  DecoderCloser closer{gif};
  if (gif->SWidth < 1 || gif->SHeight < 1 || gif->SWidth > SideLimit || gif->SHeight > SideLimit)
    Invalid();
  std::vector<TGIFFrame> frames;
  GraphicsControlBlock control{};
  bool haveControl = false;
  std::vector<std::string> comments;
  int64_t pixels = 0;
  bool done = false;
  // Damage inside the loop breaks out instead of throwing, so complete frames are kept: a file cut
  // off in its third frame loads as two frames.
  while (!done) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) break;
    if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) break;
      const GifImageDesc& desc = gif->Image;
      if (desc.Width < 0 || desc.Height < 0 || desc.Width > SideLimit || desc.Height > SideLimit)
        break;
      // A frame takes no more pixels than the screen (small screens aside), and no more than
      // its LZW codes left in the file can make: a code of 3 bits or more gives 4096 pixels at most.
      const int64_t area = int64_t{desc.Width} * desc.Height;
      const int64_t screen = int64_t{gif->SWidth} * gif->SHeight;
      const int64_t left = static_cast<int64_t>(source.size - source.pos);
      // On a 10 by 10 screen a frame may still have 65536 pixels. With 100 bytes left, 800 bits
      // give 266 whole codes, one more is allowed for rounding, and 267 times 4096 caps the frame
      // at 1093632 pixels. The test comes before the pixel buffer is allocated.
      if (area > std::max<int64_t>(screen, 65536) || area > (left * 8 / 3 + 1) * 4096) break;
      // The added 1 makes empty frames count towards the limit as well.
      pixels += area + 1;
      if (pixels > MaxPixels || static_cast<int>(frames.size()) >= MaxFrames) break;
      TGIFFrame frame;
      frame.Left = desc.Left, frame.Top = desc.Top;
      frame.Width = desc.Width, frame.Height = desc.Height;
      frame.ColorMap = MapColors(desc.ColorMap);
      // A control block belongs to the one image after it, so the flag is dropped once its values
      // are copied.
      if (haveControl) {
        frame.HasControl = true;
        frame.Disposal = control.DisposalMode;
        frame.Delay = control.DelayTime;
        frame.TransparentIndex = control.TransparentColor;
        haveControl = false;
      }
      frame.Comments = std::move(comments);
      // A moved-from vector has unspecified contents, so it is emptied before it collects comments
      // for the next frame.
      comments.clear();
      frame.Pixels.resize(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height));
      bool ok = true;
      // After the first failure the remaining calls do nothing, and the frame is discarded below.
      auto readRow = [&](int y) {
        if (ok && DGifGetLine(gif, frame.Pixels.data() + static_cast<size_t>(y) * frame.Width,
                              frame.Width) == GIF_ERROR)
          ok = false;
      };
      if (frame.Width > 0 && frame.Height > 0) {
        if (desc.Interlace) {
          // Interlaced rows are stored in four passes. For a height of 10 they are rows 0 and 8,
          // then 4, then 2 and 6, then 1, 3, 5, 7 and 9, so each row is filled once.
          static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
          for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) readRow(y);
        } else {
          for (int y = 0; y < frame.Height; ++y) readRow(y);
        }
      } else {
        // Nothing to decode, but the image data blocks still follow.
        int codeSize = 0;
        GifByteType* block = nullptr;
        // Runs through the blocks to the null one, so that the next record is looked for after
        // them and not inside them.
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) ok = false;
        while (ok && block != nullptr)
          if (DGifGetCodeNext(gif, &block) == GIF_ERROR) ok = false;
      }
      if (!ok) break;
      frames.push_back(std::move(frame));
    } else if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
      // The first byte of a block is its length and the data starts after it, so this makes sure
      // the four bytes of a control block are there to read.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        DGifExtensionToGCB(block[0], block + 1, &control);
        haveControl = true;
      }
      const bool comment = code == COMMENT_EXT_FUNC_CODE;
      std::string text;
      bool ok = true;
      // Extensions that are not used are read to their end too, because the next record starts
      // only after the last block.
      while (block != nullptr) {
        // Comment blocks are at most 255 bytes each, bounded by the file.
        if (comment) text.append(reinterpret_cast<const char*>(block + 1), block[0]);
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          ok = false;
          break;
        }
      }
      if (!ok) break;
      if (comment) comments.push_back(std::move(text));
    } else {
      done = true;
    }
  }
  if (frames.empty()) Invalid();
  ScreenWidth = gif->SWidth;
  ScreenHeight = gif->SHeight;
  BackgroundIndex = gif->SBackGroundColor;
  // Copied while the decoder is still open; closer frees giflib's map on return.
  GlobalColorMap = MapColors(gif->SColorMap);
  Frames = std::move(frames);
  Changed();
}

void TGIFImage::SaveToStream(TStream& stream) {
  if (Frames.empty() || ScreenWidth < 1 || ScreenHeight < 1) Invalid();
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteBytes, &error);
  if (!gif) Invalid();
  bool ok = true;
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = GlobalColorMap.empty() ? nullptr : MakeMap(GlobalColorMap);
  ok = EGifPutScreenDesc(gif, ScreenWidth, ScreenHeight, 8, BackgroundIndex, global) != GIF_ERROR;
  // giflib made its own copy of the map, so this one can go at once, whether or not the call
  // succeeded.
  if (global) GifFreeMapObject(global);
  // Several frames count as an animation and get the loop block even when Looping is false; a
  // single frame gets it only when Looping is set.
  if (ok && (Frames.size() > 1 || Looping)) {
    static const GifByteType kLoop[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, kLoop) != GIF_ERROR &&
         EGifPutExtensionTrailer(gif) != GIF_ERROR;
  }
  for (const TGIFFrame& frame : Frames) {
    if (!ok) break;
    // A transparent index can be stored only in a control block, so having one forces the block
    // even without HasControl. An index below zero means no transparency.
    if (frame.HasControl || frame.TransparentIndex >= 0) {
      GraphicsControlBlock control{};
      control.DisposalMode = frame.Disposal;
      control.DelayTime = frame.Delay;
      control.TransparentColor = frame.TransparentIndex;
      GifByteType bytes[4];
      const size_t n = EGifGCBToExtension(&control, bytes);
      ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), bytes) != GIF_ERROR;
    }
    for (const std::string& text : frame.Comments) {
      if (!ok) break;
      ok = EGifPutExtensionLeader(gif, COMMENT_EXT_FUNC_CODE) != GIF_ERROR;
      // A block's length is one byte, so 600 characters go out as blocks of 255, 255 and 90. An
      // empty comment still gets its leader and trailer.
      for (size_t at = 0; ok && at < text.size(); at += 255)
        ok = EGifPutExtensionBlock(gif, static_cast<int>(std::min<size_t>(255, text.size() - at)),
                                   text.data() + at) != GIF_ERROR;
      ok = ok && EGifPutExtensionTrailer(gif) != GIF_ERROR;
    }
    ColorMapObject* local = frame.ColorMap.empty() ? nullptr : MakeMap(frame.ColorMap);
    // giflib drops the previous frame's copy of its local map unfreed when a frame has none.
    if (gif->Image.ColorMap) {
      GifFreeMapObject(gif->Image.ColorMap);
      gif->Image.ColorMap = nullptr;
    }
    // Testing ok first skips the write after a failure, while the local map is still freed below.
    ok = ok && EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, false,
                                local) != GIF_ERROR;
    if (local) GifFreeMapObject(local);
    for (int y = 0; ok && y < frame.Height; ++y)
      ok = EGifPutLine(gif, const_cast<GifPixelType*>(frame.Pixels.data()) +
                                static_cast<size_t>(y) * frame.Width,
                       frame.Width) != GIF_ERROR;
  }
  // Called even after a failure, because it also frees the encoder. It writes the end of the file
  // too, so its own error spoils the result.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  if (!ok) Invalid();
  stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

void TGIFImage::AddFrame(const TBitmap& bitmap, const TBitmap* mask, int left, int top,
                         int delay, int disposal) {
  const TPixelFormat format = bitmap.PixelFormat();
  // Only these formats hold palette indexes, and each index fits the one byte per pixel of a
  // frame.
  if (format != pf1bit && format != pf4bit && format != pf8bit)
    throw EInvalidGraphic(GifMessages::NotIndexed);
  TGIFFrame frame;
  frame.Left = left, frame.Top = top;
  frame.Width = bitmap.Width(), frame.Height = bitmap.Height();
  frame.Delay = delay, frame.Disposal = disposal;
  frame.HasControl = delay != 0 || disposal != 0;
  std::vector<TColor> palette = bitmap.Palette();
  // Keeps the map from being empty, which in a frame would mean the global map.
  if (palette.empty()) palette.push_back(clBlack);
  frame.Pixels.resize(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height));
  // used marks indexes seen on opaque pixels, and clear marks pixels the mask makes transparent.
  // An index found only under the mask therefore stays free for the transparent entry.
  std::vector<bool> used(256, false), clear(frame.Pixels.size(), false);
  bool anyClear = false;
  for (int y = 0; y < frame.Height; ++y)
    for (int x = 0; x < frame.Width; ++x) {
      const size_t i = static_cast<size_t>(y) * frame.Width + x;
      frame.Pixels[i] = static_cast<uint8_t>(bitmap.RawPixel(x, y));
      // White in the mask means transparent. Pixels beyond the edge of a smaller mask stay opaque.
      if (mask && x < mask->Width() && y < mask->Height() && (mask->PixelColor(x, y) & 0xFFFFFF) == clWhite) {
        clear[i] = anyClear = true;
      } else {
        used[frame.Pixels[i]] = true;
      }
    }
  if (anyClear) {
    // Looks for an unused entry first, then for room to add one. With 4 entries of which 0, 1 and
    // 3 are used, the index is 2; with all 4 used, a black entry is added as index 4.
    int index = -1;
    for (int i = 0; i < static_cast<int>(palette.size()); ++i)
      if (!used[static_cast<size_t>(i)]) {
        index = i;
        break;
      }
    if (index < 0 && palette.size() < 256) {
      index = static_cast<int>(palette.size());
      palette.push_back(clBlack);
    }
    if (index < 0) {
      // Every entry is in use: the last one gives way, its pixels take their nearest other entry.
      index = 255;
      // Reached only when the palette has at least 256 entries, so entry 255 exists.
      TColor key = palette[255];
      int best = 0;
      int64_t bestDistance = INT64_MAX;
      for (int i = 0; i < 255; ++i) {
        const int dr = int(palette[i] & 255) - int(key & 255), dg = int((palette[i] >> 8) & 255) - int((key >> 8) & 255),
                  db = int((palette[i] >> 16) & 255) - int((key >> 16) & 255);
        const int64_t d = int64_t{dr} * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when two entries are equally near.
        if (d < bestDistance) bestDistance = d, best = i;
      }
      for (size_t i = 0; i < frame.Pixels.size(); ++i)
        if (frame.Pixels[i] == 255) frame.Pixels[i] = static_cast<uint8_t>(best);
    }
    // Must follow the replacement of index 255 above, which would otherwise turn these transparent
    // pixels into the nearest colour.
    for (size_t i = 0; i < frame.Pixels.size(); ++i)
      if (clear[i]) frame.Pixels[i] = static_cast<uint8_t>(index);
    frame.TransparentIndex = index;
    frame.HasControl = true;
  }
  // The first frame's palette becomes the global map, and a later frame stores its own only if it
  // differs. The comparison comes after the transparent entry was chosen, since that may have
  // added a colour.
  if (Frames.empty()) {
    GlobalColorMap = palette;
  } else if (palette != GlobalColorMap) {
    frame.ColorMap = palette;
  }
  // The screen only grows: a frame 50 wide at left 70 widens a screen of 100 to 120.
  ScreenWidth = std::max(ScreenWidth, left + frame.Width);
  ScreenHeight = std::max(ScreenHeight, top + frame.Height);
  Frames.push_back(std::move(frame));
  Changed();
}

void TGIFImage::RenderFrame(int index, TBitmap& dest) const {
  // The zeroed buffer gives alpha 0 to each pixel the frame does not cover. An index out of range
  // leaves this blank picture at full screen size.
  dest.SetImage(ScreenWidth, ScreenHeight, pf32bit, {},
                std::vector<uint8_t>(static_cast<size_t>(DibStride(ScreenWidth, 32) * ScreenHeight)));
  if (index < 0 || index >= static_cast<int>(Frames.size())) return;
  const TGIFFrame& frame = Frames[static_cast<size_t>(index)];
  const std::vector<TColor>& map = frame.ColorMap.empty() ? GlobalColorMap : frame.ColorMap;
  for (int y = 0; y < frame.Height; ++y) {
    const int sy = frame.Top + y;
    // A frame may reach past the screen, so rows and columns outside it are skipped.
    if (sy < 0 || sy >= ScreenHeight) continue;
    uint8_t* row = dest.ScanLine(sy);
    for (int x = 0; x < frame.Width; ++x) {
      const int sx = frame.Left + x;
      if (sx < 0 || sx >= ScreenWidth) continue;
      const int v = frame.Pixels[static_cast<size_t>(y) * frame.Width + x];
      // Pixel values run from 0 to 255, so a negative TransparentIndex matches none of them.
      if (v == frame.TransparentIndex) continue;
      const TColor c = v < static_cast<int>(map.size()) ? map[static_cast<size_t>(v)] : clBlack;
      uint8_t* p = row + 4 * sx;
      // The bytes are stored as blue, green, red and alpha, the reverse of the colour order in a
      // TColor.
      p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c), p[3] = 255;
    }
  }
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (Frames.empty()) return;
  TBitmap picture;
  // Only the first frame is shown; Delay, Disposal and later frames play no part here.
  RenderFrame(0, picture);
  DrawAlphaBitmap(canvas, rect, picture);
}

void TGIFImage::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TGIFImage*>(source);
  if (!other) {
    // Other kinds of source are left to the base class.
    TGraphic::Assign(source);
    return;
  }
  if (other == this) return;
  ScreenWidth = other->ScreenWidth, ScreenHeight = other->ScreenHeight;
  BackgroundIndex = other->BackgroundIndex;
  GlobalColorMap = other->GlobalColorMap;
  Frames = other->Frames;
  Looping = other->Looping;
  Changed();
}
