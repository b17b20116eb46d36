// Test support: many checks run as one plain script through the library's entry point,
// so that a whole vector file costs one call.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "capture.h"
#include "korvid.h"
#include "vectors.h"

// A Lua string literal holding exactly the bytes of s.
inline std::string quote(const std::string &s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == ' ' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03u", c);
      out += esc;
    }
  }
  return out + "\"";
}

// The script around a list of checks: each check is a Lua expression and a description;
// the failures are printed (an expression that raises is a failure too), then "checked".
struct check_script {
  std::string body;
  int count = 0;
  explicit check_script(const std::string &prelude = "")
      : body(prelude + "\nlocal function check(f, what)\n"
                       "  local ok, res = pcall(f)\n"
                       "  if not ok then print(what .. ': ' .. tostring(res))\n"
                       "  elseif not res then print(what) end\n"
                       "end\n") {}
  void add(const std::string &expr, const std::string &what) {
    body += "check(function() return " + expr + " end, " + quote(what) + ")\n";
    count++;
  }
  // Plain statements between the checks.
  void raw(const std::string &lua) { body += lua + "\n"; }
};

// Runs the checks and expects nothing but "checked" on the output.
inline void run_checks(const check_script &checks) {
  ASSERT_GT(checks.count, 0);
  std::string script = checks.body + "print('checked')\n";
  std::string out(1 << 16, '\0');
  captured_stream err(stderr);
  int rc = korvid_exec_tobuf(script.c_str(), nullptr, nullptr, nullptr, out.data(), out.size(),
                             nullptr, 0);
  std::string log = err.text();
  EXPECT_EQ(rc, 0) << log;
  EXPECT_EQ(std::string(out.c_str()), "checked\n") << log;
}
