// The sandbox's require, module_names and exitcode.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kor_error.h"
#include "lua_functions.h"
#include "lua_modules.h"
#include "lualibs_detected.h"

// Standard libraries by exact name, then embedded modules and native classes without regard
// to case. Script modules are run again on every require; classes are opened once per name
// as written.
static int kor_require(lua_State *L) {
  if (!L) return 0;
  int type = lua_type(L, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  const char *name = lua_tostring(L, 1);

  for (const kor_library *lib = lualibs; lib->name; lib++) {
    if (lib->by_require && std::strcmp(lib->name, name) == 0) {
      luaL_requiref(L, name, lib->open, 1);
      return 1;
    }
  }
  if (const kor_embedded_module *module = kor_find_module(name)) {
    return kor_exec_extension(L, module);
  }
  for (const kor_library *cls = kor_native_classes; cls->name; cls++) {
    if (cls->open && strcasecmp(cls->name, name) == 0) {
      luaL_requiref(L, name, cls->open, 1);
      func(L, "loaded %s", name);
      return 1;
    }
  }
  warning(L, "required extension not found: %s", name);
  return 0;
}

// The names of the embedded script modules, in the library's order: the statement
// reference loads every scenario module it finds here.
static int kor_module_names(lua_State *L) {
  lua_newtable(L);
  lua_Integer i = 0;
  for (const kor_embedded_module *m = kor_modules(); m->name; m++) {
    lua_pushstring(L, m->name);
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

static int kor_exitcode(lua_State *L) {
  int isnum = 0;
  lua_Number n = lua_tonumberx(L, 1, &isnum);
  if (!isnum)
    Z->exitcode = -1;
  else if (n >= static_cast<lua_Number>(INT_MAX))
    Z->exitcode = INT_MAX;
  else if (n <= static_cast<lua_Number>(INT_MIN))
    Z->exitcode = INT_MIN;
  else
    Z->exitcode = static_cast<int>(n); // the fraction is dropped
  return 0;
}

static int kor_nop(lua_State *L) {
  lerror(L, "illegal instruction: require");
}

void kor_require_override(lua_State *L, int restricted) {
  kor_add_function(L, kor_exitcode, "exitcode");
  kor_add_function(L, kor_module_names, "module_names");
  kor_add_function(L, restricted ? kor_nop : kor_require, "require");
}
