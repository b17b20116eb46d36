// The naming rule for time behaviour in engine/crypto: functions are constant time in their
// arguments unless their name ends in _vartime. Checked on the headers: where a declaration's
// comment says it is variable time, the functions it declares carry the suffix, and a comment
// that covers both kinds says which are constant time; the older conventions (a _ct_ infix,
// a _var suffix) are gone.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A comment and the top-level declarations that follow it up to the next blank line.
struct block {
  std::string file;
  int line = 0;
  std::string comment;
  std::vector<std::string> functions;
};

bool starts_with(const std::string &s, const char *prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::vector<block> blocks_of(const fs::path &header) {
  static const std::regex declaration(
      R"(^(?:inline |static |constexpr |template <[^>]*> )*[A-Za-z_][\w:<>]*[\s\*&]+\**(\w+)\()");
  std::vector<block> out;
  std::ifstream in(header);
  std::string text;
  block cur;
  bool in_comment = false;
  int n = 0;
  auto flush = [&] {
    if (!cur.functions.empty() || !cur.comment.empty()) out.push_back(cur);
    cur = block{};
  };
  while (std::getline(in, text)) {
    n++;
    if (text.empty()) {
      flush();
      in_comment = false;
      continue;
    }
    if (starts_with(text, "//")) {
      if (!in_comment && !cur.functions.empty()) flush();
      if (cur.comment.empty()) cur.line = n;
      cur.file = header.filename().string();
      cur.comment += text.substr(2) + "\n";
      in_comment = true;
      continue;
    }
    in_comment = false;
    std::smatch m;
    if (std::regex_search(text, m, declaration) && m[1] != "return") {
      cur.file = header.filename().string();
      if (cur.line == 0) cur.line = n;
      cur.functions.push_back(m[1]);
    }
  }
  flush();
  return out;
}

std::vector<fs::path> crypto_headers() {
  std::vector<fs::path> out;
  for (const auto &e :
       fs::recursive_directory_iterator(fs::path(KORVID_SOURCE_DIR) / "engine/crypto"))
    if (e.path().extension() == ".h") out.push_back(e.path());
  return out;
}

bool ends_with(const std::string &s, const std::string &suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

TEST(TimeNaming, VariableTimeFunctionsCarryTheSuffix) {
  static const std::regex says_variable(R"(variable[ -]time|not constant time)", std::regex::icase);
  // "constant time" not preceded by "not "
  static const std::regex says_constant(R"((^|[^t] )constant[ -]time)", std::regex::icase);
  std::vector<fs::path> headers = crypto_headers();
  ASSERT_GT(headers.size(), 10u);
  size_t vartime = 0;
  for (const fs::path &h : headers) {
    for (const block &b : blocks_of(h)) {
      std::string where = b.file + ":" + std::to_string(b.line);
      size_t with_suffix = 0;
      for (const std::string &f : b.functions) {
        EXPECT_EQ(f.find("_ct_"), std::string::npos) << where << " " << f;
        EXPECT_FALSE(ends_with(f, "_var")) << where << " " << f;
        if (ends_with(f, "_vartime")) with_suffix++;
      }
      vartime += with_suffix;
      if (b.functions.empty() || !std::regex_search(b.comment, says_variable)) continue;
      EXPECT_GT(with_suffix, 0u) << where << ": said to be variable time, no _vartime name";
      if (with_suffix < b.functions.size()) {
        EXPECT_TRUE(std::regex_search(b.comment, says_constant))
            << where << ": both kinds declared, the comment does not say which is constant time";
      }
    }
  }
  // the rule has something to hold on: membership tests, decoding, maps, big integers...
  EXPECT_GT(vartime, 30u);
}

// The checker itself, on a header written for it.
TEST(TimeNaming, CheckerSeesDeclarationsUnderTheirComments) {
  fs::path p = fs::temp_directory_path() / "korvid_time_naming_probe.h";
  {
    std::ofstream o(p);
    o << "// Variable time.\nbool x_from_octet(int *r);\nint x_sum(int a, int b);\n\n"
         "// Constant time.\nvoid x_mul(int *r, const int *a);\n";
  }
  std::vector<block> b = blocks_of(p);
  fs::remove(p);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].functions, (std::vector<std::string>{"x_from_octet", "x_sum"}));
  EXPECT_EQ(b[1].functions, (std::vector<std::string>{"x_mul"}));
  EXPECT_EQ(b[1].line, 5);
}
