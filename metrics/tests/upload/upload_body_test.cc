#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/log_reference.h"
#include "metrics/tests/support/recording_log.h"
#include "metrics/upload/upload_body.h"

namespace qoe {
namespace {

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
  const Case cases[] = {
      {"{\"offsets\":[]}", true, {}},
      {"{\"offsets\":[1,2],\"error_code\":1}", true, {}},
      {"{\"error_code\":\"500\"}", true, {}},
      {"123", true, {}},
      {"{\"offsets\":5}", true, {}},
      {"", false, {"error T: 请求json数据为: B", "error T: 服务器返回值json解析失败: "}},
      {"<html>", false, {"error T: 请求json数据为: B", "error T: 服务器返回值json解析失败: <html>"}},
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

// A million levels would overflow the stack of a recursive reader.
TEST(UploadAnswerTest, DeeplyNestedAnswerIsReadWithoutExhaustingTheStack) {
  const size_t depth = 1000000;
  EXPECT_TRUE(checkUploadAnswer(std::string(depth, '[') + std::string(depth, ']'), "B", "T"));
  EXPECT_FALSE(checkUploadAnswer(std::string(depth, '{'), "B", "T"));
}

TEST(UploadAnswerTest, WithoutALogNothingIsReported) {
  auto log = std::make_shared<metrion_testing::RecordingLog>();
  setLogReference(log);
  log.reset();  // the host's object is gone
  EXPECT_FALSE(checkUploadAnswer("", "B", "T"));
  setLogReference({});
}

}  // namespace
}  // namespace qoe
