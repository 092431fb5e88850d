// The command-line conversion, run as a user runs it: the built program, once without a
// controlling terminal (as a script or CI runs it) and once in an 80 x 25 terminal under tmux.
#include "shell/commandline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "numeric/real.hpp"
#include "tests/support/process.hpp"
#include "tests/support/tmuxpane.hpp"

namespace tx {
namespace {

namespace fs = std::filesystem;
using support::readfile;
using support::Scratch;
using support::writefile;

const std::string Program = TERRAX_PROGRAM;
const std::string Name(programname());

// Two segments: the origin and a point north-east of it, then one point on the central meridian.
constexpr std::string_view XyData = "0 0\r\n100 50\r\n-9999\r\n0 100\r\n-9999\r\n";
// A file the reader stops at with error 106.
constexpr std::string_view BadData = "1,5 2\r\n-9999\r\n";

// The names of the files in `dir`, sorted, hidden ones included.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Batch = support::ChildEnd;

// Runs the program in `cwd` as a job without a controlling terminal: a session of its own, and
// standard input from /dev/null.
Batch runbatch(const fs::path& cwd, const std::vector<std::string>& args) {
  return support::runprogram(Program, args, support::environment({"87"}), cwd);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

const std::string HelpFirst = "     Syntax: " + Name + " Filename [-Fasc]";
const std::string HelpExample = "       e.g.: " + Name + " c:\\data\\myfile.xy -Fatl";
constexpr std::string_view ParamErrorText = "    Error in command line paramter!";
constexpr std::string_view ExtErrorText = "    Extension needs to be specified!";
constexpr std::string_view HelpKey = "    Press any key for syntax help.";
constexpr std::string_view OpenQuestion = "    Try again ? [y/n]";
constexpr std::string_view CreateKey = "    Press any key to return to the main menu...";

// What a run ended with, for the tables: the syntax help alone, a message and then the syntax
// help, or a conversion.
enum class Ends { Help, ParamError, ExtError };

// A help request ends with exit code 0, a bad command line with 2.
void expectends(const Batch& run, Ends ends, int exitcode, const std::string& what) {
  EXPECT_EQ(run.exitcode, exitcode) << what << "\n" << run.err;
  EXPECT_TRUE(contains(run.err, HelpFirst)) << what << "\n" << run.err;
  EXPECT_TRUE(contains(run.err, HelpExample)) << what << "\n" << run.err;
  EXPECT_EQ(contains(run.err, ParamErrorText), ends == Ends::ParamError) << what << "\n" << run.err;
  EXPECT_EQ(contains(run.err, ExtErrorText), ends == Ends::ExtError) << what << "\n" << run.err;
  EXPECT_EQ(contains(run.err, HelpKey), ends != Ends::Help) << what << "\n" << run.err;
}

// Every command line that ends in the syntax help, with or without a message before it. None of
// them converts or creates anything, even where the named file exists.
TEST(CommandLine, RefusedCommandLinesConvertNothing) {
  const struct {
    std::vector<std::string> args;
    Ends ends;
    int exitcode;
  } cases[] = {
      {{"a", "b", "c"}, Ends::Help, 2},
      {{"coast.xy", "-Fatl", "extra"}, Ends::Help, 2},
      {{"?"}, Ends::Help, 0},
      {{"-?"}, Ends::Help, 0},
      {{"h"}, Ends::Help, 0},
      {{"-h"}, Ends::Help, 0},
      {{"--help"}, Ends::Help, 0},
      {{"-h", "-Fbad"}, Ends::Help, 0},
      {{"data.*", "-Fatl"}, Ends::ExtError, 2},
      {{"*.*"}, Ends::ExtError, 2},
      {{"coast.*", "-Fbad"}, Ends::ExtError, 2},
      {{"coast.xy", "-Fascii"}, Ends::ParamError, 2},
      {{"coast.xy", "-F"}, Ends::ParamError, 2},
      {{"coast.xy", "-Fa"}, Ends::ParamError, 2},
      {{"coast.xy", "/Fasc"}, Ends::ParamError, 2},
      {{"coast.xy", "xFasc"}, Ends::ParamError, 2},
      {{"coast.xy", "-"}, Ends::ParamError, 2},
      {{"coast.xy", ""}, Ends::ParamError, 2},
      {{"coast.xy", "-Fasc "}, Ends::ParamError, 2},
      {{"-Fatl", "coast.xy"}, Ends::ParamError, 2},
      {{"*.xy", "-Fxyz"}, Ends::ParamError, 2},
      {{"nothing*.none", "-Fbad"}, Ends::ParamError, 2},
  };
  const Scratch dir;
  writefile(dir / "coast.xy", XyData);
  writefile(dir / "data.xy", XyData);
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += "[" + a + "] ";
    expectends(runbatch(dir.path(), c.args), c.ends, c.exitcode, what);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"coast.xy", "data.xy"})) << what;
  }
}

