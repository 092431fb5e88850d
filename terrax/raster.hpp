// PNG pictures of an SVG document, rendered by librsvg onto a cairo image surface.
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

// The document rendered at `dpi` pixels per inch on white. Throws std::runtime_error with
// librsvg's or cairo's reason when the document does not parse or the image is too large.
Image rasterise(std::string_view svg, double dpi);

// The document rendered at `dpi` as the bytes of a PNG file.
std::string encodepng(std::string_view svg, double dpi);

// A PNG file's bytes decoded (for checks of what was written).
Image decodepng(std::string_view png);

}  // namespace tx::plot
