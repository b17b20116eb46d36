// The fixed-width arithmetic under BIG: the reference vectors of amcl/big.json, and random
// operands checked against OpenSSL's BIGNUM as an independent oracle.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/bn.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crypto/big384.h"
#include "hex_bytes.h"
#include "vectors.h"

using nlohmann::json;

namespace {

// The minimal big-endian hex form used by the vectors: "00" for zero.
std::string minimal(const unsigned char *b, size_t n) {
  size_t i = 0;
  while (i < n && b[i] == 0) i++;
  // Whole zero bytes are stripped, never half ones, so 3 gives "03"; with nothing left the value
  // is zero.
  if (i == n) return "00";
  return hex(b + i, n - i);
}

// Goes through big384_to_bytes, so a wrong byte encoding shows up here too; limbs_hex further down
// reads the limbs directly.
std::string minimal(const big384 &a) {
  unsigned char b[BIG384_BYTES];
  big384_to_bytes(b, &a);
  return minimal(b, sizeof b);
}

std::string minimal(const dbig384 &a) {
  unsigned char b[DBIG384_BYTES];
  dbig384_to_bytes(b, &a);
  return minimal(b, sizeof b);
}

big384 from_hex(const std::string &h) {
  auto b = unhex(h);
  big384 a;
  big384_from_bytes(&a, b.data(), b.size());
  return a;
}

dbig384 dfrom_hex(const std::string &h) {
  auto b = unhex(h);
  dbig384 a;
  dbig384_from_bytes(&a, b.data(), b.size());
  return a;
}

big384 from_u64(uint64_t v) {
  big384 a;
  big384_from_u64(&a, v);
  return a;
}

// Resolves the vectors' operand names (A, B, r, rm1, decimal numbers...).
big384 named(const json &vectors, const std::string &name) {
  const json &in = vectors["named_inputs"];
  if (name == "rm1" || name == "pm1") {
    big384 x = from_hex(in[name == "rm1" ? "r" : "p"].get<std::string>());
    big384 one = from_u64(1);
    big384_sub(&x, &x, &one);
    return x;
  }
  if (name == "2p384m1") return from_hex(std::string(96, 'f'));
  if (in.contains(name)) return from_hex(in[name].get<std::string>());
  big384 x;
  // What is left has to be a decimal number; a misspelt name fails here and is printed.
  EXPECT_EQ(big384_from_decimal_vartime(&x, name.data(), name.size()), 0) << name;
  return x;
}

struct Stream {
  std::vector<unsigned char> bytes;
  size_t pos = 0;
};

unsigned char next_byte(void *ctx) {
  auto *s = static_cast<Stream *>(ctx);
  // Past the end the stream gives zeros and pos stays put, so a draw that asks for too much gets
  // no error from here.
  return s->pos < s->bytes.size() ? s->bytes[s->pos++] : 0;
}

Stream seed_stream() {
  json rng = load_vectors("amcl/rng.json");
  Stream s;
  s.bytes = unhex(rng["vectors"][0]["stream"].get<std::string>());
  return s;
}

} // namespace

TEST(Big384, Constants) {
  json v = load_vectors("amcl/big.json");
  EXPECT_EQ(minimal(BIG384_CURVE_ORDER), v["constants"]["r_group_order"]);
  EXPECT_EQ(minimal(BIG384_FIELD_PRIME), v["constants"]["p_field_prime"]);
  EXPECT_EQ(BIG384_MCONST,
            std::stoul(v["constants"]["MConst_BLS381_hex"].get<std::string>(), nullptr, 16));
}

