/*
 * Checks how a typed name becomes an absolute path, how a path is split into directory, name and
 * extension, and how a wildcard is expanded into a list of files. The first tests are tables of
 * plain text cases, so the paths in them need not exist. The wildcard tests create real entries
 * through ScratchDir, hand matchfiles the three parts in the form splitpath gives them, with the
 * directory ending in a slash, and compare what names() leaves after cutting that directory off.
 */
#include "shell/cmdpath.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;

TEST(CmdPath, FullPathIsAbsoluteNormalisedAndKeepsCase) {
  // A name that ends in a slash, "." or ".." keeps a trailing slash, so "/abs/maps/.." gives
  // "/abs/" and splits later into a directory with an empty name. Going up stops at the root, and
  // an empty cwd leaves the result relative.
  const struct {
    const char* name;
    const char* cwd;
    const char* full;
  } cases[] = {
      {"coast.xy", "/home/u", "/home/u/coast.xy"},
      {"data/a.xy", "/home/u", "/home/u/data/a.xy"},
      {"./data/../maps/./Coast.Dat", "/home/u/x", "/home/u/x/maps/Coast.Dat"},
      {"../a.xy", "/home/u/x", "/home/u/a.xy"},
      {"../../../../a.xy", "/w", "/a.xy"},
      {"/abs//maps/./q.xy", "/w", "/abs/maps/q.xy"},
      {"/abs/maps/..", "/w", "/abs/"},
      {"maps/", "/w", "/w/maps/"},
      {".", "/w", "/w/"},
      {"", "/w", "/w/"},
      {"/", "/w", "/"},
      {"..", "/", "/"},
      {"H", "/w", "/w/H"},
      {"-Fatl", "/w", "/w/-Fatl"},
      {"/?", "/w", "/?"},
      {"a..b/...", "/w", "/w/a..b/..."},
      {"rel/x.xy", "", "rel/x.xy"},
      {"..", "", "./"},
  };
  for (const auto& c : cases) EXPECT_EQ(fullpath(c.name, c.cwd), c.full) << c.name;

  // Nothing is cut, however long the name.
  const std::string longname(300, 'n');
  EXPECT_EQ(fullpath(longname + ".xy", "/w"), "/w/" + longname + ".xy");
}

TEST(CmdPath, FullPathUsesTheCurrentDirectory) {
  const fs::path cwd = fs::current_path();
  // The expected value needs no directory x: "x/.." cancels out in the text alone.
  EXPECT_EQ(fullpath("x/../y.xy"), (cwd / "y.xy").string());
}

TEST(CmdPath, PartsRunToTheFirstDotOfTheLastComponent) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    // Includes its leading dot, so the three parts joined give the path back; ".profile" is all
    // extension with an empty name.
    const char* extension;
    // True only where the name is exactly "*": "a*", "**" and a star in the directory do not
    // count.
    bool wildcard;
  } cases[] = {
      {"/w/coast.xy", "/w/", "coast", ".xy", false},
      {"/w/rivers.old.xy", "/w/", "rivers", ".old.xy", false},
      {"/w/my.maps/coast", "/w/my.maps/", "coast", "", false},
      {"/w/SHORELINE.XY", "/w/", "SHORELINE", ".XY", false},
      {"/w/.profile", "/w/", "", ".profile", false},
      {"/w/", "/w/", "", "", false},
      {"/w/*.xy", "/w/", "*", ".xy", true},
      {"/w/*", "/w/", "*", "", true},
      {"/w/*.*", "/w/", "*", ".*", true},
      {"/w/a*.xy", "/w/", "a*", ".xy", false},
      {"/w/**.xy", "/w/", "**", ".xy", false},
      {"/w/*x/a.xy", "/w/*x/", "a", ".xy", false},
  };
  for (const auto& c : cases) {
    const PathParts parts = splitpath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    EXPECT_EQ(iswildcard(parts), c.wildcard) << c.path;
  }
}

