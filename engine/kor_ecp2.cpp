// The ECP2 class: G2 points of BLS12-381 as scripts see them. What G2 shares with G1 (the
// group law, scalar multiplication, octet conversions) is kor_point_class; here are the
// octet constructor, the 64-byte map to G2, the coordinates, equality (which leaves both
// points affine), the pairing e(P, Q) into FP12, and luaopen_ecp2. The arithmetic is in
// crypto/bls12_381.
#include "kor_ecp2.h"

#include <cstring>

#include "crypto/bls12_381/map.h"
#include "crypto/bls12_381/pairing.h"
#include "encoding.h"
#include "kor_big.h"
#include "kor_ecp.h"
#include "kor_error.h"
#include "kor_limits.h"
#include "kor_fp12.h"
#include "kor_octet.h"
#include "kor_point_class.h"
#include "lua_functions.h"

constexpr int ECP2_MAPIT_BYTES = MAP_INPUT_BYTES;

// ---- the record ---------------------------------------------------------------------

namespace {

// The octet form of e (at least 192 bytes in o): the affine coordinates, or the infinity
// marker.
void ecp2_to_octet(octet *o, const kor_ecp2 *e) {
  uint8_t buf[G2_BYTES];
  if (!g2_to_octet(buf, &e->point)) {
    std::memcpy(o->val, KOR_INFINITY_MARKER, sizeof KOR_INFINITY_MARKER);
    o->len = sizeof KOR_INFINITY_MARKER;
    return;
  }
  std::memcpy(o->val, buf, sizeof buf);
  o->len = static_cast<int>(sizeof buf);
}

// G2 for the shared point class.
struct g2_group {
  KOR_POINT_GROUP(g2, G2, ecp2, ECP2);
};

using ecp2_class = kor_point_class<g2_group>;

} // namespace

// ---- constructors -------------------------------------------------------------------

// ECP2.new(o): the point of a 192-byte octet of canonical values on the twist (no subgroup
// check), or the infinity marker. Other lengths are refused: the form has no prefix that could
// tell.
static int ecp2_new_lua(lua_State *L) {
  const octet *o = o_arg(L, 1);
  if (ecp2_class::is_infinity_marker(o)) {
    ecp2_class::create(L);
    return 1;
  }
  if (o->len != static_cast<int>(G2_BYTES)) {
    lerror_with_detail(L, "Invalid octet length to parse an ECP2 point",
                       "Octet length %u instead of %u bytes", static_cast<unsigned>(o->len),
                       static_cast<unsigned>(G2_BYTES));
  }
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(o->val);
  // A value written as itself plus p would give one point several encodings.
  if (!g2_octet_is_canonical(bytes))
    lerror(L, "Octet doesn't contains a valid ECP2 (value not below the field prime)");
  g2_t p;
  if (!g2_from_octet_vartime(&p, bytes)) lerror(L, "Octet doesn't contains a valid ECP2");
  ecp2_class::push(L, &p, KOR_SUBGROUP_UNKNOWN);
  return 1;
}

// ECP2.mapit(h): a 64-byte digest mapped to G2, deterministically.
static int ecp2_mapit(lua_State *L) {
  const octet *o = o_arg(L, 1);
  kor_charge(L, KOR_COST_G2_MUL);
  if (o->len != ECP2_MAPIT_BYTES) {
    lerror_with_detail(L, "Invalid argument to ECP2.mapit(), not an hash",
                       "octet length is %u instead of 64 (need to use sha512)",
                       static_cast<unsigned>(o->len));
  }
  g2_t p;
  map_to_g2_vartime(&p, reinterpret_cast<const uint8_t *>(o->val), nullptr);
  ecp2_class::push(L, &p, KOR_IN_GROUP);
  return 1;
}

