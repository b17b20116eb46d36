// Fixed-width unsigned arithmetic in 64-bit limbs: addition, multiplication, long division
// (Knuth's algorithm D), the modular operations built on it, the byte and decimal forms, and
// constant-time modular arithmetic (Barrett reduction, binary gcd, fixed-window powers).
#include "crypto/big384.h"

#include <cassert>
#include <cstring>

// The constant-time check (tests/ct) builds this file with BIG384_CT_VALGRIND: memcheck then
// follows secrets as undefined memory, and DECLASSIFY marks a value that is published.
#ifdef BIG384_CT_VALGRIND
#include <valgrind/memcheck.h>
#define DECLASSIFY(p, len) VALGRIND_MAKE_MEM_DEFINED(p, len)
#else
#define DECLASSIFY(p, len) ((void)(p), (void)(len))
#endif

using u128 = unsigned __int128;
using s128 = __int128;

// Scratch limb arrays hold the widest intermediate: a Montgomery sum of 897 bits.
constexpr int WORK_LIMBS = 16;

const big384 BIG384_CURVE_ORDER = {{0xffffffff00000001ULL, 0x53bda402fffe5bfeULL,
                                    0x3339d80809a1d805ULL, 0x73eda753299d7d48ULL, 0, 0, 0}};
const big384 BIG384_FIELD_PRIME = {{0xb9feffffffffaaabULL, 0x1eabfffeb153ffffULL,
                                    0x6730d2a0f6b0f624ULL, 0x64774b84f38512bfULL,
                                    0x4b1ba7b6434bacd7ULL, 0x1a0111ea397fe69aULL, 0}};

// ---- limb-array helpers -------------------------------------------------------------

// Number of limbs up to the most significant non-zero one.
static int limbs_used(const uint64_t *a, int n) {
  while (n > 0 && a[n - 1] == 0) n--;
  return n;
}

static int limbs_nbits(const uint64_t *a, int n) {
  n = limbs_used(a, n);
  if (n == 0) return 0;
  return (n - 1) * 64 + (64 - __builtin_clzll(a[n - 1]));
}

static int limbs_cmp(const uint64_t *a, const uint64_t *b, int n) {
  for (int i = n - 1; i >= 0; i--) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

static uint64_t limbs_add(uint64_t *r, const uint64_t *a, const uint64_t *b, int n) {
  uint64_t carry = 0;
  for (int i = 0; i < n; i++) {
    u128 t = (u128)a[i] + b[i] + carry;
    r[i] = (uint64_t)t;
    carry = (uint64_t)(t >> 64);
  }
  return carry;
}

static uint64_t limbs_sub(uint64_t *r, const uint64_t *a, const uint64_t *b, int n) {
  uint64_t borrow = 0;
  for (int i = 0; i < n; i++) {
    u128 t = (u128)a[i] - b[i] - borrow;
    r[i] = (uint64_t)t;
    borrow = (uint64_t)(t >> 64) & 1;
  }
  return borrow;
}

// r (na + nb limbs) = a * b; r must not alias a or b.
static void limbs_mul(uint64_t *r, const uint64_t *a, int na, const uint64_t *b, int nb) {
  std::memset(r, 0, sizeof(uint64_t) * (na + nb));
  for (int i = 0; i < na; i++) {
    uint64_t carry = 0;
    for (int j = 0; j < nb; j++) {
      u128 t = (u128)a[i] * b[j] + r[i + j] + carry;
      r[i + j] = (uint64_t)t;
      carry = (uint64_t)(t >> 64);
    }
    r[i + nb] = carry;
  }
}

// Long division of u (nu limbs) by v (nv limbs): q gets nu limbs (zero-extended), rem gets
// nv limbs. Knuth, TAOCP vol. 2, 4.3.1, algorithm D, with 64-bit digits.
static void limbs_divmod(uint64_t *q, uint64_t *rem, const uint64_t *u, int nu, const uint64_t *v,
                         int nv) {
  assert(nu <= WORK_LIMBS && nv <= WORK_LIMBS);
  int n = limbs_used(v, nv);
  int m = limbs_used(u, nu);
  if (q) std::memset(q, 0, sizeof(uint64_t) * nu);
  if (rem) std::memset(rem, 0, sizeof(uint64_t) * nv);
  assert(n > 0);
  if (n == 0) return;
  if (m < n) {
    if (rem) std::memcpy(rem, u, sizeof(uint64_t) * m);
    return;
  }
  if (n == 1) {
    uint64_t r = 0;
    for (int i = m - 1; i >= 0; i--) {
      u128 num = ((u128)r << 64) | u[i];
      uint64_t d = (uint64_t)(num / v[0]);
      r = (uint64_t)(num - (u128)d * v[0]);
      if (q) q[i] = d;
    }
    if (rem) rem[0] = r;
    return;
  }

  // Normalise so that the divisor's top limb has its high bit set.
  int s = __builtin_clzll(v[n - 1]);
  uint64_t vn[WORK_LIMBS];
  uint64_t un[WORK_LIMBS + 1];
  for (int i = n - 1; i > 0; i--) vn[i] = (v[i] << s) | (s ? v[i - 1] >> (64 - s) : 0);
  vn[0] = v[0] << s;
  un[m] = s ? u[m - 1] >> (64 - s) : 0;
  for (int i = m - 1; i > 0; i--) un[i] = (u[i] << s) | (s ? u[i - 1] >> (64 - s) : 0);
  un[0] = u[0] << s;

  const u128 base = (u128)1 << 64;
  for (int j = m - n; j >= 0; j--) {
    u128 num = ((u128)un[j + n] << 64) | un[j + n - 1];
    u128 qhat = num / vn[n - 1];
    u128 rhat = num - qhat * vn[n - 1];
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 64) | un[j + n - 2])) {
      qhat--;
      rhat += vn[n - 1];
      if (rhat >= base) break;
    }
    // un[j .. j+n] -= qhat * vn
    s128 k = 0;
    s128 t;
    for (int i = 0; i < n; i++) {
      u128 p = qhat * vn[i];
      t = (s128)un[i + j] - k - (s128)(uint64_t)p;
      un[i + j] = (uint64_t)t;
      k = (s128)(uint64_t)(p >> 64) - (t >> 64);
    }
    t = (s128)un[j + n] - k;
    un[j + n] = (uint64_t)t;
    if (t < 0) {
      // qhat was one too large: add the divisor back.
      qhat--;
      uint64_t carry = 0;
      for (int i = 0; i < n; i++) {
        u128 a = (u128)un[i + j] + vn[i] + carry;
        un[i + j] = (uint64_t)a;
        carry = (uint64_t)(a >> 64);
      }
      un[j + n] += carry;
    }
    if (q) q[j] = (uint64_t)qhat;
  }
  if (rem) {
    for (int i = 0; i < n - 1; i++) rem[i] = (un[i] >> s) | (s ? un[i + 1] << (64 - s) : 0);
    rem[n - 1] = un[n - 1] >> s;
  }
}

