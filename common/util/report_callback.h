#ifndef COMMON_UTIL_REPORT_CALLBACK_H_
#define COMMON_UTIL_REPORT_CALLBACK_H_

#include <functional>
#include <string>

// Sends one analytics event (event id and sender text). Helpers that report
// take it as a parameter so they stay independent of the analytics kit.
using ReportEventFn = std::function<void(const std::string& event_id, const std::string& sender)>;

#endif  // COMMON_UTIL_REPORT_CALLBACK_H_
