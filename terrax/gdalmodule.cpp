/*
 * Reads vector sources into batches of features and attribute rows, and writes such batches out
 * through a GDAL driver, behind interfaces that the program reaches through one exported function.
 * A source is opened once, which picks the layer, the schema and any transformation to WGS 84, and
 * is then read batch by batch. A sink takes all its batches in one write, since the layer's
 * geometry type is worked out from every feature beforehand, and close finishes the dataset.
 * GDAL's last-error state is shared by these steps, so it is reset before the work whose message
 * is to be reported.
 */
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "format.hpp"
#include "gdalio.hpp"

namespace tx::cli {
namespace {

extern "C" void ongdalmessage(CPLErr level, CPLErrorNum, const char* message) {
  // Failures come back with the calls that failed (gdalerror); warnings are shown as they come.
  if (level == CE_Warning) std::fprintf(stderr, "terrax: GDAL: %s\n", message);
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: tolower has undefined behaviour for negative values, which
  // bytes above 127 become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The sheet's coordinate reference system: an engineering CRS in millimetres, no geographic
// datum, so that no GIS takes the numbers for degrees or metres of the Earth.
constexpr const char* SheetCrs =
    "ENGCRS[\"Orvanta atlas sheet (millimetres)\","
    "EDATUM[\"Orvanta atlas world map, 1:48 000 000, central meridian 40 E, origin at the "
    "Equator\"],"
    "CS[Cartesian,2],"
    "AXIS[\"x (east)\",east,ORDER[1],LENGTHUNIT[\"millimetre\",0.001]],"
    "AXIS[\"y (north)\",north,ORDER[2],LENGTHUNIT[\"millimetre\",0.001]]]";

constexpr const char* SheetNote =
    "Sheet millimetres of the Orvanta atlas world map (x east of the central meridian 40 E, "
    "y north of the Equator, scale 1:48 000 000); no geographic coordinate reference system.";

}  // namespace

// The GDAL side of GisSource.
class GdalSource final : public GisSource {
 public:
  ~GdalSource() override;
  bool open(const std::string& path, const std::string& layer, std::string& error);
  bool openbytes(std::string_view bytes, const std::string& name, const std::string& layer,
                 std::string& error);
  const std::vector<Field>& schema() const noexcept override { return schema_; }
  bool sheet() const noexcept override { return sheet_; }
  const std::string& note() const noexcept override { return note_; }
  bool read(Batch& batch, std::size_t count) override;

 private:
  bool openpath(const std::string& gdalpath, const std::string& layer, std::string& error);

  // Owns the layer that layer_ points into, so layer_ is valid only as long as this dataset is
  // open.
  GDALDatasetUniquePtr dataset_;
  OGRLayer* layer_ = nullptr;
  // Null when the coordinates are taken as they stand: a local CRS, none at all, or one already
  // the same as WGS 84.
  std::unique_ptr<OGRCoordinateTransformation> transform_;
  std::vector<Field> schema_;
  std::string name_, note_;
  std::string memory_;  // the /vsimem/ name of a source held in memory
  bool sheet_ = false;
  // Counts features over all calls of read, from 1, including those that fail, so a segment number
  // is the feature's place in the layer and not in the batch.
  long ordinal_ = 0;
};

// The constructor only stores its arguments. The dataset is created in write and finished in
// close, so errors from creating the output show up in write and not at construction.
class GdalSink final : public GisSink {
 public:
  GdalSink(const GisDriver& driver, std::string path, std::string layername, bool sheet,
           std::vector<Field> schema, bool textsource)
      : driver_(driver),
        path_(std::move(path)),
        layername_(std::move(layername)),
        sheet_(sheet),
        schema_(std::move(schema)),
        textsource_(textsource) {}
  bool write(const std::vector<Batch>& batches) override;
  bool close() override;
  const std::string& error() const noexcept override { return error_; }

