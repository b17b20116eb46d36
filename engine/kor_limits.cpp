// The instruction budget of a call: a count hook charges every KOR_HOOK_STEP instructions,
// the pattern matcher charges its steps, and both raise once the budget is spent.
#include "kor_limits.h"

#include "kor_error.h"

namespace {

constexpr uint64_t KOR_HOOK_STEP = 1000;

kor_context *context_of(lua_State *L) {
  void *ud = nullptr;
  lua_getallocf(L, &ud);
  return static_cast<kor_context *>(ud);
}

// Spent: the hook now fires at every instruction of the thread, so a script that catches
// the error cannot run on; every later check raises again.
[[noreturn]] void budget_spent(lua_State *L, kor_context *ctx);

// Instructions between two calls of the hook.
int hook_step(const kor_context *ctx) {
  return static_cast<int>(ctx->iter_limit < KOR_HOOK_STEP ? ctx->iter_limit : KOR_HOOK_STEP);
}

void count_hook(lua_State *L, lua_Debug *) {
  kor_context *ctx = context_of(L);
  if (!ctx || !ctx->iter_limit) return;
  ctx->iter_used += static_cast<uint64_t>(hook_step(ctx));
  if (ctx->iter_used >= ctx->iter_limit) budget_spent(L, ctx);
}

void budget_spent(lua_State *L, kor_context *ctx) {
  if (!(ctx->limits_hit & KOR_LIMIT_BUDGET))
    error(L, "Instruction budget exhausted: %llu (maxiter)",
          static_cast<unsigned long long>(ctx->iter_limit));
  ctx->limits_hit |= KOR_LIMIT_BUDGET;
  lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
  luaL_error(L, "instruction budget exhausted");
  __builtin_unreachable();
}

} // namespace

void kor_limits_start(kor_context *ctx) {
  if (!ctx || !ctx->lua || !ctx->iter_limit) return;
  ctx->iter_used = 0;
  lua_sethook(ctx->lua, count_hook, LUA_MASKCOUNT, hook_step(ctx));
}

bool kor_limits_failed(kor_context *ctx) {
  if (!ctx || !ctx->limits_hit) return false;
  // A budget or a cap once reached fails the call, even when the script caught the error
  // and finished within its limits: the host asked for a call that stays inside them.
  if (ctx->limits_hit & KOR_LIMIT_BUDGET)
    error(nullptr, "Execution stopped: instruction budget exhausted");
  else
    error(nullptr, "Execution stopped: memory limit reached");
  return true;
}

bool kor_budget_spent(lua_State *L) {
  kor_context *ctx = context_of(L);
  return ctx && (ctx->limits_hit & KOR_LIMIT_BUDGET);
}

void kor_lua_match_steps(lua_State *L, unsigned long n) {
  // Counted once the budget is armed (the bootstrap's patterns are not the script's).
  if (lua_gethook(L) != count_hook) return;
  kor_context *ctx = context_of(L);
  if (!ctx || !ctx->iter_limit) return;
  ctx->iter_used += n;
  if (ctx->iter_used >= ctx->iter_limit) budget_spent(L, ctx);
}
