/*
 * Turns the courseware page's host messages into JSON signals for the Veltrax library.
 * SendCoursewareSignal picks a sender by the channel in argument 0. Each sender checks the data's
 * shape, converts V8 values to CEF values and wraps the JSON in a {"cmd", member} object. Send
 * drops text over kMaxCoursewareSignalBytes and sends the rest under the current core id.
 */
#include "subprocess/courseware_signal.h"

#include <string>

#include "common/util/debug_log.h"
#include "include/cef_parser.h"
#include "include/cef_values.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/courseware_values.h"
#include "subprocess/renderer_report.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/veltrax_dll.h"

namespace {

std::string WriteJson(CefRefPtr<CefValue> value) {
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

std::string WriteJson(CefRefPtr<CefDictionaryValue> dictionary) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dictionary);
  return WriteJson(value);
}

std::string WriteJson(CefRefPtr<CefListValue> list) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list);
  return WriteJson(value);
}

// {"cmd": command, member: text}
std::string SignalText(const char* command, const char* member, const std::string& text) {
  CefRefPtr<CefDictionaryValue> signal = CefDictionaryValue::Create();
  signal->SetString("cmd", command);
  signal->SetString(member, text);
  return WriteJson(signal);
}

// UTF-8 `text` cut to at most `size` bytes without splitting a character.
std::string Cut(std::string text, size_t size) {
  if (text.size() <= size) return text;
  size_t end = size;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

void Send(const std::string& text) {
  // The limit applies to the whole signal, wrapper included; oversized text is dropped, never cut.
  if (text.size() > kMaxCoursewareSignalBytes) {
    DebugLog("courseware signal of %zu bytes dropped", text.size());
    return;
  }
  VeltraxDll::Instance().SendSignalMessage(CurrentCoreId(), text);
}

void SendStatus(const CefRefPtr<CefV8Value>& data) {
  if (!data || !data->IsArray()) return;
  CefRefPtr<CefV8Value> status = data->GetValue(0);
  // Only the first array element is sent, and only when it is an object.
  if (!status || !status->IsObject()) return;
  CefRefPtr<CefDictionaryValue> converted = CefDictionaryValue::Create();
  if (!V8ValueToCefDictionary(status, converted)) {
    DebugLog("courseware status too large, not sent");
    return;
  }
  // The status JSON becomes the text of the msg string, so it is written twice, and the outer
  // writer escapes the inner.
  Send(SignalText("SEND_STATUS_SET", "msg", WriteJson(converted)));
}

void SendBroadcast(const CefRefPtr<CefV8Value>& data) {
  if (!data || !data->IsArray()) return;
  CefRefPtr<CefListValue> converted = CefListValue::Create();
  if (!V8ValueToCefList(data, converted)) {
    DebugLog("courseware broadcast too large, not sent");
    return;
  }
  // Unlike a status, the whole array is converted and sent.
  Send(SignalText("SEND_BROAD_CAST_EVENT", "msg", WriteJson(converted)));
}

void SendStatusRequest(const CefRefPtr<CefV8Value>& data) {
  if (!data || !data->IsArray() || data->GetArrayLength() < 1) return;
  CefRefPtr<CefV8Value> docid = data->GetValue(0);
  // A null first element sends an empty docid.
  Send(SignalText("SEND_RETRIEVE_STATUS", "docid",
                  docid ? docid->GetStringValue().ToString() : std::string()));
}

}  // namespace

void SendCoursewareSignal(const CefV8ValueList& arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (arguments.empty()) return;
  const std::string channel = arguments[0]->GetStringValue().ToString();
  // A missing data argument is data of the wrong shape.
  const CefRefPtr<CefV8Value> data = arguments.size() > 1 ? arguments[1] : nullptr;
  // statusSet is never reported; any other channel name is cut to kMaxReportedChannelBytes before
  // it is reported.
  if (channel != "statusSet")
    RendererReport("bridge_ppt_onSendToHost", Cut(channel, kMaxReportedChannelBytes));
  if (channel == "statusSet")
    SendStatus(data);
  else if (channel == "broadcastEvent")
    SendBroadcast(data);
  else if (channel == "retrieveStatus")
    SendStatusRequest(data);
  // "dcwReady", "sendDCWEventForHost" and any other channel: the report only.
}
