// The constant-time modular arithmetic of big384 against the variable-time functions (and
// OpenSSL's BIGNUM where there is no variable-time twin): edge operands 0, 1, m - 1, m,
// above m and double-size, on moduli that stress the Barrett constant, then random values.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/big384.h"

namespace {

std::string hex(const uint64_t *w, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = n - 1; i >= 0; i--)
    for (int k = 60; k >= 0; k -= 4) s += digits[(w[i] >> k) & 15];
  size_t z = s.find_first_not_of('0');
  return z == std::string::npos ? "0" : s.substr(z);
}
std::string hex(const big384 &a) {
  return hex(a.w, BIG384_LIMBS);
}

big384 from_u64(uint64_t v) {
  big384 a;
  big384_from_u64(&a, v);
  return a;
}

// k has to stay below 448, the width of the seven limbs: 2^100 sets bit 36 of w[1].
big384 pow2(int k) {
  big384 a;
  big384_zero(&a);
  a.w[k / 64] = 1ULL << (k % 64);
  return a;
}

big384 all_ones() {
  big384 a;
  for (auto &w : a.w) w = ~0ULL;
  return a;
}

big384 plus(const big384 &a, uint64_t v) {
  big384 r, b = from_u64(v);
  big384_add(&r, &a, &b);
  return r;
}

big384 minus(const big384 &a, uint64_t v) {
  big384 r, b = from_u64(v);
  big384_sub(&r, &a, &b);
  return r;
}

// Random values of random bit lengths with long runs of equal bits.
big384 random_big(std::mt19937_64 &g, int maxbits) {
  big384 a;
  big384_zero(&a);
  // The length is drawn from 0 to maxbits inclusive; 0 leaves the value zero.
  int bits = (int)(g() % (maxbits + 1));
  // run selects zeros (0), ones (1) or random bits (2). It is redrawn with a chance of one in 16
  // per bit, so a pattern tends to last for many bits and can span limb borders.
  uint64_t run = g() % 3;
  for (int i = 0; i < bits; i++) {
    if (g() % 16 == 0) run = g() % 3;
    uint64_t bit = run == 2 ? g() & 1 : run;
    a.w[i / 64] |= bit << (i % 64);
  }
  // The top bit is forced to 1, so the length is exactly the one drawn.
  if (bits) a.w[(bits - 1) / 64] |= 1ULL << ((bits - 1) % 64);
  return a;
}

dbig384 random_dbig(std::mt19937_64 &g) {
  big384 lo = random_big(g, 448), hi = random_big(g, 448);
  dbig384 d;
  std::memcpy(d.w, lo.w, sizeof lo.w);
  std::memcpy(d.w + BIG384_LIMBS, hi.w, sizeof hi.w);
  return d;
}

BIGNUM *to_bn(const big384 &a) {
  unsigned char b[8 * BIG384_LIMBS];
  // Limbs run from low to high and BN_bin2bn wants the highest byte first, so byte k of the value
  // lands k places from the end. The caller frees the result.
  for (int k = 0; k < 8 * BIG384_LIMBS; k++)
    b[sizeof b - 1 - k] = (unsigned char)(a.w[k / 8] >> (8 * (k % 8)));
  return BN_bin2bn(b, sizeof b, nullptr);
}

std::string bn_hex(const BIGNUM *x) {
  char *s = BN_bn2hex(x);
  std::string out(s);
  OPENSSL_free(s);
  // BN_bn2hex prints capitals and may pad with a zero, so both are evened out to match hex().
  for (auto &c : out) c = (char)std::tolower((unsigned char)c);
  size_t z = out.find_first_not_of('0');
  return z == std::string::npos ? "0" : out.substr(z);
}

