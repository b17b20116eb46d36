// BIP-39 mnemonic sentences over the English word list: entropy to words and back.
#pragma once

constexpr int BIP39_WORDS = 2048;       // words in the list
constexpr int BIP39_MAX_WORD = 8;       // letters of the longest word
constexpr int BIP39_MAX_ENTROPY = 32;   // bytes of entropy of a 24-word sentence
constexpr int BIP39_BITS_BYTES = 33;    // bytes holding the bits of 24 words (264 bits)
constexpr int BIP39_MAX_MNEMONIC = 216; // 24 words of 8 letters, 23 blanks and the NUL

// SHA-256 of len bytes of data into out (32 bytes).
void sha256_raw(const char *data, int len, char *out);

// Writes the mnemonic of 16, 20, 24, 28 or 32 bytes of entropy (12, 15, 18, 21 or 24 words
// separated by single blanks, then a NUL) and returns 1; any other length returns 0 and
// writes nothing. dst: BIP39_MAX_MNEMONIC bytes.
int mnemonic_from_data(char *dst, const char *data, int len);

// Decodes a sentence of 12, 18 or 24 list words (exact, case-sensitive) separated by single
// blanks into their 11-bit indexes, most significant bit first, and returns the number of
// bits (words * 11); returns 0 for another word count, an empty word (leading, trailing or
// doubled blank), a word longer than 8 characters or one not in the list. The destination
// receives all 33 bytes (zero after the last bit) on success and nothing on failure.
// bits: BIP39_BITS_BYTES bytes.
int mnemonic_to_bits(const char *mnemonic, unsigned char *bits);

// Checks a 12, 18 or 24-word sentence: decodes it, writes the entropy (16, 24 or 32 bytes)
// to entropy and its length to *len whenever the words decode, and returns 1 when the
// checksum bits that follow the entropy equal the leading bits of its SHA-256, else 0.
// entropy: BIP39_MAX_ENTROPY bytes.
int mnemonic_check_and_bits(const char *mnemonic, int *len, char *entropy);

// The 2048 words in list order ("abandon" ... "zoo"), followed by a null entry.
const char *const *mnemonic_wordlist();
