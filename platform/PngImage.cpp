/*
 * Decodes PNG data through libpng into packed or B,G,R rows with a separate alpha plane, encodes
 * such images again, and converts them to and from bitmaps. A load fills a fresh image and moves
 * it into place only after the decoder succeeds, or passes the rows straight to a sink. A save
 * checks the palette first, then runs either through libpng or, for large images on several cores,
 * through a writer that compresses bands of rows in threads and emits the chunks itself; both get
 * their rows from the same row builder. Drawing goes through a temporary bitmap that is blended
 * onto the canvas.
 */
#include "platform/PngImage.h"

#include <png.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/Canvas.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/SysUtils.h"

// libpng reports errors by longjmp. The functions that call into libpng after setjmp keep no
// objects with destructors of their own: every buffer lives in a context owned by the caller,
// and the callbacks never let a C++ exception reach libpng's frames.

namespace {

// Scales 0..65535 to 0..255 with rounding, since 65535 / 255 = 257: 128 gives 0, 129 gives 1 and
// 65535 gives 255. Dropping the low byte would round down instead.
uint8_t Reduce16(unsigned value) { return static_cast<uint8_t>((value + 128) / 257); }
unsigned BigEndian16(const uint8_t* p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

// Sample x of a row packed at 1, 2, 4 or 8 bits per pixel, the high bits first.
unsigned PackedSample(const uint8_t* row, int x, int bits) {
  // The byte index is x divided by the samples per byte, the shift counts down from the high end.
  // Sample 5 at 2 bits is in byte 1 (5 >> 2), shifted by 6 - 2 * 1 = 4; at 4 bits the even samples
  // are the high nibbles.
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
    default: return row[x];
  }
}

// Lives in the frame that calls the setjmp function, so the text is still there after the longjmp
// and can go into the exception.
struct ErrorState {
  char message[256] = {};
};

// libpng requires that an error handler does not return. The message is copied, cut to 255
// characters, and control jumps to the setjmp in ReadInner or WriteInner, which reports failure by
// its return value.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (state) std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing warnings to stderr, as its default one does.
void OnPngWarning(png_structp, png_const_charp) {}

// Input for OnPngRead: a stream when one is set, otherwise the size bytes at data. pos moves only
// for memory input, and Load uses it to find where the PNG ended.
struct ReadSource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  TStream* stream = nullptr;
  // Bytes the source can still give from the start of the PNG (UINT64_MAX: unknown), the bytes
  // handed to libpng so far and where the next chunk header starts. A chunk whose declared
  // length runs past the data is refused before libpng allocates room for it.
  uint64_t available = UINT64_MAX;
  uint64_t delivered = 0;
  // The signature fills the first 8 bytes, so the first chunk header starts at offset 8.
  uint64_t nextChunk = 8;
  bool tracking = true;
};

// False when the read that starts a chunk header declares more bytes than the source has.
bool CheckChunkHeader(ReadSource& source, const uint8_t* bytes, size_t count) {
  if (!source.tracking) return true;
  const uint64_t start = source.delivered;
  // Reads of chunk data and CRCs begin between headers and pass unchecked; only a read that begins
  // exactly at the expected header is parsed.
  if (start != source.nextChunk) {
    // Reads that run across a header are not libpng's way: stop checking.
    if (start < source.nextChunk && start + count > source.nextChunk) source.tracking = false;
    return true;
  }
  if (count < 8) {
    source.tracking = false;
    return true;
  }
  const uint64_t length = (uint64_t{bytes[0]} << 24) | (uint64_t{bytes[1]} << 16) |
                          (uint64_t{bytes[2]} << 8) | bytes[3];
  // A chunk takes 12 bytes besides its data: length, type and CRC at 4 each. IHDR at offset 8 with
  // length 13 puts the next header at 8 + 12 + 13 = 33. In 64 bits even the largest 32-bit length
  // cannot wrap the sum.
  source.nextChunk = start + 12 + length;
  return source.available == UINT64_MAX || source.nextChunk <= source.available;
}

// A short read counts as failure. An exception is turned into false here because it must not
// unwind through libpng's C frames, and the handler is finished before the caller raises the
// libpng error by longjmp.
bool ReadFromStream(TStream& stream, void* out, size_t count) noexcept {
  try {
    return stream.Read(out, static_cast<int64_t>(count)) == static_cast<int64_t>(count);
  } catch (...) {
    return false;
  }
}

void OnPngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
  bool ok = false;
  if (source->stream) {
    // For memory input pos never passes size, so the subtraction in the other branch cannot wrap,
    // and a request beyond the end fails without moving pos.
    ok = ReadFromStream(*source->stream, out, count);
  } else if (count <= source->size - source->pos) {
    std::memcpy(out, source->data + source->pos, count);
    source->pos += count;
    ok = true;
  }
  if (!ok) png_error(png, "unexpected end of data");
  // The check has to come before delivered is advanced, as it takes delivered for the offset at
  // which these bytes start.
  const bool fits = CheckChunkHeader(*source, out, count);
  source->delivered += count;
  if (!fits) png_error(png, "chunk longer than the data");
}

// Chunks the program never uses (every ancillary chunk but tRNS) are skipped unread, and no
// other chunk may ask for more room.
void SetReadLimits(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_cache_max(png, 128);
  png_set_chunk_malloc_max(png, 1 << 20);
}

// Owned by Write, outside the function that calls setjmp, so the vectors are destroyed normally
// after a libpng error. The size of row is also the row length the banded writer works with.
struct WriteContext {
  TStream* stream = nullptr;
  std::vector<uint8_t> row;
  std::vector<png_color> palette;
  std::vector<uint8_t> alphas;
};

// The write side of the same rule: stream exceptions end here and become a libpng error in
// OnPngWrite.
bool WriteToStream(TStream& stream, const uint8_t* data, size_t count) noexcept {
  try {
    stream.WriteBuffer(data, static_cast<int64_t>(count));
    return true;
  } catch (...) {
    return false;
  }
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t count) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  if (!WriteToStream(*context->stream, data, count)) png_error(png, "cannot write the data");
}

// Needed although it does nothing: given a null flush function, libpng falls back to one that
// treats the I/O pointer as a FILE*.
void OnPngFlush(png_structp) {}

// Frees the libpng structs when Read leaves, by return or by exception. info stays null when its
// creation failed, and then only png is destroyed.
struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// Buffers and values that must outlive a longjmp out of ReadInner. The size is kept here as well
// so that Read can name it in the too-large message.
struct ReadContext {
  std::vector<uint8_t> raw;
  png_color_16 key = {};
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

// ReadInner returns these instead of throwing, and Read turns them into a result or an exception
// once the libpng calls are over.
enum ReadResult { rrDone, rrSunk, rrError, rrTooLarge };

// What SaveToStream writes for the held data.
struct WriteForm {
  int colorType = 0;
  int bitDepth = 0;
};

size_t PngRowBytes(int width, const WriteForm& form) {
  const int channels = form.colorType == PNG_COLOR_TYPE_GRAY_ALPHA  ? 2
                       : form.colorType == PNG_COLOR_TYPE_RGB       ? 3
                       : form.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                     : 1;
  // Bits are rounded up to whole bytes: 5 pixels of 2-bit grey need (10 + 7) / 8 = 2 bytes, 3
  // pixels of 8-bit RGB need 9.
  return (static_cast<size_t>(width) * channels * form.bitDepth + 7) / 8;
}

}  // namespace

