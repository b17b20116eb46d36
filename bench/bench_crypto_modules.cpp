// Whole plain-script calls (context, bootstrap, script, teardown) of the standalone crypto
// modules: a Schnorr signature and its verification, an ElGamal commitment and the check of
// its proof; beside a trivial call, whose cost every call carries, and one pairing. Each
// takes the number of operations per call (1 and 21: the difference over 20 is the cost of
// one operation inside a call).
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

// The operation op, n times in one call.
std::string times(const benchmark::State &state, const std::string &op) {
  return "for _ = 1, " + std::to_string(state.range(0)) + " do\n" + op + "end\n";
}

void BM_TrivialScript(benchmark::State &s) {
  script_call(s, "local x = 1");
}

void BM_Pairing(benchmark::State &s) {
  script_call(s, times(s, "local f = ECP2.miller(ECP2.generator(), ECP.generator())\n"));
}

void BM_SchnorrSign(benchmark::State &s) {
  script_call(s, std::string(SCHNORR_KEY) + times(s, "local sig = Sign(sk, m)\n"));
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
  script_call(s, std::string(SCHNORR_KEY) + "local pk, sig = OCTET.from_hex('" + pk +
                     "'), OCTET.from_hex('" + sig + "')\n" +
                     times(s, "assert(Verify(pk, m, sig))\n"));
}

void BM_ElGamalNew(benchmark::State &s) {
  script_call(s, std::string(ELGAMAL_SETUP) + times(s, "local theta = E.new(pub, 1)\n"));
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
  script_call(s, std::string(ELGAMAL_SETUP) + theta + times(s, "assert(E.verify(pub, theta))\n"));
}

BENCHMARK(BM_TrivialScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pairing)->Arg(1)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchnorrSign)->Arg(1)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SchnorrVerify)->Arg(1)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElGamalNew)->Arg(1)->Arg(21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElGamalVerify)->Arg(1)->Arg(21)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
