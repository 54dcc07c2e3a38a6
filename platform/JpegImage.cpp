/*
 * Reads and writes JPEG pictures through libjpeg, between memory buffers and bitmaps. libjpeg
 * reports a fatal error through a callback that must not return, so OnError jumps back into Decode
 * or Encode, which clean up and return false; their callers then raise EInvalidGraphic with the
 * saved text. Because such a jump skips destructors, the buffers and the ErrorManager live in the
 * calling functions and are passed in by pointer.
 */
#include "platform/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

constexpr int kMaxScans = 1000;
constexpr long kMaxMemory = 512L << 20;

// pub must stay the first member: the callbacks get only a pointer to it and cast that back to the
// whole ErrorManager.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump, while the libjpeg object still holds the error's details.
void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings and trace messages are ignored, so data that libjpeg can patch up still gives a
// picture.
void OnMessage(j_common_ptr, int) {}

// A file with thousands of tiny progressive scans costs a full pass each.
void OnProgress(j_common_ptr info) {
  // Leaves by the same jump as OnError, so Decode needs no separate path for it.
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(err->message, sizeof err->message, "too many scans");
    std::longjmp(err->jump, 1);
  }
}

struct Decoded {
  bool tooLarge = false;
  TCodecImage image;
  std::vector<uint8_t> ink;  // one row of C, M, Y, K samples
};

// Multiplies the remaining light of the ink and of black, both as 255 for no ink, and rounds to
// nearest. Ink 200 with black 0, not inverted, becomes 55 and 255, which gives 55.
uint8_t InkToChannel(unsigned c, unsigned k, bool inverted) {
  if (!inverted) c = 255 - c, k = 255 - k;
  return static_cast<uint8_t>((c * k + 127) / 255);
}

// Returns false with err->message set on a decoder error; no C++ object lives in this frame.
bool Decode(const uint8_t* data, size_t size, int maxSide, Decoded* out, ErrorManager* err) {
  jpeg_decompress_struct info;
  jpeg_progress_mgr progress;
  // The error manager must be in place before jpeg_create_decompress, which can already fail; that
  // call clears the other fields, so the memory limit and the progress monitor are set after it.
  info.err = jpeg_std_error(&err->pub);
  err->pub.error_exit = OnError;
  err->pub.emit_message = OnMessage;
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxMemory;
  progress.progress_monitor = OnProgress;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.image_width < 1 || info.image_height < 1 ||
      info.image_width > static_cast<JDIMENSION>(maxSide) ||
      info.image_height > static_cast<JDIMENSION>(maxSide)) {
    // No message is set on this path, so the caller must test tooLarge before using err->message.
    out->tooLarge = true;
    jpeg_destroy_decompress(&info);
    return false;
  }
  bool cmyk = false, inverted = false, grey = false;
  // libjpeg turns YCCK into CMYK but not CMYK into BGR, so that last step is done row by row
  // below. Files with an Adobe marker are taken to store their inks inverted.
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    info.out_color_space = JCS_CMYK;
    cmyk = true;
    inverted = info.saw_Adobe_marker;
  } else if (info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
    grey = true;
  } else {
    info.out_color_space = JCS_EXT_BGR;
  }
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width);
  out->image.Allocate(w, info.output_height, grey ? pf8bit : pf24bit, maxSide,
                      JpegMessages::TooLarge);
  if (cmyk) out->ink.resize(static_cast<size_t>(w) * 4);
  while (info.output_scanline < info.output_height) {
    uint8_t* dest = out->image.Row(static_cast<int>(info.output_scanline));
    // Grey and BGR rows are decoded straight into the picture; CMYK needs four bytes per pixel and
    // goes through ink first.
    JSAMPROW row = cmyk ? out->ink.data() : dest;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      const uint8_t* s = out->ink.data();
      for (int x = 0; x < w; ++x, s += 4, dest += 3) {
        // Each ink takes away its opposite colour: yellow sets blue, magenta green and cyan red.
        dest[0] = InkToChannel(s[2], s[3], inverted);
        dest[1] = InkToChannel(s[1], s[3], inverted);
        dest[2] = InkToChannel(s[0], s[3], inverted);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// jpeg_mem_dest allocates data with malloc, hence std::free and not delete.
struct DestBuffer {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~DestBuffer() { std::free(data); }
};

// Expects rows to be packed without padding, one byte per pixel for grey and otherwise three in
// blue, green, red order.
bool Encode(const TBitmap* bitmap, int quality, DestBuffer* dest, const std::vector<uint8_t>* rows,
            bool grey, ErrorManager* err) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&err->pub);
  err->pub.error_exit = OnError;
  err->pub.emit_message = OnMessage;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &dest->data, &dest->size);
  info.image_width = static_cast<JDIMENSION>(bitmap->Width());
  info.image_height = static_cast<JDIMENSION>(bitmap->Height());
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = static_cast<size_t>(bitmap->Width()) * (grey ? 1 : 3);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rows->data()) + rowBytes * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

void LoadJpegFromMemory(const uint8_t* data, size_t size, TBitmap& bitmap, int maxSide) {
  Decoded decoded;
  ErrorManager err;
  err.message[0] = 0;
  if (!Decode(data, size, maxSide, &decoded, &err)) {
    if (decoded.tooLarge) throw EInvalidGraphic(JpegMessages::TooLarge);
    throw EInvalidGraphic(std::string(JpegMessages::Invalid) + ": " + err.message);
  }
  decoded.image.MoveInto(bitmap);
}

void SaveJpegToStream(const TBitmap& bitmap, TStream& stream, int quality) {
  const int w = bitmap.Width(), h = bitmap.Height();
  // 65500 is the largest side libjpeg accepts.
  if (w < 1 || h < 1 || w > 65500 || h > 65500) throw EInvalidGraphic(JpegMessages::TooLarge);
  // An 8-bit picture counts as grey only when its palette is the plain grey ramp, because its
  // bytes are then the brightness itself; with other palettes the colours are looked up and stored
  // as 24 bits.
  bool grey = bitmap.PixelFormat() == pf8bit && bitmap.Palette() == GrayPalette256();
  std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * (grey ? 1 : 3));
  for (int y = 0; y < h; ++y) {
    uint8_t* d = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * (grey ? 1 : 3);
    const uint8_t* s = bitmap.ScanLine(y);
    if (grey || bitmap.PixelFormat() == pf24bit) {
      std::memcpy(d, s, static_cast<size_t>(w) * (grey ? 1 : 3));
    } else {
      for (int x = 0; x < w; ++x, d += 3) {
        const TColor c = bitmap.PixelColor(x, y);
        // TColor holds red in its lowest byte: 0x102030 is stored as 0x10, 0x20, 0x30, which is
        // blue, green, red.
        d[0] = static_cast<uint8_t>(c >> 16), d[1] = static_cast<uint8_t>(c >> 8), d[2] = static_cast<uint8_t>(c);
      }
    }
  }
  DestBuffer dest;
  ErrorManager err;
  if (!Encode(&bitmap, quality, &dest, &rows, grey, &err))
    throw EInvalidGraphic(std::string(JpegMessages::Invalid) + ": " + err.message);
  // Nothing is written until the whole picture is encoded, so an encoding error leaves the stream
  // as it was.
  stream.WriteBuffer(dest.data, static_cast<int64_t>(dest.size));
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadStreamBytes(stream);
  LoadJpegFromMemory(data.data(), data.size(), *this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
  SaveJpegToStream(*this, stream, CompressionQuality);
}
