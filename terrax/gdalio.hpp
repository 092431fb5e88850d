// Reading and writing vector data through GDAL: every format that GDAL reads is a source, every
// vector format that it writes is an output, by driver name or by the output's extension.
//
// GDAL lives in a module of its own (libterrax_gdal.so, beside the program or in
// lib/terrax of its installation), loaded the first time a GIS source or output is met: GDAL
// brings some hundred and forty shared libraries, whose loading would otherwise be a fixed cost
// of every run, also of the text conversions that never touch it. In the module, datasets are
// held by GDALDatasetUniquePtr; GDAL's own error messages are passed on in the errors, warnings go
// to standard error as "terrax: GDAL: ...".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch.hpp"

namespace tx::cli {

// A vector source opened by GDAL.
class GisSource {
 public:
  virtual ~GisSource() = default;
  virtual const std::vector<Field>& schema() const noexcept = 0;
  // Whether the coordinates are sheet millimetres (the layer's CRS is an engineering one, as the
  // converter writes for the sheet) rather than longitude and latitude.
  virtual bool sheet() const noexcept = 0;
  // A note for standard error when the layer was chosen among several, else empty.
  virtual const std::string& note() const noexcept = 0;
  // Up to `count` further features into the batch (geometries in degrees, longitude first, or
  // sheet millimetres); false at the end. Features without a geometry are kept without one.
  virtual bool read(Batch& batch, std::size_t count) = 0;
};

// The GDAL driver that writes a format, and whether it can write to standard output.
struct GisDriver {
  void* driver = nullptr;  // the module's own handle
  std::string name;
  bool stream = false;
};

// A vector output: one layer, created from what the batches hold.
class GisSink {
 public:
  virtual ~GisSink() = default;
  // Writes every batch (the layer's geometry type is chosen from all of them). False with
  // error() set at the first failure.
  virtual bool write(const std::vector<Batch>& batches) = 0;
  // Closes the dataset; false with error() set when GDAL failed to finish it.
  virtual bool close() = 0;
  virtual const std::string& error() const noexcept = 0;
};

// What the module offers.
class GisModule {
 public:
  virtual ~GisModule() = default;
  // Opens `path` ("-": standard input) and its layer `layer` (the first when empty). Nothing, with
  // `error` set, when it is no vector source GDAL reads or has no such layer.
  virtual std::unique_ptr<GisSource> open(const std::string& path, const std::string& layer,
                                          std::string& error) const = 0;
  // The same for a source held in memory (standard input already read); `bytes` must outlive
  // the source.
  virtual std::unique_ptr<GisSource> openbytes(std::string_view bytes, const std::string& name,
                                               const std::string& layer,
                                               std::string& error) const = 0;
  // The driver that writes `format` (a driver name or an extension, any letter case), or the
  // one for the extension of `path` when `format` is empty; nothing when there is none.
  virtual std::optional<GisDriver> finddriver(const std::string& format,
                                              const std::string& path) const = 0;
  virtual std::unique_ptr<GisSink> sink(const GisDriver& driver, std::string path,
                                        std::string layername, bool sheet,
                                        std::vector<Field> schema, bool textsource) const = 0;
  // The pieces of a polygon inside each turn of the frame (GEOS): false when this GDAL has no
  // GEOS.
  virtual bool cutbyframe(const Part& polygon, Frame frame, std::vector<Part>& out) const = 0;
};

// The module, loaded on first use; nullptr, with `error` saying why, when it cannot be loaded.
const GisModule* gis(std::string& error);
// The same where the reason does not matter.
const GisModule* gis();

}  // namespace tx::cli
