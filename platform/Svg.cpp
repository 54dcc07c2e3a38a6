/*
 * Loads SVG text through librsvg, works out a size in pixels for it and paints it into 32-bit
 * bitmaps. The library is bound at run time: library calls go through Svg(), which raises
 * EInvalidGraphic when the binding failed. The memory, stream and file loaders all end in Load,
 * which parses and measures with local variables and fills the members last. Draw paints into a
 * temporary bitmap by way of Render, and Render works on a premultiplied cairo surface that it
 * copies the bitmap into and back out of. Assign shares the parsed handle between pictures, while
 * the text and the sizes are copied.
 */
#include "platform/Svg.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/DynamicLibrary.h"
#include "platform/Exceptions.h"
#include "platform/Picture.h"
#include "platform/PngImage.h"
#include "platform/Streams.h"


namespace {

// The pointer types are taken from the headers' own declarations, so a call through the table is
// checked like a direct one. A function added here also needs its line in LoadSvgApi, or it stays
// null.
struct TSvgApi {
  decltype(&::cairo_create) cairo_create = nullptr;
  decltype(&::cairo_destroy) cairo_destroy = nullptr;
  decltype(&::cairo_image_surface_create) cairo_image_surface_create = nullptr;
  decltype(&::cairo_image_surface_get_data) cairo_image_surface_get_data = nullptr;
  decltype(&::cairo_image_surface_get_stride) cairo_image_surface_get_stride = nullptr;
  decltype(&::cairo_set_antialias) cairo_set_antialias = nullptr;
  decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
  decltype(&::cairo_surface_flush) cairo_surface_flush = nullptr;
  decltype(&::cairo_surface_mark_dirty) cairo_surface_mark_dirty = nullptr;
  decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
  decltype(&::g_error_free) g_error_free = nullptr;
  decltype(&::g_file_new_for_path) g_file_new_for_path = nullptr;
  decltype(&::g_memory_input_stream_new_from_data) g_memory_input_stream_new_from_data = nullptr;
  decltype(&::g_object_unref) g_object_unref = nullptr;
  decltype(&::rsvg_handle_get_intrinsic_dimensions) rsvg_handle_get_intrinsic_dimensions = nullptr;
  decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) rsvg_handle_get_intrinsic_size_in_pixels = nullptr;
  decltype(&::rsvg_handle_new_from_stream_sync) rsvg_handle_new_from_stream_sync = nullptr;
  decltype(&::rsvg_handle_render_document) rsvg_handle_render_document = nullptr;
  decltype(&::rsvg_handle_set_dpi) rsvg_handle_set_dpi = nullptr;
};

// nullptr when librsvg cannot be loaded.
const TSvgApi* LoadSvgApi() {
  // Static because the caller keeps a pointer to the table after this function returns.
  static TSvgApi api;
  void* library = OpenLibrary("librsvg-2.so.2");
  if (library == nullptr) return nullptr;
  // The chain stops at the first symbol that is not found, leaving later pointers null; such a
  // half-filled table is not handed out.
  const bool complete = BindSymbol(library, "cairo_create", api.cairo_create) &&
         BindSymbol(library, "cairo_destroy", api.cairo_destroy) &&
         BindSymbol(library, "cairo_image_surface_create", api.cairo_image_surface_create) &&
         BindSymbol(library, "cairo_image_surface_get_data", api.cairo_image_surface_get_data) &&
         BindSymbol(library, "cairo_image_surface_get_stride", api.cairo_image_surface_get_stride) &&
         BindSymbol(library, "cairo_set_antialias", api.cairo_set_antialias) &&
         BindSymbol(library, "cairo_surface_destroy", api.cairo_surface_destroy) &&
         BindSymbol(library, "cairo_surface_flush", api.cairo_surface_flush) &&
         BindSymbol(library, "cairo_surface_mark_dirty", api.cairo_surface_mark_dirty) &&
         BindSymbol(library, "cairo_surface_status", api.cairo_surface_status) &&
         BindSymbol(library, "g_error_free", api.g_error_free) &&
         BindSymbol(library, "g_file_new_for_path", api.g_file_new_for_path) &&
         BindSymbol(library, "g_memory_input_stream_new_from_data", api.g_memory_input_stream_new_from_data) &&
         BindSymbol(library, "g_object_unref", api.g_object_unref) &&
         BindSymbol(library, "rsvg_handle_get_intrinsic_dimensions", api.rsvg_handle_get_intrinsic_dimensions) &&
         BindSymbol(library, "rsvg_handle_get_intrinsic_size_in_pixels", api.rsvg_handle_get_intrinsic_size_in_pixels) &&
         BindSymbol(library, "rsvg_handle_new_from_stream_sync", api.rsvg_handle_new_from_stream_sync) &&
         BindSymbol(library, "rsvg_handle_render_document", api.rsvg_handle_render_document) &&
         BindSymbol(library, "rsvg_handle_set_dpi", api.rsvg_handle_set_dpi);
  return complete ? &api : nullptr;
}

