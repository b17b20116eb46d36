// The sandbox's libraries: which standard libraries are opened, what is taken out of them,
// and the table of native classes.
#include "lualibs_detected.h"

#include <initializer_list>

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

const kor_library lualibs[] = {{"coroutine", luaopen_coroutine},
                               {"table", luaopen_table},
                               {"string", luaopen_string},
                               {"math", luaopen_math},
                               {"utf8", luaopen_utf8},
                               {"debug", luaopen_debug},
                               {nullptr, nullptr}};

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

static void open_base(lua_State *L) {
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  for (const char *name : {"dofile", "loadfile", "print"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, "load");
  lua_setglobal(L, "loadstring");
}

void kor_open_libraries(lua_State *L) {
  open_base(L);
  const kor_library others[] = {{"coroutine", luaopen_coroutine}, {"table", luaopen_table},
                                {"io", open_sandbox_io},          {"string", luaopen_string},
                                {"math", luaopen_math},           {"utf8", luaopen_utf8},
                                {"debug", luaopen_debug},         {"bit32", luaopen_bit32}};
  for (const kor_library &lib : others) {
    luaL_requiref(L, lib.name, lib.open, 1);
    lua_pop(L, 1);
  }
}