// Holds no state of its own: what a call needs comes in as arguments, which lets several bands
// build rows of one image at the same time.
struct PngCodec {
  static bool Read(ReadSource& source, TPNGImage& out, TPngRowSink* sink);
  static ReadResult ReadInner(png_structp png, png_infop info, ReadSource& source,
                              TPNGImage& out, ReadContext& context, TPngRowSink* sink);
  static void ConvertRow(const uint8_t* raw, int y, int depth, TPNGImage& out,
                         const png_color_16& key);
  static void Write(const TPNGImage& image, TStream& stream, int bands);
  static void WriteBands(const TPNGImage& image, const WriteForm& form, const WriteContext& context,
                         int bands);
  static WriteForm FormOf(const TPNGImage& image);
  static int BandsFor(const TPNGImage& image);
  static int WriteInner(png_structp png, png_infop info, const TPNGImage& image,
                        const WriteForm& form, WriteContext& context);
  static void BuildRow(const TPNGImage& image, const WriteForm& form, int y, uint8_t* row);
};

// Returns true when the sink took the rows, in which case out was not filled in. On an exception
// out may be half filled, so callers pass a fresh image and not the one the user sees.
bool PngCodec::Read(ReadSource& source, TPNGImage& out, TPngRowSink* sink) {
  ErrorState error;
  ReadContext context;
  ReadStructs structs;
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (structs.png) structs.info = png_create_info_struct(structs.png);
  if (!structs.png || !structs.info)
    throw EOutOfMemory(std::string(PngMessages::Invalid) + ": out of memory");
  switch (ReadInner(structs.png, structs.info, source, out, context, sink)) {
    case rrDone:
      return false;
    case rrSunk:
      return true;
    case rrTooLarge:
      throw EInvalidGraphic(Format(PngMessages::TooLarge, static_cast<int>(context.width),
                                   static_cast<int>(context.height)));
    case rrError:
      break;
  }
  throw EInvalidGraphic(std::string(PngMessages::Invalid) + ": " + error.message);
}

ReadResult PngCodec::ReadInner(png_structp png, png_infop info, ReadSource& source,
                               TPNGImage& out, ReadContext& context, TPngRowSink* sink) {
  // The first pass gets 0 and goes on; an error in any libpng call below comes back here with 1.
  // Nothing declared after this point may need a destructor, as the jump would skip it.
  if (setjmp(png_jmpbuf(png))) return rrError;
  png_set_read_fn(png, &source, OnPngRead);
  SetReadLimits(png);
  png_read_info(png, info);

  int depth = 0;
  int type = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &context.width, &context.height, &depth, &type, &interlace, nullptr,
               nullptr);
  // The limit itself is refused: with SideLimit 100 a side of 99 passes and 100 does not. The test
  // comes before any row storage is sized from the header, and it also makes the casts to int
  // below lossless.
  const int limit = std::max(out.SideLimit, 1);
  if (context.width >= static_cast<png_uint_32>(limit) ||
      context.height >= static_cast<png_uint_32>(limit))
    return rrTooLarge;
  const int width = static_cast<int>(context.width);
  const int height = static_cast<int>(context.height);

  // The sink's rows in place of the image's: libpng only swaps R and B.
  const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 0;
  // Begin is asked last, only when the file's rows already have the sink's layout: 8-bit RGB or
  // RGBA, not interlaced, no tRNS. If it declines, decoding goes on into the image as usual.
  if (sink && channels != 0 && depth == 8 && interlace == PNG_INTERLACE_NONE &&
      !png_get_valid(png, info, PNG_INFO_tRNS) && sink->Begin(width, height, channels)) {
    png_set_bgr(png);
    png_read_update_info(png, info);
    // The sink was told the width and the channel count, so a row of another length would overrun
    // or underfill its rows.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * channels)
      png_error(png, "unexpected row size");
    for (int y = 0; y < height; ++y) png_read_row(png, sink->Row(y), nullptr);
    // Damage after the last row is still an error, so a load can throw although the sink has
    // already received every row.
    png_read_end(png, nullptr);
    return rrSunk;
  }

  // ConvertRow reads the width, colour type and row layout from out, so these fields must be set
  // before the first row is converted.
  out.width_ = width;
  out.height_ = height;
  out.colorType_ = type;
  out.bitDepth_ = depth;
  out.interlaced_ = interlace != PNG_INTERLACE_NONE;

  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) && entries) {
      count = std::min(count, 256);
      for (int i = 0; i < count; ++i)
        out.palette_.push_back(RGB(entries[i].red, entries[i].green, entries[i].blue));
    }
  }
  bool keyed = false;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    // For palette images this yields a table of alphas, for grey and RGB a single transparent
    // colour, so one of the two outputs stays unused.
    png_get_tRNS(png, info, &alphas, &count, &key);
    out.hasTransparency_ = true;
    if (type == PNG_COLOR_TYPE_PALETTE) {
      // The table may be shorter than the palette; IndexAlpha treats the entries it lacks as
      // opaque.
      if (alphas) out.transparency_.assign(alphas, alphas + std::clamp(count, 0, 256));
    } else if (key && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB)) {
      // The key stays at the file's own depth, since ConvertRow compares it with samples that have
      // not been reduced yet.
      context.key = *key;
      keyed = true;
    }
  }
  out.keyedAlpha_ = keyed;

  const bool indexed = (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_PALETTE) && depth <= 8;
  // 2-bit samples are held as 4-bit ones, so that rows come in 1, 4, 8 or 24 bits only. bitDepth_
  // still says 2, and code that reads rows must use pixelBits_. A 5-pixel row of 2-bit samples
  // grows from 2 bytes to 3.
  if (indexed)
    out.pixelBits_ = depth == 2 ? 4 : depth;
  else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
    out.pixelBits_ = 8;
  else
    out.pixelBits_ = 24;
  // Computed in 64 bits because width * 24 can exceed an int for large sides.
  out.rowBytes_ = static_cast<int>((static_cast<int64_t>(width) * out.pixelBits_ + 7) / 8);
  // The zero fill matters: widening 2-bit samples ORs them into the row.
  out.rows_.assign(static_cast<size_t>(out.rowBytes_) * static_cast<size_t>(height), 0);
  // Starts opaque, because for keyed images ConvertRow only clears the pixels that match the key.
  if (keyed || type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA)
    out.alpha_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 255);

  // Must come before png_read_update_info, which fixes the row size for the requested handling.
  // The result is 7 for an interlaced file and 1 otherwise.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rawBytes = png_get_rowbytes(png, info);
  if (passes > 1) {
    // Each pass fills in only some of the pixels, so the raw image is kept whole across the passes
    // and converted after the last one.
    context.raw.assign(rawBytes * static_cast<size_t>(height), 0);
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < height; ++y) png_read_row(png, context.raw.data() + rawBytes * y, nullptr);
    for (int y = 0; y < height; ++y)
      ConvertRow(context.raw.data() + rawBytes * y, y, depth, out, context.key);
  } else {
    // Without interlacing each row is complete when read, and one row of raw data is enough.
    context.raw.assign(rawBytes, 0);
    for (int y = 0; y < height; ++y) {
      png_read_row(png, context.raw.data(), nullptr);
      ConvertRow(context.raw.data(), y, depth, out, context.key);
    }
  }
  // Reads on through the end chunk. This also leaves the source just past the PNG, where Load then
  // puts the position of a memory stream.
  png_read_end(png, nullptr);
  return rrDone;
}

