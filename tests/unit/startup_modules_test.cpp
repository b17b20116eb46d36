// The modules every call loads: all of them are built in, so no call warns of a missing
// one, at the default verbosity and above it; TIME, BENCH and BTC are there for scripts.
#include <string>

#include <gtest/gtest.h>

#include "capture.h"
#include "korvid.h"

namespace {

std::string log_of(const char *script, const char *conf, bool contract) {
  std::string out(4096, '\0');
  captured_stream err(stderr);
  int rc =
      contract
          ? korscript_exec_tobuf(script, conf, nullptr, nullptr, out.data(), out.size(), nullptr, 0)
          : korvid_exec_tobuf(script, conf, nullptr, nullptr, out.data(), out.size(), nullptr, 0);
  std::string log = err.text();
  EXPECT_EQ(rc, 0) << log;
  return log;
}

TEST(StartupModules, NoCallWarnsOfAMissingModule) {
  for (const char *conf : {"debug=2", "debug=3"}) {
    std::string plain = log_of("assert(TIME.parse and BENCH.clock and BTC.sighash)", conf, false);
    std::string contract = log_of("rule check version 2.0.0\nGiven nothing\n"
                                  "Then print the string 'hello'\n",
                                  conf, true);
    for (const std::string &log : {plain, contract}) {
      EXPECT_EQ(log.find("required extension not found"), std::string::npos) << conf << "\n" << log;
      EXPECT_NE(log.find("Korvid teardown"), std::string::npos) << "the log was captured";
    }
  }
}

} // namespace
