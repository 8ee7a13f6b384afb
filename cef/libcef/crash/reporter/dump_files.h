#ifndef CEF_LIBCEF_CRASH_REPORTER_DUMP_FILES_H_
#define CEF_LIBCEF_CRASH_REPORTER_DUMP_FILES_H_

#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The crash reports folder: "<id>.dmp" minidumps, each with "<id>.fields"
// beside it once its process wrote the report's fields, and "<id>.failures"
// once a round tried to send it. Only regular files count: a link or a FIFO
// in the place of one is never followed nor read.
namespace cef_crash {

// The folder's name inside the cache folder.
constexpr char kCrashReportsFolderName[] = "Crash Reports";
constexpr char kDumpSuffix[] = ".dmp";
constexpr char kFieldsSuffix[] = ".fields";
// Fields being written; renamed to kFieldsSuffix once whole.
constexpr char kFieldsTempSuffix[] = ".fields.tmp";
// How many rounds failed to send the dump and when one last tried it, as
// two decimal numbers.
constexpr char kFailuresSuffix[] = ".failures";

// Pending dumps kept at most, and their longest stay.
constexpr size_t kMaxPendingDumps = 20;
constexpr time_t kMaxDumpAgeSeconds = 30 * 24 * 60 * 60;
// A dump still without its fields this long after it was written will never
// get them: its process died while writing it.
constexpr time_t kMaxUnfinishedDumpAgeSeconds = 60 * 60;

using Clock = std::function<time_t()>;

// "<folder>/<id>.fields" for "<folder>/<id>.dmp".
std::string FieldsPathFor(const std::string& dump_path);
// "<folder>/<id>.failures" for "<folder>/<id>.dmp".
std::string FailuresPathFor(const std::string& dump_path);

// Creates `folder` (and its parents) when missing and makes it private to
// the user (0700). False when it is not a folder afterwards.
bool MakePrivateFolder(const std::string& folder);

struct PendingDump {
  std::string dump_path;
  std::string fields_path;
  time_t written = 0;  // the dump's modification time
  bool has_fields = false;  // its process finished it: it can be sent
  int failed_rounds = 0;  // rounds that could not send it
  time_t last_tried = 0;  // when a round last tried it; 0: never
};

// The whole content of the regular file at `path` into `text`; false, with
// `text` empty, for anything else (missing, a link, a FIFO), a failed read or
// a file longer than `max_bytes`, of which no more than that is read.
bool ReadDumpFolderFile(const std::string& path, std::string* text,
                        size_t max_bytes = std::numeric_limits<size_t>::max());

// The dumps in `folder`, oldest first.
std::vector<PendingDump> ListDumps(const std::string& folder);

// Deletes a dump with the files beside it.
void RemoveDump(const PendingDump& dump);

// Records that a round tries `dump` at `when`; false when the record could
// not be written (`dump` holds it all the same).
bool MarkTried(PendingDump* dump, time_t when);

// Records that one more round could not send `dump`; false when the record
// could not be written (`dump` holds it all the same).
bool CountFailedRound(PendingDump* dump);

// Deletes the dumps older than kMaxDumpAgeSeconds at `now`, those without
// fields older than kMaxUnfinishedDumpAgeSeconds (with a log line), then all
// but the kMaxPendingDumps newest, and the files beside a dump (fields
// finished or not, failure counts) left without it.
void PruneDumps(const std::string& folder, time_t now);

}  // namespace cef_crash

#endif  // CEF_LIBCEF_CRASH_REPORTER_DUMP_FILES_H_
