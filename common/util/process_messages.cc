/*
 * Builds and reads the positional argument lists of the process messages sent between the browser
 * and renderer processes. Small helpers create a message by bridge name and place a request id at
 * index 0, a text at 0, or an id at 0 and a text at 1. Each public builder composes one of these
 * with any extra arguments at fixed indexes. The readers undo those layouts where an optional or
 * nested argument needs a check, and IsInstallResult and DownloadPercentage hold rules both ends
 * apply to the same values.
 */
#include "common/util/process_messages.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/util/bridge_names.h"
#include "include/cef_parser.h"

namespace {

CefRefPtr<CefProcessMessage> NewMessage(std::string_view name) {
  // Every bridge name is a literal, so data() is zero-terminated.
  return CefProcessMessage::Create(name.data());
}

// Index 0 holds the id in every message built through this helper, and later indexes build on it.
CefRefPtr<CefProcessMessage> WithId(std::string_view name, int request_id) {
  CefRefPtr<CefProcessMessage> message = NewMessage(name);
  message->GetArgumentList()->SetInt(0, request_id);
  return message;
}

CefRefPtr<CefProcessMessage> WithText(std::string_view name, const std::string& text) {
  CefRefPtr<CefProcessMessage> message = NewMessage(name);
  message->GetArgumentList()->SetString(0, text);
  return message;
}

// Built on WithId so the text lands at index 1, after the id.
CefRefPtr<CefProcessMessage> WithIdAndText(std::string_view name, int request_id,
                                           const std::string& text) {
  CefRefPtr<CefProcessMessage> message = WithId(name, request_id);
  message->GetArgumentList()->SetString(1, text);
  return message;
}

}  // namespace

CefRefPtr<CefProcessMessage> CreateSetCookieRequest(int request_id, const std::string& name,
                                                    const std::string& value,
                                                    std::optional<int> expiry) {
  CefRefPtr<CefProcessMessage> message = WithId(BridgeNames::kMsgSetCookie, request_id);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(1, name);
  args->SetString(2, value);
  // Index 3 is left unset when no expiry was given, so the list stays three long;
  // ReadSetCookieRequest relies on that size to tell the two cases apart.
  if (expiry) args->SetInt(3, *expiry);
  return message;
}

CefRefPtr<CefProcessMessage> CreateGetCookieRequest(int request_id) {
  return WithId(BridgeNames::kMsgGetCookie, request_id);
}

CefRefPtr<CefProcessMessage> CreateClearCookieRequest(int request_id) {
  return WithId(BridgeNames::kMsgClearCookie, request_id);
}

CefRefPtr<CefProcessMessage> CreateUpdateCheckRequest(int request_id) {
  return WithId(BridgeNames::kMsgUpdateCheck, request_id);
}

CefRefPtr<CefProcessMessage> CreateUpdateDownloadRequest(int request_id,
                                                         std::optional<std::string> package_url) {
  CefRefPtr<CefProcessMessage> message = WithId(BridgeNames::kMsgUpdateDownload, request_id);
  // Without a URL the list holds only the id, which ReadUpdateDownloadRequest reads as a request
  // with id 0 and an empty URL.
  if (package_url) message->GetArgumentList()->SetString(1, *package_url);
  return message;
}

CefRefPtr<CefProcessMessage> CreateUpdateInstallRequest(int request_id) {
  return WithId(BridgeNames::kMsgUpdateInstall, request_id);
}

CefRefPtr<CefProcessMessage> CreateUpdateExitRequest(int request_id) {
  return WithId(BridgeNames::kMsgUpdateExit, request_id);
}

CefRefPtr<CefProcessMessage> CreateOnEnterClassMessage(const std::string& class_id) {
  return WithText(BridgeNames::kMsgOnEnterClass, class_id);
}

CefRefPtr<CefProcessMessage> CreateSetWinSizeMessage(int width, int height) {
  CefRefPtr<CefProcessMessage> message = NewMessage(BridgeNames::kMsgSetWinSize);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, width);
  args->SetInt(1, height);
  return message;
}

CefRefPtr<CefProcessMessage> CreateLogToFileMessage(const std::string& text) {
  return WithText(BridgeNames::kMsgLogToFile, text);
}

CefRefPtr<CefProcessMessage> CreateOnPageChangeMessage(const std::string& page_name) {
  return WithText(BridgeNames::kMsgOnPageChange, page_name);
}

CefRefPtr<CefProcessMessage> CreateSetStudentIdMessage(const std::string& student_id) {
  return WithText(BridgeNames::kMsgSetStudentId, student_id);
}

CefRefPtr<CefProcessMessage> CreateNewTabMessage(const std::string& url) {
  return WithText(BridgeNames::kMsgNewTab, url);
}

CefRefPtr<CefProcessMessage> CreateEnterNaClassMessage(int first, int second, int process_id) {
  CefRefPtr<CefProcessMessage> message = NewMessage(BridgeNames::kMsgEnterNaClass);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // The three ints sit at 0, 1 and 2, with no request id in front of them.
  args->SetInt(0, first);
  args->SetInt(1, second);
  args->SetInt(2, process_id);
  return message;
}

// The answer has the same name as the request; the direction of travel tells them apart, and the
// answer carries only the id.
CefRefPtr<CefProcessMessage> CreateSetCookieReply(int request_id) {
  return WithId(BridgeNames::kMsgSetCookie, request_id);
}

