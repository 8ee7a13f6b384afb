/*
 * Tests that render start info is written into a list as exactly six values, four strings then two
 * booleans, and reads back the same. The reader takes each value that has the right type, and logs
 * a single line when the list is null or does not match that layout. The fixture captures log
 * lines so each test can check what was logged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/util/render_start_info.h"
#include "include/cef_parser.h"
#include "testing/support/debug_log_capture.h"

namespace {

class RenderStartInfoTest : public ::testing::Test {
 protected:
  static CefRefPtr<CefListValue> List(const std::string& json_array) {
    // Parses strict JSON and takes its list; every input passed here is a valid array.
    return CefParseJSON(json_array, JSON_PARSER_RFC)->GetList();
  }

  testing_support::DebugLogCapture log_;
};

TEST_F(RenderStartInfoTest, WritesSixValuesStringsThenBooleans) {
  RenderStartInfo info;
  info.version = "1.2.3.4";
  info.channel_id = "ch";
  info.config_text = "{\"version\": \"1.2.3.4\",\n \"ChannelID\": \"ch\"}";
  info.veltrax_config = "{\"a\":\"1\"}";
  info.enable_na_to_zm = true;
  info.enable_sc = false;

  // The list handed over may already hold something; it ends up holding exactly the six.
  CefRefPtr<CefListValue> list = List(R"([9, 9, 9, 9, 9, 9, 9, 9])");
  WriteRenderStartInfo(info, list);

  ASSERT_EQ(list->GetSize(), 6u);
  const cef_value_type_t types[] = {VTYPE_STRING, VTYPE_STRING, VTYPE_STRING,
                                    VTYPE_STRING, VTYPE_BOOL,   VTYPE_BOOL};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(list->GetType(i), types[i]) << "index " << i;
  EXPECT_EQ(list->GetString(0).ToString(), "1.2.3.4");
  EXPECT_EQ(list->GetString(1).ToString(), "ch");
  EXPECT_EQ(list->GetString(2).ToString(), info.config_text);
  EXPECT_EQ(list->GetString(3).ToString(), info.veltrax_config);
  EXPECT_TRUE(list->GetBool(4));
  EXPECT_FALSE(list->GetBool(5));

  // Empty values keep their types: the first renderer's start has "" and false.
  WriteRenderStartInfo(RenderStartInfo(), list);
  ASSERT_EQ(list->GetSize(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(list->GetType(i), types[i]) << "index " << i;

  // Reading the all-default list back logs nothing: six values of the right types count as
  // well-formed, even when they are empty.
  RenderStartInfo read = ReadRenderStartInfo(list);
  EXPECT_EQ(read.veltrax_config, "");
  EXPECT_FALSE(read.enable_na_to_zm);
  EXPECT_FALSE(read.enable_sc);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(RenderStartInfoTest, ReadsBackWhatWasWritten) {
  RenderStartInfo info;
  info.version = "2.0";
  info.channel_id = "\xe6\xb8\xa0\xe9\x81\x93";  // non-ASCII survives the UTF-16 strings
  info.config_text = "{}";
  info.veltrax_config = "{\"k\":\"v\"}";
  info.enable_na_to_zm = false;
  info.enable_sc = true;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  WriteRenderStartInfo(info, list);

  RenderStartInfo read = ReadRenderStartInfo(list);
  EXPECT_EQ(read.version, info.version);
  EXPECT_EQ(read.channel_id, info.channel_id);
  EXPECT_EQ(read.config_text, info.config_text);
  EXPECT_EQ(read.veltrax_config, info.veltrax_config);
  EXPECT_FALSE(read.enable_na_to_zm);
  EXPECT_TRUE(read.enable_sc);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(RenderStartInfoTest, MalformedListsReadTolerantlyAndSaySo) {
  struct Case {
    const char* list;
    const char* version;
    const char* veltrax;
    bool na_to_zm;
    bool sc;
    const char* line;
  };
  // Each row gives the input, the expected version, veltrax_config and two flags, and the single
  // log line. A value of the wrong type reads as its default while correctly typed values are
  // still taken. So [1, "ch", "{}", {"a": 1}, true, true] gives an empty version and
  // veltrax_config but both flags true. Extra values are read as well, yet the count 7 is still
  // logged.
  const Case cases[] = {
      {"[]", "", "", false, false, "zcef render start info malformed: 0 values"},
      {R"(["1.0", "ch"])", "1.0", "", false, false, "zcef render start info malformed: 2 values"},
      // Booleans sent as text or numbers are not booleans.
      {R"(["1.0", "ch", "{}", "v", "true", 1])", "1.0", "v", false, false,
       "zcef render start info malformed: 6 values"},
      {R"([1, "ch", "{}", {"a": 1}, true, true])", "", "", true, true,
       "zcef render start info malformed: 6 values"},
      {R"(["1.0", "ch", "{}", "v", true, true, "extra"])", "1.0", "v", true, true,
       "zcef render start info malformed: 7 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Cleared for each case, so each case expects exactly its own one line.
    log_.Clear();
    RenderStartInfo read = ReadRenderStartInfo(List(c.list));
    EXPECT_EQ(read.version, c.version);
    EXPECT_EQ(read.veltrax_config, c.veltrax);
    EXPECT_EQ(read.enable_na_to_zm, c.na_to_zm);
    EXPECT_EQ(read.enable_sc, c.sc);
    EXPECT_EQ(log_.Lines(), std::vector<std::string>{c.line});
  }

  log_.Clear();
  // A null list reads as defaults and logs a separate "missing" line instead of a count.
  RenderStartInfo missing = ReadRenderStartInfo(nullptr);
  EXPECT_EQ(missing.version, "");
  EXPECT_FALSE(missing.enable_sc);
  EXPECT_EQ(log_.Lines(), std::vector<std::string>{"zcef render start info missing"});
}

}  // namespace
