// G1 of BLS12-381: complete projective formulas (Renes-Costello-Batina, a = 0), octets,
// setx and scalar multiplication (fixed windows, GLV split for points of G1, wNAF).
#include "crypto/bls12_381/g1.h"

#include "crypto/bls12_381/ct.h"
#include "crypto/bls12_381/jacobian.h"
#include "crypto/bls12_381/scalar.h"

#include <atomic>
#include <vector>

const g1_t G1_GENERATOR = {
    fp_hex("17f1d3a73197d7942695638c4fa9ac0fc3688c4f9774b905a14e3a3f171bac586c55e83ff97a1aeffb3af00"
           "adb22c6bb"),
    fp_hex("8b3f481e3aaa0f1a09e30ed741d8ae4fcf5e095d5d00af600db18cb2c04b3edd03cc744a2888ae40caa2329"
           "46c5e7e1"),
    FP_1};

namespace {

// A cube root of unity in GF(p): phi(x, y) = (beta·x, y) acts on G1 as multiplication by -x².
constexpr fp_t BETA =
    fp_hex("5f19672fdf76ce51ba69c6076a0f77eaddb3a93be6f89688de17d813620a00022e01fffffffefffe");
// The cofactor h = (x - 1)² / 3.
constexpr uint64_t COFACTOR[2] = {0x8c00aaab0000aaabULL, 0x396c8c005555e156ULL};

// r = 3b·a = 12a
void mul_b3(fp_t *r, const fp_t *a) {
  fp_t t;
  fp_add(&t, a, a);
  fp_add(&t, &t, a);
  fp_add(&t, &t, &t);
  fp_add(r, &t, &t);
}

void phi(g1_t *r, const g1_t *a) {
  fp_mul(&r->x, &a->x, &BETA);
  r->y = a->y;
  r->z = a->z;
}

void cmov(g1_t *r, const g1_t *a, uint64_t flag) {
  fp_cmov(&r->x, &a->x, flag);
  fp_cmov(&r->y, &a->y, flag);
  fp_cmov(&r->z, &a->z, flag);
}

// Windows of the constant-time multiplication: signed base-32 digits (scalar_recode_signed5),
// so a table of 17 entries j·a, j = 0..16, serves five bits per addition.
constexpr size_t WIN_ENTRIES = 17;
// 78 digits cover 384 bits and the carry
constexpr size_t MAX_WINDOWS = (8 * SCALAR_MAX_BYTES + 1 + 4) / 5;

// Number of signed 5-bit digits for values below 2^bits.
constexpr size_t windows_for(size_t bits) {
  return (bits + 1 + 4) / 5;
}

// tab[j] = j·a for j = 0..16
void build_table(g1_t tab[WIN_ENTRIES], const g1_t *a) {
  g1_set_infinity(&tab[0]);
  tab[1] = *a;
  g1_dbl(&tab[2], a);
  for (size_t j = 3; j < WIN_ENTRIES; j++) g1_add(&tab[j], &tab[j - 1], a);
}

// r = ±tab[mag] (negated when neg is 1), reading every entry
void lookup(g1_t *r, const g1_t tab[WIN_ENTRIES], uint64_t mag, uint64_t neg) {
  *r = tab[0];
  for (uint64_t j = 1; j < WIN_ENTRIES; j++) cmov(r, &tab[j], ct_eq(j, mag));
  fp_cneg(&r->y, &r->y, neg);
}

// r = sum of k_b·base_b over nb <= 2 bases, with nwin signed 5-bit digits of each scalar (a
// little-endian array of nlimbs limbs). With from_phi the second table is -phi of the first,
// for bases[1] = -phi(bases[0]), one product per entry. The flow depends only on nb, nwin and
// from_phi.
void mul_fixed_windows(g1_t *r, const g1_t *bases, const uint64_t *const *k, size_t nlimbs,
                       size_t nb, size_t nwin, bool from_phi) {
  g1_t tab[2][WIN_ENTRIES], t;
  uint8_t mag[2][MAX_WINDOWS], neg[2][MAX_WINDOWS];
  for (size_t b = 0; b < nb; b++) {
    scalar_recode_signed5(mag[b], neg[b], k[b], nlimbs, nwin);
    if (from_phi && b == 1) {
      for (size_t j = 0; j < WIN_ENTRIES; j++) {
        phi(&tab[1][j], &tab[0][j]);
        g1_neg(&tab[1][j], &tab[1][j]);
      }
    } else {
      build_table(tab[b], &bases[b]);
    }
  }
  g1_t acc;
  g1_set_infinity(&acc);
  for (size_t w = nwin; w-- > 0;) {
    if (w + 1 != nwin)
      for (int i = 0; i < 5; i++) g1_dbl(&acc, &acc);
    for (size_t b = 0; b < nb; b++) {
      lookup(&t, tab[b], mag[b][w], neg[b][w]);
      g1_add(&acc, &acc, &t);
    }
  }
  *r = acc;
}

// Width-5 non-adjacent form of an n-limb value: digits odd in [-15, 15] or zero, least
// significant first; returns the number of digits. Variable time.
size_t wnaf5(int8_t *digits, const uint64_t *k, size_t n) {
  uint64_t a[SCALAR_LIMBS + 1] = {0};
  for (size_t i = 0; i < n; i++) a[i] = k[i];
  size_t len = 0, nl = n + 1;
  auto nonzero = [&] {
    for (size_t i = 0; i < nl; i++)
      if (a[i]) return true;
    return false;
  };
  while (nonzero()) {
    int d = 0;
    if (a[0] & 1) {
      d = (int)(a[0] & 31);
      if (d >= 16) d -= 32;
      // a -= d
      if (d > 0) {
        uint64_t borrow = (uint64_t)d;
        for (size_t i = 0; i < nl && borrow; i++) {
          uint64_t v = a[i];
          a[i] = v - borrow;
          borrow = v < borrow;
        }
      } else {
        uint64_t carry = (uint64_t)(-d);
        for (size_t i = 0; i < nl && carry; i++) {
          a[i] += carry;
          carry = a[i] < carry;
        }
      }
    }
    digits[len++] = (int8_t)d;
    for (size_t i = 0; i + 1 < nl; i++) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
    a[nl - 1] >>= 1;
  }
  return len;
}

// GF(p) for the Jacobian-coordinate helpers.
struct fp_field {
  using elem = fp_t;
  static void mul(fp_t *r, const fp_t *a, const fp_t *b) { fp_mul(r, a, b); }
  static void sqr(fp_t *r, const fp_t *a) { fp_sqr(r, a); }
  static void add(fp_t *r, const fp_t *a, const fp_t *b) { fp_add(r, a, b); }
  static void sub(fp_t *r, const fp_t *a, const fp_t *b) { fp_sub(r, a, b); }
  static void dbl(fp_t *r, const fp_t *a) { fp_dbl(r, a); }
  static void neg(fp_t *r, const fp_t *a) { fp_neg(r, a); }
  static bool is_zero(const fp_t *a) { return fp_is_zero(a); }
  static constexpr fp_t ZERO = FP_0;
  static constexpr fp_t ONE = FP_1;
};

// r = sum of k_b·base_b with interleaved wNAF, in Jacobian coordinates; variable time.
void mul_wnaf(g1_t *r, const g1_t *bases, const uint64_t *const *k, const size_t *nlimbs,
              size_t nb) {
  int8_t digits[2][64 * SCALAR_LIMBS + 2];
  const int8_t *dp[2];
  size_t len[2];
  for (size_t b = 0; b < nb; b++) {
    len[b] = wnaf5(digits[b], k[b], nlimbs[b]);
    dp[b] = digits[b];
  }
  jacobian::mul_wnaf<fp_field>(r, bases, dp, len, nb);
}

// r = |x|·a, by the fixed bit pattern of |x|, in Jacobian coordinates; variable time (for
// public points: the subgroup check).
void mul_x_abs(g1_t *r, const g1_t *a) {
  jacobian::mul_x_abs<fp_field>(r, a);
}

// The GLV bases and scalars for a point of G1: k·a = lo·a + hi·(-phi(a)), k mod r = lo + hi·x².
void glv_setup(g1_t bases[2], uint64_t lo[2], uint64_t hi[2], const g1_t *a,
               const uint64_t k[SCALAR_LIMBS]) {
  uint64_t kr[4];
  scalar_mod_r(kr, k);
  scalar_split_x2(lo, hi, kr);
  bases[0] = *a;
  phi(&bases[1], a);
  g1_neg(&bases[1], &bases[1]);
}

// Fixed-base multiplication of the generator: k = sum of d_i·32^i with signed digits
// |d_i| <= 16, and k·G = sum of d_i·(32^i·G), one table lookup and one addition per digit and
// no doubling. The table holds the affine multiples j·32^i·G, j = 1..16 (80 KB), built when
// it pays (below).
constexpr size_t GEN_WINDOWS = 52; // 52·5 = 260 bits: k < r < 2^255 plus the recoding carry
constexpr size_t GEN_ENTRIES = 16;

struct affine_t {
  fp_t x, y;
};

affine_t gen_table_data[GEN_WINDOWS][GEN_ENTRIES];

void build_gen_table() {
  constexpr size_t n = GEN_WINDOWS * GEN_ENTRIES;
  std::vector<g1_t> pts(n);
  g1_t base = G1_GENERATOR;
  for (size_t i = 0; i < GEN_WINDOWS; i++) {
    g1_t *row = &pts[i * GEN_ENTRIES];
    row[0] = base;
    for (size_t j = 1; j < GEN_ENTRIES; j++) g1_add(&row[j], &row[j - 1], &base);
    g1_dbl(&base, &row[GEN_ENTRIES - 1]);
  }
  // one inversion for all the Z (none is zero: j·32^i is never a multiple of r)
  std::vector<fp_t> prefix(n);
  prefix[0] = pts[0].z;
  for (size_t i = 1; i < n; i++) fp_mul(&prefix[i], &prefix[i - 1], &pts[i].z);
  fp_t inv;
  fp_inv(&inv, &prefix[n - 1]);
  for (size_t i = n; i-- > 0;) {
    fp_t zi;
    if (i > 0) {
      fp_mul(&zi, &inv, &prefix[i - 1]);
      fp_mul(&inv, &inv, &pts[i].z);
    } else {
      zi = inv;
    }
    affine_t *e = &gen_table_data[i / GEN_ENTRIES][i % GEN_ENTRIES];
    fp_mul(&e->x, &pts[i].x, &zi);
    fp_mul(&e->y, &pts[i].y, &zi);
  }
}

// Building the table (about 1 ms) costs what it saves over some sixteen multiplications, so it
// is built at the GEN_TABLE_AFTER-th multiplication of the generator: a process that uses the
// generator a few times never pays for it, one that uses it often pays at most twice the least.
constexpr unsigned GEN_TABLE_AFTER = 16;
std::atomic<unsigned> gen_uses{0};

bool gen_table_wanted() {
  if (gen_uses.load(std::memory_order_relaxed) >= GEN_TABLE_AFTER) return true;
  return gen_uses.fetch_add(1, std::memory_order_relaxed) + 1 >= GEN_TABLE_AFTER;
}

const affine_t (&gen_table())[GEN_WINDOWS][GEN_ENTRIES] {
  static const bool built = (build_gen_table(), true);
  (void)built;
  return gen_table_data;
}

// r = k·G for k below r (four limbs). Constant time in k: the digits come from arithmetic
// only, each lookup reads the whole row.
void mul_generator(g1_t *r, const uint64_t k[4]) {
  const affine_t(&tab)[GEN_WINDOWS][GEN_ENTRIES] = gen_table();
  uint8_t mag[GEN_WINDOWS], neg[GEN_WINDOWS];
  scalar_recode_signed5(mag, neg, k, 4, GEN_WINDOWS);
  g1_t acc, sel;
  g1_set_infinity(&acc);
  for (size_t i = 0; i < GEN_WINDOWS; i++) {
    // infinity (0 : 1 : 0) for a zero digit, else the affine entry with Z = 1
    sel.x = FP_0;
    sel.y = FP_1;
    sel.z = FP_0;
    for (uint64_t j = 0; j < GEN_ENTRIES; j++) {
      uint64_t hit = ct_eq(mag[i], j + 1);
      fp_cmov(&sel.x, &tab[i][j].x, hit);
      fp_cmov(&sel.y, &tab[i][j].y, hit);
      fp_cmov(&sel.z, &FP_1, hit);
    }
    fp_cneg(&sel.y, &sel.y, neg[i]);
    g1_add(&acc, &acc, &sel);
  }
  *r = acc;
}

enum class mul_kind { ct, ct_in_g1, vartime };

void mul(g1_t *r, const g1_t *a, const uint8_t *kb, size_t klen, mul_kind kind) {
  uint64_t k[SCALAR_LIMBS];
  if (!scalar_from_bytes(k, kb, klen)) {
    g1_set_infinity(r);
    return;
  }
  // Multiples of the generator, the commonest base, come from its table at any length once
  // the table is worth building; until then the generator, known to be in G1, takes the split.
  bool is_gen = g1_eq(a, &G1_GENERATOR);
  if (is_gen && gen_table_wanted()) {
    uint64_t kr[4];
    scalar_mod_r(kr, k);
    mul_generator(r, kr);
    return;
  }
  // The split halves the doublings but needs k mod r, exact only for points of G1. The
  // subgroup check costs about as much as it saves on scalars of up to 32 bytes, so without
  // the caller's word for it only longer scalars take the check; short ones gain nothing.
  bool split = kind == mul_kind::ct_in_g1 || is_gen ? klen > 16 : klen > 32 && g1_is_in_g1(a);
  if (split) {
    g1_t bases[2];
    uint64_t lo[2], hi[2];
    glv_setup(bases, lo, hi, a, k);
    const uint64_t *ks[2] = {lo, hi};
    if (kind == mul_kind::vartime) {
      const size_t nl[2] = {2, 2};
      mul_wnaf(r, bases, ks, nl, 2);
    } else {
      mul_fixed_windows(r, bases, ks, 2, 2, windows_for(128), true);
    }
    return;
  }
  const uint64_t *ks[1] = {k};
  if (kind == mul_kind::vartime) {
    const size_t nl[1] = {(klen + 7) / 8};
    mul_wnaf(r, a, ks, nl, 1);
  } else {
    mul_fixed_windows(r, a, ks, SCALAR_LIMBS, 1, windows_for(8 * klen), false);
  }
}

} // namespace

