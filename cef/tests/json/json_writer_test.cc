/*
 * Tests CefWriteJSON by building dictionaries and lists with Create and Set calls, wrapping them
 * in a CefValue and comparing the exact text written. It covers the default output, each writer
 * option and a round trip through CefParseJSON.
 */
#include "include/cef_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// CefWriteJSON takes a CefValue, so a dictionary is placed in a fresh one.
CefRefPtr<CefValue> Wrap(CefRefPtr<CefDictionaryValue> dict) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  return value;
}

// A one-byte binary next to an int: the default writer gives "" for the whole value, while
// OMIT_BINARY_VALUES drops just that key.
CefRefPtr<CefValue> WithBinary() {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("a", 1);
  dict->SetBinary("bin", CefBinaryValue::Create("x", 1));
  return Wrap(dict);
}

}  // namespace

TEST(CefWriteJSON, CompactSortedAndEscaped) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("z", "quote\" backslash\\ line\n tab\t ctl\x01 \xC3\xA9");
  dict->SetDouble("d", 1.0);
  dict->SetDouble("half", 0.5);
  dict->SetDouble("nan", std::numeric_limits<double>::quiet_NaN());
  dict->SetInt("i", -5);
  dict->SetNull("n");
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetBool(0, true);
  list->SetDictionary(1, CefDictionaryValue::Create());
  dict->SetList("l", list);
  EXPECT_EQ(CefWriteJSON(Wrap(dict), JSON_WRITER_DEFAULT).ToString(),
            "{\"d\":1.0,\"half\":0.5,\"i\":-5,\"l\":[true,{}],\"n\":null,\"nan\":null,"
            "\"z\":\"quote\\\" backslash\\\\ line\\n tab\\t ctl\\u0001 \xC3\xA9\"}");
}

TEST(CefWriteJSON, OptionsChangeDoublesBinariesAndLayout) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDouble(0, 3.0);
  list->SetDouble(1, 1e300);
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list);
  // Without type preservation, 3.0 is written as 3.
  EXPECT_EQ(CefWriteJSON(value, JSON_WRITER_OMIT_DOUBLE_TYPE_PRESERVATION).ToString(), "[3,1e300]");

  EXPECT_EQ(CefWriteJSON(WithBinary(), JSON_WRITER_DEFAULT).ToString(), "");
  EXPECT_EQ(CefWriteJSON(WithBinary(), JSON_WRITER_OMIT_BINARY_VALUES).ToString(), "{\"a\":1}");

  // Pretty print indents by three spaces and ends with a newline.
  EXPECT_EQ(CefWriteJSON(WithBinary(), JSON_WRITER_OMIT_BINARY_VALUES | JSON_WRITER_PRETTY_PRINT)
                .ToString(),
            "{\n   \"a\": 1\n}\n");
  EXPECT_EQ(CefWriteJSON(nullptr, JSON_WRITER_DEFAULT).ToString(), "");
}

TEST(CefWriteJSON, RoundTripsThroughTheParser) {
  const char* text = R"({"a":[1,2.5,"s",null,true,{"b":{}}],"big":2147483648.0,"u":"\u2028<"})";
  CefRefPtr<CefValue> parsed = CefParseJSON(text, JSON_PARSER_RFC);
  ASSERT_NE(parsed, nullptr);
  CefString written = CefWriteJSON(parsed, JSON_WRITER_DEFAULT);
  CefRefPtr<CefValue> again = CefParseJSON(written, JSON_PARSER_RFC);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsEqual(parsed)) << written;
  // Writing the reparsed value again gives the same text, so the output is stable after one round
  // trip.
  EXPECT_EQ(CefWriteJSON(again, JSON_WRITER_DEFAULT), written);
}
