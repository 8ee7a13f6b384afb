#include "include/internal/cef_string.h"

#include <gtest/gtest.h>

TEST(CefString, RoundTripsUtf8Utf16AndWide) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a é 中 😀 z
  CefString s(text);
  EXPECT_EQ(s.length(), 6u);  // the emoji is a surrogate pair
  EXPECT_EQ(s.ToString(), text);
  EXPECT_EQ(s.ToWString(), std::wstring(L"a\u00e9\u4e2d\U0001F600z"));
  EXPECT_EQ(CefString(s.ToWString()).ToString(), text);
}

// Long texts whose characters change width all along, so that the output
// sized for ASCII is grown many times over, in each direction.
TEST(CefString, LongMixedTextsRoundTrip) {
  const std::string pieces[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  for (size_t ascii_first : {0u, 1u, 100000u}) {
    SCOPED_TRACE(ascii_first);
    std::string text(ascii_first, 'x');
    size_t units = ascii_first;
    for (int i = 0; i < 50000; ++i) {
      const size_t k = (i * 7 + i / 3) % 4;
      text += pieces[k];
      units += k == 3 ? 2 : 1;
    }
    CefString s(text);
    ASSERT_EQ(s.length(), units);
    EXPECT_EQ(s.ToString(), text);
    EXPECT_EQ(CefString(s.ToWString()).ToString(), text);
  }
}

TEST(CefString, InvalidInputBecomesReplacementCharacter) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\xFF", "\xEF\xBF\xBD"},  // stray byte
      {"a\xC3", "a\xEF\xBF\xBD"},  // truncated sequence
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(CefString(c.in).ToString(), c.out) << c.in;

  std::u16string lone = u"x";
  lone.push_back(static_cast<char16_t>(0xD800));
  EXPECT_EQ(CefString(lone).ToString(), "x\xEF\xBF\xBD");
}

TEST(CefString, ComparesWithLiterals) {
  CefString s("msg_update_check");
  EXPECT_TRUE(s == "msg_update_check");
  EXPECT_FALSE(s == "msg_update_check ");
  EXPECT_TRUE(CefString().empty());
  EXPECT_EQ(CefString(static_cast<const char*>(nullptr)).ToString(), "");
}
