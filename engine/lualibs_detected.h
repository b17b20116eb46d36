// The standard libraries a script may see, and the native classes require can open.
#pragma once

#include "korvid.h"

struct kor_library {
  const char *name;
  lua_CFunction open;
  // require opens it by name (not io, whose global table holds the output functions)
  bool by_require = true;
};

// The standard libraries of the sandbox in the order they are opened: "coroutine", "table",
// "io" (an empty table), "string", "math", "utf8", "debug", "bit32"; ended by a null record.
extern const kor_library lualibs[];
// "octet", "ecdh", "aes", "ecp", "ecp2", "big", "fp12", "hash"; a class not built into this
// library has a null opener. Ended by a null name.
extern const kor_library kor_native_classes[];

// Opens the sandbox's libraries as globals: base (without dofile, loadfile and print, with
// loadstring), then those of lualibs.
void kor_open_libraries(lua_State *L);
