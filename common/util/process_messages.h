#ifndef COMMON_UTIL_PROCESS_MESSAGES_H_
#define COMMON_UTIL_PROCESS_MESSAGES_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_process_message.h"
#include "include/cef_values.h"

// The process messages between the browser process and its renderers. Both
// ends build every message through these functions, so both agree on each
// layout: argument 0 first; a request id, where a message carries one, is
// always argument 0. Texts are UTF-8 here and on the wire.
//
// Receivers read arguments straight from the list (an absent index, or one
// of another type, reads as 0, false or ""); the readers below exist only for
// messages whose reading follows a rule beyond that.

// --- Renderer to browser.

// "msg_set_cookie" [id, name, value] and, only when the page passed one,
// [3] the expiry in seconds since 1970-01-01 00:00 UTC.
CefRefPtr<CefProcessMessage> CreateSetCookieRequest(int request_id, const std::string& name,
                                                    const std::string& value,
                                                    std::optional<int> expiry);
// "msg_get_cookie" [id].
CefRefPtr<CefProcessMessage> CreateGetCookieRequest(int request_id);
// "msg_clear_cookie" [id].
CefRefPtr<CefProcessMessage> CreateClearCookieRequest(int request_id);
// "msg_update_check" [id].
CefRefPtr<CefProcessMessage> CreateUpdateCheckRequest(int request_id);
// "msg_update_download" [id] and, only when the page's first argument was a
// string, [1] the package URL.
CefRefPtr<CefProcessMessage> CreateUpdateDownloadRequest(int request_id,
                                                         std::optional<std::string> package_url);
// "msg_update_install" [id].
CefRefPtr<CefProcessMessage> CreateUpdateInstallRequest(int request_id);
// "msg_update_exit" [id].
CefRefPtr<CefProcessMessage> CreateUpdateExitRequest(int request_id);
// "msg_on_enter_class" [class id].
CefRefPtr<CefProcessMessage> CreateOnEnterClassMessage(const std::string& class_id);
// "msg_set_win_size" [width, height].
CefRefPtr<CefProcessMessage> CreateSetWinSizeMessage(int width, int height);
// "msg_log_to_file" [text].
CefRefPtr<CefProcessMessage> CreateLogToFileMessage(const std::string& text);
// "msg_on_page_change" [page name].
CefRefPtr<CefProcessMessage> CreateOnPageChangeMessage(const std::string& page_name);
// "msg_setStudentId" [student id].
CefRefPtr<CefProcessMessage> CreateSetStudentIdMessage(const std::string& student_id);
// "msg_new_tab" [URL].
CefRefPtr<CefProcessMessage> CreateNewTabMessage(const std::string& url);
// "msg_enter_na_class" [first, second, process id of the sending renderer].
CefRefPtr<CefProcessMessage> CreateEnterNaClassMessage(int first, int second, int process_id);

// --- Browser to renderer.

// "msg_set_cookie" [id]: the answer to a set-cookie request.
CefRefPtr<CefProcessMessage> CreateSetCookieReply(int request_id);
// "msg_get_cookie" [id, dictionary cookie name -> cookie value].
CefRefPtr<CefProcessMessage> CreateGetCookieReply(
    int request_id, const std::map<std::string, std::string>& cookies);
// "msg_update_available" [id, the updater's result text].
CefRefPtr<CefProcessMessage> CreateUpdateAvailableReply(int request_id, const std::string& result);
// "msg_update_download_progress" [id, last flag, percentage, speed, total,
// now]; the percentage is DownloadPercentage(now, total).
CefRefPtr<CefProcessMessage> CreateUpdateDownloadProgressReply(int request_id, int last, int total,
                                                               int now, int speed);
// "msg_update_download_result" [id, result text].
CefRefPtr<CefProcessMessage> CreateUpdateDownloadResultReply(int request_id,
                                                             const std::string& result);
// "msg_popUpUrl" [target URL].
CefRefPtr<CefProcessMessage> CreatePopUpUrlMessage(const std::string& url);
// "msg_showErrPage" [URL of the main frame].
CefRefPtr<CefProcessMessage> CreateShowErrPageMessage(const std::string& url);
// "msg_openClass" [class id, class supplier code].
CefRefPtr<CefProcessMessage> CreateOpenClassMessage(const std::string& class_id, int supplier_code);
// "msg_set_cloud_config" [enable_na_to_zm, media-library configuration text, enable_sc].
CefRefPtr<CefProcessMessage> CreateSetCloudConfigMessage(bool enable_na_to_zm,
                                                         const std::string& veltrax_config,
                                                         bool enable_sc);

// --- Readers with a rule of their own.

struct SetCookieRequest {
  int request_id = 0;
  std::string name;
  std::string value;
  // Present only when the list holds more than three values.
  std::optional<int> expiry;
};
SetCookieRequest ReadSetCookieRequest(CefRefPtr<CefListValue> args);

struct UpdateDownloadRequest {
  int request_id = 0;
  std::string package_url;
};
// Id and URL are read only when the list holds at least two values;
// otherwise the id is 0 and the URL empty.
UpdateDownloadRequest ReadUpdateDownloadRequest(CefRefPtr<CefListValue> args);

// The cookies of a "msg_get_cookie" answer, in the order the dictionary
// lists its keys (byte order); a value that is not a string reads as "".
// No dictionary at [1] gives no cookies.
std::vector<std::pair<std::string, std::string>> ReadGetCookieReply(CefRefPtr<CefListValue> args);

// --- Rules both ends share.

// Whether a download result text asks the renderer to install: the text is
// strict JSON, an object, and its member "success" is the integer 1. A
// boolean, a string, a fraction or any other number does not count.
bool IsInstallResult(const std::string& result_text);

// now * 100 / total in integer division, computed in 64 bits so that byte
// counts of large packages cannot overflow; 0 while total is 0. Amounts
// beyond what the updater can report (now above total, negative values)
// are limited to the int range rather than wrapping.
int DownloadPercentage(int now, int total);

#endif  // COMMON_UTIL_PROCESS_MESSAGES_H_
