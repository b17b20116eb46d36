// The benchmark clock: a monotonic reading for BENCH, the one script-visible clock.
#pragma once

#include "korvid.h"

// Pushes the monotonic clock as two integers, seconds and nanoseconds, from an arbitrary
// origin that stays fixed while the process runs. Script integers have 32 bits, so the
// seconds wrap after 68 years of uptime; differences of readings are what BENCH uses.
int kor_bench_clock(lua_State *L);
