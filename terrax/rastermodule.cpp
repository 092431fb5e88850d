// The renderer of the PNG pictures: librsvg onto a cairo image surface, written by libpng. It is
// a module of its own (libterrax_raster.so), loaded by raster.cpp when a PNG is first asked for.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "raster.hpp"

namespace tx::plot {

namespace {

struct GObjectUnref {
  void operator()(void* p) const noexcept { g_object_unref(p); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct ContextDestroy {
  void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};
using Handle = std::unique_ptr<RsvgHandle, GObjectUnref>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using Context = std::unique_ptr<cairo_t, ContextDestroy>;

// Cairo's image surfaces end at 32767 pixels a side; the memory of one is width * height * 4.
constexpr double MaxSide = 32767;
constexpr double MaxPixels = 400e6;

Surface render(std::string_view svg, double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi))
    throw std::runtime_error("the resolution must be positive");
  GError* error = nullptr;
  Handle handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (!handle) {
    std::string reason = error ? error->message : "not an SVG document";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot read the SVG: " + reason);
  }
  rsvg_handle_set_dpi(handle.get(), dpi);
  gdouble w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h))
    throw std::runtime_error("the SVG has no size in absolute units");
  const double pw = std::ceil(w), ph = std::ceil(h);
  if (pw < 1 || ph < 1 || pw > MaxSide || ph > MaxSide || pw * ph > MaxPixels)
    throw std::runtime_error("an image of " + std::to_string(static_cast<long long>(pw)) + " x " +
                             std::to_string(static_cast<long long>(ph)) +
                             " pixels is too large; choose a smaller --dpi");
  Surface surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(pw), static_cast<int>(ph)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot make the image: ") +
                             cairo_status_to_string(cairo_surface_status(surface.get())));
  Context cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  const RsvgRectangle viewport{0, 0, w, h};
  if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
    std::string reason = error ? error->message : "unknown reason";
    if (error) g_error_free(error);
    throw std::runtime_error("cannot render the SVG: " + reason);
  }
  cairo_surface_flush(surface.get());
  return surface;
}

Image toimage(cairo_surface_t* s) {
  Image img;
  img.width = cairo_image_surface_get_width(s);
  img.height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      std::uint32_t px;
      std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + 4 * x, 4);
      std::uint8_t* out = &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
      out[0] = static_cast<std::uint8_t>(px >> 16);
      out[1] = static_cast<std::uint8_t>(px >> 8);
      out[2] = static_cast<std::uint8_t>(px);
    }
  }
  return img;
}

void appendbytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}

void flushnothing(png_structp) {}

// libpng reports an error by a long jump back into encode(); its message is kept for the throw.
void pngfailed(png_structp png, png_const_charp message) {
  auto* reason = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(reason, 256, "%s", message);
  png_longjmp(png, 1);
}

// The image as an 8-bit RGB PNG, written by libpng with the Sub filter alone at zlib level 3:
// a picture of lines on white compresses nearly as well as with every filter tried, in a third
// of the time (cairo's own writer tries them all and took most of a run on a large page).
//
// Between setjmp and the last libpng call only C objects and the heap string live, so the jump
// skips no destructor and leaves no automatic variable indeterminate.
std::string encode(const Image& img) {
  auto out = std::make_unique<std::string>();
  auto reason = std::make_unique<char[]>(256);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, reason.get(), pngfailed, nullptr);
  if (png == nullptr) throw std::runtime_error("cannot encode the PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error(std::string("cannot encode the PNG: ") + reason.get());
  }
  png_set_write_fn(png, out.get(), appendbytes, flushnothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y)
    png_write_row(png, &img.rgb[static_cast<std::size_t>(y) * img.width * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::move(*out);
}

struct Reader {
  std::string_view bytes;
};

cairo_status_t readbytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->bytes.size() < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes.data(), length);
  r->bytes.remove_prefix(length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

namespace {

Image decode(std::string_view png) {
  Reader r{png};
  Surface s(cairo_image_surface_create_from_png_stream(readbytes, &r));
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot read the PNG: ") +
                             cairo_status_to_string(cairo_surface_status(s.get())));
  return toimage(s.get());
}

// The module's side of RasterModule.
class Renderer final : public RasterModule {
 public:
  Image rasterise(std::string_view svg, double dpi) const override {
    return toimage(render(svg, dpi).get());
  }
  std::string encodepng(std::string_view svg, double dpi) const override {
    return encode(toimage(render(svg, dpi).get()));
  }
  Image decodepng(std::string_view png) const override { return decode(png); }
};

}  // namespace

}  // namespace tx::plot

extern "C" [[gnu::visibility("default")]] const tx::plot::RasterModule* terrax_raster_module() {
  static const tx::plot::Renderer renderer;
  return &renderer;
}
