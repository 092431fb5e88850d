// The frame of the sheet: the map's outline and the graticule, as lines in sheet millimetres.
//
// The map spans the longitudes 140 deg W to 220 deg E (one meridian, 180 deg either side of the
// central meridian 40 deg E) and the latitudes 90 deg S to 90 deg N. Under the forward series the
// poles are lines, not points, and the edge meridians curve, so the outline is the image of those
// four lines, never a rectangle. Every line is the series sampled finely enough that the polyline
// stays within 0.005 mm of the curve (half the 0.01 mm of the picture's path data).
#pragma once

#include <vector>

#include "svg.hpp"

namespace tx::plot {

inline constexpr double WestEdge = -140;         // degrees east
inline constexpr double EastEdge = 220;          // the same meridian, the other side of the sheet
inline constexpr double CentralMeridian = 40;    // degrees east
inline constexpr double CurveTolerance = 0.005;  // mm, distance of a polyline from its curve

// The point of the sheet of a longitude and latitude in degrees (the longitude in the map's range).
Point sheetpoint(double lon, double lat) noexcept;

// The meridian `lon` from latitude lat0 to lat1, and the parallel `lat` from lon0 to lon1.
std::vector<Point> meridian(double lon, double lat0, double lat1);
std::vector<Point> parallel(double lat, double lon0, double lon1);

// The outline, a closed ring: west edge north, the north pole line east, the east edge south,
// the south pole line west; its last point is its first.
std::vector<Point> outline();

// The smallest box around the outline: the map's extent on the sheet.
Box extent(const std::vector<Point>& ring);

// The graticule's values in degrees for a step in degrees: the meridians strictly between the
// edges and the parallels strictly between the poles, each a multiple of the step away from the
// central meridian or the Equator.
std::vector<double> meridianvalues(double step);
std::vector<double> parallelvalues(double step);

}  // namespace tx::plot
