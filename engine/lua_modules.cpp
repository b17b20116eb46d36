// Lookup in the table of embedded script modules.
#include "lua_modules.h"

#include <strings.h>

const kor_embedded_module *kor_find_module(const char *name) {
  for (const kor_embedded_module *m = korvid_embedded_modules; m->name; m++) {
    if (strcasecmp(m->name, name) == 0) return m;
  }
  return nullptr;
}
