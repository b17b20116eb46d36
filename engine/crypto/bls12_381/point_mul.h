// Scalar multiplication written once for G1 and G2: signed fixed windows with table scans
// (constant time), interleaved wNAF (variable time), the precomputed table of the generator,
// and the dispatch between them and the endomorphism split. A group description G (see
// projective.h) adds
//   generator(): the fixed generator;
//   endo_neg(r, a): r = -e(a) for the endomorphism e (phi on G1, psi on G2), constant time;
//   in_group_vartime(a): the subgroup check;
//   SPLIT_PARTS, PART_LIMBS and split(parts, k): k (below r) as SPLIT_PARTS digits of
//     PART_LIMBS limbs each, k = sum of parts_b·m^b for the eigenvalue -m of e;
//   SPLIT_MIN_BYTES: scalars up to this length are not split;
//   CHECK_MIN_BYTES: up to this length the split is not worth a subgroup check;
//   GEN_TABLE_AFTER: the multiplication of the generator at which its table is built.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/bls12_381/ct.h"
#include "crypto/bls12_381/fields.h"
#include "crypto/bls12_381/jacobian.h"
#include "crypto/bls12_381/projective.h"
#include "crypto/bls12_381/scalar.h"

namespace point_mul {

// Windows of the constant-time multiplication: signed base-32 digits (scalar_recode_signed5),
// so a table of 17 entries j·a, j = 0..16, serves five bits per addition.
constexpr unsigned WINDOW_BITS = 5;
constexpr size_t WIN_ENTRIES = (1 << (WINDOW_BITS - 1)) + 1;

// Number of signed 5-bit digits for values below 2^bits (one more bit for the final carry).
constexpr size_t windows_for(size_t bits) {
  return (bits + 1 + WINDOW_BITS - 1) / WINDOW_BITS;
}

// 78 digits cover 384 bits and the carry
constexpr size_t MAX_WINDOWS = windows_for(8 * SCALAR_MAX_BYTES);

// tab[j] = j·a for j = 0..16
template <typename G>
void build_table(typename G::point tab[WIN_ENTRIES], const typename G::point *a) {
  projective::set_infinity<G>(&tab[0]);
  tab[1] = *a;
  projective::dbl<G>(&tab[2], a);
  for (size_t j = 3; j < WIN_ENTRIES; j++) projective::add<G>(&tab[j], &tab[j - 1], a);
}

// r = ±tab[mag] (negated when neg is 1), reading every entry
template <typename G>
void lookup(typename G::point *r, const typename G::point tab[WIN_ENTRIES], uint64_t mag,
            uint64_t neg) {
  *r = tab[0];
  for (uint64_t j = 1; j < WIN_ENTRIES; j++) projective::cmov<G>(r, &tab[j], ct_eq(j, mag));
  G::cneg(&r->y, &r->y, neg);
}

// r = sum of k_b·base_b over nb <= G::SPLIT_PARTS bases, with nwin signed 5-bit digits of
// each scalar (a little-endian array of nlimbs limbs). With from_endo the tables after the
// first are their predecessor's images under -e, for bases[b] = -e(bases[b - 1]), one map per
// entry instead of a table build. The flow depends only on nb, nwin and from_endo.
template <typename G>
void mul_fixed_windows(typename G::point *r, const typename G::point *bases,
                       const uint64_t *const *k, size_t nlimbs, size_t nb, size_t nwin,
                       bool from_endo) {
  typename G::point tab[G::SPLIT_PARTS][WIN_ENTRIES], t, acc;
  uint8_t mag[G::SPLIT_PARTS][MAX_WINDOWS], neg[G::SPLIT_PARTS][MAX_WINDOWS];
  for (size_t b = 0; b < nb; b++) {
    scalar_recode_signed5(mag[b], neg[b], k[b], nlimbs, nwin);
    if (from_endo && b > 0) {
      for (size_t j = 0; j < WIN_ENTRIES; j++) G::endo_neg(&tab[b][j], &tab[b - 1][j]);
    } else {
      build_table<G>(tab[b], &bases[b]);
    }
  }
  projective::set_infinity<G>(&acc);
  for (size_t w = nwin; w-- > 0;) {
    if (w + 1 != nwin)
      for (unsigned i = 0; i < WINDOW_BITS; i++) projective::dbl<G>(&acc, &acc);
    for (size_t b = 0; b < nb; b++) {
      lookup<G>(&t, tab[b], mag[b][w], neg[b][w]);
      projective::add<G>(&acc, &acc, &t);
    }
  }
  *r = acc;
}

// r = sum of k_b·base_b (k_b of nlimbs[b] limbs) with interleaved wNAF, in Jacobian
// coordinates.
template <typename G>
void mul_wnaf_vartime(typename G::point *r, const typename G::point *bases,
                      const uint64_t *const *k, const size_t *nlimbs, size_t nb) {
  int8_t digits[G::SPLIT_PARTS][SCALAR_WNAF_MAX_DIGITS];
  const int8_t *dp[G::SPLIT_PARTS];
  size_t len[G::SPLIT_PARTS];
  for (size_t b = 0; b < nb; b++) {
    len[b] = scalar_wnaf5_vartime(digits[b], k[b], nlimbs[b]);
    dp[b] = digits[b];
  }
  jacobian::mul_wnaf_vartime<G>(r, bases, dp, len, nb);
}

// Fixed-base multiplication of the generator: k = sum of d_i·32^i with signed digits
// |d_i| <= 16, and k·G = sum of d_i·(32^i·G), one table lookup and one addition per digit and
// no doubling. The table holds the affine multiples j·32^i·G, j = 1..16 (80 KB for G1,
// 160 KB for G2), built when it pays (wanted below).
template <typename G>
struct generator_table {
  static constexpr size_t WINDOWS = 52; // 52·5 = 260 bits: k < r < 2^255 plus the carry
  static constexpr size_t ENTRIES = 16;
  static constexpr size_t N = WINDOWS * ENTRIES;

