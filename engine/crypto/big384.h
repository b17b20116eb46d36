// Fixed-width unsigned integers under the BIG class: a single size of 7 64-bit limbs (384
// bits of value plus room for unreduced sums) and a double size of 14 limbs.
// Functions are constant time in their operands unless their name ends in _vartime.
#pragma once

#include <cstddef>
#include <cstdint>

// Limbs are little-endian: w[0] is the least significant word. A single-size value may use
// all 448 bits (a sum of two 384-bit values has bit 384 set); its byte forms cover the low
// 384 bits only. Likewise a double-size value's byte forms cover its low 768 bits.
constexpr int BIG384_LIMBS = 7;
constexpr int DBIG384_LIMBS = 14;
constexpr int BIG384_BYTES = 48;
constexpr int DBIG384_BYTES = 96;
constexpr int BIG384_BITS = 384;
// Longest decimal text of a single-size value (2^448 - 1 has 135 digits).
constexpr int BIG384_DECIMAL_MAX = 136;

struct big384 {
  uint64_t w[BIG384_LIMBS];
};

struct dbig384 {
  uint64_t w[DBIG384_LIMBS];
};

// The BLS12-381 group order r and field prime p, and -p^-1 mod 2^29 (the Montgomery
// constant of the field in 29-bit words).
extern const big384 BIG384_CURVE_ORDER;
extern const big384 BIG384_FIELD_PRIME;
constexpr uint32_t BIG384_MCONST = 0x1ffcfffd;

// ---- general arithmetic ------------------------------------------------------------------
//
// The _vartime functions of this first group are general arithmetic whose running time
// depends on the sizes and values of the operands, for public data; the others (setting,
// sums, products, byte forms, the random draw) run the same steps for every value. Secrets
// go through the modular functions further down.
// Divisors and moduli must be non-zero; the callers check that (a zero divisor is a
// programming error here, trapped by assert in debug builds and answered with zero in the
// others, which define NDEBUG).

void big384_zero(big384 *a);
void big384_from_u64(big384 *a, uint64_t v);
bool big384_is_zero_vartime(const big384 *a);
bool dbig384_is_zero_vartime(const dbig384 *a);
// Number of significant bits; 0 for zero.
int big384_nbits_vartime(const big384 *a);
int dbig384_nbits_vartime(const dbig384 *a);
// -1, 0 or 1 as a is below, equal to or above b.
int big384_cmp_vartime(const big384 *a, const big384 *b);
int dbig384_cmp_vartime(const dbig384 *a, const dbig384 *b);
bool big384_is_odd(const big384 *a);

// Out: r = a + b modulo 2^448 (2^896). Returns the carry out of the top limb. r may alias.
bool big384_add(big384 *r, const big384 *a, const big384 *b);
bool dbig384_add(dbig384 *r, const dbig384 *a, const dbig384 *b);
// Out: r = a - b modulo 2^448 (2^896). Returns true when b > a (a borrow). r may alias.
bool big384_sub(big384 *r, const big384 *a, const big384 *b);
bool dbig384_sub(dbig384 *r, const dbig384 *a, const dbig384 *b);

// Out: r = a, widened to double size.
void big384_widen(dbig384 *r, const big384 *a);
// Out: r = a when a fits below 2^bits (bits at most 448); returns false, r untouched, otherwise.
bool dbig384_narrow_vartime(big384 *r, const dbig384 *a, int bits);
// True when a < 2^bits.
bool big384_fits_vartime(const big384 *a, int bits);

// Out: r = a * b, exact.
void big384_mul(dbig384 *r, const big384 *a, const big384 *b);
void big384_sqr(dbig384 *r, const big384 *a);

// Out: r = a mod m, q = floor(a / m). m non-zero.
void big384_mod_vartime(big384 *r, const big384 *a, const big384 *m);
void dbig384_mod_vartime(big384 *r, const dbig384 *a, const big384 *m);
void big384_div_vartime(big384 *q, const big384 *a, const big384 *b);
void dbig384_div_vartime(dbig384 *q, const dbig384 *a, const big384 *m);

// Modular operations, m non-zero; inputs may exceed m. Results lie in [0, m).
void big384_modmul_vartime(big384 *r, const big384 *a, const big384 *b, const big384 *m);
void big384_modsqr_vartime(big384 *r, const big384 *a, const big384 *m);
// (m - a) mod m: zero for a multiple of m.
void big384_modneg_vartime(big384 *r, const big384 *a, const big384 *m);
// r = a^-1 mod m. Returns false, r untouched, when gcd(a, m) is not 1 (for m = 1 the
// inverse is 0).
bool big384_modinv_vartime(big384 *r, const big384 *a, const big384 *m);
// r = a * b^-1 mod m; false, r untouched, when b has no inverse modulo m.
bool big384_moddiv_vartime(big384 *r, const big384 *a, const big384 *b, const big384 *m);
// r = a^e mod m for e > 0; r = 1 (unreduced, even for m = 1) when e is zero.
void big384_modpow_vartime(big384 *r, const big384 *a, const big384 *e, const big384 *m);
// The Jacobi symbol (a/m) for odd m > 1; 0 when m is even or at most 1, or a is 0.
int big384_jacobi_vartime(const big384 *a, const big384 *m);