 private:
  GDALDatasetUniquePtr dataset_;
  GisDriver driver_;
  std::string path_, layername_, error_;
  bool sheet_;
  std::vector<Field> schema_;
  bool textsource_;
};

// Each way into GDAL here may call this, as call_once lets the registration run a single time even
// with several threads.
static void initgdal() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    CPLSetErrorHandler(ongdalmessage);
  });
}

// Prefers GDAL's own last message and uses the fallback when there is none. A message left over
// from earlier work would win too, which is why callers reset the error state first.
static std::string gdalerror(const std::string& fallback) {
  const char* m = CPLGetLastErrorMsg();
  return m != nullptr && *m != '\0' ? std::string(m) : fallback;
}

GdalSource::~GdalSource() {
  layer_ = nullptr;
  // The dataset goes before the file in memory is unlinked, because it may still hold that file
  // open.
  dataset_.reset();
  if (!memory_.empty()) VSIUnlink(memory_.c_str());
}

bool GdalSource::open(const std::string& path, const std::string& layer, std::string& error) {
  initgdal();
  // name_ is what messages show, kept apart from the path GDAL opens: for "-" the user sees
  // <stdin> while GDAL reads /vsistdin/.
  name_ = path == "-" ? "<stdin>" : path;
  return openpath(path == "-" ? "/vsistdin/" : path, layer, error);
}

bool GdalSource::openbytes(std::string_view bytes, const std::string& name,
                           const std::string& layer, std::string& error) {
  initgdal();
  name_ = name;
  // The object's address keeps the names of sources alive at the same time apart. The FALSE below
  // leaves the buffer with the caller, so the bytes must outlive this source; closing the handle
  // keeps the file, which stays until the destructor unlinks it.
  memory_ = "/vsimem/terrax-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  // GDAL takes the buffer as writable, but a source opened read-only is never written.
  VSIFCloseL(VSIFileFromMemBuffer(memory_.c_str(),
                                  reinterpret_cast<GByte*>(const_cast<char*>(bytes.data())),
                                  static_cast<vsi_l_offset>(bytes.size()), FALSE));
  return openpath(memory_, layer, error);
}

bool GdalSource::openpath(const std::string& gdalpath, const std::string& layer,
                          std::string& error) {
  CPLErrorReset();
  dataset_ = GDALDatasetUniquePtr(
      GDALDataset::Open(gdalpath.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr));
  if (!dataset_) {
    error = name_ + ": " + gdalerror("not a vector source that GDAL reads");
    return false;
  }
  GDALDataset& ds = *dataset_;
  // With no layer asked for, the first one is read, and a note tells the user when there were
  // others. A named layer that is not found is an error that lists the names there are.
  if (layer.empty()) {
    if (ds.GetLayerCount() < 1) {
      error = name_ + ": has no layer";
      return false;
    }
    layer_ = ds.GetLayer(0);
    if (ds.GetLayerCount() > 1)
      note_ = name_ + ": " + std::to_string(ds.GetLayerCount()) + " layers; reading '" +
              layer_->GetName() + "' (choose one with -l)";
  } else {
    layer_ = ds.GetLayerByName(layer.c_str());
    if (layer_ == nullptr) {
      std::string names;
      for (int i = 0; i < ds.GetLayerCount(); ++i)
        names += std::string(i ? ", " : "") + ds.GetLayer(i)->GetName();
      error = name_ + ": no layer '" + layer + "' (it has: " + names + ")";
      return false;
    }
  }
  OGRFeatureDefn* defn = layer_->GetLayerDefn();
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    const OGRFieldDefn* f = defn->GetFieldDefn(i);
    const OGRFieldType t = f->GetType();
    // Types other than integers and reals, such as dates and lists, become text, and read then
    // fetches them with GetFieldAsString.
    schema_.push_back({f->GetNameRef(), t == OFTInteger || t == OFTInteger64 ? FieldType::integer
                                        : t == OFTReal                       ? FieldType::real
                                                                             : FieldType::text});
  }
  if (const OGRSpatialReference* srs = layer_->GetSpatialRef()) {
    // A local CRS marks sheet coordinates, which must not be transformed. A layer with no CRS gets
    // neither the sheet flag nor a transformation.
    if (srs->IsLocal()) {
      sheet_ = true;
    } else {
      OGRSpatialReference wgs84;
      wgs84.importFromEPSG(4326);
      // GDAL 3 would otherwise follow the authority's axis order for EPSG:4326, latitude first.
      // Both ends are set to longitude first, so that x lands in Vertex::a and y in Vertex::b.
      wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      OGRSpatialReference from(*srs);
      from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
      if (!from.IsSame(&wgs84)) {
        transform_.reset(OGRCreateCoordinateTransformation(&from, &wgs84));
        if (!transform_) {
          error = name_ + ": " + gdalerror("its coordinates cannot be carried into WGS 84");
          return false;
        }
      }
    }
  }
  return true;
}