TEST(CommandLine, VersionLineOnStandardOutput) {
  const Scratch dir;
  const Batch run = runbatch(dir.path(), {"--version"});
  EXPECT_EQ(run.exitcode, 0);
  EXPECT_EQ(run.out, CoprocessorBuild ? "TERRAX87 Version 1.4 (\xE2\x89\xA5 286/87)\n"
                                      : "TERRAXON Version 1.4 (8088)\n");
  EXPECT_TRUE(listing(dir.path()).empty());
}

bool isatlas(const std::string& text) { return text.starts_with("FORMAT\r\n(10F8.2)\r\nREAD\r\n"); }
bool isascii(const std::string& text) { return text.starts_with("   40.00      0.00\r\n"); }

// The switch in every accepted letter case, and the default.
TEST(CommandLine, SwitchSelectsTheOutputKind) {
  const struct {
    std::vector<std::string> args;
    bool atlas;
  } cases[] = {
      {{"coast.xy"}, false},          {{"coast.xy", "-Fasc"}, false},
      {{"coast.xy", "-fasc"}, false}, {{"coast.xy", "-FaSc"}, false},
      {{"coast.xy", "-FATL"}, true},  {{"coast.xy", "-fatl"}, true},
      {{"coast.xy", "-fAtL"}, true},  {{"coast.xy", "-Fatl"}, true},
  };
  const Scratch dir;
  writefile(dir / "coast.xy", XyData);
  for (const auto& c : cases) {
    fs::remove(dir / "coast.DAT");
    const Batch run = runbatch(dir.path(), c.args);
    EXPECT_EQ(run.exitcode, 0) << c.args.back() << "\n" << run.err;
    const std::string out = readfile(dir / "coast.DAT");
    EXPECT_EQ(isatlas(out), c.atlas) << c.args.back() << "\n" << out;
    EXPECT_EQ(isascii(out), !c.atlas) << c.args.back() << "\n" << out;
  }
}

// Names that look like requests or switches, but are not compared as such, name files of the
// current directory; "/?" is the file "?" of the root directory.
TEST(CommandLine, LookalikesAreFileNames) {
  const Scratch dir;
  for (const char* name : {"H", "-H", "-Fatl", "h.xy"}) writefile(dir / name, XyData);
  for (const char* name : {"H", "-H", "-Fatl", "h.xy"}) {
    const Batch run = runbatch(dir.path(), {name});
    EXPECT_EQ(run.exitcode, 0) << name << "\n" << run.err;
    EXPECT_FALSE(contains(run.err, HelpFirst)) << name;
  }
  EXPECT_TRUE(isascii(readfile(dir / "H.DAT")));
  EXPECT_TRUE(isascii(readfile(dir / "-H.DAT")));
  EXPECT_TRUE(isascii(readfile(dir / "-Fatl.DAT")));
  EXPECT_TRUE(isascii(readfile(dir / "h.DAT")));

  // Not there: the box and the question, which without a terminal is answered "n"; nothing was
  // converted.
  ASSERT_FALSE(fs::exists("/?"));
  const Batch run = runbatch(dir.path(), {"/?"});
  EXPECT_EQ(run.exitcode, 1) << run.err;
  EXPECT_TRUE(contains(run.err, "    * I/O-Error ! *")) << run.err;
  EXPECT_TRUE(contains(run.err, OpenQuestion)) << run.err;
  EXPECT_FALSE(contains(run.err, HelpFirst)) << run.err;
}

