/*
 * Tests the JSON text sent to the collector and the rules checkUploadAnswer applies to the
 * collector's answer. This includes the two error lines a rejected answer leaves in the host log.
 * Tests that watch the log install a RecordingLog with setLogReference and remove it with an empty
 * reference at their end.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/log_reference.h"
#include "metrics/tests/support/recording_log.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/service_answer.h"
#include "metrics/upload/upload_body.h"

namespace qoe {
namespace {

// Keys come out sorted ("add" < "addt" < "aep"). Quote, backslash and newline are escaped, and
// UTF-8 bytes pass through as they are.
TEST(UploadBodyTest, RecordsInKeyOrderWithEscapedTexts) {
  RecordList records(2);
  records[0]["aep"] = "x";
  records[0]["addt"] = "2";
  records[0]["add"] = "say \"hi\"\\\n";
  records[1]["room"] = "r\xe4\xb8\xad";
  EXPECT_EQ(buildUploadBody(records),
            "{\"records\":[{\"value\":{\"add\":\"say \\\"hi\\\"\\\\\\n\",\"addt\":\"2\","
            "\"aep\":\"x\"}},{\"value\":{\"room\":\"r\xe4\xb8\xad\"}}]}");
  EXPECT_EQ(buildUploadBody(RecordList()), "{\"records\":[]}");
}

TEST(UploadAnswerTest, CollectorAnswerRules) {
  struct Case {
    const char* answer;
    bool accepted;
    std::vector<std::string> log;
  };
  // An answer is rejected when it does not parse, or when its top object has an integer error_code
  // and no offsets array. Each rejection first logs the request body B; the second line names the
  // code and a string message, or an empty message when it is not a string.
  const Case cases[] = {
      {"{\"offsets\":[]}", true, {}},
      {"{\"offsets\":[1,2],\"error_code\":1}", true, {}},
      {"{\"error_code\":\"500\"}", true, {}},
      {"123", true, {}},
      {"{\"offsets\":5}", true, {}},
      {"", false, {"error T: 请求json数据为: B", "error T: 服务器返回值json解析失败: "}},
      {"<html>",
       false,
       {"error T: 请求json数据为: B", "error T: 服务器返回值json解析失败: <html>"}},
      {"{\"error_code\":500,\"message\":\"busy\"}",
       false,
       {"error T: 请求json数据为: B", "error T: 服务器返回值json报错: code: 500, msg: busy"}},
      {"{\"error_code\":-1,\"message\":7}",
       false,
       {"error T: 请求json数据为: B", "error T: 服务器返回值json报错: code: -1, msg: "}},
  };
  auto log = std::make_shared<metrion_testing::RecordingLog>();
  setLogReference(log);
  for (const Case& c : cases) {
    log->clear();
    EXPECT_EQ(checkUploadAnswer(c.answer, "B", "T"), c.accepted) << c.answer;
    EXPECT_EQ(log->lines(), c.log) << c.answer;
  }
  setLogReference({});
}

// Nesting is read up to the bound, iteratively; one level more is malformed,
// and so is a deep answer that never closes.
TEST(UploadAnswerTest, NestingBeyondTheBoundIsMalformed) {
  const size_t limit = kMaxAnswerDepth;
  EXPECT_TRUE(checkUploadAnswer(std::string(limit, '[') + std::string(limit, ']'), "B", "T"));
  EXPECT_FALSE(
      checkUploadAnswer(std::string(limit + 1, '[') + std::string(limit + 1, ']'), "B", "T"));
  // An error code beside a deep member still counts: the member is read to its end.
  std::string deep;
  // With a limit of 3 this builds {"x":{"a":{"a":1}},"error_code":1}, exactly limit levels deep,
  // so the error code after the deep member is still read.
  for (size_t i = 1; i < limit; ++i) deep += "{\"a\":";
  deep += "1" + std::string(limit - 1, '}');
  EXPECT_FALSE(checkUploadAnswer("{\"x\":" + deep + ",\"error_code\":1}", "B", "T"));
  EXPECT_FALSE(checkUploadAnswer(std::string(kMaxAnswerBytes, '['), "B", "T"));
}

// Only the top object's own members count, the first of two with one name.
TEST(UploadAnswerTest, MembersAreTheTopObjectsFirstOnes) {
  // A 32-bit integer error_code counts only when no offsets array sits beside it. The values
  // 3000000000 and 1.0 do not count, and neither does a second error_code after a string one.
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {
      {"{\"x\":{\"error_code\":1},\"y\":[{\"error_code\":2}]}", true},
      {"{\"x\":{\"offsets\":[]},\"error_code\":1}", false},
      {"{\"error_code\":\"1\",\"error_code\":1}", true},
      {"{\"error_code\":1,\"offsets\":[],\"offsets\":[]}", true},
      {"{\"offsets\":{},\"error_code\":1}", false},
      {"{\"error_code\":3000000000}", true},  // not a 32-bit integer
      {"{\"error_code\":1.0}", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkUploadAnswer(c.answer, "B", "T"), c.accepted) << c.answer;
}

// A bad answer's log line quotes only its start, never half a character.
TEST(UploadAnswerTest, TheLogQuotesTheStartOfABadAnswer) {
  const std::string prefix = "error T: 服务器返回值json解析失败: ";
  const std::string han = "\xe4\xb8\xad";
  // A 3-byte character that would end past kQuotedAnswerBytes is dropped whole. Starting at
  // kQuotedAnswerBytes - 1 it is dropped; starting at kQuotedAnswerBytes - 3 it ends exactly at
  // the limit and stays.
  const struct {
    std::string answer;
    std::string quoted;
  } cases[] = {
      {std::string(kQuotedAnswerBytes, '<'), std::string(kQuotedAnswerBytes, '<')},
      {std::string(kMaxAnswerBytes, '<'), std::string(kQuotedAnswerBytes, '<')},
      {std::string(kQuotedAnswerBytes - 1, '<') + han + "<",
       std::string(kQuotedAnswerBytes - 1, '<')},
      {std::string(kQuotedAnswerBytes - 3, '<') + han + "<",
       std::string(kQuotedAnswerBytes - 3, '<') + han},
  };
  auto log = std::make_shared<metrion_testing::RecordingLog>();
  setLogReference(log);
  for (const auto& c : cases) {
    log->clear();
    EXPECT_FALSE(checkUploadAnswer(c.answer, "B", "T"));
    ASSERT_EQ(log->lines().size(), 2u);
    EXPECT_EQ(log->lines()[1], prefix + c.quoted) << c.answer.size();
  }
  setLogReference({});
}

TEST(UploadAnswerTest, WithoutALogNothingIsReported) {
  auto log = std::make_shared<metrion_testing::RecordingLog>();
  setLogReference(log);
  // Rejecting the answer must still return false once the installed log object has been let go
  // here.
  log.reset();  // the host's object is gone
  EXPECT_FALSE(checkUploadAnswer("", "B", "T"));
  setLogReference({});
}

}  // namespace
}  // namespace qoe
