// The ECP class: G1 points of BLS12-381 as scripts see them. What G1 shares with G2 (the
// group law, scalar multiplication, octet conversions) is kor_point_class; here are the
// constructors from x coordinates and octets, the validation, the 64-byte map to G1, the
// coordinates, and luaopen_ecp. The arithmetic is in crypto/bls12_381.
#include "kor_ecp.h"

#include <cstring>
#include <mutex>

#include "crypto/bls12_381/map.h"
#include "encoding.h"
#include "kor_big.h"
#include "kor_error.h"
#include "kor_limits.h"
#include "kor_octet.h"
#include "kor_point_class.h"
#include "lua_functions.h"

// The only code the validation reports: an invalid public key.
constexpr int ECP_INVALID_PUBLIC_KEY = -2;
constexpr int ECP_MAPIT_BYTES = MAP_INPUT_BYTES;

// ---- the record ---------------------------------------------------------------------

namespace {

// The octet form of e (at least 49 bytes in o): compressed, or the infinity marker.
void ecp_to_octet(octet *o, const kor_ecp *e) {
  if (g1_is_infinity(&e->point)) {
    std::memcpy(o->val, KOR_INFINITY_MARKER, sizeof KOR_INFINITY_MARKER);
    o->len = sizeof KOR_INFINITY_MARKER;
    return;
  }
  uint8_t buf[G1_UNCOMPRESSED_BYTES];
  size_t n = g1_to_octet(buf, &e->point, true);
  std::memcpy(o->val, buf, n);
  o->len = static_cast<int>(n);
}

// G1 for the shared point class.
struct g1_group {
  KOR_POINT_GROUP(g1, G1, ecp, ECP);
};

using ecp_class = kor_point_class<g1_group>;

} // namespace

kor_ecp *ecp_arg(lua_State *L, int n) {
  return ecp_class::arg(L, n);
}

// ---- constructors -------------------------------------------------------------------

// ECP.new(x): the point with that x and the even y, without cofactor clearing.
static int ecp_from_x(lua_State *L) {
  kor_big *x = big_arg(L, 1);
  if (x->is_double) lerror(L, "ECP.new: a point cannot be made from a double BIG number");
  uint8_t bytes[BIG384_BYTES];
  big384_to_bytes(bytes, x->single_value);
  fp_t fx;
  fp_from_bytes_reduce(&fx, bytes);
  kor_ecp *e = ecp_class::create(L);
  if (g1_setx_vartime(&e->point, &fx, 0))
    e->subgroup = KOR_SUBGROUP_UNKNOWN;
  else
    warning(L, "new ECP value out of curve (points to infinity)");
  return 1;
}

// ECP.new(o): the point of an octet that passes the public-key validation.
static int ecp_new_lua(lua_State *L) {
  if (kor_udata_test<kor_big>(L, 1, KOR_BIG_TYPE)) return ecp_from_x(L);
  const octet *o = o_arg(L, 1);
  if (ecp_class::is_infinity_marker(o)) {
    ecp_class::create(L);
    return 1;
  }
  if (o->len > KOR_ECP_MAX_OCTET) {
    lerror_with_detail(L, "Invalid octet length to parse an ECP point",
                       "Octet length %u instead of %u bytes", static_cast<unsigned>(o->len),
                       static_cast<unsigned>(KOR_ECP_MAX_OCTET));
  }
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(o->val);
  size_t len = static_cast<size_t>(o->len);
  // A coordinate written as itself plus p would give one point several encodings.
  if (!g1_octet_is_canonical(bytes, len))
    lerror(L, "Octet is not a valid ECP (coordinate not below the field prime)");
  // One decoding that also settles the membership, so that multiplications need not test it.
  g1_t p;
  bool in_g1;
  if (!g1_from_octet_validated_vartime(&p, &in_g1, bytes, len)) {
    // A point of the curve whose order divides the cofactor is not on the wrong curve.
    if (g1_from_octet_vartime(&p, bytes, len))
      lerror_with_detail(L, "Octet is not a valid ECP (point is not in the group of order r)",
                         "ECP point validation returns %i", ECP_INVALID_PUBLIC_KEY);
    lerror_with_detail(L, "Octet is not a valid ECP (point is not on this curve)",
                       "ECP point validation returns %i", ECP_INVALID_PUBLIC_KEY);
  }
  ecp_class::push(L, &p, in_g1 ? KOR_IN_GROUP : KOR_OUTSIDE_GROUP);
  return 1;
}

