// The call's random generator: seeding by stirring a SHA-256 of the seed into the
// lagged words, and output through a pool refilled with SHA-256 of 128 generator bytes.

// The one-shot SHA256() looks its digest up on every call and costs four times the plain
// SHA-256 functions, which stay the fast path for the 128-byte refills.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "crypto/csprng.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace {

constexpr int LAG = 15;                 // the second tap, counted from the word being replaced
constexpr uint32_t STIR_ROUNDS = 10000; // words discarded after each seed word
constexpr int SEED_WORDS = 8;           // words of the seed digest stirred in
constexpr int POOL_SOURCE = 128;        // generator bytes hashed into one pool

// Replaces every word in place: A[i] = A[i+15] - A[i] - borrow, indices mod 21, in index
// order (so the later words see replaced ones). The borrow is set when the subtraction
// wrapped, cleared when it did not, and kept when the difference equals the minuend; that
// rule is exactly the borrow out of a wide subtraction, so it is read from the sign of one.
// On x86-64 the borrow stays in the carry flag (one sbb a word); seeding runs 80000 words
// in one dependent chain, so its latency is the cost of every seeding.
#if defined(__x86_64__)
inline uint32_t sub_borrow(uint32_t a, uint32_t b, unsigned char &c) {
  unsigned int r;
  c = _subborrow_u32(c, a, b, &r);
  return r;
}
using borrow_bit = unsigned char;
#else
inline uint32_t sub_borrow(uint32_t a, uint32_t b, uint32_t &c) {
  uint64_t t = static_cast<uint64_t>(a) - b - c;
  c = static_cast<uint32_t>(t >> 63);
  return static_cast<uint32_t>(t);
}
using borrow_bit = uint32_t;
#endif

inline void regenerate(csprng *rng) {
  uint32_t *a = rng->ira;
  borrow_bit c = static_cast<borrow_bit>(rng->borrow);
  constexpr int wrap = CSPRNG_WORDS - LAG; // first index whose partner wraps around
#pragma GCC unroll 21
  for (int i = 0; i < wrap; i++) a[i] = sub_borrow(a[i + LAG], a[i], c);
#pragma GCC unroll 21
  for (int i = wrap; i < CSPRNG_WORDS; i++) a[i] = sub_borrow(a[i - wrap], a[i], c);
  rng->borrow = c;
}

inline uint32_t next_word(csprng *rng) {
  rng->rndptr++;
  if (rng->rndptr < static_cast<uint32_t>(CSPRNG_WORDS)) return rng->ira[rng->rndptr];
  rng->rndptr = 0;
  regenerate(rng);
  return rng->ira[0];
}

// Same state as count calls of next_word with the results thrown away.
void skip_words(csprng *rng, uint32_t count) {
  uint32_t total = rng->rndptr + count;
  for (uint32_t r = total / CSPRNG_WORDS; r > 0; r--) regenerate(rng);
  rng->rndptr = total % CSPRNG_WORDS;
}

void stir(csprng *rng, uint32_t s) {
  rng->borrow = 0;
  rng->rndptr = 0;
  rng->ira[0] ^= s;
  uint32_t m = 1;
  for (int i = 1; i < CSPRNG_WORDS; i++) {
    rng->ira[(8 * i) % CSPRNG_WORDS] ^= m;
    uint32_t t = m;
    m = s - m;
    s = t;
  }
  skip_words(rng, STIR_ROUNDS);
}

void sha256(const unsigned char *data, size_t len, unsigned char out[SHA256_DIGEST_LENGTH]) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, data, len);
  SHA256_Final(out, &ctx);
  OPENSSL_cleanse(&ctx, sizeof ctx);
}

// The index lives in a register here: the byte stores below may alias the record, which
// would otherwise force it through memory on every word.
void fill_pool(csprng *rng) {
  unsigned char source[POOL_SOURCE];
  uint32_t p = rng->rndptr;
  for (int i = 0; i < POOL_SOURCE; i++) {
    if (++p >= static_cast<uint32_t>(CSPRNG_WORDS)) {
      p = 0;
      regenerate(rng);
    }
    source[i] = static_cast<unsigned char>(rng->ira[p]);
  }
  rng->rndptr = p;
  sha256(source, sizeof source, rng->pool);
  OPENSSL_cleanse(source, sizeof source);
  rng->pool_ptr = 0;
}

} // namespace

void csprng_seed(csprng *rng, const unsigned char *seed, int len) {
  for (uint32_t &w : rng->ira) w = 0;
  rng->rndptr = 0;
  rng->borrow = 0;
  rng->pool_ptr = 0;

  unsigned char digest[SHA256_DIGEST_LENGTH];
  sha256(seed, seed != nullptr && len > 0 ? static_cast<size_t>(len) : 0, digest);
  for (int k = 0; k < SEED_WORDS; k++) {
    const unsigned char *p = digest + 4 * k;
    uint32_t w = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    stir(rng, w);
  }
  OPENSSL_cleanse(digest, sizeof digest);
  fill_pool(rng);
}

unsigned char csprng_byte(csprng *rng) {
  unsigned char r = rng->pool[rng->pool_ptr++ & (CSPRNG_POOL - 1)];
  if (rng->pool_ptr >= static_cast<uint32_t>(CSPRNG_POOL)) fill_pool(rng);
  return r;
}

void csprng_clean(csprng *rng) {
  OPENSSL_cleanse(rng, sizeof *rng);
}
