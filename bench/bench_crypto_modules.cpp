// Whole plain-script calls (context, bootstrap, script, teardown) of the standalone crypto
// modules: a Schnorr signature and its verification, an ElGamal commitment and the check of
// its proof; beside a trivial call, whose cost every call carries, and one pairing.
#include <benchmark/benchmark.h>

#include <string>

#include "korvid.h"

namespace {

const std::string SEED = "debug=0,rngseed=hex:" + std::string(128, '0');

// The output of one call, or an empty text when it failed.
std::string run(const std::string &script) {
  std::string out(1 << 14, '\0');
  int rc = korvid_exec_tobuf(script.c_str(), SEED.c_str(), nullptr, nullptr, out.data(), out.size(),
                             nullptr, 0);
  if (rc != 0) return "";
  return out.substr(0, out.find('\0'));
}

void script_call(benchmark::State &state, const std::string &script) {
  std::string out(1 << 14, '\0');
  for (auto _ : state) {
    int rc = korvid_exec_tobuf(script.c_str(), SEED.c_str(), nullptr, nullptr, out.data(),
                               out.size(), nullptr, 0);
    if (rc != 0) state.SkipWithError("script failed");
    benchmark::DoNotOptimize(rc);
  }
}

// A fixed secret key and message, and a fixed ElGamal key pair.
const char *SCHNORR_KEY = "require('crypto_schnorr_signature')\n"
                          "local sk = OCTET.from_hex(string.rep('3a', 32))\n"
                          "local m = OCTET.from_string('a message to sign')\n";

const char *ELGAMAL_SETUP = "local E = require('crypto_elgamal')\n"
                            "local x = BIG.new(OCTET.from_hex(string.rep('2b', 31)))\n"
                            "local pub = ECP.generator() * x\n";

void BM_TrivialScript(benchmark::State &s) {
  script_call(s, "local x = 1");
}

void BM_Pairing(benchmark::State &s) {
  script_call(s, "local f = ECP2.miller(ECP2.generator(), ECP.generator())");
}

void BM_SchnorrSign(benchmark::State &s) {
  script_call(s, std::string(SCHNORR_KEY) + "local sig = Sign(sk, m)\n");
}

void BM_SchnorrVerify(benchmark::State &s) {
  std::string setup =
      run(std::string(SCHNORR_KEY) + "print(pkey_gen(sk):x():octet():pad(48):hex() .. ' ' .. "
                                     "Sign(sk, m):hex())\n");
  size_t blank = setup.find(' ');
  if (blank == std::string::npos) {
    s.SkipWithError("setup failed");
    return;
  }
  std::string pk = setup.substr(0, blank), sig = setup.substr(blank + 1, 160);
  script_call(s, std::string(SCHNORR_KEY) + "assert(Verify(OCTET.from_hex('" + pk +
                     "'), m, OCTET.from_hex('" + sig + "')))\n");
}

void BM_ElGamalNew(benchmark::State &s) {
  script_call(s, std::string(ELGAMAL_SETUP) + "local theta = E.new(pub, 1)\n");
}

void BM_ElGamalVerify(benchmark::State &s) {
  // The setup prints the commitment as the source text that rebuilds it.
  std::string theta = run(std::string(ELGAMAL_SETUP) +
                          "local t = E.new(pub, 1)\n"
                          "local function p(v) return 'ECP.new(OCTET.from_hex(\"' .. "
                          "v:octet():hex() .. '\"))' end\n"
                          "local function b(v) return 'BIG.new(OCTET.from_hex(\"' .. "
                          "v:octet():hex() .. '\"))' end\n"
                          "print('local theta = {value = {pos = {left = ' .. p(t.value.pos.left) "
                          ".. ', right = ' .. p(t.value.pos.right) .. '}, neg = {left = ' .. "
                          "p(t.value.neg.left) .. ', right = ' .. p(t.value.neg.right) .. "
                          "'}}, cv = ' .. p(t.cv) .. ', pi = {c = ' .. b(t.pi.c) .. ', rk = ' .. "
                          "b(t.pi.rk) .. ', rm = ' .. b(t.pi.rm) .. ', rr = ' .. b(t.pi.rr) .. "
                          "'}}')\n");
  if (theta.empty()) {
    s.SkipWithError("setup failed");
    return;
  }
  script_call(s, std::string(ELGAMAL_SETUP) + theta + "assert(E.verify(pub, theta))\n");
}

BENCHMARK(BM_TrivialScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pairing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchnorrSign)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchnorrVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElGamalNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElGamalVerify)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
