// The command-line conversion: "TERRAXON Filename [-Fasc]" converts one X/Y file, or every file a
// name part of "*" matches, without the menu.
//
// The checks, in this order: more than two parameters show the syntax help; so does a first
// parameter of "?", "-?", "h", "-h" or "--help", compared as it stands; "--version" writes the
// program's version line to standard output. Then the name is made a full path (shell/cmdpath.hpp),
// an extension of ".*" is refused, the file list is built whole, and only then is the switch
// tested, so that a bad switch converts nothing. Messages are written at the cursor, below the
// command the user typed; each waits for a key and leaves it unread for the shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tx {

// The program's name as the syntax help shows it: TERRAXON or TERRAX87.
std::string_view programname();

// "TERRAXON Version 1.4 (8088)" or "TERRAX87 Version 1.4 (≥ 286/87)", the sign in UTF-8: the line
// goes to standard output, not to the screen.
std::string_view versionline();

// Runs the command-line conversion of `params` (the parameters after the program's name, at
// least one). Returns after the last conversion, or at once when a wildcard matches nothing:
// true when every file it was asked for was converted, false when some file was not (it could not
// be opened, its output could not be created or was refused) or when the wildcard matched
// nothing. The help requests and the version line end the program with exit code 0, a bad
// command line with exit code 2 after the syntax help.
bool commandline(const std::vector<std::string>& params);

// Sets AsciiOutput from the switch in parameter `n` (1-based): "-F" or "-f", then "ASC" or "ATL"
// in any letter case. Anything else is a command-line error.
void parseformat(const std::vector<std::string>& params, int n);

// "    Error in command line paramter!", a wait for a key, then the syntax help with exit code 2.
[[noreturn]] void cmdlineerror();

// The usage text on a cleared screen from row 5; ends the program with exit code `code` (0 for a
// help request, 2 for a bad command line), the cursor at column 1 of row 19.
[[noreturn]] void syntaxhelp(int code);

}  // namespace tx
