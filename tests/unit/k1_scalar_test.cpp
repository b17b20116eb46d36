// Scalars modulo the SECP256K1 order against OpenSSL's big numbers: reduction of 32- and
// 64-byte values, sums, products and inverses on edge values and on pseudo-random ones.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "crypto/k1_scalar.h"

namespace {

const char ORDER_HEX[] = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141";

struct bn_ctx {
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *n = nullptr;
  bn_ctx() { BN_hex2bn(&n, ORDER_HEX); }
  ~bn_ctx() {
    BN_free(n);
    BN_CTX_free(ctx);
  }
};

using bytes = std::vector<unsigned char>;

BIGNUM *bn_of(const bytes &b) {
  return BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr);
}

bytes b32_of(const BIGNUM *x) {
  bytes out(32);
  BN_bn2binpad(x, out.data(), 32);
  return out;
}

bytes b32_of(const k1n &a) {
  bytes out(32);
  k1n_to_b32(out.data(), &a);
  return out;
}

k1n scalar_of(const bytes &b32) {
  k1n a;
  k1n_from_b32(&a, b32.data());
  return a;
}

// Values that stress carries and the reduction: 0, 1, 2, n-1, n-2, n/2, 2^255, a value
// just under 2^129 (the size of 2^256 - n) and alternating full and empty limbs.
std::vector<bytes> edge_values() {
  std::vector<bytes> v;
  auto add = [&](const char *hex) {
    BIGNUM *x = nullptr;
    BN_hex2bn(&x, hex);
    v.push_back(b32_of(x));
    BN_free(x);
  };
  add("0");
  add("1");
  add("2");
  add("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364140");
  add("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD036413F");
  add("7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5D576E7357A4501DDFE92F46681B20A0");
  add("8000000000000000000000000000000000000000000000000000000000000000");
  add("00000000000000000000000000000001FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  add("FFFFFFFFFFFFFFFF0000000000000000FFFFFFFFFFFFFFFF0000000000000000");
  return v;
}

bytes random_bytes(std::mt19937_64 &gen, size_t n) {
  bytes b(n);
  for (auto &x : b) x = static_cast<unsigned char>(gen());
  return b;
}

TEST(K1Scalar, ReducesThirtyTwoByteValues) {
  bn_ctx bn;
  std::mt19937_64 gen(1);
  std::vector<bytes> inputs = edge_values();
  BIGNUM *x = nullptr;
  for (const char *hex :
       {ORDER_HEX, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364142",
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}) {
    BN_hex2bn(&x, hex);
    inputs.push_back(b32_of(x));
  }
  BN_free(x);
  for (int i = 0; i < 200; i++) inputs.push_back(random_bytes(gen, 32));
  for (const bytes &in : inputs) {
    BIGNUM *v = bn_of(in);
    int below = BN_cmp(v, bn.n) < 0;
    BN_nnmod(v, v, bn.n, bn.ctx);
    k1n a;
    EXPECT_EQ(k1n_from_b32(&a, in.data()), below);
    EXPECT_EQ(k1n_b32_below_order_vartime(in.data()), below);
    EXPECT_EQ(b32_of(a), b32_of(v));
    BN_free(v);
  }
}

TEST(K1Scalar, ReducesSixtyFourByteValues) {
  bn_ctx bn;
  std::mt19937_64 gen(2);
  std::vector<bytes> inputs = {bytes(64, 0), bytes(64, 0xff)};
  for (int i = 0; i < 300; i++) inputs.push_back(random_bytes(gen, 64));
  // High halves that are multiples of n or just below 2^256, low halves at the extremes.
  for (const bytes &e : edge_values()) {
    bytes w = e;
    w.insert(w.end(), e.begin(), e.end());
    inputs.push_back(w);
  }
  for (const bytes &in : inputs) {
    BIGNUM *v = bn_of(in);
    BN_nnmod(v, v, bn.n, bn.ctx);
    k1n a;
    k1n_from_b64(&a, in.data());
    EXPECT_EQ(b32_of(a), b32_of(v));
    BN_free(v);
  }
}

TEST(K1Scalar, SumsProductsAndInversesMatchBigNumbers) {
  bn_ctx bn;
  std::mt19937_64 gen(3);
  std::vector<bytes> values = edge_values();
  for (int i = 0; i < 40; i++) values.push_back(random_bytes(gen, 32));
  for (const bytes &xa : values) {
    k1n a = scalar_of(xa);
    BIGNUM *A = bn_of(b32_of(a));
    for (const bytes &xb : values) {
      k1n b = scalar_of(xb);
      BIGNUM *B = bn_of(b32_of(b));
      BIGNUM *want = BN_new();
      k1n got;

      BN_mod_add(want, A, B, bn.n, bn.ctx);
      k1n_add(&got, &a, &b);
      EXPECT_EQ(b32_of(got), b32_of(want));

      BN_mod_mul(want, A, B, bn.n, bn.ctx);
      k1n_mul(&got, &a, &b);
      EXPECT_EQ(b32_of(got), b32_of(want));

      EXPECT_EQ(k1n_eq(&a, &b), BN_cmp(A, B) == 0);
      BN_free(want);
      BN_free(B);
    }
    k1n square, want_square;
    k1n_sqr(&square, &a);
    k1n_mul(&want_square, &a, &a);
    EXPECT_TRUE(k1n_eq(&square, &want_square));
    k1n inv;
    k1n_inv(&inv, &a);
    if (BN_is_zero(A)) {
      EXPECT_TRUE(k1n_is_zero(&inv));
    } else {
      BIGNUM *want = BN_mod_inverse(nullptr, A, bn.n, bn.ctx);
      EXPECT_EQ(b32_of(inv), b32_of(want));
      BN_free(want);
    }
    EXPECT_EQ(k1n_is_zero(&a), BN_is_zero(A));
    BN_free(A);
  }
}

TEST(K1Scalar, AliasedOperandsAndHalfOrder) {
  k1n a = scalar_of(bytes(32, 0x5a));
  k1n b = a, c;
  k1n_mul(&c, &a, &a);
  k1n_mul(&b, &b, &b);
  EXPECT_TRUE(k1n_eq(&b, &c));
  // Twice half the order plus one is n, that is zero.
  k1n h = K1N_HALF_ORDER, one;
  k1n_set_zero(&one);
  one.d[0] = 1;
  k1n_add(&h, &h, &h);
  k1n_add(&h, &h, &one);
  EXPECT_TRUE(k1n_is_zero(&h));
  k1n_clear(&a);
  EXPECT_TRUE(k1n_is_zero(&a));
}

} // namespace
