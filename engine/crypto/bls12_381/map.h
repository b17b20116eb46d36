// Hashing to G1 and G2 the way the reference library does it: try-and-increment on the
// first 48 bytes of a 64-byte input, then cofactor clearing.
#pragma once

#include "crypto/bls12_381/g1.h"
#include "crypto/bls12_381/g2.h"

constexpr size_t MAP_INPUT_BYTES = 64;

// G1: x starts at the first 48 bytes of in (big-endian, reduced modulo p; bytes 48 to 63 are
// ignored) and grows by one until setx(x, even y) gives a point P with h·P not infinity; the
// result is h·P for the full cofactor h. 64 zero bytes map to the generator.
// G2: with the same start value t, candidates are x = 1 + t·i, t growing by one until
// g2_setx_vartime finds a point Q; the result is g2_clear_cofactor_vartime(Q). Both results lie in
// their subgroup. rejected, when not null, receives the number of candidates tried and rejected.
// Not constant time (the input is public).
void map_to_g1_vartime(g1_t *r, const uint8_t in[MAP_INPUT_BYTES], unsigned *rejected);
void map_to_g2_vartime(g2_t *r, const uint8_t in[MAP_INPUT_BYTES], unsigned *rejected);
