// The cubic extension GF(p⁶): Karatsuba products, Chung-Hasan squaring, sparse products.
#include "crypto/bls12_381/fp6.h"

void fp6_add(fp6_t *r, const fp6_t *a, const fp6_t *b) {
  fp2_add(&r->c0, &a->c0, &b->c0);
  fp2_add(&r->c1, &a->c1, &b->c1);
  fp2_add(&r->c2, &a->c2, &b->c2);
}

void fp6_sub(fp6_t *r, const fp6_t *a, const fp6_t *b) {
  fp2_sub(&r->c0, &a->c0, &b->c0);
  fp2_sub(&r->c1, &a->c1, &b->c1);
  fp2_sub(&r->c2, &a->c2, &b->c2);
}

void fp6_neg(fp6_t *r, const fp6_t *a) {
  fp2_neg(&r->c0, &a->c0);
  fp2_neg(&r->c1, &a->c1);
  fp2_neg(&r->c2, &a->c2);
}

void fp6_mul(fp6_t *r, const fp6_t *a, const fp6_t *b) {
  // the sums only feed products: unreduced (below 2p)
  fp2_t t0, t1, t2, s, u, c0, c1, c2;
  fp2_mul(&t0, &a->c0, &b->c0);
  fp2_mul(&t1, &a->c1, &b->c1);
  fp2_mul(&t2, &a->c2, &b->c2);
  // c0 = t0 + xi((a1 + a2)(b1 + b2) - t1 - t2)
  fp2_add_nr(&s, &a->c1, &a->c2);
  fp2_add_nr(&u, &b->c1, &b->c2);
  fp2_mul(&c0, &s, &u);
  fp2_sub(&c0, &c0, &t1);
  fp2_sub(&c0, &c0, &t2);
  fp2_mul_xi(&c0, &c0);
  fp2_add(&c0, &c0, &t0);
  // c1 = (a0 + a1)(b0 + b1) - t0 - t1 + xi t2
  fp2_add_nr(&s, &a->c0, &a->c1);
  fp2_add_nr(&u, &b->c0, &b->c1);
  fp2_mul(&c1, &s, &u);
  fp2_sub(&c1, &c1, &t0);
  fp2_sub(&c1, &c1, &t1);
  fp2_mul_xi(&s, &t2);
  fp2_add(&c1, &c1, &s);
  // c2 = (a0 + a2)(b0 + b2) - t0 - t2 + t1
  fp2_add_nr(&s, &a->c0, &a->c2);
  fp2_add_nr(&u, &b->c0, &b->c2);
  fp2_mul(&c2, &s, &u);
  fp2_sub(&c2, &c2, &t0);
  fp2_sub(&c2, &c2, &t2);
  fp2_add(&r->c2, &c2, &t1);
  r->c0 = c0;
  r->c1 = c1;
}

void fp6_sqr(fp6_t *r, const fp6_t *a) {
  fp2_t s0, s1, s2, s3, s4, t;
  fp2_sqr(&s0, &a->c0);
  fp2_mul(&s1, &a->c0, &a->c1);
  fp2_dbl(&s1, &s1);
  fp2_sub(&t, &a->c0, &a->c1);
  fp2_add(&t, &t, &a->c2);
  fp2_sqr(&s2, &t);
  fp2_mul(&s3, &a->c1, &a->c2);
  fp2_dbl(&s3, &s3);
  fp2_sqr(&s4, &a->c2);
  // c2 = s1 + s2 + s3 - s0 - s4
  fp2_add(&t, &s1, &s2);
  fp2_add(&t, &t, &s3);
  fp2_sub(&t, &t, &s0);
  fp2_sub(&r->c2, &t, &s4);
  // c0 = s0 + xi s3, c1 = s1 + xi s4
  fp2_mul_xi(&s3, &s3);
  fp2_add(&r->c0, &s0, &s3);
  fp2_mul_xi(&s4, &s4);
  fp2_add(&r->c1, &s1, &s4);
}

