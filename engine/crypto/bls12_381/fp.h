// The base field of BLS12-381: integers modulo the 381-bit prime p, in Montgomery form.
// Every other layer (fp2, fp6, fp12, g1, g2, pairing) is built on these functions.
#pragma once

#include <cstddef>
#include <cstdint>

// p =
// 0x1a0111ea397fe69a4b1ba7b6434bacd764774b84f38512bf6730d2a0f6b0f6241eabfffeb153ffffb9feffffffffaaab
constexpr size_t FP_LIMBS = 6;
constexpr size_t FP_BYTES = 48;

// An element a of GF(p), stored as a·2^384 mod p in six little-endian 64-bit limbs.
// Invariant: the stored value is fully reduced (below p), so equal elements have equal limbs.
// Every function below accepts outputs that alias inputs.
struct fp_t {
  uint64_t l[FP_LIMBS];
};

// Unless stated otherwise the functions are constant time: no branch or memory index depends
// on the values of the elements.

// The prime p as a plain (non-Montgomery) six-limb integer.
inline constexpr uint64_t FP_P[FP_LIMBS] = {0xb9feffffffffaaabULL, 0x1eabfffeb153ffffULL,
                                            0x6730d2a0f6b0f624ULL, 0x64774b84f38512bfULL,
                                            0x4b1ba7b6434bacd7ULL, 0x1a0111ea397fe69aULL};

// A field constant written as a big-endian hex text of a value below p, converted to
// Montgomery form at compile time: fp_hex("1a01...").
consteval fp_t fp_hex(const char *s) {
  uint64_t a[FP_LIMBS] = {0, 0, 0, 0, 0, 0};
  for (; *s; s++) {
    char c = *s;
    uint64_t d = c >= '0' && c <= '9' ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
    for (size_t i = FP_LIMBS - 1; i > 0; i--) a[i] = (a[i] << 4) | (a[i - 1] >> 60);
    a[0] = (a[0] << 4) | d;
  }
  // times 2^384 mod p, one doubling at a time
  for (int k = 0; k < 384; k++) {
    for (size_t i = FP_LIMBS - 1; i > 0; i--) a[i] = (a[i] << 1) | (a[i - 1] >> 63);
    a[0] <<= 1;
    bool ge = true;
    for (size_t i = FP_LIMBS; i-- > 0;) {
      if (a[i] != FP_P[i]) {
        ge = a[i] > FP_P[i];
        break;
      }
    }
    if (ge) {
      uint64_t borrow = 0;
      for (size_t i = 0; i < FP_LIMBS; i++) {
        uint64_t d = a[i] - FP_P[i] - borrow;
        borrow = (a[i] < FP_P[i]) || (a[i] == FP_P[i] && borrow);
        a[i] = d;
      }
    }
  }
  return fp_t{{a[0], a[1], a[2], a[3], a[4], a[5]}};
}

inline constexpr fp_t FP_0 = {{0, 0, 0, 0, 0, 0}};
inline constexpr fp_t FP_1 = fp_hex("1");

// Sets r to the small integer v.
void fp_set_u64(fp_t *r, uint64_t v);

// Decodes 48 big-endian bytes.
// fp_from_bytes: returns true and sets r when the value is below p; returns false (r set to
//   zero) for a non-canonical value.
// fp_from_bytes_reduce: accepts any 48-byte value and sets r to it reduced modulo p (the
//   reference decoders accept x + p for x). Never fails.
bool fp_from_bytes(fp_t *r, const uint8_t in[FP_BYTES]);
void fp_from_bytes_reduce(fp_t *r, const uint8_t in[FP_BYTES]);
// Writes the canonical value of a (in [0, p)) as 48 big-endian bytes.
void fp_to_bytes(uint8_t out[FP_BYTES], const fp_t *a);
// Sets r from / writes a as a plain little-endian six-limb integer below 2^384 (reduced
// modulo p on the way in; canonical on the way out).
void fp_from_limbs(fp_t *r, const uint64_t in[FP_LIMBS]);
void fp_to_limbs(uint64_t out[FP_LIMBS], const fp_t *a);

// r = a + b, a - b, -a, 2a, 3a, 4a, 8a (mod p).
void fp_add(fp_t *r, const fp_t *a, const fp_t *b);
void fp_sub(fp_t *r, const fp_t *a, const fp_t *b);
void fp_neg(fp_t *r, const fp_t *a);
void fp_dbl(fp_t *r, const fp_t *a);
void fp_mul3(fp_t *r, const fp_t *a);
void fp_mul4(fp_t *r, const fp_t *a);
void fp_mul8(fp_t *r, const fp_t *a);
// r = a / 2 (mod p).
void fp_half(fp_t *r, const fp_t *a);
// r = a·b, a² (mod p).
void fp_mul(fp_t *r, const fp_t *a, const fp_t *b);
void fp_sqr(fp_t *r, const fp_t *a);

// Double-width products for lazy reduction (fp2 and above): an fp_wide_t holds an integer
// below 2^768. fp_mul_wide sets r to the plain product of the Montgomery representations of a
// and b (each below 2^383, so unreduced sums of two elements are allowed); fp_redc sets r to
// t·2^-384 mod p, fully reduced, for any t below p·2^384.
struct fp_wide_t {
  uint64_t l[2 * FP_LIMBS];
};
void fp_mul_wide(fp_wide_t *r, const uint64_t a[FP_LIMBS], const uint64_t b[FP_LIMBS]);
void fp_redc(fp_t *r, const fp_wide_t *t);
// Plain sum and difference of wide values: r = a + b (no overflow for the bounds used),
// r = a - b + p², which stays non-negative when b <= p².
void fp_wide_add(fp_wide_t *r, const fp_wide_t *a, const fp_wide_t *b);
void fp_wide_sub(fp_wide_t *r, const fp_wide_t *a, const fp_wide_t *b);
// Plain (unreduced) sum of two elements, below 2p: an input for fp_mul_wide.
void fp_add_nr(uint64_t r[FP_LIMBS], const fp_t *a, const fp_t *b);

// r = a^-1 (mod p), by exponentiation to p - 2; the inverse of zero is zero.
void fp_inv(fp_t *r, const fp_t *a);
// r = a^e (mod p) for a public exponent e of nlimbs little-endian limbs. Constant time in a;
// the running time depends only on nlimbs.
void fp_pow(fp_t *r, const fp_t *a, const uint64_t *e, size_t nlimbs);
// Square root for p = 3 mod 4: r = a^((p+1)/4). Returns true when a is a square (zero
// included) and r² = a; returns false otherwise (r is then a root of -a).
bool fp_sqrt(fp_t *r, const fp_t *a);
// The Legendre symbol (a/p): 1 for a non-zero square, -1 for a non-square, 0 for zero.
int fp_legendre(const fp_t *a);

// Predicates on the canonical value; constant time.
bool fp_is_zero(const fp_t *a);
bool fp_is_one(const fp_t *a);
bool fp_eq(const fp_t *a, const fp_t *b);
// True when the canonical value of a (in [0, p)) is odd.
bool fp_is_odd(const fp_t *a);

// Constant-time selection: r = flag ? a : r, for flag 0 or 1.
void fp_cmov(fp_t *r, const fp_t *a, uint64_t flag);
// Constant-time conditional negation: r = flag ? -a : a.
void fp_cneg(fp_t *r, const fp_t *a, uint64_t flag);
