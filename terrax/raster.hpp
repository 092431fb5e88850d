// PNG pictures of an SVG document, rendered by librsvg onto a cairo image surface.
//
// The renderer lives in a module of its own (libterrax_raster.so, beside the program or in
// lib/terrax of its installation), loaded when a PNG is first asked for: librsvg, cairo and pango
// bring some forty shared libraries that would otherwise be a fixed cost of every run of the
// converter, also of those that never draw anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tx::plot {

// An RGB image, rows from the top, three bytes a pixel.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// What the module offers. Every call throws std::runtime_error with librsvg's, cairo's or
// libpng's reason when it fails: a document that does not parse, an image too large.
class RasterModule {
 public:
  virtual ~RasterModule() = default;
  // The document rendered at `dpi` pixels per inch on white.
  virtual Image rasterise(std::string_view svg, double dpi) const = 0;
  // The same as the bytes of a PNG file.
  virtual std::string encodepng(std::string_view svg, double dpi) const = 0;
  // A PNG file's bytes decoded (for checks of what was written).
  virtual Image decodepng(std::string_view png) const = 0;
};

// The module, loaded on first use; throws std::runtime_error saying why it cannot be loaded.
const RasterModule& raster();

// The calls of the module.
inline Image rasterise(std::string_view svg, double dpi) { return raster().rasterise(svg, dpi); }
inline std::string encodepng(std::string_view svg, double dpi) {
  return raster().encodepng(svg, dpi);
}
inline Image decodepng(std::string_view png) { return raster().decodepng(png); }

}  // namespace tx::plot
