// The platform entropy source: the kernel's getrandom system call, filled in chunks and
// retried when a signal interrupts it; crypto.getRandomValues in a WebAssembly build.
#pragma once

#include <cstddef>

// Largest request passed to one getrandom call (2^25 - 1 bytes, the kernel's own cap).
constexpr size_t RANDOMBYTES_CHUNK = 33554431;
// Largest request passed to one crypto.getRandomValues call (the Web Crypto API's cap).
constexpr size_t RANDOMBYTES_HOST_CHUNK = 65536;

// Fills buf[0..n-1] with kernel entropy (getrandom, flags 0: blocks until the kernel's
// pool is initialised). Returns 0 when all n bytes are filled, at once for n == 0 without
// any system call. Returns -1 when the call fails with an error other than EINTR (an
// interrupted call is repeated), or the call's result unchanged if it is another negative
// value. On failure the bytes before the failing request are filled, the rest untouched.
int randombytes(void *buf, size_t n);
