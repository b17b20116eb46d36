// Interim weak definitions for units that are being written; each is replaced by the real
// unit's strong definition as it lands. This file goes away with the last of them.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

#include "kor_error.h"
#include "kor_octet.h"

__attribute__((weak)) int mutt_vsnprintf(char *buf, size_t n, const char *fmt, va_list ap) {
  return std::vsnprintf(buf, n, fmt, ap);
}

__attribute__((weak)) int mutt_snprintf(char *buf, size_t n, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = std::vsnprintf(buf, n, fmt, ap);
  va_end(ap);
  return r;
}

__attribute__((weak)) int randombytes(void *buf, size_t n) {
  return getrandom(buf, n, 0) == static_cast<ssize_t>(n) ? 0 : -1;
}

static int fallback_gc(lua_State *L) {
  octet *o = static_cast<octet *>(lua_touserdata(L, 1));
  std::free(o->val);
  return 0;
}

__attribute__((weak)) octet *push_buffer_to_octet(lua_State *L, const char *bytes, int len) {
  octet *o = static_cast<octet *>(lua_newuserdata(L, sizeof(octet)));
  o->val = static_cast<char *>(std::malloc(len + KOR_OCTET_SLACK));
  std::memcpy(o->val, bytes, len);
  o->len = o->max = len;
  if (luaL_newmetatable(L, "korvid.octet")) {
    lua_pushcfunction(L, fallback_gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  return o;
}

__attribute__((weak)) const octet *o_arg(lua_State *L, int i) {
  size_t len;
  const char *s = luaL_checklstring(L, i, &len);
  lua_pushvalue(L, i);
  octet *o = push_buffer_to_octet(L, s, static_cast<int>(len));
  lua_replace(L, i);
  return o;
}