// ECP2.miller(Q, P) and its aliases: the reduced pairing e(P, Q), comparable and bilinear.
// Q is left affine, as equality leaves it.
static int ecp2_millerloop(lua_State *L) {
  kor_ecp2 *q = ecp2_class::arg(L, 1);
  kor_ecp *p = ecp_arg(L, 2);
  kor_charge(L, KOR_COST_PAIRING);
  g2_affine(&q->point, &q->point);
  kor_fp12 *f = fp12_new(L);
  pairing(&f->point, &p->point, &q->point);
  // every final exponentiation lands in GT but for a zero Miller loop value
  const fp12_t zero = {FP6_0, FP6_0};
  f->subgroup = fp12_eq(&f->point, &zero) ? FP12_OUTSIDE_GT : FP12_IN_GT;
  return 1;
}

// ECP2.pairing_eq(Q1, P1, Q2, P2): whether e(P1, Q1) = e(P2, Q2), checked as
// e(P1, Q1)·e(-P2, Q2) = 1: one Miller loop over both pairs and one final exponentiation,
// where comparing two pairings takes two of each. The answer is the comparison's.
static int ecp2_pairing_eq(lua_State *L) {
  kor_charge(L, 2 * KOR_COST_PAIRING);
  const kor_ecp2 *q1 = ecp2_class::arg(L, 1);
  const kor_ecp *p1 = ecp_arg(L, 2);
  const kor_ecp2 *q2 = ecp2_class::arg(L, 3);
  const kor_ecp *p2 = ecp_arg(L, 4);
  g1_t p[2] = {p1->point, p2->point};
  g1_neg(&p[1], &p[1]);
  const g2_t q[2] = {q1->point, q2->point};
  fp12_t f, e;
  pairing_miller_loop_n(&f, p, q, 2);
  pairing_final_exp(&e, &f);
  lua_pushboolean(L, fp12_is_one(&e));
  return 1;
}

// ---- methods --------------------------------------------------------------------------

// The accessors read the stored projective coordinates as they are: after affine(), ==
// or a pairing they are the affine x and y, and z is one.
static int push_coordinate(lua_State *L, const fp_t *v) {
  kor_push_fp(L, v);
  return 1;
}

static int ecp2_xr(lua_State *L) {
  return push_coordinate(L, &ecp2_class::arg(L, 1)->point.x.c0);
}
static int ecp2_xi(lua_State *L) {
  return push_coordinate(L, &ecp2_class::arg(L, 1)->point.x.c1);
}
static int ecp2_yr(lua_State *L) {
  return push_coordinate(L, &ecp2_class::arg(L, 1)->point.y.c0);
}
static int ecp2_yi(lua_State *L) {
  return push_coordinate(L, &ecp2_class::arg(L, 1)->point.y.c1);
}
static int ecp2_zr(lua_State *L) {
  return push_coordinate(L, &ecp2_class::arg(L, 1)->point.z.c0);
}
static int ecp2_zi(lua_State *L) {
  return push_coordinate(L, &ecp2_class::arg(L, 1)->point.z.c1);
}

// Equality leaves both operands affine (the same points), which the accessors then show.
static int ecp2_eq(lua_State *L) {
  kor_ecp2 *a = ecp2_class::arg(L, 1);
  kor_ecp2 *b = ecp2_class::arg(L, 2);
  g2_affine(&a->point, &a->point);
  g2_affine(&b->point, &b->point);
  lua_pushboolean(L, g2_eq(&a->point, &b->point));
  return 1;
}

int luaopen_ecp2(lua_State *L) {
  static const luaL_Reg class_functions[] = {
      {"new", ecp2_new_lua},           {"mapit", ecp2_mapit},       {"pair", ecp2_millerloop},
      {"loop", ecp2_millerloop},       {"miller", ecp2_millerloop}, {"ate", ecp2_millerloop},
      {"pairing_eq", ecp2_pairing_eq}, {nullptr, nullptr}};
  static const luaL_Reg methods[] = {{"xr", ecp2_xr}, {"xi", ecp2_xi},   {"yr", ecp2_yr},
                                     {"yi", ecp2_yi}, {"zr", ecp2_zr},   {"zi", ecp2_zi},
                                     {"eq", ecp2_eq}, {"__eq", ecp2_eq}, {nullptr, nullptr}};
  return ecp2_class::open(L, class_functions, methods);
}
