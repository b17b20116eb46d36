// The cubic extension GF(p⁶) = GF(p²)[v] / (v³ - (1 + i)), the middle of the pairing tower.
#pragma once

#include "crypto/bls12_381/fp2.h"

// c0 + c1·v + c2·v². Outputs may alias inputs. All functions are constant time.
struct fp6_t {
  fp2_t c0, c1, c2;
};

inline constexpr fp6_t FP6_0 = {FP2_0, FP2_0, FP2_0};
inline constexpr fp6_t FP6_1 = {FP2_1, FP2_0, FP2_0};

void fp6_add(fp6_t *r, const fp6_t *a, const fp6_t *b);
void fp6_sub(fp6_t *r, const fp6_t *a, const fp6_t *b);
void fp6_neg(fp6_t *r, const fp6_t *a);
void fp6_mul(fp6_t *r, const fp6_t *a, const fp6_t *b);
void fp6_sqr(fp6_t *r, const fp6_t *a);
// r = a·v (multiplication by the generator of the extension).
void fp6_mul_v(fp6_t *r, const fp6_t *a);
// r = a·(b0 + b1·v) and r = a·(b1·v): the sparse products of the Miller loop's lines.
void fp6_mul_01(fp6_t *r, const fp6_t *a, const fp2_t *b0, const fp2_t *b1);
void fp6_mul_1(fp6_t *r, const fp6_t *a, const fp2_t *b1);
// r = a^-1; the inverse of zero is zero.
void fp6_inv(fp6_t *r, const fp6_t *a);
bool fp6_is_zero(const fp6_t *a);
bool fp6_eq(const fp6_t *a, const fp6_t *b);
// r = flag ? a : r, for flag 0 or 1.
void fp6_cmov(fp6_t *r, const fp6_t *a, uint64_t flag);
