// AES in the two modes the engine offers, on OpenSSL's EVP ciphers: GCM with any IV length
// and a 16-byte tag, and counter mode with a little-endian 128-bit counter.
#pragma once

#include <cstddef>

constexpr size_t AES_BLOCK_BYTES = 16;
constexpr size_t AES_GCM_TAG_BYTES = 16;

// GCM encryption (NIST SP 800-38D): a 12-byte IV starts the counter at IV || 00000001,
// other lengths are hashed with GHASH. keylen is 16, 24 or 32.
// In:  key, iv (ivlen >= 1), aad (may be empty), in[0..len-1].
// Out: out[0..len-1] the ciphertext (must not overlap in), tag.
// Returns 0 on success, -1 for a key length other than 16, 24 or 32, an empty IV or a
// failure inside the cipher.
int aes_gcm_encrypt(const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen,
                    const unsigned char *aad, size_t aadlen, const unsigned char *in, size_t len,
                    unsigned char *out, unsigned char tag[AES_GCM_TAG_BYTES]);

// The 16-byte IV that gives the same first counter block J0 as iv[0..ivlen-1] (ivlen >= 1)
// under key: J0 = GHASH_H(IV, padding, length), solved for a one-block IV. It lets IVs above
// OpenSSL's limit of 128 bytes through. Returns 0, or -1 for a bad key length.
int aes_gcm_equivalent_iv(const unsigned char *key, size_t keylen, const unsigned char *iv,
                          size_t ivlen, unsigned char out[AES_BLOCK_BYTES]);

// GCM decryption that computes the tag of the ciphertext instead of checking one: the
// caller compares it with the tag it received (in constant time if that matters to it).
// Arguments and results as aes_gcm_encrypt, with in the ciphertext and out the plaintext.
int aes_gcm_decrypt(const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen,
                    const unsigned char *aad, size_t aadlen, const unsigned char *in, size_t len,
                    unsigned char *out, unsigned char tag[AES_GCM_TAG_BYTES]);

// Counter mode: block i of the keystream is AES(key, counter + i), the counter block read
// as a 128-bit little-endian number (byte 0 least significant, carries towards byte 15);
// a last partial block uses as many keystream bytes as it has. Encryption and decryption
// are the same operation. keylen is 16, 24 or 32.
// Out: out[0..len-1] = in XOR keystream (out may equal in). Returns 0, or -1 as above.
int aes_ctr_le(const unsigned char *key, size_t keylen,
               const unsigned char counter[AES_BLOCK_BYTES], const unsigned char *in, size_t len,
               unsigned char *out);
