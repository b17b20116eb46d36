// The statement reference as JSON (korvid --statements=json): one entry for every statement
// the engine registers once every scenario module is loaded, each with its place and its
// description.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "capture.h"
#include "korvid.h"

namespace {

std::string run_script(const char *script) {
  std::string out(1 << 20, '\0');
  captured_stream err(stderr);
  int rc =
      korvid_exec_tobuf(script, "debug=0", nullptr, nullptr, out.data(), out.size(), nullptr, 0);
  std::string log = err.text();
  EXPECT_EQ(rc, 0) << log;
  return out.c_str();
}

TEST(StatementReference, JsonListsEveryRegisteredStatement) {
  nlohmann::json ref =
      nlohmann::json::parse(run_script("print(require('korvid_reference').json())"));
  // The registers as the engine holds them once every scenario module is loaded.
  nlohmann::json counts = nlohmann::json::parse(run_script(R"(
    require('korvid_reference').entries()
    local res = {}
    for _, r in ipairs({ 'given', 'when', 'if', 'then' }) do
      local n = 0
      for _ in next, KOR[r .. '_steps'] do n = n + 1 end
      res[r] = n
    end
    print(JSON.encode(res)))"));

  ASSERT_TRUE(ref.is_array());
  std::map<std::string, int> sections;
  std::set<std::string> scenarios, seen;
  for (const auto &e : ref) {
    for (const char *field : {"section", "pattern", "module", "meaning", "example"}) {
      ASSERT_TRUE(e.contains(field) && e[field].is_string()) << field << " in " << e.dump();
    }
    std::string section = e["section"];
    sections[section]++;
    EXPECT_TRUE(seen.insert(section + ": " + std::string(e["pattern"])).second) << e.dump();
    if (e.contains("scenario")) scenarios.insert(e["scenario"]);
  }
  int conditions = sections["when, if"];
  EXPECT_EQ(sections["given"], counts["given"]);
  EXPECT_EQ(sections["when"] + conditions, counts["when"]);
  EXPECT_EQ(conditions, counts["if"]);
  EXPECT_EQ(sections["then"], counts["then"]);
  EXPECT_EQ(sections.size(), 4u);
  // Statements loaded at start-up need no Scenario line; the others name theirs.
  for (const char *s : {"ecdh", "credential", "petition", "reflow", "ethereum", "w3c", "http"})
    EXPECT_TRUE(scenarios.count(s)) << s;
  EXPECT_FALSE(scenarios.count("given"));
  EXPECT_FALSE(scenarios.count("bitcoin"));
}

} // namespace