// ---- basic operations -------------------------------------------------------------------

void big384_zero(big384 *a) {
  std::memset(a->w, 0, sizeof a->w);
}

void big384_from_u64(big384 *a, uint64_t v) {
  big384_zero(a);
  a->w[0] = v;
}

bool big384_is_zero_vartime(const big384 *a) {
  return limbs_used(a->w, BIG384_LIMBS) == 0;
}
bool dbig384_is_zero_vartime(const dbig384 *a) {
  return limbs_used(a->w, DBIG384_LIMBS) == 0;
}
int big384_nbits_vartime(const big384 *a) {
  return limbs_nbits(a->w, BIG384_LIMBS);
}
int dbig384_nbits_vartime(const dbig384 *a) {
  return limbs_nbits(a->w, DBIG384_LIMBS);
}
int big384_cmp_vartime(const big384 *a, const big384 *b) {
  return limbs_cmp(a->w, b->w, BIG384_LIMBS);
}
int dbig384_cmp_vartime(const dbig384 *a, const dbig384 *b) {
  return limbs_cmp(a->w, b->w, DBIG384_LIMBS);
}
bool big384_is_odd(const big384 *a) {
  return a->w[0] & 1;
}

bool big384_add(big384 *r, const big384 *a, const big384 *b) {
  return limbs_add(r->w, a->w, b->w, BIG384_LIMBS);
}
bool dbig384_add(dbig384 *r, const dbig384 *a, const dbig384 *b) {
  return limbs_add(r->w, a->w, b->w, DBIG384_LIMBS);
}
bool big384_sub(big384 *r, const big384 *a, const big384 *b) {
  return limbs_sub(r->w, a->w, b->w, BIG384_LIMBS);
}
bool dbig384_sub(dbig384 *r, const dbig384 *a, const dbig384 *b) {
  return limbs_sub(r->w, a->w, b->w, DBIG384_LIMBS);
}

void big384_widen(dbig384 *r, const big384 *a) {
  std::memset(r->w, 0, sizeof r->w);
  std::memcpy(r->w, a->w, sizeof a->w);
}

bool dbig384_narrow_vartime(big384 *r, const dbig384 *a, int bits) {
  if (limbs_nbits(a->w, DBIG384_LIMBS) > bits || bits > 64 * BIG384_LIMBS) return false;
  std::memcpy(r->w, a->w, sizeof r->w);
  return true;
}

bool big384_fits_vartime(const big384 *a, int bits) {
  return big384_nbits_vartime(a) <= bits;
}

void big384_mul(dbig384 *r, const big384 *a, const big384 *b) {
  uint64_t t[DBIG384_LIMBS];
  limbs_mul(t, a->w, BIG384_LIMBS, b->w, BIG384_LIMBS);
  std::memcpy(r->w, t, sizeof t);
}

void big384_sqr(dbig384 *r, const big384 *a) {
  big384_mul(r, a, a);
}

// ---- division and modular arithmetic ----------------------------------------------------

void big384_mod_vartime(big384 *r, const big384 *a, const big384 *m) {
  uint64_t rem[BIG384_LIMBS];
  limbs_divmod(nullptr, rem, a->w, BIG384_LIMBS, m->w, BIG384_LIMBS);
  std::memcpy(r->w, rem, sizeof rem);
}

void dbig384_mod_vartime(big384 *r, const dbig384 *a, const big384 *m) {
  uint64_t rem[BIG384_LIMBS];
  limbs_divmod(nullptr, rem, a->w, DBIG384_LIMBS, m->w, BIG384_LIMBS);
  std::memcpy(r->w, rem, sizeof rem);
}

void big384_div_vartime(big384 *q, const big384 *a, const big384 *b) {
  uint64_t quo[BIG384_LIMBS];
  limbs_divmod(quo, nullptr, a->w, BIG384_LIMBS, b->w, BIG384_LIMBS);
  std::memcpy(q->w, quo, sizeof quo);
}

void dbig384_div_vartime(dbig384 *q, const dbig384 *a, const big384 *m) {
  uint64_t quo[DBIG384_LIMBS];
  limbs_divmod(quo, nullptr, a->w, DBIG384_LIMBS, m->w, BIG384_LIMBS);
  std::memcpy(q->w, quo, sizeof quo);
}

void big384_modmul_vartime(big384 *r, const big384 *a, const big384 *b, const big384 *m) {
  dbig384 t;
  big384_mul(&t, a, b);
  dbig384_mod_vartime(r, &t, m);
}

