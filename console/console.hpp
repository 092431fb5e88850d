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
void writeln();                     // CR LF

int readkey();      // waits for a key; function and cursor keys give 0, then their scan code
bool keypressed();  // a key is waiting; does not take it; does not test the break flag

// Console input, a line at a time through the line editor, with echo at the cursor.
Real readreal();                          // the number reader; empty lines do not end it
void readln();                            // discards the rest of the typed line
std::string readlinestring(int capacity); // the characters up to the end of the typed line

}  // namespace tx
