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
    takeioerror();
    readln();
    restorescreen(before);
  }
}

}  // namespace tx
