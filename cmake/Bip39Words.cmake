# Turns data/bip39_english.txt (one word a line) into generated/bip39_english.inc: the
# words as a comma-separated list of string literals, to initialise a table of 2048 texts.

set(KORVID_BIP39_LIST "${PROJECT_SOURCE_DIR}/data/bip39_english.txt")
set(KORVID_BIP39_INC "${PROJECT_BINARY_DIR}/generated/bip39_english.inc")
set(KORVID_BIP39_SOURCE "")
if(EXISTS "${KORVID_BIP39_LIST}")
  add_custom_command(
    OUTPUT ${KORVID_BIP39_INC}
    COMMAND ${CMAKE_COMMAND} -DIN=${KORVID_BIP39_LIST} -DOUT=${KORVID_BIP39_INC}
            -P ${PROJECT_SOURCE_DIR}/cmake/bip39_words.cmake
    DEPENDS ${KORVID_BIP39_LIST} ${PROJECT_SOURCE_DIR}/cmake/bip39_words.cmake
    COMMENT "Generating the BIP-39 word table" VERBATIM)
  set(KORVID_BIP39_SOURCE ${KORVID_BIP39_INC})
endif()