CefRefPtr<CefProcessMessage> CreateGetCookieReply(
    int request_id, const std::map<std::string, std::string>& cookies) {
  CefRefPtr<CefProcessMessage> message = WithId(BridgeNames::kMsgGetCookie, request_id);
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  // std::map iterates in key order and holds each name once, so the dictionary gets one entry per
  // cookie.
  for (const auto& [name, value] : cookies) dictionary->SetString(name, value);
  message->GetArgumentList()->SetDictionary(1, dictionary);
  return message;
}

CefRefPtr<CefProcessMessage> CreateUpdateAvailableReply(int request_id, const std::string& result) {
  return WithIdAndText(BridgeNames::kMsgUpdateAvailable, request_id, result);
}

CefRefPtr<CefProcessMessage> CreateUpdateDownloadProgressReply(int request_id, int last, int total,
                                                               int now, int speed) {
  CefRefPtr<CefProcessMessage> message =
      WithId(BridgeNames::kMsgUpdateDownloadProgress, request_id);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(1, last);
  // The arguments go out as last, percentage, speed, total, now, an order unlike the parameters';
  // for example, now 50 of total 200 sends 25 at index 2.
  args->SetInt(2, DownloadPercentage(now, total));
  args->SetInt(3, speed);
  args->SetInt(4, total);
  args->SetInt(5, now);
  return message;
}

CefRefPtr<CefProcessMessage> CreateUpdateDownloadResultReply(int request_id,
                                                             const std::string& result) {
  return WithIdAndText(BridgeNames::kMsgUpdateDownloadResult, request_id, result);
}

CefRefPtr<CefProcessMessage> CreatePopUpUrlMessage(const std::string& url) {
  return WithText(BridgeNames::kMsgPopUpUrl, url);
}

CefRefPtr<CefProcessMessage> CreateShowErrPageMessage(const std::string& url) {
  return WithText(BridgeNames::kMsgShowErrPage, url);
}

CefRefPtr<CefProcessMessage> CreateOpenClassMessage(const std::string& class_id,
                                                    int supplier_code) {
  // The class id goes at index 0 and the supplier code after it at 1.
  CefRefPtr<CefProcessMessage> message = WithText(BridgeNames::kMsgOpenClass, class_id);
  message->GetArgumentList()->SetInt(1, supplier_code);
  return message;
}

CefRefPtr<CefProcessMessage> CreateSetCloudConfigMessage(bool enable_na_to_zm,
                                                         const std::string& veltrax_config,
                                                         bool enable_sc) {
  CefRefPtr<CefProcessMessage> message = NewMessage(BridgeNames::kMsgSetCloudConfig);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // The two flags sit at 0 and 2, around the configuration text at 1.
  args->SetBool(0, enable_na_to_zm);
  args->SetString(1, veltrax_config);
  args->SetBool(2, enable_sc);
  return message;
}

SetCookieRequest ReadSetCookieRequest(CefRefPtr<CefListValue> args) {
  SetCookieRequest request;
  // A null list gives the defaults: id 0, empty name and value, no expiry.
  if (!args) return request;
  request.request_id = args->GetInt(0);
  request.name = args->GetString(1).ToString();
  request.value = args->GetString(2).ToString();
  // Only a list longer than three values carries an expiry, matching CreateSetCookieRequest, which
  // sets index 3 only when it has one.
  if (args->GetSize() > 3) request.expiry = args->GetInt(3);
  return request;
}

UpdateDownloadRequest ReadUpdateDownloadRequest(CefRefPtr<CefListValue> args) {
  UpdateDownloadRequest request;
  // Fewer than two values means no URL was sent; the id is not read either and stays 0.
  if (!args || args->GetSize() < 2) return request;
  request.request_id = args->GetInt(0);
  request.package_url = args->GetString(1).ToString();
  return request;
}

std::vector<std::pair<std::string, std::string>> ReadGetCookieReply(CefRefPtr<CefListValue> args) {
  std::vector<std::pair<std::string, std::string>> cookies;
  if (!args) return cookies;
  CefRefPtr<CefDictionaryValue> dictionary = args->GetDictionary(1);
  if (!dictionary) return cookies;
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  // There is one pair per key, so reserving by key count avoids regrowth.
  cookies.reserve(keys.size());
  for (const CefString& key : keys) {
    cookies.emplace_back(key.ToString(), dictionary->GetString(key).ToString());
  }
  return cookies;
}

bool IsInstallResult(const std::string& result_text) {
  CefRefPtr<CefValue> root = CefParseJSON(result_text, JSON_PARSER_RFC);
  // A parse failure gives null, and a top-level array, number or string is not an object.
  if (!root || root->GetType() != VTYPE_DICTIONARY) return false;
  CefRefPtr<CefDictionaryValue> object = root->GetDictionary();
  // The type check comes first, so true, "1" or 1.5 never count; only an integer member equal to 1
  // passes.
  return object->GetType("success") == VTYPE_INT && object->GetInt("success") == 1;
}

int DownloadPercentage(int now, int total) {
  // Returns before dividing, so a total of 0 never divides by zero.
  if (total == 0) return 0;
  // Widening before the multiply keeps large counts exact: now 30000000 times 100 is 3000000000,
  // past the int range, yet it fits in 64 bits; divided by a total of 60000000 it gives 50.
  const int64_t percentage = static_cast<int64_t>(now) * 100 / total;
  // Out-of-range results saturate: now INT_MAX with total 1 gives 214748364700, returned as
  // INT_MAX.
  return static_cast<int>(std::clamp<int64_t>(percentage, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}