namespace {

// The vertex counter runs on through all rings and parts of a feature: an outer ring of 5 points
// and a hole of 4 get the numbers 1 to 5 and 6 to 9. Its final value is also the number of points
// read adds to the batch.
void appendpath(const OGRSimpleCurve& curve, Path& path, long& vertex) {
  const int n = curve.getNumPoints();
  path.reserve(path.size() + static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) path.push_back({curve.getX(i), curve.getY(i), ++vertex});
}

// The geometry as the feature's shape and parts; false for a type that has none of them.
bool takegeometry(const OGRGeometry& g, Feature& f, long& vertex) {
  switch (wkbFlatten(g.getGeometryType())) {
    case wkbPoint: {
      const OGRPoint& p = *g.toPoint();
      // An empty point is accepted without adding a part, so the feature keeps its attributes and
      // goes on with no geometry.
      if (p.IsEmpty()) return true;
      f.shape = Shape::point;
      f.parts.emplace_back().rings.push_back({{p.getX(), p.getY(), ++vertex}});
      return true;
    }
    case wkbLineString:
      f.shape = Shape::line;
      appendpath(*g.toLineString(), f.parts.emplace_back().rings.emplace_back(), vertex);
      return true;
    case wkbPolygon: {
      f.shape = Shape::polygon;
      Part& part = f.parts.emplace_back();
      for (const OGRLinearRing* ring : *g.toPolygon())
        appendpath(*ring, part.rings.emplace_back(), vertex);
      return true;
    }
    case wkbMultiPoint:
    case wkbMultiLineString:
    case wkbMultiPolygon:
    case wkbGeometryCollection:
      f.multi = true;
      // Each member is taken into a piece of its own by recursion, so nested collections are
      // flattened into one list of parts. A Feature has a single shape, so a member of another
      // shape than the parts already gathered makes the whole geometry fail.
      for (const OGRGeometry* sub : *g.toGeometryCollection()) {
        Feature piece;
        if (!takegeometry(*sub, piece, vertex)) return false;
        if (!f.parts.empty() && piece.shape != f.shape) return false;
        f.shape = piece.shape;
        for (Part& p : piece.parts) f.parts.push_back(std::move(p));
      }
      return true;
    default:
      // Curved types are approximated by straight segments and taken again as the plain type that
      // results. What is neither listed above nor curved is refused.
      if (g.hasCurveGeometry()) {
        std::unique_ptr<OGRGeometry> linear(g.getLinearGeometry());
        return linear && takegeometry(*linear, f, vertex);
      }
      return false;
  }
}

}  // namespace

