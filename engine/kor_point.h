// The record of a BLS12-381 point as scripts hold it, for G1 (ECP) and G2 (ECP2) alike: the
// point, the length of its longest octet form, and what is known of its group membership.
#pragma once

#include <cstdint>

// Whether a point is known to lie in the group of order r. Points made from the generator,
// by the maps and by arithmetic on such points are; a point read from an octet is known once
// its decoding or its first multiplication has tested it (membership is public), and the
// answer is recorded.
enum kor_subgroup : int32_t { KOR_SUBGROUP_UNKNOWN = 0, KOR_IN_GROUP, KOR_OUTSIDE_GROUP };

template <class P>
struct kor_point_record {
  int32_t max_octet_length;
  P point; // projective
  kor_subgroup subgroup;
};

// The octet of the point at infinity, for G1 and G2 alike.
constexpr unsigned char KOR_INFINITY_MARKER[2] = {0x7f, 0x7f};
