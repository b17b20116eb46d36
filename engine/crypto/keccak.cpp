// Keccak-f[1600] and the Keccak-256 sponge with the original (pre-FIPS 202) padding.
#include "crypto/keccak.h"

#include <cstring>

static const uint64_t ROUND_CONSTANTS[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offsets and the lane permutation of the rho and pi steps, walked as one cycle
// starting from lane 1.
static const int RHO[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                            27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
static const int PI[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                           15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

static inline uint64_t rotl(uint64_t x, int n) {
  return (x << n) | (x >> (64 - n));
}

void keccak_f1600(uint64_t a[25]) {
  for (int round = 0; round < 24; round++) {
    // theta
    uint64_t c[5];
    for (int x = 0; x < 5; x++) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; x++) {
      uint64_t d = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[y + x] ^= d;
    }
    // rho and pi
    uint64_t t = a[1];
    for (int i = 0; i < 24; i++) {
      int j = PI[i];
      uint64_t next = a[j];
      a[j] = rotl(t, RHO[i]);
      t = next;
    }
    // chi
    for (int y = 0; y < 25; y += 5) {
      uint64_t row[5];
      for (int x = 0; x < 5; x++) row[x] = a[y + x];
      for (int x = 0; x < 5; x++) a[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
    }
    // iota
    a[0] ^= ROUND_CONSTANTS[round];
  }
}

// Lanes hold the block little-endian: byte i of the block is byte i % 8 of lane i / 8.
static inline void xor_byte(uint64_t *lanes, size_t i, unsigned char b) {
  lanes[i / 8] ^= (uint64_t)b << (8 * (i % 8));
}

void keccak256_init(keccak256_state *s) {
  std::memset(s->lanes, 0, sizeof s->lanes);
  s->pos = 0;
}

void keccak256_update(keccak256_state *s, const void *data, size_t len) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  while (len > 0) {
    if (s->pos == 0 && len >= KECCAK256_RATE) {
      // Whole blocks: absorb eight bytes per lane.
      for (size_t i = 0; i < KECCAK256_RATE / 8; i++) {
        uint64_t w = 0;
        for (int k = 7; k >= 0; k--) w = (w << 8) | p[8 * i + k];
        s->lanes[i] ^= w;
      }
      keccak_f1600(s->lanes);
      p += KECCAK256_RATE;
      len -= KECCAK256_RATE;
      continue;
    }
    xor_byte(s->lanes, s->pos++, *p++);
    len--;
    if (s->pos == KECCAK256_RATE) {
      keccak_f1600(s->lanes);
      s->pos = 0;
    }
  }
}

void keccak256_final(keccak256_state *s, unsigned char out[KECCAK256_DIGEST]) {
  // pad10*1 with the Keccak domain bit: 0x01 first, 0x80 on the block's last byte; when
  // only one byte is free the two combine into 0x81.
  xor_byte(s->lanes, s->pos, 0x01);
  xor_byte(s->lanes, KECCAK256_RATE - 1, 0x80);
  keccak_f1600(s->lanes);
  for (size_t i = 0; i < KECCAK256_DIGEST; i++)
    out[i] = (unsigned char)(s->lanes[i / 8] >> (8 * (i % 8)));
  keccak256_init(s);
}

void keccak256(const void *data, size_t len, unsigned char out[KECCAK256_DIGEST]) {
  keccak256_state s;
  keccak256_init(&s);
  keccak256_update(&s, data, len);
  keccak256_final(&s, out);
}
