// Constant-time check of the SECP256K1 secret operations: public key derivation, key
// generation, the Diffie-Hellman secret, signing with drawn and with given nonces, the scalar
// inverse, with the secret keys, nonces and drawn bytes marked secret. A zero key runs the
// same code as any other (its status is published at the end), so it is checked too.
// k1_ecdsa.cpp is built with K1_CT_VALGRIND for this program (tests/CMakeLists.txt).
#include "ct.h"

#include "crypto/k1_ecdsa.h"

namespace {

// The byte stream of the generator: secret.
unsigned char stream[4096];
size_t stream_pos;
unsigned char draw(void *) {
  return stream[stream_pos++ % sizeof stream];
}

unsigned char keys[2][K1_SECRET_BYTES], nonce[K1_SECRET_BYTES], digest[32];

void print(const char *what, int status, const unsigned char *out, size_t n) {
  ct_declassify(out, n);
  std::printf("%-26s status %d, %02x%02x%02x...\n", what, status, out[0], out[1], out[2]);
}

void run_constant_time(const unsigned char *sk, const unsigned char *peer, k1_rng rng) {
  unsigned char pub[K1_PUBLIC_BYTES] = {0}, z[K1_FIELD_BYTES], r[K1_SECRET_BYTES],
                s[K1_SECRET_BYTES], y[K1_FIELD_BYTES];
  int status = k1_pubgen(pub, sk);
  print("k1_pubgen", status, pub, sizeof pub);
  status = k1_dh(z, sk, peer, K1_PUBLIC_BYTES);
  print("k1_dh", status, z, sizeof z);
  status = k1_sign(r, s, y, sk, digest, sizeof digest, nullptr, rng);
  print("k1_sign drawn nonce", status, s, sizeof s);
  status = k1_sign(r, s, y, sk, digest, sizeof digest, nonce, rng);
  print("k1_sign given nonce", status, s, sizeof s);
}

} // namespace

int main(int argc, char **argv) {
  if (!ct_under_valgrind("ct_k1")) return 2;
  bool leaky = ct_leaky(argc, argv);
  k1_rng rng = {draw, nullptr};
  ct_fill(stream, sizeof stream, 1);
  ct_fill(keys[0], K1_SECRET_BYTES, 2);
  ct_fill(nonce, sizeof nonce, 3);
  ct_fill(digest, sizeof digest, 4);
  // keys[1] stays zero: the invalid key takes the same path
  unsigned char peer[K1_PUBLIC_BYTES];
  if (k1_pubgen(peer, keys[0]) != K1_OK) return 1; // a public peer key

  ct_secret(stream, sizeof stream);
  ct_secret(keys, sizeof keys);
  ct_secret(nonce, sizeof nonce);

  if (leaky) {
    // verification treats its inputs as public: fed a secret, it branches on it
    bool ok = k1_verify_vartime(peer, sizeof peer, digest, sizeof digest, keys[0], K1_SECRET_BYTES,
                                nonce, sizeof nonce);
    ct_declassify(&ok);
    std::printf("k1_verify_vartime on secrets (leaks): %d\n", ok);
    return 0;
  }
  for (const unsigned char *sk : keys) run_constant_time(sk, peer, rng);

  unsigned char sk[K1_SECRET_BYTES], pub[K1_PUBLIC_BYTES];
  k1_keygen(sk, pub, rng);
  print("k1_keygen", 0, pub, sizeof pub);

  k1n a, inv;
  k1n_from_b32(&a, keys[0]);
  k1n_inv(&inv, &a);
  k1n_mul(&a, &a, &inv);
  ct_declassify(&a);
  std::printf("k1n_inv: a * a^-1 %s 1\n", k1n_eq(&a, &K1N_ONE) ? "=" : "!=");
  return 0;
}
