# The shared library exports exactly the names listed as global in the version script.
# -DLIBRARY=<libkorvid.so> -DMAP=<engine/korvid.map>
execute_process(COMMAND nm -D --defined-only "${LIBRARY}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" entries "${listing}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] ([^@]+).*$" "\\1" name "${entry}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)

file(READ "${MAP}" map)
string(REGEX MATCH "global:([^}]*)local:" globals "${map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*;" wanted "${CMAKE_MATCH_1}")
list(TRANSFORM wanted REPLACE ";" "")
list(SORT wanted)

if(NOT exported STREQUAL wanted)
  string(REPLACE ";" "\n  " exported_text "${exported}")
  message(FATAL_ERROR "exported:\n  ${exported_text}\nwanted: ${wanted}")
endif()
