// The script class of a group of BLS12-381 points, written once and instantiated for G1 (the
// ECP class) and G2 (ECP2), as the arithmetic is: the record and its membership bookkeeping,
// the octet conversions, the group law, scalar multiplication and the text form. What only
// one group has (ECP's x constructor, ECP2's pairing) stays in its own unit.
//
// A group is described by a traits struct G, written with KOR_POINT_GROUP below:
//   point, generator, cost_mul       the arithmetic's point, its generator, a multiple's budget
//   set_infinity, is_infinity, add, sub, neg, dbl, affine, mul, mul_in_group,
//   is_in_group_vartime              the arithmetic, as in crypto/bls12_381
//   type, open, name, max_octet      the kor_class, its opener, "ECP" or "ECP2" for messages,
//                                    the record's max_octet_length
//   to_octet(o, e)                   the octet form of a record
#pragma once

#include <cstdint>
#include <cstring>

#include "crypto/bls12_381/fp.h"
#include "encoding.h"
#include "kor_big.h"
#include "kor_error.h"
#include "kor_limits.h"
#include "kor_octet.h"
#include "kor_point.h"
#include "kor_udata.h"
#include "lua_functions.h"

// A group's traits by the names crypto/bls12_381 and the script class give its parts: for
// KOR_POINT_GROUP(g1, G1, ecp, ECP) the arithmetic g1_add, g1_mul_in_g1, ..., G1_GENERATOR,
// the budget KOR_COST_G1_MUL, and the class KOR_ECP_TYPE with luaopen_ecp, ecp_to_octet,
// KOR_ECP_MAX_OCTET and the name "ECP" in messages.
#define KOR_POINT_GROUP(g, G, c, C)                                                                \
  using point = g##_t;                                                                             \
  static constexpr const point &generator = G##_GENERATOR;                                         \
  static constexpr uint64_t cost_mul = KOR_COST_##G##_MUL;                                         \
  static constexpr auto set_infinity = g##_set_infinity;                                           \
  static constexpr auto is_infinity = g##_is_infinity;                                             \
  static constexpr auto add = g##_add;                                                             \
  static constexpr auto sub = g##_sub;                                                             \
  static constexpr auto neg = g##_neg;                                                             \
  static constexpr auto dbl = g##_dbl;                                                             \
  static constexpr auto affine = g##_affine;                                                       \
  static constexpr auto mul = g##_mul;                                                             \
  static constexpr auto mul_in_group = g##_mul_in_##g;                                             \
  static constexpr auto is_in_group_vartime = g##_is_in_##g##_vartime;                             \
  static constexpr const kor_class &type = KOR_##C##_TYPE;                                         \
  static constexpr lua_CFunction open = luaopen_##c;                                               \
  static constexpr const char *name = #C;                                                          \
  static constexpr int32_t max_octet = KOR_##C##_MAX_OCTET;                                        \
  static constexpr auto to_octet = c##_to_octet

// A field element as a single-size BIG, its canonical value in [0, p).
inline void kor_push_fp(lua_State *L, const fp_t *v) {
  uint8_t bytes[FP_BYTES];
  fp_to_bytes(bytes, v);
  big384 b;
  big384_from_bytes(&b, bytes, sizeof bytes);
  big_push(L, &b);
}

template <class G>
struct kor_point_class {
  using point = typename G::point;
  using record = kor_point_record<point>;

  // ---- the record -------------------------------------------------------------------

  // A new record holding the point at infinity, registering the class first if needed.
  static record *create(lua_State *L) {
    kor_udata_require_class(L, G::type, module(), G::open);
    record *e = kor_udata_new<record>(L, G::type);
    e->max_octet_length = G::max_octet;
    G::set_infinity(&e->point);
    e->subgroup = KOR_IN_GROUP;
    return e;
  }

  // The module name: the metatable's name after "korvid.".
  static constexpr const char *module() { return G::type.name + sizeof "korvid." - 1; }

  static record *arg(lua_State *L, int n) { return kor_udata_check<record>(L, n, G::type); }

  static record *push(lua_State *L, const point *p, kor_subgroup membership) {
    record *e = create(L);
    e->point = *p;
    e->subgroup = membership;
    return e;
  }

  static record *dup(lua_State *L, const record *e) {
    if (!e) lerror(L, "NULL variable in %s_dup", module());
    return push(L, &e->point, e->subgroup);
  }

  // Tests and records whether e lies in the group of order r, unless that is known already.
  static void settle_subgroup(record *e) {
    if (e->subgroup == KOR_SUBGROUP_UNKNOWN)
      e->subgroup = G::is_in_group_vartime(&e->point) ? KOR_IN_GROUP : KOR_OUTSIDE_GROUP;
  }

  // The membership of a sum of a and b: in the group when both are, otherwise not known.
  static kor_subgroup sum_subgroup(const record *a, const record *b) {
    return a->subgroup == KOR_IN_GROUP && b->subgroup == KOR_IN_GROUP ? KOR_IN_GROUP
                                                                      : KOR_SUBGROUP_UNKNOWN;
  }

  // A new OCTET with the octet form of e, sized as every conversion of a point is.
  static octet *octet_push(lua_State *L, const record *e) {
    octet *o = o_new(L, e->max_octet_length + KOR_OCTET_SLACK);
    G::to_octet(o, e);
    return o;
  }

  // Whether an octet is the infinity marker, which both groups read as the point at infinity.
  static bool is_infinity_marker(const octet *o) {
    return o->len == sizeof KOR_INFINITY_MARKER &&
           std::memcmp(o->val, KOR_INFINITY_MARKER, sizeof KOR_INFINITY_MARKER) == 0;
  }

