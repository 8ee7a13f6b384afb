/*
 * Checks MyV8Handler::getStringFromCefValue, which turns a V8 value into text and records one
 * report per call naming the kind of value it read. Strings pass through unchanged. Integers and
 * in-range doubles become decimal integer text. Every other value yields empty text with the "arg
 * type wrong" report, and so does a null pointer.
 */
#include "subprocess/my_v8_handler.h"
#include "subprocess/tests/bridge/bridge_test_fixture.h"

namespace {

using ValueTextTest = BridgeTest;

TEST_F(ValueTextTest, EachKindOfValueGivesItsTextAndItsReport) {
  struct Case {
    const char* script;
    const char* text;
    const char* event;
    const char* detail;
  };
  // Doubles are truncated toward zero: 2.9 gives "2", -2.9 gives "-2", and both -0.5 and -0 give
  // "0". 3e9 is above the int32 range and is read as uint, while 1.5e10 is above uint32 and goes
  // through the double path. -2^63 fits a signed 64-bit integer but 2^63 does not.
  const Case cases[] = {
      {"'class-42'", "class-42", "bridge_getStringFromCefValue_string", "class-42"},
      {"''", "", "bridge_getStringFromCefValue_string", ""},
      {"7", "7", "bridge_getStringFromCefValue_int", "7"},
      {"-2147483648", "-2147483648", "bridge_getStringFromCefValue_int", "-2147483648"},
      {"3e9", "3000000000", "bridge_getStringFromCefValue_uint", "3000000000"},
      {"1.5e10", "15000000000", "bridge_getStringFromCefValue_double", "15000000000"},
      {"2.9", "2", "bridge_getStringFromCefValue_double", "2"},
      {"-2.9", "-2", "bridge_getStringFromCefValue_double", "-2"},
      {"-0.5", "0", "bridge_getStringFromCefValue_double", "0"},
      {"-0", "0", "bridge_getStringFromCefValue_double", "0"},
      {"-9223372036854775808", "-9223372036854775808", "bridge_getStringFromCefValue_double",
       "-9223372036854775808"},
      // No 64-bit integer holds these: read as a value of the wrong type.
      {"9223372036854775808", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"1e300", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"NaN", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"-Infinity", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"true", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"null", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"undefined", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"({toString: function() { return 'x'; }})", "", "bridge_getStringFromCefValue_fail",
       "arg type wrong"},
      {"[1]", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
      {"new Date(0)", "", "bridge_getStringFromCefValue_fail", "arg type wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CefRefPtr<CefV8Value> value = Run(c.script);
    ASSERT_TRUE(value);
    EXPECT_EQ(MyV8Handler::getStringFromCefValue(value).ToString(), c.text);
    // Every case must leave exactly one report, and taking it clears the list for the next case.
    EXPECT_EQ(TakeReports(),
              (std::vector<std::pair<std::string, std::string>>{{c.event, c.detail}}));
  }
}

TEST_F(ValueTextTest, MissingValueReadsAsWrongType) {
  EXPECT_EQ(MyV8Handler::getStringFromCefValue(nullptr).ToString(), "");
  // A null pointer yields empty text and a single report rather than failing.
  EXPECT_EQ(TakeReports().size(), 1u);
}

}  // namespace