void g1_set_infinity(g1_t *r) {
  r->x = FP_0;
  r->y = FP_1;
  r->z = FP_0;
}

bool g1_is_infinity(const g1_t *a) {
  return fp_is_zero(&a->z);
}

void g1_add(g1_t *r, const g1_t *p, const g1_t *q) {
  fp_t t0, t1, t2, t3, t4, x3, y3, z3;
  fp_mul(&t0, &p->x, &q->x);
  fp_mul(&t1, &p->y, &q->y);
  fp_mul(&t2, &p->z, &q->z);
  // sums that only feed products stay unreduced
  fp_add_nr(&t3, &p->x, &p->y);
  fp_add_nr(&t4, &q->x, &q->y);
  fp_mul(&t3, &t3, &t4);
  fp_add(&t4, &t0, &t1);
  fp_sub(&t3, &t3, &t4);
  fp_add_nr(&t4, &p->y, &p->z);
  fp_add_nr(&x3, &q->y, &q->z);
  fp_mul(&t4, &t4, &x3);
  fp_add(&x3, &t1, &t2);
  fp_sub(&t4, &t4, &x3);
  fp_add_nr(&x3, &p->x, &p->z);
  fp_add_nr(&y3, &q->x, &q->z);
  fp_mul(&x3, &x3, &y3);
  fp_add(&y3, &t0, &t2);
  fp_sub(&y3, &x3, &y3);
  fp_add(&x3, &t0, &t0);
  fp_add(&t0, &x3, &t0);
  mul_b3(&t2, &t2);
  fp_add(&z3, &t1, &t2);
  fp_sub(&t1, &t1, &t2);
  mul_b3(&y3, &y3);
  fp_mul(&x3, &t4, &y3);
  fp_mul(&t2, &t3, &t1);
  fp_sub(&x3, &t2, &x3);
  fp_mul(&y3, &y3, &t0);
  fp_mul(&t1, &t1, &z3);
  fp_add(&y3, &t1, &y3);
  fp_mul(&t0, &t0, &t3);
  fp_mul(&z3, &z3, &t4);
  fp_add(&z3, &z3, &t0);
  r->x = x3;
  r->y = y3;
  r->z = z3;
}

