// Screens that several tests expect whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "numeric/real.hpp"

namespace tx::support {

// The banner and the menu as the 25 rows of the screen, trailing blanks removed. `greaterequal`
// is how the sign in TERRAX87's version line appears: the code-page-437 byte F2h in the screen
// model, its UTF-8 form on a terminal.
inline std::vector<std::string> menuscreen(std::string_view greaterequal) {
  std::vector<std::string> s(25);
  s[2] = s[10] = "              *****************************************************";
  s[3] = "              *  Orvanta                                          *";
  s[4] = s[5] = s[6] = s[8] = "              *                                                   *";
  s[7] = "              *        Forward and Inverse Transformation         *";
  s[9] = CoprocessorBuild ? "              *               Version 1.4 (" +
                                std::string(greaterequal) + " 286/87)              *"
                          : "              *                 Version 1.4 (8088)                *";
  s[14] = "       1. lon/lat -> x/y";
  s[16] = "       2. x/y -> lon/lat";
  s[18] = "       3. X/Y-File -> ASCII Data-File";
  s[20] = "       4. X/Y-File -> ATLAS Data-File";
  s[22] = "       5. Quit";
  return s;
}

}  // namespace tx::support