void big384_modsqr_vartime(big384 *r, const big384 *a, const big384 *m) {
  big384_modmul_vartime(r, a, a, m);
}

void big384_modneg_vartime(big384 *r, const big384 *a, const big384 *m) {
  big384 t;
  big384_mod_vartime(&t, a, m);
  if (big384_is_zero_vartime(&t)) {
    big384_zero(r);
    return;
  }
  big384_sub(r, m, &t);
}

// Extended Euclid on magnitudes: the Bezout coefficients of a alternate in sign, so
// |t(i+1)| = |t(i-1)| + q(i) |t(i)|, all bounded by m.
bool big384_modinv_vartime(big384 *r, const big384 *a, const big384 *m) {
  big384 r0 = *m, r1, t0, t1;
  big384_mod_vartime(&r1, a, m);
  big384_zero(&t0);
  big384_from_u64(&t1, 1);
  bool neg0 = false, neg1 = false;
  while (!big384_is_zero_vartime(&r1)) {
    big384 q, rem;
    limbs_divmod(q.w, rem.w, r0.w, BIG384_LIMBS, r1.w, BIG384_LIMBS);
    dbig384 qt;
    big384_mul(&qt, &q, &t1);
    big384 low;
    std::memcpy(low.w, qt.w, sizeof low.w);
    big384 t2;
    big384_add(&t2, &t0, &low);
    r0 = r1;
    r1 = rem;
    t0 = t1;
    neg0 = neg1;
    t1 = t2;
    neg1 = !neg1;
  }
  big384 one;
  big384_from_u64(&one, 1);
  if (big384_cmp_vartime(&r0, &one) != 0) return false;
  big384 inv;
  big384_mod_vartime(&inv, &t0, m);
  if (neg0 && !big384_is_zero_vartime(&inv)) big384_sub(&inv, m, &inv);
  *r = inv;
  return true;
}

bool big384_moddiv_vartime(big384 *r, const big384 *a, const big384 *b, const big384 *m) {
  big384 inv;
  if (!big384_modinv_vartime(&inv, b, m)) return false;
  big384_modmul_vartime(r, a, &inv, m);
  return true;
}

void big384_modpow_vartime(big384 *r, const big384 *a, const big384 *e, const big384 *m) {
  big384 result;
  big384_from_u64(&result, 1);
  int bits = big384_nbits_vartime(e);
  if (bits == 0) {
    *r = result;
    return;
  }
  big384 base;
  big384_mod_vartime(&base, a, m);
  big384_mod_vartime(&result, &result, m);
  for (int i = 0; i < bits; i++) {
    if ((e->w[i / 64] >> (i % 64)) & 1) big384_modmul_vartime(&result, &result, &base, m);
    if (i + 1 < bits) big384_modsqr_vartime(&base, &base, m);
  }
  *r = result;
}

static void shift_right(big384 *a, int k) {
  // 0 < k < 64
  for (int i = 0; i < BIG384_LIMBS - 1; i++) a->w[i] = (a->w[i] >> k) | (a->w[i + 1] << (64 - k));
  a->w[BIG384_LIMBS - 1] >>= k;
}

static int trailing_zeros(const big384 *a) {
  for (int i = 0; i < BIG384_LIMBS; i++) {
    if (a->w[i]) return i * 64 + __builtin_ctzll(a->w[i]);
  }
  return 0;
}

int big384_jacobi_vartime(const big384 *a, const big384 *m) {
  big384 one;
  big384_from_u64(&one, 1);
  if (!big384_is_odd(m) || big384_cmp_vartime(m, &one) <= 0 || big384_is_zero_vartime(a)) return 0;
  big384 x, n = *m;
  big384_mod_vartime(&x, a, m);
  int t = 1;
  while (!big384_is_zero_vartime(&x)) {
    int z = trailing_zeros(&x);
    // Each factor 2 flips the sign when n = 3 or 5 mod 8.
    uint64_t n8 = n.w[0] & 7;
    if ((z & 1) && (n8 == 3 || n8 == 5)) t = -t;
    while (z > 0) {
      int k = z > 63 ? 63 : z;
      shift_right(&x, k);
      z -= k;
    }
    // Quadratic reciprocity on swapping the two odd values.
    if ((x.w[0] & 3) == 3 && (n.w[0] & 3) == 3) t = -t;
    big384 tmp = x;
    x = n;
    n = tmp;
    big384_mod_vartime(&x, &x, &n);
  }
  return big384_cmp_vartime(&n, &one) == 0 ? t : 0;
}

