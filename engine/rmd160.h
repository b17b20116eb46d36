// RIPEMD-160: the state of five 32-bit words, the compression function, one-call digests of
// whole messages, and the stream that digests any number of feeds as their concatenation.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int RMD160_WORDS = 5;   // 32-bit words of the state
constexpr int RMD160_DIGEST = 20; // bytes of a digest

// Loads the five standard initial words.
void RMD160_init(uint32_t state[RMD160_WORDS]);
// Compresses one 64-byte block given as sixteen little-endian 32-bit words.
void RMD160_compress(uint32_t state[RMD160_WORDS], const uint32_t block[16]);
// Pads and compresses the end of a message whose full 64-byte blocks the caller has
// already compressed: last holds the remaining lswlen % 64 bytes; lswlen and mswlen are
// the low and high 32 bits of the whole message's length in bytes.
void RMD160_finish(uint32_t state[RMD160_WORDS], const unsigned char *last, uint32_t lswlen,
                   uint32_t mswlen);
// Digests a complete message (len bytes of data, which may be null when len is 0): every
// full block, then the padding. Call it once between RMD160_init and RMD160_hash: each
// call pads, so a second message is not a continuation of the first.
void RMD160_process(uint32_t state[RMD160_WORDS], const unsigned char *data, size_t len);
// Writes the digest (each state word least significant byte first) to out (20 bytes) and
// reloads the initial words.
void RMD160_hash(uint32_t state[RMD160_WORDS], unsigned char out[RMD160_DIGEST]);

// A message fed in pieces: the chaining words, the pending partial block and the length so
// far. RMD160_stream_final digests the concatenation of the feeds since the last reset.
struct rmd160_stream {
  uint32_t words[RMD160_WORDS];
  unsigned char block[64];
  size_t pending;
  uint64_t length;
};

// Starts an empty message.
void RMD160_stream_reset(rmd160_stream *s);
// Appends len bytes (p may be null when len is 0).
void RMD160_stream_update(rmd160_stream *s, const unsigned char *p, size_t len);
// Writes the digest of the message to out and starts an empty one.
void RMD160_stream_final(rmd160_stream *s, unsigned char out[RMD160_DIGEST]);
