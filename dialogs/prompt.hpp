// The pieces the screen dialogs are made of: a number asked for at a place on the screen, a result
// row, the question that ends a pass, the box of a failed file operation and a wait for a key.
#pragma once

#include <string_view>

#include "numeric/real.hpp"

namespace tx {

// Writes `prompt` at column, row and reads a number from the typed line, discarding the rest of
// the line. Empty lines are skipped (the reader waits for a line that holds a number). A line
// that holds no valid number is not taken: the input error is cleared, the screen is put back
// as it was before the question and the same question is asked again.
Real askreal(int column, int row, std::string_view prompt);

// One result row of a dialog: at column 5 of `row`, `label`, the value in the screen's number
// form (7 characters, 2 decimals), `unit` and a line end.
void showresult(int row, std::string_view label, Real value, std::string_view unit);

// The question that ends a pass of a dialog, "....again [y/n]" at column 5, row 13, and its
// answer: true for "y".
bool askagain();

// The box of a failed file operation, from the cursor on: two line ends, the three lines of the
// "* I/O-Error ! *" box, and one more line end.
void writeioerrorbox();

// Waits until a key is available and leaves it unread: whatever reads the keyboard next takes it,
// and after the program has ended the shell finds it in the terminal's input.
void waitforkey();

}  // namespace tx
