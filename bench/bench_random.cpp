// Speed of the call's random generator: seeding, and byte output in the sizes the engine
// draws (a 32-byte key or nonce, a 4096-byte OCTET.random).
#include <benchmark/benchmark.h>

#include "crypto/csprng.h"

namespace {

void seed_fixed(csprng *rng) {
  unsigned char seed[64];
  for (int i = 0; i < 64; i++) seed[i] = static_cast<unsigned char>(i);
  csprng_seed(rng, seed, sizeof seed);
}

void BM_csprng_seed(benchmark::State &state) {
  csprng rng;
  for (auto _ : state) {
    seed_fixed(&rng);
    benchmark::DoNotOptimize(rng.pool[0]);
  }
}
BENCHMARK(BM_csprng_seed);

void BM_csprng_bytes(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  csprng rng;
  seed_fixed(&rng);
  unsigned char out[4096];
  for (auto _ : state) {
    for (int i = 0; i < n; i++) out[i] = csprng_byte(&rng);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_csprng_bytes)->Arg(32)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
