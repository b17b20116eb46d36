// Whole calls through the library (context, bootstrap, contract, teardown) of the small
// scenarios: a day of DP-3T ephemeral ids (97 ids of 15-minute epochs), the proximity
// tracing of 10 infected day keys against 100 observed ids, and composing a secret from 5
// shares; beside a trivial contract, whose cost every call carries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "korvid.h"

namespace {

const std::string SEED = "debug=0,rngseed=hex:" + std::string(128, '0');

void contract_call(benchmark::State &state, const std::string &contract, const std::string &data) {
  std::string out(1 << 16, '\0');
  for (auto _ : state) {
    int rc = korscript_exec_tobuf(contract.c_str(), SEED.c_str(), nullptr,
                                  data.empty() ? nullptr : data.c_str(), out.data(), out.size(),
                                  nullptr, 0);
    if (rc != 0) state.SkipWithError("contract failed");
    benchmark::DoNotOptimize(rc);
  }
}

std::string quoted_hex(char digit, size_t n) {
  return "\"" + std::string(n, digit) + "\"";
}

void BM_TrivialContract(benchmark::State &s) {
  contract_call(s, "rule check version 2.0.0\nGiven nothing\nThen print the string 'hello'\n", "");
}

void BM_Dp3tEphemeralIdsOfADay(benchmark::State &s) {
  contract_call(s,
                "rule check version 2.0.0\nScenario 'dp3t'\n"
                "Given I have a 'hex' named 'secret day key'\n"
                "and I have a 'string' named 'broadcast key'\n"
                "and I have a 'number' named 'epoch'\n"
                "When I create the ephemeral ids for today\n"
                "Then print the 'ephemeral ids'\n",
                "{\"secret_day_key\":" + quoted_hex('1', 64) +
                    ",\"broadcast_key\":\"broadcast key\",\"epoch\":15}");
}

void BM_Dp3tTracing10Keys100Ids(benchmark::State &s) {
  std::string infected, observed;
  for (int i = 0; i < 10; i++) infected += (i ? "," : "") + quoted_hex("0123456789"[i], 64);
  for (int i = 0; i < 100; i++) {
    char id[40];
    std::snprintf(id, sizeof id, "\"%032x\"", i * 7919);
    observed += (i ? "," : "") + std::string(id);
  }
  contract_call(s,
                "rule check version 2.0.0\nScenario 'dp3t'\n"
                "Given I have a 'hex array' named 'list of infected'\n"
                "and I have a 'hex array' named 'ephemeral ids'\n"
                "and I have a 'string' named 'broadcast key'\n"
                "and I have a 'number' named 'epoch'\n"
                "When I create the proximity tracing of infected ids\n"
                "Then print the 'proximity tracing'\n",
                "{\"list_of_infected\":[" + infected + "],\"ephemeral_ids\":[" + observed +
                    "],\"broadcast_key\":\"broadcast key\",\"epoch\":15}");
}

// Five shares of a 32-byte secret, as one run of the sharing statement prints them.
void BM_SecretFromFiveShares(benchmark::State &s) {
  std::string shares;
  for (int i = 1; i <= 5; i++) {
    shares += std::string(i > 1 ? "," : "") + "{\"x\":" + quoted_hex("123456"[i], 64) +
              ",\"y\":" + quoted_hex("abcdef"[i], 64) + "}";
  }
  contract_call(s,
                "rule check version 2.0.0\nrule input encoding hex\n"
                "Scenario 'secshare'\n"
                "Given I have a 'secret_shares'\n"
                "When I compose the secret using 'secret shares'\n"
                "Then print the 'secret'\n",
                "{\"secret_shares\":[" + shares + "]}");
}

BENCHMARK(BM_TrivialContract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dp3tEphemeralIdsOfADay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dp3tTracing10Keys100Ids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecretFromFiveShares)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