// Every constant-time operation on (a, b, d) modulo m against its reference.
void check_all(const big384 &a, const big384 &b, const dbig384 &d, const big384 &m, bool with_pow) {
  SCOPED_TRACE("a=" + hex(a) + " b=" + hex(b) + " d=" + hex(d.w, DBIG384_LIMBS) + " m=" + hex(m));
  big384_modulus md;
  // The constant-time functions take this prepared modulus, their references the plain m. a, b and
  // d are passed unreduced, so each function has to do its own reduction.
  big384_modulus_init_vartime(&md, &m);
  big384 want, got;

  big384_mod_vartime(&want, &a, &m);
  big384_mod(&got, &a, &md);
  EXPECT_EQ(hex(got), hex(want)) << "mod";
  dbig384_mod_vartime(&want, &d, &m);
  dbig384_mod(&got, &d, &md);
  EXPECT_EQ(hex(got), hex(want)) << "dmod";

  big384_modmul_vartime(&want, &a, &b, &m);
  big384_modmul(&got, &a, &b, &md);
  EXPECT_EQ(hex(got), hex(want)) << "modmul";
  big384_modsqr_vartime(&want, &a, &m);
  big384_modsqr(&got, &a, &md);
  EXPECT_EQ(hex(got), hex(want)) << "modsqr";
  big384_modneg_vartime(&want, &a, &m);
  big384_modneg(&got, &a, &md);
  EXPECT_EQ(hex(got), hex(want)) << "modneg";

  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *ba = to_bn(a), *bb = to_bn(b), *bm = to_bn(m), *t = BN_new();
  // BN_mod_add and BN_mod_sub accept operands above the modulus and give a result from 0 to m - 1;
  // for 1 - 3 modulo 7 that is 5.
  BN_mod_add(t, ba, bb, bm, ctx);
  big384_modadd(&got, &a, &b, &md);
  EXPECT_EQ(hex(got), bn_hex(t)) << "modadd";
  BN_mod_sub(t, ba, bb, bm, ctx);
  big384_modsub(&got, &a, &b, &md);
  EXPECT_EQ(hex(got), bn_hex(t)) << "modsub";
  BN_free(ba);
  BN_free(bb);
  BN_free(bm);
  BN_free(t);
  BN_CTX_free(ctx);

  big384 sentinel = from_u64(0xdead);
  want = got = sentinel;
  bool want_ok = big384_modinv_vartime(&want, &a, &m);
  bool got_ok = big384_modinv(&got, &a, &md);
  EXPECT_EQ(got_ok, want_ok) << "modinv";
  EXPECT_EQ(hex(got), hex(want)) << "modinv"; // the sentinel stays when there is none
  want = got = sentinel;
  want_ok = big384_moddiv_vartime(&want, &b, &a, &m);
  got_ok = big384_moddiv(&got, &b, &a, &md);
  EXPECT_EQ(got_ok, want_ok) << "moddiv";
  EXPECT_EQ(hex(got), hex(want)) << "moddiv";

  // b serves as the exponent. The step is optional because it costs a long chain of
  // multiplications.
  if (with_pow) {
    big384_modpow_vartime(&want, &a, &b, &m);
    big384_modpow(&got, &a, &b, &md);
    EXPECT_EQ(hex(got), hex(want)) << "modpow";
  }
}

// Moduli of every limb count, odd and even; powers of 2^64 need the widest Barrett
// constant (2^(64 (n + 1)) itself).
std::vector<big384> edge_moduli() {
  std::vector<big384> ms = {from_u64(1),         from_u64(2),
                            from_u64(3),         from_u64(7),
                            from_u64(10),        from_u64(1000003),
                            from_u64(~0ULL),     BIG384_CURVE_ORDER,
                            BIG384_FIELD_PRIME,  plus(BIG384_CURVE_ORDER, 1),
                            minus(pow2(384), 1), all_ones(),
                            pow2(447),           plus(pow2(447), 1)};
  // At each limb border: 2^64 - 1 fills one limb, while 2^64 and 2^64 + 1 already need a second.
  for (int k = 64; k < 448; k += 64) {
    ms.push_back(pow2(k));
    ms.push_back(plus(pow2(k), 1));
    ms.push_back(minus(pow2(k), 1));
  }
  big384 two_r;
  big384_add(&two_r, &BIG384_CURVE_ORDER, &BIG384_CURVE_ORDER);
  ms.push_back(two_r);
  // 2^s times an odd part: the two halves of the even inverse.
  big384 r_shifted = BIG384_CURVE_ORDER;
  // A hundred doublings multiply r by 2^100; 255 + 100 = 355 bits still fit the 448.
  for (int i = 0; i < 100; i++) big384_add(&r_shifted, &r_shifted, &r_shifted);
  ms.push_back(r_shifted);
  return ms;
}

} // namespace

TEST(Big384Ct, EdgeOperandsAgreeWithVariableTime) {
  for (const big384 &m : edge_moduli()) {
    std::vector<big384> ops = {from_u64(0), from_u64(1), from_u64(2), minus(m, 1),
                               m,           plus(m, 1),  all_ones(),  pow2(447)};
    big384 twice;
    // big384_add returns true when the sum does not fit, as for m = 2^447, and then 2m is left
    // out.
    if (!big384_add(&twice, &m, &m)) ops.push_back(twice);
    std::vector<dbig384> doubles;
    dbig384 zero = {}, full;
    for (auto &w : full.w) w = ~0ULL;
    doubles = {zero, full};
    dbig384 sq;
    // m squared leaves the remainder 0, and (m - 1) squared leaves 1 for m above 1.
    big384_mul(&sq, &m, &m);
    doubles.push_back(sq);
    big384 mm1 = minus(m, 1);
    big384_mul(&sq, &mm1, &mm1);
    doubles.push_back(sq);
    // Each ordered pair is run, with the double-size operand rotating by i + j. The power is
    // limited to the exponents 0, 1 and 2 and to pairs with equal indices.
    for (size_t i = 0; i < ops.size(); i++)
      for (size_t j = 0; j < ops.size(); j++)
        check_all(ops[i], ops[j], doubles[(i + j) % doubles.size()], m, j < 3 || i == j);
  }
}

