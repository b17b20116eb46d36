// The ECP2 class: points of G2, the twist y² = x³ + 4(1 + i) of BLS12-381 over GF(p²), with
// their 192-byte octet form (7f 7f for infinity), and the pairing into FP12.
#pragma once

#include "korvid.h"
#include "kor_point.h"
#include "kor_udata.h"
#include "crypto/bls12_381/g2.h"

constexpr kor_class KOR_ECP2_TYPE{"korvid.ecp2"};
// One more than the octet form, as conversions of a point have always reserved.
constexpr int32_t KOR_ECP2_MAX_OCTET = 1 + 4 * 48;

// The ECP2 record, in a script userdata whose metatable is "korvid.ecp2". Points read from
// octets are not known to be in G2 until their first multiplication tests them.
using kor_ecp2 = kor_point_record<g2_t>;

int luaopen_ecp2(lua_State *L);
