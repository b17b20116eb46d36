// Base58 with the Bitcoin alphabet: plain encoding and decoding of byte strings, leading
// zero bytes written as leading '1' characters. Both directions are variable time (leading
// zeros and the value's length set the work): a secret key's text leaks its length in digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz" and its reverse map over
// the 7-bit bytes: the digit value 0-57, or 255 for a byte outside the alphabet.
extern const char b58_alphabet[59];
extern const std::array<uint8_t, 128> b58_digits;

// Decodes the first b58sz characters of b58 (b58sz 0: up to its NUL, which must then
// exist). In: *binsz is the size of bin. On success returns true and sets *binsz to the
// number of decoded bytes, one zero byte for each leading '1' followed by the value's
// minimal big-endian bytes; they are right-aligned, at bin + (the size given - *binsz),
// and the bytes before them are left as they were. The empty text decodes to 0 bytes.
// Returns false, with *binsz and bin unchanged, for a character outside the alphabet
// (the NUL included) or a result longer than the size given. A text of n characters
// never decodes to more than n bytes, so n bytes of bin always suffice.
// Time grows with the square of the length.
bool b58tobin_vartime(void *bin, size_t *binsz, const char *b58, size_t b58sz);

// Encodes binsz bytes of data as Base58 text and a NUL. In: *b58sz is the size of b58.
// On success returns true and sets *b58sz to the text length plus one. When the text and
// its NUL do not fit, returns false, writes nothing and sets *b58sz to the size needed.
// A text never needs more than binsz * 138 / 100 + 2 bytes (the OCTET encoder's 2 * binsz
// is enough from 2 bytes on). No bytes give the empty text.
// Time grows with the square of the length.
bool b58enc_vartime(char *b58, size_t *b58sz, const void *data, size_t binsz);