// Returns false once the layer is exhausted, and the batch may still hold features read in that
// last call. Features that fail use up count as well, so a batch can come back with fewer than
// count features while there is more to read.
bool GdalSource::read(Batch& batch, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    OGRFeatureUniquePtr feature(layer_->GetNextFeature());
    if (!feature) return false;
    ++ordinal_;
    OGRGeometry* g = feature->GetGeometryRef();
    Feature f;
    f.segment = ordinal_;
    f.fid = feature->GetFID();
    if (g != nullptr) {
      // Transforms the geometry in place. On failure the feature is reported and counted, and
      // neither a row nor a feature is added, so rows and features stay in step.
      if (transform_ && g->transform(transform_.get()) != OGRERR_NONE) {
        batch.messages.push_back({ordinal_, 0,
                                  name_ + ": feature " + std::to_string(f.fid) +
                                      ": its coordinates cannot be carried into WGS 84"});
        ++batch.failed;
        continue;
      }
      long vertex = 0;
      if (!takegeometry(*g, f, vertex)) {
        batch.messages.push_back({ordinal_, 0,
                                  name_ + ": feature " + std::to_string(f.fid) +
                                      ": a geometry of type " + g->getGeometryName() +
                                      " is not taken"});
        ++batch.failed;
        continue;
      }
      batch.points += static_cast<std::size_t>(vertex);
    }
    std::vector<Value> row(schema_.size());
    for (std::size_t i = 0; i < schema_.size(); ++i) {
      const int k = static_cast<int>(i);
      // A field that is unset or null keeps its default Value. The row still has one entry per
      // schema field, which the column counting in GdalSink::write relies on.
      if (!feature->IsFieldSetAndNotNull(k)) continue;
      switch (schema_[i].type) {
        case FieldType::integer:
          row[i] = static_cast<long long>(feature->GetFieldAsInteger64(k));
          break;
        case FieldType::real:
          row[i] = feature->GetFieldAsDouble(k);
          break;
        case FieldType::text:
          row[i] = std::string(feature->GetFieldAsString(k));
          break;
      }
    }
    // Taken before the row is appended, so it is the index the row is about to get; the batch may
    // already hold rows from earlier calls.
    f.row = batch.rows.size();
    batch.rows.push_back(std::move(row));
    batch.features.push_back(std::move(f));
  }
  return true;
}

static std::optional<GisDriver> finddriver(const std::string& format, const std::string& path) {
  initgdal();
  GDALDriverManager* manager = GetGDALDriverManager();
  // A driver counts only if it handles vector data and can create datasets. It accepts null, so
  // lookups that found nothing can be passed straight in, whereas make dereferences its argument
  // and must come after this check.
  auto writes = [](GDALDriver* d) {
    return d != nullptr && d->GetMetadataItem(GDAL_DCAP_VECTOR) != nullptr &&
           d->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
  };
  auto make = [](GDALDriver* d) {
    const std::string name = d->GetDescription();
    // The drivers that write a file from its start to its end, so that standard output can be it.
    static constexpr std::string_view Streams[] = {"GeoJSONSeq", "KML", "GPX", "CSV", "GML"};
    const bool stream =
        std::find(std::begin(Streams), std::end(Streams), name) != std::end(Streams);
    return GisDriver{d, name, stream};
  };
  auto byextension = [&](const std::string& ext) -> GDALDriver* {
    GDALDriver* found = nullptr;
    for (int i = 0; i < manager->GetDriverCount(); ++i) {
      GDALDriver* d = manager->GetDriver(i);
      if (!writes(d)) continue;
      const char* exts = d->GetMetadataItem(GDAL_DMD_EXTENSIONS);
      if (exts == nullptr) exts = d->GetMetadataItem(GDAL_DMD_EXTENSION);
      if (exts == nullptr) continue;
      // The spaces around the list and the extension make this a match of whole words: "json" is
      // found in " json geojson ", but would not be found in " geojson " alone.
      std::string list = " " + lower(exts) + " ";
      if (list.find(" " + ext + " ") == std::string::npos) continue;
      // KML and LIBKML both write .kml: the plain KML driver streams.
      if (found == nullptr || std::string_view(d->GetDescription()) == "KML") found = d;
    }
    return found;
  };
  if (!format.empty()) {
    GDALDriver* d = manager->GetDriverByName(format.c_str());
    // A format that is no writable driver's name is tried as a file extension, so "shp" works as
    // well as "ESRI Shapefile". The word "shapefile" is neither, hence its own case below.
    if (!writes(d)) d = byextension(lower(format));
    if (lower(format) == "shapefile") d = manager->GetDriverByName("ESRI Shapefile");
    if (!writes(d)) return std::nullopt;
    return make(d);
  }
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: in "out.d/map" the dot is at 3 and the
  // slash at 5, so the path has no extension and no driver is chosen.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
  GDALDriver* d = byextension(lower(path.substr(dot + 1)));
  if (!writes(d)) return std::nullopt;
  return make(d);
}

