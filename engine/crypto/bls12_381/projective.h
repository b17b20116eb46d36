// The group law of y² = x³ + b in homogeneous projective coordinates, written once for G1 and
// G2: complete formulas (Renes-Costello-Batina, a = 0), valid for every pair of curve points,
// infinity and doubling included, with no branch. A group description G extends its field
// description (fields.h) with
//   using point (x, y, z of the field's elem); static mul_b (r = b·a), mul_b3 (r = 3b·a).
// All functions are constant time; outputs may alias inputs.
#pragma once

#include <cstdint>

namespace projective {

template <typename G>
void set_infinity(typename G::point *r) {
  r->x = G::ZERO;
  r->y = G::ONE;
  r->z = G::ZERO;
}

template <typename G>
bool is_infinity(const typename G::point *a) {
  return G::is_zero(&a->z);
}

// r = flag ? a : r, for flag 0 or 1
template <typename G>
void cmov(typename G::point *r, const typename G::point *a, uint64_t flag) {
  G::cmov(&r->x, &a->x, flag);
  G::cmov(&r->y, &a->y, flag);
  G::cmov(&r->z, &a->z, flag);
}

// r = p + q (algorithm 7 of the complete-formula paper)
template <typename G>
void add(typename G::point *r, const typename G::point *p, const typename G::point *q) {
  typename G::elem t0, t1, t2, t3, t4, x3, y3, z3;
  G::mul(&t0, &p->x, &q->x);
  G::mul(&t1, &p->y, &q->y);
  G::mul(&t2, &p->z, &q->z);
  // sums that only feed products stay unreduced
  G::add_nr(&t3, &p->x, &p->y);
  G::add_nr(&t4, &q->x, &q->y);
  G::mul(&t3, &t3, &t4);
  G::add(&t4, &t0, &t1);
  G::sub(&t3, &t3, &t4);
  G::add_nr(&t4, &p->y, &p->z);
  G::add_nr(&x3, &q->y, &q->z);
  G::mul(&t4, &t4, &x3);
  G::add(&x3, &t1, &t2);
  G::sub(&t4, &t4, &x3);
  G::add_nr(&x3, &p->x, &p->z);
  G::add_nr(&y3, &q->x, &q->z);
  G::mul(&x3, &x3, &y3);
  G::add(&y3, &t0, &t2);
  G::sub(&y3, &x3, &y3);
  G::add(&x3, &t0, &t0);
  G::add(&t0, &x3, &t0);
  G::mul_b3(&t2, &t2);
  G::add(&z3, &t1, &t2);
  G::sub(&t1, &t1, &t2);
  G::mul_b3(&y3, &y3);
  G::mul(&x3, &t4, &y3);
  G::mul(&t2, &t3, &t1);
  G::sub(&x3, &t2, &x3);
  G::mul(&y3, &y3, &t0);
  G::mul(&t1, &t1, &z3);
  G::add(&y3, &t1, &y3);
  G::mul(&t0, &t0, &t3);
  G::mul(&z3, &z3, &t4);
  G::add(&z3, &z3, &t0);
  r->x = x3;
  r->y = y3;
  r->z = z3;
}

// r = 2p (algorithm 9)
template <typename G>
void dbl(typename G::point *r, const typename G::point *p) {
  typename G::elem t0, t1, t2, x3, y3, z3;
  G::sqr(&t0, &p->y);
  G::add(&z3, &t0, &t0);
  G::add(&z3, &z3, &z3);
  G::add(&z3, &z3, &z3);
  G::mul(&t1, &p->y, &p->z);
  G::sqr(&t2, &p->z);
  G::mul_b3(&t2, &t2);
  G::mul(&x3, &t2, &z3);
  G::add(&y3, &t0, &t2);
  G::mul(&z3, &t1, &z3);
  G::add(&t1, &t2, &t2);
  G::add(&t2, &t1, &t2);
  G::sub(&t0, &t0, &t2);
  G::mul(&y3, &t0, &y3);
  G::add(&y3, &x3, &y3);
  G::mul(&t1, &p->x, &p->y);
  G::mul(&x3, &t0, &t1);
  G::add(&x3, &x3, &x3);
  r->x = x3;
  r->y = y3;
  r->z = z3;
}

template <typename G>
void neg(typename G::point *r, const typename G::point *a) {
  r->x = a->x;
  G::neg(&r->y, &a->y);
  r->z = a->z;
}

template <typename G>
void sub(typename G::point *r, const typename G::point *a, const typename G::point *b) {
  typename G::point n;
  neg<G>(&n, b);
  add<G>(r, a, &n);
}

// True when a and b stand for the same point.
template <typename G>
bool eq(const typename G::point *a, const typename G::point *b) {
  typename G::elem l, r;
  G::mul(&l, &a->x, &b->z);
  G::mul(&r, &b->x, &a->z);
  bool ex = G::eq(&l, &r);
  G::mul(&l, &a->y, &b->z);
  G::mul(&r, &b->y, &a->z);
  bool ey = G::eq(&l, &r);
  // two representations of infinity have zero cross products everywhere
  bool ia = is_infinity<G>(a), ib = is_infinity<G>(b);
  return (ex & ey & (ia == ib)) != 0;
}

// r = a with Z = 1, or (0 : 1 : 0) for infinity (one inversion)
template <typename G>
void affine(typename G::point *r, const typename G::point *a) {
  uint64_t inf = is_infinity<G>(a);
  typename G::elem zi;
  G::inv(&zi, &a->z);
  G::mul(&r->x, &a->x, &zi);
  G::mul(&r->y, &a->y, &zi);
  r->z = G::ONE;
  typename G::point i;
  set_infinity<G>(&i);
  cmov<G>(r, &i, inf);
}

// True when Y²Z = X³ + bZ³, and infinity only as (0 : Y : 0) with Y non-zero.
template <typename G>
bool is_on_curve(const typename G::point *a) {
  typename G::elem l, r, t;
  G::sqr(&l, &a->y);
  G::mul(&l, &l, &a->z);
  G::sqr(&r, &a->x);
  G::mul(&r, &r, &a->x);
  G::sqr(&t, &a->z);
  G::mul(&t, &t, &a->z);
  G::mul_b(&t, &t);
  G::add(&r, &r, &t);
  bool inf_ok = !is_infinity<G>(a) || (G::is_zero(&a->x) && !G::is_zero(&a->y));
  return G::eq(&l, &r) && inf_ok;
}

} // namespace projective