// Turns one row in the file's layout into the image's layout and fills its alpha plane row, if
// there is one. A keyed image always has that plane, so alpha is not null wherever keyed is true.
void PngCodec::ConvertRow(const uint8_t* raw, int y, int depth, TPNGImage& out,
                          const png_color_16& key) {
  const int width = out.width_;
  uint8_t* row = out.rows_.data() + static_cast<size_t>(out.rowBytes_) * y;
  uint8_t* alpha = out.alpha_.empty() ? nullptr : out.alpha_.data() + static_cast<size_t>(width) * y;
  const bool keyed = out.keyedAlpha_;
  switch (out.colorType_) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      if (depth == 16) {
        for (int x = 0; x < width; ++x) {
          // The key is compared at full depth. 0x1234 and 0x1235 both reduce to 18, so a
          // comparison after the reduction would also make neighbours of the key transparent.
          const unsigned v = BigEndian16(raw + 2 * x);
          row[x] = Reduce16(v);
          if (keyed && v == key.gray) alpha[x] = 0;
        }
        break;
      }
      // Two 2-bit samples go into each byte, the even one in the high nibble: the raw byte 0x1B
      // (0, 1, 2, 3) becomes 0x01 0x23. At the other depths the held row has the file's packing
      // and is copied.
      if (depth == 2) {
        for (int x = 0; x < width; ++x)
          row[x >> 1] |= static_cast<uint8_t>(PackedSample(raw, x, 2) << ((x & 1) ? 0 : 4));
      } else {
        std::memcpy(row, raw, static_cast<size_t>(out.rowBytes_));
      }
      // Reads the raw row, not the held one, because depth describes the packing of the file.
      // Palette images are never keyed, so this applies to grey alone.
      if (keyed)
        for (int x = 0; x < width; ++x)
          if (PackedSample(raw, x, depth) == key.gray) alpha[x] = 0;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (int x = 0; x < width; ++x) {
        if (depth == 16) {
          // At 16 bits a pixel takes 4 bytes, the grey value first and its alpha in the last two.
          row[x] = Reduce16(BigEndian16(raw + 4 * x));
          alpha[x] = Reduce16(BigEndian16(raw + 4 * x + 2));
        } else {
          row[x] = raw[2 * x];
          alpha[x] = raw[2 * x + 1];
        }
      }
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA: {
      const int channels = out.colorType_ == PNG_COLOR_TYPE_RGB ? 3 : 4;
      if (depth == 8 && !keyed) {
        // The common case in one plain loop.
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = raw + static_cast<size_t>(x) * channels;
          uint8_t* o = row + 3 * x;
          // The file has R,G,B; the rows are kept as B,G,R like 24-bit bitmap rows, which lets
          // AssignTo copy them whole.
          o[0] = p[2];
          o[1] = p[1];
          o[2] = p[0];
        }
        if (channels == 4)
          for (int x = 0; x < width; ++x) alpha[x] = raw[4 * x + 3];
        break;
      }
      // Left for this slower loop are 16-bit samples and RGB with a transparent colour. The
      // samples are gathered in s unreduced, so that the key test at the end sees the file's
      // values.
      const int sampleBytes = depth == 16 ? 2 : 1;
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = raw + static_cast<size_t>(x) * channels * sampleBytes;
        unsigned s[4] = {0, 0, 0, 0};
        for (int c = 0; c < channels; ++c)
          s[c] = sampleBytes == 2 ? BigEndian16(p + 2 * c) : p[c];
        uint8_t* o = row + 3 * x;
        if (depth == 16) {
          o[0] = Reduce16(s[2]);
          o[1] = Reduce16(s[1]);
          o[2] = Reduce16(s[0]);
          if (channels == 4) alpha[x] = Reduce16(s[3]);
        } else {
          o[0] = static_cast<uint8_t>(s[2]);
          o[1] = static_cast<uint8_t>(s[1]);
          o[2] = static_cast<uint8_t>(s[0]);
          if (channels == 4) alpha[x] = static_cast<uint8_t>(s[3]);
        }
        if (keyed && s[0] == key.red && s[1] == key.green && s[2] == key.blue) alpha[x] = 0;
      }
      break;
    }
  }
}

// Chooses the format written for the held data, which is not always the one loaded. 16-bit images
// go out at 8 bits, since the low bits were dropped on loading, and images with a transparent
// colour go out with an alpha channel, since their transparency now sits in the alpha plane.
// Palette images keep their depth.
WriteForm PngCodec::FormOf(const TPNGImage& image) {
  WriteForm form;
  switch (image.colorType_) {
    case PNG_COLOR_TYPE_PALETTE:
      form = {PNG_COLOR_TYPE_PALETTE, image.bitDepth_};
      break;
    case PNG_COLOR_TYPE_GRAY:
      if (image.keyedAlpha_)
        form = {PNG_COLOR_TYPE_GRAY_ALPHA, 8};
      else
        form = {PNG_COLOR_TYPE_GRAY, image.bitDepth_ == 16 ? 8 : image.bitDepth_};
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      form = {PNG_COLOR_TYPE_GRAY_ALPHA, 8};
      break;
    case PNG_COLOR_TYPE_RGB:
      form = {image.keyedAlpha_ ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8};
      break;
    default:
      form = {PNG_COLOR_TYPE_RGB_ALPHA, 8};
      break;
  }
  return form;
}

// Builds one unfiltered PNG row; out must have room for PngRowBytes of the form. It only reads the
// image, so the band threads can call it together as long as nobody changes the image meanwhile.
void PngCodec::BuildRow(const TPNGImage& image, const WriteForm& form, int y, uint8_t* out) {
  const int width = image.width_;
  const uint8_t* row = image.ScanLine(y);
  const uint8_t* alpha = image.AlphaScanline(y);
  switch (form.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
      // Undoes the widening done on loading: the nibbles 0x01 0x23 go back to 0x1B. The bytes are
      // cleared first because the samples are ORed in.
      if (form.bitDepth == 2) {
        const size_t bytes = (static_cast<size_t>(width) * 2 + 7) / 8;
        std::memset(out, 0, bytes);
        for (int x = 0; x < width; ++x)
          out[x >> 2] |= static_cast<uint8_t>(PackedSample(row, x, 4) << (6 - 2 * (x & 3)));
      } else {
        // Apart from 2 bits, the held row and the PNG row have the same packing and length.
        std::memcpy(out, row, static_cast<size_t>(image.rowBytes_));
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: {
      // Keyed grey rows may be packed below 8 bits: scale them up.
      const int bits = image.pixelBits_;
      // The scale follows the depth of the values, while bits follows their packing. It is 255 for
      // 1 bit, 85 for 2 and 17 for 4, so the highest sample becomes 255: at 2 bits, 3 * 85.
      const unsigned scale = image.bitDepth_ >= 8 ? 1u : 255u / ((1u << image.bitDepth_) - 1u);
      for (int x = 0; x < width; ++x) {
        out[2 * x] = static_cast<uint8_t>(PackedSample(row, x, bits) * scale);
        out[2 * x + 1] = alpha ? alpha[x] : 255;
      }
      break;
    }
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA: {
      const int channels = form.colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + 3 * x;
        uint8_t* o = out + static_cast<size_t>(x) * channels;
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
        if (channels == 4) o[3] = alpha ? alpha[x] : 255;
      }
      break;
    }
  }
}