// The inputs that "Saving converted data from <path> to ..." names in the screens written to
// standard error. A long path wraps to the next row of the screen.
std::vector<std::string> converted(const std::string& err) {
  std::string text;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    text += line;
    if (line.size() < 80) text += '\n';
  }
  std::vector<std::string> paths;
  constexpr std::string_view head = "Saving converted data from ";
  for (auto at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const auto start = at + head.size();
    const auto tail = text.find(" to A", start);
    if (tail == std::string::npos) break;
    std::string path = text.substr(start, tail - start);
    if (paths.empty() || paths.back() != path) paths.push_back(path);
  }
  return paths;
}

// The wildcard takes the regular files in the order of their names, and none of the rest: a
// directory, a hidden file, a link to a directory.
TEST(CommandLine, WildcardConvertsRegularFilesInNameOrder) {
  const Scratch dir;
  const fs::path maps = dir / "maps";
  fs::create_directory(maps);
  for (const char* name : {"b.xy", "a.xy", "C.xy", ".hidden.xy", "notes.txt"})
    writefile(maps / name, XyData);
  fs::create_directory(maps / "sub.xy");
  writefile(maps / "sub.xy" / "inner.xy", XyData);
  fs::create_directory_symlink(maps / "sub.xy", maps / "dirlink.xy");

  const Batch run = runbatch(dir.path(), {"maps/*.xy", "-fatl"});
  EXPECT_EQ(run.exitcode, 0) << run.err;
  // The screen's text reaches standard error at the end: the last file converted is b.xy, as in
  // the order of the names' bytes (C.xy, a.xy, b.xy), not in a dictionary order (a, b, C).
  EXPECT_EQ(converted(run.err), std::vector<std::string>{fs::canonical(maps).string() + "/b.xy"});
  EXPECT_EQ(listing(maps),
            (std::vector<std::string>{".hidden.xy", "C.DAT", "C.xy", "a.DAT", "a.xy", "b.DAT",
                                      "b.xy", "dirlink.xy", "notes.txt", "sub.xy"}));
  EXPECT_TRUE(isatlas(readfile(maps / "a.DAT")));
  EXPECT_EQ(listing(maps / "sub.xy"), std::vector<std::string>{"inner.xy"});
}

// The list is complete before the first conversion: the files the run writes are not converted
// in turn, neither the .NEW of a .dat nor the .DAT of another input.
TEST(CommandLine, WildcardNeverPicksUpItsOwnOutputs) {
  const Scratch dir;
  writefile(dir / "a.dat", XyData);
  writefile(dir / "b.DAT", XyData);
  writefile(dir / "c.xy", XyData);
  const Batch all = runbatch(dir.path(), {"*"});
  EXPECT_EQ(all.exitcode, 0) << all.err;
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"a.NEW", "a.dat", "b.DAT", "b.NEW", "c.DAT", "c.xy"}));

  const Scratch dats;
  writefile(dats / "x.dat", XyData);
  writefile(dats / "y.dat", XyData);
  const Batch run = runbatch(dats.path(), {"*.dat"});
  EXPECT_EQ(run.exitcode, 0) << run.err;
  EXPECT_EQ(listing(dats.path()), (std::vector<std::string>{"x.NEW", "x.dat", "y.NEW", "y.dat"}));
}

// A wildcard that matches nothing converts nothing and shows nothing; the files asked for were
// not converted.
TEST(CommandLine, WildcardMatchingNothingShowsNothing) {
  const Scratch dir;
  const Batch run = runbatch(dir.path(), {"*.xy", "-Fatl"});
  EXPECT_EQ(run.exitcode, 1);
  EXPECT_EQ(run.err.find_first_not_of(" \r\n"), std::string::npos) << run.err;
  EXPECT_TRUE(listing(dir.path()).empty());
}

