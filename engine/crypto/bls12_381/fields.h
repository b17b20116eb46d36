// GF(p) and GF(p²) as field descriptions for the code written once for G1 and G2
// (projective.h, jacobian.h, point_mul.h), and the batch inversion over either field.
// A description F gives: using elem; static mul, sqr, add, add_nr, sub, dbl, neg (r, a[, b]);
// inv; is_zero, eq; cmov, cneg (r, a, flag); ZERO, ONE. All of them are constant time.
#pragma once

#include <cstddef>

#include "crypto/bls12_381/fp2.h"

struct fp_field {
  using elem = fp_t;
  static void mul(fp_t *r, const fp_t *a, const fp_t *b) { fp_mul(r, a, b); }
  static void sqr(fp_t *r, const fp_t *a) { fp_sqr(r, a); }
  static void add(fp_t *r, const fp_t *a, const fp_t *b) { fp_add(r, a, b); }
  static void add_nr(fp_t *r, const fp_t *a, const fp_t *b) { fp_add_nr(r, a, b); }
  static void sub(fp_t *r, const fp_t *a, const fp_t *b) { fp_sub(r, a, b); }
  static void dbl(fp_t *r, const fp_t *a) { fp_dbl(r, a); }
  static void neg(fp_t *r, const fp_t *a) { fp_neg(r, a); }
  static void inv(fp_t *r, const fp_t *a) { fp_inv(r, a); }
  static bool is_zero(const fp_t *a) { return fp_is_zero(a); }
  static bool eq(const fp_t *a, const fp_t *b) { return fp_eq(a, b); }
  static void cmov(fp_t *r, const fp_t *a, uint64_t flag) { fp_cmov(r, a, flag); }
  static void cneg(fp_t *r, const fp_t *a, uint64_t flag) { fp_cneg(r, a, flag); }
  static constexpr fp_t ZERO = FP_0;
  static constexpr fp_t ONE = FP_1;
};

struct fp2_field {
  using elem = fp2_t;
  static void mul(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_mul(r, a, b); }
  static void sqr(fp2_t *r, const fp2_t *a) { fp2_sqr(r, a); }
  static void add(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_add(r, a, b); }
  static void add_nr(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_add_nr(r, a, b); }
  static void sub(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_sub(r, a, b); }
  static void dbl(fp2_t *r, const fp2_t *a) { fp2_dbl(r, a); }
  static void neg(fp2_t *r, const fp2_t *a) { fp2_neg(r, a); }
  static void inv(fp2_t *r, const fp2_t *a) { fp2_inv(r, a); }
  static bool is_zero(const fp2_t *a) { return fp2_is_zero(a); }
  static bool eq(const fp2_t *a, const fp2_t *b) { return fp2_eq(a, b); }
  static void cmov(fp2_t *r, const fp2_t *a, uint64_t flag) { fp2_cmov(r, a, flag); }
  static void cneg(fp2_t *r, const fp2_t *a, uint64_t flag) { fp2_cneg(r, a, flag); }
  static constexpr fp2_t ZERO = FP2_0;
  static constexpr fp2_t ONE = FP2_1;
};

// out[i] = 1/in[i] for n >= 1 non-zero elements with one inversion (Montgomery's trick:
// prefix products up, one inversion, back down the prefixes). out holds the prefixes on the
// way, so it must not alias in. A zero element makes every output zero. Constant time in the
// values (n is public).
template <typename F>
void batch_inv(typename F::elem *out, const typename F::elem *in, size_t n) {
  typename F::elem acc;
  out[0] = in[0];
  for (size_t i = 1; i < n; i++) F::mul(&out[i], &out[i - 1], &in[i]);
  F::inv(&acc, &out[n - 1]);
  for (size_t i = n; i-- > 1;) {
    F::mul(&out[i], &acc, &out[i - 1]);
    F::mul(&acc, &acc, &in[i]);
  }
  out[0] = acc;
}
