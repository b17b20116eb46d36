// Helpers shared by the fuzz targets: whole calls through the public entry points with a
// fixed seed (an input always replays the same run), bytes as hex text for DATA, and the
// report of a broken invariant.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "include/korvid.h"

namespace fuzz {

// Quiet log, fixed generator seed.
inline constexpr char CONF[] = "debug=0,rngseed=hex:"
                               "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                               "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f";

// Room for what a fixed script prints; longer output is cut by the library itself.
inline constexpr size_t OUT_BYTES = 1 << 20;

inline std::string hex(const uint8_t *p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s(2 * n, '0');
  for (size_t i = 0; i < n; i++) {
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

// The fuzz input as a C text: it ends at its first zero byte, as it would for a host.
inline std::string text(const uint8_t *p, size_t n) {
  return std::string(reinterpret_cast<const char *>(p),
                     strnlen(reinterpret_cast<const char *>(p), n));
}

struct result {
  int status;
  std::string out;
};

// One call of a plain script (contract false) or a contract, output captured.
inline result call(bool contract, const char *script, const std::string &data,
                   const std::string &keys = std::string(), const char *conf = CONF) {
  static char *out = static_cast<char *>(std::malloc(OUT_BYTES));
  out[0] = 0;
  int rc = contract ? korscript_exec_tobuf(script, conf, keys.c_str(), data.c_str(), out, OUT_BYTES,
                                           nullptr, 0)
                    : korvid_exec_tobuf(script, conf, keys.c_str(), data.c_str(), out, OUT_BYTES,
                                        nullptr, 0);
  // FUZZ_SHOW=1 prints what the script printed, to see why a reproducer fails.
  static const bool show = std::getenv("FUZZ_SHOW") != nullptr;
  if (show) std::fprintf(stderr, "status %d, output:\n%s\n", rc, out);
  return {rc, std::string(out)};
}

// A fixed script reports a broken invariant by printing a line that starts with "FAULT".
inline void check_output(const result &r, std::string_view what) {
  size_t at = r.out.find("FAULT");
  if (at == std::string::npos) return;
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
               r.out.c_str() + at);
  std::abort();
}

[[noreturn]] inline void fault(const char *what, const std::string &detail) {
  std::fprintf(stderr, "FAULT %s: %s\n", what, detail.c_str());
  std::abort();
}

} // namespace fuzz
