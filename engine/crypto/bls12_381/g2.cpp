// G2 of BLS12-381: complete projective formulas over GF(p²), the psi endomorphism, octets,
// setx and scalar multiplication (fixed windows, four-way psi split for points of G2, wNAF).
#include "crypto/bls12_381/g2.h"

#include "crypto/bls12_381/ct.h"
#include "crypto/bls12_381/jacobian.h"
#include "crypto/bls12_381/scalar.h"

#include <atomic>
#include <vector>

const g2_t G2_GENERATOR = {
    {fp_hex("24aa2b2f08f0a91260805272dc51051c6e47ad4fa403b02b4510b647ae3d1770bac0326a805bbefd48056c"
            "8c121bdb8"),
     fp_hex("13e02b6052719f607dacd3a088274f65596bd0d09920b61ab5da61bbdc7f5049334cf11213945d57e5ac7d"
            "055d042b7e")},
    {fp_hex("ce5d527727d6e118cc9cdc6da2e351aadfd9baa8cbdd3a76d429a695160d12c923ac9cc3baca289e193548"
            "608b82801"),
     fp_hex("606c4a02ea734cc32acd2b02bc28b99cb3e287e85a763af267492ab572e99ab3f370d275cec1da1aaa9075"
            "ff05f79be")},
    FP2_1};

