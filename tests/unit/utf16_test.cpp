// UTF-16 <-> UTF-8 of the Java entry point: standard forms both ways, U+FFFD for what is
// not well formed.
#include <gtest/gtest.h>

#include <string>

#include "utf16.h"

namespace {

std::string to8(const std::u16string &s) {
  return utf8_of_utf16(s.data(), s.size());
}
std::u16string to16(const std::string &s) {
  return utf16_of_utf8(s.data(), s.size());
}

TEST(Utf16, WellFormedTextsRoundTrip) {
  struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"plain ASCII", "plain ASCII"},
      {u"caf\u00e9", "caf\xc3\xa9"},
      {u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
      {u"a\U0001F600b", "a\xf0\x9f\x98\x80"
                        "b"}, // one 4-byte sequence, not two of 3 bytes
      {u"\U00010000\U0010FFFF", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {std::u16string(1, u'\0'), std::string(1, '\0')},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(to8(c.utf16), c.utf8);
    EXPECT_EQ(to16(c.utf8), c.utf16);
  }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacements) {
  const std::u16string lone_high = {u'a', 0xD83D, u'b'};
  const std::u16string lone_low = {0xDE00};
  const std::u16string reversed = {0xDE00, 0xD83D};
  EXPECT_EQ(to8(lone_high), "a\xef\xbf\xbd"
                            "b");
  EXPECT_EQ(to8(lone_low), "\xef\xbf\xbd");
  EXPECT_EQ(to8(reversed), "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Utf16, MalformedUtf8BecomesReplacements) {
  struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\x80", u"\ufffd"},                               // stray continuation byte
      {"\xc0\xaf", u"\ufffd\ufffd"},                     // overlong "/"
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},           // overlong, 3 bytes
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},           // a surrogate written as UTF-8
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"}, // beyond U+10FFFF
      {"ok\xf0\x9f\x98", u"ok\ufffd\ufffd\ufffd"},       // cut short at the end
      {"\xe2\x82z", u"\ufffd\ufffdz"},                   // cut short before ASCII
      {"\xff", u"\ufffd"},
  };
  for (const auto &c : cases) EXPECT_EQ(to16(c.utf8), c.utf16) << c.utf8;
}

} // namespace