void g1_dbl(g1_t *r, const g1_t *p) {
  fp_t t0, t1, t2, x3, y3, z3;
  fp_sqr(&t0, &p->y);
  fp_add(&z3, &t0, &t0);
  fp_add(&z3, &z3, &z3);
  fp_add(&z3, &z3, &z3);
  fp_mul(&t1, &p->y, &p->z);
  fp_sqr(&t2, &p->z);
  mul_b3(&t2, &t2);
  fp_mul(&x3, &t2, &z3);
  fp_add(&y3, &t0, &t2);
  fp_mul(&z3, &t1, &z3);
  fp_add(&t1, &t2, &t2);
  fp_add(&t2, &t1, &t2);
  fp_sub(&t0, &t0, &t2);
  fp_mul(&y3, &t0, &y3);
  fp_add(&y3, &x3, &y3);
  fp_mul(&t1, &p->x, &p->y);
  fp_mul(&x3, &t0, &t1);
  fp_add(&x3, &x3, &x3);
  r->x = x3;
  r->y = y3;
  r->z = z3;
}

void g1_neg(g1_t *r, const g1_t *a) {
  r->x = a->x;
  fp_neg(&r->y, &a->y);
  r->z = a->z;
}

void g1_sub(g1_t *r, const g1_t *a, const g1_t *b) {
  g1_t n;
  g1_neg(&n, b);
  g1_add(r, a, &n);
}

