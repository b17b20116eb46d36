# Embeds every scripts/*.lua module into the library as the generated unit
# lua_modules_data.cpp: one record of name, length and text per module.

file(GLOB KORVID_SCRIPT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/scripts/*.lua")
set(KORVID_EMBEDDED_SCRIPTS "${CMAKE_BINARY_DIR}/generated/lua_modules_data.cpp")
add_custom_command(
  OUTPUT ${KORVID_EMBEDDED_SCRIPTS}
  COMMAND ${CMAKE_COMMAND} -DOUT=${KORVID_EMBEDDED_SCRIPTS} "-DFILES=${KORVID_SCRIPT_FILES}"
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake
  DEPENDS ${KORVID_SCRIPT_FILES} ${CMAKE_SOURCE_DIR}/cmake/embed_scripts.cmake
  COMMENT "Embedding script modules")