void big384_monty(dbig384 *r, const dbig384 *d, const big384 *m, uint32_t mconst) {
  const uint64_t mask = (1u << 29) - 1;
  uint64_t t[WORK_LIMBS] = {};
  std::memcpy(t, d->w, sizeof d->w);
  for (int i = 0; i < 14; i++) {
    int bit = 29 * i;
    int limb = bit / 64, off = bit % 64;
    uint64_t word = t[limb] >> off;
    if (off > 64 - 29) word |= t[limb + 1] << (64 - off);
    uint64_t q = ((word & mask) * mconst) & mask;
    // qm = q * m, 8 limbs, then added at bit offset 29 i.
    uint64_t qm[BIG384_LIMBS + 2] = {};
    uint64_t carry = 0;
    for (int j = 0; j < BIG384_LIMBS; j++) {
      u128 p = (u128)q * m->w[j] + carry;
      qm[j] = (uint64_t)p;
      carry = (uint64_t)(p >> 64);
    }
    qm[BIG384_LIMBS] = carry;
    uint64_t shifted[BIG384_LIMBS + 2];
    for (int j = BIG384_LIMBS + 1; j > 0; j--)
      shifted[j] = off ? (qm[j] << off) | (qm[j - 1] >> (64 - off)) : qm[j];
    shifted[0] = qm[0] << off;
    carry = 0;
    for (int j = 0; j < BIG384_LIMBS + 2 && limb + j < WORK_LIMBS; j++) {
      u128 s = (u128)t[limb + j] + shifted[j] + carry;
      t[limb + j] = (uint64_t)s;
      carry = (uint64_t)(s >> 64);
    }
    for (int j = limb + BIG384_LIMBS + 2; carry && j < WORK_LIMBS; j++) {
      t[j] += carry;
      carry = t[j] == 0;
    }
  }
  // floor(T / 2^406) = T >> (6 * 64 + 22)
  const int limb = 406 / 64, off = 406 % 64;
  for (int j = 0; j < DBIG384_LIMBS; j++) {
    uint64_t lo = limb + j < WORK_LIMBS ? t[limb + j] : 0;
    uint64_t hi = limb + j + 1 < WORK_LIMBS ? t[limb + j + 1] : 0;
    r->w[j] = (lo >> off) | (hi << (64 - off));
  }
}

void big384_randomnum(big384 *r, const big384 *m, big384_byte_source next, void *ctx) {
  dbig384 d = {};
  int total = 2 * big384_nbits_vartime(m);
  unsigned char byte = 0;
  for (int i = 0; i < total; i++) {
    if (i % 8 == 0) byte = next(ctx);
    uint64_t bit = byte & 1;
    byte >>= 1;
    for (int j = DBIG384_LIMBS - 1; j > 0; j--) d.w[j] = (d.w[j] << 1) | (d.w[j - 1] >> 63);
    d.w[0] = (d.w[0] << 1) | bit;
  }
  big384_modulus md;
  if (big384_cmp_vartime(m, &BIG384_CURVE_ORDER) == 0)
    md = *big384_order_modulus();
  else
    big384_modulus_init_vartime(&md, m);
  dbig384_mod(r, &d, &md);
}

// ---- byte and decimal forms -------------------------------------------------------------

static void limbs_from_bytes(uint64_t *w, int n, const unsigned char *bytes, size_t len) {
  std::memset(w, 0, sizeof(uint64_t) * n);
  assert(len <= (size_t)n * 8);
  if (len > (size_t)n * 8) len = (size_t)n * 8;
  for (size_t i = 0; i < len; i++) {
    size_t k = len - 1 - i; // byte k from the end
    w[k / 8] |= (uint64_t)bytes[i] << (8 * (k % 8));
  }
}

static void limbs_to_bytes(unsigned char *out, size_t len, const uint64_t *w) {
  for (size_t k = 0; k < len; k++) out[len - 1 - k] = (unsigned char)(w[k / 8] >> (8 * (k % 8)));
}

void big384_from_bytes(big384 *a, const unsigned char *bytes, size_t len) {
  limbs_from_bytes(a->w, BIG384_LIMBS, bytes, len);
}
void dbig384_from_bytes(dbig384 *a, const unsigned char *bytes, size_t len) {
  limbs_from_bytes(a->w, DBIG384_LIMBS, bytes, len);
}
void big384_to_bytes(unsigned char out[BIG384_BYTES], const big384 *a) {
  limbs_to_bytes(out, BIG384_BYTES, a->w);
}
void dbig384_to_bytes(unsigned char out[DBIG384_BYTES], const dbig384 *a) {
  limbs_to_bytes(out, DBIG384_BYTES, a->w);
}

constexpr uint64_t TEN19 = 10000000000000000000ULL;

size_t big384_to_decimal_vartime(char *out, const big384 *a) {
  big384 x = *a;
  char rev[BIG384_DECIMAL_MAX];
  size_t n = 0;
  // Peel off 19 digits at a time: one single-limb division per chunk.
  while (!big384_is_zero_vartime(&x)) {
    uint64_t rem = 0;
    for (int i = BIG384_LIMBS - 1; i >= 0; i--) {
      u128 num = ((u128)rem << 64) | x.w[i];
      x.w[i] = (uint64_t)(num / TEN19);
      rem = (uint64_t)(num % TEN19);
    }
    bool last = big384_is_zero_vartime(&x);
    for (int k = 0; k < 19 && (!last || rem); k++) {
      rev[n++] = (char)('0' + rem % 10);
      rem /= 10;
    }
  }
  if (n == 0) rev[n++] = '0';
  for (size_t i = 0; i < n; i++) out[i] = rev[n - 1 - i];
  out[n] = 0;
  return n;
}

int big384_from_decimal_vartime(big384 *a, const char *text, size_t len) {
  for (size_t i = 0; i < len; i++) {
    if (text[i] < '0' || text[i] > '9') return -1;
  }
  big384 x;
  big384_zero(&x);
  size_t i = 0;
  while (i < len) {
    // Multiply by 10^k and add the next k digits; x < 2^384 keeps the product in 448 bits.
    uint64_t scale = 1, chunk = 0;
    for (int k = 0; k < 19 && i < len; k++, i++) {
      scale *= 10;
      chunk = chunk * 10 + (uint64_t)(text[i] - '0');
    }
    uint64_t carry = chunk;
    for (int j = 0; j < BIG384_LIMBS; j++) {
      u128 p = (u128)x.w[j] * scale + carry;
      x.w[j] = (uint64_t)p;
      carry = (uint64_t)(p >> 64);
    }
    if (carry || !big384_fits_vartime(&x, BIG384_BITS)) return -2;
  }
  *a = x;
  return 0;
}

// ---- constant time ----------------------------------------------------------------------