namespace {

// The layer's geometry type from every feature: Multi... when any feature needs more than one
// part, a plain type otherwise, and none of them when the shapes are mixed.
OGRwkbGeometryType layertype(const std::vector<Batch>& batches) {
  bool points = false, lines = false, polygons = false, multi = false;
  for (const Batch& b : batches)
    for (const Feature& f : b.features) {
      // Features without geometry have no say in the type; their default shape would otherwise
      // count as a line.
      if (f.parts.empty()) continue;
      if (f.shape == Shape::point) points = true, multi = multi || f.parts.size() > 1 || f.multi;
      if (f.shape == Shape::polygon)
        polygons = true, multi = multi || f.parts.size() > 1 || f.multi;
      if (f.shape == Shape::line) {
        lines = true;
        // Counts the pieces with at least two vertices, the same test as in geometry(). The two
        // must agree: in a layer of plain lines geometry() writes only the first piece, so a
        // miscount here would lose the rest.
        std::size_t n = 0;
        for (const Part& p : f.parts)
          for (const Path& r : p.rings)
            for (const Path& piece : pieces(r)) n += piece.size() >= 2;
        multi = multi || n > 1 || f.multi;
      }
    }
  // The flags add up as 0 or 1, so more than one kind of shape gives wkbUnknown, which accepts any
  // geometry. When no feature has a geometry, the last return yields a plain line type.
  if (points + lines + polygons > 1) return wkbUnknown;
  if (points) return multi ? wkbMultiPoint : wkbPoint;
  if (polygons) return multi ? wkbMultiPolygon : wkbPolygon;
  return multi ? wkbMultiLineString : wkbLineString;
}

std::unique_ptr<OGRLineString> linestring(const Path& path) {
  auto line = std::make_unique<OGRLineString>();
  // FALSE skips zeroing the new points, as the loop sets every one of them.
  line->setNumPoints(static_cast<int>(path.size()), FALSE);
  for (std::size_t i = 0; i < path.size(); ++i)
    line->setPoint(static_cast<int>(i), path[i].a, path[i].b);
  return line;
}

std::unique_ptr<OGRPolygon> polygon(const Part& part) {
  auto p = std::make_unique<OGRPolygon>();
  for (const Path& ring : part.rings) {
    auto r = std::make_unique<OGRLinearRing>();
    r->setNumPoints(static_cast<int>(ring.size()), FALSE);
    for (std::size_t i = 0; i < ring.size(); ++i)
      r->setPoint(static_cast<int>(i), ring[i].a, ring[i].b);
    // The polygon takes ownership of the ring, hence the release. The first ring added becomes the
    // outer one and the later ones holes, so the order in Part::rings must be kept.
    p->addRingDirectly(r.release());
  }
  return p;
}

// The feature's geometry in the layer's type; nullptr when nothing of it is left.
std::unique_ptr<OGRGeometry> geometry(const Feature& f, OGRwkbGeometryType type) {
  // In a Multi... layer even a single part is wrapped, so that every feature has the layer's type.
  // In a mixed layer (wkbUnknown) the wrapping depends on the feature: one part is written plain,
  // several as Multi....
  const bool multi = OGR_GT_IsSubClassOf(type, wkbGeometryCollection) || type == wkbUnknown;
  if (f.shape == Shape::line) {
    std::vector<Path> lines;
    for (const Part& p : f.parts)
      for (const Path& r : p.rings)
        for (Path& piece : pieces(r))
          if (piece.size() >= 2) lines.push_back(std::move(piece));
    if (lines.empty()) return nullptr;
    if (!multi || (type == wkbUnknown && lines.size() == 1)) return linestring(lines.front());
    auto m = std::make_unique<OGRMultiLineString>();
    for (const Path& l : lines) m->addGeometryDirectly(linestring(l).release());
    return m;
  }
  if (f.shape == Shape::polygon) {
    if (f.parts.empty()) return nullptr;
    if (!multi || (type == wkbUnknown && f.parts.size() == 1)) return polygon(f.parts.front());
    auto m = std::make_unique<OGRMultiPolygon>();
    for (const Part& p : f.parts) m->addGeometryDirectly(polygon(p).release());
    return m;
  }
  // Pointers into the feature's own vertices, valid while f lives. Vertices marked failed are
  // passed over, so a feature whose points all failed yields nullptr.
  std::vector<const Vertex*> points;
  for (const Part& p : f.parts)
    for (const Path& r : p.rings)
      for (const Vertex& v : r)
        if (v.mark != Mark::failed) points.push_back(&v);
  if (points.empty()) return nullptr;
  if (!multi || (type == wkbUnknown && points.size() == 1))
    return std::make_unique<OGRPoint>(points.front()->a, points.front()->b);
  auto m = std::make_unique<OGRMultiPoint>();
  for (const Vertex* v : points) m->addGeometryDirectly(new OGRPoint(v->a, v->b));
  return m;
}

}  // namespace

