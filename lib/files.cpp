#include "terrax/files.hpp"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "terrax/pool.hpp"

namespace terrax {

namespace {

std::string errortext(const std::string& file, long line, long column, const std::string& reason) {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  if (line > 0 && column > 0) text += ":" + std::to_string(column);
  return text + ": " + reason;
}

}  // namespace

FileError::FileError(std::string file, long line, long column, std::string reason)
    : std::runtime_error(errortext(file, line, column, reason)),
      file_(std::move(file)),
      line_(line),
      column_(column),
      reason_(std::move(reason)) {}

struct XYReader::Impl {};
XYReader::XYReader(std::istream&, std::string, Arithmetic) {
  throw std::logic_error("terrax: not built yet");
}
XYReader::XYReader(const std::filesystem::path&, Arithmetic) {
  throw std::logic_error("terrax: not built yet");
}
XYReader::~XYReader() = default;
XYReader::XYReader(XYReader&&) noexcept = default;
XYReader& XYReader::operator=(XYReader&&) noexcept = default;
std::optional<Segment> XYReader::next() { return std::nullopt; }

struct DataWriter::Impl {};
DataWriter::DataWriter(std::ostream&, std::string, DataFormat, Arithmetic) {
  throw std::logic_error("terrax: not built yet");
}
DataWriter::DataWriter(const std::filesystem::path&, DataFormat, Arithmetic) {
  throw std::logic_error("terrax: not built yet");
}
DataWriter::~DataWriter() = default;
DataWriter::DataWriter(DataWriter&&) noexcept = default;
DataWriter& DataWriter::operator=(DataWriter&&) noexcept = default;
void DataWriter::segment(std::span<const Geographic>) {}
void DataWriter::finish() {}

ConversionSummary convert(Arithmetic, std::istream&, const std::string&, std::ostream&,
                          const std::string&, DataFormat, Pool&) {
  throw std::logic_error("terrax: not built yet");
}

ConversionSummary convert(Arithmetic arithmetic, std::istream& in, const std::string& inname,
                          std::ostream& out, const std::string& outname, DataFormat format,
                          unsigned threads) {
  Pool pool(threads);
  return convert(arithmetic, in, inname, out, outname, format, pool);
}

}  // namespace terrax
