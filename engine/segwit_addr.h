// Bech32 and Bech32m texts (BIP-173, BIP-350) and the SegWit addresses built on them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int BECH32_VARIANT_BECH32 = 1;  // checksum constant 1
constexpr int BECH32_VARIANT_BECH32M = 2; // checksum constant 0x2bc830a3

constexpr size_t BECH32_MAX_TEXT = 90;    // characters of a text, NUL not counted
constexpr size_t BECH32_MAX_HRP = 83;     // characters of a human-readable part
constexpr size_t BECH32_MAX_VALUES = 82;  // 5-bit data values of a text
constexpr size_t SEGWIT_MAX_PROGRAM = 40; // bytes of a witness program

// Writes hrp, '1', the count 5-bit values as characters and the six checksum characters of
// the variant, then a NUL. Returns 1, or 0 with nothing written when the part is empty or
// has a character outside 33-126 or an upper-case letter, when strlen(hrp) + count + 7
// exceeds 90, when a value is 32 or more, or for an unknown variant.
// out: strlen(hrp) + count + 8 bytes, at most BECH32_MAX_TEXT + 1.
int bech32_encode(char *out, const char *hrp, const uint8_t *values, size_t count, int variant);

// Decodes a text of 8 to 90 characters (all in 33-126, not mixing upper- and lower-case
// letters), separated at its last '1' into a part of at least one character and data of
// at least six. Writes the part lower-cased with a NUL to hrp, the data values without the
// checksum to values and their number to *count. Returns BECH32_VARIANT_BECH32 or
// BECH32_VARIANT_BECH32M for the constant the checksum matched, else 0 (the destinations
// may then hold partial results). hrp: BECH32_MAX_HRP + 1 bytes; values: BECH32_MAX_VALUES.
int bech32_decode(char *hrp, uint8_t *values, size_t *count, const char *text);

// Writes the SegWit address of a witness program: version 0 with a 20- or 32-byte program
// in Bech32, versions 1 to 16 with 2 to 40 bytes in Bech32m. Returns 1, or 0 for another
// version or length and for a part bech32_encode refuses.
// out: strlen(hrp) + 73 bytes (enough for a 40-byte program).
int segwit_addr_encode(char *out, const char *hrp, int version, const uint8_t *program, size_t len);

// Decodes a SegWit address whose lower-cased part equals hrp: version 0 to 16 with the
// checksum its version requires, a program of 2 to 40 bytes (20 or 32 for version 0) and
// at most 4 zero bits of padding. Returns 1 and writes *version, the program and *len, or
// returns 0 and writes nothing. program: SEGWIT_MAX_PROGRAM bytes.
int segwit_addr_decode(int *version, uint8_t *program, size_t *len, const char *hrp,
                       const char *addr);
