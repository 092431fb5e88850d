#include "gdalio.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "version.hpp"

namespace tx::cli {
namespace {

// Where the module is looked for: where TERRAX_GDAL_MODULE names it, beside the program (the
// build tree), then in lib/terrax of the program's installation prefix.
std::vector<std::filesystem::path> places() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::vector<std::filesystem::path> out;
  if (const char* named = std::getenv("TERRAX_GDAL_MODULE"); named != nullptr && *named != '\0')
    out.emplace_back(named);
  if (!ec) {
    const auto dir = self.parent_path();
    out.push_back(dir / "libterrax_gdal.so");
    out.push_back(dir.parent_path() / ModuleDir / "libterrax_gdal.so");
  }
  return out;
}

struct Loaded {
  const GisModule* module = nullptr;
  std::string error;
};

Loaded load() {
  Loaded l;
  for (const auto& path : places()) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      l.error = ::dlerror();
      continue;
    }
    using Entry = const GisModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "terrax_gis_module"));
    if (entry == nullptr) {
      l.error = path.string() + ": not the GDAL module of terrax";
      continue;
    }
    l.module = entry();  // the handle stays open for the life of the process
    return l;
  }
  if (l.error.empty()) l.error = "the GDAL module libterrax_gdal.so is not installed";
  return l;
}

}  // namespace

const GisModule* gis(std::string& error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = load(); });
  if (loaded.module == nullptr) error = loaded.error;
  return loaded.module;
}

const GisModule* gis() {
  std::string ignored;
  return gis(ignored);
}

}  // namespace tx::cli
