/*
 * Checks two decisions from the class-event headers. ShouldInterceptClassEvents picks which page
 * requests are diverted, and ReadClassEventAnswer turns one HTTP answer into an optional class
 * start. Each table row pairs an input with its expected outcome and is labelled by its URL or
 * name, so a changed rule shows up as the one failing row.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/browser/class_event_gate.h"
#include "common/browser/class_start.h"

namespace {

constexpr char kHost[] = "learn.school.test";

// Holds every other gate argument at a passing value (true, RT_XHR, "home", kHost), so each case
// below tests the URL rule alone.
bool IsClassEventUrl(const std::string& url) {
  return ShouldInterceptClassEvents(true, RT_XHR, "home", kHost, url);
}

TEST(ClassEventGateTest, OnlyWholeClassEventUrlsOfTheHostPass) {
  struct Case {
    std::string url;
    bool match;
  };
  const Case cases[] = {
      {"https://learn.school.test/rest/gossip/class/123/user/45/events", true},
      {"https://learn.school.test/rest/gossip/class/1/user/2/events?since=9&x=y", true},
      {"https://learn.school.test/rest/gossip/class/1/user/2/eventsXYZ", true},
      {"xhttps://learn.school.test/rest/gossip/class/1/user/2/events", false},
      {"http://learn.school.test/rest/gossip/class/1/user/2/events", false},
      {"https://learnXschool.test/rest/gossip/class/1/user/2/events", false},  // dots are dots
      {"https://learn.school.test.evil/rest/gossip/class/1/user/2/events", false},
      {"https://learn.school.test/rest/gossip/class//user/2/events", false},
      {"https://learn.school.test/rest/gossip/class/a1/user/2/events", false},
      {"https://learn.school.test/rest/gossip/class/1/user/2/event", false},
      {"https://learn.school.test/rest/gossip/class/1/user/2/events\nmore", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsClassEventUrl(c.url), c.match) << c.url;
}

// Each false line changes one argument of the passing call: the first bool, the resource type
// (sub-resource and main frame are both refused), or the page name. The page name must equal
// "home" exactly, case included.
TEST(ClassEventGateTest, EveryConditionIsNeeded) {
  const std::string url = "https://learn.school.test/rest/gossip/class/9/user/8/events";
  EXPECT_TRUE(ShouldInterceptClassEvents(true, RT_XHR, "home", kHost, url));
  EXPECT_FALSE(ShouldInterceptClassEvents(false, RT_XHR, "home", kHost, url));
  EXPECT_FALSE(ShouldInterceptClassEvents(true, RT_SUB_RESOURCE, "home", kHost, url));
  EXPECT_FALSE(ShouldInterceptClassEvents(true, RT_MAIN_FRAME, "home", kHost, url));
  EXPECT_FALSE(ShouldInterceptClassEvents(true, RT_XHR, "user", kHost, url));
  EXPECT_FALSE(ShouldInterceptClassEvents(true, RT_XHR, "Home", kHost, url));
  EXPECT_FALSE(ShouldInterceptClassEvents(true, RT_XHR, "", kHost, url));
}

TEST(ClassEventGateTest, LongUrlsAreDecidedWithoutRecursion) {
  const std::string prefix = "https://learn.school.test/rest/gossip/class/1/user/2/events";
  // 8 << 20 is 8,388,608 characters. The first URL has that many characters after a complete
  // match. The second has a digit run that never reaches "/user". Both calls must return an
  // answer.
  EXPECT_TRUE(IsClassEventUrl(prefix + std::string(8 << 20, 'q')));
  EXPECT_FALSE(
      IsClassEventUrl("https://learn.school.test/rest/gossip/class/" + std::string(8 << 20, '1')));
}

TEST(ClassStartTest, AnswerTable) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool object;
    bool start;
    std::string class_id;
    int code;
  };
  // Only status 200 gives a start. A missing code counts as 0. A code of 3, or a null, text or
  // fractional code, gives no start. A classId that is not a string leaves class_id empty. The
  // "supplier 0" body ends in a trailing comma and still parses.
  const Case cases[] = {
      {"supplier 8", 200, R"({"classSupplierCode": 8, "classId": "123"})", true, true, "123", 8},
      {"supplier 0", 200, R"({"classSupplierCode": 0, "classId": "7",})", true, true, "7", 0},
      {"supplier 9, no id", 200, R"({"classSupplierCode": 9})", true, true, "", 9},
      {"id not a string", 200, R"({"classSupplierCode": 9, "classId": 5})", true, true, "", 9},
      {"supplier 3", 200, R"({"classSupplierCode": 3, "classId": "1"})", true, false, "", 0},
      {"no code", 200, R"({"classId": "1"})", true, true, "1", 0},
      {"no code, no id", 200, R"({"events": []})", true, true, "", 0},
      {"code null", 200, R"({"classSupplierCode": null})", true, false, "", 0},
      {"code as text", 200, R"({"classSupplierCode": "8"})", true, false, "", 0},
      {"code as fraction", 200, R"({"classSupplierCode": 8.5})", true, false, "", 0},
      {"401 error object", 401, R"({"message": "unauthorized"})", true, false, "", 0},
      {"500 with a code", 500, R"({"classSupplierCode": 8})", true, false, "", 0},
      {"array", 200, R"([{"classSupplierCode": 8}])", false, false, "", 0},
      {"html", 200, "<html>busy</html>", false, false, "", 0},
      {"empty", 0, "", false, false, "", 0},
      {"too large", 200,
       R"({"classSupplierCode": 8, "pad": ")" + std::string(kMaxClassEventBodySize, 'x') + "\"}",
       false, false, "", 0},
  };
  // json_object is false only for the array, HTML, empty and over-size rows. The over-size body is
  // kMaxClassEventBodySize padding plus its wrapping text, so it is past the limit though
  // otherwise valid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassEventAnswer a = ReadClassEventAnswer(c.status, c.body);
    EXPECT_EQ(a.json_object, c.object);
    // ASSERT ends the row on a mismatch before start is dereferenced below.
    ASSERT_EQ(a.start.has_value(), c.start);
    if (c.start) {
      EXPECT_EQ(a.start->class_id, c.class_id);
      EXPECT_EQ(a.start->supplier_code, c.code);
    }
  }
}

}  // namespace
