/*
 * Console steps shared by the dialogs; askreal detects a bad number through PendingIoError and
 * repeats the question until a value is read.
 */
#include "dialogs/prompt.hpp"

#include "console/console.hpp"
#include "console/ioerror.hpp"

namespace tx {

Real askreal(int column, int row, std::string_view prompt) {
  const Screen before = savescreen();
  for (;;) {
    gotoxy(column, row);
    writestr(prompt);
    const Real value = readreal();
    if (PendingIoError == 0) {
      readln();
      return value;
    }
    // The next pass tests PendingIoError again, so the error must be cleared here. The readln then
    // drops the rejected line before the question is asked again.
    takeioerror();
    readln();
    restorescreen(before);
  }
}

void showresult(int row, std::string_view label, Real value, std::string_view unit) {
  gotoxy(5, row);
  writestr(label);
  writereal(value, 7, 2);
  writestr(unit);
  writeln();
}

bool askagain() {
  gotoxy(5, 13);
  writestr("....again [y/n]");
  return readyesno();
}

void writeioerrorbox() {
  writeln();
  writeln();
  for (const std::string_view line :
       {"    ***************", "    * I/O-Error ! *", "    ***************"}) {
    writestr(line);
    writeln();
    iocheck();
  }
  writeln();
  iocheck();
}

void waitforkey() {
  while (!keypressed()) {
  }
}

}  // namespace tx