// Masks are 0 or all ones. The empty asm hides a value from the optimiser, which could
// otherwise turn a mask back into a branch.
static inline uint64_t ct_hide(uint64_t x) {
  __asm__("" : "+r"(x));
  return x;
}
static inline uint64_t ct_mask(uint64_t bit) {
  return 0 - ct_hide(bit);
}
static inline uint64_t ct_word_is_zero(uint64_t x) {
  return ct_mask(((x | (0 - x)) >> 63) ^ 1);
}

static uint64_t ct_limbs_is_zero(const uint64_t *a, int n) {
  uint64_t acc = 0;
  for (int i = 0; i < n; i++) acc |= a[i];
  return ct_word_is_zero(acc);
}

static uint64_t ct_limbs_less(const uint64_t *a, const uint64_t *b, int n) {
  uint64_t t[WORK_LIMBS];
  return ct_mask(limbs_sub(t, a, b, n));
}

// r = mask ? a : b
static void ct_limbs_select(uint64_t *r, const uint64_t *a, const uint64_t *b, uint64_t mask,
                            int n) {
  for (int i = 0; i < n; i++) r[i] = (a[i] & mask) | (b[i] & ~mask);
}

static void ct_limbs_swap(uint64_t *a, uint64_t *b, uint64_t mask, int n) {
  for (int i = 0; i < n; i++) {
    uint64_t t = (a[i] ^ b[i]) & mask;
    a[i] ^= t;
    b[i] ^= t;
  }
}

// r = a + (b & mask), r = a - (b & mask); the carry or borrow out.
static uint64_t ct_limbs_add_masked(uint64_t *r, const uint64_t *a, const uint64_t *b,
                                    uint64_t mask, int n) {
  uint64_t carry = 0;
  for (int i = 0; i < n; i++) {
    u128 t = (u128)a[i] + (b[i] & mask) + carry;
    r[i] = (uint64_t)t;
    carry = (uint64_t)(t >> 64);
  }
  return carry;
}

static uint64_t ct_limbs_sub_masked(uint64_t *r, const uint64_t *a, const uint64_t *b,
                                    uint64_t mask, int n) {
  uint64_t borrow = 0;
  for (int i = 0; i < n; i++) {
    u128 t = (u128)a[i] - (b[i] & mask) - borrow;
    r[i] = (uint64_t)t;
    borrow = (uint64_t)(t >> 64) & 1;
  }
  return borrow;
}

// a = (top * 2^(64 n) + a) / 2, top being 0 or 1.
static void limbs_half(uint64_t *a, uint64_t top, int n) {
  for (int i = 0; i < n - 1; i++) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
  a[n - 1] = (a[n - 1] >> 1) | (top << 63);
}

// r (nr limbs) = a * b mod 2^(64 nr); r must not alias a or b.
static void limbs_mul_low(uint64_t *r, int nr, const uint64_t *a, int na, const uint64_t *b,
                          int nb) {
  std::memset(r, 0, sizeof(uint64_t) * nr);
  for (int i = 0; i < na && i < nr; i++) {
    uint64_t carry = 0;
    for (int j = 0; j < nb && i + j < nr; j++) {
      u128 t = (u128)a[i] * b[j] + r[i + j] + carry;
      r[i + j] = (uint64_t)t;
      carry = (uint64_t)(t >> 64);
    }
    if (i + nb < nr) r[i + nb] = carry;
  }
}

void big384_modulus_init_vartime(big384_modulus *md, const big384 *m) {
  std::memset(md, 0, sizeof *md);
  md->m = *m;
  md->limbs = limbs_used(m->w, BIG384_LIMBS);
  md->bits = limbs_nbits(m->w, BIG384_LIMBS);
  assert(md->limbs > 0);
  if (md->limbs == 0) return;
  // mu = floor(2^(128 n) / m) < 2^(64 (n + 1)) + 1, so n + 2 limbs hold it.
  const int n = md->limbs;
  uint64_t u[WORK_LIMBS] = {};
  uint64_t q[WORK_LIMBS];
  u[2 * n] = 1;
  limbs_divmod(q, nullptr, u, 2 * n + 1, m->w, BIG384_LIMBS);
  std::memcpy(md->mu, q, sizeof(uint64_t) * (n + 2));
  // fold[n] = 2^(64 n) mod m, then each one limb further up from the one below.
  std::memset(u, 0, sizeof u);
  u[n] = 1;
  for (int i = n; i < DBIG384_LIMBS; i++) {
    limbs_divmod(nullptr, md->fold[i], u, n + 1, m->w, BIG384_LIMBS);
    std::memset(u, 0, sizeof u);
    std::memcpy(u + 1, md->fold[i], sizeof(uint64_t) * n);
  }
}

const big384_modulus *big384_order_modulus() {
  static const big384_modulus order = [] {
    big384_modulus md;
    big384_modulus_init_vartime(&md, &BIG384_CURVE_ORDER);
    return md;
  }();
  return &order;
}

// Products with limb counts known at compile time, fully unrolled: the reductions below are
// instantiated for each limb count of the modulus (1 to 7), which is public.
template <int NA, int NB>
static inline void mul_fixed(uint64_t *r, const uint64_t *a, const uint64_t *b) {
#pragma GCC unroll 8
  for (int i = 0; i < NA; i++) {
    uint64_t carry = 0;
#pragma GCC unroll 9
    for (int j = 0; j < NB; j++) {
      u128 t = (u128)a[i] * b[j] + (i ? r[i + j] : 0) + carry;
      r[i + j] = (uint64_t)t;
      carry = (uint64_t)(t >> 64);
    }
    r[i + NB] = carry;
  }
}

