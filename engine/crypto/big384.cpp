// Fixed-width unsigned arithmetic in 64-bit limbs: addition, multiplication, long division
// (Knuth's algorithm D), the modular operations built on it, and the byte and decimal forms.
#include "crypto/big384.h"

#include <cassert>
#include <cstring>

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

bool big384_is_zero(const big384 *a) {
  return limbs_used(a->w, BIG384_LIMBS) == 0;
}
bool dbig384_is_zero(const dbig384 *a) {
  return limbs_used(a->w, DBIG384_LIMBS) == 0;
}
int big384_nbits(const big384 *a) {
  return limbs_nbits(a->w, BIG384_LIMBS);
}
int dbig384_nbits(const dbig384 *a) {
  return limbs_nbits(a->w, DBIG384_LIMBS);
}
int big384_cmp(const big384 *a, const big384 *b) {
  return limbs_cmp(a->w, b->w, BIG384_LIMBS);
}
int dbig384_cmp(const dbig384 *a, const dbig384 *b) {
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

bool dbig384_narrow(big384 *r, const dbig384 *a, int bits) {
  if (limbs_nbits(a->w, DBIG384_LIMBS) > bits || bits > 64 * BIG384_LIMBS) return false;
  std::memcpy(r->w, a->w, sizeof r->w);
  return true;
}

bool big384_fits(const big384 *a, int bits) {
  return big384_nbits(a) <= bits;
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

void big384_mod(big384 *r, const big384 *a, const big384 *m) {
  uint64_t rem[BIG384_LIMBS];
  limbs_divmod(nullptr, rem, a->w, BIG384_LIMBS, m->w, BIG384_LIMBS);
  std::memcpy(r->w, rem, sizeof rem);
}

void dbig384_mod(big384 *r, const dbig384 *a, const big384 *m) {
  uint64_t rem[BIG384_LIMBS];
  limbs_divmod(nullptr, rem, a->w, DBIG384_LIMBS, m->w, BIG384_LIMBS);
  std::memcpy(r->w, rem, sizeof rem);
}

void big384_div(big384 *q, const big384 *a, const big384 *b) {
  uint64_t quo[BIG384_LIMBS];
  limbs_divmod(quo, nullptr, a->w, BIG384_LIMBS, b->w, BIG384_LIMBS);
  std::memcpy(q->w, quo, sizeof quo);
}

void dbig384_div(dbig384 *q, const dbig384 *a, const big384 *m) {
  uint64_t quo[DBIG384_LIMBS];
  limbs_divmod(quo, nullptr, a->w, DBIG384_LIMBS, m->w, BIG384_LIMBS);
  std::memcpy(q->w, quo, sizeof quo);
}

void big384_modmul(big384 *r, const big384 *a, const big384 *b, const big384 *m) {
  dbig384 t;
  big384_mul(&t, a, b);
  dbig384_mod(r, &t, m);
}

void big384_modsqr(big384 *r, const big384 *a, const big384 *m) {
  big384_modmul(r, a, a, m);
}

void big384_modneg(big384 *r, const big384 *a, const big384 *m) {
  big384 t;
  big384_mod(&t, a, m);
  if (big384_is_zero(&t)) {
    big384_zero(r);
    return;
  }
  big384_sub(r, m, &t);
}

// Extended Euclid on magnitudes: the Bezout coefficients of a alternate in sign, so
// |t(i+1)| = |t(i-1)| + q(i) |t(i)|, all bounded by m.
bool big384_modinv(big384 *r, const big384 *a, const big384 *m) {
  big384 r0 = *m, r1, t0, t1;
  big384_mod(&r1, a, m);
  big384_zero(&t0);
  big384_from_u64(&t1, 1);
  bool neg0 = false, neg1 = false;
  while (!big384_is_zero(&r1)) {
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
  if (big384_cmp(&r0, &one) != 0) return false;
  big384 inv;
  big384_mod(&inv, &t0, m);
  if (neg0 && !big384_is_zero(&inv)) big384_sub(&inv, m, &inv);
  *r = inv;
  return true;
}

bool big384_moddiv(big384 *r, const big384 *a, const big384 *b, const big384 *m) {
  big384 inv;
  if (!big384_modinv(&inv, b, m)) return false;
  big384_modmul(r, a, &inv, m);
  return true;
}

void big384_modpow(big384 *r, const big384 *a, const big384 *e, const big384 *m) {
  big384 result;
  big384_from_u64(&result, 1);
  int bits = big384_nbits(e);
  if (bits == 0) {
    *r = result;
    return;
  }
  big384 base;
  big384_mod(&base, a, m);
  big384_mod(&result, &result, m);
  for (int i = 0; i < bits; i++) {
    if ((e->w[i / 64] >> (i % 64)) & 1) big384_modmul(&result, &result, &base, m);
    if (i + 1 < bits) big384_modsqr(&base, &base, m);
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

int big384_jacobi(const big384 *a, const big384 *m) {
  big384 one;
  big384_from_u64(&one, 1);
  if (!big384_is_odd(m) || big384_cmp(m, &one) <= 0 || big384_is_zero(a)) return 0;
  big384 x, n = *m;
  big384_mod(&x, a, m);
  int t = 1;
  while (!big384_is_zero(&x)) {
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
    big384_mod(&x, &x, &n);
  }
  return big384_cmp(&n, &one) == 0 ? t : 0;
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
  int total = 2 * big384_nbits(m);
  unsigned char byte = 0;
  for (int i = 0; i < total; i++) {
    if (i % 8 == 0) byte = next(ctx);
    uint64_t bit = byte & 1;
    byte >>= 1;
    for (int j = DBIG384_LIMBS - 1; j > 0; j--) d.w[j] = (d.w[j] << 1) | (d.w[j - 1] >> 63);
    d.w[0] = (d.w[0] << 1) | bit;
  }
  dbig384_mod(r, &d, m);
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

size_t big384_to_decimal(char *out, const big384 *a) {
  big384 x = *a;
  char rev[BIG384_DECIMAL_MAX];
  size_t n = 0;
  // Peel off 19 digits at a time: one single-limb division per chunk.
  while (!big384_is_zero(&x)) {
    uint64_t rem = 0;
    for (int i = BIG384_LIMBS - 1; i >= 0; i--) {
      u128 num = ((u128)rem << 64) | x.w[i];
      x.w[i] = (uint64_t)(num / TEN19);
      rem = (uint64_t)(num % TEN19);
    }
    bool last = big384_is_zero(&x);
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

int big384_from_decimal(big384 *a, const char *text, size_t len) {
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
    if (carry || !big384_fits(&x, BIG384_BITS)) return -2;
  }
  *a = x;
  return 0;
}
