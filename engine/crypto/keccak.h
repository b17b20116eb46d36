// Keccak-256 as Ethereum uses it: the SHA3-256 sponge (Keccak-f[1600], rate 136 bytes)
// with the original padding byte 0x01 instead of the SHA-3 domain byte 0x06.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t KECCAK256_DIGEST = 32;
constexpr size_t KECCAK256_RATE = 136;

// The sponge: 25 lanes, and the offset in the current block of the next absorbed byte.
struct keccak256_state {
  uint64_t lanes[25];
  size_t pos;
};

// Out: a state ready to absorb.
void keccak256_init(keccak256_state *s);
// Absorbs len bytes; any number of calls before a digest.
void keccak256_update(keccak256_state *s, const void *data, size_t len);
// Out: the 32-byte digest of everything absorbed since the last init or digest. The state
// is re-initialised, so it is ready for the next message.
void keccak256_final(keccak256_state *s, unsigned char out[KECCAK256_DIGEST]);
// One-shot digest of a message.
void keccak256(const void *data, size_t len, unsigned char out[KECCAK256_DIGEST]);

// The permutation, exposed for tests.
void keccak_f1600(uint64_t lanes[25]);
