#include "libcef/crash/reporter/dump_uploader.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "include/base/cef_logging.h"
#include "libcef/crash/crash_fields.h"
#include "platform/deadline.h"
#include "platform/file_lock.h"
#include "platform/replace_file.h"

namespace cef_crash {
namespace {

constexpr char kDumpPartName[] = "upload_file_minidump";

// The finished dump to send next that this round has not tried: those that
// failed fewer rounds first, then those tried longest ago (never tried
// first), then the oldest. So a dump whose answer keeps saying "later" goes
// behind the others and never holds them back.
const PendingDump* NextDump(const std::vector<PendingDump>& dumps,
                            const std::set<std::string>& tried) {
  const auto key = [](const PendingDump& dump) {
    return std::make_tuple(dump.failed_rounds, dump.last_tried, dump.written,
                           std::cref(dump.dump_path));
  };
  const PendingDump* next = nullptr;
  for (const PendingDump& dump : dumps) {
    if (!dump.has_fields || tried.count(dump.dump_path)) continue;
    if (!next || key(dump) < key(*next)) next = &dump;
  }
  return next;
}

}  // namespace

DumpUploader::DumpUploader(std::string folder, std::string server_url, Clock clock,
                           UploadSettings settings)
    : folder_(std::move(folder)),
      server_url_(std::move(server_url)),
      clock_(clock ? std::move(clock) : Clock([] { return std::time(nullptr); })),
      settings_(std::move(settings)),
      sender_(folder_ + "/" + kUploadCheckpointFile, clock_) {
  sender_.set_max_reports_per_day(kMaxUploadsPerDay);
  sender_.set_transfer_limits(settings_.transfer);
  sender_.set_answer_policy(crashkit::DumpUploaderPolicy);
  sender_.set_send_when_uncountable(true);
}

std::vector<PendingDump> DumpUploader::Dumps() {
  std::vector<PendingDump> dumps = ListDumps(folder_);
  std::map<std::string, Tries> still_there;
  for (PendingDump& dump : dumps) {
    const auto kept = unrecorded_tries_.find(dump.dump_path);
    if (kept == unrecorded_tries_.end()) continue;
    dump.failed_rounds = std::max(dump.failed_rounds, kept->second.failed_rounds);
    dump.last_tried = std::max(dump.last_tried, kept->second.last_tried);
    still_there.insert(*kept);
  }
  unrecorded_tries_.swap(still_there);
  return dumps;
}

void DumpUploader::Forget(const PendingDump& dump) {
  RemoveDump(dump);
  unrecorded_tries_.erase(dump.dump_path);
}

int DumpUploader::UploadPending() {
  const platform::FileLock lock = platform::FileLock::Acquire(
      folder_ + "/" + kUploadLockFile, platform::Deadline::After(settings_.lock_wait));
  if (!lock.held()) {
    LOG(INFO) << "crash reports: another process is sending them";
    return 0;
  }
  PruneDumps(folder_, clock_());
  // The checkpoint is written only by the round that holds the folder.
  platform::RemoveReplaceLeftovers(folder_ + "/" + kUploadCheckpointFile);
  int sent = 0;
  std::set<std::string> tried;
  for (;;) {
    const std::vector<PendingDump> dumps = Dumps();
    const PendingDump* next = NextDump(dumps, tried);
    if (!next) break;
    PendingDump dump = *next;
    tried.insert(dump.dump_path);
    std::string fields_text;
    ReadDumpFolderFile(dump.fields_path, &fields_text);
    const Fields fields = ParseFieldsText(fields_text);
    const crashkit::ReportResult result =
        sender_.SendCrashReport(server_url_, fields, {{kDumpPartName, dump.dump_path}}, nullptr);
    if (sender_.count_unsaved()) {
      LOG(WARNING) << "crash reports: the upload count cannot be written, kept for this run";
    }
    if (result == crashkit::RESULT_SUCCEEDED) {
      ++sent;
      LOG(INFO) << "crash report sent: " << dump.dump_path;
      Forget(dump);
      continue;
    }
    if (result == crashkit::RESULT_THROTTLED && sender_.count_unknown()) {
      LOG(INFO) << "crash reports: today's count is not known (another run could not write it), "
                   "so none more go today";
      break;
    }
    if (result == crashkit::RESULT_THROTTLED) {
      LOG(INFO) << "crash reports: today's limit reached";
      break;
    }
    if (result == crashkit::RESULT_UNCOUNTED) {
      LOG(WARNING) << "crash reports: today's count can be kept nowhere; none go now";
      break;
    }
    // Tried: whatever the answer, the others go first next time.
    bool recorded = MarkTried(&dump, clock_());
    const int status = sender_.last_status();
    if (result == crashkit::RESULT_REJECTED) {
      LOG(WARNING) << "crash report refused by the server (" << status << "): " << dump.dump_path;
      Forget(dump);
      continue;
    }
    // Only a server error answered to this very report says something of the
    // report; no answer, a proxy's or a busy collector's answer says nothing
    // of it, and counting those would drop every dump of a week offline.
    if (result != crashkit::RESULT_COLLECTOR_FAILED) {
      LOG(INFO) << "crash report not sent (" << status << "), kept for later: " << dump.dump_path;
    } else if (dump.failed_rounds + 1 >= settings_.max_failed_rounds) {
      LOG(WARNING) << "crash report dropped after " << dump.failed_rounds + 1
                   << " failed rounds: " << dump.dump_path;
      Forget(dump);
      break;
    } else {
      LOG(INFO) << "crash report not sent (" << status << "), kept for later: " << dump.dump_path;
      recorded = CountFailedRound(&dump) && recorded;
    }
    if (!recorded) {
      // The next start would read the dump as never tried and put it first
      // again, for ever, in front of the others: they go in this round.
      unrecorded_tries_[dump.dump_path] = {dump.failed_rounds, dump.last_tried};
      continue;
    }
    // The collector, or the way to it, takes no reports now.
    break;
  }
  return sent;
}

}  // namespace cef_crash