// Settles the form, row length and palette once for both writers, then uses the banded writer for
// more than one band and libpng otherwise. An empty image is refused before anything reaches the
// stream.
void PngCodec::Write(const TPNGImage& image, TStream& stream, int bands) {
  if (image.Empty()) throw EInvalidGraphic(PngMessages::SaveEmpty);
  const WriteForm form = FormOf(image);
  WriteContext context;
  context.stream = &stream;
  const size_t rowBytes = PngRowBytes(image.width_, form);
  context.row.assign(rowBytes, 0);
  if (form.colorType == PNG_COLOR_TYPE_PALETTE) {
    // Every index in the rows must have an entry.
    unsigned highest = 0;
    for (int y = 0; y < image.height_; ++y) {
      const uint8_t* row = image.ScanLine(y);
      if (image.pixelBits_ == 8) {
        highest = std::max<unsigned>(highest, *std::max_element(row, row + image.width_));
      } else {
        for (int x = 0; x < image.width_; ++x)
          highest = std::max(highest, PackedSample(row, x, image.pixelBits_));
      }
    }
    // A palette too short for the pixels is padded with black: 3 entries and a highest index of 7
    // give 8 entries.
    const size_t count = std::max<size_t>(image.palette_.size(), highest + 1);
    context.palette.assign(count, png_color{0, 0, 0});
    for (size_t i = 0; i < image.palette_.size(); ++i)
      context.palette[i] = png_color{GetRValue(image.palette_[i]), GetGValue(image.palette_[i]),
                                     GetBValue(image.palette_[i])};
    context.alphas = image.transparency_;
    // The alpha table may not have more entries than the palette written before it.
    if (context.alphas.size() > count) context.alphas.resize(count);
  }
  if (bands > 1) {
    // Capped at the height so that each band gets at least one row.
    WriteBands(image, form, context, std::min(bands, image.height_));
    return;
  }

  ErrorState error;
  WriteStructs structs;
  structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (structs.png) structs.info = png_create_info_struct(structs.png);
  if (!structs.png || !structs.info)
    throw EOutOfMemory(std::string(PngMessages::Invalid) + ": out of memory");
  if (WriteInner(structs.png, structs.info, image, form, context) != 0)
    throw EInvalidGraphic(std::string(PngMessages::Invalid) + ": " + error.message);
}

// ---- the banded writer ----
//
// Rows are filtered as libpng filters them by default (the filter of least absolute sum per
// row; none for palette images and samples below 8 bits) and compressed at zlib's level 6 in
// bands, one thread each. A band starts from the last 32 KB of filtered data before it as its
// dictionary and ends on a byte boundary (a sync flush), the last band finishes the stream, and
// the bands' Adler-32 sums are combined into the stream's one.

namespace {

// The farthest a deflate match can reach back, so a longer dictionary would gain nothing.
constexpr size_t kWindow = 32768;
constexpr size_t kChunkBytes = size_t(1) << 20;

// PNG stores its integers, and zlib its checksum, with the high byte first.
void PutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void WriteChunk(TStream& stream, const char* type, const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBigEndian32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  // The CRC covers the type and the data but not the length.
  uLong crc = crc32(0, head + 4, 4);
  // The size test is needed for the end chunk: with a null buffer zlib returns the initial CRC
  // value, and the sum of the type would be lost.
  if (size > 0) crc = crc32_z(crc, data, size);
  uint8_t tail[4];
  PutBigEndian32(tail, static_cast<uint32_t>(crc));
  stream.WriteBuffer(head, 8);
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.WriteBuffer(tail, 4);
}

// Sum of the filtered bytes taken as signed values, libpng's measure; stops above limit.
size_t FilterCost(const uint8_t* bytes, size_t count, size_t limit) {
  size_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned v = bytes[i];
    // A byte stands for a small signed difference: 250 means -6 and costs 6.
    sum += v < 128 ? v : 256 - v;
    // The partial sum returned is already above the limit, so the caller's "less than the best"
    // test fails just as it would with the full sum.
    if (sum > limit) break;
  }
  return sum;
}

// Picks whichever of left, above and upper left is closest to a + b - c. For 10, 20 and 12 the
// target is 18, the distances are 8, 2 and 6, and 20 is chosen. The order in ties (left, above,
// upper left) is fixed by PNG, and the decoder repeats it.
uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters row (prev: the row above, zeros for the first) into out: the filter byte, then the
// filtered bytes. work holds rowBytes + 1 bytes.
void FilterRow(const uint8_t* row, const uint8_t* prev, size_t rowBytes, size_t bpp, bool adaptive,
               uint8_t* out, uint8_t* work) {
  // Type 0, the plain bytes, is both the result for non-adaptive rows and the first candidate the
  // others have to beat.
  out[0] = 0;
  std::memcpy(out + 1, row, rowBytes);
  if (!adaptive) return;
  size_t best = FilterCost(out + 1, rowBytes, SIZE_MAX);
  for (int type = 1; type <= 4; ++type) {
    uint8_t* f = work + 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      // Neighbours are whole pixels away, so the left one is bpp bytes back; it counts as 0 in the
      // first pixel.
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = prev[i];
      const int c = i >= bpp ? prev[i - bpp] : 0;
      int predicted = 0;
      switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        // The sum is an int and keeps its ninth bit: 255 and 254 give 254.
        case 3: predicted = (a + b) >> 1; break;
        default: predicted = Paeth(a, b, c); break;
      }
      // The difference wraps modulo 256, and the decoder's addition wraps back: 5 - 10 is stored
      // as 251.
      f[i] = static_cast<uint8_t>(row[i] - predicted);
    }
    const size_t cost = FilterCost(f, rowBytes, best);
    // On equal costs the lower filter number stays. The choice depends on nothing but the two
    // rows, so a row filtered again for a dictionary gives the same bytes.
    if (cost < best) {
      best = cost;
      work[0] = static_cast<uint8_t>(type);
      std::memcpy(out, work, rowBytes + 1);
    }
  }
}

// One thread fills in a band, and WriteBands reads it after joining that thread, so no lock is
// needed. adler starts at 1, the Adler-32 of no data, and raw counts the uncompressed bytes that
// combining the sums requires.
struct Band {
  int first = 0;
  int last = 0;  // one past
  // The compressed bytes: room for the worst case, left uninitialised so that only the pages
  // written are taken.
  std::unique_ptr<uint8_t[]> out;
  size_t capacity = 0;
  size_t used = 0;
  uLong adler = 1;
  size_t raw = 0;
  bool ok = false;
};

}  // namespace

