// The limits of a call: a memory cap kept by the allocator (kor_memory.cpp) and an
// instruction budget kept by a count hook and by the pattern matcher's step count.
#pragma once

#include "korvid.h"

// Arms the instruction budget of ctx (if it has one) on its interpreter; called before the
// caller's script runs, so the bootstrap is not counted.
void kor_limits_start(kor_context *ctx);

// Whether the instruction budget or the memory cap of ctx was reached at some point (even
// if the script caught the error): logs that the call fails and returns true.
bool kor_limits_failed(kor_context *ctx);

// Whether the instruction budget of L's call is spent.
bool kor_budget_spent(lua_State *L);

// Steps of the pattern matcher, counted like instructions; raises when the budget is spent.
void kor_lua_match_steps(lua_State *L, unsigned long n);
