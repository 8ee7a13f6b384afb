#include "subprocess/veltrax/callback_analytics.h"

#include "include/cef_parser.h"

namespace {

constexpr char kZmFpMarker[] = "[info]:zm_fp|";
constexpr char kScMarker[] = "[info]:SC|";

// The object `text` holds as JSON, or null.
CefRefPtr<CefDictionaryValue> ParseObject(const std::string& text) {
  CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  if (!value || value->GetType() != VTYPE_DICTIONARY) return nullptr;
  return value->GetDictionary();
}

// The string member `key` of `object`; empty when missing or not a string.
std::string StringMember(CefRefPtr<CefDictionaryValue> object, const char* key) {
  return object->GetType(key) == VTYPE_STRING ? object->GetString(key).ToString() : std::string();
}

// data.msg of a log line; none when the line or its "data" is not an object.
std::optional<std::string> MessageOf(const std::string& line) {
  CefRefPtr<CefDictionaryValue> object = ParseObject(line);
  if (!object || object->GetType("data") != VTYPE_DICTIONARY) return std::nullopt;
  return StringMember(object->GetDictionary("data"), "msg");
}

// "[info]:zm_fp|abc": the event runs from after the first ":" to the first
// "|", the sender is what follows that "|".
LogLineEvent ZmFpEventOf(const std::string& msg) {
  const size_t colon = msg.find(':');
  const size_t bar = msg.find('|');
  const size_t start = colon == std::string::npos ? 0 : colon + 1;
  const bool bar_ends_event = bar != std::string::npos && bar >= start;
  LogLineEvent event;
  event.event_id = bar_ends_event ? msg.substr(start, bar - start) : msg.substr(start);
  event.sender = bar == std::string::npos ? msg : msg.substr(bar + 1);
  return event;
}

}  // namespace

std::optional<LogLineEvent> LogLineEventOf(const std::string& line) {
  const bool zm_fp = line.find(kZmFpMarker) != std::string::npos;
  if (!zm_fp && line.find(kScMarker) == std::string::npos) return std::nullopt;
  std::optional<std::string> msg = MessageOf(line);
  if (!msg) return std::nullopt;
  if (zm_fp) return ZmFpEventOf(*msg);

  const size_t bar = msg->find('|');
  CefRefPtr<CefDictionaryValue> tail =
      ParseObject(bar == std::string::npos ? *msg : msg->substr(bar + 1));
  if (!tail) return std::nullopt;
  return LogLineEvent{StringMember(tail, "event_id"), StringMember(tail, "sender")};
}

std::string CoreEventTypeOf(const std::string& text) {
  CefRefPtr<CefDictionaryValue> object = ParseObject(text);
  return object ? StringMember(object, "type") : std::string();
}