// Shared read-only by the band threads. It refers to the image and the form without owning them,
// so both must outlive the threads.
struct PngBandCoder {
  const TPNGImage& image;
  const WriteForm& form;
  size_t rowBytes;
  size_t bpp;
  bool adaptive;

  // The entry point of a thread. An exception leaving it would end the process, so failures are
  // reported through band.ok.
  void Compress(Band& band, bool finish) const noexcept {
    try {
      Run(band, finish);
    } catch (...) {
      band.ok = false;
    }
  }

  // Compresses the band's rows into band.out. Each early return leaves band.ok false, and only the
  // last line sets it.
  void Run(Band& band, bool finish) const {
    std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes, 0), filtered(rowBytes + 1), work(rowBytes + 1);
    z_stream z{};
    // The negative window size asks for bare deflate data without zlib header or checksum;
    // WriteBands writes those once for the joined stream.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, adaptive ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
      return;
    // Declared only after a successful init, and releases the zlib state on each way out,
    // exceptions included.
    struct End {
      z_stream& z;
      ~End() { deflateEnd(&z); }
    } end{z};
    if (band.first > 0) {
      // The dictionary: the filtered rows before the band, as the decoder will have them.
      const size_t lineBytes = rowBytes + 1;
      // As many rows as cover 32 KB, rounded up. With lines of 3001 bytes that is 35768 / 3001 =
      // 11 rows, or 33011 bytes, unless fewer rows come before the band.
      const int count = static_cast<int>(std::min<size_t>(band.first, (kWindow + lineBytes - 1) / lineBytes));
      std::vector<uint8_t> dictionary;
      dictionary.reserve(static_cast<size_t>(count) * lineBytes);
      const int start = band.first - count;
      // The first dictionary row is filtered against the row above it; at row 0 prev stays all
      // zeros, as PNG requires.
      if (start > 0) PngCodec::BuildRow(image, form, start - 1, prev.data());
      for (int y = start; y < band.first; ++y) {
        PngCodec::BuildRow(image, form, y, row.data());
        FilterRow(row.data(), prev.data(), rowBytes, bpp, adaptive, filtered.data(), work.data());
        dictionary.insert(dictionary.end(), filtered.begin(), filtered.end());
        // After the loop prev holds the row just above the band, which the first row of the band
        // is filtered against.
        prev.swap(row);
      }
      // Only the last 32 KB count, and they have to end exactly where the band begins for the
      // distances to be right.
      const size_t keep = std::min(dictionary.size(), kWindow);
      if (deflateSetDictionary(&z, dictionary.data() + dictionary.size() - keep,
                               static_cast<uInt>(keep)) != Z_OK)
        return;
    }
    const size_t raw = (rowBytes + 1) * static_cast<size_t>(band.last - band.first);
    // The added 4096 keeps the growth test in pump from firing at the very start.
    band.capacity = deflateBound(&z, static_cast<uLong>(raw)) + 4096;
    band.out.reset(new uint8_t[band.capacity]);
    // Feeds input to deflate until it is used up, and with a flush until the pending output is
    // out. False means a zlib error.
    auto pump = [&](const uint8_t* in, size_t size, int flush) {
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(size);
      for (;;) {
        if (band.capacity - band.used < 4096) {
          std::unique_ptr<uint8_t[]> bigger(new uint8_t[band.capacity * 2]);
          std::memcpy(bigger.get(), band.out.get(), band.used);
          band.out = std::move(bigger);
          band.capacity *= 2;
        }
        // Set again on each turn, as the buffer may just have been moved.
        z.next_out = band.out.get() + band.used;
        z.avail_out = static_cast<uInt>(band.capacity - band.used);
        const int result = deflate(&z, flush);
        band.used = band.capacity - z.avail_out;
        if (result == Z_STREAM_END) return true;
        // Z_BUF_ERROR only says that no progress was possible, so it is not taken as a failure.
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        // Room left in the output means that deflate has nothing more to give; a full buffer calls
        // for another turn with the same flush.
        if (z.avail_in == 0 && z.avail_out != 0) return true;
      }
    };
    for (int y = band.first; y < band.last; ++y) {
      PngCodec::BuildRow(image, form, y, row.data());
      FilterRow(row.data(), prev.data(), rowBytes, bpp, adaptive, filtered.data(), work.data());
      // The checksum is taken over the filtered bytes with their filter byte, which is what a
      // decoder gets after inflating.
      band.adler = adler32_z(band.adler, filtered.data(), filtered.size());
      band.raw += filtered.size();
      if (!pump(filtered.data(), filtered.size(), Z_NO_FLUSH)) return;
      prev.swap(row);
    }
    // Only the last band may mark the end of the deflate data; an earlier end mark would make the
    // decoder stop there.
    if (!pump(nullptr, 0, finish ? Z_FINISH : Z_SYNC_FLUSH)) return;
    band.ok = true;
  }
};

