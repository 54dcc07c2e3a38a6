/*
 * Decodes and encodes JPEG 2000 pictures wholly in memory, calling OpenJPEG through a table of
 * function pointers that is bound on first use. Loading wraps the input bytes in a MemStream,
 * checks the header, decodes to one integer plane per component and packs the planes into 8-bit
 * rows in blue, green, red, alpha order. Saving goes the other way, from rows to planes to a
 * growing byte buffer, which reaches the target stream only once it is complete. The OpenJPEG
 * objects belong to an OpjObjects, so any step may throw and still release them.
 */
#include "platform/Jpeg2000Bitmap.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Exceptions.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace {

// The pointer types come from the declarations in openjpeg.h, so each call is checked against that
// header although nothing is linked. A function added here also needs its BindSymbol line in
// LoadTOpenJpegApi, or its pointer stays null.
struct TOpenJpegApi {
  decltype(&::opj_create_compress) opj_create_compress = nullptr;
  decltype(&::opj_create_decompress) opj_create_decompress = nullptr;
  decltype(&::opj_decode) opj_decode = nullptr;
  decltype(&::opj_destroy_codec) opj_destroy_codec = nullptr;
  decltype(&::opj_destroy_cstr_info) opj_destroy_cstr_info = nullptr;
  decltype(&::opj_encode) opj_encode = nullptr;
  decltype(&::opj_end_compress) opj_end_compress = nullptr;
  decltype(&::opj_end_decompress) opj_end_decompress = nullptr;
  decltype(&::opj_get_cstr_info) opj_get_cstr_info = nullptr;
  decltype(&::opj_image_create) opj_image_create = nullptr;
  decltype(&::opj_image_destroy) opj_image_destroy = nullptr;
  decltype(&::opj_read_header) opj_read_header = nullptr;
  decltype(&::opj_set_default_decoder_parameters) opj_set_default_decoder_parameters = nullptr;
  decltype(&::opj_set_default_encoder_parameters) opj_set_default_encoder_parameters = nullptr;
  decltype(&::opj_set_error_handler) opj_set_error_handler = nullptr;
  decltype(&::opj_set_info_handler) opj_set_info_handler = nullptr;
  decltype(&::opj_set_warning_handler) opj_set_warning_handler = nullptr;
  decltype(&::opj_setup_decoder) opj_setup_decoder = nullptr;
  decltype(&::opj_setup_encoder) opj_setup_encoder = nullptr;
  decltype(&::opj_start_compress) opj_start_compress = nullptr;
  decltype(&::opj_stream_create) opj_stream_create = nullptr;
  decltype(&::opj_stream_destroy) opj_stream_destroy = nullptr;
  decltype(&::opj_stream_set_read_function) opj_stream_set_read_function = nullptr;
  decltype(&::opj_stream_set_seek_function) opj_stream_set_seek_function = nullptr;
  decltype(&::opj_stream_set_skip_function) opj_stream_set_skip_function = nullptr;
  decltype(&::opj_stream_set_user_data) opj_stream_set_user_data = nullptr;
  decltype(&::opj_stream_set_user_data_length) opj_stream_set_user_data_length = nullptr;
  decltype(&::opj_stream_set_write_function) opj_stream_set_write_function = nullptr;
};