// "." and ".." are resolved against the current directory by the name's text; the driver is
// handed the absolute path, letters as typed.
TEST(CommandLine, RelativeNameBecomesTheFullPath) {
  const Scratch dir;
  fs::create_directories(dir / "cwd" / "sub");
  fs::create_directory(dir / "Maps");
  writefile(dir / "Maps" / "Coast.xy", XyData);
  const Batch run = runbatch(dir / "cwd", {"./sub/../../Maps/./Coast.xy"});
  EXPECT_EQ(run.exitcode, 0) << run.err;
  const std::string full = fs::canonical(dir / "Maps").string() + "/Coast.xy";
  EXPECT_EQ(converted(run.err), std::vector<std::string>{full});
  EXPECT_TRUE(isascii(readfile(dir / "Maps" / "Coast.DAT")));
}

// Two inputs with one output name: a.1.xy and a.2.xy both give a.DAT. The second must not
// replace what the first wrote; it is shown as an output that cannot be created, and the run
// goes on with the next file. One file was not converted.
TEST(CommandLine, OneRunNeverReplacesItsOwnOutput) {
  const Scratch dir;
  writefile(dir / "a.1.xy", XyData);
  writefile(dir / "a.2.xy", "0 200\r\n-9999\r\n");
  writefile(dir / "b.xy", XyData);
  writefile(dir / "a.DAT", "older file, replaced by the first input\r\n");
  const Batch run = runbatch(dir.path(), {"*.xy"});
  EXPECT_EQ(run.exitcode, 1) << run.err;
  EXPECT_TRUE(contains(run.err, "    * I/O-Error ! *")) << run.err;
  EXPECT_TRUE(contains(run.err, CreateKey)) << run.err;
  const std::string first = readfile(dir / "a.DAT");
  EXPECT_TRUE(isascii(first)) << first;
  EXPECT_EQ(first, readfile(dir / "b.DAT"));
}

// A failure inside one conversion ends the program: the files after it are not converted.
TEST(CommandLine, FailureEndsTheRun) {
  const Scratch dir;
  writefile(dir / "a.xy", BadData);
  writefile(dir / "b.xy", XyData);
  const Batch run = runbatch(dir.path(), {"*.xy"});
  EXPECT_EQ(run.exitcode, 106) << run.err;
  EXPECT_TRUE(run.out.starts_with("Runtime error 106 at ")) << run.out;
  EXPECT_FALSE(fs::exists(dir / "b.DAT"));
}

// The shell command that types a command as a person would: the prompt and the command on row 1,
// the program's output below, then the exit code, and then what the shell reads next from the
// terminal (the key the program left unread, completed by Enter).
std::string typed(const std::vector<std::string>& args) {
  std::string command = support::quote(Program), shown = "$ " + Name;
  for (const auto& a : args) {
    command += " " + support::quote(a);
    shown += " " + a;
  }
  return "sh -c " + support::quote("printf '%s\\n' " + support::quote(shown) + "; " + command +
                                   "; echo \"exit=$?\"; IFS= read -r key; echo \"next=[$key]\"; "
                                   "read -r wait");
}

// Row 19 onwards of the syntax help's screen: rows 5 to 18 hold the text, and the cursor is
// left at column 1 of row 19, where the shell goes on and shows the exit code.
void expecthelpscreen(const support::TmuxPane& t, int exitcode) {
  const auto rows = t.rows();
  for (std::size_t r = 0; r < 4; ++r) EXPECT_EQ(rows[r], "") << r;
  EXPECT_EQ(rows[4], HelpFirst);
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "       Filename: Complete path of the input file");
  EXPECT_EQ(rows[11], HelpExample);
  EXPECT_EQ(rows[17], "             extension will be '.NEW'.");
  EXPECT_EQ(rows[18], "exit=" + std::to_string(exitcode));
}

