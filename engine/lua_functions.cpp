// Globals, native class registration and the running of embedded script modules.
#include "lua_functions.h"

#include <cstdio>
#include <cstring>

#include "kor_clock.h"
#include "kor_ecp.h"
#include "kor_error.h"
#include "kor_guard.h"
#include "kor_statement_index.h"
#include "lua_modules.h"

int kor_setenv(lua_State *L, const char *name, const char *value) {
  if (!value) {
    func(L, "setenv: NULL string detected");
    return 1;
  }
  if (!value[0]) {
    func(L, "setenv: empty value for key: %s", name);
    return 1;
  }
  lua_pushstring(L, value);
  lua_setglobal(L, name);
  return 0;
}

void kor_unset(lua_State *L, const char *name) {
  lua_pushnil(L);
  lua_setglobal(L, name);
}

void kor_add_function(lua_State *L, lua_CFunction f, const char *name) {
  if (!L || !f || !name) return;
  lua_pushcfunction(L, f);
  lua_setglobal(L, name);
}

const char *kor_lua_findtable(lua_State *L, int idx, const char *path) {
  if (idx) lua_pushvalue(L, idx);
  const char *e;
  do {
    e = std::strchr(path, '.');
    if (!e) e = path + std::strlen(path);
    lua_pushlstring(L, path, e - path);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 1);
      lua_pushlstring(L, path, e - path);
      lua_pushvalue(L, -2);
      lua_settable(L, -4);
    } else if (!lua_istable(L, -1)) {
      lua_pop(L, 2); // the value found and the table it was found in
      return path;
    }
    lua_remove(L, -2);
    path = e + 1;
  } while (*e == '.');
  return nullptr;
}

int kor_add_class(lua_State *L, const char *name, const luaL_Reg *class_functions,
                  const luaL_Reg *methods, const luaL_Reg *shared_functions,
                  const luaL_Reg *shared_methods) {
  // the metatable's name: the prefix and as much of the class name as fits
  constexpr char prefix[] = "korvid.";
  char meta[512];
  std::snprintf(meta, sizeof meta, "%s%.*s", prefix, static_cast<int>(sizeof meta - sizeof prefix),
                name);
  luaL_newmetatable(L, meta);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  if (shared_methods) luaL_setfuncs(L, shared_methods, 0);
  luaL_setfuncs(L, methods, 0);
  kor_guard_metatable(L, -1); // scripts see a read-only view
  lua_pop(L, 1);

  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushglobaltable(L);
    if (kor_lua_findtable(L, 0, name)) lerror(L, "name conflict for module '%s'", name);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, name); // recorded as loaded
  }
  lua_remove(L, -2); // the loaded table
  if (shared_functions) luaL_setfuncs(L, shared_functions, 0);
  luaL_setfuncs(L, class_functions, 0);
  return 1;
}

// Compiles without running; logs a failure with the interpreter's message.
int kor_load_string(lua_State *L, const char *text, size_t len, const char *name) {
  int status = luaL_loadbufferx(L, text, len, name, "bt");
  const char *what = nullptr;
  switch (status) {
  case LUA_OK:
    return status;
  case LUA_ERRSYNTAX:
    what = "%s syntax error: %s";
    break;
  case LUA_ERRMEM:
    what = "%s out of memory: %s";
    break;
  case LUA_ERRGCMM:
    what = "%s garbage collection error: %s";
    break;
  default:
    what = "%s error: %s";
    break;
  }
  error(L, what, "kor_load_string", name);
  error(L, "%s", lua_tostring(L, -1));
  return status;
}

// Native functions that only one module receives, as the arguments of its chunk: the
// benchmark clock reaches scripts through BENCH and no other way, the bootstrap maps
// the digest of SALT through the map that remembers it across calls, and the contract
// engine asks the index of the core statements which module to load for a line.
static int push_module_arguments(lua_State *L, const char *name) {
  if (std::strcmp(name, "korvid_bench") == 0) {
    lua_pushcfunction(L, kor_bench_clock);
    return 1;
  }
  if (std::strcmp(name, "init") == 0) {
    lua_pushcfunction(L, ecp_mapit_remembered);
    return 1;
  }
  if (std::strcmp(name, "korscript") == 0) return kor_push_statement_index(L);
  return 0;
}

int kor_exec_extension(lua_State *L, const kor_embedded_module *module) {
  if (!module) lerror(L, "NULL variable in %s", "kor_exec_extension");
  if (kor_load_string(L, module->source, module->length, module->name) != LUA_OK) {
    lua_pop(L, 1);
    lerror(L, "%s %s", "kor_exec_extension", module->name);
  }
  lua_call(L, push_module_arguments(L, module->name), 1);
  func(L, "loaded %s", module->name);
  return 1;
}

int kor_lua_init(lua_State *L) {
  func(L, "loading lua initialisation");
  const kor_embedded_module *init = kor_find_module("init");
  if (!init) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    lerror(L, "Error loading lua init script");
  }
  kor_exec_extension(L, init);
  lua_pop(L, 1);
  return 0;
}
