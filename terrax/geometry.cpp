#include "geometry.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gdalio.hpp"

namespace tx::cli {

double carry(double lon, Frame frame) noexcept {
  if (lon >= frame.west() && lon <= frame.east) return lon;
  const double r = lon - 360 * std::floor((lon - frame.west()) / 360);
  // The subtraction can round up onto the east edge from just below the west one.
  return r >= frame.east ? frame.west() : r;
}

namespace {

// The step from one longitude to the next the short way round, in [-180, 180].
double shortstep(double from, double to) noexcept {
  const double d = to - from;
  if (d >= -180 && d <= 180) return d;
  return d - 360 * std::round(d / 360);
}

}  // namespace

Path cutline(const Path& line, Frame frame) {
  Path out;
  cutline(line, frame, out);
  return out;
}

void cutline(const Path& line, Frame frame, Path& out) {
  out.clear();
  out.reserve(line.size() + 2);
  bool started = false;
  double shift = 0;                        // piece longitude = unwrapped longitude - shift
  double prevu = 0, preva = 0, prevb = 0;  // the previous vertex: unwrapped, as read, latitude
  for (const Vertex& v : line) {
    if (v.mark == Mark::failed) {
      out.push_back(v);
      started = false;
      continue;
    }
    if (!started) {
      const double u = carry(v.a, frame);
      Vertex w = v;
      w.a = u;
      out.push_back(w);
      started = true;
      shift = 0;
      prevu = u, preva = v.a, prevb = v.b;
      continue;
    }
    const double u = prevu + shortstep(preva, v.a);
    // A step crosses at most one edge, as it is at most 180 degrees long.
    const double lo = frame.west() + shift, hi = frame.east + shift;
    if (u < lo || u > hi) {
      const double edge = u > hi ? hi : lo;
      const double newshift = shift + (u > hi ? 360 : -360);
      if (prevu == edge) {
        // The previous vertex lies on the edge: it ends this piece and starts the next, unless it
        // is the first vertex of its piece, which then goes over to the other side whole.
        Vertex moved = out.back();
        moved.a = edge - newshift;
        const bool alone =
            out.size() == 1 || out[out.size() - 2].mark == Mark::failed || out.back().start;
        if (alone) {
          out.back() = moved;
        } else {
          moved.start = true;
          out.push_back(moved);
        }
      } else {
        const double t = (edge - prevu) / (u - prevu);
        const double lat = prevb + t * (v.b - prevb);
        out.push_back({edge - shift, lat, 0, Mark::cut, Why::none, false});
        out.push_back({edge - newshift, lat, 0, Mark::cut, Why::none, true});
      }
      shift = newshift;
    }
    Vertex w = v;
    w.a = u - shift;
    out.push_back(w);
    prevu = u, preva = v.a, prevb = v.b;
  }
}

std::vector<Path> pieces(const Path& line) {
  std::vector<Path> out;
  Path piece;
  for (const Vertex& v : line) {
    if (v.mark == Mark::failed || v.start) {
      if (!piece.empty()) out.push_back(std::move(piece));
      piece.clear();
      if (v.mark == Mark::failed) continue;
    }
    piece.push_back(v);
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

void densify(Path& path, double step) {
  if (path.size() < 2 || !(step > 0)) return;
  Path dense;
  dense.reserve(path.size());
  dense.push_back(path.front());
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Vertex& p = path[i - 1];
    const Vertex& q = path[i];
    if (p.mark == Mark::failed || q.mark == Mark::failed || q.start) {
      dense.push_back(q);
      continue;
    }
    const double span = std::max(std::fabs(q.a - p.a), std::fabs(q.b - p.b));
    const double n = std::ceil(span / step);
    // The cap keeps a tiny step over a long edge from taking all the memory.
    const long count = n > 1 && n < 1e7 ? static_cast<long>(n) : 1;
    for (long k = 1; k < count; ++k) {
      const double t = static_cast<double>(k) / static_cast<double>(count);
      dense.push_back({p.a + t * (q.a - p.a), p.b + t * (q.b - p.b), 0, Mark::added});
    }
    dense.push_back(q);
  }
  path = std::move(dense);
}

bool cutpolygon(const Part& polygon, Frame frame, std::vector<Part>& out) {
  Part kept;
  double lo = INFINITY, hi = -INFINITY;
  for (const Path& ring : polygon.rings) {
    Path r;
    r.reserve(ring.size());
    for (const Vertex& v : ring) {
      if (v.mark == Mark::failed) continue;
      r.push_back(v);
      lo = std::min(lo, v.a);
      hi = std::max(hi, v.a);
    }
    // A ring that lost its closing vertex is closed again.
    if (!r.empty() && (r.front().a != r.back().a || r.front().b != r.back().b))
      r.push_back(r.front());
    if (r.size() >= 4)
      kept.rings.push_back(std::move(r));
    else if (kept.rings.empty())
      return true;  // no outer ring is left: nothing to draw
  }
  if (kept.rings.empty()) return true;
  // Wholly inside one turn of the frame: carried as a whole, by the same multiple of 360.
  const double shift = 360 * std::floor((lo - frame.west()) / 360);
  if (hi - shift <= frame.east) {
    for (Path& ring : kept.rings)
      for (Vertex& v : ring) v.a -= shift;
    out.push_back(std::move(kept));
    return true;
  }
  const GisModule* module = gis();
  return module != nullptr && module->cutbyframe(kept, frame, out);
}

}  // namespace tx::cli