// Creates the dataset, the layer and its fields, and then the features, in that order, stopping at
// the first failure with the reason in error_. The batches are gone through twice, once for the
// geometry type and once for writing.
bool GdalSink::write(const std::vector<Batch>& batches) {
  const std::string shown = path_;
  auto fail = [&](const std::string& fallback) {
    error_ = gdalerror(fallback);
    return false;
  };
  CPLErrorReset();
  GDALDriver* d = static_cast<GDALDriver*>(driver_.driver);
  dataset_ = GDALDatasetUniquePtr(d->Create(path_.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset_) return fail("the driver " + driver_.name + " cannot create it");
  GDALDataset& ds = *dataset_;

  OGRSpatialReference srs;
  if (sheet_) {
    srs.importFromWkt(SheetCrs);
  } else {
    srs.importFromEPSG(4326);
  }
  // Coordinates are handed over as x, y or longitude, latitude, whatever axis order the CRS itself
  // declares.
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  const OGRwkbGeometryType type = layertype(batches);
  CPLStringList options;
  if (sheet_ && driver_.name == "GPKG") options.SetNameValue("DESCRIPTION", SheetNote);
  OGRLayer* layer = ds.CreateLayer(layername_.c_str(), &srs, type, options.List());
  if (layer == nullptr) return fail("the driver " + driver_.name + " cannot create the layer");
  if (sheet_) layer->SetMetadataItem("DESCRIPTION", SheetNote);

  // The converter's own fields first; a source field of the same name keeps its name and ours
  // takes the prefix terrax_.
  auto taken = [&](const std::string& name) {
    // Only the source's name is lowered, as our own are lowercase already. A source field
    // "Segment" thus turns ours into "terrax_segment", which avoids a clash in formats that ignore
    // case in field names.
    return std::any_of(schema_.begin(), schema_.end(),
                       [&](const Field& f) { return lower(f.name) == name; });
  };
  // The order here fixes the column numbers used below: segment is 0, and for text sources
  // first_line is 1 and last_line 2. The source's fields begin at 3 then, and at 1 otherwise.
  std::vector<std::string> own = {"segment"};
  if (textsource_) own.insert(own.end(), {"first_line", "last_line"});
  for (std::string& name : own) {
    if (taken(name)) name = "terrax_" + name;
    OGRFieldDefn field(name.c_str(), OFTInteger);
    if (layer->CreateField(&field) != OGRERR_NONE) return fail("cannot create the field " + name);
  }
  for (const Field& f : schema_) {
    OGRFieldDefn field(f.name.c_str(), f.type == FieldType::integer ? OFTInteger64
                                       : f.type == FieldType::real  ? OFTReal
                                                                    : OFTString);
    if (layer->CreateField(&field) != OGRERR_NONE) return fail("cannot create the field " + f.name);
  }
  // Not every driver has transactions. Without them the features are written directly and the
  // commits are skipped.
  const bool transactions = ds.StartTransaction() == OGRERR_NONE;
  long written = 0;
  for (const Batch& batch : batches) {
    for (const Feature& f : batch.features) {
      OGRFeature feature(layer->GetLayerDefn());
      int k = 0;
      feature.SetField(k++, static_cast<GIntBig>(f.segment));
      if (textsource_) {
        const auto [first, last] = sourcelines(f);
        // A line number of 0 means there is none, so the field stays unset. k moves on by two
        // either way, to keep the following columns in place.
        if (first != 0) feature.SetField(k, static_cast<GIntBig>(first));
        if (last != 0) feature.SetField(k + 1, static_cast<GIntBig>(last));
        k += 2;
      }
      if (f.row < batch.rows.size()) {
        const auto& row = batch.rows[f.row];
        // k advances with i even where no value is set, so an absent value leaves its own column
        // unset and does not shift the later ones.
        for (std::size_t i = 0; i < row.size(); ++i, ++k) {
          if (const auto* v = std::get_if<long long>(&row[i]))
            feature.SetField(k, static_cast<GIntBig>(*v));
          else if (const auto* r = std::get_if<double>(&row[i]))
            feature.SetField(k, *r);
          else if (const auto* s = std::get_if<std::string>(&row[i]))
            feature.SetField(k, s->c_str());
        }
      }
      // A feature with nothing left to draw is still written, with its attributes and no geometry.
      if (auto g = geometry(f, type)) {
        g->assignSpatialReference(&srs);
        feature.SetGeometryDirectly(g.release());
      }
      if (layer->CreateFeature(&feature) != OGRERR_NONE)
        return fail("cannot write feature " + std::to_string(f.segment));
      // Commits in steps of 20000 to bound the size of a transaction. With 45000 features there
      // are commits at 20000 and 40000, and the one after the loop takes the remaining 5000.
      if (transactions && ++written % 20000 == 0) {
        if (ds.CommitTransaction() != OGRERR_NONE) return fail("cannot commit");
        ds.StartTransaction();
      }
    }
  }
  if (transactions && ds.CommitTransaction() != OGRERR_NONE) return fail("cannot commit");
  (void)shown;
  return true;
}

bool GdalSink::close() {
  // With no dataset open, the result tells whether an earlier step left an error, so a second call
  // after a clean close returns true.
  if (!dataset_) return error_.empty();
  CPLErrorReset();
  dataset_->FlushCache(true);
  // Some drivers write much of their output only on closing, so errors can first appear here; they
  // are read from the error state that was reset above. The release hands the dataset to GDALClose
  // and keeps the unique_ptr from closing it a second time.
  GDALClose(GDALDataset::ToHandle(dataset_.release()));
  if (CPLGetLastErrorType() == CE_Failure) {
    error_ = gdalerror("the dataset could not be finished");
    return false;
  }
  return true;
}

namespace {

void appendrings(const OGRPolygon& polygon, double shift, std::vector<Part>& out) {
  Part part;
  auto ringpath = [&](const OGRLinearRing& ring) {
    Path path;
    path.reserve(static_cast<std::size_t>(ring.getNumPoints()));
    for (int i = 0; i < ring.getNumPoints(); ++i)
      path.push_back({ring.getX(i) - shift, ring.getY(i), 0, Mark::ok});
    return path;
  };
  // Checked before the rings are touched, as an empty polygon has no exterior ring to dereference.
  if (polygon.IsEmpty()) return;
  part.rings.push_back(ringpath(*polygon.getExteriorRing()));
  for (int i = 0; i < polygon.getNumInteriorRings(); ++i)
    part.rings.push_back(ringpath(*polygon.getInteriorRing(i)));
  out.push_back(std::move(part));
}

// Holds no state of its own, so one constant object serves all callers; each source or sink it
// hands out belongs to the caller.
class GdalModule final : public GisModule {
 public:
  GdalModule() { initgdal(); }

  std::unique_ptr<GisSource> open(const std::string& path, const std::string& layer,
                                  std::string& error) const override {
    auto s = std::make_unique<GdalSource>();
    if (!s->open(path, layer, error)) return nullptr;
    return s;
  }
  std::unique_ptr<GisSource> openbytes(std::string_view bytes, const std::string& name,
                                       const std::string& layer,
                                       std::string& error) const override {
    auto s = std::make_unique<GdalSource>();
    // On failure the source is destroyed here, and its destructor also removes the file in memory;
    // the caller gets nullptr and the reason in error.
    if (!s->openbytes(bytes, name, layer, error)) return nullptr;
    return s;
  }
  std::optional<GisDriver> finddriver(const std::string& format,
                                      const std::string& path) const override {
    // The qualified name is needed: unqualified, the call would find this member first and recurse
    // without end.
    return tx::cli::finddriver(format, path);
  }
  std::unique_ptr<GisSink> sink(const GisDriver& driver, std::string path, std::string layername,
                                bool sheet, std::vector<Field> schema,
                                bool textsource) const override {
    return std::make_unique<GdalSink>(driver, std::move(path), std::move(layername), sheet,
                                      std::move(schema), textsource);
  }
  // Expects closed rings with the outer one first, and at least one ring, which cutpolygon
  // ensures. False means GEOS is not there and nothing was appended.
  bool cutbyframe(const Part& kept, Frame frame, std::vector<Part>& out) const override {
    if (!OGRGeometryFactory::haveGEOS()) return false;
    double lo = INFINITY, hi = -INFINITY;
    // The outer ring alone gives the range of longitudes, as holes lie inside it.
    for (const Vertex& v : kept.rings.front()) lo = std::min(lo, v.a), hi = std::max(hi, v.a);
    OGRPolygon source;
    for (const Path& ring : kept.rings) {
      auto r = std::make_unique<OGRLinearRing>();
      for (const Vertex& v : ring) r->addPoint(v.a, v.b);
      source.addRingDirectly(r.release());
    }
    // The first and last turn of the frame that the polygon reaches. In a frame from -180 to 180,
    // a polygon from 170 to 200 gives floor(350/360) = 0 and floor(380/360) = 1. Turn 0 keeps 170
    // to 180; turn 1 keeps 180 to 200, which appendrings moves by 360 to -180 to -160.
    const double first = std::floor((lo - frame.west()) / 360);
    const double last = std::floor((hi - frame.west()) / 360);
    for (double k = first; k <= last; ++k) {
      const double west = frame.west() + 360 * k, east = frame.east + 360 * k;
      // The box reaches far beyond any latitude, so only its east and west sides cut. The first
      // corner is repeated to close the ring.
      OGRLinearRing boxring;
      boxring.addPoint(west, -1000);
      boxring.addPoint(east, -1000);
      boxring.addPoint(east, 1000);
      boxring.addPoint(west, 1000);
      boxring.addPoint(west, -1000);
      OGRPolygon box;
      box.addRing(&boxring);
      std::unique_ptr<OGRGeometry> piece(source.Intersection(&box));
      if (!piece) continue;
      const double turn = 360 * k;
      const auto type = wkbFlatten(piece->getGeometryType());
      // Only polygons are kept. Where the source merely touches a box, the intersection is a point
      // or a line and adds nothing: a polygon that ends exactly at 180 reaches turn 1 in the count
      // above, but gets no piece there.
      if (type == wkbPolygon) {
        appendrings(*piece->toPolygon(), turn, out);
      } else if (type == wkbMultiPolygon || type == wkbGeometryCollection) {
        for (const OGRGeometry* g : *piece->toGeometryCollection())
          if (wkbFlatten(g->getGeometryType()) == wkbPolygon)
            appendrings(*g->toPolygon(), turn, out);
      }
    }
    return true;
  }
};

}  // namespace
}  // namespace tx::cli

// The module's one entry, looked up by the program with dlsym.
extern "C" [[gnu::visibility("default")]] const tx::cli::GisModule* terrax_gis_module() {
  // Built on the first call, which also initialises GDAL through the constructor. The caller gets
  // a pointer to a static object and must not delete it.
  static const tx::cli::GdalModule module;
  return &module;
}