// A scratch directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& inner = "")
      : dir_(inner.empty() ? root_.path() : root_ / inner) {
    fs::create_directories(dir_);
  }
  const fs::path& path() const { return dir_; }
  // The temporary stream closes at the end of the statement, so the file is complete on return. A
  // subdirectory in the name must already exist.
  void file(const std::string& name) const { std::ofstream(dir_ / name) << "1 2\r\n"; }

 private:
  // Must stay declared before dir_: members are built in declaration order, and the constructor
  // derives dir_ from this one.
  support::Scratch root_{"cmdpath"};
  fs::path dir_;
};

// Keeps order and duplicates, so comparing the result also checks the sorting.
std::vector<std::string> names(const std::vector<std::string>& paths, const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    EXPECT_EQ(p.substr(0, dir.string().size() + 1), dir.string() + "/") << p;
    out.push_back(p.substr(dir.string().size() + 1));
  }
  return out;
}

TEST(CmdPath, WildcardMatchesRegularFilesSortedByName) {
  const ScratchDir scratch;
  const fs::path& d = scratch.path();
  for (const char* f : {"b.xy", "a.xy", "C.xy", "a.1.xy", ".hidden.xy", "x.dat", "notes"})
    scratch.file(f);
  // From here on the entries have matching names but differ in type: only filelink.xy, which leads
  // to a regular file, belongs in the result.
  fs::create_directory(d / "sub.xy");
  scratch.file("sub.xy/inner.xy");
  fs::create_directory_symlink(d / "sub.xy", d / "dirlink.xy");
  fs::create_symlink(d / "a.xy", d / "filelink.xy");
  fs::create_symlink(d / "missing", d / "dangling.xy");
  ASSERT_EQ(::mkfifo((d / "pipe.xy").c_str(), 0600), 0);

  const std::string dir = d.string() + "/";
  using Names = std::vector<std::string>;
  // Byte order puts "C" before "a", and "a.1.xy" before "a.xy" because '1' sorts before 'x'.
  EXPECT_EQ(names(matchfiles({dir, "*", ".xy"}), d),
            (Names{"C.xy", "a.1.xy", "a.xy", "b.xy", "filelink.xy"}));
  EXPECT_EQ(names(matchfiles({dir, "*", ""}), d),
            (Names{"C.xy", "a.1.xy", "a.xy", "b.xy", "filelink.xy", "notes", "x.dat"}));
  // The extension is matched against the end of the name, so a.1.xy is found by ".1.xy" as well as
  // by ".xy".
  EXPECT_EQ(names(matchfiles({dir, "*", ".1.xy"}), d), (Names{"a.1.xy"}));
  EXPECT_EQ(names(matchfiles({dir, "*", ".x?"}), d),
            (Names{"C.xy", "a.1.xy", "a.xy", "b.xy", "filelink.xy"}));
  EXPECT_TRUE(matchfiles({dir, "*", ".none"}).empty());
  EXPECT_TRUE(matchfiles({dir + "nowhere/", "*", ".xy"}).empty());
}

// Pattern characters in the directory's own name are taken as they stand.
TEST(CmdPath, WildcardDirectoryIsTakenLiterally) {
  const ScratchDir scratch("maps [old]*?");
  scratch.file("a.xy");
  // Read as a pattern, "[old]" would stand for one of the letters o, l and d, so the scratch
  // directory's name would match this sibling and bring in wrong.xy, but would not match itself.
  fs::create_directories(scratch.path().parent_path() / "maps o*?");
  std::ofstream(scratch.path().parent_path() / "maps o*?" / "wrong.xy") << "\r\n";
  EXPECT_EQ(names(matchfiles({scratch.path().string() + "/", "*", ".xy"}), scratch.path()),
            std::vector<std::string>{"a.xy"});
}

// The list holds every match, not only the first fifty.
TEST(CmdPath, WildcardListHasNoFixedLimit) {
  const ScratchDir scratch;
  // Starting at 1000 keeps four digits in each number, so name order equals number order and the
  // last file is 1000 + 119 = 1119.
  for (int i = 0; i < 120; ++i) scratch.file("f" + std::to_string(1000 + i) + ".xy");
  const auto files = matchfiles({scratch.path().string() + "/", "*", ".xy"});
  // Stops the test on a wrong count, since back() below needs a list that is not empty.
  ASSERT_EQ(files.size(), 120u);
  EXPECT_TRUE(files.back().ends_with("/f1119.xy"));
}

}  // namespace
}  // namespace tx
