// Reading and writing vector data through GDAL: every format that GDAL reads is a source, every
// vector format that it writes is an output, by driver name or by the output's extension.
// Datasets are held by GDALDatasetUniquePtr; GDAL's own error messages are passed on in the
// errors, warnings go to standard error as "terrax: GDAL: ...".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch.hpp"

class GDALDataset;
class GDALDriver;
class OGRLayer;
class OGRCoordinateTransformation;

namespace tx::cli {

// Registers the drivers and the message handler (once per process).
void initgdal();

// The last error GDAL raised in this thread, or `fallback`.
std::string gdalerror(const std::string& fallback);

// A vector source opened by GDAL.
class GisSource {
 public:
  GisSource();
  ~GisSource();
  GisSource(const GisSource&) = delete;
  GisSource& operator=(const GisSource&) = delete;

  // Opens `path` ("-": standard input) and its layer `layer` (the first when empty). False with
  // `error` set when it is no vector source GDAL reads or has no such layer.
  bool open(const std::string& path, const std::string& layer, std::string& error);
  // The same for a source held in memory (standard input already read), which must outlive
  // this source.
  bool openbytes(std::string& bytes, const std::string& name, const std::string& layer,
                 std::string& error);

  const std::vector<Field>& schema() const noexcept { return schema_; }
  // Whether the coordinates are sheet millimetres (the layer's CRS is the sheet's) rather than
  // longitude and latitude.
  bool sheet() const noexcept { return sheet_; }
  // A note for standard error when the layer was chosen among several, else empty.
  const std::string& note() const noexcept { return note_; }

  // Up to `count` further features into the batch (geometries in degrees, longitude first, or
  // sheet millimetres); false at the end. Features without a geometry are left out.
  bool read(Batch& batch, std::size_t count);

 private:
  struct Dataset;
  bool openpath(const std::string& gdalpath, const std::string& layer, std::string& error);

  std::unique_ptr<Dataset> data_;
  std::vector<Field> schema_;
  std::string memory_;  // the /vsimem/ name of a source held in memory
  std::string name_, note_;
  bool sheet_ = false;
  long ordinal_ = 0;
};

// The GDAL driver that writes `format` (a driver name, any letter case), or the one whose
// extension `path` has when `format` is empty; nullptr when there is none. `stream` tells whether
// it can write to standard output.
struct GisDriver {
  GDALDriver* driver = nullptr;
  std::string name;
  bool stream = false;
};
std::optional<GisDriver> finddriver(const std::string& format, const std::string& path);

// A vector output: one layer, created at the first batch from what the batches hold.
class GisSink {
 public:
  GisSink(const GisDriver& driver, std::string path, std::string layername, bool sheet,
          std::vector<Field> schema, bool textsource);
  ~GisSink();
  GisSink(const GisSink&) = delete;
  GisSink& operator=(const GisSink&) = delete;

  // Writes every batch (the layer's geometry type is chosen from all of them). False with
  // error() set at the first failure.
  bool write(const std::vector<Batch>& batches);
  // Closes the dataset; false with error() set when GDAL failed to finish it.
  bool close();
  const std::string& error() const noexcept { return error_; }

 private:
  struct Dataset;
  std::unique_ptr<Dataset> data_;
  GisDriver driver_;
  std::string path_, layername_, error_;
  bool sheet_;
  std::vector<Field> schema_;
  bool textsource_;
};

}  // namespace tx::cli
