# Builds the Lua 5.3.6 release sources as the static library korvid_lua: 32-bit numbers,
# compiled as C++ so that interpreter errors unwind as exceptions through native frames.
# One change is made to a copy of the sources: the string-hash seed is taken from the
# call's random generator (kor_lua_hashseed) instead of addresses and the clock.

if(NOT EXISTS "${KORVID_LUA_SOURCE_DIR}/src/lstate.c")
  message(FATAL_ERROR "No Lua 5.3.6 sources in ${KORVID_LUA_SOURCE_DIR}: run tools/setup-deps.sh")
endif()
file(STRINGS "${KORVID_LUA_SOURCE_DIR}/src/lua.h" lua_release REGEX "define LUA_VERSION_RELEASE")
file(STRINGS "${KORVID_LUA_SOURCE_DIR}/src/lua.h" lua_minor REGEX "define LUA_VERSION_MINOR")
if(NOT lua_release MATCHES "\"6\"" OR NOT lua_minor MATCHES "\"3\"")
  message(FATAL_ERROR "${KORVID_LUA_SOURCE_DIR} is not Lua release 5.3.6")
endif()

set(lua_copy "${PROJECT_BINARY_DIR}/lua-src")
set(lua_units lapi lcode lctype ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
    lstate lstring ltable ltm lundump lvm lzio lauxlib lbaselib lbitlib lcorolib ldblib liolib
    lmathlib loslib lstrlib ltablib lutf8lib loadlib linit)

file(GLOB lua_headers "${KORVID_LUA_SOURCE_DIR}/src/*.h")
file(COPY ${lua_headers} DESTINATION "${lua_copy}")
set(lua_sources "")
foreach(unit IN LISTS lua_units)
  set(src "${KORVID_LUA_SOURCE_DIR}/src/${unit}.c")
  file(READ "${src}" text)
  if(unit STREQUAL "lstate")
    string(REGEX REPLACE
           "static unsigned int makeseed \\(lua_State \\*L\\) {[^}]*}"
           "unsigned int kor_lua_hashseed (lua_State *L);  /* korvid: seed from the generator */\nstatic unsigned int makeseed (lua_State *L) {\n  return kor_lua_hashseed(L);\n}"
           patched "${text}")
    if(patched STREQUAL text)
      message(FATAL_ERROR "lstate.c: the hash seed function was not found")
    endif()
    set(text "${patched}")
  endif()
  # Written as .cpp: the interpreter is compiled as C++.
  file(WRITE "${lua_copy}/${unit}.c.tmp" "${text}")
  configure_file("${lua_copy}/${unit}.c.tmp" "${lua_copy}/${unit}.cpp" COPYONLY)
  list(APPEND lua_sources "${lua_copy}/${unit}.cpp")
endforeach()

add_library(korvid_lua STATIC ${lua_sources})
target_include_directories(korvid_lua PUBLIC "${lua_copy}")
# The release builds with the 5.2 compatibility switches (bit32 among them).
target_compile_definitions(korvid_lua PUBLIC LUA_32BITS LUA_COMPAT_5_2 PRIVATE LUA_USE_POSIX)
target_compile_options(korvid_lua PRIVATE -w)
