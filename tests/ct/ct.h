// Helpers of the constant-time checks: they run under valgrind memcheck, which follows a value
// marked secret (undefined) through every computation and reports any branch or memory index
// that depends on it ("Conditional jump or move depends on uninitialised value", "Use of
// uninitialised value"). Results are declassified before they are printed.
#pragma once

#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>

template <typename T>
void ct_secret(T *v, size_t n = sizeof(T)) {
  VALGRIND_MAKE_MEM_UNDEFINED(v, n);
}

template <typename T>
void ct_declassify(T *v, size_t n = sizeof(T)) {
  VALGRIND_MAKE_MEM_DEFINED(v, n);
}

// Outside valgrind the marks do nothing and a check would pass without checking anything:
// the programs refuse to run there (exit status 2).
inline bool ct_under_valgrind(const char *program) {
  if (RUNNING_ON_VALGRIND) return true;
  std::fprintf(stderr, "%s: run it under valgrind memcheck, outside it checks nothing\n", program);
  return false;
}

// "leaky" as the first argument: run the variable-time counterparts on the same secrets,
// which memcheck must report, or the check proves nothing.
inline bool ct_leaky(int argc, char **argv) {
  return argc > 1 && std::strcmp(argv[1], "leaky") == 0;
}

// Deterministic bytes (any values: memcheck only tracks where they flow).
inline void ct_fill(unsigned char *b, size_t n, unsigned long long seed) {
  for (size_t i = 0; i < n; i++) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    b[i] = (unsigned char)(seed >> 56);
  }
}
