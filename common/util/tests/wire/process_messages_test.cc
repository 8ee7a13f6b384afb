/*
 * Checks the messages passed between processes. Each Create function must give a fixed message
 * name and argument list. Each Read function must tolerate short, mistyped or missing lists. The
 * cases also pin IsInstallResult to accepting strict JSON whose top-level object has an integer
 * success of 1, and require DownloadPercentage not to overflow for large packages. Expected
 * argument lists are written as JSON and compared with CefListValue::IsEqual.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/util/process_messages.h"
#include "include/cef_parser.h"

namespace {

// The arguments a message should carry, written as a JSON array: integers,
// texts, booleans and (for the cookie answer) an object of texts.
CefRefPtr<CefListValue> Args(const std::string& json_array) {
  // Parses strict RFC JSON; anything but a list gives null, which the caller asserts against, so a
  // typo in an expected layout fails loudly.
  CefRefPtr<CefValue> value = CefParseJSON(json_array, JSON_PARSER_RFC);
  return value && value->GetType() == VTYPE_LIST ? value->GetList() : nullptr;
}

std::string Describe(CefRefPtr<CefListValue> args) {
  CefRefPtr<CefValue> value = CefValue::Create();
  // A copy goes into the new value so the message's own list is left alone; the JSON text is used
  // only in failure output.
  value->SetList(args->Copy());
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

// One row: a label for the trace, the built message, and the expected name and arguments as JSON.
struct Layout {
  const char* what;
  CefRefPtr<CefProcessMessage> message;
  const char* name;
  const char* args;
};

TEST(ProcessMessages, EveryMessageHasItsWireLayout) {
  // 62914560 bytes; half of that, 31457280, times 100 is 3145728000, which is above INT_MAX
  // (2147483647).
  constexpr int kBigTotal = 60 * 1024 * 1024;  // now * 100 exceeds 32 bits
  // A set-cookie request carries the expiry as a fourth value only when one is given, even when it
  // is 0. Progress replies reorder their arguments: (8, 0, 200, 50, 7) goes out as id 8, 0,
  // percentage 50*100/200 = 25, then 7, total 200 and received 50. Cookie answers compare as
  // dictionaries, so the key order written here does not matter.
  const Layout layouts[] = {
      {"set cookie, no expiry", CreateSetCookieRequest(4, "userToken", "t\xc3\xa9", std::nullopt),
       "msg_set_cookie", R"([4, "userToken", "t\u00e9"])"},
      {"set cookie, expiry 0", CreateSetCookieRequest(5, "a", "b", 0), "msg_set_cookie",
       R"([5, "a", "b", 0])"},
      {"get cookie", CreateGetCookieRequest(6), "msg_get_cookie", "[6]"},
      {"clear cookie", CreateClearCookieRequest(7), "msg_clear_cookie", "[7]"},
      {"update check", CreateUpdateCheckRequest(0), "msg_update_check", "[0]"},
      {"download with URL", CreateUpdateDownloadRequest(8, std::string("https://p/x.exe")),
       "msg_update_download", R"([8, "https://p/x.exe"])"},
      {"download without URL", CreateUpdateDownloadRequest(9, std::nullopt), "msg_update_download",
       "[9]"},
      {"install", CreateUpdateInstallRequest(10), "msg_update_install", "[10]"},
      {"exit", CreateUpdateExitRequest(11), "msg_update_exit", "[11]"},
      {"enter class", CreateOnEnterClassMessage("c-1"), "msg_on_enter_class", R"(["c-1"])"},
      {"win size", CreateSetWinSizeMessage(800, -1), "msg_set_win_size", "[800, -1]"},
      {"log", CreateLogToFileMessage("line"), "msg_log_to_file", R"(["line"])"},
      {"page change", CreateOnPageChangeMessage("home"), "msg_on_page_change", R"(["home"])"},
      {"student id", CreateSetStudentIdMessage("s9"), "msg_setStudentId", R"(["s9"])"},
      {"new tab", CreateNewTabMessage("https://n/"), "msg_new_tab", R"(["https://n/"])"},
      {"enter na class", CreateEnterNaClassMessage(1, 2, 4242), "msg_enter_na_class",
       "[1, 2, 4242]"},
      {"set cookie answer", CreateSetCookieReply(4), "msg_set_cookie", "[4]"},
      {"get cookie answer", CreateGetCookieReply(6, {{"b", "2"}, {"a", "1"}}), "msg_get_cookie",
       R"([6, {"a": "1", "b": "2"}])"},
      {"get cookie answer, none", CreateGetCookieReply(6, {}), "msg_get_cookie", "[6, {}]"},
      {"update available", CreateUpdateAvailableReply(0, R"({"x":1})"), "msg_update_available",
       R"([0, "{\"x\":1}"])"},
      {"progress", CreateUpdateDownloadProgressReply(8, 0, 200, 50, 7),
       "msg_update_download_progress", "[8, 0, 25, 7, 200, 50]"},
      {"progress, large package",
       CreateUpdateDownloadProgressReply(8, 1, kBigTotal, kBigTotal / 2, 3),
       "msg_update_download_progress", "[8, 1, 50, 3, 62914560, 31457280]"},
      {"progress, total unknown", CreateUpdateDownloadProgressReply(8, 0, 0, 1234, 0),
       "msg_update_download_progress", "[8, 0, 0, 0, 0, 1234]"},
      {"download result", CreateUpdateDownloadResultReply(8, R"({"success": 0})"),
       "msg_update_download_result", R"([8, "{\"success\": 0}"])"},
      {"popup", CreatePopUpUrlMessage("https://p/"), "msg_popUpUrl", R"(["https://p/"])"},
      {"error page", CreateShowErrPageMessage("https://e/"), "msg_showErrPage",
       R"(["https://e/"])"},
      {"open class", CreateOpenClassMessage("c-2", 9), "msg_openClass", R"(["c-2", 9])"},
      {"cloud config", CreateSetCloudConfigMessage(true, R"({"k":"v"})", false),
       "msg_set_cloud_config", R"([true, "{\"k\":\"v\"}", false])"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    // ASSERT ends the test here, since the checks below dereference the message.
    ASSERT_TRUE(layout.message);
    EXPECT_EQ(layout.message->GetName().ToString(), layout.name);
    CefRefPtr<CefListValue> expected = Args(layout.args);
    ASSERT_TRUE(expected) << layout.args;
    CefRefPtr<CefListValue> actual = layout.message->GetArgumentList();
    EXPECT_TRUE(actual->IsEqual(expected))
        << "got " << Describe(actual) << ", want " << Describe(expected);
  }
}

TEST(ProcessMessages, SetCookieExpiryIsPresentOnlyWithAFourthValue) {
  // Values are read by position: id, name, value, then the expiry if a fourth value exists.
  SetCookieRequest without = ReadSetCookieRequest(Args(R"([3, "n", "v"])"));
  EXPECT_EQ(without.request_id, 3);
  EXPECT_EQ(without.name, "n");
  EXPECT_EQ(without.value, "v");
  EXPECT_FALSE(without.expiry.has_value());

  SetCookieRequest with_zero = ReadSetCookieRequest(Args(R"([3, "n", "v", 0])"));
  ASSERT_TRUE(with_zero.expiry.has_value());
  EXPECT_EQ(*with_zero.expiry, 0);

  // A fourth value of another type is still a fourth value; it reads as 0.
  SetCookieRequest mistyped = ReadSetCookieRequest(Args(R"([true, 5, null, "soon"])"));
  EXPECT_EQ(mistyped.request_id, 0);
  EXPECT_EQ(mistyped.name, "");
  EXPECT_EQ(mistyped.value, "");
  ASSERT_TRUE(mistyped.expiry.has_value());
  EXPECT_EQ(*mistyped.expiry, 0);

  // A null list reads as all defaults, with no expiry.
  SetCookieRequest none = ReadSetCookieRequest(nullptr);
  EXPECT_EQ(none.request_id, 0);
  EXPECT_FALSE(none.expiry.has_value());
}

TEST(ProcessMessages, DownloadRequestIsReadOnlyWithTwoValues) {
  struct Case {
    const char* args;
    int id;
    const char* url;
  };
  // A request is read only when the list holds at least two values. Then an id that is not an
  // integer reads as 0, a URL that is not text reads as empty, and values after the second are
  // ignored.
  for (const Case& c :
       {Case{R"([5, "https://p/x"])", 5, "https://p/x"},
        Case{"[5]", 0, ""},  // the id alone is not read
        Case{"[]", 0, ""}, Case{R"([5, 17])", 5, ""}, Case{R"(["5", "u", "extra"])", 0, "u"}}) {
    SCOPED_TRACE(c.args);
    UpdateDownloadRequest request = ReadUpdateDownloadRequest(Args(c.args));
    EXPECT_EQ(request.request_id, c.id);
    EXPECT_EQ(request.package_url, c.url);
  }
  EXPECT_EQ(ReadUpdateDownloadRequest(nullptr).package_url, "");
}

TEST(ProcessMessages, CookieAnswerListsCookiesInKeyOrder) {
  using Cookies = std::vector<std::pair<std::string, std::string>>;
  // Keys come back sorted by byte value, so uppercase "Authorization" comes before "lang" and
  // "userToken".
  EXPECT_EQ(ReadGetCookieReply(CreateGetCookieReply(
                                   1, {{"userToken", "t"}, {"Authorization", "a"}, {"lang", "zh"}})
                                   ->GetArgumentList()),
            (Cookies{{"Authorization", "a"}, {"lang", "zh"}, {"userToken", "t"}}));
  // A value of another type reads as the empty text.
  EXPECT_EQ(ReadGetCookieReply(Args(R"([1, {"n": 3, "m": "x"}])")),
            (Cookies{{"m", "x"}, {"n", ""}}));
  // A second value that is not a dictionary, a missing second value and a null list all give no
  // cookies.
  EXPECT_TRUE(ReadGetCookieReply(Args(R"([1, "not a dictionary"])")).empty());
  EXPECT_TRUE(ReadGetCookieReply(Args("[1]")).empty());
  EXPECT_TRUE(ReadGetCookieReply(nullptr).empty());
}

TEST(ProcessMessages, InstallOnlyForAnIntegerSuccessOfOne) {
  struct Case {
    std::string text;
    bool install;
  };
  // When a key is repeated, only its last value counts. 1.0 and 1e0 are not integers. 4294967297
  // is 2^32 + 1, which would become 1 if cut to 32 bits. Nesting 100000 or 5000 levels deep
  // rejects the whole text, even with success 1 at the top level. Invalid UTF-8 in another string
  // does not stop acceptance.
  const Case cases[] = {
      {R"({"success": 1})", true},
      {R"(  {"version": "2.0", "success" : 1, "path": "x"}  )", true},
      {R"({"success": 1, "success": 0})", false},  // the last of a repeated key counts
      {R"({"success": 0})", false},
      {R"({"success": 2})", false},
      {R"({"success": -1})", false},
      {R"({"success": 1.0})", false},
      {R"({"success": 1e0})", false},
      {R"({"success": 4294967297})", false},  // must not wrap to 1
      {R"({"success": true})", false},
      {R"({"success": "1"})", false},
      {R"({"success": null})", false},
      {R"({"success": [1]})", false},
      {R"({"result": {"success": 1}})", false},
      {"{}", false},
      {R"([{"success": 1}])", false},
      {"1", false},
      {"", false},
      {"success", false},
      {R"({"success": 1,})", false},  // strict JSON: no trailing comma
      {R"({"success": 1} trailing)", false},
      {R"({"success": 1)", false},  // broken off
      {std::string(100000, '[') + std::string(100000, ']'), false},
      {R"({"a":)" + std::string(5000, '{') + std::string(5000, '}') + R"(, "success": 1})", false},
      {"{\"success\": 1, \"bad\": \"\xff\xfe\"}", true},
  };
  for (const Case& c : cases) {
    // Only the first 60 characters go into the trace, since some inputs are 200000 characters
    // long.
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(IsInstallResult(c.text), c.install);
  }
}

TEST(ProcessMessages, PercentageIsComputedWithoutOverflow) {
  struct Case {
    int now;
    int total;
    int percentage;
  };
  // Expected values are now * 100 / total rounded down, and 0 for a zero total: 2 of 3 gives 66, 1
  // of 300 gives 0. For 22 MiB of 44 MiB, now * 100 is 2306867200, past INT_MAX, yet the answer is
  // 50. A result beyond the int range is clamped, so INT_MAX of 1 gives INT_MAX.
  for (const Case& c : {Case{0, 0, 0}, Case{1234, 0, 0}, Case{0, 100, 0}, Case{1, 300, 0},
                        Case{1, 3, 33}, Case{2, 3, 66}, Case{50, 100, 50}, Case{100, 100, 100},
                        // Packages above 21 MB: now * 100 no longer fits 32 bits.
                        Case{22 * 1024 * 1024, 44 * 1024 * 1024, 50},
                        Case{INT_MAX - 1, INT_MAX, 99}, Case{INT_MAX, INT_MAX, 100},
                        // Amounts no updater reports stay within the int range.
                        Case{INT_MAX, 1, INT_MAX}, Case{INT_MIN, 1, INT_MIN}}) {
    SCOPED_TRACE(testing::Message() << c.now << " of " << c.total);
    EXPECT_EQ(DownloadPercentage(c.now, c.total), c.percentage);
  }
}

}  // namespace