TEST(Big384, MinimalByteFormAndBits) {
  json v = load_vectors("amcl/big.json");
  for (const auto &c : v["minimal_byte_form"]) {
    std::string value = c["value"];
    SCOPED_TRACE(value);
    // rfind(text, 0) == 0 means "starts with". The value text picks the route, as sums and squares
    // are not names that named() can resolve.
    if (value.rfind("(2^384 - 1) + 1", 0) == 0) {
      big384 a = named(v, "2p384m1"), one = from_u64(1), s;
      // The limbs have 448 bits, so 2^384 is no overflow: it is 1 followed by 384 zero bits, 385
      // bits long.
      EXPECT_FALSE(big384_add(&s, &a, &one));
      EXPECT_EQ(minimal(s), c["minimal"]);
      EXPECT_EQ(big384_nbits_vartime(&s), c["nbits"]);
    } else if (value.rfind("A^2", 0) == 0) {
      big384 a = named(v, "A");
      dbig384 d;
      big384_sqr(&d, &a);
      EXPECT_EQ(minimal(d), c["minimal"]);
      EXPECT_EQ(dbig384_nbits_vartime(&d), c["nbits"]);
    } else if (value == "double-size zero") {
      dbig384 d = {};
      EXPECT_EQ(minimal(d), c["minimal"]);
      EXPECT_EQ(dbig384_nbits_vartime(&d), c["nbits"]);
    } else {
      big384 a = named(v, value);
      unsigned char b[BIG384_BYTES];
      big384_to_bytes(b, &a);
      EXPECT_EQ(hex(b, sizeof b), c["fixed48"]);
      EXPECT_EQ(minimal(a), c["minimal"]);
      EXPECT_EQ(big384_nbits_vartime(&a), c["nbits"]);
    }
  }
}

TEST(Big384, ModularVectors) {
  json v = load_vectors("amcl/big.json");
  for (const auto &c : v["modmul"]) {
    big384 r;
    big384 a = named(v, c["a"]), b = named(v, c["b"]), m = named(v, c["m"]);
    big384_modmul_vartime(&r, &a, &b, &m);
    EXPECT_EQ(minimal(r), c["result"]) << c.dump();
  }
  for (const auto &c : v["modsqr"]) {
    big384 r, a = named(v, c["a"]), m = named(v, c["m"]);
    big384_modsqr_vartime(&r, &a, &m);
    EXPECT_EQ(minimal(r), c["result"]) << c.dump();
  }
  for (const auto &c : v["moddiv"]) {
    big384 r, a = named(v, c["a"]), b = named(v, c["b"]), m = named(v, c["m"]);
    // r holds the quotient only on success, so a refusal ends the test before it is read.
    ASSERT_TRUE(big384_moddiv_vartime(&r, &a, &b, &m));
    EXPECT_EQ(minimal(r), c["result"]) << c.dump();
  }
  for (const auto &c : v["jacobi"]) {
    big384 a = named(v, c["a"]), m = named(v, c["m"]);
    EXPECT_EQ(big384_jacobi_vartime(&a, &m), c["result"]) << c.dump();
  }
  for (const auto &c : v["sdiv"]) {
    big384 q, a = named(v, c["a"]), b = named(v, c["b"]);
    big384_div_vartime(&q, &a, &b);
    EXPECT_EQ(minimal(q), c["quotient"]) << c.dump();
  }
  for (const auto &c : v["dmod"]) {
    big384 r, m = named(v, c["m"]);
    dbig384 d = dfrom_hex(c["d_hex"]);
    dbig384_mod_vartime(&r, &d, &m);
    EXPECT_EQ(minimal(r), c["result"]) << c.dump();
  }
  for (const auto &c : v["ddiv"]) {
    big384 m = named(v, c["m"]);
    dbig384 q, d = dfrom_hex(c["d_hex"]);
    dbig384_div_vartime(&q, &d, &m);
    EXPECT_EQ(minimal(q), c["quotient"]) << c.dump();
  }
  for (const auto &c : v["monty"]["cases"]) {
    big384 m = named(v, c["m"]);
    dbig384 r, d = dfrom_hex(c["d_hex"]);
    // The constant is the same for every case, whatever its m, and the result is compared at
    // double size.
    big384_monty(&r, &d, &m, BIG384_MCONST);
    EXPECT_EQ(minimal(r), c["result"]) << c.dump();
  }
}

