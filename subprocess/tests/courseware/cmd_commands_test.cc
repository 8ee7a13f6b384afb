// NaBridge.cmd: each sub-command's answer, message and reports.
#include <gmock/gmock.h>
#include <unistd.h>

#include <regex>

#include "common/util/config.h"
#include "include/cef_crash_util.h"
#include "subprocess/courseware_bridge.h"
#include "subprocess/tests/courseware/courseware_test_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Report = std::pair<std::string, std::string>;

class CmdTest : public CoursewareTest {
 protected:
  // enterNaClass messages end with the renderer's process id, which here is this test process.
  std::string Pid() { return std::to_string(getpid()); }
};

TEST_F(CmdTest, EachSubCommandAnswersSendsAndReportsAsItsRowSays) {
  struct Case {
    std::string call;  // NaBridge.cmd arguments
    std::string answer;
    std::vector<std::string> messages;
    std::vector<Report> reports;
  };
  const std::string start_url = "string:" + GetStartUrl();
  // All rows run in one page, in order, so state carries over. makeCoreId answers 0 and then 1,
  // and the student id and the "cb" callback are checked after the loop. Names are matched
  // case-sensitively, and a missing or unknown name answers undefined with no side effect.
  const Case cases[] = {
      {"'crash'", "undefined:undefined", {}, {}},
      {"'crash_flash'", "undefined:undefined", {}, {}},
      {"'setStudentId', 's-1'", "undefined:undefined", {R"(msg_setStudentId ["s-1"])"}, {}},
      {"'setStudentId'", "undefined:undefined", {}, {}},
      {"'setRoomId', 'r-1'", "undefined:undefined", {}, {}},
      {"'setClassId', 42", "undefined:undefined", {}, {{"bridge_getStringFromCefValue_int", "42"}}},
      {"'setClassId'", "undefined:undefined", {}, {}},
      {"'setCallback', 'cb', function() {}",
       "undefined:undefined",
       {},
       {{"bridge_setCallback", "cb"}}},
      {"'setCallback', 'cb'", "undefined:undefined", {}, {}},
      {"'makeCoreId'", "number:0", {}, {}},
      {"'makeCoreId', 'ignored'", "number:1", {}, {}},
      {"'flash2na'", "boolean:false", {}, {}},
      {"'enterNaClass', '12abc', 7",
       "undefined:undefined",
       {"msg_enter_na_class [12,7," + Pid() + "]"},
       {}},
      {"'enterNaClass', true, null",
       "undefined:undefined",
       {"msg_enter_na_class [0,0," + Pid() + "]"},
       {}},
      {"'enterNaClass', ' -5', 3000000000",
       "undefined:undefined",
       {"msg_enter_na_class [-5,-1294967296," + Pid() + "]"},
       {}},
      {"'enterNaClass', '99999999999999', '-99999999999', 1",
       "undefined:undefined",
       {"msg_enter_na_class [2147483647,-2147483648," + Pid() + "]"},
       {}},
      {"'enterNaClass', 7.5, 'x1'",
       "undefined:undefined",
       {"msg_enter_na_class [0,0," + Pid() + "]"},
       {}},
      {"'enterNaClass', 1", "undefined:undefined", {}, {}},
      {"'homeUrl'", start_url, {}, {}},
      {"'newTab', 'https://school.example/x'",
       "undefined:undefined",
       {R"(msg_new_tab ["https://school.example/x"])"},
       {{"bridge_new_tab", "https://school.example/x"}}},
      {"'newTab'", "undefined:undefined", {}, {{"newTab_fail", "no url"}}},
      {"'newTab', 5", "undefined:undefined", {R"(msg_new_tab [""])"}, {{"bridge_new_tab", ""}}},
      // No name, a name in other letter case, an unknown name, a name that
      // is not a string.
      {"", "undefined:undefined", {}, {}},
      {"'Crash'", "undefined:undefined", {}, {}},
      {"'MakeCoreId'", "undefined:undefined", {}, {}},
      {"'nope', 1, 2", "undefined:undefined", {}, {}},
      {"5", "undefined:undefined", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Answer("NaBridge.cmd(" + c.call + ")"), c.answer);
    EXPECT_EQ(TakeMessages(), c.messages);
    EXPECT_EQ(TakeReports(), c.reports);
  }
  // The crash key keeps "s-1", because the later setStudentId call without a value did not clear
  // it.
  EXPECT_EQ(cef_crash_util::GetCrashKeyValue("studentId"), "s-1");
  EXPECT_TRUE(NamedCallbackMap::Instance().Find("cb"));
}

TEST_F(CmdTest, SetCallbackKeepsTheValueSetLastWhateverItsType) {
  // The second setCallback replaces the function under "n" even though it passes a string.
  Run("NaBridge.cmd('setCallback', 'n', function() { return 1; });"
      "NaBridge.cmd('setCallback', 'n', 'not a function')");
  CefRefPtr<CefV8Value> value = NamedCallbackMap::Instance().Find("n");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->GetStringValue().ToString(), "not a function");
  // Callback names are case-sensitive.
  EXPECT_FALSE(NamedCallbackMap::Instance().Find("N"));
}