TEST(Big384Ct, RandomOperandsAgreeWithVariableTime) {
  std::mt19937_64 g(20250117);
  std::vector<big384> fixed = {BIG384_CURVE_ORDER, BIG384_FIELD_PRIME};
  for (int iter = 0; iter < 1500; iter++) {
    // Every third round takes a fixed modulus, r and the field prime in turn: round 0 has r, round
    // 3 the prime, round 6 r again.
    big384 m = iter % 3 == 0 ? fixed[iter / 3 % 2] : random_big(g, 448);
    if (big384_is_zero_vartime(&m)) m = from_u64(1 + (g() & 0xff));
    // Operands above m, below it, and far below it.
    int bits = iter % 2 ? 448 : big384_nbits_vartime(&m);
    check_all(random_big(g, bits), random_big(g, bits), random_dbig(g), m, iter % 10 == 0);
  }
}

// The inverse proper, on odd moduli and on 2^s times an odd part for s up to 447.
TEST(Big384Ct, InversesMultiplyToOne) {
  std::mt19937_64 g(7);
  for (int iter = 0; iter < 300; iter++) {
    int s = iter % 2 ? (int)(g() % 448) : 0;
    // The odd part gets at most 448 - s bits, so the s doublings cannot overflow; with s = 447 it
    // is 1 and m is 2^447.
    big384 m = random_big(g, 448 - s);
    m.w[0] |= 1;
    for (int i = 0; i < s; i++) big384_add(&m, &m, &m);
    // Modulo 1 the product would be 0, not 1.
    if (big384_nbits_vartime(&m) < 2) continue;
    big384_modulus md;
    big384_modulus_init_vartime(&md, &m);
    big384 a = random_big(g, 448), inv, prod;
    // An odd a shares no factor 2 with m. It can still share an odd factor, and such rounds are
    // skipped below.
    a.w[0] |= 1;
    if (!big384_modinv(&inv, &a, &md)) continue;
    big384_modmul(&prod, &a, &inv, &md);
    EXPECT_EQ(hex(prod), "1") << hex(a) << " " << hex(m);
    EXPECT_EQ(big384_cmp_vartime(&inv, &m), -1);
  }
}

TEST(Big384Ct, ModpowEdgeExponents) {
  // Small powers that can be checked by hand: 2^10 = 1024 leaves 0 modulo 1024, 3^4 = 81 leaves 1
  // modulo 10, and 2^63 stays below 2^64 - 1.
  struct Case {
    uint64_t a, e, m;
    const char *result;
  } cases[] = {
      {1, 0, 1, "1"}, // e = 0 gives 1 even modulo 1
      {0, 0, 7, "1"}, {5, 0, 7, "1"},     {3, 1, 1, "0"},  {0, 5, 7, "0"},
      {3, 7, 7, "3"}, {2, 10, 1024, "0"}, {3, 4, 10, "1"}, {2, 63, ~0ULL, "8000000000000000"},
  };
  for (const auto &c : cases) {
    big384 a = from_u64(c.a), e = from_u64(c.e), m = from_u64(c.m), r;
    big384_modulus md;
    big384_modulus_init_vartime(&md, &m);
    big384_modpow(&r, &a, &e, &md);
    EXPECT_EQ(hex(r), c.result) << c.a << "^" << c.e << " mod " << c.m;
  }
  // The top window of a 448-bit exponent: Fermat modulo r for e = (r - 1) * k + 1.
  big384 e = all_ones(), r, want;
  big384 a = from_u64(5);
  big384_modpow_vartime(&want, &a, &e, &BIG384_CURVE_ORDER);
  big384_modpow(&r, &a, &e, big384_order_modulus());
  EXPECT_EQ(hex(r), hex(want));
}

TEST(Big384Ct, MasksAndSelect) {
  big384 zero = from_u64(0), one = from_u64(1), top = pow2(447), r;
  // Predicates return a full-word mask, all ones for true and 0 for false, which big384_select
  // takes as is: all ones picks its first operand, 0 the second.
  EXPECT_EQ(big384_is_zero(&zero), ~0ULL);
  EXPECT_EQ(big384_is_zero(&top), 0u);
  EXPECT_EQ(big384_less(&one, &top), ~0ULL);
  EXPECT_EQ(big384_less(&top, &one), 0u);
  EXPECT_EQ(big384_less(&one, &one), 0u);
  dbig384 lo = {}, hi = {};
  hi.w[DBIG384_LIMBS - 1] = 1;
  EXPECT_EQ(dbig384_less(&lo, &hi), ~0ULL);
  EXPECT_EQ(dbig384_less(&hi, &lo), 0u);
  big384_select(&r, &one, &top, ~0ULL);
  EXPECT_EQ(hex(r), "1");
  big384_select(&r, &one, &top, 0);
  EXPECT_EQ(hex(r), hex(top));
}

TEST(Big384Ct, OrderModulusIsR) {
  const big384_modulus *md = big384_order_modulus();
  EXPECT_EQ(big384_cmp_vartime(&md->m, &BIG384_CURVE_ORDER), 0);
  // r has 255 bits, which take four 64-bit limbs.
  EXPECT_EQ(md->limbs, 4);
  EXPECT_EQ(md->bits, 255);
}