// Writes the whole PNG without libpng: the headers, then the bands in image order as one zlib
// stream cut into IDAT chunks. The threads only compress; this thread alone writes to the stream.
void PngCodec::WriteBands(const TPNGImage& image, const WriteForm& form,
                          const WriteContext& context, int bands) {
  const int channels = form.colorType == PNG_COLOR_TYPE_GRAY_ALPHA  ? 2
                       : form.colorType == PNG_COLOR_TYPE_RGB       ? 3
                       : form.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                     : 1;
  // The filter distance is at least one byte, also where several pixels share one: 1-bit grey
  // gives max(1, 0) = 1, 8-bit RGB gives 3.
  const PngBandCoder coder{image, form, context.row.size(),
                           static_cast<size_t>(std::max(1, channels * form.bitDepth / 8)),
                           form.colorType != PNG_COLOR_TYPE_PALETTE && form.bitDepth >= 8};
  std::vector<Band> parts(static_cast<size_t>(bands));
  for (int i = 0; i < bands; ++i) {
    // Each band ends where the next begins: 10 rows in 3 bands split at 0, 3, 6 and 10. The
    // product is taken in 64 bits.
    parts[static_cast<size_t>(i)].first = static_cast<int>(int64_t{image.height_} * i / bands);
    parts[static_cast<size_t>(i)].last = static_cast<int>(int64_t{image.height_} * (i + 1) / bands);
  }
  TStream& stream = *context.stream;
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  stream.WriteBuffer(kSignature, 8);
  uint8_t header[13];
  PutBigEndian32(header, static_cast<uint32_t>(image.width_));
  PutBigEndian32(header + 4, static_cast<uint32_t>(image.height_));
  header[8] = static_cast<uint8_t>(form.bitDepth);
  header[9] = static_cast<uint8_t>(form.colorType);
  // Compression and filter method 0 are the ones PNG defines; the last 0 means no interlacing.
  header[10] = header[11] = header[12] = 0;
  WriteChunk(stream, "IHDR", header, sizeof header);
  // PNG wants the palette before the alpha table and both before the image data.
  if (!context.palette.empty()) {
    std::vector<uint8_t> entries;
    for (const png_color& c : context.palette) entries.insert(entries.end(), {c.red, c.green, c.blue});
    WriteChunk(stream, "PLTE", entries.data(), entries.size());
  }
  if (!context.alphas.empty())
    WriteChunk(stream, "tRNS", context.alphas.data(), context.alphas.size());

  // The zlib header of a level-6 stream with a 32 KB window, the bands as they are done, the
  // Adler-32 of the whole.
  std::vector<uint8_t> chunk = {0x78, 0x9C};
  chunk.reserve(kChunkBytes + 8);
  // Collects bytes into IDAT chunks of 1 MiB whose borders need not match the bands. 2.5 MiB give
  // two full chunks here and half a one written after the loop. A full chunk is flushed at once,
  // so take is at least 1.
  auto put = [&](const uint8_t* data, size_t size) {
    while (size > 0) {
      const size_t take = std::min(size, kChunkBytes - chunk.size());
      chunk.insert(chunk.end(), data, data + take);
      data += take;
      size -= take;
      if (chunk.size() == kChunkBytes) {
        WriteChunk(stream, "IDAT", chunk.data(), chunk.size());
        chunk.clear();
      }
    }
  };
  std::vector<std::thread> threads(static_cast<size_t>(bands));
  // If a write or a failed band throws, the threads are joined before parts, coder and the thread
  // objects go away. Destroying a thread that is still joinable would end the process.
  struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
    }
  } joiner{threads};
  // Bands from 1 on get threads, while band 0 runs on the calling thread.
  for (int i = 1; i < bands; ++i) {
    try {
      threads[static_cast<size_t>(i)] = std::thread(&PngBandCoder::Compress, &coder,
                                                    std::ref(parts[static_cast<size_t>(i)]),
                                                    i == bands - 1);
    } catch (...) {
      // If no thread can be started, the band is compressed here, slower but with the same result.
      coder.Compress(parts[static_cast<size_t>(i)], i == bands - 1);
    }
  }
  // A single band remains when the height is 1, and then it must also finish the stream.
  coder.Compress(parts[0], bands == 1);
  uLong adler = 1;
  // Taken in image order, whichever thread is done first, because each band continues the data of
  // the one before it.
  for (int i = 0; i < bands; ++i) {
    std::thread& thread = threads[static_cast<size_t>(i)];
    if (thread.joinable()) thread.join();
    Band& band = parts[static_cast<size_t>(i)];
    if (!band.ok) throw EOutOfMemory(std::string(PngMessages::Invalid) + ": out of memory");
    // Appends the band's sum to the running one; this needs the number of uncompressed bytes, not
    // of compressed ones.
    adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.raw));
    put(band.out.get(), band.used);
    // Frees each band once its bytes are passed on, which keeps the peak memory down.
    band.out.reset();
  }
  uint8_t sum[4];
  PutBigEndian32(sum, static_cast<uint32_t>(adler));
  // The Adler-32 belongs to the zlib stream, so it goes through put into the IDAT data and not
  // into a chunk of its own.
  put(sum, 4);
  if (!chunk.empty()) WriteChunk(stream, "IDAT", chunk.data(), chunk.size());
  WriteChunk(stream, "IEND", nullptr, 0);
}

// Returns 1 after a libpng error and 0 on success. As in ReadInner, the buffers belong to the
// caller's context because the longjmp skips destructors here.
int PngCodec::WriteInner(png_structp png, png_infop info, const TPNGImage& image,
                         const WriteForm& form, WriteContext& context) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_set_write_fn(png, &context, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width_),
               static_cast<png_uint_32>(image.height_), form.bitDepth, form.colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!context.palette.empty())
    png_set_PLTE(png, info, context.palette.data(), static_cast<int>(context.palette.size()));
  if (!context.alphas.empty())
    png_set_tRNS(png, info, context.alphas.data(), static_cast<int>(context.alphas.size()),
                 nullptr);
  // One IDAT chunk for the usual icon sizes.
  const size_t raw = (context.row.size() + 1) * static_cast<size_t>(image.height_);
  // A buffer that holds all the output yields a single chunk. A 32 x 32 RGBA image has 129 * 32 =
  // 4128 raw bytes and gets the minimum of 8192; 256 x 256 gets 262400 + 1024.
  png_set_compression_buffer_size(png, std::clamp<size_t>(raw + 1024, 8192, size_t(1) << 20));
  png_write_info(png, info);
  for (int y = 0; y < image.height_; ++y) {
    BuildRow(image, form, y, context.row.data());
    png_write_row(png, context.row.data());
  }
  png_write_end(png, nullptr);
  return 0;
}

// Returns how many bands SaveToStream uses, where 1 means the libpng path. A 1000 x 1000 RGB image
// has 3001 * 1000 raw bytes, enough for 5 bands of 512 KB, so four cores give 4 bands.
int PngCodec::BandsFor(const TPNGImage& image) {
  // Icons and other small images keep libpng's single-threaded path.
  constexpr size_t kSmall = size_t(1) << 20;
  constexpr size_t kBandBytes = size_t(512) << 10;
  if (image.Empty()) return 1;
  const size_t raw = (PngRowBytes(image.width_, FormOf(image)) + 1) * static_cast<size_t>(image.height_);
  if (raw < kSmall) return 1;
  // The cores this process may run on (a process bound to one core keeps libpng's path).
  cpu_set_t set;
  CPU_ZERO(&set);
  // When the affinity call fails, 0 leads to hardware_concurrency; that may be 0 too, and the
  // clamp then makes it 1. The upper bound is 8 threads.
  const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  const size_t cores = std::clamp<size_t>(
      allowed > 0 ? static_cast<size_t>(allowed) : std::thread::hardware_concurrency(), 1, 8);
  return static_cast<int>(std::min(cores, raw / kBandBytes));
}

// ---- TPNGImage ----

TPNGImage::TPNGImage() = default;
TPNGImage::~TPNGImage() = default;

// The size comes from the data loaded or assigned and cannot be set on its own.
void TPNGImage::SetWidth(int /*width*/) { throw EInvalidGraphicOperation(PngMessages::NoResize); }
void TPNGImage::SetHeight(int /*height*/) { throw EInvalidGraphicOperation(PngMessages::NoResize); }

// y is not checked and must lie in 0..height - 1. Rows run from the top down without padding, and
// the pointer holds until the image's rows are replaced.
const uint8_t* TPNGImage::ScanLine(int y) const {
  return rows_.data() + static_cast<size_t>(rowBytes_) * static_cast<size_t>(y);
}

// Null when there is no alpha plane. A loaded palette image has none even when it is transparent;
// its alphas come from IndexAlpha.
const uint8_t* TPNGImage::AlphaScanline(int y) const {
  if (alpha_.empty()) return nullptr;
  return alpha_.data() + static_cast<size_t>(width_) * static_cast<size_t>(y);
}

// Ignored without a notification unless the image is a palette one. Entries past 256 are dropped
// and the bits above the 24 colour bits cleared. The new palette may be shorter than the pixels
// need, since Write pads it.
void TPNGImage::SetPalette(std::vector<TColor> entries) {
  if (colorType_ != PNG_COLOR_TYPE_PALETTE) return;
  if (entries.size() > 256) entries.resize(256);
  for (TColor& c : entries) c &= 0x00FFFFFF;
  palette_ = std::move(entries);
  Changed();
}

uint8_t TPNGImage::IndexAlpha(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= transparency_.size()) return 255;
  return transparency_[static_cast<size_t>(index)];
}

