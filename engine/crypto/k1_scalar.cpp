// Constant-time arithmetic modulo the SECP256K1 group order n, on four 64-bit limbs.
// Reduction uses 2^256 = c (mod n), with c = 2^256 - n of 129 bits: folding the high part
// times c into the low part shrinks a 512-bit value to 256 bits in four fixed steps.
#include "k1_scalar.h"

namespace {

using u128 = unsigned __int128;

// c = 2^256 - n, little-endian limbs.
constexpr uint64_t FOLD[3] = {0x402DA1732FC9BEBFULL, 0x4551231950B75FC4ULL, 1};

// Out: out[0..NOUT-1] = w[0..3] + w[4..NW-1] * c. The caller picks NOUT so that the value
// fits (it follows from the bounds of w); the loops never depend on the data.
template <int NW, int NOUT>
void fold(uint64_t (&out)[NOUT], const uint64_t (&w)[NW]) {
  for (int i = 0; i < NOUT; i++) out[i] = i < 4 ? w[i] : 0;
  for (int i = 0; i < NW - 4; i++) {
    u128 carry = 0;
    for (int j = 0; j < 3; j++) {
      u128 t = static_cast<u128>(w[4 + i]) * FOLD[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    for (int k = i + 3; k < NOUT; k++) {
      u128 t = static_cast<u128>(out[k]) + carry;
      out[k] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
  }
}

// Out: r = a - n when take is 1, a when take is 0 (take is 0 or 1).
void select_sub_order(k1n *r, const uint64_t a[4], uint64_t take) {
  uint64_t t[4];
  uint64_t borrow = 0;
  for (int i = 0; i < 4; i++) {
    u128 d = static_cast<u128>(a[i]) - K1N_ORDER.d[i] - borrow;
    t[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  uint64_t mask = 0 - take;
  for (int i = 0; i < 4; i++) r->d[i] = (t[i] & mask) | (a[i] & ~mask);
}

// 1 when a >= n, for a below 2^256 (the borrow of a - n, inverted).
uint64_t at_least_order(const uint64_t a[4]) {
  uint64_t borrow = 0;
  for (int i = 0; i < 4; i++) {
    u128 d = static_cast<u128>(a[i]) - K1N_ORDER.d[i] - borrow;
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  return borrow ^ 1;
}

// Out: r = w mod n for any 512-bit w.
void reduce512(k1n *r, const uint64_t (&w)[8]) {
  uint64_t t1[7]; // below 2^386
  fold(t1, w);
  uint64_t t2[5]; // below 2^260
  fold(t2, t1);
  uint64_t t3[5]; // below 2^256 + 2^133
  fold(t3, t2);
  uint64_t t4[4]; // below 2^256: a carry out of t3 leaves a small low part to add c to
  fold(t4, t3);
  select_sub_order(r, t4, at_least_order(t4));
}

uint64_t load_be64(const unsigned char *p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++) v = (v << 8) | p[i];
  return v;
}

void store_be64(unsigned char *p, uint64_t v) {
  for (int i = 7; i >= 0; i--) {
    p[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

} // namespace

const k1n K1N_ORDER = {
    {0xBFD25E8CD0364141ULL, 0xBAAEDCE6AF48A03BULL, 0xFFFFFFFFFFFFFFFEULL, 0xFFFFFFFFFFFFFFFFULL}};
const k1n K1N_HALF_ORDER = {
    {0xDFE92F46681B20A0ULL, 0x5D576E7357A4501DULL, 0xFFFFFFFFFFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL}};

int k1n_from_b32(k1n *r, const unsigned char b[K1N_BYTES]) {
  uint64_t a[4];
  for (int i = 0; i < 4; i++) a[i] = load_be64(b + 8 * (3 - i));
  uint64_t over = at_least_order(a);
  select_sub_order(r, a, over);
  return static_cast<int>(over ^ 1);
}

void k1n_from_b64(k1n *r, const unsigned char b[2 * K1N_BYTES]) {
  uint64_t w[8];
  for (int i = 0; i < 8; i++) w[i] = load_be64(b + 8 * (7 - i));
  reduce512(r, w);
}

void k1n_to_b32(unsigned char b[K1N_BYTES], const k1n *a) {
  for (int i = 0; i < 4; i++) store_be64(b + 8 * (3 - i), a->d[i]);
}

void k1n_set_zero(k1n *r) {
  for (uint64_t &d : r->d) d = 0;
}

int k1n_is_zero(const k1n *a) {
  uint64_t acc = a->d[0] | a->d[1] | a->d[2] | a->d[3];
  return static_cast<int>(((acc | (0 - acc)) >> 63) ^ 1);
}

int k1n_eq(const k1n *a, const k1n *b) {
  uint64_t acc = 0;
  for (int i = 0; i < 4; i++) acc |= a->d[i] ^ b->d[i];
  return static_cast<int>(((acc | (0 - acc)) >> 63) ^ 1);
}

void k1n_add(k1n *r, const k1n *a, const k1n *b) {
  uint64_t s[4];
  u128 carry = 0;
  for (int i = 0; i < 4; i++) {
    u128 t = static_cast<u128>(a->d[i]) + b->d[i] + carry;
    s[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  // The sum is below 2n: subtract n once when it carried out or is at least n.
  uint64_t take = static_cast<uint64_t>(carry) | at_least_order(s);
  select_sub_order(r, s, take);
}

void k1n_mul(k1n *r, const k1n *a, const k1n *b) {
  uint64_t w[8] = {0};
  for (int i = 0; i < 4; i++) {
    u128 carry = 0;
    for (int j = 0; j < 4; j++) {
      u128 t = static_cast<u128>(a->d[i]) * b->d[j] + w[i + j] + carry;
      w[i + j] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    w[i + 4] = static_cast<uint64_t>(carry);
  }
  reduce512(r, w);
}

void k1n_inv(k1n *r, const k1n *a) {
  // a^(n-2) with a fixed 4-bit window; the exponent is public, so its digits may steer
  // the table index.
  k1n table[16];
  k1n_set_zero(&table[0]);
  table[0].d[0] = 1;
  table[1] = *a;
  for (int i = 2; i < 16; i++) k1n_mul(&table[i], &table[i - 1], a);

  k1n e = K1N_ORDER;
  e.d[0] -= 2; // n is odd and its low limb far above 2: no borrow
  k1n acc = table[0];
  for (int limb = 3; limb >= 0; limb--) {
    for (int shift = 60; shift >= 0; shift -= 4) {
      for (int s = 0; s < 4; s++) k1n_mul(&acc, &acc, &acc);
      k1n_mul(&acc, &acc, &table[(e.d[limb] >> shift) & 15]);
    }
  }
  *r = acc;
  for (k1n &t : table) k1n_clear(&t);
  k1n_clear(&acc);
}

void k1n_clear(k1n *a) {
  volatile uint64_t *p = a->d;
  for (int i = 0; i < 4; i++) p[i] = 0;
}

int k1n_b32_below_order(const unsigned char b[K1N_BYTES]) {
  uint64_t a[4];
  for (int i = 0; i < 4; i++) a[i] = load_be64(b + 8 * (3 - i));
  return static_cast<int>(at_least_order(a) ^ 1);
}