// nullptr when the library cannot be loaded.
const TOpenJpegApi* LoadTOpenJpegApi() {
  // Static, because the caller keeps the returned address for the rest of the run.
  static TOpenJpegApi api;
  void* library = OpenLibrary("libopenjp2.so.7");
  if (library == nullptr) return nullptr;
  // The chain stops at the first symbol that cannot be bound, which leaves the later pointers
  // null; such a partly filled table is not handed out, and the result is the same as for an
  // absent library.
  const bool complete = BindSymbol(library, "opj_create_compress", api.opj_create_compress) &&
         BindSymbol(library, "opj_create_decompress", api.opj_create_decompress) &&
         BindSymbol(library, "opj_decode", api.opj_decode) &&
         BindSymbol(library, "opj_destroy_codec", api.opj_destroy_codec) &&
         BindSymbol(library, "opj_destroy_cstr_info", api.opj_destroy_cstr_info) &&
         BindSymbol(library, "opj_encode", api.opj_encode) &&
         BindSymbol(library, "opj_end_compress", api.opj_end_compress) &&
         BindSymbol(library, "opj_end_decompress", api.opj_end_decompress) &&
         BindSymbol(library, "opj_get_cstr_info", api.opj_get_cstr_info) &&
         BindSymbol(library, "opj_image_create", api.opj_image_create) &&
         BindSymbol(library, "opj_image_destroy", api.opj_image_destroy) &&
         BindSymbol(library, "opj_read_header", api.opj_read_header) &&
         BindSymbol(library, "opj_set_default_decoder_parameters", api.opj_set_default_decoder_parameters) &&
         BindSymbol(library, "opj_set_default_encoder_parameters", api.opj_set_default_encoder_parameters) &&
         BindSymbol(library, "opj_set_error_handler", api.opj_set_error_handler) &&
         BindSymbol(library, "opj_set_info_handler", api.opj_set_info_handler) &&
         BindSymbol(library, "opj_set_warning_handler", api.opj_set_warning_handler) &&
         BindSymbol(library, "opj_setup_decoder", api.opj_setup_decoder) &&
         BindSymbol(library, "opj_setup_encoder", api.opj_setup_encoder) &&
         BindSymbol(library, "opj_start_compress", api.opj_start_compress) &&
         BindSymbol(library, "opj_stream_create", api.opj_stream_create) &&
         BindSymbol(library, "opj_stream_destroy", api.opj_stream_destroy) &&
         BindSymbol(library, "opj_stream_set_read_function", api.opj_stream_set_read_function) &&
         BindSymbol(library, "opj_stream_set_seek_function", api.opj_stream_set_seek_function) &&
         BindSymbol(library, "opj_stream_set_skip_function", api.opj_stream_set_skip_function) &&
         BindSymbol(library, "opj_stream_set_user_data", api.opj_stream_set_user_data) &&
         BindSymbol(library, "opj_stream_set_user_data_length", api.opj_stream_set_user_data_length) &&
         BindSymbol(library, "opj_stream_set_write_function", api.opj_stream_set_write_function);
  return complete ? &api : nullptr;
}

// The library is looked up on the first call only. A null result is remembered too, so later calls
// raise at once without another attempt. Code that already holds an OpenJPEG object, such as
// ~OpjObjects, can call this without it raising, since the object could not exist without the
// table.
const TOpenJpegApi& OpenJpeg() {
  static const TOpenJpegApi* api = LoadTOpenJpegApi();
  if (api == nullptr) throw EInvalidGraphic("JPEG 2000 pictures need OpenJPEG, which cannot be loaded");
  return *api;
}

}  // namespace


namespace {

// An OpenJPEG stream over memory: reading over the input, or writing into a growing buffer.
struct MemStream {
  // Set for reading only. StreamSkip and StreamSeek tell the direction by out: null means input
  // with a fixed end, non-null means output that may grow.
  const uint8_t* data = nullptr;
  std::vector<uint8_t>* out = nullptr;
  // The end of the input; it stays 0 when writing, where the size of *out counts instead.
  uint64_t size = 0;
  uint64_t pos = 0;
};

// Gives what is left when less than n remains, and (OPJ_SIZE_T)-1 at the end, which is how
// OpenJPEG expects the end of a stream to be told; 0 would not mean that. With size 10 and pos 8,
// a request for 65536 bytes gives 2, and the next one gives -1.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t k = std::min<uint64_t>(n, s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, k);
  s->pos += k;
  return static_cast<OPJ_SIZE_T>(k);
}

// Writes at pos and not at the end, because the encoder seeks back to fill in lengths it learns
// late. With 100 bytes stored and pos 0, writing 12 replaces the first 12 and the size stays 100.
OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  const uint64_t end = s->pos + n;
  if (end > s->out->size()) s->out->resize(end);
  std::memcpy(s->out->data() + s->pos, buffer, n);
  s->pos = end;
  return n;
}

// Moves relative to pos and returns the distance really moved. Input stops at its end: with size
// 100 and pos 90, a skip of 20 moves 10 and returns 10. Output grows instead, the gap being filled
// with zeros. A target before the start gives -1 and leaves pos alone.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  const int64_t target = static_cast<int64_t>(s->pos) + n;
  if (target < 0) return -1;
  if (s->out == nullptr && static_cast<uint64_t>(target) > s->size) {
    const OPJ_OFF_T moved = static_cast<OPJ_OFF_T>(s->size - s->pos);
    s->pos = s->size;
    return moved;
  }
  s->pos = static_cast<uint64_t>(target);
  if (s->out && s->pos > s->out->size()) s->out->resize(s->pos);
  return n;
}

