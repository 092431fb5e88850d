// The text formats that terrax writes itself, batch by batch, so that the threads format in
// parallel: X/Y (the terminator -9999 after every segment and where each failed point stood),
// CSV (one row per point with its status) and GeoJSON (RFC 7946).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch.hpp"

namespace tx::cli {

// 10^0 .. 10^19, every power of ten that a 64-bit unsigned integer holds.
inline constexpr std::array<std::uint64_t, 20> PowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// Numbers as text: the shortest text that reads back as the same double, or a fixed number of
// decimals.
class NumberText {
 public:
  explicit NumberText(std::optional<int> decimals) : decimals_(decimals) {}
  void append(std::string& out, double value) const;
  // "a<between>b\n", the line of a point, in one append.
  void line(std::string& out, double a, char between, double b) const;

  // The longest text of a number (a fixed one: a sign, 309 digits, the point and 17 decimals),
  // and of a point's line.
  static constexpr std::size_t LongestText = 352;
  static constexpr std::size_t LineRoom = 2 * LongestText + 2;
  // The line of a point written at `first`, which has LineRoom characters of room; returns the
  // end of the line.
  char* line(char* first, double a, char between, double b) const noexcept;

 private:
  char* write(char* first, char* last, double value) const noexcept;
  std::optional<int> decimals_;
};

// The shortest text that reads back as `value`, laid out as std::to_chars(first, last, value)
// lays it out (fixed or scientific, whichever is shorter; fixed on a tie), from the shortest
// digits of the Dragonbox method. Returns the end of the text.
char* shortest(char* first, char* last, double value) noexcept;

// The word for a vertex's state in CSV: ok, cut, added, or why it failed.
std::string_view statusword(const Vertex& v) noexcept;

void formatxy(const Batch& batch, const NumberText& numbers, std::string& out);

// The same text one feature at a time, appended to `out` (which is longer than the text while
// the XYText lives, and cut to it when it ends).
class XYText {
 public:
  XYText(std::string& out, const NumberText& numbers);
  ~XYText();
  XYText(const XYText&) = delete;
  XYText& operator=(const XYText&) = delete;
  void add(const Feature& feature);

 private:
  std::string& out_;
  const NumberText& numbers_;
  std::size_t used_;  // the length of the text written
};

// The header line of the CSV output: segment,point,line, the two coordinates, status.
std::string csvheader(bool sheet);
void formatcsv(const Batch& batch, const NumberText& numbers, std::string& out);

// GeoJSON features, each preceded by ",\n" (the writer drops the first comma of the collection).
void formatgeojson(const Batch& batch, const std::vector<Field>& schema, const NumberText& numbers,
                   std::string& out);
std::string geojsonhead();
std::string geojsontail();

// The first and the last source line of a feature's vertices (0 when it has none).
std::pair<long, long> sourcelines(const Feature& feature) noexcept;

}  // namespace tx::cli