const TSvgApi& Svg() {
  // The load is tried once, on first use, and its result kept: after a failure each later call
  // raises again without another try.
  static const TSvgApi* api = LoadSvgApi();
  if (api == nullptr) throw EInvalidGraphic("SVG pictures need librsvg, which cannot be loaded");
  return *api;
}

}  // namespace

// Owns one reference to the librsvg object and drops it with the last TSVG sharing the handle. The
// Svg() call in the destructor cannot raise, because a non-null rsvg was itself obtained through a
// successful Svg().
struct TSVG::Handle {
  RsvgHandle* rsvg = nullptr;
  ~Handle() {
    if (rsvg != nullptr) Svg().g_object_unref(rsvg);
  }
};

namespace {

constexpr double kDpi = 96.0;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Rounds half to even (2.5 gives 2, 3.5 gives 4). The result 0 means "no usable size" to Load, and
// a side below half a pixel ends there too. Large values are capped before the cast, which would
// be undefined for a double outside the range of int.
int RoundSide(double value) {
  if (!(value > 0)) return 0;  // also NaN
  if (value >= 1e9) return 1000000000;
  return static_cast<int>(std::nearbyint(value));
}

// Both sides within MaxSide, the proportions kept.
void FitSides(int& w, int& h) {
  // A drawing of 12000 by 3000 gets the scale 5999/12000 and becomes 5999 by 1500. The lower bound
  // of 1 matters for extreme shapes: 100000 by 1 would otherwise round to a height of 0.
  const int largest = std::max(w, h);
  if (largest <= TSVG::MaxSide) return;
  const double scale = static_cast<double>(TSVG::MaxSide) / largest;
  w = std::clamp(RoundSide(w * scale), 1, TSVG::MaxSide);
  h = std::clamp(RoundSide(h * scale), 1, TSVG::MaxSide);
}

// Adding 127 rounds to the nearest value. The way there and back can lose a step: 200 at alpha 128
// is stored as 100 and returns as 199.
uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// As PNG writers of premultiplied surfaces do it.
uint8_t Unpremultiply(uint8_t c, uint8_t a) {
  // The alpha must not be 0, which Render sees to before calling. The cap at 255 covers a colour
  // byte larger than its alpha, whose quotient would not fit a byte.
  return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

}  // namespace

// This is a plain text search, not XML parsing, so the first match counts whichever element it
// stands in. Units are not looked at: both "100%" and "100mm" give 100.
int SvgAttributeNumber(const char* text, size_t size, const char* name, int limit) {
  const std::string key = std::string(name) + "=\"";
  const std::string_view all(text, size);
  size_t at = 0;
  for (;;) {
    at = all.find(key, at);
    if (at == std::string_view::npos) return 0;
    // The blank in front keeps the name from matching the tail of a longer one: looking for width,
    // the search passes over stroke-width="2" and goes on behind it.
    if (at == 0 || IsBlank(all[at - 1])) break;
    at += key.size();
  }
  size_t i = at + key.size();
  while (i < size && IsBlank(text[i])) ++i;
  int64_t whole = 0;
  bool digits = false;
  for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Digits stop being added once the value is above limit, so a number of any length cannot
    // overflow; the final min brings it down to limit.
    if (whole <= limit) whole = whole * 10 + (text[i] - '0');
  }
  if (i < size && text[i] == '.') {
    ++i;
    int first = -1;
    bool restNonZero = false;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      if (first < 0)
        first = text[i] - '0';
      else if (text[i] != '0')
        restNonZero = true;
    }
    // Rounding is decided from the digits alone, without floating point: 2.5 stays 2 (even), 3.5
    // becomes 4 (odd), and 2.51 becomes 3 because something non-zero follows the 5.
    if (first > 5 || (first == 5 && (restNonZero || (whole & 1) != 0))) ++whole;
  }
  if (!digits) return 0;
  return static_cast<int>(std::min<int64_t>(whole, limit));
}