namespace {

// psi's constants c² and c³ for c = 1 / (1 + i)^((p-1)/6)
constexpr fp2_t PSI_C2 = {FP_0,
                          fp_hex("1a0111ea397fe699ec02408663d4de85aa0d857d89759ad4897d29650fb85f9b4"
                                 "09427eb4f49fffd8bfd00000000aaad")};
constexpr fp2_t PSI_C3 = {fp_hex("135203e60180a68ee2e9c448d77a2cd91c3dedd930b1cf60ef396489f61eb45e"
                                 "304466cf3e67fa0af1ee7b04121bdea2"),
                          fp_hex("6af0e0437ff400b6831e36d6bd17ffe48395dabc2d3435e77f76e17009241c5ee"
                                 "67992f72ec05f4c81084fbede3cc09")};

// r = 3b'·a = 12(1 + i)·a
void mul_b3(fp2_t *r, const fp2_t *a) {
  fp2_t t;
  fp2_mul_xi(&t, a);
  fp2_add(r, &t, &t);
  fp2_add(r, r, &t);
  fp2_add(r, r, r);
  fp2_add(r, r, r);
}

void cmov(g2_t *r, const g2_t *a, uint64_t flag) {
  fp2_cmov(&r->x, &a->x, flag);
  fp2_cmov(&r->y, &a->y, flag);
  fp2_cmov(&r->z, &a->z, flag);
}

// Windows of the constant-time multiplication, as in g1.cpp: signed base-32 digits and tables
// of the 17 multiples j·a, j = 0..16.
constexpr size_t WIN_ENTRIES = 17;
constexpr size_t MAX_WINDOWS = (8 * SCALAR_MAX_BYTES + 1 + 4) / 5;

// Number of signed 5-bit digits for values below 2^bits.
constexpr size_t windows_for(size_t bits) {
  return (bits + 1 + 4) / 5;
}

// r = ±tab[mag] (negated when neg is 1), reading every entry
void lookup(g2_t *r, const g2_t tab[WIN_ENTRIES], uint64_t mag, uint64_t neg) {
  *r = tab[0];
  for (uint64_t j = 1; j < WIN_ENTRIES; j++) cmov(r, &tab[j], ct_eq(j, mag));
  fp2_cneg(&r->y, &r->y, neg);
}

// r = sum of k_b·base_b over nb <= 4 bases, nwin signed 5-bit digits per scalar (nlimbs
// limbs each); the tables are built from the first base (the others are its images
// tab_b[j] = -psi(tab_{b-1}[j])) when from_psi is set. Flow depends only on nb, nwin and
// from_psi.
void mul_fixed_windows(g2_t *r, const g2_t *bases, const uint64_t *const *k, size_t nlimbs,
                       size_t nb, size_t nwin, bool from_psi) {
  g2_t tab[4][WIN_ENTRIES], t;
  uint8_t mag[4][MAX_WINDOWS], neg[4][MAX_WINDOWS];
  for (size_t b = 0; b < nb; b++) {
    scalar_recode_signed5(mag[b], neg[b], k[b], nlimbs, nwin);
    if (from_psi && b > 0) {
      // tab_b = -psi(tab_{b-1}), matching bases b = (-psi)^b (base 0)
      for (size_t j = 0; j < WIN_ENTRIES; j++) {
        g2_psi(&tab[b][j], &tab[b - 1][j]);
        g2_neg(&tab[b][j], &tab[b][j]);
      }
      continue;
    }
    g2_set_infinity(&tab[b][0]);
    tab[b][1] = bases[b];
    g2_dbl(&tab[b][2], &bases[b]);
    for (size_t j = 3; j < WIN_ENTRIES; j++) g2_add(&tab[b][j], &tab[b][j - 1], &bases[b]);
  }
  g2_t acc;
  g2_set_infinity(&acc);
  for (size_t w = nwin; w-- > 0;) {
    if (w + 1 != nwin)
      for (int i = 0; i < 5; i++) g2_dbl(&acc, &acc);
    for (size_t b = 0; b < nb; b++) {
      lookup(&t, tab[b], mag[b][w], neg[b][w]);
      g2_add(&acc, &acc, &t);
    }
  }
  *r = acc;
}

// Width-5 NAF, as in g1.cpp; variable time.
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

// GF(p²) for the Jacobian-coordinate helpers.
struct fp2_field {
  using elem = fp2_t;
  static void mul(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_mul(r, a, b); }
  static void sqr(fp2_t *r, const fp2_t *a) { fp2_sqr(r, a); }
  static void add(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_add(r, a, b); }
  static void sub(fp2_t *r, const fp2_t *a, const fp2_t *b) { fp2_sub(r, a, b); }
  static void dbl(fp2_t *r, const fp2_t *a) { fp2_dbl(r, a); }
  static void neg(fp2_t *r, const fp2_t *a) { fp2_neg(r, a); }
  static bool is_zero(const fp2_t *a) { return fp2_is_zero(a); }
  static constexpr fp2_t ZERO = FP2_0;
  static constexpr fp2_t ONE = FP2_1;
};

// r = sum of k_b·base_b with interleaved wNAF, in Jacobian coordinates; variable time.
void mul_wnaf(g2_t *r, const g2_t *bases, const uint64_t *const *k, const size_t *nlimbs,
              size_t nb) {
  int8_t digits[4][64 * SCALAR_LIMBS + 2];
  const int8_t *dp[4];
  size_t len[4];
  for (size_t b = 0; b < nb; b++) {
    len[b] = wnaf5(digits[b], k[b], nlimbs[b]);
    dp[b] = digits[b];
  }
  jacobian::mul_wnaf<fp2_field>(r, bases, dp, len, nb);
}

// Fixed-base multiplication of the generator, as in g1.cpp: k = sum of d_i·32^i with signed
// digits |d_i| <= 16, one lookup and one addition per digit, no doubling. The table holds the
// affine multiples j·32^i·G, j = 1..16 (160 KB), built when it pays (below).
constexpr size_t GEN_WINDOWS = 52; // 52·5 = 260 bits: k < r < 2^255 plus the recoding carry
constexpr size_t GEN_ENTRIES = 16;

struct affine_t {
  fp2_t x, y;
};

affine_t gen_table_data[GEN_WINDOWS][GEN_ENTRIES];

void build_gen_table() {
  constexpr size_t n = GEN_WINDOWS * GEN_ENTRIES;
  std::vector<g2_t> pts(n);
  g2_t base = G2_GENERATOR;
  for (size_t i = 0; i < GEN_WINDOWS; i++) {
    g2_t *row = &pts[i * GEN_ENTRIES];
    row[0] = base;
    for (size_t j = 1; j < GEN_ENTRIES; j++) g2_add(&row[j], &row[j - 1], &base);
    g2_dbl(&base, &row[GEN_ENTRIES - 1]);
  }
  // one inversion for all the Z (none is zero: j·32^i is never a multiple of r)
  std::vector<fp2_t> prefix(n);
  prefix[0] = pts[0].z;
  for (size_t i = 1; i < n; i++) fp2_mul(&prefix[i], &prefix[i - 1], &pts[i].z);
  fp2_t inv;
  fp2_inv(&inv, &prefix[n - 1]);
  for (size_t i = n; i-- > 0;) {
    fp2_t zi;
    if (i > 0) {
      fp2_mul(&zi, &inv, &prefix[i - 1]);
      fp2_mul(&inv, &inv, &pts[i].z);
    } else {
      zi = inv;
    }
    affine_t *e = &gen_table_data[i / GEN_ENTRIES][i % GEN_ENTRIES];
    fp2_mul(&e->x, &pts[i].x, &zi);
    fp2_mul(&e->y, &pts[i].y, &zi);
  }
}

// Building the table (about 3 ms) costs what it saves over some twenty-eight multiplications, so it
// is built at the GEN_TABLE_AFTER-th multiplication of the generator: a process that uses the
// generator a few times never pays for it, one that uses it often pays at most twice the least.
constexpr unsigned GEN_TABLE_AFTER = 28;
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
void mul_generator(g2_t *r, const uint64_t k[4]) {
  const affine_t(&tab)[GEN_WINDOWS][GEN_ENTRIES] = gen_table();
  uint8_t mag[GEN_WINDOWS], neg[GEN_WINDOWS];
  scalar_recode_signed5(mag, neg, k, 4, GEN_WINDOWS);
  g2_t acc, sel;
  g2_set_infinity(&acc);
  for (size_t i = 0; i < GEN_WINDOWS; i++) {
    // infinity (0 : 1 : 0) for a zero digit, else the affine entry with Z = 1
    sel.x = FP2_0;
    sel.y = FP2_1;
    sel.z = FP2_0;
    for (uint64_t j = 0; j < GEN_ENTRIES; j++) {
      uint64_t hit = ct_eq(mag[i], j + 1);
      fp2_cmov(&sel.x, &tab[i][j].x, hit);
      fp2_cmov(&sel.y, &tab[i][j].y, hit);
      fp_cmov(&sel.z.c0, &FP_1, hit);
    }
    fp2_cneg(&sel.y, &sel.y, neg[i]);
    g2_add(&acc, &acc, &sel);
  }
  *r = acc;
}

enum class mul_kind { ct, ct_in_g2, vartime };

void mul(g2_t *r, const g2_t *a, const uint8_t *kb, size_t klen, mul_kind kind) {
  uint64_t k[SCALAR_LIMBS];
  if (!scalar_from_bytes(k, kb, klen)) {
    g2_set_infinity(r);
    return;
  }
  // Multiples of the generator, the commonest base, come from its table at any length once
  // the table is worth building; until then the generator, known to be in G2, takes the split.
  bool is_gen = g2_eq(a, &G2_GENERATOR);
  if (is_gen && gen_table_wanted()) {
    uint64_t kr[4];
    scalar_mod_r(kr, k);
    mul_generator(r, kr);
    return;
  }
  // On G2, psi = multiplication by x = -|x|: with k mod r = d0 + d1|x| + d2|x|² + d3|x|³,
  // k·a = d0·a + d1·(-psi(a)) + d2·psi²(a) + d3·(-psi³(a)). Scalars of at most 8 bytes gain
  // nothing from it.
  bool split = klen > 8 && (kind == mul_kind::ct_in_g2 || is_gen || g2_is_in_g2(a));
  if (split) {
    uint64_t kr[4], d[4];
    scalar_mod_r(kr, k);
    scalar_split_x4(d, kr);
    const uint64_t *ks[4] = {&d[0], &d[1], &d[2], &d[3]};
    g2_t bases[4];
    bases[0] = *a;
    for (int b = 1; b < 4; b++) {
      g2_psi(&bases[b], &bases[b - 1]);
      g2_neg(&bases[b], &bases[b]);
    }
    if (kind == mul_kind::vartime) {
      const size_t nl[4] = {1, 1, 1, 1};
      mul_wnaf(r, bases, ks, nl, 4);
    } else {
      mul_fixed_windows(r, bases, ks, 1, 4, windows_for(64), true);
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

void g2_set_infinity(g2_t *r) {
  r->x = FP2_0;
  r->y = FP2_1;
  r->z = FP2_0;
}

bool g2_is_infinity(const g2_t *a) {
  return fp2_is_zero(&a->z);
}

void g2_add(g2_t *r, const g2_t *p, const g2_t *q) {
  // sums that only feed products stay unreduced
  fp2_t t0, t1, t2, t3, t4, x3, y3, z3;
  fp2_mul(&t0, &p->x, &q->x);
  fp2_mul(&t1, &p->y, &q->y);
  fp2_mul(&t2, &p->z, &q->z);
  fp2_add_nr(&t3, &p->x, &p->y);
  fp2_add_nr(&t4, &q->x, &q->y);
  fp2_mul(&t3, &t3, &t4);
  fp2_add(&t4, &t0, &t1);
  fp2_sub(&t3, &t3, &t4);
  fp2_add_nr(&t4, &p->y, &p->z);
  fp2_add_nr(&x3, &q->y, &q->z);
  fp2_mul(&t4, &t4, &x3);
  fp2_add(&x3, &t1, &t2);
  fp2_sub(&t4, &t4, &x3);
  fp2_add_nr(&x3, &p->x, &p->z);
  fp2_add_nr(&y3, &q->x, &q->z);
  fp2_mul(&x3, &x3, &y3);
  fp2_add(&y3, &t0, &t2);
  fp2_sub(&y3, &x3, &y3);
  fp2_add(&x3, &t0, &t0);
  fp2_add(&t0, &x3, &t0);
  mul_b3(&t2, &t2);
  fp2_add(&z3, &t1, &t2);
  fp2_sub(&t1, &t1, &t2);
  mul_b3(&y3, &y3);
  fp2_mul(&x3, &t4, &y3);
  fp2_mul(&t2, &t3, &t1);
  fp2_sub(&x3, &t2, &x3);
  fp2_mul(&y3, &y3, &t0);
  fp2_mul(&t1, &t1, &z3);
  fp2_add(&y3, &t1, &y3);
  fp2_mul(&t0, &t0, &t3);
  fp2_mul(&z3, &z3, &t4);
  fp2_add(&z3, &z3, &t0);
  r->x = x3;
  r->y = y3;
  r->z = z3;
}

void g2_dbl(g2_t *r, const g2_t *p) {
  fp2_t t0, t1, t2, x3, y3, z3;
  fp2_sqr(&t0, &p->y);
  fp2_add(&z3, &t0, &t0);
  fp2_add(&z3, &z3, &z3);
  fp2_add(&z3, &z3, &z3);
  fp2_mul(&t1, &p->y, &p->z);
  fp2_sqr(&t2, &p->z);
  mul_b3(&t2, &t2);
  fp2_mul(&x3, &t2, &z3);
  fp2_add(&y3, &t0, &t2);
  fp2_mul(&z3, &t1, &z3);
  fp2_add(&t1, &t2, &t2);
  fp2_add(&t2, &t1, &t2);
  fp2_sub(&t0, &t0, &t2);
  fp2_mul(&y3, &t0, &y3);
  fp2_add(&y3, &x3, &y3);
  fp2_mul(&t1, &p->x, &p->y);
  fp2_mul(&x3, &t0, &t1);
  fp2_add(&x3, &x3, &x3);
  r->x = x3;
  r->y = y3;
  r->z = z3;
}

void g2_neg(g2_t *r, const g2_t *a) {
  r->x = a->x;
  fp2_neg(&r->y, &a->y);
  r->z = a->z;
}

void g2_sub(g2_t *r, const g2_t *a, const g2_t *b) {
  g2_t n;
  g2_neg(&n, b);
  g2_add(r, a, &n);
}

bool g2_eq(const g2_t *a, const g2_t *b) {
  fp2_t l, r;
  fp2_mul(&l, &a->x, &b->z);
  fp2_mul(&r, &b->x, &a->z);
  bool ex = fp2_eq(&l, &r);
  fp2_mul(&l, &a->y, &b->z);
  fp2_mul(&r, &b->y, &a->z);
  bool ey = fp2_eq(&l, &r);
  bool ia = g2_is_infinity(a), ib = g2_is_infinity(b);
  return (ex & ey & (ia == ib)) != 0;
}

void g2_affine(g2_t *r, const g2_t *a) {
  uint64_t inf = g2_is_infinity(a);
  fp2_t zi;
  fp2_inv(&zi, &a->z);
  fp2_mul(&r->x, &a->x, &zi);
  fp2_mul(&r->y, &a->y, &zi);
  r->z = FP2_1;
  g2_t i;
  g2_set_infinity(&i);
  cmov(r, &i, inf);
}

void g2_psi(g2_t *r, const g2_t *a) {
  fp2_conj(&r->x, &a->x);
  fp2_mul(&r->x, &r->x, &PSI_C2);
  fp2_conj(&r->y, &a->y);
  fp2_mul(&r->y, &r->y, &PSI_C3);
  fp2_conj(&r->z, &a->z);
}

bool g2_is_on_curve(const g2_t *a) {
  // Y²Z = X³ + 4(1 + i)Z³
  fp2_t l, r, t;
  fp2_sqr(&l, &a->y);
  fp2_mul(&l, &l, &a->z);
  fp2_sqr(&r, &a->x);
  fp2_mul(&r, &r, &a->x);
  fp2_sqr(&t, &a->z);
  fp2_mul(&t, &t, &a->z);
  fp2_mul_xi(&t, &t);
  fp2_add(&t, &t, &t);
  fp2_add(&t, &t, &t);
  fp2_add(&r, &r, &t);
  bool inf_ok = !g2_is_infinity(a) || (fp2_is_zero(&a->x) && !fp2_is_zero(&a->y));
  return fp2_eq(&l, &r) && inf_ok;
}

void g2_mul_x_abs(g2_t *r, const g2_t *a) {
  // Jacobian coordinates: cheaper doublings, for a public point
  jacobian::mul_x_abs<fp2_field>(r, a);
}

bool g2_is_in_g2(const g2_t *a) {
  // psi(a) = x·a = -|x|·a
  g2_t t, f;
  g2_mul_x_abs(&t, a);
  g2_neg(&t, &t);
  g2_psi(&f, a);
  return g2_eq(&f, &t);
}

bool g2_setx(g2_t *r, const fp2_t *x) {
  fp2_t rhs, b, y;
  fp2_sqr(&rhs, x);
  fp2_mul(&rhs, &rhs, x);
  fp_set_u64(&b.c0, 4);
  b.c1 = b.c0;
  fp2_add(&rhs, &rhs, &b);
  if (!fp2_sqrt(&y, &rhs)) {
    g2_set_infinity(r);
    return false;
  }
  r->x = *x;
  r->y = y;
  r->z = FP2_1;
  return true;
}

bool g2_to_octet(uint8_t out[G2_BYTES], const g2_t *a) {
  if (g2_is_infinity(a)) return false;
  g2_t t;
  g2_affine(&t, a);
  fp2_to_bytes(out, &t.x);
  fp2_to_bytes(out + FP2_BYTES, &t.y);
  return true;
}

bool g2_from_octet(g2_t *r, const uint8_t in[G2_BYTES]) {
  g2_t t;
  fp2_from_bytes_reduce(&t.x, in);
  fp2_from_bytes_reduce(&t.y, in + FP2_BYTES);
  t.z = FP2_1;
  if (!g2_is_on_curve(&t)) {
    g2_set_infinity(r);
    return false;
  }
  *r = t;
  return true;
}

void g2_mul(g2_t *r, const g2_t *a, const uint8_t *k, size_t klen) {
  mul(r, a, k, klen, mul_kind::ct);
}

void g2_mul_in_g2(g2_t *r, const g2_t *a, const uint8_t *k, size_t klen) {
  mul(r, a, k, klen, mul_kind::ct_in_g2);
}

void g2_mul_vartime(g2_t *r, const g2_t *a, const uint8_t *k, size_t klen) {
  mul(r, a, k, klen, mul_kind::vartime);
}

void g2_clear_cofactor(g2_t *r, const g2_t *a) {
  // with x = -|x|: A = x·a, B = x·A = x²·a;
  // r = B - A - a + psi(A - a) + psi²(2a)
  g2_t A, B, t, u;
  g2_mul_x_abs(&A, a);
  g2_neg(&A, &A);
  g2_mul_x_abs(&B, &A);
  g2_neg(&B, &B);
  g2_sub(&t, &B, &A);
  g2_sub(&t, &t, a);
  g2_sub(&u, &A, a);
  g2_psi(&u, &u);
  g2_add(&t, &t, &u);
  g2_dbl(&u, a);
  g2_psi(&u, &u);
  g2_psi(&u, &u);
  g2_add(r, &t, &u);
}
