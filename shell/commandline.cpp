#include "shell/commandline.hpp"

#include "console/console.hpp"
#include "console/failure.hpp"
#include "console/ioerror.hpp"
#include "conversion/driver.hpp"
#include "dialogs/prompt.hpp"
#include "numeric/real.hpp"
#include "shell/cmdpath.hpp"
#include "shell/flags.hpp"

namespace tx {
namespace {

// Upper-cases the letters a to z only: the bytes of other characters stay as they are.
char upcase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upcase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upcase(c);
  return out;
}

void line(std::string_view text = {}) {
  writestr(text);
  writeln();
  iocheck();
}

[[noreturn]] void extensionerror() {
  writeioerrorbox();
  line("    Extension needs to be specified!");
  line();
  line("    Press any key for syntax help.");
  waitforkey();
  syntaxhelp(exitcode::BadCommandLine);
}

// The line goes to standard output after the terminal has its own modes back.
[[noreturn]] void showversion() { endprogram(exitcode::Normal, std::string(versionline()) + "\n"); }

}  // namespace

std::string_view programname() { return CoprocessorBuild ? "TERRAX87" : "TERRAXON"; }

std::string_view versionline() {
  return CoprocessorBuild ? "TERRAX87 Version 1.4 (\xE2\x89\xA5 286/87)"
                          : "TERRAXON Version 1.4 (8088)";
}

void syntaxhelp(int code) {
  const std::string name(programname());
  clrscr();
  gotoxy(1, 5);
  line("     Syntax: " + name + " Filename [-Fasc]");
  line();
  line("       Filename: Complete path of the input file");
  line("       F: Output-file type");
  line("          ASC -> ASCII-file, default");
  line("          ATL -> ATLAS-file");
  line();
  line("       e.g.: " + name + " c:\\data\\myfile.xy -Fatl");
  line();
  line();
  line("             The output-file is written to the same path as the");
  line("             input-file. The extension is changed to '.DAT'. If");
  line("             '.DAT' was the extension of the input-file then the");
  line("             extension will be '.NEW'.");
  endprogram(code);
}

void cmdlineerror() {
  line();
  line();
  line("    Error in command line paramter!");
  line();
  line("    Press any key for syntax help.");
  waitforkey();
  syntaxhelp(exitcode::BadCommandLine);
}

void parseformat(const std::vector<std::string>& params, int n) {
  const std::string_view param = params.at(static_cast<std::size_t>(n - 1));
  if (!param.starts_with("-F") && !param.starts_with("-f")) cmdlineerror();
  const std::string kind = upcase(param.substr(2));
  if (kind == "ASC") {
    AsciiOutput = true;
  } else if (kind == "ATL") {
    AsciiOutput = false;
  } else {
    cmdlineerror();
  }
}

bool commandline(const std::vector<std::string>& params) {
  if (params.size() > 2) syntaxhelp(exitcode::BadCommandLine);
  const std::string& first = params.at(0);
  if (first == "?" || first == "-?" || first == "h" || first == "-h" || first == "--help") {
    syntaxhelp(exitcode::Normal);
  }
  if (first == "--version") showversion();

  BatchMode = true;
  // The files are opened by the names as given, so that a relative name stays relative (and
  // works however deep the current directory lies); the full path is what the screens show. An
  // empty name is the current directory, which cannot be converted, not standard input.
  const std::string given = first.empty() ? std::string(".") : first;
  const std::string cmdpath = fullpath(given);
  const PathParts parts = splitpath(cmdpath);
  const bool wildcard = iswildcard(parts);
  if (parts.extension == ".*") extensionerror();

  // The whole list before the first conversion. A full path that ends in a name part of "*"
  // comes from a name that ends in the same "*" and extension: only the directory's text differs.
  std::vector<std::string> files;
  if (wildcard) {
    PathParts pattern = splitpath(given);
    pattern.name = parts.name;
    pattern.extension = parts.extension;
    files = matchfiles(pattern);
  } else {
    files.push_back(given);
  }

  if (params.size() == 1) {
    AsciiOutput = true;
  } else {
    parseformat(params, 2);
  }

  // Every input of the list, so that no output of this run replaces one of them, whether it has
  // been read already or is still to be read, and so that the outputs are never converted in turn.
  RunFiles run;
  for (const std::string& file : files) run.addinput(file);
  bool all = !files.empty();
  for (const std::string& file : files) {
    if (!convertxyfile(BatchMode, file, fullpath(file), run)) all = false;
  }
  return all;
}

}  // namespace tx
