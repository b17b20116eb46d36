// Throughput of whole calls from 1, 2, 4 and 8 threads at once: a trivial contract and a
// plain script doing one pairing. items_per_second is the calls per second of all threads
// together; with calls that share nothing it grows with the cores in use.
#include <benchmark/benchmark.h>

#include <string>

#include "korvid.h"

namespace {

const std::string SEED = "debug=0,rngseed=hex:" + std::string(128, '0');

void BM_ContractCalls(benchmark::State &state) {
  char out[256], log[4096];
  for (auto _ : state) {
    int rc = korscript_exec_tobuf("Given nothing\nThen print the string 'hello'\n", SEED.c_str(),
                                  nullptr, nullptr, out, sizeof out, log, sizeof log);
    if (rc != 0) state.SkipWithError(log);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PairingCalls(benchmark::State &state) {
  char out[256], log[4096];
  for (auto _ : state) {
    int rc = korvid_exec_tobuf("local p = ECP2.pair(ECP2.generator(), ECP.generator())",
                               SEED.c_str(), nullptr, nullptr, out, sizeof out, log, sizeof log);
    if (rc != 0) state.SkipWithError(log);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ContractCalls)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairingCalls)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
