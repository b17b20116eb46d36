// Jacobian coordinates for the variable-time multiplications by the fixed |x| (subgroup checks
// and cofactor clearing, on public points): (X : Y : Z) stands for (X/Z², Y/Z³). Doubling
// costs 2 products and 5 squares instead of the complete projective formula's 6 and 2; the
// addition is not complete, so it branches on its special cases (fine for public points
// only). Shared by g1.cpp and g2.cpp through a field description F with the types and
// functions of GF(p) or GF(p²):
//   using elem; static mul, sqr, add, sub, dbl (r, a[, b]); is_zero, eq; ZERO, ONE.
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
void add(point<F> *r, const point<F> *a, const point<F> *b) {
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

// r = |x|·a for homogeneous projective a and r (x, y = X/Z, Y/Z), by the bit pattern of |x|.
// Infinity comes out as (0 : 1 : 0).
template <typename F, typename P>
void mul_x_abs(P *r, const P *a) {
  if (F::is_zero(&a->z)) {
    r->x = F::ZERO;
    r->y = F::ONE;
    r->z = F::ZERO;
    return;
  }
  // (X : Y : Z) projective is (XZ : YZ² : Z) in Jacobian coordinates
  point<F> q, acc;
  F::sqr(&q.y, &a->z);
  F::mul(&q.y, &q.y, &a->y);
  F::mul(&q.x, &a->x, &a->z);
  q.z = a->z;
  acc = q;
  for (int i = 62; i >= 0; i--) {
    dbl(&acc, &acc);
    if ((SCALAR_X_ABS >> i) & 1) add(&acc, &acc, &q);
  }
  if (F::is_zero(&acc.z)) {
    r->x = F::ZERO;
    r->y = F::ONE;
    r->z = F::ZERO;
    return;
  }
  // and back: (X : Y : Z) Jacobian is (XZ : Y : Z³)
  typename F::elem z2;
  F::sqr(&z2, &acc.z);
  F::mul(&r->z, &z2, &acc.z);
  F::mul(&r->x, &acc.x, &acc.z);
  r->y = acc.y;
}

} // namespace jacobian
