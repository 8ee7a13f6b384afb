#ifndef CRASH_REPORT_CRASHKIT_UPLOAD_ANSWER_H_
#define CRASH_REPORT_CRASHKIT_UPLOAD_ANSWER_H_

namespace crashkit {

// What became of one report a sender was asked to send.
enum ReportResult {
  RESULT_FAILED = 0,  // no answer, or one that says nothing of the report: try again later
  RESULT_REJECTED,  // the collector will never take the report: give it up
  RESULT_SUCCEEDED,  // the collector took the report
  RESULT_THROTTLED,  // the day's limit was reached; nothing was sent
  RESULT_UNCOUNTED,  // the checkpoint file could not take the report; nothing was sent
  // The collector failed on this very report (5xx): try again later, but the
  // failure counts against the report.
  RESULT_COLLECTOR_FAILED,
};

// One upload's answer, classified by its HTTP status.
enum class UploadAnswer {
  kNone,  // no answer: no connection, a timeout, a cut transfer, a cancel
  kOk,  // 200
  kOtherSuccess,  // any other 2xx
  kRedirect,  // 3xx; redirects are not followed
  kRefused,  // 400, 413, 415, 422: the collector cannot take this report as it is
  kPutOff,  // 408, 429: the collector asks to be tried again later
  kOtherClientError,  // any other 4xx (401, 403, 404, 407...): often a proxy's, not of the report
  kServerError,  // 5xx
  kUnexpected,  // 1xx, or no HTTP status at all
};

// `http_status` as HttpUpload reports it: 0 when the transfer did not end
// with a whole answer.
UploadAnswer ClassifyUploadAnswer(int http_status);

// What a sender makes of an answer. A policy answers RESULT_SUCCEEDED,
// RESULT_REJECTED, RESULT_FAILED or RESULT_COLLECTOR_FAILED, never another.
using AnswerPolicy = ReportResult (*)(UploadAnswer answer);

// The crash-report server's: 200 takes the report, any 4xx gives it up at
// once, anything else is tried again later.
ReportResult CrashReportServerPolicy(UploadAnswer answer);

// The browser's dump uploader's: any 2xx takes the report; only a refusal of
// the report itself gives it up; a server error is tried again later and
// counts against the report; anything else (no answer, a redirect, 408, 429,
// 401/403/404/407) is tried again later without counting, since it says
// nothing of the report.
ReportResult DumpUploaderPolicy(UploadAnswer answer);

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_UPLOAD_ANSWER_H_