void fp6_mul_v(fp6_t *r, const fp6_t *a) {
  fp2_t t;
  fp2_mul_xi(&t, &a->c2);
  r->c2 = a->c1;
  r->c1 = a->c0;
  r->c0 = t;
}

void fp6_mul_01(fp6_t *r, const fp6_t *a, const fp2_t *b0, const fp2_t *b1) {
  // the sums only feed products: unreduced (below 2p)
  fp2_t t0, t1, s, u, c0, c1, c2;
  fp2_mul(&t0, &a->c0, b0);
  fp2_mul(&t1, &a->c1, b1);
  // c0 = xi((a1 + a2) b1 - t1) + t0
  fp2_add_nr(&s, &a->c1, &a->c2);
  fp2_mul(&c0, &s, b1);
  fp2_sub(&c0, &c0, &t1);
  fp2_mul_xi(&c0, &c0);
  fp2_add(&c0, &c0, &t0);
  // c1 = (a0 + a1)(b0 + b1) - t0 - t1
  fp2_add_nr(&s, &a->c0, &a->c1);
  fp2_add_nr(&u, b0, b1);
  fp2_mul(&c1, &s, &u);
  fp2_sub(&c1, &c1, &t0);
  fp2_sub(&c1, &c1, &t1);
  // c2 = (a0 + a2) b0 - t0 + t1
  fp2_add_nr(&s, &a->c0, &a->c2);
  fp2_mul(&c2, &s, b0);
  fp2_sub(&c2, &c2, &t0);
  fp2_add(&r->c2, &c2, &t1);
  r->c0 = c0;
  r->c1 = c1;
}

void fp6_mul_1(fp6_t *r, const fp6_t *a, const fp2_t *b1) {
  fp2_t c0, c1;
  fp2_mul(&c0, &a->c2, b1);
  fp2_mul_xi(&c0, &c0);
  fp2_mul(&c1, &a->c0, b1);
  fp2_mul(&r->c2, &a->c1, b1);
  r->c0 = c0;
  r->c1 = c1;
}

void fp6_inv(fp6_t *r, const fp6_t *a) {
  fp2_t t0, t1, t2, s, d;
  // t0 = a0² - xi a1 a2, t1 = xi a2² - a0 a1, t2 = a1² - a0 a2
  fp2_sqr(&t0, &a->c0);
  fp2_mul(&s, &a->c1, &a->c2);
  fp2_mul_xi(&s, &s);
  fp2_sub(&t0, &t0, &s);
  fp2_sqr(&t1, &a->c2);
  fp2_mul_xi(&t1, &t1);
  fp2_mul(&s, &a->c0, &a->c1);
  fp2_sub(&t1, &t1, &s);
  fp2_sqr(&t2, &a->c1);
  fp2_mul(&s, &a->c0, &a->c2);
  fp2_sub(&t2, &t2, &s);
  // d = a0 t0 + xi (a2 t1 + a1 t2)
  fp2_mul(&d, &a->c2, &t1);
  fp2_mul(&s, &a->c1, &t2);
  fp2_add(&d, &d, &s);
  fp2_mul_xi(&d, &d);
  fp2_mul(&s, &a->c0, &t0);
  fp2_add(&d, &d, &s);
  fp2_inv(&d, &d);
  fp2_mul(&r->c0, &t0, &d);
  fp2_mul(&r->c1, &t1, &d);
  fp2_mul(&r->c2, &t2, &d);
}

bool fp6_is_zero(const fp6_t *a) {
  return fp2_is_zero(&a->c0) & fp2_is_zero(&a->c1) & fp2_is_zero(&a->c2);
}

bool fp6_eq(const fp6_t *a, const fp6_t *b) {
  return fp2_eq(&a->c0, &b->c0) & fp2_eq(&a->c1, &b->c1) & fp2_eq(&a->c2, &b->c2);
}

void fp6_cmov(fp6_t *r, const fp6_t *a, uint64_t flag) {
  fp2_cmov(&r->c0, &a->c0, flag);
  fp2_cmov(&r->c1, &a->c1, flag);
  fp2_cmov(&r->c2, &a->c2, flag);
}
