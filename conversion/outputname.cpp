/*
 * Cuts the input at the first dot of its last path component and picks the new ending by what was
 * cut off.
 */
#include "conversion/outputname.hpp"

namespace tx {

namespace {

bool isdatextension(std::string_view ext) {
  if (ext.size() != 4 || ext[0] != '.') return false;
  const std::string_view dat = "DAT";
  for (std::size_t k = 0; k < 3; ++k) {
    char c = ext[k + 1];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != dat[k]) return false;
  }
  return true;
}

}  // namespace

std::string outputname(std::string_view input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t namestart = slash == std::string_view::npos ? 0 : slash + 1;
  // Starting past the slash skips dots in directories: "a.b/c" gives "a.b/c.DAT".
  const std::size_t dot = input.find('.', namestart);
  // With no dot, npos as the length takes the whole input.
  const std::string_view stem = input.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : input.substr(dot);
  std::string out(stem);
  out += isdatextension(ext) ? ".NEW" : ".DAT";
  return out;
}

}  // namespace tx
