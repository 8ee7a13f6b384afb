#include "libcef/engine/renderer/file_requests.h"

#include "include/base/cef_logging.h"
#include "libcef/engine/common/file_url_filter.h"

namespace cef_engine {
namespace {

// True stops the request: it is never sent and the page sees a failed load.
gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  const gchar* uri = webkit_uri_request_get_uri(request);
  if (!uri || g_ascii_strncasecmp(uri, "file:", 5) != 0 || IsFileUrlAllowed(uri)) return FALSE;
  LOG(WARNING) << "file load refused: " << uri;
  return TRUE;
}

}  // namespace

void RefuseDisallowedFileRequests(WebKitWebPage* page) {
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace cef_engine
