// File names of the command-line conversion: the full path of a given name, its parts, and the
// files a wildcard matches.
//
// A name is made absolute against the current directory and normalised by its text alone: "."
// components and empty ones (from "//") are dropped, ".." takes away the directory before it and
// stays at "/" at the root. Symbolic links are not followed, letters keep their case, and nothing
// is cut: Linux names are case-sensitive and have no length limit of their own. A name that ends
// in "/", "/." or "/.." names a directory, and its full path keeps the final "/".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tx {

// The absolute, normalised form of `name`, relative names taken against `cwd` (itself absolute).
std::string fullpath(std::string_view name, std::string_view cwd);

// The same against the process's current directory. Should the current directory be unknown
// (it was removed), the name is normalised as it stands and stays relative.
std::string fullpath(std::string_view name);

// The parts of a path: the directory runs up to and including the last "/", the name from there
// to the first "." or the end, the extension from that "." on, the "." included. Any part may be
// empty; directory + name + extension is the path again.
struct PathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts splitpath(std::string_view path);

// A name part of exactly "*" makes the path a wildcard.
bool iswildcard(const PathParts& parts);

// Every file the wildcard `parts` matches: the glob(3) pattern "*" + extension in the directory,
// taken literally, so that "*" matches any name, dots included, and "?" and "[...]" in the
// extension match as glob(3) has them. The list holds regular files only (after symbolic links:
// a link to a regular file counts as that file, a link to a directory or a dangling link does
// not), never a hidden file (a name beginning with "."), each as the directory followed by the
// file's name, sorted by their bytes. Nothing matching gives an empty list.
std::vector<std::string> matchfiles(const PathParts& parts);

}  // namespace tx
