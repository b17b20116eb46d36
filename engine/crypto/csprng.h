// The call's random generator: a subtract-with-borrow word generator (lags 21 and 15)
// whose low bytes are compressed through SHA-256 into a 32-byte output pool.
#pragma once

#include <cstdint>

constexpr int CSPRNG_WORDS = 21; // words of the lagged array
constexpr int CSPRNG_POOL = 32;  // bytes of output pool, one SHA-256 digest

// Plain record: may be copied, embedded or allocated with malloc. Every field is
// rewritten by csprng_seed, so an uninitialised record may be seeded directly.
struct csprng {
  uint32_t ira[CSPRNG_WORDS]; // the lagged words
  uint32_t rndptr;            // index of the last word handed out
  uint32_t borrow;            // borrow bit carried between subtractions (0 or 1)
  uint32_t pool_ptr;          // next unread byte of pool
  unsigned char pool[CSPRNG_POOL];
};

// Seeds rng from the raw bytes seed[0..len-1]. No earlier state survives, so seeding a
// fresh record and re-seeding a used one give the same stream.
// In:  seed, len > 0 bytes (64 for the engine's seeds).
// Out: rng, ready to draw; its first 32 output bytes are the pool filled here.
// With len <= 0 or a null seed, the seed is taken as empty (SHA-256 of no bytes).
void csprng_seed(csprng *rng, const unsigned char *seed, int len);

// Returns the next byte of the stream. Every 32nd call refills the pool (128 words
// through SHA-256), the others are one load and an increment.
unsigned char csprng_byte(csprng *rng);

// Wipes the whole record, the pool and the lagged words included, in a way the compiler
// cannot drop. The record must be seeded again before further use.
void csprng_clean(csprng *rng);
