// What the shared library exports. It is built with hidden visibility, so that only the
// declarations marked here are part of its interface; the static library ignores the mark.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define TERRAX_API [[gnu::visibility("default")]]
#else
#define TERRAX_API
#endif
