#ifndef SUBPROCESS_VELTRAX_CALLBACK_ANALYTICS_H_
#define SUBPROCESS_VELTRAX_CALLBACK_ANALYTICS_H_

#include <optional>
#include <string>

// What the media library's log lines and core events tell analytics.

struct LogLineEvent {
  std::string event_id;
  std::string sender;
};

// The analytics event a library log line carries: a JSON line (trailing
// commas allowed) whose data.msg holds "[info]:zm_fp|" (event and sender
// inside the text) or "[info]:SC|" (a JSON object with "event_id" and
// "sender" after the first "|"). None for any other line, and for a line or
// tail that is not a JSON object.
std::optional<LogLineEvent> LogLineEventOf(const std::string& line);

// The "type" member of a core event's JSON text (trailing commas allowed);
// empty when the text is not a JSON object or has no such string.
std::string CoreEventTypeOf(const std::string& text);

#endif  // SUBPROCESS_VELTRAX_CALLBACK_ANALYTICS_H_
