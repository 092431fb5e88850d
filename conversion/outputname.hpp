// The name of the data file written beside an X/Y file.
//
// The input name is split into its directory (everything up to and including the last "/"), its
// base name (from there to the first "." or the end) and its extension (from that "." on). The
// output is directory + base name + ".NEW" when the extension is ".DAT" in any letter case, and
// + ".DAT" otherwise (also without an extension): "maps/coast.xy" gives "maps/coast.DAT",
// "coast.dat" gives "coast.NEW", "rivers.old.xy" gives "rivers.DAT". No part is cut. An empty
// name (standard input) gives ".DAT".
//
// Every letter case of DAT gives ".NEW", not only ".DAT" and ".dat": on a file system that ignores
// letter case "coast.Dat" and "coast.DAT" are one file, and the output must not be the input.
#pragma once

#include <string>
#include <string_view>

namespace tx {

std::string outputname(std::string_view input);

}  // namespace tx
