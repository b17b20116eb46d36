// Fuzz target: plain scripts in the sandbox. A script may loop or allocate without end by
// design, so the harness bounds both (an instruction budget through a count hook and a
// memory cap through a wrapped allocator) and turns them into script errors; what remains
// to find is a native function that crashes, leaks or misbehaves on hostile arguments.
// fuzz_script.dict holds the class and method names.
#include "fuzz_common.h"

#include "engine/korvid.h"

namespace {

constexpr int HOOK_EVERY = 1000;         // instructions between two hook calls
constexpr int HOOK_CALLS = 5000;         // so about five million instructions a script
constexpr size_t MEMORY_CAP = 256 << 20; // bytes the interpreter may hold

int hook_calls = 0;
size_t in_use = 0;
lua_Alloc base_alloc = nullptr;
void *base_ud = nullptr;

void budget_hook(lua_State *L, lua_Debug *) {
  if (++hook_calls <= HOOK_CALLS) return;
  // From now on every instruction fails, so that pcall loops cannot go on.
  lua_sethook(L, budget_hook, LUA_MASKCOUNT, 1);
  luaL_error(L, "instruction budget spent");
}

void *capped_alloc(void *ud, void *block, size_t old_size, size_t new_size) {
  size_t old_bytes = block ? old_size : 0;
  if (new_size > old_bytes && in_use - old_bytes + new_size > MEMORY_CAP) return nullptr;
  void *p = base_alloc(ud, block, old_size, new_size);
  if (p || new_size == 0) in_use = in_use - old_bytes + new_size;
  return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string script = fuzz::text(data, size);
  if (script.empty()) return 0;
  // The output goes through each printf family in turn.
  static const char *const families[] = {"", ",print=stb", ",print=mutt"};
  std::string conf = std::string(fuzz::CONF) + families[size % 3];
  kor_context *ctx = kor_init(conf.c_str(), nullptr, "{\"a\": [1, 2], \"b\": \"aGk=\"}");
  if (!ctx) fuzz::fault("kor_init failed", "");
  char out[4096];
  ctx->stdout_buf = out;
  ctx->stdout_len = sizeof out;
  lua_State *L = ctx->lua;
  hook_calls = 0;
  in_use = static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
           static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
  base_alloc = lua_getallocf(L, &base_ud);
  lua_setallocf(L, capped_alloc, base_ud);
  lua_sethook(L, budget_hook, LUA_MASKCOUNT, HOOK_EVERY);
  kor_exec_script(ctx, script.c_str());
  lua_sethook(L, nullptr, 0, 0);
  kor_teardown(ctx);
  return 0;
}
