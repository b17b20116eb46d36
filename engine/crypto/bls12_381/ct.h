// Constant-time helpers shared by the BLS12-381 layers: masks and comparisons that the
// compiler cannot turn back into branches.
#pragma once

#include <cstdint>

// Hides a value from the optimiser, so that mask arithmetic stays arithmetic.
inline uint64_t ct_barrier(uint64_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// All ones when bit is 1, zero when bit is 0 (bit must be 0 or 1).
inline uint64_t ct_mask(uint64_t bit) {
  return 0 - ct_barrier(bit);
}

// 1 when v is zero, else 0.
inline uint64_t ct_is_zero(uint64_t v) {
  return ((ct_barrier(v) | (0 - v)) >> 63) ^ 1;
}

// 1 when v is non-zero, else 0.
inline uint64_t ct_is_nonzero(uint64_t v) {
  return (ct_barrier(v) | (0 - v)) >> 63;
}

// 1 when a == b, else 0.
inline uint64_t ct_eq(uint64_t a, uint64_t b) {
  return ct_is_zero(a ^ b);
}