bool g1_eq(const g1_t *a, const g1_t *b) {
  fp_t l, r;
  fp_mul(&l, &a->x, &b->z);
  fp_mul(&r, &b->x, &a->z);
  bool ex = fp_eq(&l, &r);
  fp_mul(&l, &a->y, &b->z);
  fp_mul(&r, &b->y, &a->z);
  bool ey = fp_eq(&l, &r);
  // two representations of infinity have zero cross products everywhere
  bool ia = g1_is_infinity(a), ib = g1_is_infinity(b);
  return (ex & ey & (ia == ib)) != 0;
}

void g1_affine(g1_t *r, const g1_t *a) {
  uint64_t inf = g1_is_infinity(a);
  fp_t zi;
  fp_inv(&zi, &a->z);
  fp_mul(&r->x, &a->x, &zi);
  fp_mul(&r->y, &a->y, &zi);
  r->z = FP_1;
  g1_t i;
  g1_set_infinity(&i);
  cmov(r, &i, inf);
}

void g1_affine_xy(fp_t *x, fp_t *y, const g1_t *a) {
  g1_t t;
  g1_affine(&t, a);
  *x = t.x;
  *y = t.y;
}

bool g1_is_on_curve(const g1_t *a) {
  // Y²Z = X³ + 4Z³
  fp_t l, r, t;
  fp_sqr(&l, &a->y);
  fp_mul(&l, &l, &a->z);
  fp_sqr(&r, &a->x);
  fp_mul(&r, &r, &a->x);
  fp_sqr(&t, &a->z);
  fp_mul(&t, &t, &a->z);
  fp_mul4(&t, &t);
  fp_add(&r, &r, &t);
  bool inf_ok = !g1_is_infinity(a) || (fp_is_zero(&a->x) && !fp_is_zero(&a->y));
  return fp_eq(&l, &r) && inf_ok;
}

