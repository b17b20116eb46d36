// G1 of BLS12-381 against the reference vectors: generator, setx, k·G, point arithmetic,
// mapit with its rejections, public-key validation and decoding; the three scalar
// multiplications agree with each other on points in and outside G1.
#include "bls12_381_vectors.h"
#include "crypto/bls12_381/map.h"
#include "crypto/bls12_381/scalar.h"

namespace {

using namespace bls_test;

const json &ecp() {
  return vectors("ecp");
}

TEST(Bls12381G1, GeneratorOctets) {
  const json &g = ecp()["generator"];
  EXPECT_EQ(g1_hex(G1_GENERATOR), g["compressed"]);
  EXPECT_EQ(g1_hex(G1_GENERATOR, false), g["uncompressed"]);
  for (const char *form : {"compressed", "uncompressed"}) {
    g1_t p = g1_parse(g[form]);
    EXPECT_TRUE(g1_eq(&p, &G1_GENERATOR)) << form;
  }
  EXPECT_TRUE(g1_is_on_curve(&G1_GENERATOR));
  EXPECT_TRUE(g1_is_in_g1_vartime(&G1_GENERATOR));
}

TEST(Bls12381G1, SetxBothParities) {
  for (const json &c : ecp()["setx"]["cases"]) {
    fp_t x;
    fp_set_u64(&x, c["x"].get<uint64_t>());
    for (int s = 0; s < 2; s++) {
      g1_t p;
      bool ok = g1_setx_vartime(&p, &x, s);
      EXPECT_EQ(ok, c["return"] == 1) << c["x"];
      EXPECT_EQ(g1_hex(p), c[s ? "octet_s1" : "octet_s0"]) << c["x"] << " s=" << s;
      if (ok && s == 0) {
        EXPECT_EQ(g1_hex(p, false), c["uncompressed_s0"]);
        EXPECT_EQ(g1_is_in_g1_vartime(&p), c["in_g1"].get<bool>()) << c["x"];
      }
    }
  }
}

TEST(Bls12381G1, GeneratorMultiples) {
  for (const json &c : ecp()["mul_generator"]["cases"]) {
    bytes k = from_hex(c["k"]);
    g1_t r;
    g1_mul(&r, &G1_GENERATOR, k.data(), k.size());
    EXPECT_EQ(g1_hex(r), c["result"]) << c["k_name"];
    g1_mul_in_g1(&r, &G1_GENERATOR, k.data(), k.size());
    EXPECT_EQ(g1_hex(r), c["result"]) << "in_g1 " << c["k_name"];
    g1_mul_vartime(&r, &G1_GENERATOR, k.data(), k.size());
    EXPECT_EQ(g1_hex(r), c["result"]) << "vartime " << c["k_name"];
  }
}

TEST(Bls12381G1, PointArithmetic) {
  const json &a = ecp()["arithmetic"];
  g1_t g2, g3, r;
  g1_dbl(&g2, &G1_GENERATOR);
  g1_add(&g3, &G1_GENERATOR, &g2);
  EXPECT_EQ(g1_hex(g3), a["G_plus_2G"]);
  g1_sub(&r, &g3, &G1_GENERATOR);
  EXPECT_EQ(g1_hex(r), a["3G_minus_G"]);
  EXPECT_TRUE(g1_eq(&r, &g2));
  g1_neg(&r, &G1_GENERATOR);
  EXPECT_EQ(g1_hex(r), a["neg_G"]);
  g1_add(&r, &r, &G1_GENERATOR);
  EXPECT_TRUE(g1_is_infinity(&r));
  // the complete formulas: P + P, P + infinity, infinity + infinity
  g1_add(&r, &G1_GENERATOR, &G1_GENERATOR);
  EXPECT_TRUE(g1_eq(&r, &g2));
  g1_t inf;
  g1_set_infinity(&inf);
  g1_add(&r, &G1_GENERATOR, &inf);
  EXPECT_TRUE(g1_eq(&r, &G1_GENERATOR));
  g1_add(&r, &inf, &inf);
  EXPECT_TRUE(g1_is_infinity(&r));
  g1_dbl(&r, &inf);
  EXPECT_TRUE(g1_is_infinity(&r));
  EXPECT_FALSE(g1_eq(&inf, &G1_GENERATOR));

  // points outside G1: exact multiples, by the cofactor and by r
  g1_t s4 = g1_parse(a["setx4"]);
  EXPECT_FALSE(g1_is_in_g1_vartime(&s4));
  struct {
    const char *k, *key;
  } cases[] = {
      {"05", "setx4_times_5"},
      {"73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001", "setx4_times_r"},
      {"396c8c005555e1568c00aaab0000aaab", "setx4_times_h"}};
  for (const auto &c : cases) {
    bytes k = from_hex(c.k);
    g1_mul(&r, &s4, k.data(), k.size());
    EXPECT_EQ(g1_hex(r), a[c.key]) << c.key;
    g1_mul_vartime(&r, &s4, k.data(), k.size());
    EXPECT_EQ(g1_hex(r), a[c.key]) << "vartime " << c.key;
  }
  g1_mul_cofactor_vartime(&r, &s4);
  EXPECT_TRUE(g1_eq(&r, &G1_GENERATOR));
  g1_t s0 = g1_parse(a["setx0"]);
  uint8_t three = 3;
  g1_mul(&r, &s0, &three, 1);
  EXPECT_EQ(g1_hex(r), a["setx0_times_3"]);
}

TEST(Bls12381G1, MultiplicationPathsAgreeOutsideG1) {
  // a 48-byte scalar on a point of order h·r: no reduction modulo r is allowed
  g1_t s5 = g1_parse(ecp()["setx"]["cases"][5]["octet_s0"]);
  bytes k = from_hex("8000000000000000000000000000000000000000000000000000000000000000000000000000"
                     "000000000000000004d2");
  g1_t a, b;
  g1_mul(&a, &s5, k.data(), k.size());
  g1_mul_vartime(&b, &s5, k.data(), k.size());
  EXPECT_TRUE(g1_eq(&a, &b));
  // k = r·2^128 + 1 kills the G1 part of the reduction but not the cofactor part
  bytes k2 =
      from_hex("73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff0000000100000000000000"
               "000000000000000001");
  g1_mul(&a, &s5, k2.data(), k2.size());
  EXPECT_FALSE(g1_eq(&a, &s5));
  g1_mul(&b, &G1_GENERATOR, k2.data(), k2.size());
  EXPECT_TRUE(g1_eq(&b, &G1_GENERATOR));
  // over-long scalars are refused
  bytes k49(49, 1);
  g1_mul(&a, &G1_GENERATOR, k49.data(), k49.size());
  EXPECT_TRUE(g1_is_infinity(&a));
}

TEST(Bls12381G1, MapToG1) {
  for (const json &c : ecp()["mapit"]["cases"]) {
    bytes in = from_hex(c["input"]);
    ASSERT_EQ(in.size(), MAP_INPUT_BYTES);
    g1_t r;
    unsigned rejected = 0;
    map_to_g1_vartime(&r, in.data(), &rejected);
    EXPECT_EQ(g1_hex(r), c["result"]) << c["input_name"];
    EXPECT_EQ(g1_hex(r, false), c["result_uncompressed"]) << c["input_name"];
    EXPECT_EQ(rejected, c["candidates_rejected"].get<unsigned>()) << c["input_name"];
    EXPECT_TRUE(g1_is_in_g1_vartime(&r)) << c["input_name"];
    g1_t pre = g1_parse(c["pre_cofactor"]);
    g1_mul_cofactor_vartime(&pre, &pre);
    EXPECT_TRUE(g1_eq(&pre, &r)) << c["input_name"];
  }
}

TEST(Bls12381G1, PublicKeyValidationAndDecoding) {
  for (const json &c : ecp()["public_key_validate"]["cases"]) {
    bytes o = from_hex(c["octet"]);
    EXPECT_EQ(g1_validate_octet_vartime(o.data(), o.size()), c["result"] == 0) << c["name"];
    g1_t p;
    bool ok = g1_from_octet_vartime(&p, o.data(), o.size());
    EXPECT_EQ(ok, c["fromOctet_ok"] == 1) << c["name"];
    if (ok) {
      EXPECT_EQ(g1_hex(p), c["decoded"]) << c["name"];
      EXPECT_EQ(g1_is_in_g1_vartime(&p), c["decoded_in_g1"].get<bool>()) << c["name"];
    } else {
      EXPECT_TRUE(g1_is_infinity(&p)) << c["name"];
    }
    // the class's one decoding agrees with the validation, the decoding and the membership
    g1_t q;
    bool in_g1 = true;
    bool valid = g1_from_octet_validated_vartime(&q, &in_g1, o.data(), o.size());
    EXPECT_EQ(valid, c["result"] == 0) << c["name"];
    if (valid) {
      EXPECT_TRUE(g1_eq(&q, &p)) << c["name"];
      EXPECT_EQ(in_g1, c["decoded_in_g1"].get<bool>()) << c["name"];
    } else {
      EXPECT_TRUE(g1_is_infinity(&q)) << c["name"];
      EXPECT_FALSE(in_g1) << c["name"];
    }
  }
  // lengths that do not match the prefix are refused
  bytes g = from_hex(ecp()["generator"]["compressed"]);
  bytes longer = g;
  longer.push_back(0);
  EXPECT_FALSE(g1_validate_octet_vartime(longer.data(), longer.size()));
  EXPECT_FALSE(g1_validate_octet_vartime(g.data(), g.size() - 1));
  bytes gu = from_hex(ecp()["generator"]["uncompressed"]);
  EXPECT_FALSE(g1_validate_octet_vartime(gu.data(), G1_COMPRESSED_BYTES));
  g[0] = 0x04;
  EXPECT_FALSE(g1_validate_octet_vartime(g.data(), g.size()));
}

TEST(Bls12381G1, AffineCoordinatesOfInfinity) {
  g1_t inf;
  g1_set_infinity(&inf);
  fp_t x, y;
  g1_affine_xy(&x, &y, &inf);
  EXPECT_TRUE(fp_is_zero(&x));
  EXPECT_TRUE(fp_is_one(&y));
  uint8_t out[G1_UNCOMPRESSED_BYTES];
  EXPECT_EQ(g1_to_octet(out, &inf, true), 0u);
}

TEST(Bls12381Scalar, ReductionAndSplits) {
  // k = 2^384 - 1: reduction modulo r, then both splits recombine to it
  bytes ff(48, 0xff);
  uint64_t k[SCALAR_LIMBS], kr[4];
  ASSERT_TRUE(scalar_from_bytes(k, ff.data(), ff.size()));
  scalar_mod_r(kr, k);
  // 2^384 - 1 mod r, computed independently
  const uint64_t expect[4] = {0xcf2ab21bf81f712cULL, 0x9277efb8ac0a600dULL, 0x7abbe5687369510aULL,
                              0x2dbeaf1fd4843acbULL};
  for (int i = 0; i < 4; i++) EXPECT_EQ(kr[i], expect[i]) << i;
  // r itself reduces to zero
  uint64_t rr[SCALAR_LIMBS] = {SCALAR_R[0], SCALAR_R[1], SCALAR_R[2], SCALAR_R[3], 0, 0}, z[4];
  scalar_mod_r(z, rr);
  EXPECT_EQ(z[0] | z[1] | z[2] | z[3], 0u);

  uint64_t lo[2], hi[2], d[4];
  scalar_split_x2(lo, hi, kr);
  scalar_split_x4(d, kr);
  // recombine: lo + hi·|x|² and the base-|x| digits
  using u128 = unsigned __int128;
  auto mul_add = [](uint64_t *acc, size_t n, uint64_t m, uint64_t add) {
    u128 c = add;
    for (size_t i = 0; i < n; i++) {
      c += (u128)acc[i] * m;
      acc[i] = (uint64_t)c;
      c >>= 64;
    }
  };
  uint64_t t[5] = {d[3], 0, 0, 0, 0};
  for (int i = 2; i >= 0; i--) mul_add(t, 5, SCALAR_X_ABS, d[i]);
  for (int i = 0; i < 4; i++) EXPECT_EQ(t[i], kr[i]) << "x4 " << i;
  uint64_t s[5] = {hi[0], hi[1], 0, 0, 0};
  mul_add(s, 5, SCALAR_X_ABS, 0);
  mul_add(s, 5, SCALAR_X_ABS, 0);
  u128 c = (u128)s[0] + lo[0];
  s[0] = (uint64_t)c;
  c = (u128)s[1] + lo[1] + (uint64_t)(c >> 64);
  s[1] = (uint64_t)c;
  for (int i = 2; i < 5 && (c >> 64); i++) {
    c = (u128)s[i] + (uint64_t)(c >> 64);
    s[i] = (uint64_t)c;
  }
  for (int i = 0; i < 4; i++) EXPECT_EQ(s[i], kr[i]) << "x2 " << i;
  EXPECT_EQ(scalar_bitlen(kr, 4), 254u);
  EXPECT_EQ(scalar_bitlen(z, 4), 0u);
  EXPECT_EQ(scalar_bitlen(SCALAR_R, 4), 255u);
}

} // namespace
