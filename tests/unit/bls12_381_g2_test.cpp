// G2 of BLS12-381 against the reference vectors: generator, mapit with the reference's square
// root and cofactor clearing, Q·k, sums, and decoding of valid, off-twist, non-G2 and
// non-canonical octets.
#include "bls12_381_vectors.h"
#include "crypto/bls12_381/map.h"

namespace {

using namespace bls_test;

// The vector file is parsed once and kept by the shared cache, so this reference and the nested
// cases taken from it stay valid for the whole run.
const json &ecp2() {
  return vectors("ecp2");
}

TEST(Bls12381G2, Generator) {
  EXPECT_EQ(g2_hex(G2_GENERATOR), ecp2()["generator"]);
  g2_t q = g2_parse(ecp2()["generator"]);
  EXPECT_TRUE(g2_eq(&q, &G2_GENERATOR));
  EXPECT_TRUE(g2_is_in_g2_vartime(&G2_GENERATOR));
  // psi acts on G2 as multiplication by x = -|x|
  g2_t a, b;
  g2_psi(&a, &G2_GENERATOR);
  g2_mul_x_abs_vartime(&b, &G2_GENERATOR);
  // The multiplication above uses |x| only, so the sign of the negative x is applied here. Without
  // it, a and b would be opposite points.
  g2_neg(&b, &b);
  EXPECT_TRUE(g2_eq(&a, &b));
}

TEST(Bls12381G2, MapToG2) {
  for (const json &c : ecp2()["mapit"]["cases"]) {
    bytes in = from_hex(c["input"]);
    // The map takes a bare pointer with no length, so a wrong size has to stop the test before the
    // call.
    ASSERT_EQ(in.size(), MAP_INPUT_BYTES);
    g2_t r;
    unsigned rejected = 0;
    map_to_g2_vartime(&r, in.data(), &rejected);
    EXPECT_EQ(g2_hex(r), c["result"]) << c["input_name"];
    EXPECT_EQ(rejected, c["candidates_rejected"].get<unsigned>()) << c["input_name"];
    EXPECT_TRUE(g2_is_in_g2_vartime(&r)) << c["input_name"];
    // the accepted candidate, with the root the reference's square root picks
    g2_t pre = g2_parse(c["pre_clear"]);
    // The candidate has to lie outside G2, otherwise the cofactor clearing below would have
    // nothing to prove.
    EXPECT_FALSE(g2_is_in_g2_vartime(&pre)) << c["input_name"];
    g2_t q;
    // Only x goes in, which leaves y and -y as possible roots. Comparing the whole encoding
    // afterwards checks that the expected one was picked.
    ASSERT_TRUE(g2_setx_vartime(&q, &pre.x));
    EXPECT_EQ(g2_hex(q), c["pre_clear"]) << c["input_name"];
    // Clearing runs in place and must land on the point that the one-step map returned.
    g2_clear_cofactor_vartime(&q, &q);
    EXPECT_TRUE(g2_eq(&q, &r)) << c["input_name"];
  }
}

TEST(Bls12381G2, Multiples) {
  for (const json &c : ecp2()["mul"]["cases"]) {
    g2_t q = G2_GENERATOR;
    // A point name other than "G2 generator" is taken to mean the "abc" point, so a vector with a
    // third point needs its own branch here.
    if (c["point"] != "G2 generator") {
      // SHA-512("abc") mapped to G2
      bytes in = from_hex(vectors("ecp2")["mapit"]["cases"][3]["input"]);
      map_to_g2_vartime(&q, in.data(), nullptr);
    }
    bytes k = from_hex(c["k"]);
    g2_t r;
    g2_mul(&r, &q, k.data(), k.size());
    EXPECT_EQ(g2_hex(r), c["result"]) << c["point"] << " " << c["k_name"];
    // Both points used here are in G2, which this variant relies on. All three routines must
    // reproduce the same recorded result.
    g2_mul_in_g2(&r, &q, k.data(), k.size());
    EXPECT_EQ(g2_hex(r), c["result"]) << "in_g2 " << c["k_name"];
    g2_mul_vartime(&r, &q, k.data(), k.size());
    EXPECT_EQ(g2_hex(r), c["result"]) << "vartime " << c["k_name"];
  }
}

TEST(Bls12381G2, SumsAndDifferences) {
  const json &a = ecp2()["add"];
  g2_t g2, g3, r;
  g2_dbl(&g2, &G2_GENERATOR);
  g2_add(&g3, &G2_GENERATOR, &g2);
  EXPECT_EQ(g2_hex(g3), a["G_plus_2G"]);
  g2_neg(&r, &G2_GENERATOR);
  EXPECT_EQ(g2_hex(r), a["neg_G"]);
  // r is operand and destination at once, and the sum of opposite points must come out as
  // infinity.
  g2_add(&r, &r, &G2_GENERATOR);
  EXPECT_TRUE(g2_is_infinity(&r));
  EXPECT_EQ(g2_hex(r), a["G_plus_negG"]);
  // Adding a point to itself is the case where the ordinary chord slope is 0/0, so the result is
  // compared with the doubling.
  g2_add(&r, &G2_GENERATOR, &G2_GENERATOR);
  EXPECT_TRUE(g2_eq(&r, &g2));

  g2_t abc, hello;
  // The temporary byte vector lives until the end of the full statement, long enough for the call.
  // Cases 3 and 4 are chosen by position, so reordering the vector file changes the inputs.
  map_to_g2_vartime(&abc, from_hex(ecp2()["mapit"]["cases"][3]["input"]).data(), nullptr);
  map_to_g2_vartime(&hello, from_hex(ecp2()["mapit"]["cases"][4]["input"]).data(), nullptr);
  g2_add(&r, &abc, &hello);
  EXPECT_EQ(g2_hex(r), a["mapit_abc_plus_mapit_hello_world"]);
  g2_sub(&r, &abc, &hello);
  EXPECT_EQ(g2_hex(r), a["mapit_abc_minus_mapit_hello_world"]);
}

TEST(Bls12381G2, Decoding) {
  for (const json &c : ecp2()["fromOctet"]["cases"]) {
    bytes o = from_hex(c["octet"]);
    ASSERT_EQ(o.size(), G2_BYTES);
    g2_t q;
    bool ok = g2_from_octet_vartime(&q, o.data());
    EXPECT_EQ(ok, c["ok"] == 1) << c["name"];
    if (ok) {
      EXPECT_EQ(g2_hex(q), c["decoded"]) << c["name"];
      // Decoding can succeed for a twist point outside G2, so membership is a separate expectation
      // from ok.
      EXPECT_EQ(g2_is_in_g2_vartime(&q), c["in_g2"].get<bool>()) << c["name"];
    } else {
      // A refused octet must leave infinity in the output, not a partly decoded point.
      EXPECT_TRUE(g2_is_infinity(&q)) << c["name"];
    }
  }
}

TEST(Bls12381G2, MultiplicationOutsideG2IsExact) {
  // the twist point outside G2 from the decoding vectors: the split would be wrong here
  g2_t q;
  // The last decodable case outside G2 wins. The vectors must contain one, because q has no other
  // source.
  for (const json &c : ecp2()["fromOctet"]["cases"])
    if (c["ok"] == 1 && !c["in_g2"].get<bool>()) q = g2_parse(c["octet"]);
  ASSERT_FALSE(g2_is_in_g2_vartime(&q));
  bytes k = from_hex("73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000002");
  g2_t a, b, c;
  g2_mul(&a, &q, k.data(), k.size());
  g2_mul_vartime(&b, &q, k.data(), k.size());
  EXPECT_TRUE(g2_eq(&a, &b));
  // (r + 1)·q = q + r·q, and r·q is not infinity
  uint8_t one = 1;
  g2_mul(&c, &q, &one, 1);
  bytes rk = from_hex("73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001");
  g2_mul(&b, &q, rk.data(), rk.size());
  EXPECT_FALSE(g2_is_infinity(&b));
  g2_add(&b, &b, &c);
  EXPECT_TRUE(g2_eq(&a, &b));
  // For a point of order r, (r + 1)·q would be q again. The inequality shows that the scalar was
  // not reduced modulo r on the way.
  EXPECT_FALSE(g2_eq(&a, &q));
}

} // namespace