TEST_F(CmdTest, CoreIdsCountAcrossEveryPageOfTheProcess) {
  CefRefPtr<cef_testing::FakeFrame> inner =
      browser_->AddFrame("inner", "https://school.example/inner", browser_->main_frame());
  CefRefPtr<CefV8Context> inner_context = CreateContext(inner);
  // The counter is shared across contexts: main, inner, main answer 0, 1, 2.
  EXPECT_EQ(Answer("NaBridge.cmd('makeCoreId')"), "number:0");
  EXPECT_EQ(Answer("NaBridge.cmd('makeCoreId')", inner_context), "number:1");
  EXPECT_EQ(Answer("NaBridge.cmd('makeCoreId')"), "number:2");
}

TEST_F(CmdTest, Flash2naAnswersTheLocalConfiguration) {
  // flash2na reads config.json, and only after Config::Reload does the new value show.
  WriteFile(temp_dir_ + "/config.json", R"({"url": "web", "flash2na": true})");
  Config::Reload();
  EXPECT_EQ(Answer("NaBridge.cmd('flash2na')"), "boolean:true");
}

TEST_F(CmdTest, MakeGuidAnswersANewGuidEachTime) {
  // The third group is expected in lower-case hex, all the others in upper case.
  const std::regex guid("string:[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  const std::string first = Answer("NaBridge.cmd('makeGUID')");
  const std::string second = Answer("NaBridge.cmd('makeGUID')");
  EXPECT_TRUE(std::regex_match(first, guid)) << first;
  EXPECT_TRUE(std::regex_match(second, guid)) << second;
  EXPECT_NE(first, second);
}

TEST_F(CmdTest, BadArgumentsNeverThrowIntoThePage) {
  const char* const names[] = {"crash",          "crash_flash",    "setStudentId",     "setRoomId",
                               "setClassId",     "setCallback",    "openDynamicSlide", "statusSet",
                               "retrieveStatus", "broadcastEvent", "makeCoreId",       "flash2na",
                               "enterNaClass",   "makeGUID",       "homeUrl",          "newTab",
                               "scEvent"};
  const char* const values[] = {"undefined", "null",          "{}",         "[]", "-0", "NaN",
                                "1e300",     "function() {}", "new Date()", "big"};
  AddCoursewareFrame();
  // 1 << 22 gives a 4194304-character string, the largest value passed.
  Run("var big = 'x'.repeat(1 << 22)");
  for (const char* name : names) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(name) + " " + value);
      const std::string v(value);
      const CefRefPtr<CefV8Value> result = Run("NaBridge.cmd('" + std::string(name) + "', " + v +
                                               ", " + v + ", " + v + ", " + v + "); 'after'");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->GetStringValue().ToString(), "after");
    }
  }
}

}  // namespace
