/*
 * Checks, for each HTTP status in a table, the class ClassifyUploadAnswer gives it and the result
 * that each of CrashReportServerPolicy and DumpUploaderPolicy derives from that class. The table
 * covers the edges of each range (201 and 299, 100 and 199, 599 and 600) and a negative value, so
 * moving a range boundary fails here. The two policies differ: other 2xx codes succeed only for
 * the uploader, 408, 429 and other 4xx are rejected by the server policy but only failed by the
 * uploader, and 5xx become a collector failure only for the uploader.
 */
#include "crash_report/crashkit/upload_answer.h"

#include <gtest/gtest.h>

namespace crashkit {
namespace {

TEST(UploadAnswerTest, EachStatusHasOneClassThatEachPolicyReads) {
  using A = UploadAnswer;
  struct Case {
    int status;  // 0: no answer
    UploadAnswer answer;
    ReportResult server;
    ReportResult uploader;
  } cases[] = {
      {0, A::kNone, RESULT_FAILED, RESULT_FAILED},
      {200, A::kOk, RESULT_SUCCEEDED, RESULT_SUCCEEDED},
      {201, A::kOtherSuccess, RESULT_FAILED, RESULT_SUCCEEDED},
      {204, A::kOtherSuccess, RESULT_FAILED, RESULT_SUCCEEDED},
      {299, A::kOtherSuccess, RESULT_FAILED, RESULT_SUCCEEDED},
      {301, A::kRedirect, RESULT_FAILED, RESULT_FAILED},
      {302, A::kRedirect, RESULT_FAILED, RESULT_FAILED},
      {307, A::kRedirect, RESULT_FAILED, RESULT_FAILED},
      {400, A::kRefused, RESULT_REJECTED, RESULT_REJECTED},
      {413, A::kRefused, RESULT_REJECTED, RESULT_REJECTED},
      {415, A::kRefused, RESULT_REJECTED, RESULT_REJECTED},
      {422, A::kRefused, RESULT_REJECTED, RESULT_REJECTED},
      {408, A::kPutOff, RESULT_REJECTED, RESULT_FAILED},
      {429, A::kPutOff, RESULT_REJECTED, RESULT_FAILED},
      {401, A::kOtherClientError, RESULT_REJECTED, RESULT_FAILED},
      {403, A::kOtherClientError, RESULT_REJECTED, RESULT_FAILED},
      {404, A::kOtherClientError, RESULT_REJECTED, RESULT_FAILED},
      {407, A::kOtherClientError, RESULT_REJECTED, RESULT_FAILED},
      {499, A::kOtherClientError, RESULT_REJECTED, RESULT_FAILED},
      {500, A::kServerError, RESULT_FAILED, RESULT_COLLECTOR_FAILED},
      {502, A::kServerError, RESULT_FAILED, RESULT_COLLECTOR_FAILED},
      {503, A::kServerError, RESULT_FAILED, RESULT_COLLECTOR_FAILED},
      {599, A::kServerError, RESULT_FAILED, RESULT_COLLECTOR_FAILED},
      {100, A::kUnexpected, RESULT_FAILED, RESULT_FAILED},
      {199, A::kUnexpected, RESULT_FAILED, RESULT_FAILED},
      {600, A::kUnexpected, RESULT_FAILED, RESULT_FAILED},
      {-1, A::kUnexpected, RESULT_FAILED, RESULT_FAILED},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags each failure with its status, since all rows share one loop body.
    SCOPED_TRACE(c.status);
    // The class is computed once and fed to both policies, so the policies are checked on the
    // class rather than on the raw status.
    const UploadAnswer answer = ClassifyUploadAnswer(c.status);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(CrashReportServerPolicy(answer), c.server);
    EXPECT_EQ(DumpUploaderPolicy(answer), c.uploader);
  }
}

}  // namespace
}  // namespace crashkit
