// BIG arithmetic (modular multiplication, inversion and powers modulo r, variable-time and
// constant-time, decimal conversion) and the digests (SHA-256 through OpenSSL, our Keccak-256) on
// 64 bytes and on 1 MiB.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/big384.h"
#include "crypto/keccak.h"

namespace {

// Builds a repeatable operand: the same seed gives the same number on every run, so timings of
// different routines on equal seeds can be compared.
big384 sample(uint64_t seed) {
  big384 a;
  // Clears the whole number first, because the loop below fills only words 0 to 3 and the others
  // would stay undefined.
  big384_zero(&a);
  uint64_t x = seed;
  for (int i = 0; i < 4; i++) {
    // A linear congruential step that wraps modulo 2^64. With seed 1 the first word is
    // 6364136223846793005 + 1442695040888963407 = 7806831264735756412, and each later word is made
    // from the one before.
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    a.w[i] = x;
  }
  // Reduces in place, so the operands returned are below the curve order whatever the four words
  // came to.
  big384_mod_vartime(&a, &a, &BIG384_CURVE_ORDER);
  return a;
}

void BM_BigModmulR(benchmark::State &state) {
  big384 a = sample(1), b = sample(2);
  for (auto _ : state) {
    // The product goes back into a, so each multiplication needs the result of the last one: the
    // loop times a dependent chain, not independent calls that could overlap.
    big384_modmul_vartime(&a, &a, &b, &BIG384_CURVE_ORDER);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BigModmulR);

void BM_BigModmulP(benchmark::State &state) {
  big384 a = sample(3), b = sample(4);
  for (auto _ : state) {
    // Both operands come from sample, so they start out reduced modulo the curve order, not the
    // field prime; after the first round a is a product modulo the prime.
    big384_modmul_vartime(&a, &a, &b, &BIG384_FIELD_PRIME);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BigModmulP);

void BM_BigModinvR(benchmark::State &state) {
  big384 a = sample(5), r;
  for (auto _ : state) {
    // The result goes to r and a stays as it is, so the time belongs to this one input; a
    // variable-time inversion may take longer or shorter on another.
    big384_modinv_vartime(&r, &a, &BIG384_CURVE_ORDER);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BigModinvR);

void BM_BigModpowR(benchmark::State &state) {
  big384 a = sample(8), e = sample(9), r;
  for (auto _ : state) {
    // Base and exponent stay fixed too, so the figure holds for the bit pattern of this exponent.
    big384_modpow_vartime(&r, &a, &e, &BIG384_CURVE_ORDER);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BigModpowR);

// The constant-time paths that scripts' secrets take.
void BM_BigCtModmulR(benchmark::State &state) {
  big384 a = sample(1), b = sample(2);
  // The prepared modulus is obtained before the loop, so only the multiplication is timed.
  const big384_modulus *md = big384_order_modulus();
  for (auto _ : state) {
    // Seeds 1 and 2 are also those of BM_BigModmulR: the gap between the two results is the price
    // of constant time.
    big384_modmul(&a, &a, &b, md);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BigCtModmulR);

void BM_BigCtModmulP(benchmark::State &state) {
  big384 a = sample(3), b = sample(4);
  big384_modulus md;
  // Prepared once here, outside the timing; BM_BigCtModulusInitP measures this step alone.
  big384_modulus_init_vartime(&md, &BIG384_FIELD_PRIME);
  for (auto _ : state) {
    big384_modmul(&a, &a, &b, &md);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BigCtModmulP);

// A modulus passed by a script is prepared on every call.
void BM_BigCtModulusInitP(benchmark::State &state) {
  big384_modulus md;
  for (auto _ : state) {
    big384_modulus_init_vartime(&md, &BIG384_FIELD_PRIME);
    benchmark::DoNotOptimize(md);
  }
}
BENCHMARK(BM_BigCtModulusInitP);

void BM_BigCtModsubR(benchmark::State &state) {
  big384 a = sample(1), b = sample(2);
  const big384_modulus *md = big384_order_modulus();
  for (auto _ : state) {
    // Takes b off again each round, giving a - b, a - 2b and so on modulo the order, so rounds
    // that wrap below zero and rounds that do not are both timed.
    big384_modsub(&a, &a, &b, md);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_BigCtModsubR);

void BM_BigCtDmodR(benchmark::State &state) {
  big384 a = sample(1), b = sample(2), r;
  dbig384 d;
  // The double-width product is made once, as the number to reduce.
  big384_mul(&d, &a, &b);
  const big384_modulus *md = big384_order_modulus();
  for (auto _ : state) {
    dbig384_mod(&r, &d, md);
    // Mixes the remainder into one word of the dividend, so the next reduction has a new input and
    // must wait for this one. The other words keep their values, so the dividend stays about as
    // large.
    d.w[0] ^= r.w[0];
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_BigCtDmodR);

void BM_BigCtModinvR(benchmark::State &state) {
  big384 a = sample(5), r;
  const big384_modulus *md = big384_order_modulus();
  for (auto _ : state) {
    // Seed 5 is the input of BM_BigModinvR as well, which makes the two inversions comparable.
    big384_modinv(&r, &a, md);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BigCtModinvR);

void BM_BigCtModinvP(benchmark::State &state) {
  big384 a = sample(5), r;
  big384_modulus md;
  big384_modulus_init_vartime(&md, &BIG384_FIELD_PRIME);
  for (auto _ : state) {
    big384_modinv(&r, &a, &md);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BigCtModinvP);

void BM_BigCtModpowR(benchmark::State &state) {
  big384 a = sample(8), e = sample(9), r;
  const big384_modulus *md = big384_order_modulus();
  for (auto _ : state) {
    // Uses the base and exponent of BM_BigModpowR, seeds 8 and 9.
    big384_modpow(&r, &a, &e, md);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BigCtModpowR);

void BM_BigToDecimal(benchmark::State &state) {
  big384 a = sample(6);
  char text[BIG384_DECIMAL_MAX];
  for (auto _ : state) {
    big384_to_decimal_vartime(text, &a);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BigToDecimal);

void BM_BigFromDecimal(benchmark::State &state) {
  big384 a = sample(7), b;
  char text[BIG384_DECIMAL_MAX];
  // The text is made once before the loop; its returned length n tells the parser where the digits
  // end.
  size_t n = big384_to_decimal_vartime(text, &a);
  for (auto _ : state) {
    big384_from_decimal_vartime(&b, text, n);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_BigFromDecimal);

void BM_Sha256(benchmark::State &state) {
  // The benchmark argument is the message length in bytes: 64, or 1 << 20 = 1048576.
  std::vector<unsigned char> msg(state.range(0), 0x5a);
  unsigned char out[32];
  // Fetched once, so the lookup of the algorithm by name stays out of the loop.
  EVP_MD *md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    unsigned int n;
    // Finishing a digest ends the use of the context's state, so each round must initialise it
    // again; the allocation itself is reused.
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, msg.data(), msg.size());
    EVP_DigestFinal_ex(ctx, out, &n);
    benchmark::DoNotOptimize(out);
  }
  // Turns the time into a throughput: 100 rounds over 1 MiB count as 104857600 bytes.
  state.SetBytesProcessed(state.iterations() * msg.size());
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
}
BENCHMARK(BM_Sha256)->Arg(64)->Arg(1 << 20);

void BM_Keccak256(benchmark::State &state) {
  std::vector<unsigned char> msg(state.range(0), 0x5a);
  unsigned char out[KECCAK256_DIGEST];
  for (auto _ : state) {
    keccak256(msg.data(), msg.size(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * msg.size());
}
BENCHMARK(BM_Keccak256)->Arg(64)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
