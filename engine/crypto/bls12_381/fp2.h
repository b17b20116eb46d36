// The quadratic extension GF(p²) = GF(p)[i] / (i² + 1), the coordinate field of G2.
#pragma once

#include "crypto/bls12_381/fp.h"

constexpr size_t FP2_BYTES = 2 * FP_BYTES;

// c0 + c1·i; c0 is the real part, c1 the imaginary part. Outputs may alias inputs.
struct fp2_t {
  fp_t c0, c1;
};

// Unless stated otherwise the functions are constant time.

inline constexpr fp2_t FP2_0 = {FP_0, FP_0};
inline constexpr fp2_t FP2_1 = {FP_1, FP_0};

// Decodes / encodes the real part then the imaginary part, 48 big-endian bytes each.
// fp2_from_bytes_reduce accepts any values and reduces them modulo p.
void fp2_from_bytes_reduce(fp2_t *r, const uint8_t in[FP2_BYTES]);
void fp2_to_bytes(uint8_t out[FP2_BYTES], const fp2_t *a);

void fp2_add(fp2_t *r, const fp2_t *a, const fp2_t *b);
void fp2_sub(fp2_t *r, const fp2_t *a, const fp2_t *b);
void fp2_neg(fp2_t *r, const fp2_t *a);
void fp2_dbl(fp2_t *r, const fp2_t *a);
// r = a / 2.
void fp2_half(fp2_t *r, const fp2_t *a);
// r = conjugate of a (c0 - c1·i), which is also a^p.
void fp2_conj(fp2_t *r, const fp2_t *a);
void fp2_mul(fp2_t *r, const fp2_t *a, const fp2_t *b);
void fp2_sqr(fp2_t *r, const fp2_t *a);
// r = a·b for b in the base field.
void fp2_mul_fp(fp2_t *r, const fp2_t *a, const fp_t *b);
// r = a·(1 + i), the non-residue of the tower above.
void fp2_mul_xi(fp2_t *r, const fp2_t *a);
// r = a^-1; the inverse of zero is zero.
void fp2_inv(fp2_t *r, const fp2_t *a);

bool fp2_is_zero(const fp2_t *a);
bool fp2_eq(const fp2_t *a, const fp2_t *b);
// r = flag ? a : r, for flag 0 or 1.
void fp2_cmov(fp2_t *r, const fp2_t *a, uint64_t flag);
// r = flag ? -a : a.
void fp2_cneg(fp2_t *r, const fp2_t *a, uint64_t flag);

// Square root with the reference library's rule, which fixes which of the two roots is
// returned: for u = a + b·i, with n = a² + b² and w = √n, take t = (a + w)/2, or
// t = (a - w)/2 when the first is not a non-zero square; the root is √t + (b / 2√t)·i.
// Returns true and sets r when this procedure finds a root (zero has root zero); returns
// false otherwise, including for non-zero real non-squares (b = 0), which do have a root in
// GF(p²) that this rule misses. Not constant time (used on public coordinates only).
bool fp2_sqrt(fp2_t *r, const fp2_t *u);
