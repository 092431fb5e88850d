/*
 * Finds a module by trying up to three paths in order and returns the address of one function in
 * it; a failure at one path is kept as the error while the next is tried.
 */
#include "module.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "version.hpp"

namespace tx::cli {

void* loadmodule(const std::string& file, const char* variable, const char* entry,
                 std::string& error) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::vector<std::filesystem::path> places;
  if (const char* named = std::getenv(variable); named != nullptr && *named != '\0')
    places.emplace_back(named);
  if (!ec) {
    const auto dir = self.parent_path();
    // For a program at /opt/t/bin/terrax these two lie in /opt/t/bin and in ModuleDir under
    // /opt/t.
    places.push_back(dir / file);
    places.push_back(dir.parent_path() / ModuleDir / file);
  }
  error.clear();
  for (const auto& path : places) {
    if (!std::filesystem::exists(path, ec)) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      error = ::dlerror();
      continue;
    }
    if (void* address = ::dlsym(handle, entry); address != nullptr) return address;
    error = path.string() + ": not the module " + file + " of terrax";
  }
  // Still empty only when none of the paths was found to exist; otherwise the last failure is
  // reported.
  if (error.empty()) error = "the module " + file + " is not installed";
  return nullptr;
}

}  // namespace tx::cli
