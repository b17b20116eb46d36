// BIP-39: entropy plus the leading bits of its SHA-256, cut into 11-bit word indexes.
#include "bip39.h"

#include <cstring>

#include <openssl/sha.h>

// Converts between entropy and word sentences through one packed bit string, most significant bit
// first. Encoding appends the first SHA-256 byte to the entropy and looks up each 11-bit group in
// the table; decoding searches the table for each word, packs the indexes back and compares the
// bits left after the entropy with a fresh digest.
static const char *const wordlist[BIP39_WORDS + 1] = {
#include "bip39_english.inc"
    nullptr};

const char *const *mnemonic_wordlist() {
  return wordlist;
}

void sha256_raw(const char *data, int len, char *out) {
  SHA256(reinterpret_cast<const unsigned char *>(data), len > 0 ? static_cast<size_t>(len) : 0,
         reinterpret_cast<unsigned char *>(out));
}

// The 11 bits starting at bit position pos of a big-endian bit string.
static unsigned get11(const unsigned char *bits, int pos) {
  unsigned v = 0;
  // For pos 11 the first bit read is bit 4 of bits[1]: 11 / 8 is 1 and 7 - 11 % 8 is 4.
  for (int i = 0; i < 11; i++, pos++) v = v << 1 | ((bits[pos / 8] >> (7 - pos % 8)) & 1);
  return v;
}

// Sets bits but never clears them, so the target must start zeroed.
static void put11(unsigned char *bits, int pos, unsigned v) {
  for (int i = 10; i >= 0; i--, pos++)
    if ((v >> i) & 1) bits[pos / 8] |= static_cast<unsigned char>(0x80 >> (pos % 8));
}

int mnemonic_from_data(char *dst, const char *data, int len) {
  if (!dst || !data) return 0;
  if (len != 16 && len != 20 && len != 24 && len != 28 && len != 32) return 0;
  unsigned char bits[BIP39_BITS_BYTES];
  std::memcpy(bits, data, len);
  char digest[32];
  sha256_raw(data, len, digest);
  // One digest byte is enough: 16 bytes make 12 words, or 132 bits, which take 4 digest bits; 32
  // bytes make 24 words and take all 8.
  bits[len] = static_cast<unsigned char>(digest[0]);
  int words = len * 3 / 4;
  char *p = dst;
  for (int w = 0; w < words; w++) {
    const char *word = wordlist[get11(bits, w * 11)];
    size_t n = std::strlen(word);
    if (w) *p++ = ' ';
    std::memcpy(p, word, n);
    p += n;
  }
  *p = '\0';
  return 1;
}

// The NUL test at position n rejects list words that merely start with the given letters.
static int word_index(const char *word, size_t n) {
  for (int i = 0; i < BIP39_WORDS; i++)
    if (std::strncmp(wordlist[i], word, n) == 0 && wordlist[i][n] == '\0') return i;
  return -1;
}

int mnemonic_to_bits(const char *mnemonic, unsigned char *bits) {
  if (!mnemonic || !bits) return 0;
  int words = 1;
  for (const char *p = mnemonic; *p; p++)
    if (*p == ' ' && ++words > 24) return 0;
  if (words != 12 && words != 18 && words != 24) return 0;

  // Gathered locally so that a bad word midway leaves the caller's buffer untouched.
  unsigned char acc[BIP39_BITS_BYTES] = {};
  const char *p = mnemonic;
  for (int w = 0; w < words; w++) {
    const char *end = std::strchr(p, ' ');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 0 || n > BIP39_MAX_WORD) return 0;
    int index = word_index(p, n);
    if (index < 0) return 0;
    put11(acc, w * 11, static_cast<unsigned>(index));
    p += n + (end ? 1 : 0);
  }
  std::memcpy(bits, acc, sizeof acc);
  return words * 11;
}

int mnemonic_check_and_bits(const char *mnemonic, int *len, char *entropy) {
  if (!len || !entropy) return 0;
  unsigned char bits[BIP39_BITS_BYTES];
  int nbits = mnemonic_to_bits(mnemonic, bits);
  if (nbits != 132 && nbits != 198 && nbits != 264) return 0;
  int words = nbits / 11;
  int bytes = words * 4 / 3;
  *len = bytes;
  std::memcpy(entropy, bits, bytes);
  char digest[32];
  sha256_raw(entropy, bytes, digest);
  int check_bits = words / 3; // 4, 6 or 8
  // For 18 words, check_bits is 6 and the mask 0xfc, which drops the two digest bits the sentence
  // does not carry.
  unsigned mask = (0xffu << (8 - check_bits)) & 0xff;
  return (bits[bytes] & mask) == (static_cast<unsigned char>(digest[0]) & mask) ? 1 : 0;
}
