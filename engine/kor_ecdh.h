// The ECDH class: elliptic-curve keys, Diffie-Hellman sessions, ECDSA and AES-GCM for
// scripts, all on OCTETs, through a curve suite chosen when the class is loaded.
#pragma once

#include <cstddef>

#include "korvid.h"
#include "crypto/k1_ecdsa.h"

// The operations of one curve. Secret keys, nonces, coordinates and signature parts are
// fieldsize bytes, big-endian; public keys are uncompressed on output and accepted in both
// forms on input. Results are the k1_status codes.
struct kor_ecdh_suite {
  const char *curve; // name for the log
  int fieldsize;
  // With rng: a fresh secret into sk and its public key. Without (null): the public key of
  // the secret already in sk.
  int (*keypair)(unsigned char *sk, unsigned char *pk, const k1_rng *rng);
  bool (*pubcheck)(const unsigned char *pk, size_t len);
  int (*dh)(unsigned char *z, const unsigned char *sk, const unsigned char *pk, size_t len);
  // ECDSA over a message, hashed with SHA-512 and cut to fieldsize bytes; k may be null.
  int (*sign)(unsigned char *r, unsigned char *s, unsigned char *y, const unsigned char *sk,
              const unsigned char *m, size_t mlen, const unsigned char *k, k1_rng rng);
  bool (*verify)(const unsigned char *pk, size_t pklen, const unsigned char *m, size_t mlen,
                 const unsigned char *r, size_t rlen, const unsigned char *s, size_t slen);
  // ECDSA over a digest taken as it is.
  int (*sign_hashed)(unsigned char *r, unsigned char *s, unsigned char *y, const unsigned char *sk,
                     const unsigned char *h, size_t hlen, const unsigned char *k, k1_rng rng);
  bool (*verify_hashed)(const unsigned char *pk, size_t pklen, const unsigned char *h, size_t hlen,
                        const unsigned char *r, size_t rlen, const unsigned char *s, size_t slen);
  int (*add)(unsigned char *sum, const unsigned char *p1, size_t len1, const unsigned char *p2,
             size_t len2);
};

// The suite of the loaded class, filled once by the first luaopen_ecdh of the process.
extern kor_ecdh_suite ecdh_suite;

// Fills suite for the named curve; false (suite untouched) for a curve this build lacks.
// Only "SECP256K1" is built.
bool ecdh_suite_load(kor_ecdh_suite *suite, const char *curve);

// The AES-GCM functions of the class (aead_encrypt and aead_decrypt), also registered by the
// AES class: arguments key, data, iv [, header]; results the output and the 16-byte tag.
int ecdh_aead_encrypt(lua_State *L);
int ecdh_aead_decrypt(lua_State *L);

int luaopen_ecdh(lua_State *L);