// modneg reduces: a multiple of m gives 0 (the reference library returns m there).
TEST(Big384, ModnegOfMultipleIsZero) {
  json v = load_vectors("amcl/big.json");
  for (const auto &c : v["modneg"]) {
    big384 r, a = named(v, c["a"]), m = named(v, c["m"]), am;
    big384_modneg_vartime(&r, &a, &m);
    // a mod m tells which cases are multiples. For a = 14 and m = 7 the result has to be 0, and
    // the vector's own value is not looked at.
    big384_mod_vartime(&am, &a, &m);
    if (big384_is_zero_vartime(&am)) {
      EXPECT_TRUE(big384_is_zero_vartime(&r)) << c.dump();
    } else {
      EXPECT_EQ(minimal(r), c["result"]) << c.dump();
    }
  }
}

// Where an inverse exists the vectors hold it; everywhere else modinv must refuse.
TEST(Big384, ModinvOnlyWhenInvertible) {
  json v = load_vectors("amcl/big.json");
  for (const auto &c : v["invmodp"]) {
    big384 r, a = named(v, c["a"]), m = named(v, c["m"]);
    std::string kind = c["case"];
    bool ok = big384_modinv_vartime(&r, &a, &m);
    // "no inverse" does not start with "inverse", so the order of the two tests does not matter. A
    // case of another kind is run without a check.
    if (kind.rfind("inverse", 0) == 0) {
      ASSERT_TRUE(ok) << c.dump();
      EXPECT_EQ(minimal(r), c["result"]) << c.dump();
    } else if (kind.rfind("no inverse", 0) == 0) {
      EXPECT_FALSE(ok) << c.dump();
    }
  }
  // Even moduli: the true inverse where one exists.
  big384 r, seven = from_u64(7), three = from_u64(3), ten = from_u64(10), one = from_u64(1);
  // 7 * 3 = 21 leaves 1 modulo 10, so 7 and 3 are each other's inverse.
  ASSERT_TRUE(big384_modinv_vartime(&r, &seven, &ten));
  EXPECT_EQ(minimal(r), "03");
  ASSERT_TRUE(big384_modinv_vartime(&r, &three, &ten));
  EXPECT_EQ(minimal(r), "07");
  // Modulo 1 every number is congruent to 0, and 0 counts as the inverse.
  ASSERT_TRUE(big384_modinv_vartime(&r, &seven, &one));
  EXPECT_EQ(minimal(r), "00");
  big384 two = from_u64(2);
  EXPECT_FALSE(big384_moddiv_vartime(&r, &one, &two, &ten));
}

TEST(Big384, RandomnumSequence) {
  json v = load_vectors("amcl/big.json");
  Stream s = seed_stream();
  for (const auto &c : v["randomnum_sequence"]["draws"]) {
    big384 r, m = from_hex(c["modulus"]);
    // All draws read one stream, so their order matters. The position before each draw shows
    // whether the one before took exactly the expected number of bytes; a byte more or less would
    // shift the values that follow.
    EXPECT_EQ(s.pos, c["stream_offset"].get<size_t>());
    big384_randomnum(&r, &m, next_byte, &s);
    EXPECT_EQ(minimal(r), c["value"]) << c.dump();
  }
  // After the 260 start-up bytes of a context.
  s.pos = 260;
  const json &after = v["randomnum_after_260_bytes"];
  big384 r, m1000003 = from_u64(1000003);
  // These three draws follow one another without a reset, so the third value also depends on how
  // much the first two consumed.
  big384_randomnum(&r, &BIG384_CURVE_ORDER, next_byte, &s);
  EXPECT_EQ(minimal(r), after["first_mod_r"]);
  big384_randomnum(&r, &BIG384_CURVE_ORDER, next_byte, &s);
  EXPECT_EQ(minimal(r), after["second_mod_r"]);
  big384_randomnum(&r, &m1000003, next_byte, &s);
  EXPECT_EQ(minimal(r), after["third_mod_1000003"]);
}

