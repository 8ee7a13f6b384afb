/*
 * Tests CefParseJSON and CefParseJSONAndReturnError mostly through tables, each entry parsed under
 * a chosen option set. Table checks expect a given value type, or nullptr where the text must be
 * refused. Other tests pin exact numbers and strings, including rounding and the sign of zero.
 * They also cover repeated keys, and the error code and message prefix given for each kind of
 * fault. SCOPED_TRACE labels every case so a failure names the text that caused it.
 */
#include "include/cef_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Short names for the two parser option sets the tables switch between.
constexpr auto kRfc = JSON_PARSER_RFC;
constexpr auto kCommas = JSON_PARSER_ALLOW_TRAILING_COMMAS;

// Builds an array nested depth levels deep, e.g. Nested(2) is "[[]]", to probe the nesting limit:
// 200 levels parse, 201 are refused.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One table row: name is only for the trace, and type is the expected result, with VTYPE_INVALID
// meaning nullptr.
struct Case {
  const char* name;
  std::string text;
  cef_json_parser_options_t options;
  cef_value_type_t type;  // VTYPE_INVALID: refused
};

}  // namespace

TEST(CefParseJSON, AcceptsAndRefusesTexts) {
  // The int32 bounds decide between INT and DOUBLE (2147483647 is an int, 2147483648 a double).
  // The NUL case is built with an explicit length 4 so the embedded NUL stays in the std::string;
  // a plain literal would end at it and leave just "{}".
  const Case cases[] = {
      {"object", R"({"a": 1})", kRfc, VTYPE_DICTIONARY},
      {"top-level scalar", "true", kRfc, VTYPE_BOOL},
      {"top-level string", R"("s")", kRfc, VTYPE_STRING},
      {"null", " null ", kRfc, VTYPE_NULL},
      {"int32 max is an int", "2147483647", kRfc, VTYPE_INT},
      {"int32 min is an int", "-2147483648", kRfc, VTYPE_INT},
      {"above int32 is a double", "2147483648", kRfc, VTYPE_DOUBLE},
      {"below int32 is a double", "-2147483649", kRfc, VTYPE_DOUBLE},
      {"beyond 64 bits is a double", "123456789012345678901234567890", kRfc, VTYPE_DOUBLE},
      {"fraction is a double", "1.0", kRfc, VTYPE_DOUBLE},
      {"exponent is a double", "1e2", kRfc, VTYPE_DOUBLE},
      {"byte-order mark skipped", "\xEF\xBB\xBF{}", kRfc, VTYPE_DICTIONARY},
      {"trailing comma in array allowed", "[1,2,]", kCommas, VTYPE_LIST},
      {"trailing comma in object allowed", R"({"a":1,})", kCommas, VTYPE_DICTIONARY},
      {"trailing comma refused in RFC mode", "[1,2,]", kRfc, VTYPE_INVALID},
      {"object trailing comma refused in RFC mode", R"({"a":1,})", kRfc, VTYPE_INVALID},
      {"two commas refused even when allowed", "[1,,]", kCommas, VTYPE_INVALID},
      {"lone comma refused", "[,]", kCommas, VTYPE_INVALID},
      {"empty text", "", kRfc, VTYPE_INVALID},
      {"blank text", "  \n", kRfc, VTYPE_INVALID},
      {"garbage after value", "{} x", kRfc, VTYPE_INVALID},
      {"second value", "1 2", kRfc, VTYPE_INVALID},
      {"NUL then garbage after value", std::string("{}\0x", 4), kRfc, VTYPE_INVALID},
      {"comment", "[1] // c", kRfc, VTYPE_INVALID},
      {"block comment", "/* c */ 1", kRfc, VTYPE_INVALID},
      {"single quotes", "['a']", kRfc, VTYPE_INVALID},
      {"unquoted key", "{a:1}", kRfc, VTYPE_INVALID},
      {"leading zero", "01", kRfc, VTYPE_INVALID},
      {"bare fraction point", "1.", kRfc, VTYPE_INVALID},
      {"NaN", "NaN", kRfc, VTYPE_INVALID},
      {"Infinity", "[Infinity]", kRfc, VTYPE_INVALID},
      {"overflowing double", "1e400", kRfc, VTYPE_INVALID},
      {"raw control character in string", "\"a\tb\"", kRfc, VTYPE_INVALID},
      {"bad escape", R"("\q")", kRfc, VTYPE_INVALID},
      {"unclosed", "[1, 2", kRfc, VTYPE_INVALID},
      {"200 levels deep", Nested(200), kRfc, VTYPE_LIST},
      {"201 levels deep", Nested(201), kRfc, VTYPE_INVALID},
      {"very deep", Nested(100000), kRfc, VTYPE_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefValue> value = CefParseJSON(c.text, c.options);
    if (c.type == VTYPE_INVALID) {
      EXPECT_EQ(value, nullptr);
    } else {
      // ASSERT rather than EXPECT, so GetType is never called on a null value; a failure here ends
      // the whole test, not just this case.
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->GetType(), c.type);
    }
  }
}

