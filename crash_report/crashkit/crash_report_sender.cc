#include "crash_report/crashkit/crash_report_sender.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "crash_report/crashkit/http_upload.h"

namespace crashkit {
namespace {

constexpr char kSignature[] = "GBP1";

std::mutex& CheckpointMutex() {
  static std::mutex m;
  return m;
}

// Reports being sent right now, per checkpoint file.
std::map<std::string, int>& InFlight() {
  static std::map<std::string, int> in_flight;
  return in_flight;
}

// Per checkpoint file, the {date, count} of this process's last success
// when the file could not take it (a full disk): until the file can, the
// count read from it would leave that success out of the day's limit.
std::map<std::string, std::pair<int, int>>& Unwritten() {
  static std::map<std::string, std::pair<int, int>> unwritten;
  return unwritten;
}

}  // namespace

int UtcDate(time_t t) {
  struct tm utc {};
  if (!gmtime_r(&t, &utc)) return 0;
  return (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
}

CrashReportSender::CrashReportSender(const std::string& checkpoint_file, Clock clock)
    : checkpoint_file_(checkpoint_file),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })) {
  std::lock_guard<std::mutex> lock(CheckpointMutex());
  ReadCheckpoint();
}

void CrashReportSender::ReadCheckpoint() {
  last_sent_date_ = -1;
  reports_sent_ = 0;
  FILE* f = std::fopen(checkpoint_file_.c_str(), "re");
  if (!f) return;
  char signature[8] = {};
  int date = 0;
  int count = 0;
  char extra = 0;
  const bool ok = std::fscanf(f, "%7s %d %d", signature, &date, &count) == 3 &&
                  std::string(signature) == kSignature && date > 0 && count >= 0 &&
                  std::fscanf(f, " %c", &extra) == EOF;
  std::fclose(f);
  if (ok) {
    last_sent_date_ = date;
    reports_sent_ = count;
  }
  const auto unwritten = Unwritten().find(checkpoint_file_);
  if (unwritten != Unwritten().end() &&
      unwritten->second > std::make_pair(last_sent_date_, reports_sent_)) {
    last_sent_date_ = unwritten->second.first;
    reports_sent_ = unwritten->second.second;
  }
}

void CrashReportSender::WriteCheckpoint() {
  // A whole new file renamed into place: a reader never sees half of one.
  const std::string temp = checkpoint_file_ + ".new";
  bool kept = false;
  if (FILE* f = std::fopen(temp.c_str(), "we")) {
    const bool written =
        std::fprintf(f, "%s\n%d\n%d\n", kSignature, last_sent_date_, reports_sent_) > 0;
    kept = std::fclose(f) == 0 && written &&
           std::rename(temp.c_str(), checkpoint_file_.c_str()) == 0;
    if (!kept) std::remove(temp.c_str());
  }
  if (kept) {
    Unwritten().erase(checkpoint_file_);
  } else {
    Unwritten()[checkpoint_file_] = {last_sent_date_, reports_sent_};
  }
}

ReportResult CrashReportSender::SendCrashReport(
    const std::string& url, const std::map<std::string, std::string>& parameters,
    const std::map<std::string, std::string>& files, std::string* report_code,
    const std::atomic<bool>* cancel) {
  {
    std::lock_guard<std::mutex> lock(CheckpointMutex());
    ReadCheckpoint();
    const int today = UtcDate(clock_());
    const int sent_today = today == last_sent_date_ ? reports_sent_ : 0;
    if (max_reports_per_day_ >= 0 &&
        sent_today + InFlight()[checkpoint_file_] >= max_reports_per_day_) {
      return RESULT_THROTTLED;
    }
    ++InFlight()[checkpoint_file_];
  }

  int status = 0;
  std::string body;
  const bool sent = HttpUpload::SendMultipartPostRequest(url, parameters, files, &body, &status, cancel);
  // Only a success hands back an answer.
  if (sent && report_code) *report_code = body;

  std::lock_guard<std::mutex> lock(CheckpointMutex());
  if (--InFlight()[checkpoint_file_] == 0) InFlight().erase(checkpoint_file_);
  if (sent) {
    ReadCheckpoint();
    const int today = UtcDate(clock_());
    if (today != last_sent_date_) {
      last_sent_date_ = today;
      reports_sent_ = 0;
    }
    ++reports_sent_;
    WriteCheckpoint();
    return RESULT_SUCCEEDED;
  }
  return status >= 400 && status < 500 ? RESULT_REJECTED : RESULT_FAILED;
}

}  // namespace crashkit