// r (NR limbs) = a (NR limbs) * b (NB limbs) mod 2^(64 NR).
template <int NR, int NB>
static inline void mul_low_fixed(uint64_t *r, const uint64_t *a, const uint64_t *b) {
#pragma GCC unroll 8
  for (int k = 0; k < NR; k++) r[k] = 0;
#pragma GCC unroll 8
  for (int i = 0; i < NR; i++) {
    uint64_t carry = 0;
#pragma GCC unroll 8
    for (int j = 0; j < NB; j++) {
      if (i + j >= NR) break; // known at compile time once unrolled
      u128 t = (u128)a[i] * b[j] + r[i + j] + carry;
      r[i + j] = (uint64_t)t;
      carry = (uint64_t)(t >> 64);
    }
    if (i + NB < NR) r[i + NB] = carry;
  }
}

// Barrett reduction of x (2N limbs, below 2^(128 N)) into out (N limbs): the quotient
// estimate q = floor(floor(x / 2^(64 (N-1))) * mu / 2^(64 (N+1))) is at most 2 short, so
// x - q m lies in [0, 3m), below 2^(64 (N+1)), and two masked subtractions finish.
template <int N>
static void barrett_reduce(uint64_t *out, const uint64_t *x, const big384_modulus *md) {
  uint64_t q2[2 * N + 3];
  mul_fixed<N + 1, N + 2>(q2, x + N - 1, md->mu);
  const uint64_t *q3 = q2 + N + 1;
  uint64_t qm[N + 1], r[N + 1], t[N + 1], m[N + 1];
  mul_low_fixed<N + 1, N>(qm, q3, md->m.w);
  limbs_sub(r, x, qm, N + 1);
  std::memcpy(m, md->m.w, sizeof(uint64_t) * N);
  m[N] = 0;
  for (int k = 0; k < 2; k++) {
    uint64_t below = ct_mask(limbs_sub(t, r, m, N + 1));
    ct_limbs_select(r, r, t, below, N + 1);
  }
  std::memcpy(out, r, sizeof(uint64_t) * N);
}

// out (N limbs) = x mod m for x of len limbs (len at least N): each limb i at or above N
// is replaced by x_i (2^(64 i) mod m), which leaves a sum below 2^(64 (N + 2)) and, for
// N >= 2, one Barrett reduction; for N = 1 Horner's rule takes the three limbs in turn.
template <int N>
static void reduce_fixed(uint64_t *out, const uint64_t *x, int len, const big384_modulus *md) {
  constexpr int ACC = N + 2 > 2 * N ? N + 2 : 2 * N;
  uint64_t acc[ACC] = {};
  std::memcpy(acc, x, sizeof(uint64_t) * N);
  for (int i = N; i < len; i++) {
    const uint64_t *f = md->fold[i];
    uint64_t carry = 0;
#pragma GCC unroll 8
    for (int j = 0; j < N; j++) {
      u128 t = (u128)x[i] * f[j] + acc[j] + carry;
      acc[j] = (uint64_t)t;
      carry = (uint64_t)(t >> 64);
    }
    u128 t = (u128)acc[N] + carry;
    acc[N] = (uint64_t)t;
    acc[N + 1] += (uint64_t)(t >> 64);
  }
  if constexpr (N >= 2) {
    barrett_reduce<N>(out, acc, md);
  } else {
    uint64_t t[2] = {acc[2], 0};
    barrett_reduce<1>(out, t, md);
    t[1] = out[0];
    t[0] = acc[1];
    barrett_reduce<1>(out, t, md);
    t[1] = out[0];
    t[0] = acc[0];
    barrett_reduce<1>(out, t, md);
  }
}

template <int N>
static void modmul_fixed(uint64_t *r, const uint64_t *a, const uint64_t *b,
                         const big384_modulus *md) {
  uint64_t t[2 * N];
  mul_fixed<N, N>(t, a, b);
  barrett_reduce<N>(r, t, md);
}

// out (n limbs) = x mod m for x of len limbs (7 or 14).
static void ct_reduce(uint64_t *out, const uint64_t *x, int len, const big384_modulus *md) {
  switch (md->limbs) {
  case 1:
    return reduce_fixed<1>(out, x, len, md);
  case 2:
    return reduce_fixed<2>(out, x, len, md);
  case 3:
    return reduce_fixed<3>(out, x, len, md);
  case 4:
    return reduce_fixed<4>(out, x, len, md);
  case 5:
    return reduce_fixed<5>(out, x, len, md);
  case 6:
    return reduce_fixed<6>(out, x, len, md);
  case 7:
    return reduce_fixed<7>(out, x, len, md);
  default:
    std::memset(out, 0, sizeof(uint64_t) * BIG384_LIMBS);
  }
}

// r = a * b mod m for reduced a and b (n limbs each). r may alias.
static void ct_modmul_n(uint64_t *r, const uint64_t *a, const uint64_t *b,
                        const big384_modulus *md) {
  switch (md->limbs) {
  case 1:
    return modmul_fixed<1>(r, a, b, md);
  case 2:
    return modmul_fixed<2>(r, a, b, md);
  case 3:
    return modmul_fixed<3>(r, a, b, md);
  case 4:
    return modmul_fixed<4>(r, a, b, md);
  case 5:
    return modmul_fixed<5>(r, a, b, md);
  case 6:
    return modmul_fixed<6>(r, a, b, md);
  case 7:
    return modmul_fixed<7>(r, a, b, md);
  }
}

// A single value whose low n limbs are w and the rest zero.
static void limbs_to_big(big384 *r, const uint64_t *w, int n) {
  big384 t;
  big384_zero(&t);
  std::memcpy(t.w, w, sizeof(uint64_t) * n);
  *r = t;
}

