// AES-GCM and little-endian counter mode over OpenSSL's EVP interface.
#include "aes_modes.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace {

struct ctx_free {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using cipher_ctx = std::unique_ptr<EVP_CIPHER_CTX, ctx_free>;

// Bytes handed to one EVP update call: bounded so that lengths fit its int arguments and
// so that the decryption's second pass stays in cache.
constexpr size_t CHUNK = 16384;

const EVP_CIPHER *gcm_cipher(size_t keylen) {
  switch (keylen) {
  case 16:
    return EVP_aes_128_gcm();
  case 24:
    return EVP_aes_192_gcm();
  case 32:
    return EVP_aes_256_gcm();
  default:
    return nullptr;
  }
}

const EVP_CIPHER *ecb_cipher(size_t keylen) {
  switch (keylen) {
  case 16:
    return EVP_aes_128_ecb();
  case 24:
    return EVP_aes_192_ecb();
  case 32:
    return EVP_aes_256_ecb();
  default:
    return nullptr;
  }
}

// The longest IV OpenSSL's GCM accepts; longer ones go through aes_gcm_equivalent_iv.
constexpr size_t OPENSSL_GCM_IV_MAX = 128;

// An element of GF(2^128) as GCM writes it: hi holds bytes 0-7 big-endian, so the top bit
// of hi is the coefficient of x^0.
struct gf128 {
  uint64_t hi, lo;
};

gf128 gf_load(const unsigned char *b) {
  gf128 r{0, 0};
  for (int i = 0; i < 8; i++) r.hi = (r.hi << 8) | b[i];
  for (int i = 8; i < 16; i++) r.lo = (r.lo << 8) | b[i];
  return r;
}

void gf_store(unsigned char *b, gf128 a) {
  for (int i = 7; i >= 0; i--, a.hi >>= 8) b[i] = static_cast<unsigned char>(a.hi);
  for (int i = 15; i >= 8; i--, a.lo >>= 8) b[i] = static_cast<unsigned char>(a.lo);
}

// The product of SP 800-38D (shift right, reduce by R = 11100001 || 0^120), without
// branches on the operands: H is derived from the key.
gf128 gf_mul(gf128 x, gf128 y) {
  gf128 z{0, 0}, v = y;
  for (int i = 0; i < 128; i++) {
    uint64_t word = i < 64 ? x.hi : x.lo;
    uint64_t bit = 0 - ((word >> (63 - (i & 63))) & 1);
    z.hi ^= v.hi & bit;
    z.lo ^= v.lo & bit;
    uint64_t carry = 0 - (v.lo & 1);
    v.lo = (v.lo >> 1) | (v.hi << 63);
    v.hi = (v.hi >> 1) ^ (0xE100000000000000ULL & carry);
  }
  return z;
}

// a^(2^128 - 2), the inverse of a non-zero a (and zero for zero).
gf128 gf_inv(gf128 a) {
  gf128 t = a;
  for (int i = 0; i < 126; i++) t = gf_mul(gf_mul(t, t), a);
  return gf_mul(t, t);
}

// A GCM context keyed, with its IV and the additional data absorbed; null on failure.
cipher_ctx gcm_start(bool encrypt, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen, const unsigned char *aad, size_t aadlen) {
  const EVP_CIPHER *cipher = gcm_cipher(keylen);
  if (!cipher || ivlen == 0) return nullptr;
  unsigned char folded[AES_BLOCK_BYTES];
  if (ivlen > OPENSSL_GCM_IV_MAX) {
    if (aes_gcm_equivalent_iv(key, keylen, iv, ivlen, folded) != 0) return nullptr;
    iv = folded;
    ivlen = sizeof folded;
  }
  cipher_ctx c(EVP_CIPHER_CTX_new());
  if (!c) return nullptr;
  if (!EVP_CipherInit_ex(c.get(), cipher, nullptr, nullptr, nullptr, encrypt) ||
      !EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(ivlen), nullptr) ||
      !EVP_CipherInit_ex(c.get(), nullptr, nullptr, key, iv, encrypt))
    return nullptr;
  for (size_t done = 0; done < aadlen;) {
    size_t n = aadlen - done < CHUNK ? aadlen - done : CHUNK;
    int outl = 0;
    // A null output makes the update absorb additional data.
    if (!EVP_CipherUpdate(c.get(), nullptr, &outl, aad + done, static_cast<int>(n))) return nullptr;
    done += n;
  }
  return c;
}

bool gcm_update(EVP_CIPHER_CTX *c, const unsigned char *in, size_t n, unsigned char *out) {
  int outl = 0;
  return EVP_CipherUpdate(c, out, &outl, in, static_cast<int>(n)) && static_cast<size_t>(outl) == n;
}

bool gcm_tag(EVP_CIPHER_CTX *c, unsigned char tag[AES_GCM_TAG_BYTES]) {
  unsigned char rest[AES_BLOCK_BYTES];
  int outl = 0;
  return EVP_EncryptFinal_ex(c, rest, &outl) && outl == 0 &&
         EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, AES_GCM_TAG_BYTES, tag);
}

} // namespace

