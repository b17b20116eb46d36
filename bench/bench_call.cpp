// A whole call (context, generator, interpreter, bootstrap, script, teardown) of a trivial
// plain script and of a trivial contract, with the library's precompiled modules and, for
// comparison, with the same modules compiled from source on every call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "korvid.h"
#include "lua_modules.h"

namespace {

const std::string SEED = "debug=0,rngseed=hex:" + std::string(128, '0');

void plain_call(benchmark::State &state, const kor_embedded_module *modules) {
  kor_use_module_table(modules);
  char out[256];
  for (auto _ : state) {
    int rc = korvid_exec_tobuf("local x = 1", SEED.c_str(), nullptr, nullptr, out, sizeof out,
                               nullptr, 0);
    benchmark::DoNotOptimize(rc);
  }
  kor_use_module_table(nullptr);
}

void contract_call(benchmark::State &state, const kor_embedded_module *modules) {
  kor_use_module_table(modules);
  char out[256];
  for (auto _ : state) {
    int rc = korscript_exec_tobuf("Given nothing\nThen print the string 'hello'\n", SEED.c_str(),
                                  nullptr, nullptr, out, sizeof out, nullptr, 0);
    benchmark::DoNotOptimize(rc);
  }
  kor_use_module_table(nullptr);
}

void BM_PlainCall(benchmark::State &s) {
  plain_call(s, nullptr);
}
void BM_PlainCallFromSource(benchmark::State &s) {
  plain_call(s, korvid_embedded_module_sources);
}
void BM_ContractCall(benchmark::State &s) {
  contract_call(s, nullptr);
}
void BM_ContractCallFromSource(benchmark::State &s) {
  contract_call(s, korvid_embedded_module_sources);
}

BENCHMARK(BM_PlainCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCallFromSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContractCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContractCallFromSource)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
