// The sandbox's native interface: globals, class registration, module loading.
#pragma once

#include "korvid.h"

// Sets global name to the text; refuses (returns 1, sets nothing) a null or empty text.
int kor_setenv(lua_State *L, const char *name, const char *value);
// Sets global name to nil.
void kor_unset(lua_State *L, const char *name);
// Sets global name to the function; does nothing when an argument is missing.
void kor_add_function(lua_State *L, lua_CFunction f, const char *name);

// Registers a native class: the metatable "korvid.<name>" (its __index itself) holding
// methods, and the class table (global <name>, recorded as loaded) holding class
// functions. Leaves the class table on the stack, as an opener's result. Classes written
// once for several types (the point class) pass what all of them share as the shared lists.
int kor_add_class(lua_State *L, const char *name, const luaL_Reg *class_functions,
                  const luaL_Reg *methods, const luaL_Reg *shared_functions = nullptr,
                  const luaL_Reg *shared_methods = nullptr);

// Finds or creates nested tables along a dotted path from the table at idx (0: the top).
// Returns null on success, leaving the last table on the stack, or the rest of the path
// from the component at which a non-table value stands.
const char *kor_lua_findtable(lua_State *L, int idx, const char *path);

struct kor_embedded_module;
// Compiles a module text (source or precompiled) without running it; logs failures.
int kor_load_string(lua_State *L, const char *text, size_t len, const char *name);
// Compiles and runs one embedded module, leaving its result; raises when it does not compile.
int kor_exec_extension(lua_State *L, const kor_embedded_module *module);

// Script text functions (parse_prefix, strcasecmp, trim, trimq, jsontok).
void kor_add_parse(lua_State *L);

// "exitcode" and "require" in the global table; restricted makes require refuse.
void kor_require_override(lua_State *L, int restricted);
// Runs the bootstrap module "init".
int kor_lua_init(lua_State *L);