// Takes an absolute position. For input, the position just after the last byte is still allowed,
// and StreamRead then reports the end; output is extended with zeros up to the position.
OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<MemStream*>(user);
  if (n < 0 || (s->out == nullptr && static_cast<uint64_t>(n) > s->size)) return OPJ_FALSE;
  s->pos = static_cast<uint64_t>(n);
  if (s->out && s->pos > s->out->size()) s->out->resize(s->pos);
  return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

// The stream keeps only the address of mem, so mem must stay in place while the stream is used. No
// free function is passed, hence destroying the stream leaves mem alone. The caller must check for
// null.
opj_stream_t* MakeStream(MemStream& mem, bool input) {
  opj_stream_t* stream = OpenJpeg().opj_stream_create(1 << 16, input ? OPJ_TRUE : OPJ_FALSE);
  if (!stream) return nullptr;
  // The user data and its length must be set before the first read; for input the length tells
  // OpenJPEG how many bytes there are in all.
  OpenJpeg().opj_stream_set_user_data(stream, &mem, nullptr);
  OpenJpeg().opj_stream_set_user_data_length(stream, mem.size);
  if (input)
    OpenJpeg().opj_stream_set_read_function(stream, StreamRead);
  else
    OpenJpeg().opj_stream_set_write_function(stream, StreamWrite);
  OpenJpeg().opj_stream_set_skip_function(stream, StreamSkip);
  OpenJpeg().opj_stream_set_seek_function(stream, StreamSeek);
  return stream;
}

// Drops OpenJPEG's own texts, so a failed call shows only in its return value, which the callers
// turn into one of the Jpeg2000Messages.
void QuietCodec(opj_codec_t* codec) {
  OpenJpeg().opj_set_info_handler(codec, Quiet, nullptr);
  OpenJpeg().opj_set_warning_handler(codec, Quiet, nullptr);
  OpenJpeg().opj_set_error_handler(codec, Quiet, nullptr);
}

// Frees what the decoder or encoder made, in every case.
struct OpjObjects {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  // Null members are skipped, so this works at whatever step an exception leaves the load or save.
  // Whoever destroys a member earlier must set it to null.
  ~OpjObjects() {
    if (stream) OpenJpeg().opj_stream_destroy(stream);
    if (codec) OpenJpeg().opj_destroy_codec(codec);
    if (image) OpenJpeg().opj_image_destroy(image);
  }
};

[[noreturn]] void Fail(const char* message) { throw EJpeg2000Error(message); }

// Rounds before limiting: 56.59 gives 57, -3 gives 0 and 268.2 gives 255. The limits come before
// the cast because converting an out-of-range double to uint8_t is undefined.
uint8_t Clamp255(double v) {
  const double r = std::nearbyint(v);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

// The result is a compression ratio, so larger means smaller files. For quality 80 and 1000 x 1000
// x 3 samples, p is 3000000, d is 35 and k about 0.0816; the divisor sum is about 245732, which
// gives a ratio near 12.2. Quality 100 gives d = 15 and a ratio near 2.25. The constant terms
// matter mainly for small pictures, where they lower the ratio.
float Jpeg2000Rate(bool lossless, int quality, int64_t width, int64_t height, int components) {
  if (lossless) return 0;
  const float p = static_cast<float>(width * height * components);
  const float d = static_cast<float>(115 - quality);
  const float k = 100.0f / (d * d);
  return 1.0f / ((p * k + 550.0f + 142.0f * static_cast<float>(components - 1)) / p);
}

void TJpeg2000Bitmap::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadStreamBytes(stream, DataLength);
  LoadFromMemory(data.data(), data.size());
}