// The messages stand below the typed command, on the terminal as it was; the key that is
// pressed then brings the syntax help and stays in the terminal's input for the shell.
TEST(CommandLineTerminal, MessageBelowTheCommandKeyLeftForTheShell) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> message;  // rows 2 on
  } cases[] = {
      {{"coast.xy", "-Fascii"}, {"", "", std::string(ParamErrorText), "", std::string(HelpKey)}},
      {{"data.*", "-Fatl"},
       {"", "", "    ***************", "    * I/O-Error ! *", "    ***************", "",
        std::string(ExtErrorText), "", std::string(HelpKey)}},
  };
  for (const auto& c : cases) {
    const Scratch dir;
    const support::TmuxPane t(dir.path(), typed(c.args));
    ASSERT_TRUE(t.waitfor(HelpKey));
    const auto rows = t.rows();
    EXPECT_EQ(rows[0], "$ " + Name + " " + c.args[0] + " " + c.args[1]);
    for (std::size_t i = 0; i < c.message.size(); ++i) EXPECT_EQ(rows[1 + i], c.message[i]) << i;
    // It waits for the key, however long.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(contains(t.screen(), "exit=")) << t.screen();
    t.type("q");
    ASSERT_TRUE(t.waitfor("exit=2"));
    expecthelpscreen(t, 2);
    t.type("\r");
    ASSERT_TRUE(t.waitfor("next=[q]"));
  }
}

// More than two parameters, and a help request: the syntax help at once, with no message and no
// wait; only the help request ends with exit code 0.
TEST(CommandLineTerminal, SyntaxHelpAtOnce) {
  const struct {
    std::vector<std::string> args;
    int exitcode;
  } cases[] = {{{"a", "b", "c"}, 2}, {{"-?"}, 0}};
  for (const auto& c : cases) {
    const Scratch dir;
    const support::TmuxPane t(dir.path(), typed(c.args));
    ASSERT_TRUE(t.waitfor("exit=" + std::to_string(c.exitcode)));
    expecthelpscreen(t, c.exitcode);
  }
}

// The version line ends as a line for the shell does: the shell goes on at column 1 below it.
TEST(CommandLineTerminal, VersionLineThenTheShell) {
  const Scratch dir;
  const support::TmuxPane t(dir.path(), typed({"--version"}));
  ASSERT_TRUE(t.waitfor("exit=0"));
  const auto rows = t.rows();
  EXPECT_EQ(rows[1], versionline());
  EXPECT_EQ(rows[2], "exit=0");
}

// A missing file in a terminal: the box and the question below the command; "y" tries the same
// name again without clearing the screen, "n" ends the run with nothing converted.
TEST(CommandLineTerminal, MissingFileTryAgain) {
  const Scratch dir;
  const support::TmuxPane t(dir.path(), typed({"missing.xy"}));
  ASSERT_TRUE(t.waitfor(OpenQuestion));
  auto rows = t.rows();
  EXPECT_EQ(rows[0], "$ " + Name + " missing.xy");
  EXPECT_EQ(rows[3], "    ***************");
  EXPECT_EQ(rows[4], "    * I/O-Error ! *");
  EXPECT_EQ(rows[5], "    ***************");
  EXPECT_EQ(rows[7], OpenQuestion);
  t.type("Y");  // only the lower-case answer counts
  t.type("y");
  ASSERT_TRUE(t.waitforrow(13, OpenQuestion));
  rows = t.rows();
  EXPECT_EQ(rows[0], "$ " + Name + " missing.xy");
  EXPECT_EQ(rows[7], OpenQuestion);
  EXPECT_EQ(rows[9], "    ***************");
  EXPECT_EQ(rows[10], "    * I/O-Error ! *");
  EXPECT_EQ(rows[11], "    ***************");
  t.type("n");
  ASSERT_TRUE(t.waitfor("exit=1"));
  EXPECT_EQ(listing(dir.path()), std::vector<std::string>{".tmux"});
}

// A conversion in a terminal ends with exit code 0 and the last progress line on the screen.
TEST(CommandLineTerminal, ConversionRuns) {
  const Scratch dir;
  writefile(dir / "coast.xy", XyData);
  const support::TmuxPane t(dir.path(), typed({"coast.xy", "-Fatl"}));
  ASSERT_TRUE(t.waitfor("exit=0"));
  EXPECT_TRUE(contains(t.screen(), "Converting Line-Segment:")) << t.screen();
  EXPECT_TRUE(isatlas(readfile(dir / "coast.DAT")));
}

}  // namespace
}  // namespace tx
