// The OCTET byte string: the record, its creation and the universal argument conversion.
#pragma once

#include "korvid.h"

// A length-counted byte string; the storage has max + 15 bytes (slack that some writers
// rely on, such as the NUL after a decoded text).
struct octet {
  int len;  // bytes in use
  int max;  // capacity
  char *val;
};

constexpr int KOR_OCTET_SLACK = 15;

// Pushes a new OCTET of capacity size (len 0). Raises on a negative or too large size.
octet *o_new(lua_State *L, int size);
// The OCTET for argument i: the object itself when it is an OCTET, otherwise a temporary
// converted from a string, number, BIG, ECP, ECP2 or nil, kept alive until the native
// function returns. Raises for any other type. Never returns null; the stack is left as
// it was.
const octet *o_arg(lua_State *L, int i);
// Pushes a copy of o with capacity len + 1.
octet *o_dup(lua_State *L, const octet *o);
// Pushes an OCTET of capacity len holding a copy of the bytes.
octet *push_buffer_to_octet(lua_State *L, const char *bytes, int len);
// The OCTET at stack index i when it is one, else null (no conversion).
octet *o_test(lua_State *L, int i);

int luaopen_octet(lua_State *L);
