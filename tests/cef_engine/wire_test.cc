/*
 * Round-trips CEF list values through the GVariant wire form and checks that every value kind
 * keeps its type. It checks that variants of other shapes are refused both by VariantToList and by
 * MessageFromWire. It also checks that StartData survives its own conversion, and that
 * InterceptMatcher accepts only whole URLs. RoundTrip sinks the variant so that a single unref
 * frees it.
 */
#include "libcef/engine/common/wire.h"

#include <gtest/gtest.h>

#include "include/cef_parser.h"
#include "libcef/engine/common/intercept_matcher.h"
#include "libcef/engine/common/message.h"

namespace cef_engine {
namespace {

std::string Json(CefRefPtr<CefListValue> list) {
  CefRefPtr<CefValue> v = CefValue::Create();
  v->SetList(list->Copy());
  return CefWriteJSON(v, JSON_WRITER_DEFAULT).ToString();
}

CefRefPtr<CefListValue> RoundTrip(CefRefPtr<CefListValue> list) {
  // ref_sink takes ownership whether or not ListToVariant's result is floating, so the single
  // g_variant_unref below balances it.
  GVariant* wire = g_variant_ref_sink(ListToVariant(list));
  CefRefPtr<CefListValue> back = CefListValue::Create();
  EXPECT_TRUE(VariantToList(wire, back));
  g_variant_unref(wire);
  return back;
}

TEST(WireTest, EveryValueKindSurvivesTheTripWithItsType) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int. It is the
  // smallest int, where a sign or width slip on the wire would show.
  list->SetInt(0, -2147483647 - 1);
  list->SetString(1, "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
  list->SetBool(2, false);
  list->SetDouble(3, 1e300);
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("a", 1);
  CefRefPtr<CefListValue> nested = CefListValue::Create();
  nested->SetString(0, "deep");
  dict->SetList("l", nested);
  list->SetDictionary(4, dict);
  list->SetList(5, CefListValue::Create());
  // 0 and 255 are the ends of a byte's range, and the leading zero byte would show a body cut at a
  // NUL.
  const unsigned char bytes[] = {0, 1, 255};
  list->SetBinary(6, CefBinaryValue::Create(bytes, sizeof(bytes)));
  list->SetNull(7);

  CefRefPtr<CefListValue> back = RoundTrip(list);
  ASSERT_EQ(back->GetSize(), 8u);
  const cef_value_type_t types[] = {VTYPE_INT,        VTYPE_STRING, VTYPE_BOOL,   VTYPE_DOUBLE,
                                    VTYPE_DICTIONARY, VTYPE_LIST,   VTYPE_BINARY, VTYPE_NULL};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(back->GetType(i), types[i]) << i;
  // IsEqual compares the whole tree, the nested dictionary and list included, not only the
  // top-level types checked above.
  EXPECT_TRUE(back->IsEqual(list));
  EXPECT_EQ(back->GetDictionary(4)->GetList("l")->GetString(0), "deep");
}

TEST(WireTest, EmptyListTravelsAsEmpty) {
  EXPECT_EQ(RoundTrip(CefListValue::Create())->GetSize(), 0u);
}

TEST(WireTest, ParametersOfAnotherShapeAreRefused) {
  struct Case {
    const char* text;
  } cases[] = {{"[1, 2]"},  // not a list of variants
               {"[<uint32 5>]"},  // a kind the layer never sends
               {"[<{'k': <uint32 5>}>]"},  // the same inside a dictionary
               {"('a', 1)"}};
  for (const Case& c : cases) {
    // With no type given, g_variant_parse infers the type from the text, so each case arrives in
    // exactly the shape written.
    GVariant* v = g_variant_ref_sink(g_variant_parse(nullptr, c.text, nullptr, nullptr, nullptr));
    ASSERT_NE(v, nullptr) << c.text;
    EXPECT_FALSE(VariantToList(v, CefListValue::Create())) << c.text;
    // A message built from refused parameters is null rather than a message with a partial list.
    EXPECT_EQ(MessageFromWire("name", v), nullptr) << c.text;
    g_variant_unref(v);
  }
}

TEST(WireTest, MessageWithoutParametersHasAnEmptyList) {
  CefRefPtr<CefProcessMessage> m = MessageFromWire("ping", nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetName(), "ping");
  EXPECT_EQ(m->GetArgumentList()->GetSize(), 0u);
  // An empty name gives no message even when no parameters are present.
  EXPECT_EQ(MessageFromWire("", nullptr), nullptr);
}

TEST(WireTest, StartDataCarriesListPatternsSecretLogFileAndCrashReporting) {
  StartData data;
  data.extra_info = CefListValue::Create();
  data.extra_info->SetString(0, "v");
  data.extra_info->SetBool(1, true);
  data.intercept_patterns = {"https://a\\.b/.*", "x"};
  data.intercept_secret = "0123456789abcdef0123456789abcdef";
  data.log_file = "/tmp/debug.log";
  data.crash_dump_folder = "/tmp/Crash Reports";
  data.crash_product = "zumova";
  data.crash_version = "1.0.0.7";
  GVariant* v = g_variant_ref_sink(StartDataToVariant(data));
  StartData back;
  ASSERT_TRUE(VariantToStartData(v, &back));
  g_variant_unref(v);
  EXPECT_EQ(Json(back.extra_info), "[\"v\",true]");
  EXPECT_EQ(back.intercept_patterns, data.intercept_patterns);
  EXPECT_EQ(back.intercept_secret, data.intercept_secret);
  EXPECT_EQ(back.log_file, data.log_file);
  EXPECT_EQ(back.crash_dump_folder, data.crash_dump_folder);
  EXPECT_EQ(back.crash_product, data.crash_product);
  EXPECT_EQ(back.crash_version, data.crash_version);
  // A null variant is refused instead of yielding default StartData.
  EXPECT_FALSE(VariantToStartData(nullptr, &back));
}

TEST(WireTest, InterceptPatternsMatchWholeUrlsOnly) {
  // "(unclosed" is an invalid pattern. The matcher is still not empty because the valid pattern
  // remains, while a list of only invalid patterns, checked at the end, gives an empty matcher.
  const InterceptMatcher matcher({R"(https://learn\.example/rest/\d+/events.*)", "(unclosed"});
  EXPECT_FALSE(matcher.empty());
  struct Case {
    std::string url;
    bool matches;
  };
  // A leading "x", an appended newline and a second URL, a longer host, a non-digit segment, and a
  // trailing non-UTF-8 byte must each fail, so the match covers the whole URL. The 200000-digit
  // segments show a very long URL is still decided correctly both ways.
  const Case cases[] = {
      {"https://learn.example/rest/12/events", true},
      {"https://learn.example/rest/12/events?since=3", true},
      {"xhttps://learn.example/rest/12/events", false},
      {"https://learn.example/rest/12/events\nhttps://other.example/", false},
      {"https://learn.example.other/rest/12/events", false},
      {"https://learn.example/rest/x/events", false},
      {"https://learn.example/rest/12/events\xff", false},  // not UTF-8
      {"https://learn.example/rest/" + std::string(200000, '1') + "/events", true},
      {"https://learn.example/rest/" + std::string(200000, '1') + "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matcher.Matches(c.url), c.matches) << c.url.substr(0, 80);
  }
  EXPECT_TRUE(InterceptMatcher({"(unclosed"}).empty());
}

}  // namespace
}  // namespace cef_engine
