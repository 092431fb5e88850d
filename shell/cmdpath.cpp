#include "shell/cmdpath.hpp"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "console/failure.hpp"

namespace tx {
namespace {

// Appends the components of `text` to `parts`, resolving "." and ".." on the way. Returns
// whether the text ends as a directory would: in "/", "/." or "/..", or as "." or "..".
bool addcomponents(std::string_view text, std::vector<std::string_view>& parts) {
  bool directory = false;
  while (!text.empty()) {
    const auto slash = text.find('/');
    const std::string_view component = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    directory = slash != std::string_view::npos || component == "." || component == "..";
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  return directory;
}

// The current directory as the kernel knows it, or the empty text when it has none.
std::string currentdirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// `text` with every character that glob(3) would read as a pattern taken literally.
std::string globliteral(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool isregularfile(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

std::string fullpath(std::string_view name, std::string_view cwd) {
  std::vector<std::string_view> parts;
  const bool absolute = name.starts_with('/') || !cwd.empty();
  if (!name.starts_with('/')) addcomponents(cwd, parts);
  const bool directory = addcomponents(name, parts) || name.empty();
  std::string out;
  for (const auto part : parts) {
    if (absolute || !out.empty()) out += '/';
    out += part;
  }
  if (directory || out.empty()) out += '/';
  if (!absolute && out == "/") out = "./";
  return out;
}

std::string fullpath(std::string_view name) { return fullpath(name, currentdirectory()); }

PathParts splitpath(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view file = path.substr(start);
  const std::size_t dot = std::min(file.find('.'), file.size());
  return {std::string(path.substr(0, start)), std::string(file.substr(0, dot)),
          std::string(file.substr(dot))};
}

bool iswildcard(const PathParts& parts) { return parts.name == "*"; }

std::vector<std::string> matchfiles(const PathParts& parts) {
  const std::string pattern = globliteral(parts.directory) + "*" + parts.extension;
  glob_t found{};
  const auto release = [](glob_t* g) { ::globfree(g); };
  const std::unique_ptr<glob_t, decltype(release)> owner(&found, release);
  // Without GLOB_PERIOD a leading "*" never matches a leading "."; unreadable directories are
  // skipped (no GLOB_ERR), and the order is set below, not by the locale.
  const int result = ::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found);
  if (result == GLOB_NOSPACE) runerror(err::OutOfMemory);
  std::vector<std::string> files;
  if (result != 0) return files;
  files.reserve(found.gl_pathc);
  for (std::size_t i = 0; i < found.gl_pathc; ++i) {
    const std::string_view path = found.gl_pathv[i];
    if (path.substr(path.rfind('/') + 1).starts_with('.')) continue;
    if (isregularfile(found.gl_pathv[i])) files.emplace_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace tx