TEST(Big384, ModpowEdgeCases) {
  big384 r, one = from_u64(1), zero = from_u64(0), three = from_u64(3), seven = from_u64(7);
  big384_modpow_vartime(&r, &one, &zero, &one);
  EXPECT_EQ(minimal(r), "01"); // exponent zero gives 1 for every modulus
  big384_modpow_vartime(&r, &three, &one, &one);
  EXPECT_EQ(minimal(r), "00");
  big384_modpow_vartime(&r, &three, &seven, &seven); // 3^7 mod 7 = 3 (Fermat)
  EXPECT_EQ(minimal(r), "03");
  // Euler's criterion: 5 is not a square modulo r, so 5^((r - 1) / 2) = r - 1.
  big384 rm1 = BIG384_CURVE_ORDER, half, two = from_u64(2), five = from_u64(5);
  big384_sub(&rm1, &rm1, &one);
  // r is odd, so r - 1 is even and the halving leaves no remainder. A nonzero square would give 1
  // here instead of r - 1.
  big384_div_vartime(&half, &rm1, &two);
  big384_modpow_vartime(&r, &five, &half, &BIG384_CURVE_ORDER);
  EXPECT_EQ(big384_cmp_vartime(&r, &rm1), 0);
}

TEST(Big384, DecimalForms) {
  struct Case {
    const char *text;
    const char *hex;
  } cases[] = {
      {"0", "00"},
      {"", "00"},
      {"42", "2a"},
      {"18446744073709551616", "010000000000000000"}, // 2^64
      {"10000000000000000000", "8ac7230489e80000"},   // exactly one 19-digit chunk
      {"52435875175126190479447740508185965837690552500527637822603658699938581184513",
       "73eda753299d7d483339d80809a1d80553bda402fffe5bfeffffffff00000001"},
  };
  for (const auto &c : cases) {
    big384 a;
    // The text is parsed, compared as hex and printed again. An empty text counts as 0 and comes
    // back as "0", which the last check allows for.
    ASSERT_EQ(big384_from_decimal_vartime(&a, c.text, strlen(c.text)), 0) << c.text;
    EXPECT_EQ(minimal(a), c.hex) << c.text;
    char out[BIG384_DECIMAL_MAX];
    big384_to_decimal_vartime(out, &a);
    EXPECT_STREQ(out, *c.text ? c.text : "0");
  }
  big384 a = from_u64(5);
  // -1 reports a character that is no digit, and a sign is no digit either: negative numbers are
  // refused.
  EXPECT_EQ(big384_from_decimal_vartime(&a, "12a", 3), -1);
  EXPECT_EQ(big384_from_decimal_vartime(&a, "-1", 2), -1);
  // 2^384 - 1 is accepted, 2^384 refused.
  const char *max = "394020061963944792122790401001436138050797392704654466679482934042457217714972"
                    "10611414266254884915640806627990306815";
  // One more than max, differing only in the last digit. The limit is 2^384 although the limbs
  // could hold more, and -2 tells this failure from a bad character.
  const char *over =
      "394020061963944792122790401001436138050797392704654466679482934042457217714972"
      "10611414266254884915640806627990306816";
  ASSERT_EQ(big384_from_decimal_vartime(&a, max, strlen(max)), 0);
  EXPECT_EQ(minimal(a), std::string(96, 'f'));
  EXPECT_EQ(big384_from_decimal_vartime(&a, over, strlen(over)), -2);
  EXPECT_EQ(minimal(a), std::string(96, 'f')); // untouched on failure
  // Leading zeros are read and not written back.
  ASSERT_EQ(big384_from_decimal_vartime(&a, "007", 3), 0);
  char out[BIG384_DECIMAL_MAX];
  big384_to_decimal_vartime(out, &a);
  EXPECT_STREQ(out, "7");
  // The full 448-bit width prints.
  big384 top;
  std::memset(top.w, 0xff, sizeof top.w);
  // 2^448 - 1 has 135 decimal digits. The returned length leaves out the NUL, so the buffer needs
  // at least 136 bytes.
  EXPECT_EQ(big384_to_decimal_vartime(out, &top), 135u);
}