// For palette images only, like SetPalette. An empty table switches the transparency off.
void TPNGImage::SetTransparencyTable(std::vector<uint8_t> alphas) {
  if (colorType_ != PNG_COLOR_TYPE_PALETTE) return;
  if (alphas.size() > 256) alphas.resize(256);
  transparency_ = std::move(alphas);
  hasTransparency_ = !transparency_.empty();
  Changed();
}

// Does not notify; callers do so when the change is complete. SideLimit is a setting and not part
// of the picture, so it stays.
void TPNGImage::Clear() {
  width_ = height_ = 0;
  colorType_ = bitDepth_ = 0;
  interlaced_ = false;
  pixelBits_ = rowBytes_ = 0;
  // The memory goes too: an emptied image may stay around beside its bitmap.
  std::vector<uint8_t>().swap(rows_);
  std::vector<uint8_t>().swap(alpha_);
  palette_.clear();
  hasTransparency_ = false;
  transparency_.clear();
  keyedAlpha_ = false;
}

// Moves the buffers without copying pixels, then clears other, whose size fields would otherwise
// describe rows it no longer has. Does not notify.
void TPNGImage::Take(TPNGImage& other) {
  width_ = other.width_;
  height_ = other.height_;
  colorType_ = other.colorType_;
  bitDepth_ = other.bitDepth_;
  interlaced_ = other.interlaced_;
  pixelBits_ = other.pixelBits_;
  rowBytes_ = other.rowBytes_;
  rows_ = std::move(other.rows_);
  alpha_ = std::move(other.alpha_);
  palette_ = std::move(other.palette_);
  hasTransparency_ = other.hasTransparency_;
  transparency_ = std::move(other.transparency_);
  keyedAlpha_ = other.keyedAlpha_;
  other.Clear();
}

// Null data counts as zero bytes, so the first read fails and raises EInvalidGraphic. The old
// picture stays until the new one is fully decoded.
void TPNGImage::LoadFromMemory(const void* data, size_t size) {
  ReadSource source;
  source.data = static_cast<const uint8_t*>(data);
  source.size = data ? size : 0;
  source.available = source.size;
  TPNGImage fresh;
  fresh.SideLimit = SideLimit;
  PngCodec::Read(source, fresh, nullptr);
  Take(fresh);
  Changed();
}

void TPNGImage::LoadFromStream(TStream& stream) { Load(stream, nullptr); }

bool TPNGImage::LoadFromStreamInto(TStream& stream, TPngRowSink& sink) {
  return Load(stream, &sink);
}

// The common path of both stream loads. True means the sink has the pixels; this image then keeps
// what it held and does not notify.
bool TPNGImage::Load(TStream& stream, TPngRowSink* sink) {
  bool sunk = false;
  TPNGImage fresh;
  fresh.SideLimit = SideLimit;
  ReadSource source;
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&stream)) {
    const int64_t start = memory->Position();
    const int64_t size = memory->Size();
    // A memory stream is decoded in place. Its position is clamped, so one past the end gives an
    // empty source rather than a pointer out of range.
    source.data = memory->Memory() + std::clamp<int64_t>(start, 0, size);
    source.size = static_cast<size_t>(size - std::clamp<int64_t>(start, 0, size));
    source.available = source.size;
    sunk = PngCodec::Read(source, fresh, sink);
    // Moves past the bytes libpng consumed, so that data after the PNG can be read next. When the
    // decoder throws, the position stays at the start.
    memory->SetPosition(start + static_cast<int64_t>(source.pos));
  } else {
    source.stream = &stream;
    const int64_t remaining = stream.Remaining();
    // The remaining size bounds the chunk lengths only for file streams; for others it stays
    // unknown and only real reads can fail.
    if (remaining >= 0 && dynamic_cast<TFileStream*>(&stream) != nullptr)
      source.available = static_cast<uint64_t>(remaining);
    sunk = PngCodec::Read(source, fresh, sink);
  }
  if (sunk) return true;
  Take(fresh);
  Changed();
  return false;
}

void TPNGImage::SaveToStream(TStream& stream) {
  SaveToStreamInBands(stream, PngCodec::BandsFor(*this));
}

// Lets the caller choose the number of bands; 1 or less takes the libpng path.
void TPNGImage::SaveToStreamInBands(TStream& stream, int bands) {
  PngCodec::Write(*this, stream, bands);
}

void TPNGImage::Assign(const TPersistent* source) {
  if (!source) {
    Clear();
    Changed();
    return;
  }
  if (auto* png = dynamic_cast<const TPNGImage*>(source)) {
    // Assigning the image to itself changes nothing and does not notify.
    if (png == this) return;
    width_ = png->width_;
    height_ = png->height_;
    colorType_ = png->colorType_;
    bitDepth_ = png->bitDepth_;
    interlaced_ = png->interlaced_;
    pixelBits_ = png->pixelBits_;
    rowBytes_ = png->rowBytes_;
    rows_ = png->rows_;
    alpha_ = png->alpha_;
    palette_ = png->palette_;
    hasTransparency_ = png->hasTransparency_;
    transparency_ = png->transparency_;
    keyedAlpha_ = png->keyedAlpha_;
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    AssignFromBitmap(*bitmap);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// Replaces the contents with the bitmap's and leaves the notification to Assign. An empty bitmap
// gives an empty image.
void TPNGImage::AssignFromBitmap(const TBitmap& bitmap) {
  Clear();
  if (bitmap.Empty()) return;
  const TPixelFormat format = bitmap.PixelFormat();
  // 15 and 16-bit pixels go through a 24-bit copy; the second call sees pf24bit, so it goes no
  // deeper.
  if (format == pf15bit || format == pf16bit) {
    TBitmap copy;
    copy.Assign(&bitmap);
    copy.SetPixelFormat(pf24bit);
    AssignFromBitmap(copy);
    return;
  }
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  width_ = width;
  height_ = height;
  bitDepth_ = 8;
  const int bits = bitmap.BitsPerPixel();
  if (bits <= 8) {
    colorType_ = PNG_COLOR_TYPE_PALETTE;
    bitDepth_ = bits;
    pixelBits_ = bits;
    // The table gets its full size, 16 entries for 4 bits, so an index without a bitmap entry is
    // black.
    palette_.assign(size_t(1) << bits, 0);
    for (int i = 0; i < bitmap.PaletteCount() && i < (1 << bits); ++i)
      palette_[static_cast<size_t>(i)] = bitmap.PaletteEntry(i) & 0x00FFFFFF;
  } else {
    colorType_ = format == pf32bit ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    pixelBits_ = 24;
  }
  rowBytes_ = static_cast<int>((static_cast<int64_t>(width) * pixelBits_ + 7) / 8);
  rows_.assign(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height), 0);
  if (format == pf32bit) alpha_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bitmap.ScanLine(y);
    uint8_t* dst = rows_.data() + static_cast<size_t>(rowBytes_) * y;
    if (bits <= 8 || bits == 24) {
      // Both sides use the same packing, and copying only rowBytes_ leaves out the bitmap's row
      // padding: 3 pixels at 24 bits take 9 bytes here.
      std::memcpy(dst, src, static_cast<size_t>(rowBytes_));
    } else {
      uint8_t* a = alpha_.data() + static_cast<size_t>(width) * y;
      for (int x = 0; x < width; ++x) {
        // Splits each B,G,R,A pixel into the colour row and the alpha plane.
        dst[3 * x] = src[4 * x];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
        a[x] = src[4 * x + 3];
      }
    }
  }
}

