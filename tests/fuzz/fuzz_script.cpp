// Fuzz target: plain scripts in the sandbox. A script may loop or allocate without end by
// design, so each call runs with an instruction budget and a memory cap (the configuration
// words maxiter and maxmem) that turn both into script errors; what remains to find is a
// native function that crashes, leaks or misbehaves on hostile arguments, or a way out of
// the limits. fuzz_script.dict holds the class and method names and the sandbox's edges
// (load, string.dump, the debug functions, metatables of native values).
#include "fuzz_common.h"

#include "engine/korvid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string script = fuzz::text(data, size);
  if (script.empty()) return 0;
  // The output goes through each printf family in turn.
  static const char *const families[] = {"", ",print=stb", ",print=mutt"};
  std::string conf = std::string(fuzz::CONF) + ",maxmem=256,maxiter=5000000" + families[size % 3];
  kor_context *ctx = kor_init(conf.c_str(), nullptr, "{\"a\": [1, 2], \"b\": \"aGk=\"}");
  if (!ctx) fuzz::fault("kor_init failed", "");
  char out[4096];
  ctx->stdout_buf = out;
  ctx->stdout_len = sizeof out;
  kor_exec_script(ctx, script.c_str());
  kor_teardown(ctx);
  return 0;
}