uint64_t big384_less(const big384 *a, const big384 *b) {
  return ct_limbs_less(a->w, b->w, BIG384_LIMBS);
}
uint64_t dbig384_less(const dbig384 *a, const dbig384 *b) {
  return ct_limbs_less(a->w, b->w, DBIG384_LIMBS);
}
uint64_t big384_is_zero(const big384 *a) {
  return ct_limbs_is_zero(a->w, BIG384_LIMBS);
}
void big384_select(big384 *r, const big384 *a, const big384 *b, uint64_t mask) {
  ct_limbs_select(r->w, a->w, b->w, mask, BIG384_LIMBS);
}

void big384_mod(big384 *r, const big384 *a, const big384_modulus *m) {
  uint64_t out[BIG384_LIMBS];
  ct_reduce(out, a->w, BIG384_LIMBS, m);
  limbs_to_big(r, out, m->limbs);
}

void dbig384_mod(big384 *r, const dbig384 *a, const big384_modulus *m) {
  uint64_t out[BIG384_LIMBS];
  ct_reduce(out, a->w, DBIG384_LIMBS, m);
  limbs_to_big(r, out, m->limbs);
}

void big384_modmul(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m) {
  dbig384 t;
  big384_mul(&t, a, b);
  dbig384_mod(r, &t, m);
}

void big384_modsqr(big384 *r, const big384 *a, const big384_modulus *m) {
  big384_modmul(r, a, a, m);
}

void big384_modadd(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m) {
  const int n = m->limbs;
  uint64_t x[BIG384_LIMBS], y[BIG384_LIMBS], t[BIG384_LIMBS];
  ct_reduce(x, a->w, BIG384_LIMBS, m);
  ct_reduce(y, b->w, BIG384_LIMBS, m);
  // x + y < 2m: subtract m unless the sum, carry included, is below it.
  uint64_t carry = limbs_add(x, x, y, n);
  uint64_t borrow = limbs_sub(t, x, m->m.w, n);
  ct_limbs_select(x, x, t, ct_mask(borrow & (carry ^ 1)), n);
  limbs_to_big(r, x, n);
}

void big384_modsub(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m) {
  const int n = m->limbs;
  uint64_t x[BIG384_LIMBS], y[BIG384_LIMBS];
  ct_reduce(x, a->w, BIG384_LIMBS, m);
  ct_reduce(y, b->w, BIG384_LIMBS, m);
  uint64_t borrow = limbs_sub(x, x, y, n);
  ct_limbs_add_masked(x, x, m->m.w, ct_mask(borrow), n);
  limbs_to_big(r, x, n);
}

void big384_modneg(big384 *r, const big384 *a, const big384_modulus *m) {
  big384 zero;
  big384_zero(&zero);
  big384_modsub(r, &zero, a, m);
}

// Binary extended gcd of a (reduced, n limbs) and the odd m, in 2 nbits(m) steps: each
// step halves u, after subtracting the smaller of u and v from the larger when u is odd,
// so the sum of their bit lengths (at most 2 nbits(m)) falls by one until u is 0. Then v
// is gcd(a, m), with u = x1 a and v = x2 a modulo m all along. Out: x2, the inverse when
// the returned mask (v = 1) is set.
template <int n>
static uint64_t inverse_odd_fixed(uint64_t *out, const uint64_t *a, const big384_modulus *md) {
  const uint64_t *m = md->m.w;
  uint64_t u[n], v[n], x1[n] = {}, x2[n] = {};
  std::memcpy(u, a, sizeof(uint64_t) * n);
  std::memcpy(v, m, sizeof(uint64_t) * n);
  // 1 mod m: zero for m = 1.
  x1[0] = (n > 1 || m[0] != 1) ? 1 : 0;
  for (int step = 0; step < 2 * md->bits; step++) {
    uint64_t odd = ct_mask(u[0] & 1);
    uint64_t t[n];
    uint64_t swap = odd & ct_mask(limbs_sub(t, u, v, n));
    ct_limbs_swap(u, v, swap, n);
    ct_limbs_swap(x1, x2, swap, n);
    ct_limbs_sub_masked(u, u, v, odd, n);
    uint64_t borrow = ct_limbs_sub_masked(x1, x1, x2, odd, n);
    ct_limbs_add_masked(x1, x1, m, ct_mask(borrow), n);
    limbs_half(u, 0, n);
    // x1 / 2 mod m: add m first when x1 is odd.
    uint64_t carry = ct_limbs_add_masked(x1, x1, m, ct_mask(x1[0] & 1), n);
    limbs_half(x1, carry, n);
  }
  uint64_t acc = v[0] ^ 1;
  for (int i = 1; i < n; i++) acc |= v[i];
  std::memcpy(out, x2, sizeof(uint64_t) * n);
  return ct_word_is_zero(acc);
}

static uint64_t ct_inverse_odd(uint64_t *out, const uint64_t *a, const big384_modulus *md) {
  switch (md->limbs) {
  case 1:
    return inverse_odd_fixed<1>(out, a, md);
  case 2:
    return inverse_odd_fixed<2>(out, a, md);
  case 3:
    return inverse_odd_fixed<3>(out, a, md);
  case 4:
    return inverse_odd_fixed<4>(out, a, md);
  case 5:
    return inverse_odd_fixed<5>(out, a, md);
  case 6:
    return inverse_odd_fixed<6>(out, a, md);
  case 7:
    return inverse_odd_fixed<7>(out, a, md);
  }
  return 0;
}

// Keeps the low bits of a (7 limbs) below 2^bits.
static void limbs_keep_bits(uint64_t *a, int bits) {
  for (int i = 0; i < BIG384_LIMBS; i++) {
    if (64 * i >= bits)
      a[i] = 0;
    else if (64 * (i + 1) > bits)
      a[i] &= (1ULL << (bits - 64 * i)) - 1;
  }
}

