// Texts read from UTF-8: well-formed characters and the U+FFFD of each
// maximal invalid subpart.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.hpp"

namespace {

using rt::Array;

TEST(Utf8, BytesToCodeUnits) {
  const char16_t R = 0xfffd;
  const struct {
    std::string bytes;
    std::u16string want;
  } cases[] = {
      // Well-formed, at the bounds of each length.
      {"a/", u"a/"},
      {"\x7f", u"\x7f"},
      {"\xc2\x80", u"\x80"},
      {"\xdf\xbf", u"\x7ff"},
      {"\xe0\xa0\x80", u"\x800"},
      {"\xed\x9f\xbf", u"\xd7ff"},
      {"\xee\x80\x80", u"\xe000"},
      {"\xef\xbf\xbf", u"\xffff"},
      {"\xe2\x82\xac", u"\x20ac"},
      {"\xf0\x90\x80\x80", u"\xd800\xdc00"},
      {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},
      // Overlong forms: the lead alone is a subpart, each continuation another.
      {"\xc0\xaf", {R, R}},
      {"\xc1\xbf", {R, R}},
      {"\xe0\x80\xaf", {R, R, R}},
      {"\xe0\x9f\xbf", {R, R, R}},
      {"\xf0\x80\x80\xaf", {R, R, R, R}},
      {"\xf0\x8f\xbf\xbf", {R, R, R, R}},
      // Surrogates, alone or as a pair encoded one by one.
      {"\xed\xa0\x80", {R, R, R}},
      {"\xed\xbf\xbf", {R, R, R}},
      {"\xed\xa0\x80\xed\xb0\x80", {R, R, R, R, R, R}},
      // Past U+10FFFF, and leads that never start a character.
      {"\xf4\x90\x80\x80", {R, R, R, R}},
      {"\xf5\x80\x80\x80", {R, R, R, R}},
      {"\xf8\x88\x80\x80\x80", {R, R, R, R, R}},
      {"\xfe\xff", {R, R}},
      // Stray continuations.
      {"\x80", {R}},
      {"a\xbf" "b", {u'a', R, u'b'}},
      // Cut short: one U+FFFD for the valid start, then the byte that broke it.
      {"\xe2\x82", {R}},
      {"\xf0\x90\x80", {R}},
      {"\xe2\x82" "a", {R, u'a'}},
      {"\xf0\x90\x80\xe2\x82\xac", {R, 0x20ac}},
      {"\xc2\xc2\xa9", {R, 0xa9}},
      {"\xf4\x8f\xbf" "\xc0", {R, R}},
  };
  for (const auto& c : cases) EXPECT_EQ(Array::text(std::string_view(c.bytes)).str16(), c.want) << testing::PrintToString(c.bytes);
}

}  // namespace
