// The quadratic extension GF(p²) = GF(p)[i] / (i² + 1), the coordinate field of G2.
#pragma once

#include "crypto/bls12_381/fp.h"

constexpr size_t FP2_BYTES = 2 * FP_BYTES;

// c0 + c1·i; c0 is the real part, c1 the imaginary part. Outputs may alias inputs.
struct fp2_t {
  fp_t c0, c1;
};

// The functions are constant time unless named _vartime.

inline constexpr fp2_t FP2_0 = {FP_0, FP_0};
inline constexpr fp2_t FP2_1 = {FP_1, FP_0};

// Decodes / encodes the real part then the imaginary part, 48 big-endian bytes each.
// fp2_from_bytes_reduce accepts any values and reduces them modulo p.
void fp2_from_bytes_reduce(fp2_t *r, const uint8_t in[FP2_BYTES]);
void fp2_to_bytes(uint8_t out[FP2_BYTES], const fp2_t *a);

// Inline below: fp2_add, fp2_sub, fp2_neg, fp2_dbl, fp2_half (r = a / 2), fp2_conj (the
// conjugate c0 - c1·i, which is also a^p), fp2_mul_xi (r = a·(1 + i), the non-residue of the
// tower above), fp2_is_zero, fp2_eq, fp2_cmov (r = flag ? a : r, for flag 0 or 1) and
// fp2_cneg (r = flag ? -a : a).

// r = a·b. The coefficients of a and b may also be unreduced values below 2p (fp2_add_nr).
void fp2_mul(fp2_t *r, const fp2_t *a, const fp2_t *b);
void fp2_sqr(fp2_t *r, const fp2_t *a);
// r = a·b for b in the base field.
void fp2_mul_fp(fp2_t *r, const fp2_t *a, const fp_t *b);
// r = a^-1; the inverse of zero is zero.
void fp2_inv(fp2_t *r, const fp2_t *a);

// Square root with the reference library's rule, which fixes which of the two roots is
// returned: for u = a + b·i, with n = a² + b² and w = √n, take t = (a + w)/2, or
// t = (a - w)/2 when the first is not a non-zero square; the root is √t + (b / 2√t)·i.
// Returns true and sets r when this procedure finds a root (zero has root zero); returns
// false otherwise, including for non-zero real non-squares (b = 0), which do have a root in
// GF(p²) that this rule misses. Not constant time (used on public coordinates only).
bool fp2_sqrt_vartime(fp2_t *r, const fp2_t *u);

// ---- Inline definitions of the linear operations.

inline void fp2_add(fp2_t *r, const fp2_t *a, const fp2_t *b) {
  fp_add(&r->c0, &a->c0, &b->c0);
  fp_add(&r->c1, &a->c1, &b->c1);
}

// r = a + b without the final subtraction (coefficients below 2p for inputs below p): only for
// sums that feed fp2_mul, nothing else may see them.
inline void fp2_add_nr(fp2_t *r, const fp2_t *a, const fp2_t *b) {
  fp_add_nr(&r->c0, &a->c0, &b->c0);
  fp_add_nr(&r->c1, &a->c1, &b->c1);
}

inline void fp2_sub(fp2_t *r, const fp2_t *a, const fp2_t *b) {
  fp_sub(&r->c0, &a->c0, &b->c0);
  fp_sub(&r->c1, &a->c1, &b->c1);
}

inline void fp2_neg(fp2_t *r, const fp2_t *a) {
  fp_neg(&r->c0, &a->c0);
  fp_neg(&r->c1, &a->c1);
}

inline void fp2_dbl(fp2_t *r, const fp2_t *a) {
  fp_dbl(&r->c0, &a->c0);
  fp_dbl(&r->c1, &a->c1);
}

inline void fp2_half(fp2_t *r, const fp2_t *a) {
  fp_half(&r->c0, &a->c0);
  fp_half(&r->c1, &a->c1);
}

inline void fp2_conj(fp2_t *r, const fp2_t *a) {
  r->c0 = a->c0;
  fp_neg(&r->c1, &a->c1);
}

inline void fp2_mul_xi(fp2_t *r, const fp2_t *a) {
  // (a0 + a1 i)(1 + i) = (a0 - a1) + (a0 + a1) i
  fp_t t;
  fp_sub(&t, &a->c0, &a->c1);
  fp_add(&r->c1, &a->c0, &a->c1);
  r->c0 = t;
}

inline bool fp2_is_zero(const fp2_t *a) {
  return fp_is_zero(&a->c0) & fp_is_zero(&a->c1);
}

inline bool fp2_eq(const fp2_t *a, const fp2_t *b) {
  return fp_eq(&a->c0, &b->c0) & fp_eq(&a->c1, &b->c1);
}

inline void fp2_cmov(fp2_t *r, const fp2_t *a, uint64_t flag) {
  fp_cmov(&r->c0, &a->c0, flag);
  fp_cmov(&r->c1, &a->c1, flag);
}

inline void fp2_cneg(fp2_t *r, const fp2_t *a, uint64_t flag) {
  fp_cneg(&r->c0, &a->c0, flag);
  fp_cneg(&r->c1, &a->c1, flag);
}
