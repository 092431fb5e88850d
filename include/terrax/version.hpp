// The version of the library: semantic versioning, the major number grows with every change that
// can break a program written against an earlier version, the minor with every addition.
#pragma once

#include <string_view>

#include "terrax/export.hpp"

namespace terrax {

inline constexpr int VersionMajor = 1;
inline constexpr int VersionMinor = 0;
inline constexpr int VersionPatch = 0;

// The version of the library the program runs with, "1.0.0": it can differ from the constants
// above (the version of the headers it was compiled with) when the shared library is newer.
TERRAX_API std::string_view version() noexcept;

}  // namespace terrax
