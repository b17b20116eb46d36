// Jacobian coordinates for the variable-time multiplications (by the fixed |x| for subgroup
// checks and cofactor clearing, by public scalars): (X : Y : Z) stands for (X/Z², Y/Z³). Doubling
// costs 2 products and 5 squares instead of the complete projective formula's 6 and 2; the
// addition is not complete, so it branches on its special cases (fine for public points
// only). Shared by G1 and G2 through a field description F of fields.h. The doubling has no
// branch; the other functions branch on their inputs and carry the _vartime suffix.
#pragma once

#include <cstdint>

#include "crypto/bls12_381/scalar.h"

namespace jacobian {

template <typename F>
struct point {
  typename F::elem x, y, z;
};

// r = 2a (dbl-2009-l for a = 0). The curves have no point of order two, so Y = 0 only at
// infinity, where Z stays 0.
template <typename F>
void dbl(point<F> *r, const point<F> *a) {
  typename F::elem A, B, C, D, E, G, t;
  F::sqr(&A, &a->x);
  F::sqr(&B, &a->y);
  F::sqr(&C, &B);
  F::add(&D, &a->x, &B);
  F::sqr(&D, &D);
  F::sub(&D, &D, &A);
  F::sub(&D, &D, &C);
  F::dbl(&D, &D);
  F::dbl(&E, &A);
  F::add(&E, &E, &A);
  F::sqr(&G, &E);
  // Z3 = 2YZ first: r may alias a
  F::mul(&t, &a->y, &a->z);
  F::dbl(&r->z, &t);
  F::sub(&r->x, &G, &D);
  F::sub(&r->x, &r->x, &D);
  F::sub(&t, &D, &r->x);
  F::mul(&t, &E, &t);
  F::dbl(&C, &C);
  F::dbl(&C, &C);
  F::dbl(&C, &C);
  F::sub(&r->y, &t, &C);
}

// r = a + b (add-2007-bl), with the cases of infinity, equal and opposite points.
template <typename F>
void add_vartime(point<F> *r, const point<F> *a, const point<F> *b) {
  if (F::is_zero(&a->z)) {
    *r = *b;
    return;
  }
  if (F::is_zero(&b->z)) {
    *r = *a;
    return;
  }
  typename F::elem z1z1, z2z2, u1, u2, s1, s2, h, i, j, rr, v, t;
  F::sqr(&z1z1, &a->z);
  F::sqr(&z2z2, &b->z);
  F::mul(&u1, &a->x, &z2z2);
  F::mul(&u2, &b->x, &z1z1);
  F::mul(&s1, &a->y, &b->z);
  F::mul(&s1, &s1, &z2z2);
  F::mul(&s2, &b->y, &a->z);
  F::mul(&s2, &s2, &z1z1);
  F::sub(&h, &u2, &u1);
  F::sub(&rr, &s2, &s1);
  if (F::is_zero(&h)) {
    if (F::is_zero(&rr)) {
      dbl(r, a);
    } else {
      r->x = F::ONE;
      r->y = F::ONE;
      r->z = F::ZERO;
    }
    return;
  }
  F::dbl(&rr, &rr);
  F::dbl(&i, &h);
  F::sqr(&i, &i);
  F::mul(&j, &h, &i);
  F::mul(&v, &u1, &i);
  // Z3 = ((Z1 + Z2)² - Z1Z1 - Z2Z2)·H
  F::add(&t, &a->z, &b->z);
  F::sqr(&t, &t);
  F::sub(&t, &t, &z1z1);
  F::sub(&t, &t, &z2z2);
  F::mul(&r->z, &t, &h);
  F::sqr(&r->x, &rr);
  F::sub(&r->x, &r->x, &j);
  F::sub(&r->x, &r->x, &v);
  F::sub(&r->x, &r->x, &v);
  F::sub(&t, &v, &r->x);
  F::mul(&t, &rr, &t);
  F::mul(&s1, &s1, &j);
  F::dbl(&s1, &s1);
  F::sub(&r->y, &t, &s1);
}

// Conversions from and to homogeneous projective coordinates (x, y = X/Z, Y/Z):
// (X : Y : Z) projective is (XZ : YZ² : Z) Jacobian, and (X : Y : Z) Jacobian is
// (XZ : Y : Z³) projective. Infinity comes out as (0 : 1 : 0) projective.
template <typename F, typename P>
void from_proj(point<F> *r, const P *a) {
  typename F::elem z2;
  F::sqr(&z2, &a->z);
  F::mul(&r->y, &z2, &a->y);
  F::mul(&r->x, &a->x, &a->z);
  r->z = a->z;
}

template <typename F, typename P>
void to_proj_vartime(P *r, const point<F> *a) {
  if (F::is_zero(&a->z)) {
    r->x = F::ZERO;
    r->y = F::ONE;
    r->z = F::ZERO;
    return;
  }
  typename F::elem z2;
  F::sqr(&z2, &a->z);
  F::mul(&r->z, &z2, &a->z);
  F::mul(&r->x, &a->x, &a->z);
  r->y = a->y;
}

// r = |x|·a for homogeneous projective a and r, by the bit pattern of |x|.
template <typename F, typename P>
void mul_x_abs_vartime(P *r, const P *a) {
  point<F> q, acc;
  from_proj(&q, a);
  // the leading one of |x| is the starting value
  acc = q;
  for (int i = SCALAR_X_ABS_TOP_BIT - 1; i >= 0; i--) {
    dbl(&acc, &acc);
    if ((SCALAR_X_ABS >> i) & 1) add_vartime(&acc, &acc, &q);
  }
  to_proj_vartime(r, &acc);
}

// r = sum of k_b·base_b (nb <= 4 projective bases) from width-5 NAF digits (odd in [-15, 15]
// or zero, least significant first, len[b] of them), interleaved.
template <typename F, typename P>
void mul_wnaf_vartime(P *r, const P *bases, const int8_t *const *digits, const size_t *len,
                      size_t nb) {
  point<F> odd[4][8], acc, t;
  size_t maxlen = 0;
  for (size_t b = 0; b < nb; b++) {
    if (len[b] > maxlen) maxlen = len[b];
    point<F> twice;
    from_proj(&odd[b][0], &bases[b]);
    dbl(&twice, &odd[b][0]);
    for (int j = 1; j < 8; j++) add_vartime(&odd[b][j], &odd[b][j - 1], &twice);
  }
  acc.x = F::ONE;
  acc.y = F::ONE;
  acc.z = F::ZERO;
  for (size_t i = maxlen; i-- > 0;) {
    dbl(&acc, &acc);
    for (size_t b = 0; b < nb; b++) {
      if (i >= len[b] || digits[b][i] == 0) continue;
      int d = digits[b][i];
      t = odd[b][(d > 0 ? d : -d) / 2];
      if (d < 0) F::neg(&t.y, &t.y);
      add_vartime(&acc, &acc, &t);
    }
  }
  to_proj_vartime(r, &acc);
}

} // namespace jacobian
