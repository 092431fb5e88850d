/*
 * Keeps one process-wide result of loading the GIS module, pointer or error text, which both
 * lookups share.
 */
#include "gdalio.hpp"

#include <mutex>

#include "module.hpp"

namespace tx::cli {
namespace {

struct Loaded {
  const GisModule* module = nullptr;
  std::string error;
};

Loaded load() {
  Loaded l;
  using Entry = const GisModule* (*)();
  // The cast checks nothing, so the exported symbol must have exactly the signature of Entry.
  if (void* entry =
          loadmodule("libterrax_gdal.so", "TERRAX_GDAL_MODULE", "terrax_gis_module", l.error))
    l.module = reinterpret_cast<Entry>(entry)();
  return l;
}

}  // namespace

const GisModule* gis(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  // A failed load is kept too: later calls repeat its error without retrying.
  std::call_once(once, [] { loaded = load(); });
  if (loaded.module == nullptr) error = loaded.error;
  return loaded.module;
}

const GisModule* gis() {
  std::string ignored;
  return gis(ignored);
}

}  // namespace tx::cli
