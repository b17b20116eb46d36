// Calls from many threads at once: each call's output, log and exit code are exactly those
// of the same call made alone. Built into the unit tests and, with ThreadSanitizer, into
// `make test-tsan`.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "korvid.h"

namespace {

const std::string SEED = "rngseed=hex:" + std::string(128, '5');

struct call_case {
  bool contract;
  const char *script;
  std::string conf;
  const char *data;
};

struct call_result {
  int rc;
  std::string out;
  std::string log;
  bool operator==(const call_result &) const = default;
};

// Seeded contracts and plain scripts that draw from the generator, use every native class,
// configure other levels and printf families, set exit codes and fail, so that any state
// shared between calls shows up as a difference.
const std::vector<call_case> &cases() {
  static const std::vector<call_case> all = {
      {true,
       "Given nothing\nWhen I create the random object of '32' bytes\n"
       "and I create the hash of 'random object'\nThen print the 'hash'\n",
       SEED, nullptr},
      {true,
       "Scenario 'ecdh': keys\nGiven nothing\nWhen I create the ecdh key\n"
       "Then print the 'keys'\n",
       SEED + ",debug=1", nullptr},
      {true, "Given I have a 'string' named 'name'\nThen print the 'name'\n", SEED + ",print=stb",
       "{\"name\":\"korvid \\ud83d\\ude00\"}"},
      {true, "Given I have a 'string' named 'missing'\nThen print the 'missing'\n", "debug=0",
       "{}"},
      {false,
       "print(RNGSEED:hex(), OCTET.random(16):hex(), BIG.random():decimal(), random32())\n"
       "local r = runtime_random256() print(r[1], r[128], r[256], DEBUG)",
       SEED + ",debug=3,print=mutt", nullptr},
      {false,
       "local g = ECP.generator() * BIG.random() print(g:octet():hex())\n"
       "print((ECP2.generator() * BIG.new(7)):octet():hex():sub(1, 32))\n"
       "print(HASH.new('sha512'):process(OCTET.random(64)):hex())",
       SEED, nullptr},
      {false, "print('before') exitcode(0) error('after exitcode 0')", SEED + ",debug=0", nullptr},
      {false, "print(DATA) error('fails')", SEED + ",debug=0", "{\"k\":[1,2,3]}"},
      {false, "exitcode(7) print(#RNGSEED)", SEED, nullptr},
  };
  return all;
}

call_result call(const call_case &c) {
  std::string out(8192, '\0'), log(65536, '\0');
  const char *conf = c.conf.c_str();
  int rc = c.contract ? korscript_exec_tobuf(c.script, conf, nullptr, c.data, out.data(),
                                             out.size(), log.data(), log.size())
                      : korvid_exec_tobuf(c.script, conf, nullptr, c.data, out.data(), out.size(),
                                          log.data(), log.size());
  return {rc, std::string(out.c_str()), std::string(log.c_str())};
}

TEST(ConcurrentCalls, EachCallGivesWhatItGivesAlone) {
  const std::vector<call_case> &all = cases();
  std::vector<call_result> solo;
  for (const call_case &c : all) solo.push_back(call(c));
  ASSERT_EQ(solo[0], call(all[0])) << "a seeded call repeats";
  EXPECT_EQ(solo[3].rc, 1);
  EXPECT_EQ(solo[6].rc, 0);
  EXPECT_EQ(solo[7].rc, 1);
  EXPECT_NE(solo[4].log.find("RNG seed converted from hex to 64 bytes"), std::string::npos);

  constexpr int THREADS = 8;
  constexpr int CALLS = 200;
  std::vector<int> mismatches(THREADS, 0);
  std::vector<std::string> first_mismatch(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < CALLS; i++) {
        size_t which = (t + i) % all.size();
        call_result r = call(all[which]);
        if (r == solo[which]) continue;
        if (mismatches[t]++ == 0)
          first_mismatch[t] = "case " + std::to_string(which) + ": rc " + std::to_string(r.rc) +
                              ", output " + r.out + ", log " + r.log;
      }
    });
  }
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < THREADS; t++)
    EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", first: " << first_mismatch[t];
}

// The steps of a call may run on different threads, one after the other.
TEST(ConcurrentCalls, StepsOfOneContextOnTwoThreads) {
  kor_context *ctx = nullptr;
  std::thread([&] { ctx = kor_init(SEED.c_str(), nullptr, nullptr); }).join();
  ASSERT_NE(ctx, nullptr);
  int rc = -1;
  std::thread([&] { rc = kor_exec_script(ctx, "exitcode(3) assert(#RNGSEED == 64)"); }).join();
  EXPECT_EQ(rc, 0);
  std::thread([&] { kor_teardown(ctx); }).join();
}

} // namespace