void TJpeg2000Bitmap::LoadFromMemory(const uint8_t* data, size_t size) {
  static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
  // The size is tested first so that memcmp stays within short input, which then goes to the JP2
  // decoder and fails there.
  const bool raw = size >= 4 && std::memcmp(data, kCodestream, 4) == 0;
  MemStream mem;
  mem.data = data;
  mem.size = size;
  // Declared after mem, so the stream is destroyed before the memory it points to.
  OpjObjects o;
  o.codec = OpenJpeg().opj_create_decompress(raw ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  o.stream = MakeStream(mem, true);
  if (!o.codec || !o.stream) Fail(Jpeg2000Messages::DecodeFailed);
  QuietCodec(o.codec);
  opj_dparameters_t parameters;
  OpenJpeg().opj_set_default_decoder_parameters(&parameters);
  if (!OpenJpeg().opj_setup_decoder(o.codec, &parameters) || !OpenJpeg().opj_read_header(o.stream, o.codec, &o.image) ||
      !o.image)
    Fail(Jpeg2000Messages::DecodeFailed);
  const opj_image_t& header = *o.image;
  const int64_t width = int64_t{header.x1} - header.x0, height = int64_t{header.y1} - header.y0;
  // These checks stand before opj_decode, which allocates the sample planes. The last one allows
  // four components at the full side limit, so a picture with 16 components may cover only a
  // quarter of that area.
  if (width < 1 || height < 1 || width > SideLimit || height > SideLimit ||
      header.numcomps < 1 || header.numcomps > 16 ||
      width * height * header.numcomps > int64_t{SideLimit} * SideLimit * 4)
    Fail(Jpeg2000Messages::DecodeFailed);
  // Tiles smaller than 32 x 32 on average cost far more than their pixels.
  if (opj_codestream_info_v2_t* info = OpenJpeg().opj_get_cstr_info(o.codec)) {
    // The count is taken before the info is destroyed. A 512 x 512 picture may still have 1024
    // tiles, since 262144 / 1024 = 256 is below the floor; one of 4096 x 4096 may have 16384.
    const int64_t tiles = int64_t{info->tw} * info->th;
    OpenJpeg().opj_destroy_cstr_info(&info);
    if (tiles < 1 || tiles > std::max<int64_t>(1024, width * height / 1024))
      Fail(Jpeg2000Messages::DecodeFailed);
  }
  if (!OpenJpeg().opj_decode(o.codec, o.stream, o.image) || !OpenJpeg().opj_end_decompress(o.codec, o.stream))
    Fail(Jpeg2000Messages::DecodeFailed);
  const opj_image_t& image = *o.image;
  const int n = static_cast<int>(image.numcomps);
  // With two components, or more than four, only component 0 is used, as grey; the others are not
  // even checked.
  const int used = n == 3 || n == 4 ? n : 1;
  for (int c = 0; c < used; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    // The conversion below relies on this: dx and dy are divisors, w - 1 and h - 1 must not wrap
    // below zero, and the precision is a shift count.
    if (!comp.data || comp.w < 1 || comp.h < 1 || comp.dx < 1 || comp.dy < 1 || comp.prec < 1 ||
        comp.prec > 31)
      Fail(Jpeg2000Messages::DecodeFailed);
  }
  TCodecImage result;
  const TPixelFormat format = n == 3 ? pf24bit : n == 4 ? pf32bit : pf8bit;
  result.Allocate(width, height, format, SideLimit, Jpeg2000Messages::DecodeFailed);
  const int pixelBytes = n == 3 ? 3 : n == 4 ? 4 : 1;
  // Components come as red, green, blue, alpha, while a pixel is stored as blue, green, red,
  // alpha; component 0 therefore goes to byte 2.
  static const int kPlace[4] = {2, 1, 0, 3};
  for (int c = 0; c < used; ++c) {
    const opj_image_comp_t& comp = image.comps[c];
    const int place = used == 1 ? 0 : kPlace[c];
    // Lifts signed samples to start at 0: with 8 bits, -128..127 becomes 0..255.
    const int64_t offset = comp.sgnd ? int64_t{1} << (comp.prec - 1) : 0;
    const int64_t maximum = (int64_t{1} << comp.prec) - 1;
    for (int y = 0; y < height; ++y) {
      // Components may be subsampled, so each sample is repeated over dx by dy pixels: with dy =
      // 2, rows 0 and 1 both read row 0. The minimum repeats the last row where the plane ends
      // before the picture does.
      const int64_t sy = std::min<int64_t>(y / comp.dy, comp.h - 1);
      const OPJ_INT32* src = comp.data + sy * comp.w;
      uint8_t* d = result.Row(y) + place;
      for (int x = 0; x < width; ++x, d += pixelBytes) {
        const int64_t sx = std::min<int64_t>(x / comp.dx, comp.w - 1);
        const int64_t v = int64_t{src[sx]} + offset;
        if (comp.prec == 8)
          *d = static_cast<uint8_t>(v & 255);
        else
          *d = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, maximum) * 255 / maximum);
      }
    }
  }
  // The loop above has put Y in byte 2, Cb in byte 1 and Cr in byte 0. All three are read before
  // the first is overwritten. Y 128, Cb 128, Cr 228 gives red 255 (limited from 268.2), green 57
  // and blue 128.
  if (image.color_space == OPJ_CLRSPC_SYCC && (n == 3 || n == 4)) {
    for (int y = 0; y < height; ++y) {
      uint8_t* p = result.Row(y);
      for (int x = 0; x < width; ++x, p += pixelBytes) {
        const double luma = p[2], cb = p[1] - 128.0, cr = p[0] - 128.0;
        p[2] = Clamp255(luma + 1.402 * cr);
        p[1] = Clamp255(luma - 0.34414 * cb - 0.71414 * cr);
        p[0] = Clamp255(luma + 1.772 * cb);
      }
    }
  }
  // The bitmap is replaced only here, so a load that fails earlier leaves the old picture in
  // place.
  result.MoveInto(*this);
}