// x = a^-1 mod 2^448 for odd a (meaningless for even a): Newton's step x (2 - a x) doubles
// the correct low bits, from the 3 of x = a (a^2 = 1 mod 8); 8 steps reach 768.
static void inverse_pow2(uint64_t *x, const uint64_t *a) {
  uint64_t t[BIG384_LIMBS], y[BIG384_LIMBS];
  const uint64_t two[BIG384_LIMBS] = {2};
  std::memcpy(x, a, sizeof(uint64_t) * BIG384_LIMBS);
  for (int k = 0; k < 8; k++) {
    limbs_mul_low(t, BIG384_LIMBS, a, BIG384_LIMBS, x, BIG384_LIMBS);
    limbs_sub(t, two, t, BIG384_LIMBS);
    limbs_mul_low(y, BIG384_LIMBS, x, BIG384_LIMBS, t, BIG384_LIMBS);
    std::memcpy(x, y, sizeof y);
  }
}

// Even m = 2^s o with o odd: the inverse modulo o from the gcd, the inverse modulo 2^s from
// Newton's iteration, joined as x = x_o + o ((x_2 - x_o) o^-1 mod 2^s), which is below m.
static uint64_t ct_inverse_even(uint64_t *out, const uint64_t *a, const big384_modulus *md) {
  const uint64_t *m = md->m.w;
  int s = 0;
  while (((m[s / 64] >> (s % 64)) & 1) == 0) s++;
  big384 o = md->m;
  for (int k = s; k > 0;) {
    int step = k > 63 ? 63 : k;
    shift_right(&o, step);
    k -= step;
  }
  big384_modulus mo;
  big384_modulus_init_vartime(&mo, &o);
  uint64_t ao[BIG384_LIMBS] = {}, xo[BIG384_LIMBS] = {};
  ct_reduce(ao, a, BIG384_LIMBS, &mo);
  uint64_t ok = ct_inverse_odd(xo, ao, &mo);
  // An inverse modulo 2^s needs an odd a (a mod m and a have the same parity, m being even).
  ok &= ct_mask(a[0] & 1);
  uint64_t x2[BIG384_LIMBS], oinv[BIG384_LIMBS], d[BIG384_LIMBS], h[BIG384_LIMBS];
  inverse_pow2(x2, a);
  inverse_pow2(oinv, o.w);
  limbs_sub(d, x2, xo, BIG384_LIMBS);
  limbs_mul_low(h, BIG384_LIMBS, d, BIG384_LIMBS, oinv, BIG384_LIMBS);
  limbs_keep_bits(h, s);
  limbs_mul_low(d, BIG384_LIMBS, o.w, BIG384_LIMBS, h, BIG384_LIMBS);
  limbs_add(out, d, xo, BIG384_LIMBS);
  return ok;
}

bool big384_modinv(big384 *r, const big384 *a, const big384_modulus *m) {
  if (m->limbs == 0) return false;
  uint64_t x[BIG384_LIMBS] = {}, inv[BIG384_LIMBS] = {};
  ct_reduce(x, a->w, BIG384_LIMBS, m);
  uint64_t ok = (m->m.w[0] & 1) ? ct_inverse_odd(inv, x, m) : ct_inverse_even(inv, x, m);
  // Whether an inverse exists is the result that the caller reports.
  DECLASSIFY(&ok, sizeof ok);
  if (!ok) return false;
  limbs_to_big(r, inv, BIG384_LIMBS);
  return true;
}

bool big384_moddiv(big384 *r, const big384 *a, const big384 *b, const big384_modulus *m) {
  big384 inv;
  if (!big384_modinv(&inv, b, m)) return false;
  big384_modmul(r, a, &inv, m);
  return true;
}

void big384_modpow(big384 *r, const big384 *a, const big384 *e, const big384_modulus *m) {
  const int n = m->limbs;
  big384 one;
  big384_from_u64(&one, 1);
  if (n == 0) {
    *r = one;
    return;
  }
  constexpr int WINDOW = 4, ENTRIES = 1 << WINDOW;
  uint64_t table[ENTRIES][BIG384_LIMBS];
  ct_reduce(table[0], one.w, BIG384_LIMBS, m);
  ct_reduce(table[1], a->w, BIG384_LIMBS, m);
  for (int i = 2; i < ENTRIES; i++) ct_modmul_n(table[i], table[i - 1], table[1], m);
  uint64_t acc[BIG384_LIMBS], pick[BIG384_LIMBS];
  std::memcpy(acc, table[0], sizeof(uint64_t) * n);
  for (int win = 64 * BIG384_LIMBS / WINDOW - 1; win >= 0; win--) {
    for (int k = 0; k < WINDOW; k++) ct_modmul_n(acc, acc, acc, m);
    int bit = win * WINDOW;
    uint64_t digit = (e->w[bit / 64] >> (bit % 64)) & (ENTRIES - 1);
    std::memset(pick, 0, sizeof pick);
    for (int i = 0; i < ENTRIES; i++) {
      uint64_t hit = ct_word_is_zero(digit ^ (uint64_t)i);
      for (int j = 0; j < n; j++) pick[j] |= table[i][j] & hit;
    }
    ct_modmul_n(acc, acc, pick, m);
  }
  big384 result;
  limbs_to_big(&result, acc, n);
  // Only m = 1 tells e = 0 (result 1, unreduced) from the rest (result 0).
  if (n == 1 && m->m.w[0] == 1) {
    big384_select(&result, &one, &result, big384_is_zero(e));
  }
  *r = result;
}