  struct affine {
    typename G::elem x, y;
  };
  static inline affine data[WINDOWS][ENTRIES];
  static inline std::atomic<unsigned> uses{0};

  static void build() {
    std::vector<typename G::point> pts(N);
    typename G::point base = G::generator();
    for (size_t i = 0; i < WINDOWS; i++) {
      typename G::point *row = &pts[i * ENTRIES];
      row[0] = base;
      for (size_t j = 1; j < ENTRIES; j++) projective::add<G>(&row[j], &row[j - 1], &base);
      projective::dbl<G>(&base, &row[ENTRIES - 1]);
    }
    // none of the Z is zero: j·32^i is never a multiple of r
    std::vector<typename G::elem> z(N), zinv(N);
    for (size_t i = 0; i < N; i++) z[i] = pts[i].z;
    batch_inv<G>(zinv.data(), z.data(), N);
    for (size_t i = 0; i < N; i++) {
      affine *e = &data[i / ENTRIES][i % ENTRIES];
      G::mul(&e->x, &pts[i].x, &zinv[i]);
      G::mul(&e->y, &pts[i].y, &zinv[i]);
    }
  }

  // Building the table costs what it saves over some GEN_TABLE_AFTER multiplications, so it
  // is built at that multiplication of the generator: a process that uses the generator a
  // few times never pays for it, one that uses it often pays at most twice the least.
  static bool wanted() {
    if (uses.load(std::memory_order_relaxed) >= G::GEN_TABLE_AFTER) return true;
    return uses.fetch_add(1, std::memory_order_relaxed) + 1 >= G::GEN_TABLE_AFTER;
  }

  static const affine (&get())[WINDOWS][ENTRIES] {
    static const bool built = (build(), true);
    (void)built;
    return data;
  }

