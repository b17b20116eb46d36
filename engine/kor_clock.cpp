// The benchmark clock. Calls are otherwise deterministic: this reading is handed only to
// the module korvid_bench (see kor_exec_extension), so BENCH is the one thing that lets
// a script's output differ between runs.
#include "kor_clock.h"

#include <ctime>

int kor_bench_clock(lua_State *L) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  lua_pushinteger(L, static_cast<lua_Integer>(now.tv_sec));
  lua_pushinteger(L, static_cast<lua_Integer>(now.tv_nsec));
  return 2;
}
