// The ECP class: points of G1, the curve y² = x³ + 4 of BLS12-381 over its base field, with
// their octet forms (49-byte compressed, 97-byte uncompressed on input, 7f 7f for infinity).
#pragma once

#include "korvid.h"
#include "kor_point.h"
#include "kor_udata.h"
#include "crypto/bls12_381/g1.h"

constexpr kor_class KOR_ECP_TYPE{"korvid.ecp"};
// The longest octet form (uncompressed); OCTET conversions reserve this plus the slack.
constexpr int32_t KOR_ECP_MAX_OCTET = 97;

// The ECP record, in a script userdata whose metatable is "korvid.ecp". Points read from
// octets are tested for membership as they are decoded; points made from an x are not known
// to be in G1 until their first multiplication.
using kor_ecp = kor_point_record<g1_t>;

// Argument n as an ECP; raises the typed-argument error naming "korvid.ecp" otherwise.
kor_ecp *ecp_arg(lua_State *L, int n);

// ECP.mapit remembering its first input and point for the whole process: the bootstrap of
// every call maps the same digest (SALT), which the later calls then copy. Thread-safe.
int ecp_mapit_remembered(lua_State *L);

int luaopen_ecp(lua_State *L);
