// The quadratic extension GF(p²): Karatsuba products and the reference square root.
#include "crypto/bls12_381/fp2.h"

void fp2_from_bytes_reduce(fp2_t *r, const uint8_t in[FP2_BYTES]) {
  fp_from_bytes_reduce(&r->c0, in);
  fp_from_bytes_reduce(&r->c1, in + FP_BYTES);
}

void fp2_to_bytes(uint8_t out[FP2_BYTES], const fp2_t *a) {
  fp_to_bytes(out, &a->c0);
  fp_to_bytes(out + FP_BYTES, &a->c1);
}

void fp2_add(fp2_t *r, const fp2_t *a, const fp2_t *b) {
  fp_add(&r->c0, &a->c0, &b->c0);
  fp_add(&r->c1, &a->c1, &b->c1);
}

void fp2_sub(fp2_t *r, const fp2_t *a, const fp2_t *b) {
  fp_sub(&r->c0, &a->c0, &b->c0);
  fp_sub(&r->c1, &a->c1, &b->c1);
}

void fp2_neg(fp2_t *r, const fp2_t *a) {
  fp_neg(&r->c0, &a->c0);
  fp_neg(&r->c1, &a->c1);
}

void fp2_dbl(fp2_t *r, const fp2_t *a) {
  fp_dbl(&r->c0, &a->c0);
  fp_dbl(&r->c1, &a->c1);
}

void fp2_half(fp2_t *r, const fp2_t *a) {
  fp_half(&r->c0, &a->c0);
  fp_half(&r->c1, &a->c1);
}

void fp2_conj(fp2_t *r, const fp2_t *a) {
  r->c0 = a->c0;
  fp_neg(&r->c1, &a->c1);
}

void fp2_mul(fp2_t *r, const fp2_t *a, const fp2_t *b) {
  // (a0 + a1 i)(b0 + b1 i) = a0b0 - a1b1 + ((a0 + a1)(b0 + b1) - a0b0 - a1b1) i
  fp_t t0, t1, s0, s1, t2;
  fp_mul(&t0, &a->c0, &b->c0);
  fp_mul(&t1, &a->c1, &b->c1);
  fp_add(&s0, &a->c0, &a->c1);
  fp_add(&s1, &b->c0, &b->c1);
  fp_mul(&t2, &s0, &s1);
  fp_sub(&r->c0, &t0, &t1);
  fp_sub(&t2, &t2, &t0);
  fp_sub(&r->c1, &t2, &t1);
}

void fp2_sqr(fp2_t *r, const fp2_t *a) {
  // (a0 + a1 i)² = (a0 + a1)(a0 - a1) + 2 a0 a1 i
  fp_t s, d, m;
  fp_add(&s, &a->c0, &a->c1);
  fp_sub(&d, &a->c0, &a->c1);
  fp_mul(&m, &a->c0, &a->c1);
  fp_mul(&r->c0, &s, &d);
  fp_dbl(&r->c1, &m);
}

void fp2_mul_fp(fp2_t *r, const fp2_t *a, const fp_t *b) {
  fp_mul(&r->c0, &a->c0, b);
  fp_mul(&r->c1, &a->c1, b);
}

void fp2_mul_xi(fp2_t *r, const fp2_t *a) {
  // (a0 + a1 i)(1 + i) = (a0 - a1) + (a0 + a1) i
  fp_t t;
  fp_sub(&t, &a->c0, &a->c1);
  fp_add(&r->c1, &a->c0, &a->c1);
  r->c0 = t;
}

void fp2_inv(fp2_t *r, const fp2_t *a) {
  // 1 / (a0 + a1 i) = (a0 - a1 i) / (a0² + a1²)
  fp_t n, t;
  fp_sqr(&n, &a->c0);
  fp_sqr(&t, &a->c1);
  fp_add(&n, &n, &t);
  fp_inv(&n, &n);
  fp_mul(&r->c0, &a->c0, &n);
  fp_mul(&t, &a->c1, &n);
  fp_neg(&r->c1, &t);
}

bool fp2_is_zero(const fp2_t *a) {
  return fp_is_zero(&a->c0) & fp_is_zero(&a->c1);
}

bool fp2_eq(const fp2_t *a, const fp2_t *b) {
  return fp_eq(&a->c0, &b->c0) & fp_eq(&a->c1, &b->c1);
}

void fp2_cmov(fp2_t *r, const fp2_t *a, uint64_t flag) {
  fp_cmov(&r->c0, &a->c0, flag);
  fp_cmov(&r->c1, &a->c1, flag);
}

void fp2_cneg(fp2_t *r, const fp2_t *a, uint64_t flag) {
  fp_cneg(&r->c0, &a->c0, flag);
  fp_cneg(&r->c1, &a->c1, flag);
}

bool fp2_sqrt(fp2_t *r, const fp2_t *u) {
  if (fp2_is_zero(u)) {
    *r = FP2_0;
    return true;
  }
  fp_t n, t, w;
  fp_sqr(&n, &u->c0);
  fp_sqr(&t, &u->c1);
  fp_add(&n, &n, &t);
  if (fp_legendre(&n) != 1) return false;
  fp_sqrt(&w, &n);
  fp_add(&t, &u->c0, &w);
  fp_half(&t, &t);
  if (fp_legendre(&t) != 1) {
    fp_sub(&t, &u->c0, &w);
    fp_half(&t, &t);
    if (fp_legendre(&t) != 1) return false;
  }
  fp_t re, im;
  fp_sqrt(&re, &t);
  fp_dbl(&im, &re);
  fp_inv(&im, &im);
  fp_mul(&im, &im, &u->c1);
  r->c0 = re;
  r->c1 = im;
  return true;
}
