#include "shell/menu.hpp"

#include <string_view>

#include "console/console.hpp"
#include "console/ioerror.hpp"
#include "conversion/driver.hpp"
#include "dialogs/forward.hpp"
#include "dialogs/inverse.hpp"
#include "numeric/real.hpp"
#include "shell/flags.hpp"

namespace tx {
namespace {

constexpr std::string_view BoxEdge =
    "              *****************************************************";
constexpr std::string_view BoxEmpty =
    "              *                                                   *";
// The version line of each build; F2h is the code-page-437 "greater than or equal to".
constexpr std::string_view VersionLine =
    CoprocessorBuild ? "              *               Version 1.4 (\xF2 286/87)              *"
                     : "              *                 Version 1.4 (8088)                *";
constexpr std::string_view Banner[] = {
    BoxEdge,  "              *  Orvanta                                          *",
    BoxEmpty, BoxEmpty,
    BoxEmpty, "              *        Forward and Inverse Transformation         *",
    BoxEmpty, VersionLine,
    BoxEdge,
};
static_assert(std::size(Banner) == 9);

constexpr std::string_view MenuEntries[] = {
    "       1. lon/lat -> x/y",
    "       2. x/y -> lon/lat",
    "       3. X/Y-File -> ASCII Data-File",
    "       4. X/Y-File -> ATLAS Data-File",
};
constexpr std::string_view QuitEntry = "       5. Quit";

constexpr char QuitKey = '5';

// The activities of the menu, by key. A key not listed here is ignored.
struct Choice {
  char key;
  void (*run)();
};
// Choices 3 and 4: an X/Y file into an ASCII or an ATLAS data file.
void asciiconversion() {
  AsciiOutput = true;
  convertxyfile(BatchMode, "");
}
void atlasconversion() {
  AsciiOutput = false;
  convertxyfile(BatchMode, "");
}

constexpr Choice Choices[] = {
    {'1', forwarddialog},
    {'2', inversedialog},
    {'3', asciiconversion},
    {'4', atlasconversion},
};

void drawmenu() {
  clrscr();
  gotoxy(1, 3);
  for (const std::string_view line : Banner) {
    writestr(line);
    writeln();
    iocheck();
  }
  gotoxy(1, 15);
  for (const std::string_view entry : MenuEntries) {
    writestr(entry);
    writeln();
    writeln();
    iocheck();
  }
  writestr(QuitEntry);
  iocheck();
}

// Reads keys until one of the menu's choices; returns its activity, or null for Quit.
void (*readchoice())() {
  for (;;) {
    const int key = readkey();
    if (key == 0) {
      readkey();  // the scan code of a key without a character
      continue;
    }
    if (key == QuitKey) return nullptr;
    for (const Choice& choice : Choices) {
      if (key == choice.key) return choice.run;
    }
  }
}

}  // namespace

void menuloop() {
  for (;;) {
    BatchMode = false;
    drawmenu();
    void (*const run)() = readchoice();
    if (run == nullptr) break;
    run();
  }
  clrscr();
}

void writecoprocessormessage() {
  writeln();
  iocheck();
  writeln();
  iocheck();
  writestr(" ERROR: This Version requires at least a 80287 numeric coprocessor");
  writeln();
  iocheck();
  writestr("        Try TERRAXON.EXE...");
  writeln();
  iocheck();
}

}  // namespace tx
