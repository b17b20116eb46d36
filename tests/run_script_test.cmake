# cmake -P: runs SCRIPT with KORVID -l, passing the configuration of a first line
# "-- conf: ...", and compares standard output with SCRIPT's .expect file when there is one.
# The script runs with PRELUDE in front of its first line: the prelude's comment lines are
# dropped and the rest joined into one line, so the script's lines keep their numbers. The
# joined text is written under WORK_DIR.
file(STRINGS "${SCRIPT}" first_line LIMIT_COUNT 1)
set(conf_args "")
if(first_line MATCHES "^-- conf: (.*)$")
  set(conf_args -c "${CMAKE_MATCH_1}")
endif()
file(READ "${PRELUDE}" prelude)
string(REGEX REPLACE "(^|\n)[ ]*--[^\n]*" "" prelude "${prelude}")
string(REPLACE "\n" " " prelude "${prelude}")
file(READ "${SCRIPT}" body)
get_filename_component(name "${SCRIPT}" NAME)
set(joined "${WORK_DIR}/${name}")
file(WRITE "${joined}" "${prelude}${body}")
execute_process(COMMAND "${KORVID}" -l ${conf_args} "${joined}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
string(REGEX REPLACE "\\.lua$" ".expect" expect_file "${SCRIPT}")
if(EXISTS "${expect_file}")
  file(READ "${expect_file}" expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "output differs\n--- expected\n${expected}\n--- got\n${out}\n--- stderr\n${err}")
  endif()
endif()