  // The converter behind o_arg: any OCTET parameter accepts a point of the group.
  static octet *to_octet_converter(lua_State *L, int idx) {
    record *e = kor_udata_test<record>(L, idx, G::type);
    if (!e) return nullptr;
    return octet_push(L, e);
  }

  // ---- class functions and methods ----------------------------------------------------

  static int infinity(lua_State *L) {
    create(L);
    return 1;
  }

  static int generator(lua_State *L) {
    push(L, &G::generator, KOR_IN_GROUP);
    return 1;
  }

  static int affine(lua_State *L) {
    record *e = arg(L, 1);
    point p;
    G::affine(&p, &e->point);
    push(L, &p, e->subgroup);
    return 1;
  }

  static int negative(lua_State *L) {
    record *e = arg(L, 1);
    point p;
    G::neg(&p, &e->point);
    push(L, &p, e->subgroup);
    return 1;
  }

  static int isinf(lua_State *L) {
    lua_pushboolean(L, G::is_infinity(&arg(L, 1)->point));
    return 1;
  }

  // P:in_group(): whether P lies in the group of order r (infinity does); the answer is
  // recorded, as a multiplication records it.
  static int in_group(lua_State *L) {
    record *e = arg(L, 1);
    settle_subgroup(e);
    lua_pushboolean(L, e->subgroup == KOR_IN_GROUP);
    return 1;
  }

  static int to_octet(lua_State *L) {
    octet_push(L, arg(L, 1));
    return 1;
  }

  static int add(lua_State *L) {
    record *a = arg(L, 1);
    record *b = arg(L, 2);
    point p;
    G::add(&p, &a->point, &b->point);
    push(L, &p, sum_subgroup(a, b));
    return 1;
  }

  static int sub(lua_State *L) {
    record *a = arg(L, 1);
    record *b = arg(L, 2);
    point p;
    G::sub(&p, &a->point, &b->point);
    push(L, &p, sum_subgroup(a, b));
    return 1;
  }

  // P * k: the scalar may be a private key, so the multiplication is constant time in it; it
  // always takes the full 48-byte form, so that the scalar's length does not show either. A
  // point known to be in the group takes the endomorphism split without testing it again.
  static int mul(lua_State *L) {
    record *e = arg(L, 1);
    kor_big *k = big_arg(L, 2);
    kor_charge(L, G::cost_mul);
    if (k->is_double)
      lerror(L, "cannot multiply %s point with double BIG numbers, need modulo", G::name);
    settle_subgroup(e);
    uint8_t bytes[BIG384_BYTES];
    big384_to_bytes(bytes, k->single_value);
    point p;
    if (e->subgroup == KOR_IN_GROUP)
      G::mul_in_group(&p, &e->point, bytes, sizeof bytes);
    else
      G::mul(&p, &e->point, bytes, sizeof bytes);
    // An unreduced sum can reach past 384 bits: add top * 2^384 * P for the bits above.
    uint64_t top = k->single_value->w[BIG384_LIMBS - 1];
    if (top) {
      uint8_t shift[BIG384_BYTES] = {0x80}; // 2^383
      uint8_t high[8];
      for (int i = 0; i < 8; i++) high[i] = static_cast<uint8_t>(top >> (56 - 8 * i));
      point q;
      G::mul(&q, &e->point, shift, sizeof shift);
      G::dbl(&q, &q);
      G::mul(&q, &q, high, sizeof high);
      G::add(&p, &p, &q);
    }
    volatile uint8_t *wipe = bytes;
    for (size_t i = 0; i < sizeof bytes; i++) wipe[i] = 0;
    push(L, &p, e->subgroup == KOR_IN_GROUP ? KOR_IN_GROUP : KOR_SUBGROUP_UNKNOWN);
    return 1;
  }

  // Points hold nothing to release.
  static int gc(lua_State *) { return 0; }

  // The lower-case hex of the octet form, or "7f7f" for infinity.
  static int tostring(lua_State *L) {
    record *e = arg(L, 1);
    unsigned char bytes[G::max_octet + KOR_OCTET_SLACK];
    octet o = {0, static_cast<int>(sizeof bytes), reinterpret_cast<char *>(bytes)};
    G::to_octet(&o, e);
    char hex[2 * G::max_octet + 1];
    buf2hex(hex, o.val, o.len);
    lua_pushstring(L, hex);
    return 1;
  }

  // ---- the class --------------------------------------------------------------------

  // What both groups' classes hold, beside what open receives of the group's own.
  static constexpr luaL_Reg shared_functions[] = {{"inf", infinity},
                                                  {"infinity", infinity},
                                                  {"generator", generator},
                                                  {"G", generator},
                                                  {nullptr, nullptr}};
  static constexpr luaL_Reg shared_methods[] = {
      {"affine", affine},       {"negative", negative}, {"isinf", isinf},  {"isinfinity", isinf},
      {"octet", to_octet},      {"add", add},           {"__add", add},    {"sub", sub},
      {"__sub", sub},           {"mul", mul},           {"__mul", mul},    {"__gc", gc},
      {"__tostring", tostring}, {"in_group", in_group}, {nullptr, nullptr}};

  // The opener's work: the class with the shared and the group's own functions and methods,
  // and the OCTET converter that lets any octet parameter take a point of the group.
  static int open(lua_State *L, const luaL_Reg *own_functions, const luaL_Reg *own_methods) {
    o_register_converter(L, G::type.name, to_octet_converter);
    return kor_add_class(L, module(), own_functions, own_methods, shared_functions, shared_methods);
  }
};