  // r = k·G for k below r (four limbs). Constant time in k: the digits come from arithmetic
  // only, each lookup reads the whole row.
  static void mul(typename G::point *r, const uint64_t k[4]) {
    const affine(&tab)[WINDOWS][ENTRIES] = get();
    uint8_t mag[WINDOWS], neg[WINDOWS];
    scalar_recode_signed5(mag, neg, k, 4, WINDOWS);
    typename G::point acc, sel;
    projective::set_infinity<G>(&acc);
    for (size_t i = 0; i < WINDOWS; i++) {
      // infinity (0 : 1 : 0) for a zero digit, else the affine entry with Z = 1
      projective::set_infinity<G>(&sel);
      for (uint64_t j = 0; j < ENTRIES; j++) {
        uint64_t hit = ct_eq(mag[i], j + 1);
        G::cmov(&sel.x, &tab[i][j].x, hit);
        G::cmov(&sel.y, &tab[i][j].y, hit);
      }
      G::cmov(&sel.z, &G::ONE, ct_is_nonzero(mag[i]));
      G::cneg(&sel.y, &sel.y, neg[i]);
      projective::add<G>(&acc, &acc, &sel);
    }
    *r = acc;
  }
};

enum class kind { ct, ct_in_group, vartime };

// r = k·a for a big-endian k of klen <= 48 bytes, infinity for a longer k. The contract of
// each kind is g1_mul's, g1_mul_in_g1's and g1_mul_vartime's (g1.h).
template <typename G>
void mul(typename G::point *r, const typename G::point *a, const uint8_t *kb, size_t klen,
         kind how) {
  uint64_t k[SCALAR_LIMBS];
  if (!scalar_from_bytes(k, kb, klen)) {
    projective::set_infinity<G>(r);
    return;
  }
  // Multiples of the generator, the commonest base, come from its table at any length once
  // the table is worth building; until then the generator, known to be in the group, takes
  // the split.
  bool is_gen = projective::eq<G>(a, &G::generator());
  if (is_gen && generator_table<G>::wanted()) {
    uint64_t kr[4];
    scalar_mod_r(kr, k);
    generator_table<G>::mul(r, kr);
    return;
  }
  // The split cuts the doublings but needs k mod r, exact only for points of the group; the
  // subgroup check is worth it only for scalars longer than CHECK_MIN_BYTES.
  bool trusted = how == kind::ct_in_group || is_gen;
  bool split = klen > G::SPLIT_MIN_BYTES &&
               (trusted || (klen > G::CHECK_MIN_BYTES && G::in_group_vartime(a)));
  if (split) {
    uint64_t kr[4], parts[G::SPLIT_PARTS * G::PART_LIMBS];
    scalar_mod_r(kr, k);
    G::split(parts, kr);
    typename G::point bases[G::SPLIT_PARTS];
    const uint64_t *ks[G::SPLIT_PARTS];
    size_t nl[G::SPLIT_PARTS];
    bases[0] = *a;
    for (size_t b = 0; b < G::SPLIT_PARTS; b++) {
      if (b > 0) G::endo_neg(&bases[b], &bases[b - 1]);
      ks[b] = &parts[b * G::PART_LIMBS];
      nl[b] = G::PART_LIMBS;
    }
    if (how == kind::vartime)
      mul_wnaf_vartime<G>(r, bases, ks, nl, G::SPLIT_PARTS);
    else
      mul_fixed_windows<G>(r, bases, ks, G::PART_LIMBS, G::SPLIT_PARTS,
                           windows_for(64 * G::PART_LIMBS), true);
    return;
  }
  const uint64_t *ks[1] = {k};
  if (how == kind::vartime) {
    const size_t nl[1] = {(klen + 7) / 8};
    mul_wnaf_vartime<G>(r, a, ks, nl, 1);
  } else {
    mul_fixed_windows<G>(r, a, ks, SCALAR_LIMBS, 1, windows_for(8 * klen), false);
  }
}

} // namespace point_mul
