/*
 * Writes segments of points as text lines "x y", each segment closed by a line -9999. A segment is
 * checked and built in memory first, so a refused point leaves the stream untouched. Call finish
 * after the last segment: it flushes and reports a late write failure, which the destructor does
 * not.
 */
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "terrax/files.hpp"
#include "terrax/text.hpp"

namespace terrax {

namespace {

constexpr double Terminator = -9999;

// The text of one coordinate: the shortest that reads back as the same double, or fixed decimals.
void appendnumber(std::string& out, double value, const std::optional<int>& decimals) {
  if (decimals) {
    out += format(Arithmetic::precise, value, 0, *decimals);
    return;
  }
  // The shortest form of a double takes at most 24 characters; to_chars adds no terminating null,
  // hence the append up to r.ptr.
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

// The value the reader finds in a number's text.
double readback(std::string_view text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

struct XYWriter::Impl {
  // Null when the caller supplied the stream, which must then outlive the writer.
  std::unique_ptr<std::ofstream> owned;
  std::ostream* out = nullptr;
  std::string name;
  std::optional<int> decimals;
  long lines = 0;  // complete lines written
};

XYWriter::XYWriter(std::ostream& out, std::string name, std::optional<int> decimals)
    : impl_(std::make_unique<Impl>()) {
  if (decimals && (*decimals < 0 || *decimals > 30))
    throw std::invalid_argument("terrax: decimals must be 0 to 30");
  impl_->out = &out;
  impl_->name = std::move(name);
  impl_->decimals = decimals;
}

XYWriter::XYWriter(const std::filesystem::path& file, std::optional<int> decimals)
    : impl_(std::make_unique<Impl>()) {
  if (decimals && (*decimals < 0 || *decimals > 30))
    throw std::invalid_argument("terrax: decimals must be 0 to 30");
  // Binary mode keeps the "\r\n" written below from being translated again on Windows.
  impl_->owned = std::make_unique<std::ofstream>(file, std::ios::binary | std::ios::trunc);
  if (!impl_->owned->is_open()) throw FileError(file.string(), 0, 0, "cannot create the file");
  impl_->out = impl_->owned.get();
  impl_->name = file.string();
  impl_->decimals = decimals;
}

// Defaulted here because Impl must be complete where it is destroyed.
XYWriter::~XYWriter() = default;
XYWriter::XYWriter(XYWriter&&) noexcept = default;
XYWriter& XYWriter::operator=(XYWriter&&) noexcept = default;

void XYWriter::segment(std::span<const Sheet> points) {
  std::string text;
  text.reserve(points.size() * 24 + 8);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Sheet& p = points[i];
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      throw std::invalid_argument("terrax: point " + std::to_string(i) +
                                  " of the segment has a coordinate that is not finite");
    const std::size_t start = text.size();
    appendnumber(text, p.x, impl_->decimals);
    // The test is on the written text, not on p.x: with 2 decimals, -9999.001 becomes -9999.00 and
    // would end the segment early.
    if (readback(std::string_view(text).substr(start)) == Terminator)
      throw std::invalid_argument("terrax: point " + std::to_string(i) +
                                  " of the segment has x = -9999, which ends a segment");
    text += ' ';
    appendnumber(text, p.y, impl_->decimals);
    text += "\r\n";
  }
  text += "-9999\r\n";
  impl_->out->write(text.data(), static_cast<std::streamsize>(text.size()));
  // The failure is reported at the segment's first line, as lines counts only earlier segments.
  if (!*impl_->out) throw FileError(impl_->name, impl_->lines + 1, 0, "write failed");
  // The terminator counts too: 3 points add 4 lines.
  impl_->lines += static_cast<long>(points.size()) + 1;
}

void XYWriter::finish() {
  impl_->out->flush();
  if (!*impl_->out) throw FileError(impl_->name, impl_->lines, 0, "write failed");
}

}  // namespace terrax