int aes_gcm_equivalent_iv(const unsigned char *key, size_t keylen, const unsigned char *iv,
                          size_t ivlen, unsigned char out[AES_BLOCK_BYTES]) {
  const EVP_CIPHER *cipher = ecb_cipher(keylen);
  if (!cipher || ivlen == 0) return -1;
  cipher_ctx c(EVP_CIPHER_CTX_new());
  unsigned char block[AES_BLOCK_BYTES] = {0}, hbytes[AES_BLOCK_BYTES];
  int outl = 0;
  if (!c || !EVP_EncryptInit_ex(c.get(), cipher, nullptr, key, nullptr) ||
      !EVP_CIPHER_CTX_set_padding(c.get(), 0) ||
      !EVP_EncryptUpdate(c.get(), hbytes, &outl, block, sizeof block))
    return -1;
  gf128 h = gf_load(hbytes);
  OPENSSL_cleanse(hbytes, sizeof hbytes);

  // J0 = GHASH_H(IV || 0-padding || [0]_64 || [bits of IV]_64)
  gf128 y{0, 0};
  for (size_t done = 0; done < ivlen; done += AES_BLOCK_BYTES) {
    size_t n = ivlen - done < AES_BLOCK_BYTES ? ivlen - done : AES_BLOCK_BYTES;
    std::memset(block, 0, sizeof block);
    std::memcpy(block, iv + done, n);
    gf128 x = gf_load(block);
    y = gf_mul({y.hi ^ x.hi, y.lo ^ x.lo}, h);
  }
  y = gf_mul({y.hi, y.lo ^ (static_cast<uint64_t>(ivlen) * 8)}, h);

  // A one-block IV X gives X*H^2 + [128]_64*H; solve that for J0.
  gf128 lh = gf_mul({0, 128}, h);
  gf128 inv = gf_inv(h);
  gf128 x = gf_mul({y.hi ^ lh.hi, y.lo ^ lh.lo}, gf_mul(inv, inv));
  gf_store(out, x);
  OPENSSL_cleanse(&h, sizeof h);
  OPENSSL_cleanse(&inv, sizeof inv);
  return 0;
}

int aes_gcm_encrypt(const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen,
                    const unsigned char *aad, size_t aadlen, const unsigned char *in, size_t len,
                    unsigned char *out, unsigned char tag[AES_GCM_TAG_BYTES]) {
  cipher_ctx enc = gcm_start(true, key, keylen, iv, ivlen, aad, aadlen);
  if (!enc) return -1;
  for (size_t done = 0; done < len;) {
    size_t n = len - done < CHUNK ? len - done : CHUNK;
    if (!gcm_update(enc.get(), in + done, n, out + done)) return -1;
    done += n;
  }
  return gcm_tag(enc.get(), tag) ? 0 : -1;
}

int aes_gcm_decrypt(const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen,
                    const unsigned char *aad, size_t aadlen, const unsigned char *in, size_t len,
                    unsigned char *out, unsigned char tag[AES_GCM_TAG_BYTES]) {
  // EVP checks a tag on decryption but never reveals the one it computed. Encrypting the
  // recovered plaintext again yields the same ciphertext, hence that very tag: a second
  // context follows the first chunk by chunk.
  cipher_ctx dec = gcm_start(false, key, keylen, iv, ivlen, aad, aadlen);
  cipher_ctx enc = gcm_start(true, key, keylen, iv, ivlen, aad, aadlen);
  if (!dec || !enc) return -1;
  unsigned char again[CHUNK];
  int status = 0;
  for (size_t done = 0; done < len && status == 0;) {
    size_t n = len - done < CHUNK ? len - done : CHUNK;
    if (!gcm_update(dec.get(), in + done, n, out + done) ||
        !gcm_update(enc.get(), out + done, n, again))
      status = -1;
    done += n;
  }
  OPENSSL_cleanse(again, sizeof again);
  if (status == 0 && !gcm_tag(enc.get(), tag)) status = -1;
  return status;
}

int aes_ctr_le(const unsigned char *key, size_t keylen,
               const unsigned char counter[AES_BLOCK_BYTES], const unsigned char *in, size_t len,
               unsigned char *out) {
  const EVP_CIPHER *cipher = ecb_cipher(keylen);
  if (!cipher) return -1;
  cipher_ctx c(EVP_CIPHER_CTX_new());
  if (!c || !EVP_EncryptInit_ex(c.get(), cipher, nullptr, key, nullptr) ||
      !EVP_CIPHER_CTX_set_padding(c.get(), 0))
    return -1;

  // Counter blocks are laid out a batch at a time and encrypted in one ECB call.
  constexpr size_t BATCH = 64;
  unsigned char blocks[BATCH * AES_BLOCK_BYTES];
  unsigned char stream[BATCH * AES_BLOCK_BYTES];
  unsigned char ctr[AES_BLOCK_BYTES];
  std::memcpy(ctr, counter, sizeof ctr);
  int status = 0;
  for (size_t done = 0; done < len && status == 0;) {
    size_t n = len - done < sizeof stream ? len - done : sizeof stream;
    size_t nblocks = (n + AES_BLOCK_BYTES - 1) / AES_BLOCK_BYTES;
    for (size_t b = 0; b < nblocks; b++) {
      std::memcpy(blocks + b * AES_BLOCK_BYTES, ctr, AES_BLOCK_BYTES);
      for (unsigned char &byte : ctr)
        if (++byte != 0) break;
    }
    int outl = 0;
    if (!EVP_EncryptUpdate(c.get(), stream, &outl, blocks,
                           static_cast<int>(nblocks * AES_BLOCK_BYTES))) {
      status = -1;
      break;
    }
    for (size_t i = 0; i < n; i++) out[done + i] = in[done + i] ^ stream[i];
    done += n;
  }
  OPENSSL_cleanse(stream, sizeof stream);
  return status;
}