static int ecp_validate(lua_State *L) {
  const octet *o = o_arg(L, 1);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(o->val);
  size_t len = static_cast<size_t>(o->len);
  lua_pushboolean(L, g1_octet_is_canonical(bytes, len) && g1_validate_octet_vartime(bytes, len));
  return 1;
}

static int ecp_order(lua_State *L) {
  big_push(L, &BIG384_CURVE_ORDER);
  return 1;
}

static int ecp_prime(lua_State *L) {
  big_push(L, &BIG384_FIELD_PRIME);
  return 1;
}

// The argument of ECP.mapit, checked: a 64-byte digest.
static const octet *mapit_input(lua_State *L) {
  const octet *o = o_arg(L, 1);
  if (o->len != ECP_MAPIT_BYTES) {
    lerror_with_detail(L, "Invalid argument to ECP.mapit(), not an hash",
                       "octet length is %u instead of 64 (need to use sha512)",
                       static_cast<unsigned>(o->len));
  }
  func(L, "mapit on o->len %u", static_cast<unsigned>(o->len));
  return o;
}

// ECP.mapit(h): a 64-byte digest mapped to G1, deterministically.
static int ecp_mapit(lua_State *L) {
  const octet *o = mapit_input(L);
  kor_charge(L, KOR_COST_G1_MUL);
  g1_t p;
  map_to_g1_vartime(&p, reinterpret_cast<const uint8_t *>(o->val), nullptr);
  ecp_class::push(L, &p, KOR_IN_GROUP);
  return 1;
}

int ecp_mapit_remembered(lua_State *L) {
  const octet *o = mapit_input(L);
  static std::mutex lock;
  static bool known = false;
  static uint8_t known_input[ECP_MAPIT_BYTES];
  static g1_t known_point;
  g1_t p;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (known && std::memcmp(known_input, o->val, ECP_MAPIT_BYTES) == 0) {
      p = known_point;
    } else {
      map_to_g1_vartime(&p, reinterpret_cast<const uint8_t *>(o->val), nullptr);
      if (!known) {
        std::memcpy(known_input, o->val, ECP_MAPIT_BYTES);
        known_point = p;
        known = true;
      }
    }
  }
  ecp_class::push(L, &p, KOR_IN_GROUP);
  return 1;
}

// ---- methods --------------------------------------------------------------------------

static int ecp_double(lua_State *L) {
  kor_ecp *e = ecp_arg(L, 1);
  g1_t p;
  g1_dbl(&p, &e->point);
  ecp_class::push(L, &p, e->subgroup);
  return 1;
}

static int ecp_x(lua_State *L) {
  kor_ecp *e = ecp_arg(L, 1);
  fp_t x, y;
  g1_affine_xy(&x, &y, &e->point);
  kor_push_fp(L, &x);
  return 1;
}

static int ecp_y(lua_State *L) {
  kor_ecp *e = ecp_arg(L, 1);
  fp_t x, y;
  g1_affine_xy(&x, &y, &e->point);
  kor_push_fp(L, &y);
  return 1;
}

static int ecp_eq(lua_State *L) {
  kor_ecp *a = ecp_arg(L, 1);
  kor_ecp *b = ecp_arg(L, 2);
  lua_pushboolean(L, g1_eq(&a->point, &b->point));
  return 1;
}

int luaopen_ecp(lua_State *L) {
  static const luaL_Reg class_functions[] = {{"new", ecp_new_lua},    {"isinf", ecp_class::isinf},
                                             {"order", ecp_order},    {"mapit", ecp_mapit},
                                             {"add", ecp_class::add}, {"sub", ecp_class::sub},
                                             {"mul", ecp_class::mul}, {"validate", ecp_validate},
                                             {"prime", ecp_prime},    {nullptr, nullptr}};
  static const luaL_Reg methods[] = {{"double", ecp_double}, {"x", ecp_x},     {"y", ecp_y},
                                     {"eq", ecp_eq},         {"__eq", ecp_eq}, {nullptr, nullptr}};
  act(L, "ECP curve is %s", "BLS381");
  return ecp_class::open(L, class_functions, methods);
}