// ---- random operands against OpenSSL ---------------------------------------------------

namespace {

struct BnCtx {
  BN_CTX *ctx = BN_CTX_new();
  ~BnCtx() { BN_CTX_free(ctx); }
};

BIGNUM *to_bn(const uint64_t *w, int n) {
  std::vector<unsigned char> b(n * 8);
  // Byte k of the value, counted from the lowest, goes k places from the end, because BN_bin2bn
  // reads the highest byte first. The caller frees the returned BIGNUM.
  for (int k = 0; k < n * 8; k++) b[n * 8 - 1 - k] = (unsigned char)(w[k / 8] >> (8 * (k % 8)));
  return BN_bin2bn(b.data(), (int)b.size(), nullptr);
}

std::string bn_hex(const BIGNUM *x) {
  // BN_num_bytes is 0 for zero, so the vector is empty and minimal() turns it into "00".
  std::vector<unsigned char> b(BN_num_bytes(x));
  BN_bn2bin(x, b.data());
  return minimal(b.data(), b.size());
}

// Reads n limbs, 7 or 14, in full, so nothing above 384 bits is missed in the comparisons with
// BIGNUM.
std::string limbs_hex(const uint64_t *w, int n) {
  std::vector<unsigned char> b(n * 8);
  for (int k = 0; k < n * 8; k++) b[n * 8 - 1 - k] = (unsigned char)(w[k / 8] >> (8 * (k % 8)));
  return minimal(b.data(), b.size());
}

// Random values of random bit lengths, with runs of 0 and 1 bits that stress the
// quotient estimate of the long division.
big384 random_big(std::mt19937_64 &g, int maxbits) {
  big384 a;
  big384_zero(&a);
  int bits = (int)(g() % (maxbits + 1));
  for (int i = 0; i < bits; i++) {
    uint64_t bit;
    switch (g() % 3) {
    case 0:
      bit = 0;
      break;
    case 1:
      bit = 1;
      break;
    default:
      bit = g() & 1;
    }
    a.w[i / 64] |= bit << (i % 64);
  }
  if (bits) a.w[(bits - 1) / 64] |= 1ULL << ((bits - 1) % 64);
  return a;
}

} // namespace

