# cmake -P script: writes OUT, a C++ unit holding the files of FILES as byte arrays with
# the table TABLE[] (name, length, bytes), ended by a record without name. FILES separates
# its items with "|".

set(body "// Generated from the script modules at build time.\n#include \"lua_modules.h\"\n\n")
set(table "")
set(index 0)
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME_WE)
  file(READ "${file}" hex HEX)
  file(SIZE "${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "static const unsigned char module_${index}[] = {${bytes}0x00};\n")
  string(APPEND table "  {\"${name}\", ${size}, reinterpret_cast<const char *>(module_${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "\nconst kor_embedded_module ${TABLE}[] = {\n${table}  {nullptr, 0, nullptr}};\n")
file(WRITE "${OUT}.tmp" "${body}")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
