// Lookup in the table of embedded script modules.
#include "lua_modules.h"

#include <strings.h>

// Process-wide and read without a lock, so switch tables only while no other thread is looking up
// modules.
static const kor_embedded_module *module_table = korvid_embedded_modules;

void kor_use_module_table(const kor_embedded_module *table) {
  module_table = table ? table : korvid_embedded_modules;
}

const kor_embedded_module *kor_modules() {
  return module_table;
}

const kor_embedded_module *kor_find_module(const char *name) {
  // Of names that differ only in case, the first in the table wins.
  for (const kor_embedded_module *m = module_table; m->name; m++) {
    if (strcasecmp(m->name, name) == 0) return m;
  }
  return nullptr;
}