void TJpeg2000Bitmap::SaveToStream(TStream& stream) {
  TBitmap copy;
  const TBitmap* source = this;
  // The conversion is done on a copy, so saving does not change the format of this picture.
  if (PixelFormat() != pf24bit && PixelFormat() != pf32bit) {
    copy.Assign(this);
    copy.SetPixelFormat(pf24bit);
    source = &copy;
  }
  const int width = source->Width(), height = source->Height();
  if (width < 1 || height < 1) Fail(Jpeg2000Messages::CreateFailed);
  const int n = source->PixelFormat() == pf32bit ? 4 : 3;
  opj_image_cmptparm_t parms[4];
  std::memset(parms, 0, sizeof parms);
  for (int c = 0; c < n; ++c) {
    parms[c].dx = parms[c].dy = 1;
    parms[c].w = static_cast<OPJ_UINT32>(width);
    parms[c].h = static_cast<OPJ_UINT32>(height);
    parms[c].prec = 8;
    parms[c].sgnd = 0;
  }
  OpjObjects o;
  o.image = OpenJpeg().opj_image_create(static_cast<OPJ_UINT32>(n), parms, OPJ_CLRSPC_SRGB);
  if (!o.image) Fail(Jpeg2000Messages::CreateFailed);
  o.image->x1 = static_cast<OPJ_UINT32>(width);
  o.image->y1 = static_cast<OPJ_UINT32>(height);
  // Marks the fourth component as opacity, not as a further colour.
  if (n == 4) o.image->comps[3].alpha = 1;
  static const int kPlace[4] = {2, 1, 0, 3};
  for (int c = 0; c < n; ++c) {
    OPJ_INT32* d = o.image->comps[c].data;
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = source->ScanLine(y) + kPlace[c];
      for (int x = 0; x < width; ++x, s += n) *d++ = *s;
    }
  }
  opj_cparameters_t parameters;
  OpenJpeg().opj_set_default_encoder_parameters(&parameters);
  // Fewer resolution levels for pictures too small for six.
  parameters.numresolution = 6;
  // The smaller side must be at least 2^(numresolution - 1). With a side of 20, six levels would
  // need 32, so five are used, which need 16.
  while (parameters.numresolution > 1 &&
         std::min(width, height) < (1 << (parameters.numresolution - 1)))
    --parameters.numresolution;
  parameters.tcp_numlayers = 1;
  // Makes the encoder aim at the ratio in tcp_rates, where 0 means that nothing is cut off.
  parameters.cp_disto_alloc = 1;
  parameters.tcp_rates[0] = Jpeg2000Rate(Lossless, Quality, width, height, n);
  std::vector<uint8_t> bytes;
  MemStream mem;
  mem.out = &bytes;
  o.codec = OpenJpeg().opj_create_compress(OPJ_CODEC_JP2);
  if (!o.codec) Fail(Jpeg2000Messages::EncodeFailed);
  QuietCodec(o.codec);
  o.stream = MakeStream(mem, false);
  if (!o.stream || !OpenJpeg().opj_setup_encoder(o.codec, &parameters, o.image) ||
      !OpenJpeg().opj_start_compress(o.codec, o.image, o.stream) || !OpenJpeg().opj_encode(o.codec, o.stream) ||
      !OpenJpeg().opj_end_compress(o.codec, o.stream))
    Fail(Jpeg2000Messages::EncodeFailed);
  OpenJpeg().opj_stream_destroy(o.stream);  // flushes
  // Keeps ~OpjObjects from destroying the stream a second time.
  o.stream = nullptr;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  DataLength = static_cast<int32_t>(bytes.size());
}