// Word-by-word Montgomery reduction in 29-bit words: T = d; for i = 0..13, q = (word i of
// T) * mconst mod 2^29 and T += q * m * 2^(29 i); the result is floor(T / 2^406). With
// m = p and mconst = BIG384_MCONST it is d * 2^-406 mod p, possibly not below p. Out: r
// (double size, since an arbitrary d can leave more than 384 bits).
void big384_monty(dbig384 *r, const dbig384 *d, const big384 *m, uint32_t mconst);

// A draw in [0, m), m non-zero: T = 2 * nbits(m) bits are taken from next() bytes, each
// byte lowest bit first, shifted into D most significant first; the result is D mod m.
// Consumes ceil(T / 8) bytes. Constant time in the drawn bytes (the draw is a secret).
using big384_byte_source = unsigned char (*)(void *ctx);
void big384_randomnum(big384 *r, const big384 *m, big384_byte_source next, void *ctx);

// Out: a, read big-endian from len bytes (len at most 56; 112 for dbig384).
void big384_from_bytes(big384 *a, const unsigned char *bytes, size_t len);
void dbig384_from_bytes(dbig384 *a, const unsigned char *bytes, size_t len);
// Out: the low 384 (768) bits of a, 48 (96) bytes big-endian.
void big384_to_bytes(unsigned char out[BIG384_BYTES], const big384 *a);
void dbig384_to_bytes(unsigned char out[DBIG384_BYTES], const dbig384 *a);

// Writes the decimal digits of a (no sign, no leading zeros, "0" for zero) and a NUL into
// out, which holds at least BIG384_DECIMAL_MAX bytes. Returns the number of digits.
size_t big384_to_decimal_vartime(char *out, const big384 *a);
// Reads len decimal digits. Returns 0 on success, -1 when a character is not a digit
// (a untouched), -2 when the value is 2^384 or more (a untouched). The empty text is zero.
int big384_from_decimal_vartime(big384 *a, const char *text, size_t len);

// ---- constant time ----------------------------------------------------------------------
//
// These functions run the same instructions and touch the same addresses whatever the
// values of their operands: no branch and no memory index depends on them, and no hardware
// division sees them. The modulus is public: its limb count and bit length set the
// loop bounds. Operands are read at their full width (7 or 14 limbs), so a small secret
// costs as much as a large one. Results equal those of the _vartime functions above.

// A public modulus with what its reductions need: m, its limb count n and bit length, the
// Barrett constant floor(2^(128 n) / m) (n + 2 limbs), and 2^(64 i) mod m for i from n to
// 13, which fold the limbs of a value above n into n + 2 limbs.
struct big384_modulus {
  big384 m;
  int limbs;
  int bits;
  uint64_t mu[BIG384_LIMBS + 2];
  uint64_t fold[DBIG384_LIMBS][BIG384_LIMBS];
};

// Out: md for m (non-zero; a zero m makes every reduction below answer zero). Variable time
// in m, which is public.
void big384_modulus_init_vartime(big384_modulus *md, const big384 *m);
// The group order r, prepared once.
const big384_modulus *big384_order_modulus();

// Masks are 0 or all ones. Out: all ones when a < b, when a is zero.
uint64_t big384_less(const big384 *a, const big384 *b);
uint64_t dbig384_less(const dbig384 *a, const dbig384 *b);
uint64_t big384_is_zero(const big384 *a);
// Out: r = a where mask is all ones, b where it is 0. r may alias a or b.
void big384_select(big384 *r, const big384 *a, const big384 *b, uint64_t mask);

// Out: r = a mod m, for any single or double a.
void big384_mod(big384 *r, const big384 *a, const big384_modulus *m);
void dbig384_mod(big384 *r, const dbig384 *a, const big384_modulus *m);
// Out: r = (a * b), (a + b), (a - b), (-a) modulo m, in [0, m), for any single a and b
// (inputs above m allowed). r may alias. modneg gives 0 for a multiple of m, as
// big384_modneg_vartime does.
void big384_modmul(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m);
void big384_modsqr(big384 *r, const big384 *a, const big384_modulus *m);
void big384_modadd(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m);
void big384_modsub(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m);
void big384_modneg(big384 *r, const big384 *a, const big384_modulus *m);
// Out: r = a^-1 mod m; returns false, r untouched, when gcd(a, m) is not 1 (for m = 1 the
// inverse is 0). Constant time for every m: a binary extended gcd of 2 nbits(m) fixed steps
// on the odd part of m, and for even m a 2-adic Newton inverse joined to it by the Chinese
// remainder theorem. Only the final yes or no is revealed, by the return value.
bool big384_modinv(big384 *r, const big384 *a, const big384_modulus *m);
// Out: r = a * b^-1 mod m; false, r untouched, when b has no inverse modulo m.
bool big384_moddiv(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m);
// Out: r = a^e mod m, with the results of big384_modpow_vartime (1 for e = 0, even for m = 1).
// Fixed 4-bit windows over all 448 bits of e, each table entry read for every window.
void big384_modpow(big384 *r, const big384 *a, const big384 *e, const big384_modulus *m);
