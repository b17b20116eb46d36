// Helpers of the scenario benchmarks: contracts of examples/ run as whole calls with the
// outputs of earlier steps as their inputs, and script functions timed alone inside one
// context that a setup script prepared (no bootstrap or teardown in the measured loop).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "crypto/bls12_381/pairing.h"
#include "engine/korvid.h"

namespace scenario_bench {

// Seeded, so that every step sees the same inputs in every run.
inline const std::string &seeded_conf() {
  static const std::string conf = "debug=0,rngseed=hex:" + std::string(128, '0');
  return conf;
}

inline std::string read_text(const std::string &path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A contract of examples/, or of tests/flows/ ("group/name.kor").
inline std::string example(const std::string &name) {
  return read_text(std::string(KORVID_EXAMPLES) + "/" + name);
}
inline std::string flow_contract(const std::string &name) {
  return read_text(std::string(KORVID_FLOWS) + "/" + name);
}

// One whole call of a plain script, for preparing inputs; exits when it fails.
inline std::string run_script(const std::string &script) {
  static char out[1 << 20];
  if (korvid_exec_tobuf(script.c_str(), seeded_conf().c_str(), nullptr, nullptr, out, sizeof out,
                        nullptr, 0) != 0) {
    std::fprintf(stderr, "benchmark script failed:\n%s\n", script.c_str());
    std::exit(1);
  }
  std::string res(out);
  while (!res.empty() && res.back() == '\n') res.pop_back();
  return res;
}

// One whole call of a contract; exits the benchmark program when the contract fails, since
// every later figure would be meaningless.
inline std::string run_contract(const std::string &contract, const std::string &keys,
                                const std::string &data) {
  static char out[1 << 20];
  int rc = korscript_exec_tobuf(contract.c_str(), seeded_conf().c_str(),
                                keys.empty() ? nullptr : keys.c_str(),
                                data.empty() ? nullptr : data.c_str(), out, sizeof out, nullptr, 0);
  if (rc != 0) {
    std::fprintf(stderr, "benchmark contract failed:\n%s\n", contract.c_str());
    std::exit(1);
  }
  std::string res(out);
  while (!res.empty() && res.back() == '\n') res.pop_back();
  return res;
}

// The members of two one-line JSON objects with distinct member names, as one object.
inline std::string join(const std::string &a, const std::string &b) {
  if (a.size() < 2) return b;
  if (b.size() < 2) return a;
  return a.substr(0, a.size() - 1) + "," + b.substr(1);
}

// A benchmark of one step: the contract as a whole call with fixed inputs.
inline void register_step(const std::string &name, const std::string &contract,
                          const std::string &keys, const std::string &data) {
  benchmark::RegisterBenchmark(name.c_str(), [contract, keys, data](benchmark::State &state) {
    static char out[1 << 20];
    for (auto _ : state) {
      int rc = korscript_exec_tobuf(
          contract.c_str(), seeded_conf().c_str(), keys.empty() ? nullptr : keys.c_str(),
          data.empty() ? nullptr : data.c_str(), out, sizeof out, nullptr, 0);
      benchmark::DoNotOptimize(rc);
    }
  })->Unit(benchmark::kMillisecond);
}

// A context kept open: the setup script defines global functions, each timed alone.
class live_context {
public:
  explicit live_context(const std::string &setup) {
    ctx_ = kor_init(seeded_conf().c_str(), nullptr, nullptr);
    if (!ctx_ || kor_exec_script(ctx_, setup.c_str()) != 0) {
      std::fprintf(stderr, "benchmark setup script failed\n");
      std::exit(1);
    }
  }
  ~live_context() { kor_teardown(ctx_); }
  live_context(const live_context &) = delete;
  live_context &operator=(const live_context &) = delete;

  // Calls the global function name; false when it raised.
  bool call(const char *name) {
    lua_State *L = ctx_->lua;
    lua_getglobal(L, name);
    bool ok = lua_pcall(L, 0, 0, 0) == LUA_OK;
    if (!ok) lua_pop(L, 1);
    return ok;
  }

private:
  kor_context *ctx_;
};

// Benchmarks of the global functions of one live context.
inline void register_functions(live_context *ctx, const char *prefix,
                               std::initializer_list<const char *> names) {
  for (const char *name : names) {
    std::string title = std::string(prefix) + name;
    benchmark::RegisterBenchmark(title.c_str(), [ctx, name](benchmark::State &state) {
      for (auto _ : state) {
        if (!ctx->call(name)) {
          state.SkipWithError("script function raised");
          break;
        }
      }
    })->Unit(benchmark::kMicrosecond);
  }
}

// One pairing, natively: the unit the scenario figures are read against.
inline void pairing_native(benchmark::State &state) {
  fp12_t f;
  for (auto _ : state) {
    pairing(&f, &G1_GENERATOR, &G2_GENERATOR);
    benchmark::DoNotOptimize(f);
  }
}

// The main of a scenario benchmark: the native pairing, the steps register_steps registers,
// and the global functions names of the context the script equations sets up.
inline int scenario_main(int argc, char **argv, void (*register_steps)(), const char *equations,
                         const char *prefix, std::initializer_list<const char *> names) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_pairing_native", pairing_native)->Unit(benchmark::kMicrosecond);
  register_steps();
  live_context context(equations);
  register_functions(&context, prefix, names);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace scenario_bench
