// Geometries on their way through the converter, and what is done to them between reading and
// writing: the longitudes carried into a frame of 360 degrees with lines cut where they leave it,
// edges densified, paths split at failed points.
//
// Coordinates are plain pairs: (longitude, latitude) in degrees or (x, y) in sheet millimetres,
// depending on where the geometry is on its way. Lines are cut the way RFC 7946 (3.1.9) cuts
// them at the antimeridian: a line is taken the short way round between two vertices (no step
// is longer than 180 degrees of longitude), and where it crosses the frame's edge the crossing
// is interpolated linearly in longitude and latitude, ending one piece and starting the next on
// the other side. Polygons are cut by intersecting them with the frame (GEOS through OGR), so that
// the pieces stay polygons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tx::cli {

// What became of one vertex beside its coordinates.
enum class Mark : std::uint8_t {
  ok,
  failed,   // not converted (the reason is in `why`): the line is split here
  suspect,  // converted, but the arithmetic says its numbers are no solution; kept and counted
  cut,      // interpolated where a line crosses the frame's edge
  added,    // added by densifying an edge
};

// Why a vertex failed or is suspect.
enum class Why : std::uint8_t {
  none,
  not_a_number,  // a coordinate that is not a number
  one_number,    // a point line with one number only
  not_finite,    // a coordinate that is infinite or NaN
  latitude,      // a latitude beyond +-90 degrees
  outside_map,   // a sheet point that is not on the map
  no_solution,   // the faithful inverse's numbers are no solution
  arithmetic,    // the faithful arithmetic failed (overflow, division by zero, ...)
  solver,        // the faithful solver gave up (iteration limit, convergence problems, ...)
};

struct Vertex {
  double a = 0;   // longitude or x
  double b = 0;   // latitude or y
  long line = 0;  // source line (X/Y and CSV), vertex number (GIS sources); 0 for added vertices
  Mark mark = Mark::ok;
  Why why = Why::none;
  bool start = false;  // a new piece of the line starts here (it was cut at the frame's edge)
};

using Path = std::vector<Vertex>;

enum class Shape : std::uint8_t { point, line, polygon };

// One point, one line, or one polygon (outer ring, then holes; rings closed).
struct Part {
  std::vector<Path> rings;
};

struct Feature {
  Shape shape = Shape::line;
  std::vector<Part> parts;
  long segment = 0;     // ordinal of the segment or feature in its input, from 1
  long fid = -1;        // the feature id of a GIS source
  std::size_t row = 0;  // the feature's attributes: a row of the batch's attribute table
  bool multi = false;   // a GIS source's geometry was a Multi... type
};

// A frame of longitudes: [east - 360, east]. The map's is [-140, 220], the GIS formats' [-180,
// 180].
struct Frame {
  double east;
  double west() const { return east - 360; }
};
inline constexpr Frame MapFrame{220};
inline constexpr Frame GisFrame{180};

// `lon` carried into the frame; the frame's east edge stays as it is.
double carry(double lon, Frame frame) noexcept;

// A line's vertices carried into the frame, the line cut where it crosses the frame's edge: the
// crossing is added on both sides (marked cut), the second one marked as the start of a piece.
// Failed vertices stay where they are; the line starts afresh after each.
Path cutline(const Path& line, Frame frame);
// The same into `out` (what it held is dropped, its buffer kept), which must not be `line`.
void cutline(const Path& line, Frame frame, Path& out);

// The pieces of a line for the formats that draw lines: split at every failed vertex (which is
// left out) and at every start of a piece.
std::vector<Path> pieces(const Path& line);

// Adds vertices along every edge whose longitude or latitude changes by more than `step`
// degrees, evenly spaced and linearly interpolated, marked added.
void densify(Path& path, double step);

// A polygon's rings carried into the frame: cut into the polygons that lie in it when it
// crosses the frame's edge, else carried as a whole. Vertices marked failed are left out of their
// rings (each was reported). The pieces are appended to `out`; false when the cut is needed but
// this build of GDAL has no GEOS.
bool cutpolygon(const Part& polygon, Frame frame, std::vector<Part>& out);

}  // namespace tx::cli