bool g1_is_in_g1(const g1_t *a) {
  g1_t t, f;
  mul_x_abs(&t, a);
  mul_x_abs(&t, &t);
  g1_neg(&t, &t);
  phi(&f, a);
  return g1_eq(&f, &t);
}

bool g1_setx(g1_t *r, const fp_t *x, int s) {
  fp_t rhs, y, four;
  fp_sqr(&rhs, x);
  fp_mul(&rhs, &rhs, x);
  fp_set_u64(&four, 4);
  fp_add(&rhs, &rhs, &four);
  // one exponentiation: the root candidate tells whether rhs is a non-zero square
  if (!fp_sqrt(&y, &rhs) || fp_is_zero(&rhs)) {
    g1_set_infinity(r);
    return false;
  }
  if ((int)fp_is_odd(&y) != (s & 1)) fp_neg(&y, &y);
  r->x = *x;
  r->y = y;
  r->z = FP_1;
  return true;
}

size_t g1_to_octet(uint8_t out[G1_UNCOMPRESSED_BYTES], const g1_t *a, bool compressed) {
  if (g1_is_infinity(a)) return 0;
  g1_t t;
  g1_affine(&t, a);
  fp_to_bytes(out + 1, &t.x);
  if (compressed) {
    out[0] = fp_is_odd(&t.y) ? 0x03 : 0x02;
    return G1_COMPRESSED_BYTES;
  }
  out[0] = 0x04;
  fp_to_bytes(out + 1 + FP_BYTES, &t.y);
  return G1_UNCOMPRESSED_BYTES;
}

