// The subcommands of terrax: each is one row of the table in main.cpp and one function that takes
// the words after the subcommand's name and returns the exit status.
#pragma once

#include <span>
#include <string_view>

namespace tx::cli {

// Exit statuses shared by every subcommand.
inline constexpr int ExitDone = 0;    // every point of every input converted
inline constexpr int ExitFailed = 1;  // some point or some input failed
inline constexpr int ExitUsage = 2;   // a bad command line, or an output that cannot be created

// The words of the command line after the subcommand's name; argv[0] is the subcommand itself, so
// that getopt_long reports errors under "terrax inverse".
using Arguments = std::span<char*>;

struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for the overview of `terrax --help`
  int (*run)(Arguments);
};

// The program's name and version, as --version shows them.
inline constexpr std::string_view ProgramName = "terrax";

}  // namespace tx::cli
