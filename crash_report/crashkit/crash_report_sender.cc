#include "crash_report/crashkit/crash_report_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "crash_report/crashkit/http_upload.h"
#include "platform/regular_file.h"
#include "platform/replace_file.h"

namespace crashkit {
namespace {

constexpr char kSignature[] = "GBP1";

std::mutex& CheckpointMutex() {
  static std::mutex m;
  return m;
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
  // A link or a FIFO in the file's place reads as no file.
  const int fd = platform::OpenRegularFile(checkpoint_file_, O_RDONLY);
  FILE* f = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    return;
  }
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
}

bool CrashReportSender::WriteCheckpoint() {
  // A whole new file put in place: a reader never sees half of one, nor does
  // a power cut leave an empty one; a link in the checkpoint's place is
  // replaced, not followed.
  char text[64];
  const int n =
      std::snprintf(text, sizeof text, "%s\n%d\n%d\n", kSignature, last_sent_date_, reports_sent_);
  return n > 0 && static_cast<size_t>(n) < sizeof text &&
         platform::ReplaceFileDurably(checkpoint_file_, std::string(text, static_cast<size_t>(n)));
}

int CrashReportSender::MarkDate() const {
  struct stat status {};
  if (::lstat((checkpoint_file_ + kUncountedSuffix).c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return -1;
  }
  return UtcDate(status.st_mtime);
}

bool CrashReportSender::PlaceMark() {
  // An empty file takes no room of the disk's, only a name.
  const int fd = platform::OpenRegularFile(checkpoint_file_ + kUncountedSuffix, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  const time_t now = clock_();
  const timespec times[2] = {{now, 0}, {now, 0}};
  const bool dated = ::futimens(fd, times) == 0;
  ::close(fd);
  if (dated) mark_made_ = true;
  return dated;
}

void CrashReportSender::DropMark() {
  if (!mark_made_) return;
  ::unlink((checkpoint_file_ + kUncountedSuffix).c_str());
  mark_made_ = false;
}

void CrashReportSender::Reload() {
  ReadCheckpoint();
  count_unknown_ = false;
  if (unsaved_date_ >= 0) {
    if (unsaved_date_ < last_sent_date_ ||
        (unsaved_date_ == last_sent_date_ && unsaved_count_ <= reports_sent_)) {
      unsaved_date_ = -1;  // the file holds as much
      DropMark();
    } else {
      last_sent_date_ = unsaved_date_;
      reports_sent_ = unsaved_count_;
      if (WriteCheckpoint()) {
        unsaved_date_ = -1;
        DropMark();
      }
    }
  }
  if (mark_made_ || max_reports_per_day_ < 0) return;
  // Another sender sent today what the file does not count, and its count
  // is not to be had: the day is full.
  const int today = UtcDate(clock_());
  if (MarkDate() != today) return;
  count_unknown_ = true;
  if (last_sent_date_ != today) reports_sent_ = 0;
  last_sent_date_ = today;
  reports_sent_ = std::max(reports_sent_, max_reports_per_day_);
  // Once the file says as much, the mark has done its work.
  if (WriteCheckpoint()) ::unlink((checkpoint_file_ + kUncountedSuffix).c_str());
}

bool CrashReportSender::FileHolds(int date, int count) {
  ReadCheckpoint();
  const bool holds = last_sent_date_ == date && reports_sent_ >= count;
  last_sent_date_ = date;
  reports_sent_ = count;
  return holds;
}

bool CrashReportSender::Store() {
  // A count given back after a failed send is often what the file holds.
  if (WriteCheckpoint() || FileHolds(last_sent_date_, reports_sent_)) {
    unsaved_date_ = -1;
    DropMark();
    return true;
  }
  if (!send_when_uncountable_ || !PlaceMark()) return false;
  unsaved_date_ = last_sent_date_;
  unsaved_count_ = reports_sent_;
  return true;
}

ReportResult CrashReportSender::SendCrashReport(
    const std::string& url, const std::map<std::string, std::string>& parameters,
    const std::map<std::string, std::string>& files, std::string* report_code,
    const std::atomic<bool>* cancel) {
  last_status_ = 0;
  int reserved_date = 0;
  {
    std::lock_guard<std::mutex> lock(CheckpointMutex());
    Reload();
    const int today = UtcDate(clock_());
    if (today != last_sent_date_) {
      last_sent_date_ = today;
      reports_sent_ = 0;
    }
    if (max_reports_per_day_ >= 0 && reports_sent_ >= max_reports_per_day_) {
      return RESULT_THROTTLED;
    }
    ++reports_sent_;
    if (!Store()) {
      ReadCheckpoint();
      return RESULT_UNCOUNTED;
    }
    reserved_date = today;
  }

  std::string body;
  HttpUpload::SendMultipartPostRequest(url, parameters, files, &body, &last_status_, cancel,
                                       transfer_limits_);
  const ReportResult result = answer_policy_(ClassifyUploadAnswer(last_status_));
  if (result == RESULT_SUCCEEDED) {
    // Only a success hands back an answer.
    if (report_code) *report_code = body;
    return RESULT_SUCCEEDED;
  }

  // Gives the place back; should the file not take that, the day counts
  // one report more than was sent, never fewer.
  {
    std::lock_guard<std::mutex> lock(CheckpointMutex());
    Reload();
    if (!count_unknown_ && last_sent_date_ == reserved_date && reports_sent_ > 0) {
      --reports_sent_;
      Store();
    }
  }
  return result;
}

}  // namespace crashkit
