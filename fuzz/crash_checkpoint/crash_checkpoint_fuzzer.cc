// The crash-report checkpoint file as anything that can write the crash
// server's current folder leaves it: "GBP1", the UTC date of the last day
// with a sent report and that day's count. Read by a sender (at a fixed
// time, so every run of an input is the same), then by a report that the
// day's limit of 0 stops before anything is sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "crash_report/crashkit/crash_report_sender.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::InputFile file("update_crash_reporter.cfg");
  file.Write(data, size);
  crashkit::CrashReportSender sender(file.path(), [] { return static_cast<time_t>(1704067200); });
  const bool unset = sender.last_sent_date() == -1 && sender.reports_sent() == 0;
  const bool read = sender.last_sent_date() > 0 && sender.reports_sent() >= 0;
  if (!unset && !read) std::abort();
  sender.set_max_reports_per_day(0);
  const std::map<std::string, std::string> none;
  if (sender.SendCrashReport("http://127.0.0.1:9/", none, none, nullptr) !=
      crashkit::RESULT_THROTTLED) {
    std::abort();
  }
  return 0;
}
