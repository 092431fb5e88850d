// The program's modules: shared objects loaded at their first use, so that the libraries they
// bring (GDAL's, librsvg's) are no fixed cost of the runs that never need them.
#pragma once

#include <string>

namespace tx::cli {

// Loads the module `file` (e.g. "libterrax_gdal.so") and returns the address of its function
// `entry`, from the first place where it is found: the path in the environment variable
// `variable`, beside the program (the build tree), then in the module directory of the program's
// installation prefix. Nothing, with `error` saying why, when no place holds a loadable one.
// A loaded module stays loaded for the life of the process.
void* loadmodule(const std::string& file, const char* variable, const char* entry,
                 std::string& error);

}  // namespace tx::cli
