// The call's random generator: seeding, draws, and the script functions.
#pragma once

#include "korvid.h"

// Allocates the generator and seeds it from ctx->random_seed (filling the seed from the
// entropy source and the clock first when it is not external). Null on failure.
csprng *rng_alloc(kor_context *ctx);
void rng_free(csprng *rng);

// One byte from the live context's generator (Z). Raises nothing: without a live
// generator it returns 0, which the callers never reach since a context always has one.
unsigned char kor_random_byte();

// Registers the eight script functions and fills the live context's runtime_random256
// snapshot.
void kor_add_random(lua_State *L);
