// BLS12-381 GF(p²) products of unreduced factors: sums left below 2p (fp2_add_nr, as the tower
// and G2 formulas pass them) give the same, fully reduced, products as reduced sums, down to
// the largest coefficients p - 1.
#include <gtest/gtest.h>

#include <random>

#include "crypto/bls12_381/fp2.h"

namespace {

// canonical: the limbs are those of the value decoded back from its bytes
bool is_reduced(const fp_t &a) {
  uint8_t b[FP_BYTES];
  fp_to_bytes(b, &a);
  fp_t c;
  return fp_from_bytes(&c, b) && fp_eq(&c, &a);
}

TEST(Bls12381Fp2, ProductsOfUnreducedSums) {
  std::mt19937_64 rng(381);
  auto draw = [&](fp_t *x) {
    uint64_t l[FP_LIMBS];
    for (auto &v : l) v = rng();
    fp_from_limbs(x, l);
  };
  fp_t top;
  fp_neg(&top, &FP_1); // p - 1
  for (int i = 0; i < 2000; i++) {
    fp2_t v[4];
    for (auto &x : v) {
      draw(&x.c0);
      draw(&x.c1);
    }
    if (i % 3 == 0)
      for (auto &x : v) x.c0 = x.c1 = top;
    if (i % 3 == 1) {
      v[0].c1 = v[2].c1 = FP_0;
      v[1].c0 = v[3].c0 = top;
    }
    fp2_t s, t, sr, tr, p1, p2;
    fp2_add_nr(&s, &v[0], &v[2]);
    fp2_add_nr(&t, &v[1], &v[3]);
    fp2_add(&sr, &v[0], &v[2]);
    fp2_add(&tr, &v[1], &v[3]);
    fp2_mul(&p1, &s, &t);
    fp2_mul(&p2, &sr, &tr);
    ASSERT_TRUE(fp2_eq(&p1, &p2)) << i;
    ASSERT_TRUE(is_reduced(p1.c0) && is_reduced(p1.c1)) << i;
    fp2_mul(&p1, &s, &v[1]);
    fp2_mul(&p2, &sr, &v[1]);
    ASSERT_TRUE(fp2_eq(&p1, &p2)) << i;
  }
}

} // namespace
