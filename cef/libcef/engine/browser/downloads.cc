/*
 * Keeps pages from saving files. RefuseDownloadResponse ignores a response policy decision when
 * the engine cannot show the MIME type or when Content-Disposition marks an attachment.
 * CancelEveryDownload connects OnDownloadStarted to the context's "download-started" signal,
 * inside a signal scope, so a download that starts anyway is logged and cancelled.
 */
#include "libcef/engine/browser/downloads.h"

#include <string>

#include "include/base/cef_logging.h"
#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

// The engine's own test: the disposition type, before any parameter, is
// "attachment" in any case.
bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* value =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (!value) return false;
  // The type ends at the first ';'. For "Attachment ; filename=a.txt" this gives "Attachment ",
  // which is trimmed of spaces and compared without case, so the answer is true.
  std::string type(value, strcspn(value, ";"));
  gchar* stripped = g_strstrip(g_strdup(type.c_str()));
  const bool attachment = g_ascii_strcasecmp(stripped, "attachment") == 0;
  g_free(stripped);
  return attachment;
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  LOG(WARNING) << "download cancelled: " << (uri ? uri : "");
  webkit_download_cancel(download);
}

}  // namespace

bool RefuseDownloadResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  // A response the engine can show and that is not an attachment goes on as usual. A missing
  // response counts as not an attachment.
  if (webkit_response_policy_decision_is_mime_type_supported(decision) &&
      !(response && IsAttachment(response))) {
    return false;
  }
  const gchar* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
  LOG(WARNING) << "download refused: " << (uri ? uri : "");
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

void CancelEveryDownload(WebKitWebContext* web_context) {
  ConnectEngineSignal<OnDownloadStarted>(web_context, "download-started", nullptr);
}

}  // namespace cef_engine