void TPNGImage::AssignTo(TPersistent* dest) const {
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (!bitmap) {
    TGraphic::AssignTo(dest);
    return;
  }
  if (Empty()) {
    bitmap->SetImage(0, 0, pf24bit, {}, {});
    return;
  }
  const int width = width_;
  const int height = height_;
  const bool indexed = colorType_ == PNG_COLOR_TYPE_PALETTE;
  const bool grey = colorType_ == PNG_COLOR_TYPE_GRAY || colorType_ == PNG_COLOR_TYPE_GRAY_ALPHA;
  // Transparency, per pixel or in the palette's table, calls for a 32-bit bitmap. Without it
  // palette and grey images become 8-bit and the rest 24-bit.
  const bool withAlpha = !alpha_.empty() || hasTransparency_;
  // Grey values held below 8 bits are scaled to 0..255.
  const unsigned scale =
      grey && bitDepth_ < 8 ? 255u / ((1u << bitDepth_) - 1u) : 1u;

  TPixelFormat format;
  std::vector<TColor> palette;
  if (withAlpha) {
    format = pf32bit;
  } else if (indexed) {
    format = pf8bit;
    palette = palette_;
  } else if (grey) {
    format = pf8bit;
    palette.resize(256);
    for (unsigned i = 0; i < 256; ++i) palette[i] = RGB(i, i, i);
  } else {
    format = pf24bit;
  }
  const int64_t stride = DibStride(width, StorageBitsOf(format));
  std::vector<uint8_t> pixels(static_cast<size_t>(stride * height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = ScanLine(y);
    const uint8_t* alpha = AlphaScanline(y);
    // The bitmap's pixels are stored bottom row first, so of 3 rows row 0 goes to position 2.
    uint8_t* dst = pixels.data() + static_cast<size_t>(stride) * static_cast<size_t>(height - 1 - y);
    if (format == pf24bit) {
      std::memcpy(dst, src, static_cast<size_t>(rowBytes_));
    } else if (format == pf8bit) {
      for (int x = 0; x < width; ++x)
        dst[x] = static_cast<uint8_t>(PackedSample(src, x, pixelBits_) * scale);
    } else if (!indexed && !grey) {
      for (int x = 0; x < width; ++x) {
        uint8_t* o = dst + 4 * x;
        o[0] = src[3 * x];
        o[1] = src[3 * x + 1];
        o[2] = src[3 * x + 2];
        o[3] = alpha ? alpha[x] : 255;
      }
    } else {
      for (int x = 0; x < width; ++x) {
        uint8_t* o = dst + 4 * x;
        if (indexed) {
          const unsigned i = PackedSample(src, x, pixelBits_);
          // An index beyond the palette is drawn black.
          const TColor c = i < palette_.size() ? palette_[i] : 0;
          o[0] = GetBValue(c);
          o[1] = GetGValue(c);
          o[2] = GetRValue(c);
          o[3] = alpha ? alpha[x] : IndexAlpha(static_cast<int>(i));
        } else if (grey) {
          const uint8_t v = static_cast<uint8_t>(PackedSample(src, x, pixelBits_) * scale);
          o[0] = o[1] = o[2] = v;
          o[3] = alpha ? alpha[x] : 255;
        } else {
          o[0] = src[3 * x];
          o[1] = src[3 * x + 1];
          o[2] = src[3 * x + 2];
          o[3] = alpha ? alpha[x] : 255;
        }
      }
    }
  }
  bitmap->SetImage(width, height, format, std::move(palette), std::move(pixels));
}

// Builds a new bitmap on each call, so repeated drawing repeats the conversion.
void TPNGImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (Empty()) return;
  TBitmap bitmap;
  AssignTo(&bitmap);
  DrawAlphaBitmap(canvas, rect, bitmap);
}

// ---- alpha drawing ----

namespace {

// Weighted mean rounded to the nearest value: 200 over 100 at alpha 128 gives (25600 + 12700 +
// 127) / 255 = 150. Alpha 255 returns source unchanged and 0 returns dest.
uint8_t Mix(unsigned source, unsigned dest, unsigned alpha) {
  return static_cast<uint8_t>((source * alpha + dest * (255 - alpha) + 127) / 255);
}

}  // namespace

// Blends a 32-bit bitmap, scaled to dest, over the canvas by its alpha; other formats go to
// StretchDraw. The colours are taken as not yet multiplied by alpha, since Mix does that.
void DrawAlphaBitmap(TCanvas& canvas, const TRect& dest, TBitmap& source) {
  if (source.PixelFormat() != pf32bit) {
    canvas.StretchDraw(dest, &source);
    return;
  }
  TBitmap* target = canvas.Bitmap();
  if (!target || source.Empty() || dest.IsEmpty()) return;
  const TRect clip = canvas.ClipRect();
  // Only the part of dest inside the clip rectangle is visited, so the loops need no test per
  // pixel.
  const int x0 = std::max(dest.Left, clip.Left);
  const int x1 = std::min(dest.Right, clip.Right);
  const int y0 = std::max(dest.Top, clip.Top);
  const int y1 = std::min(dest.Bottom, clip.Bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const int64_t dw = dest.Width();
  const int64_t dh = dest.Height();
  const int64_t sw = source.Width();
  const int64_t sh = source.Height();
  const int targetBits = target->BitsPerPixel();
  const bool direct = targetBits == 24 || targetBits == 32;
  for (int y = y0; y < y1; ++y) {
    // Takes the nearest source row, measured from dest.Top and not from the clipped edge, so
    // clipping does not shift the picture. With 4 source rows on 10, offset 7 reads row 28 / 10 =
    // 2. The products are 64-bit.
    const uint8_t* srow = source.ScanLine(static_cast<int>((y - dest.Top) * sh / dh));
    uint8_t* drow = target->ScanLine(y);
    for (int x = x0; x < x1; ++x) {
      const uint8_t* s = srow + 4 * ((x - dest.Left) * sw / dw);
      const unsigned a = s[3];
      if (a == 0) continue;
      if (direct) {
        uint8_t* d = drow + static_cast<size_t>(x) * (targetBits / 8);
        for (int c = 0; c < 3; ++c) d[c] = Mix(s[c], d[c], a);
        // The alphas add up as coverage: 128 over 128 gives 128 + 64 = 192.
        if (targetBits == 32) d[3] = static_cast<uint8_t>(a + (d[3] * (255 - a) + 127) / 255);
      } else {
        // Targets that are not 24 or 32 bits are read and written as colours, so the mixed one is
        // converted back to the target's own format.
        const TColor old = target->PixelColor(x, y);
        const TColor mixed = RGB(Mix(s[2], GetRValue(old), a), Mix(s[1], GetGValue(old), a),
                                 Mix(s[0], GetBValue(old), a));
        target->SetRawPixel(x, y, target->ColorToRaw(mixed));
      }
    }
  }
}
