# cmake -P: runs SCRIPT with KORVID -l, passing the configuration of a first line
# "-- conf: ...", and compares standard output with SCRIPT's .expect file when there is one.
file(STRINGS "${SCRIPT}" first_line LIMIT_COUNT 1)
set(conf_args "")
if(first_line MATCHES "^-- conf: (.*)$")
  set(conf_args -c "${CMAKE_MATCH_1}")
endif()
execute_process(COMMAND "${KORVID}" -l ${conf_args} "${SCRIPT}"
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
