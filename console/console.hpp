// The console: the 80 x 25 text screen and the keyboard, as the whole program uses them.
//
// Columns and rows count from 1. Output goes to the cursor: CR to column 1, LF one row down and
// a scroll at the bottom, backspace one column left but not past column 1, bell, wrap after
// column 80. The screen is drawn on the controlling terminal; keys come from it in raw mode. Every
// write tests the break flag (Ctrl-C): when set, "^C" and a line end are shown and the program
// ends with exit code 255. Writes do nothing while an input/output error is pending.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.hpp"
#include "numeric/real.hpp"

namespace tx {

// Set up once at start: the terminal, its restoration on every way out, the break key.
void startconsole();

void clrscr();                      // blanks, cursor at column 1, row 1
void gotoxy(int column, int row);   // a position outside the screen is ignored
void writestr(std::string_view s);  // code-page-437 bytes; never padded
void writechar(char c);
void writeint(long i, int w);
void writereal(Real v, int w, int d);
void writeln();  // CR LF

// Brings the terminal up to date at once when the screen changed since its last frame, before
// the program waits for something other than the terminal or a file (the conversion's threads),
// during which no frame would come. Nothing without a terminal.
void drawscreen();

int readkey();      // waits for a key; function and cursor keys give 0, then their scan code
bool keypressed();  // a key is waiting (a pressed break key counts as one); does not take it

// The answer to a yes/no question: reads keys until "y" or "n" (lower case only) and ignores
// every other key without a sign; a key without a character is taken whole (0 and its scan code),
// so its scan code is never read as a letter. Without a controlling terminal it reads nothing and
// gives "n".
bool readyesno();

// Console input, a line at a time through the line editor, with echo at the cursor.
Real readreal();                           // the number reader; empty lines do not end it
void readln();                             // discards the rest of the typed line
std::string readlinestring(int capacity);  // the characters up to the end of the typed line
// (readreal, readln and readlinestring take a new typed line only when nothing of the last one is
// left; readlinestring leaves the line end unread, so a readln follows it.)

// The screen's contents and cursor, to be put back later: a dialog that asks again for a value
// puts back the screen as it was before the question.
Screen savescreen();
void restorescreen(const Screen& image);

// In-process tests of everything that uses the console.
//
// A test calls testconsole::start before driving a screen: the console then stands alone, with
// no terminal involved. The screen starts blank with the cursor at column 1, row 1; keys are
// taken from a queue of the bytes a terminal would send ("\x1b[A" is the Up key, "\r" is Enter,
// "\x03" is Ctrl-C and sets the break flag as the terminal's interrupt key does); the screen can be
// read at any time. A key read or key-pressed test that finds the queue empty throws
// testconsole::KeysExhausted, so a test ends a program's loop by running out of keys. A break
// ends the process with exit code 255 as in the program (test it in a death test). The console
// is in this mode until startconsole is called.
namespace testconsole {
struct KeysExhausted {};
// A fresh screen, empty console input, no pending error or break, these keys queued.
void start(std::string_view keys = {});
void type(std::string_view keys);  // queues more keys
const Screen& screen();
std::string row(int r);  // row r as code-page-437 bytes, trailing blanks removed
}  // namespace testconsole

}  // namespace tx
