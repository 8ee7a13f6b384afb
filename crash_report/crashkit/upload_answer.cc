/*
 * Sorts an HTTP status into an UploadAnswer class, then maps that class to a ReportResult under
 * two policies, one for the crash report server and one for the dump uploader.
 */
#include "crash_report/crashkit/upload_answer.h"

namespace crashkit {

UploadAnswer ClassifyUploadAnswer(int http_status) {
  if (http_status == 0) return UploadAnswer::kNone;
  if (http_status == 200) return UploadAnswer::kOk;
  // Specific codes are matched before the hundreds class, so 429 gives kPutOff rather than
  // kOtherClientError.
  switch (http_status) {
    case 400:  // Bad Request
    case 413:  // Content Too Large
    case 415:  // Unsupported Media Type
    case 422:  // Unprocessable Content
      return UploadAnswer::kRefused;
    case 408:  // Request Timeout
    case 429:  // Too Many Requests
      return UploadAnswer::kPutOff;
  }
  // Integer division picks the class: 503 / 100 = 5 gives kServerError, while 1xx, 600 and above,
  // and negative codes fall through to kUnexpected.
  switch (http_status / 100) {
    case 2:
      return UploadAnswer::kOtherSuccess;
    case 3:
      return UploadAnswer::kRedirect;
    case 4:
      return UploadAnswer::kOtherClientError;
    case 5:
      return UploadAnswer::kServerError;
  }
  return UploadAnswer::kUnexpected;
}

// Every 4xx class rejects the report; any other non-200 answer, including other 2xx codes and
// redirects, counts as failed.
ReportResult CrashReportServerPolicy(UploadAnswer answer) {
  switch (answer) {
    case UploadAnswer::kOk:
      return RESULT_SUCCEEDED;
    case UploadAnswer::kRefused:
    case UploadAnswer::kPutOff:
    case UploadAnswer::kOtherClientError:
      return RESULT_REJECTED;
    default:
      return RESULT_FAILED;
  }
}

// Here any 2xx succeeds and a 5xx is reported apart as a collector failure; 4xx answers other than
// kRefused count only as failed.
ReportResult DumpUploaderPolicy(UploadAnswer answer) {
  switch (answer) {
    case UploadAnswer::kOk:
    case UploadAnswer::kOtherSuccess:
      return RESULT_SUCCEEDED;
    case UploadAnswer::kRefused:
      return RESULT_REJECTED;
    case UploadAnswer::kServerError:
      return RESULT_COLLECTOR_FAILED;
    default:
      return RESULT_FAILED;
  }
}

}  // namespace crashkit