bool g1_from_octet(g1_t *r, const uint8_t *in, size_t len) {
  g1_set_infinity(r);
  if (len == 0) return false;
  if (in[0] == 0x04 && len == G1_UNCOMPRESSED_BYTES) {
    g1_t t;
    fp_from_bytes_reduce(&t.x, in + 1);
    fp_from_bytes_reduce(&t.y, in + 1 + FP_BYTES);
    t.z = FP_1;
    if (!g1_is_on_curve(&t)) return false;
    *r = t;
    return true;
  }
  if ((in[0] == 0x02 || in[0] == 0x03) && len == G1_COMPRESSED_BYTES) {
    fp_t x;
    fp_from_bytes_reduce(&x, in + 1);
    return g1_setx(r, &x, in[0] & 1);
  }
  return false;
}

bool g1_validate_octet(const uint8_t *in, size_t len) {
  g1_t p;
  if (!g1_from_octet(&p, in, len)) return false;
  g1_mul_cofactor(&p, &p);
  return !g1_is_infinity(&p);
}

void g1_mul(g1_t *r, const g1_t *a, const uint8_t *k, size_t klen) {
  mul(r, a, k, klen, mul_kind::ct);
}

void g1_mul_in_g1(g1_t *r, const g1_t *a, const uint8_t *k, size_t klen) {
  mul(r, a, k, klen, mul_kind::ct_in_g1);
}

void g1_mul_vartime(g1_t *r, const g1_t *a, const uint8_t *k, size_t klen) {
  mul(r, a, k, klen, mul_kind::vartime);
}

void g1_mul_cofactor(g1_t *r, const g1_t *a) {
  const uint64_t *ks[1] = {COFACTOR};
  const size_t nl[1] = {2};
  mul_wnaf(r, a, ks, nl, 1);
}
