// Speed of the ECDH class's work: ECDSA signing and verification, Diffie-Hellman sessions
// and AES-GCM over 1 MiB, beside libsecp256k1's own signing, verification and ECDH in the
// same run. The ratios (ours / libsecp256k1's) are printed after the table.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <secp256k1.h>
#include <secp256k1_ecdh.h>

#include "crypto/aes_modes.h"
#include "crypto/csprng.h"
#include "crypto/k1_ecdsa.h"
#include "crypto/k1_scalar.h"
#include "kor_ecdh.h"

namespace {

// The state shared by the signing, verification and session benchmarks: one key pair, a peer, a
// digest and signatures over it. Some benchmarks write to r, s and y, so no reader may assume what
// they hold.
struct fixture {
  // Every draw advances it, so the bytes a benchmark gets depend on what ran earlier.
  csprng rng;
  secp256k1_context *ctx;
  unsigned char sk[32], pk[65], peer[65], h[32], r[32], s[32], y[32];
  // libsecp256k1's own signature in compact form. Its verification accepts only signatures with a
  // low s, which its signer always produces.
  unsigned char lib_sig[64];
  fixture() {
    unsigned char seed[64];
    // A fixed seed, the bytes 0 to 63, gives the same keys in every run.
    for (int i = 0; i < 64; i++) seed[i] = static_cast<unsigned char>(i);
    // Must come before the first k1_keygen, which draws from this generator through source().
    csprng_seed(&rng, seed, sizeof seed);
    ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    unsigned char other[32];
    k1_keygen(sk, pk, source());
    // Only the peer's public key is kept; a session needs our secret key and the other side's
    // public one.
    k1_keygen(other, peer, source());
    // Stands in for a message digest: the 32 bytes 0xa0 to 0xbf.
    for (int i = 0; i < 32; i++) h[i] = static_cast<unsigned char>(0xa0 + i);
    k1_sign(r, s, y, sk, h, 32, nullptr, source());
    secp256k1_ecdsa_signature sig;
    secp256k1_ecdsa_sign(ctx, &sig, h, sk, nullptr, nullptr);
    secp256k1_ecdsa_signature_serialize_compact(ctx, lib_sig, &sig);
  }
  // Turns the untyped pointer back into the fixture: k1_rng carries a plain function and a
  // pointer, so a member function could not be passed.
  static unsigned char draw(void *self) { return csprng_byte(&static_cast<fixture *>(self)->rng); }
  // The result points at this fixture and must not outlive it.
  k1_rng source() { return {draw, this}; }
};

fixture &fx() {
  // Built on first use. The benchmarks that need it call fx() before their loop, so key generation
  // is not timed.
  static fixture f;
  return f;
}

void BM_sign_ours(benchmark::State &state) {
  fixture &f = fx();
  for (auto _ : state) {
    // Overwrites the signature in the fixture, which is why BM_verify_ours makes a fresh one.
    k1_sign(f.r, f.s, f.y, f.sk, f.h, 32, nullptr, f.source());
    benchmark::DoNotOptimize(f.s);
  }
}
BENCHMARK(BM_sign_ours);

void BM_sign_libsecp256k1(benchmark::State &state) {
  fixture &f = fx();
  secp256k1_ecdsa_signature sig;
  for (auto _ : state) {
    // The null nonce function selects the library's default, which derives the nonce from key and
    // message, so each round makes the same signature.
    int ok = secp256k1_ecdsa_sign(f.ctx, &sig, f.h, f.sk, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(BM_sign_libsecp256k1);

// The class's sign: SHA-512 of a short message, then the same signature.
void BM_sign_message_ours(benchmark::State &state) {
  // The suite has to be loaded before sign is called through it below.
  ecdh_suite_load(&ecdh_suite, "SECP256K1");
  fixture &f = fx();
  const unsigned char msg[] = "a short message to sign";
  for (auto _ : state) {
    // sizeof counts the ending zero of the literal; taking one off leaves the 23 bytes of the
    // text.
    ecdh_suite.sign(f.r, f.s, f.y, f.sk, msg, sizeof msg - 1, nullptr, f.source());
    benchmark::DoNotOptimize(f.s);
  }
}
BENCHMARK(BM_sign_message_ours);

void BM_verify_ours(benchmark::State &state) {
  fixture &f = fx();
  // Signs h again, because BM_sign_message_ours may have left a signature of another digest in r
  // and s, and a failing verification would be timed instead.
  k1_sign(f.r, f.s, f.y, f.sk, f.h, 32, nullptr, f.source());
  for (auto _ : state) {
    bool ok = k1_verify_vartime(f.pk, 65, f.h, 32, f.r, 32, f.s, 32);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_verify_ours);

void BM_verify_libsecp256k1(benchmark::State &state) {
  fixture &f = fx();
  secp256k1_pubkey pk;
  secp256k1_ecdsa_signature sig;
  for (auto _ : state) {
    // Parsing is part of every verification the class makes, so it is counted here too.
    int ok = secp256k1_ec_pubkey_parse(f.ctx, &pk, f.pk, 65) &&
             secp256k1_ecdsa_signature_parse_compact(f.ctx, &sig, f.lib_sig) &&
             secp256k1_ecdsa_verify(f.ctx, &sig, f.h, &pk);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_verify_libsecp256k1);

// A session: the shared x coordinate and its SHA-256 KDF2 key.
void BM_session_ours(benchmark::State &state) {
  fixture &f = fx();
  // Holds the 32-byte x coordinate and a 4-byte counter, 36 bytes in all.
  unsigned char z[36] = {0}, key[32];
  unsigned int len = 0;
  for (auto _ : state) {
    k1_dh(z, f.sk, f.peer, 65);
    // The KDF2 counter, big-endian and starting at 1: bytes 32 to 34 stay zero. One SHA-256 block
    // gives the 32 key bytes, so no second counter value is needed.
    z[35] = 1;
    EVP_Digest(z, sizeof z, key, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_session_ours);

// libsecp256k1's ECDH with its own SHA-256 of the shared point.
void BM_session_libsecp256k1(benchmark::State &state) {
  fixture &f = fx();
  secp256k1_pubkey pk;
  unsigned char key[32];
  for (auto _ : state) {
    // Parsing the peer's key is timed here since k1_dh also starts from the 65 raw bytes.
    int ok = secp256k1_ec_pubkey_parse(f.ctx, &pk, f.peer, 65) &&
             secp256k1_ecdh(f.ctx, key, &pk, f.sk, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_session_libsecp256k1);

void BM_keygen_ours(benchmark::State &state) {
  fixture &f = fx();
  // Local buffers, so that the pair in the fixture stays intact for the other benchmarks.
  unsigned char sk[32], pk[65];
  for (auto _ : state) {
    k1_keygen(sk, pk, f.source());
    benchmark::DoNotOptimize(pk);
  }
}
BENCHMARK(BM_keygen_ours);

void BM_scalar_inverse(benchmark::State &state) {
  k1n a;
  k1n_from_b32(&a, fx().h);
  for (auto _ : state) {
    // Inverts in place, so a alternates between the digest's scalar and its inverse.
    k1n_inv(&a, &a);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_scalar_inverse);

constexpr size_t MIB = 1 << 20;

void BM_aes_gcm_encrypt_1MiB(benchmark::State &state) {
  std::vector<unsigned char> in(MIB, 0x5a), out(MIB);
  // Only the first byte of key and IV is set and the rest is zero. A 32-byte key means AES-256,
  // and 12 bytes is the usual IV length for GCM.
  unsigned char key[32] = {1}, iv[12] = {2}, tag[16];
  for (auto _ : state) {
    aes_gcm_encrypt(key, 32, iv, 12, nullptr, 0, in.data(), MIB, out.data(), tag);
    benchmark::DoNotOptimize(tag);
  }
  state.SetBytesProcessed(state.iterations() * MIB);
}
BENCHMARK(BM_aes_gcm_encrypt_1MiB);

// Decryption also computes the tag, with a second pass over the plaintext.
void BM_aes_gcm_decrypt_1MiB(benchmark::State &state) {
  std::vector<unsigned char> in(MIB, 0x5a), out(MIB);
  unsigned char key[32] = {1}, iv[12] = {2}, tag[16];
  for (auto _ : state) {
    // The input need not be a real ciphertext: the tag is computed into the last argument, and
    // this loop compares it with nothing.
    aes_gcm_decrypt(key, 32, iv, 12, nullptr, 0, in.data(), MIB, out.data(), tag);
    benchmark::DoNotOptimize(tag);
  }
  state.SetBytesProcessed(state.iterations() * MIB);
}
BENCHMARK(BM_aes_gcm_decrypt_1MiB);

// The console table, then the ratios of the pairs measured side by side.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
  // Notes the time of each measured run before the table is printed. Aggregates such as means are
  // passed over, and with repetitions the last run of a name wins. Times are in the unit of the
  // benchmark, so both members of a pair must use the same one.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const char *pairs[][3] = {
        {"sign", "BM_sign_ours", "BM_sign_libsecp256k1"},
        {"verify", "BM_verify_ours", "BM_verify_libsecp256k1"},
        {"session", "BM_session_ours", "BM_session_libsecp256k1"},
        {"gcm decrypt / encrypt", "BM_aes_gcm_decrypt_1MiB", "BM_aes_gcm_encrypt_1MiB"},
    };
    std::printf("\nratios (time of the first over the second):\n");
    for (const auto &p : pairs) {
      auto a = times_.find(p[1]), b = times_.find(p[2]);
      // A benchmark left out by a filter has no entry, so its pair is skipped; the zero test
      // guards the division.
      if (a == times_.end() || b == times_.end() || b->second == 0) continue;
      // With 50 for the first and 25 for the second the ratio prints as 2.00, meaning the first is
      // twice as slow.
      std::printf("  %-24s %6.2f  (%s / %s)\n", p[0], a->second / b->second, p[1], p[2]);
    }
  }

private:
  std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever remains is a mistake and ends
  // the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ratio_reporter reporter;
  // Passing our reporter replaces the default one; it still prints the usual table through its
  // base class and adds the ratios at the end.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
