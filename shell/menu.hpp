// The banner, the main menu and its dispatch; the refusal of TERRAX87 below the 80287 class.
#pragma once

namespace tx {

// The menu loop: banner and menu on a cleared screen, one key of "1" to "5" (every other key is
// ignored), the activity of that choice, and the menu again. Returns after Quit ("5") has
// cleared the screen.
void menuloop();

// Writes the coprocessor message of TERRAX87 at the cursor (the screen is not cleared).
void writecoprocessormessage();

}  // namespace tx
