/*
 * Loads the PNG renderer once, even when threads race for it, and keeps the outcome: after a
 * failed load, later calls throw the stored reason without trying again.
 */
#include "raster.hpp"

#include <mutex>
#include <stdexcept>

#include "module.hpp"

namespace tx::plot {

const RasterModule& raster() {
  static std::once_flag once;
  static const RasterModule* module = nullptr;
  static std::string error;
  std::call_once(once, [] {
    using Entry = const RasterModule* (*)();
    if (void* entry = cli::loadmodule("libterrax_raster.so", "TERRAX_RASTER_MODULE",
                                      "terrax_raster_module", error))
      module = reinterpret_cast<Entry>(entry)();
  });
  if (module == nullptr) throw std::runtime_error(error);
  return *module;
}

}  // namespace tx::plot