TEST(Big384, AgreesWithOpenSSL) {
  BnCtx bc;
  std::mt19937_64 g(20240611);
  for (int iter = 0; iter < 3000; iter++) {
    big384 a = random_big(g, 448), b = random_big(g, 448), m = random_big(g, 448);
    // The divisions below need a modulus other than zero; the substitute lies between 1 and 256.
    if (big384_is_zero_vartime(&m)) m = from_u64(1 + (g() & 0xff));
    BIGNUM *ba = to_bn(a.w, 7), *bb = to_bn(b.w, 7), *bm = to_bn(m.w, 7);
    BIGNUM *t = BN_new(), *u = BN_new();
    SCOPED_TRACE(limbs_hex(a.w, 7) + " " + limbs_hex(b.w, 7) + " " + limbs_hex(m.w, 7));

    dbig384 prod;
    big384_mul(&prod, &a, &b);
    // t holds the product from here on and is the dividend for both the remainder and the quotient
    // check, so it must not be overwritten in between.
    BN_mul(t, ba, bb, bc.ctx);
    EXPECT_EQ(limbs_hex(prod.w, 14), bn_hex(t));

    big384 r;
    dbig384_mod_vartime(&r, &prod, &m);
    BN_mod(u, t, bm, bc.ctx);
    EXPECT_EQ(limbs_hex(r.w, 7), bn_hex(u));

    dbig384 dq;
    dbig384_div_vartime(&dq, &prod, &m);
    BN_div(u, nullptr, t, bm, bc.ctx);
    EXPECT_EQ(limbs_hex(dq.w, 14), bn_hex(u));

    big384 q;
    big384_div_vartime(&q, &a, &m);
    BN_div(u, nullptr, ba, bm, bc.ctx);
    EXPECT_EQ(limbs_hex(q.w, 7), bn_hex(u));

    bool ok = big384_modinv_vartime(&r, &a, &m);
    // BN_mod_inverse allocates its result and returns null when there is none, so the gcd decides
    // what to expect.
    BIGNUM *inv = BN_mod_inverse(nullptr, ba, bm, bc.ctx);
    BN_gcd(u, ba, bm, bc.ctx);
    bool invertible = BN_is_one(u) || BN_is_one(bm);
    EXPECT_EQ(ok, invertible);
    // Modulus 1 is checked apart: there the inverse has to be 0, whatever OpenSSL answers.
    if (ok && inv && !BN_is_one(bm)) {
      EXPECT_EQ(limbs_hex(r.w, 7), bn_hex(inv));
    }
    if (ok && BN_is_one(bm)) {
      EXPECT_TRUE(big384_is_zero_vartime(&r));
    }
    BN_free(inv);

    if (big384_is_odd(&m)) {
      big384 one = from_u64(1);
      int j = big384_jacobi_vartime(&a, &m);
      int expect = 0;
      // The Jacobi symbol is defined for odd m only. BN_kronecker gives 1 for m = 1, while 0 is
      // expected here, so that case never reaches it.
      if (big384_cmp_vartime(&m, &one) > 0 && !big384_is_zero_vartime(&a))
        expect = BN_kronecker(ba, bm, bc.ctx);
      EXPECT_EQ(j, expect);
    }

    if (iter % 10 == 0) {
      // The exponent has at most 64 + 383 = 447 bits, within the seven limbs.
      big384 e = random_big(g, 64 + iter % 384);
      BIGNUM *be = to_bn(e.w, 7);
      big384_modpow_vartime(&r, &a, &e, &m);
      // An exponent of zero has to give 1 even modulo 1, where OpenSSL gives 0, so it is kept
      // apart.
      if (big384_is_zero_vartime(&e)) {
        EXPECT_EQ(minimal(r), "01");
      } else {
        BN_mod_exp(u, ba, be, bm, bc.ctx);
        EXPECT_EQ(limbs_hex(r.w, 7), bn_hex(u));
      }
      BN_free(be);
    }

    char text[BIG384_DECIMAL_MAX];
    big384_to_decimal_vartime(text, &a);
    char *expect = BN_bn2dec(ba);
    EXPECT_STREQ(text, expect);
    OPENSSL_free(expect);

    // The checks in this loop are EXPECT and not ASSERT, so a failed one still gets to these
    // calls.
    BN_free(ba);
    BN_free(bb);
    BN_free(bm);
    BN_free(t);
    BN_free(u);
  }
}

// Divisors whose top limb makes the quotient estimate overshoot.
TEST(Big384, DivisionCorrectionCases) {
  BnCtx bc;
  big384 m;
  big384_zero(&m);
  m.w[0] = 1;
  m.w[1] = 0x8000000000000000ULL;
  dbig384 d;
  std::memset(d.w, 0, sizeof d.w);
  // d is (2^127 - 1) * 2^128 and m is 2^127 + 1. The two top limbs of d divided by the top limb of
  // m give 2^64 - 1, the largest value a quotient limb can hold.
  d.w[3] = 0x7fffffffffffffffULL;
  d.w[2] = 0xffffffffffffffffULL;
  d.w[1] = 0;
  big384 r;
  dbig384_mod_vartime(&r, &d, &m);
  BIGNUM *bd = to_bn(d.w, 14), *bm = to_bn(m.w, 7), *u = BN_new();
  BN_mod(u, bd, bm, bc.ctx);
  EXPECT_EQ(minimal(r), bn_hex(u));
  BN_free(bd);
  BN_free(bm);
  BN_free(u);
}
