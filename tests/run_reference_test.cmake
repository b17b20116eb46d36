# cmake -P: the committed statement reference REFERENCE must be what KORVID --statements
# prints, so that it never drifts from the statements the engine registers. The generated
# text is left in OUT for a diff.
execute_process(COMMAND "${KORVID}" --statements
                RESULT_VARIABLE rc OUTPUT_VARIABLE generated ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korvid --statements failed (${rc})\n${err}")
endif()
file(READ "${REFERENCE}" committed)
if(NOT generated STREQUAL committed)
  file(WRITE "${OUT}" "${generated}")
  message(FATAL_ERROR "docs/statements.md differs from the statements the engine registers.\n"
                      "Regenerate it with `make docs` and commit docs/statements.md.\n"
                      "What the engine prints is in ${OUT}:\n  diff ${REFERENCE} ${OUT}")
endif()
