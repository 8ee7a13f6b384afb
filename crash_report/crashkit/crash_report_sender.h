#ifndef CRASH_REPORT_CRASHKIT_CRASH_REPORT_SENDER_H_
#define CRASH_REPORT_CRASHKIT_CRASH_REPORT_SENDER_H_

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "crash_report/crashkit/http_upload.h"
#include "crash_report/crashkit/upload_answer.h"

namespace crashkit {

// The UTC date of `t` as year * 10000 + month * 100 + day.
int UtcDate(time_t t);

// Sends crash reports and keeps, in a checkpoint file, how many were sent
// successfully on the last UTC day with a success:
//   "GBP1\n" <yyyymmdd> "\n" <count> "\n"
// A missing, unreadable or malformed file counts as no reports so far.
//
// A report holds its place in the file before it is sent: the count goes up
// first and comes down again when the send fails. So a count is never lost,
// not to a full disk (a report the file cannot take is not sent, unless the
// caller chose otherwise) nor to the process's end; a process that ends
// mid-send costs the day one report.
// Senders of one process that name the same checkpoint file share it under
// one process-wide lock and read it again under that lock, so concurrent
// senders can neither go over the limit nor lose a count.
class CrashReportSender {
 public:
  using Clock = std::function<time_t()>;

  // Reads the checkpoint file; `clock` gives the current time (tests set
  // it; by default the system's).
  explicit CrashReportSender(const std::string& checkpoint_file, Clock clock = nullptr);

  void set_max_reports_per_day(int reports) { max_reports_per_day_ = reports; }
  int max_reports_per_day() const { return max_reports_per_day_; }
  void set_transfer_limits(const TransferLimits& limits) { transfer_limits_ = limits; }
  // How an answer is read (by default CrashReportServerPolicy). A report the
  // policy calls taken is counted against the day and succeeds.
  void set_answer_policy(AnswerPolicy policy) { answer_policy_ = policy; }
  // For callers whose sent reports free the disk: when the file cannot take
  // a count, the report is sent all the same and this sender keeps the count
  // in memory, holding the day's limit by itself and writing the count as
  // soon as the file takes it. Before such a send it leaves a mark beside the
  // file (the checkpoint's name + kUncountedSuffix, an empty file, which a
  // full disk still takes, dated by its modification time): the file's
  // count of that day is not the whole count. Every other sender, in this
  // process or a later one, takes a mark of today as the day's limit
  // reached and, when it can, writes that limit into the file. The mark goes
  // once the sender's own count is written. A report for which not even the
  // mark can be made is not sent.
  void set_send_when_uncountable(bool send) { send_when_uncountable_ = send; }
  // A count the file could not take is kept in memory.
  bool count_unsaved() const { return unsaved_date_ >= 0; }
  // The last send found another sender's mark of today: the day's count is
  // not known, so it counts as reached.
  bool count_unknown() const { return count_unknown_; }

  // The date and count as last read or written.
  int last_sent_date() const { return last_sent_date_; }
  int reports_sent() const { return reports_sent_; }
  // The HTTP status of the last send's answer; 0 when none came or nothing
  // was sent.
  int last_status() const { return last_status_; }

  // Counts the report in the checkpoint file, then sends the form (see
  // HttpUpload, within the transfer limits set); nothing is sent when today's
  // limit is reached or the file cannot take the count (unless told to send
  // when uncountable). Otherwise answers
  // what the policy makes of the answer; on success stores the answer's body
  // in `report_code` (may be null), else takes the count back. `cancel` as
  // for HttpUpload.
  ReportResult SendCrashReport(const std::string& url,
                               const std::map<std::string, std::string>& parameters,
                               const std::map<std::string, std::string>& files,
                               std::string* report_code, const std::atomic<bool>* cancel = nullptr);

 private:
  void ReadCheckpoint();
  bool WriteCheckpoint();
  // Under the lock: the file's count, or the one it could not take when that
  // is later or higher (written now when the file takes it); the day's limit
  // when another sender's mark says today's count is not known.
  void Reload();
  // Under the lock: writes the count, or keeps it in memory (behind a mark)
  // when the file cannot take it and that is allowed; false when it is
  // neither.
  bool Store();
  // Whether the file counts `count` or more on `date`; the date and count
  // stay as given.
  bool FileHolds(int date, int count);
  // The UTC date of the mark beside the file; -1 when there is none.
  int MarkDate() const;
  // Makes or re-dates this sender's mark; false when it cannot.
  bool PlaceMark();
  // Removes this sender's mark, if it made one.
  void DropMark();

  const std::string checkpoint_file_;
  Clock clock_;
  int max_reports_per_day_ = -1;  // no limit
  int last_sent_date_ = -1;
  int reports_sent_ = 0;
  int last_status_ = 0;
  TransferLimits transfer_limits_;
  AnswerPolicy answer_policy_ = CrashReportServerPolicy;
  bool send_when_uncountable_ = false;
  // The date and count the file could not take; -1: none.
  int unsaved_date_ = -1;
  int unsaved_count_ = 0;
  bool mark_made_ = false;  // the mark beside the file is this sender's
  bool count_unknown_ = false;
};

// Beside a checkpoint file: a sender sent reports that the file does not
// count (see set_send_when_uncountable).
constexpr char kUncountedSuffix[] = ".uncounted";

}  // namespace crashkit

#endif  // CRASH_REPORT_CRASHKIT_CRASH_REPORT_SENDER_H_
