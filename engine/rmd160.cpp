// RIPEMD-160 (Dobbertin, Bosselaers, Preneel): two parallel lines of five rounds of sixteen
// steps over little-endian 32-bit words, combined into the five chaining words.
#include "rmd160.h"

#include <algorithm>
#include <cstring>

// Digests messages by folding 64-byte blocks into five chaining words. Whole messages go from
// RMD160_init through RMD160_process to RMD160_hash; pieces go through the stream calls, which
// hold back a partial block until later input fills it. Both paths meet in RMD160_finish, which
// pads, and in RMD160_hash, which writes the words out and reloads the initial ones. Nothing is
// shared but the caller's state, so separate states do not affect each other.
static inline uint32_t rol(uint32_t x, unsigned n) {
  return (x << n) | (x >> (32 - n));
}

// The five boolean functions, by round.
static inline uint32_t f(int round, uint32_t x, uint32_t y, uint32_t z) {
  // Rounds run from 0 to 4, and default serves round 4. The right line passes 4 - round, so it
  // starts with the default case and ends with the plain XOR.
  switch (round) {
  case 0:
    return x ^ y ^ z;
  case 1:
    return (x & y) | (~x & z);
  case 2:
    return (x | ~y) ^ z;
  case 3:
    return (x & z) | (y & ~z);
  default:
    return x ^ (y | ~z);
  }
}

// Message word selection and rotation amounts, left and right lines.
static constexpr uint8_t R_LEFT[80] = {
    0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
    10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
    2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
    14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
static constexpr uint8_t R_RIGHT[80] = {
    5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
    0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
    11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
    9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
// Each amount lies between 5 and 15, so the right shift in rol stays below 32 and is well defined.
static constexpr uint8_t S_LEFT[80] = {
    11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
    11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
    14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
    8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
static constexpr uint8_t S_RIGHT[80] = {
    8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// Indexed by round, not by step. The zero entries mean that the left line's first round and the
// right line's last add no constant.
static constexpr uint32_t K_LEFT[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
static constexpr uint32_t K_RIGHT[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

void RMD160_init(uint32_t state[RMD160_WORDS]) {
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
  state[4] = 0xc3d2e1f0;
}

void RMD160_compress(uint32_t state[RMD160_WORDS], const uint32_t block[16]) {
  uint32_t al = state[0], bl = state[1], cl = state[2], dl = state[3], el = state[4];
  uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
  for (int j = 0; j < 80; j++) {
    int round = j / 16;
    uint32_t t = rol(al + f(round, bl, cl, dl) + block[R_LEFT[j]] + K_LEFT[round], S_LEFT[j]) + el;
    al = el;
    el = dl;
    dl = rol(cl, 10);
    cl = bl;
    bl = t;
    // The right line runs the functions in the opposite order.
    t = rol(ar + f(4 - round, br, cr, dr) + block[R_RIGHT[j]] + K_RIGHT[round], S_RIGHT[j]) + er;
    ar = er;
    er = dr;
    dr = rol(cr, 10);
    cr = br;
    br = t;
  }
  // Each new word mixes an old word with one from each line, shifted by one position. The new
  // state[0] waits in t because the old state[0] is still needed for state[4].
  uint32_t t = state[1] + cl + dr;
  state[1] = state[2] + dl + er;
  state[2] = state[3] + el + ar;
  state[3] = state[4] + al + br;
  state[4] = state[0] + bl + cr;
  state[0] = t;
}

static void load_block(uint32_t block[16], const unsigned char *p) {
  for (int i = 0; i < 16; i++)
    block[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
               uint32_t(p[4 * i + 3]) << 24;
}

void RMD160_finish(uint32_t state[RMD160_WORDS], const unsigned char *last, uint32_t lswlen,
                   uint32_t mswlen) {
  unsigned char buf[64] = {};
  // Only the low six bits of the length say how many bytes are read from last; with none left
  // over, last is not read.
  size_t rest = lswlen & 63;
  if (rest) std::memcpy(buf, last, rest);
  buf[rest] = 0x80;
  uint32_t block[16];
  // The 64-bit bit length needs the last 8 bytes: a fuller block takes a second one.
  if (rest > 55) {
    load_block(block, buf);
    RMD160_compress(state, block);
    std::memset(buf, 0, sizeof buf);
  }
  load_block(block, buf);
  block[14] = lswlen << 3;
  // Bytes times eight, as a 64-bit value: the three bits shifted out of the low word move into the
  // high one. A 3-byte message gives 24 and 0.
  block[15] = (lswlen >> 29) | (mswlen << 3);
  RMD160_compress(state, block);
}

void RMD160_process(uint32_t state[RMD160_WORDS], const unsigned char *data, size_t len) {
  uint32_t block[16];
  // Rounds down to whole blocks: for 150 bytes, full is 128 and RMD160_finish takes the last 22.
  size_t full = len & ~size_t(63);
  for (size_t i = 0; i < full; i += 64) {
    load_block(block, data + i);
    RMD160_compress(state, block);
  }
  uint64_t len64 = len;
  RMD160_finish(state, data + full, static_cast<uint32_t>(len64),
                static_cast<uint32_t>(len64 >> 32));
}

void RMD160_hash(uint32_t state[RMD160_WORDS], unsigned char out[RMD160_DIGEST]) {
  for (int i = 0; i < RMD160_WORDS; i++)
    for (int b = 0; b < 4; b++) out[4 * i + b] = static_cast<unsigned char>(state[i] >> (8 * b));
  RMD160_init(state);
}

void RMD160_stream_reset(rmd160_stream *s) {
  RMD160_init(s->words);
  s->pending = 0;
  s->length = 0;
}

void RMD160_stream_update(rmd160_stream *s, const unsigned char *p, size_t len) {
  uint32_t block[16];
  s->length += len;
  // Tops up the held block first, so that blocks are compressed in message order. With 60 bytes
  // pending and 10 new ones, 4 complete the block and 6 become the new pending bytes.
  if (s->pending) {
    size_t take = std::min(len, sizeof s->block - s->pending);
    std::memcpy(s->block + s->pending, p, take);
    s->pending += take;
    p += take;
    len -= take;
    if (s->pending < sizeof s->block) return;
    load_block(block, s->block);
    RMD160_compress(s->words, block);
    s->pending = 0;
  }
  for (; len >= 64; p += 64, len -= 64) {
    load_block(block, p);
    RMD160_compress(s->words, block);
  }
  if (len) std::memcpy(s->block, p, len);
  // Reached only with the old partial block used up, so assigning is right; pending is below 64
  // between calls.
  s->pending = len;
}

void RMD160_stream_final(rmd160_stream *s, unsigned char out[RMD160_DIGEST]) {
  // The pending count is not passed: it equals length % 64, which RMD160_finish works out itself.
  RMD160_finish(s->words, s->block, static_cast<uint32_t>(s->length),
                static_cast<uint32_t>(s->length >> 32));
  RMD160_hash(s->words, out);
  RMD160_stream_reset(s);
}