TSVG::TSVG() = default;
TSVG::~TSVG() = default;

// Without a drawing the size stays 0. Only the reported size changes: the other side is not
// adjusted, and Render and Draw take their size from their arguments.
void TSVG::SetWidth(int width) {
  if (handle_ == nullptr) return;
  width_ = std::clamp(width, 1, MaxSide);
  Changed();
}

void TSVG::SetHeight(int height) {
  if (handle_ == nullptr) return;
  height_ = std::clamp(height, 1, MaxSide);
  Changed();
}

void TSVG::Load(std::vector<uint8_t> data, const std::string& baseFile) {
  // The stream borrows the bytes of data instead of copying them, and the null argument says that
  // it must not free them. The vector therefore has to stay unchanged until the synchronous parse
  // is done.
  GInputStream* input = Svg().g_memory_input_stream_new_from_data(data.data(),
                                                            static_cast<gssize>(data.size()),
                                                            nullptr);
  // Without a base file librsvg follows no reference but data: addresses; with one, only files
  // in the base file's folder and below.
  GFile* base = baseFile.empty() ? nullptr : Svg().g_file_new_for_path(baseFile.c_str());
  GError* error = nullptr;
  RsvgHandle* rsvg = Svg().rsvg_handle_new_from_stream_sync(input, base, RSVG_HANDLE_FLAGS_NONE,
                                                      nullptr, &error);
  // Released before the result is looked at, so that the failure path lets go of both objects as
  // well.
  Svg().g_object_unref(input);
  if (base != nullptr) Svg().g_object_unref(base);
  if (rsvg == nullptr) {
    // The message is copied into a string because g_error_free on the next line destroys the
    // original.
    std::string reason = error != nullptr && error->message != nullptr ? error->message : "";
    if (error != nullptr) Svg().g_error_free(error);
    throw EInvalidGraphic(reason.empty() ? std::string(SvgMessages::Invalid)
                                         : std::string(SvgMessages::Invalid) + ": " + reason);
  }
  auto handle = std::make_shared<Handle>();
  handle->rsvg = rsvg;
  // Must come before the size is asked for: physical units are converted with it, so a width of
  // 1in becomes 96 pixels.
  Svg().rsvg_handle_set_dpi(rsvg, kDpi);

  // From here 0 stands for "not known yet", and each later source fills only a side that is still
  // 0. A drawing with just a 24 by 24 view box gets its size from the second step.
  int w = 0, h = 0;
  double pw = 0, ph = 0;
  if (Svg().rsvg_handle_get_intrinsic_size_in_pixels(rsvg, &pw, &ph)) {
    w = RoundSide(pw);
    h = RoundSide(ph);
  }
  if (w == 0 || h == 0) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength lw{}, lh{};
    RsvgRectangle viewBox{};
    Svg().rsvg_handle_get_intrinsic_dimensions(rsvg, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox,
                                         &viewBox);
    if (hasViewBox) {
      if (w == 0) w = RoundSide(viewBox.width);
      if (h == 0) h = RoundSide(viewBox.height);
    }
  }
  // Points into data, so the attribute search has to be finished before data is moved into the
  // member below.
  const char* text = reinterpret_cast<const char*>(data.data());
  const int textLimit = 1000000000;
  if (w == 0) w = SvgAttributeNumber(text, data.size(), "width", textLimit);
  if (h == 0) h = SvgAttributeNumber(text, data.size(), "height", textLimit);
  w = std::max(w, 1);
  h = std::max(h, 1);
  FitSides(w, h);

  // Up to this point only locals were changed, so an exception from a failed parse leaves the
  // previous picture in place. The old handle is freed here unless another TSVG still shares it.
  handle_ = std::move(handle);
  data_ = std::move(data);
  baseFile_ = baseFile;
  width_ = w;
  height_ = h;
  Changed();
}

void TSVG::LoadFromMemory(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  Load(std::vector<uint8_t>(bytes, bytes + size), std::string());
}

// A position beyond the end counts as no data. ReadBuffer raises if the stream delivers less than
// its size promised, before the current picture is touched.
void TSVG::LoadFromStream(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(left, 0)));
  if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  Load(std::move(data), std::string());
}

void TSVG::LoadFromFile(const std::string& fileName) {
  TMemoryStream stream;
  stream.LoadFromFile(fileName);
  Load(stream.Bytes(), fileName);
}

