// Native values as script userdata: a header that names the class, then the class's record.
// Every class creates its values with kor_udata_new and reads its arguments back through
// kor_udata_test or kor_udata_check, so a value of one class is never read as another's.
#pragma once

#include "korvid.h"

// Pushes a new full userdata of the header and size bytes for the record, with the class's
// metatable tname (which must be registered). Returns the record, zero-filled.
void *kor_udata_new(lua_State *L, size_t size, const char *tname);

// The record of the value at idx when it is a userdata made by kor_udata_new for tname with
// at least size bytes of record; null otherwise. The class is told by the header, which
// scripts cannot write, not by the metatable alone.
void *kor_udata_test(lua_State *L, int idx, size_t size, const char *tname);

// As kor_udata_test, but raises the interpreter's standard argument error ("tname expected")
// instead of returning null.
void *kor_udata_check(lua_State *L, int idx, size_t size, const char *tname);

// The record's full size in bytes (as created), for classes whose records vary in size.
size_t kor_udata_size(lua_State *L, int idx);

template <class T>
T *kor_udata_new(lua_State *L, const char *tname) {
  return static_cast<T *>(kor_udata_new(L, sizeof(T), tname));
}
template <class T>
T *kor_udata_test(lua_State *L, int idx, const char *tname) {
  return static_cast<T *>(kor_udata_test(L, idx, sizeof(T), tname));
}
template <class T>
T *kor_udata_check(lua_State *L, int idx, const char *tname) {
  return static_cast<T *>(kor_udata_check(L, idx, sizeof(T), tname));
}
