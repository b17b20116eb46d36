// Whole calls of the Ethereum and HD wallet flows: a contract that builds and signs a
// transaction for a chain id, and a plain script that derives a BIP-32 key of depth 5
// from a seed; each beside a call doing nothing, to show what the flow itself costs.
#include <benchmark/benchmark.h>

#include <string>

#include "korvid.h"

namespace {

const std::string SEED = "debug=0,rngseed=hex:" + std::string(128, '0');

const char SIGN_CONTRACT[] = "rule check version 2.0.0\n"
                             "Scenario 'ethereum': Alice pays Bob\n"
                             "Given I am 'Alice'\n"
                             "and I have my 'keys'\n"
                             "and I have a 'ethereum address' named 'bob'\n"
                             "and I have a 'gas price'\n"
                             "and I have a 'gas limit'\n"
                             "and I have a 'ethereum nonce'\n"
                             "and I have a 'ethereum value' named 'amount'\n"
                             "When I create the ethereum transaction of 'amount' to 'bob'\n"
                             "and I create the signed ethereum transaction for chain '1'\n"
                             "Then print the 'signed ethereum transaction'\n";
const char SIGN_KEYS[] = "{\"Alice\": {\"keys\": {\"ethereum\": "
                         "\"4646464646464646464646464646464646464646464646464646464646464646\"}}}";
const char SIGN_DATA[] = "{\"bob\": \"3535353535353535353535353535353535353535\", "
                         "\"gas_price\": \"20000000000\", \"gas_limit\": \"21000\", "
                         "\"ethereum_nonce\": \"9\", \"amount\": \"1\"}";

const char DERIVE_SCRIPT[] =
    "local HD = require('hdwallet')\n"
    "local key = HD.master_key_generation(O.from_hex('000102030405060708090a0b0c0d0e0f'))\n"
    "for _, i in ipairs({'2147483648', '1', '2147483650', '2', '1000000000'}) do\n"
    "  key = HD.ckd_priv(key, BIG.from_decimal(i))\n"
    "end\n"
    "print(HD.format_extkey(key, HD.MAINSK))\n";

void BM_EthereumSignTransactionCall(benchmark::State &state) {
  char out[1024];
  for (auto _ : state) {
    int rc = korscript_exec_tobuf(SIGN_CONTRACT, SEED.c_str(), SIGN_KEYS, SIGN_DATA, out,
                                  sizeof out, nullptr, 0);
    if (rc != 0) state.SkipWithError("the signing contract failed");
  }
}

void BM_EthereumEmptyScenarioCall(benchmark::State &state) {
  char out[256];
  for (auto _ : state) {
    int rc = korscript_exec_tobuf(
        "rule check version 2.0.0\nScenario 'ethereum'\nGiven nothing\nThen print the string 'x'\n",
        SEED.c_str(), nullptr, nullptr, out, sizeof out, nullptr, 0);
    if (rc != 0) state.SkipWithError("the empty contract failed");
  }
}

void BM_HdWalletDepth5Call(benchmark::State &state) {
  char out[256];
  for (auto _ : state) {
    int rc = korvid_exec_tobuf(DERIVE_SCRIPT, SEED.c_str(), nullptr, nullptr, out, sizeof out,
                               nullptr, 0);
    if (rc != 0) state.SkipWithError("the derivation script failed");
  }
}

void BM_HdWalletMasterKeyCall(benchmark::State &state) {
  char out[256];
  for (auto _ : state) {
    int rc = korvid_exec_tobuf(
        "local HD = require('hdwallet')\n"
        "print(HD.format_extkey(HD.master_key_generation(O.from_hex('00')), HD.MAINSK))\n",
        SEED.c_str(), nullptr, nullptr, out, sizeof out, nullptr, 0);
    if (rc != 0) state.SkipWithError("the master key script failed");
  }
}

BENCHMARK(BM_EthereumSignTransactionCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EthereumEmptyScenarioCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdWalletDepth5Call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HdWalletMasterKeyCall)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