// The loaded bytes are written back unchanged, so sizes set with SetWidth or SetHeight are not
// part of the saved text.
void TSVG::SaveToStream(TStream& stream) {
  if (handle_ == nullptr) throw EInvalidGraphic(SvgMessages::SaveEmpty);
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TSVG::Render(TBitmap& bitmap, double x, double y, double width, double height) const {
  if (handle_ == nullptr || bitmap.PixelFormat() != pf32bit || bitmap.Empty()) return;
  // Written as a negated test so that NaN is refused too.
  if (!(width > 0) || !(height > 0)) return;
  const int w = bitmap.Width(), h = bitmap.Height();
  cairo_surface_t* surface = Svg().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // On failure cairo returns a surface in an error state, not null, so the status must be asked
  // for before the pixel pointer is used.
  if (Svg().cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    Svg().cairo_surface_destroy(surface);
    throw EOutOfResources("Out of system resources");
  }
  Svg().cairo_surface_flush(surface);
  uint8_t* data = Svg().cairo_image_surface_get_data(surface);
  // Surface rows are stepped by cairo's stride, since a row may be longer than w * 4 bytes.
  const int stride = Svg().cairo_image_surface_get_stride(surface);
  // Both hold B, G, R, A per pixel on little-endian machines; the surface premultiplied.
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = bitmap.ScanLine(row);
    uint8_t* dst = data + static_cast<size_t>(row) * stride;
    for (int i = 0; i < w; ++i, src += 4, dst += 4) {
      const uint8_t a = src[3];
      dst[0] = Premultiply(src[0], a);
      dst[1] = Premultiply(src[1], a);
      dst[2] = Premultiply(src[2], a);
      dst[3] = a;
    }
  }
  // Tells cairo that the pixels were changed behind its back; this belongs between the direct
  // writes and the first drawing.
  Svg().cairo_surface_mark_dirty(surface);
  cairo_t* cr = Svg().cairo_create(surface);
  Svg().cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  const RsvgRectangle viewport{x, y, width, height};
  GError* error = nullptr;
  Svg().rsvg_handle_render_document(handle_->rsvg, cr, &viewport, &error);
  if (error != nullptr) Svg().g_error_free(error);  // what could be drawn stays
  Svg().cairo_destroy(cr);
  // Finishes pending drawing so that the memory read below holds the final pixels.
  Svg().cairo_surface_flush(surface);
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = data + static_cast<size_t>(row) * stride;
    uint8_t* dst = bitmap.ScanLine(row);
    for (int i = 0; i < w; ++i, src += 4, dst += 4) {
      const uint8_t a = src[3];
      // Keeps Unpremultiply from dividing by zero. Colour bytes under a fully transparent pixel
      // come back as 0.
      if (a == 0) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      dst[0] = Unpremultiply(src[0], a);
      dst[1] = Unpremultiply(src[1], a);
      dst[2] = Unpremultiply(src[2], a);
      dst[3] = a;
    }
  }
  Svg().cairo_surface_destroy(surface);
}

void TSVG::Draw(TCanvas& canvas, const TRect& rect) {
  const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  if (handle_ == nullptr || w <= 0 || h <= 0) return;
  int rw = w, rh = h;
  // Limits the temporary bitmap, not the target: a rect of 8000 by 2000 is rendered at 5999 by
  // 1500, and DrawAlphaBitmap receives the full rect to fill.
  FitSides(rw, rh);
  TBitmap image(rw, rh, pf32bit);
  // Render lays the drawing over what the bitmap holds, so it must start fully transparent for the
  // canvas to show through.
  std::fill_n(image.Bits(), image.BufferSize(), uint8_t{0});
  Render(image, 0, 0, rw, rh);
  DrawAlphaBitmap(canvas, rect, image);
}

// Assigning an empty TSVG empties this one. Any other kind of source is left to the base class.
void TSVG::Assign(const TPersistent* source) {
  if (source == this) return;
  if (const auto* svg = dynamic_cast<const TSVG*>(source)) {
    handle_ = svg->handle_;  // never changed after loading: shared
    data_ = svg->data_;
    baseFile_ = svg->baseFile_;
    width_ = svg->width_;
    height_ = svg->height_;
    Changed();
    return;
  }
  TPersistent::Assign(source);
}

void RegisterSvgFormat() { RegisterFileFormat<TSVG>("svg", "Scalable Vector Graphics"); }
