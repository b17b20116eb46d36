// Hostile scripts against the limits of a call: each attack ends the call with exit code 1
// and a clear log line, and the host goes on.
#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "engine/korvid.h"

namespace {

struct attack {
  const char *what;
  const char *script;
  const char *conf;
  const char *logged;
};

TEST(Limits, AttacksEndTheCall) {
  const char *budget = "Instruction budget exhausted: 100000 (maxiter)";
  const attack attacks[] = {
      {"endless loop", "while true do end", "maxiter=100000", budget},
      {"caught budget errors", "while true do pcall(function() while true do end end) end",
       "maxiter=100000", budget},
      {"caught once, then printing", "pcall(function() while true do end end) print('on')",
       "maxiter=100000", "Execution stopped: instruction budget exhausted"},
      {"endless error handler",
       "xpcall(function() while true do end end, function() while true do end end)",
       "maxiter=100000", budget},
      {"endless coroutines",
       "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
       "while true do co() end",
       "maxiter=100000", budget},
      {"backtracking pattern", "string.find(string.rep('a', 5000), string.rep('a*', 8) .. 'b')",
       "maxiter=100000", budget},
      {"lazy pattern and balance", "string.find(string.rep('(', 100000), '.-%b()')",
       "maxiter=100000", budget},
      {"back reference", "string.find(string.rep('a', 100000), '(.-)%1b')", "maxiter=100000",
       budget},
      {"pattern in gsub", "string.gsub(string.rep('a', 20000), '.-.-b', '')", "maxiter=100000",
       budget},
      {"tiny budget", "local x = 1", "maxiter=1", "Instruction budget exhausted: 1 (maxiter)"},
      {"large OCTETs kept", "local t = {} for i = 1, 1000 do t[i] = OCTET.random(1000000) end",
       "maxmem=32", "Memory limit reached: 32 MiB (maxmem)"},
      {"growing table", "local t = {} for i = 1, 1e8 do t[i] = i end", "maxmem=32",
       "Memory limit reached: 32 MiB (maxmem)"},
      {"default cap", "local s = string.rep('x', 1 << 30)", nullptr,
       "Memory limit reached: 1024 MiB (maxmem)"},
  };
  for (const attack &a : attacks) {
    std::string out(4096, '\0');
    captured_stream printed(stdout);
    captured_stream err(stderr);
    int rc =
        korvid_exec_tobuf(a.script, a.conf, nullptr, nullptr, out.data(), out.size(), nullptr, 0);
    std::string log = err.text();
    std::string leaked = printed.text();
    EXPECT_EQ(rc, 1) << a.what;
    EXPECT_NE(log.find(a.logged), std::string::npos) << a.what << "\n" << log;
    EXPECT_EQ(leaked, "") << a.what;
  }
}

// Within its limits a script runs as before, and what it leaves behind is collected: the
// storage of OCTETs counts like that of strings.
TEST(Limits, DiscardedOctetsAreCollected) {
  char out[64] = {0};
  captured_stream err(stderr);
  EXPECT_EQ(korvid_exec_tobuf("for i = 1, 200 do local o = OCTET.zero(4000000) end print('done')",
                              "maxmem=64,maxiter=100000000", nullptr, nullptr, out, sizeof out,
                              nullptr, 0),
            0)
      << err.text();
  EXPECT_EQ(std::string(out), "done\n");
}

// The memory error is an ordinary error: a script that catches it goes on within its cap.
TEST(Limits, CaughtMemoryErrorStillFailsTheCall) {
  char out[256] = {0};
  captured_stream err(stderr);
  int rc =
      korvid_exec_tobuf("print(pcall(string.rep, 'x', 64 << 20)) print(#string.rep('x', 1000))",
                        "maxmem=32", nullptr, nullptr, out, sizeof out, nullptr, 0);
  std::string log = err.text();
  EXPECT_EQ(rc, 1) << log;
  EXPECT_EQ(std::string(out), "false\tnot enough memory for buffer allocation\n1000\n");
  EXPECT_NE(log.find("Memory limit reached: 32 MiB (maxmem)"), std::string::npos) << log;
  EXPECT_NE(log.find("Execution stopped: memory limit reached"), std::string::npos) << log;
}

TEST(Sandbox, TopLevelScriptIsTextOnly) {
  captured_stream err(stderr);
  EXPECT_EQ(korvid_exec("\x1bLua\x53\x01\x19\x93", nullptr, nullptr, nullptr), 1);
  EXPECT_NE(err.text().find("attempt to load a binary chunk (mode is 't')"), std::string::npos);
}

TEST(Sandbox, NullScriptsToTheSteps) {
  captured_stream err(stderr);
  kor_context *ctx = kor_init(nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(kor_exec_script(ctx, nullptr), 1);
  EXPECT_EQ(kor_exec_korscript(ctx, nullptr), 1);
  kor_teardown(ctx);
  std::string log = err.text();
  EXPECT_NE(log.find("kor_exec_script: NULL string as script."), std::string::npos) << log;
  EXPECT_NE(log.find("kor_exec_korscript: NULL string as script."), std::string::npos) << log;
}

// The ECDH class has no values of its own, but its metatable is complete; scripts can no
// longer reach it through the registry.
TEST(Sandbox, EcdhMetatableHasItsFinaliser) {
  captured_stream err(stderr);
  kor_context *ctx = kor_init(nullptr, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(kor_exec_script(ctx, "assert(debug.getregistry == nil and ECDH)"), 0);
  lua_State *L = ctx->lua;
  ASSERT_EQ(luaL_getmetatable(L, "korvid.ecdh"), LUA_TTABLE);
  EXPECT_EQ(lua_getfield(L, -1, "__gc"), LUA_TFUNCTION);
  lua_pop(L, 2);
  kor_teardown(ctx);
}

// At the highest verbosity a failing statement dumps the heap: the key ring, the KEYS
// document and private keys appear as markers of their length, never as their bytes (the
// KEYS document itself is no longer on the heap after the Given section).
TEST(Sandbox, HeapDumpsRedactSecrets) {
  const char *keys = "{\"keys\": {\"ecdh\": \"K9gGyX8OAK8aH8Myj6djqSaXI8jbj6xPk69x2xhtbpA=\"}}";
  const char *contract = "Scenario 'ecdh': a failing statement after the keys\n"
                         "Given I have the 'keys'\n"
                         "When I create the keypair\n"
                         "and I verify 'keys' is equal to 'keypair'\n"
                         "Then print the 'keypair'\n";
  char out[1024] = {0};
  captured_stream err(stderr);
  EXPECT_EQ(korscript_exec_tobuf(contract, "debug=3", keys, nullptr, out, sizeof out, nullptr, 0),
            1);
  std::string log = err.text();
  EXPECT_NE(log.find("[secret: 32 bytes]"), std::string::npos) << log;
  for (const char *secret : {"K9gGyX8OAK8aH8Myj6djqSaXI8jbj6xPk69x2xhtbpA=",
                             "2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

} // namespace
