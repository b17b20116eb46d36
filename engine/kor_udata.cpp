// Native values as script userdata: the class header and its checks.
#include "kor_udata.h"

#include <cstdint>
#include <cstring>

namespace {

// Sixteen bytes keep the record as aligned as the interpreter aligns the userdata itself
// (to 8 bytes: the header must not ask for more).
struct udata_header {
  uint64_t tag;
  uint64_t unused;
};

// FNV-1a of the class name: the same for every value of a class, in every call.
uint64_t class_tag(const char *tname) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(tname); *p; p++) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  return h;
}

} // namespace

void *kor_udata_new(lua_State *L, size_t size, const char *tname) {
  void *block = lua_newuserdata(L, sizeof(udata_header) + size);
  std::memset(block, 0, sizeof(udata_header) + size);
  static_cast<udata_header *>(block)->tag = class_tag(tname);
  luaL_setmetatable(L, tname);
  return static_cast<udata_header *>(block) + 1;
}

void *kor_udata_test(lua_State *L, int idx, size_t size, const char *tname) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (lua_rawlen(L, idx) < sizeof(udata_header) + size) return nullptr;
  udata_header *h = static_cast<udata_header *>(lua_touserdata(L, idx));
  if (h->tag != class_tag(tname)) return nullptr;
  return h + 1;
}

void *kor_udata_check(lua_State *L, int idx, size_t size, const char *tname) {
  void *p = kor_udata_test(L, idx, size, tname);
  if (!p) {
    luaL_checkudata(L, idx, tname); // the standard message for values of other types
    luaL_argerror(L, idx, lua_pushfstring(L, "%s expected", tname));
  }
  return p;
}

size_t kor_udata_size(lua_State *L, int idx) {
  size_t n = lua_rawlen(L, idx);
  return n >= sizeof(udata_header) ? n - sizeof(udata_header) : 0;
}
