// The sandbox's libraries: which standard libraries are opened, what is taken out of them,
// and the table of native classes.
#include "lualibs_detected.h"

#include <initializer_list>

#include "kor_limits.h"
#include "kor_octet.h"

// Native classes: each unit that provides one defines its opener. Weak references keep
// the table valid in a library built without one of them.
extern int luaopen_ecdh(lua_State *L) __attribute__((weak));
extern int luaopen_aes(lua_State *L) __attribute__((weak));
extern int luaopen_ecp(lua_State *L) __attribute__((weak));
extern int luaopen_ecp2(lua_State *L) __attribute__((weak));
extern int luaopen_big(lua_State *L) __attribute__((weak));
extern int luaopen_fp12(lua_State *L) __attribute__((weak));
extern int luaopen_hash(lua_State *L) __attribute__((weak));
extern int luaopen_octet(lua_State *L) __attribute__((weak));

const kor_library kor_native_classes[] = {
    {"octet", luaopen_octet}, {"ecdh", luaopen_ecdh}, {"aes", luaopen_aes},
    {"ecp", luaopen_ecp},     {"ecp2", luaopen_ecp2}, {"big", luaopen_big},
    {"fp12", luaopen_fp12},   {"hash", luaopen_hash}, {nullptr, nullptr}};

// io holds nothing that reaches a file: an empty table (write is added with the output
// functions) and the handle metatable without methods.
static int open_sandbox_io(lua_State *L) {
  lua_newtable(L);
  luaL_newmetatable(L, LUA_FILEHANDLE);
  lua_pop(L, 1);
  return 1;
}

// Calls the wrapped function (upvalue 1) with the arguments on the stack, keeping nresults.
static void call_wrapped(lua_State *L, int nresults) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, nresults);
}

// load with the mode forced to text: a precompiled chunk can index constants and upvalues
// out of bounds, so scripts compile source only. The standard load is upvalue 1; arguments
// after the mode (the environment) are passed on as given.
static int load_text_only(lua_State *L) {
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  call_wrapped(L, LUA_MULTRET);
  return lua_gettop(L);
}

// Hooks are off while the interpreter runs a finaliser or a message handler that a hook's
// error called, so the instruction budget cannot stop them. Scripts get no finalisers of
// their own: setmetatable (upvalue 1) refuses a metatable with __gc.
static int setmetatable_without_gc(lua_State *L) {
  if (lua_type(L, 2) == LUA_TTABLE) {
    lua_pushliteral(L, "__gc");
    if (lua_rawget(L, 2) != LUA_TNIL) luaL_argerror(L, 2, "__gc is not available to scripts");
    lua_pop(L, 1);
  }
  call_wrapped(L, 1);
  return 1;
}

// xpcall's message handler (upvalue 1) is not called once the budget is spent: the message
// goes on unchanged.
static int guarded_handler(lua_State *L) {
  if (kor_budget_spent(L)) return 1;
  call_wrapped(L, 1);
  return 1;
}

static int xpcall_results(lua_State *L, int status, lua_KContext base) {
  if (status != LUA_OK && status != LUA_YIELD) {
    lua_pushboolean(L, 0);
    lua_pushvalue(L, -2);
    return 2;
  }
  return lua_gettop(L) - static_cast<int>(base);
}

// xpcall(f, handler, ...) with the handler guarded; true and f's results, or false and the
// handled message. A continuation keeps yields across it possible.
static int guarded_xpcall(lua_State *L) {
  int n = lua_gettop(L);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, guarded_handler, 1);
  lua_replace(L, 2);
  lua_pushboolean(L, 1); // the first result on success
  lua_pushvalue(L, 1);
  lua_rotate(L, 3, 2); // true and f above the handler, below f's arguments
  int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, xpcall_results);
  return xpcall_results(L, status, 2);
}

static void wrap_global(lua_State *L, const char *name, lua_CFunction wrapper) {
  lua_getglobal(L, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setglobal(L, name);
}

static void open_base(lua_State *L) {
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  for (const char *name : {"dofile", "loadfile", "print"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  wrap_global(L, "load", load_text_only);
  lua_getglobal(L, "load");
  lua_setglobal(L, "loadstring");
  wrap_global(L, "setmetatable", setmetatable_without_gc);
  wrap_global(L, "xpcall", guarded_xpcall);
}

// The debug library keeps its readers of stacks, functions and metatables. Writers
// (setmetatable, setupvalue, upvaluejoin, setuservalue, setlocal), the registry, hooks
// (the instruction budget is one) and the console (debug.debug reads standard input) would
// let a script corrupt native values or escape its limits.
static int open_sandbox_debug(lua_State *L) {
  luaopen_debug(L);
  lua_newtable(L);
  for (const char *name : {"getinfo", "getlocal", "getmetatable", "getupvalue", "getuservalue",
                           "gethook", "upvalueid", "traceback"}) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  return 1;
}

// require opens neither io nor bit32 by name: scripts reach them as globals only.
const kor_library lualibs[] = {{"coroutine", luaopen_coroutine},
                               {"table", luaopen_table},
                               {"io", open_sandbox_io, false},
                               {"string", luaopen_string},
                               {"math", luaopen_math},
                               {"utf8", luaopen_utf8},
                               {"debug", open_sandbox_debug},
                               {"bit32", luaopen_bit32, false},
                               {nullptr, nullptr}};

void kor_open_libraries(lua_State *L) {
  open_base(L);
  for (const kor_library *lib = lualibs; lib->name; lib++) {
    luaL_requiref(L, lib->name, lib->open, 1);
    lua_pop(L, 1);
  }
}