TEST(CefParseJSON, NumbersAndStringsKeepTheirValues) {
  // Holds int max and one past it, -0, an escaped é, a surrogate pair and an escaped NUL.
  CefRefPtr<CefValue> value =
      CefParseJSON(R"([2147483647, 2147483648, -0, 0.5, "\u00e9\ud83d\ude00", "a\u0000b"])", kRfc);
  ASSERT_NE(value, nullptr);
  CefRefPtr<CefListValue> list = value->GetList();
  EXPECT_EQ(list->GetInt(0), 2147483647);
  EXPECT_EQ(list->GetDouble(1), 2147483648.0);
  // -0 with no fraction is expected to stay an int, not become a negative-zero double.
  EXPECT_EQ(list->GetType(2), VTYPE_INT);
  EXPECT_EQ(list->GetDouble(3), 0.5);
  EXPECT_EQ(list->GetString(4).ToString(), "\xC3\xA9\xF0\x9F\x98\x80");
  // The length 3 keeps the decoded NUL in the expected string.
  EXPECT_EQ(list->GetString(5).ToString(), std::string("a\0b", 3));
}

// Fractions are read to the nearest double, also where the reader's own
// conversion misread them (a zero significand with an exponent) or read out
// of bounds (many digits and a large negative exponent).
TEST(CefParseJSON, FractionsAreReadToTheNearestDouble) {
  // Each text must parse to a double equal to value, sign included.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0e40", 0.0},
      {"-0.0e300", -0.0},
      {"-0.2800720000090000800050000e-347", -0.0},
      {"1e-400", 0.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9e-324", 4.9406564584124654e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"-9223372036854775809", -9223372036854775808.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CefRefPtr<CefValue> value = CefParseJSON(c.text, kRfc);
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->GetType(), VTYPE_DOUBLE);
    EXPECT_EQ(value->GetDouble(), c.value);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked on its own.
    EXPECT_EQ(std::signbit(value->GetDouble()), std::signbit(c.value));
  }
}

TEST(CefParseJSONAndReturnError, NumberBeyondTheDoublesIsRefused) {
  // Each number lies beyond the largest finite double. Column 2 is the number's first character,
  // just after the '['.
  for (const char* text : {"[1.8e308]", "[1e400]", "[-17976931348623159e292]"}) {
    SCOPED_TRACE(text);
    cef_json_parser_error_t code = JSON_NO_ERROR;
    CefString message;
    EXPECT_EQ(CefParseJSONAndReturnError(text, kRfc, code, message), nullptr);
    EXPECT_EQ(code, JSON_SYNTAX_ERROR);
    EXPECT_EQ(message.ToString(), "Line: 1, column: 2, Number too big to be stored in double.");
  }
}

TEST(CefParseJSON, RepeatedKeyKeepsTheLastValue) {
  // The second "k" replaces the first even though it changes type from int to dictionary, so the
  // size is 2, not 3.
  CefRefPtr<CefValue> value = CefParseJSON(R"({"k": 1, "k": {"x": 2}, "j": 0})", kRfc);
  ASSERT_NE(value, nullptr);
  CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
  EXPECT_EQ(dict->GetSize(), 2u);
  EXPECT_EQ(dict->GetDictionary("k")->GetInt("x"), 2);
}

TEST(CefParseJSONAndReturnError, NamesTheFault) {
  struct {
    std::string text;
    cef_json_parser_error_t code;
    // Only the start of the message is checked; rfind with position 0 returns 0 exactly when the
    // message begins with this prefix.
    const char* message_start;
  } cases[] = {
      {"[1,]", JSON_TRAILING_COMMA, "Line: 1, column: 4, "},
      {"{\n\"a\":1,\n}", JSON_TRAILING_COMMA, "Line: 3, column: 1, "},
      {"{} x", JSON_UNEXPECTED_DATA_AFTER_ROOT, "Line: 1, column: 4, "},
      {R"("\x")", JSON_INVALID_ESCAPE, "Line: 1, column: "},
      {Nested(300), JSON_TOO_MUCH_NESTING, "Line: 1, column: 201, "},
      {"{a:1}", JSON_UNQUOTED_DICTIONARY_KEY, "Line: 1, column: 2, "},
      {"[1 2]", JSON_SYNTAX_ERROR, "Line: 1, column: 4, "},
  };
  for (const auto& c : cases) {
    // Cut to 20 characters so the 600-character nested text does not flood the trace.
    SCOPED_TRACE(c.text.substr(0, 20));
    cef_json_parser_error_t code = JSON_NO_ERROR;
    CefString message;
    EXPECT_EQ(CefParseJSONAndReturnError(c.text, kRfc, code, message), nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message.ToString().rfind(c.message_start, 0), 0u) << message;
  }
  // Both outputs start out stale to show that a successful parse resets them to JSON_NO_ERROR and
  // an empty message.
  cef_json_parser_error_t code = JSON_SYNTAX_ERROR;
  CefString message("stale");
  EXPECT_NE(CefParseJSONAndReturnError("[]", kRfc, code, message), nullptr);
  EXPECT_EQ(code, JSON_NO_ERROR);
  EXPECT_TRUE(message.empty());
}
