#ifndef CRASH_REPORT_CRASH_REPORT_SERVER_H_
#define CRASH_REPORT_CRASH_REPORT_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "crash_report/crashkit/crash_generation_server.h"
#include "crash_report/manual_reset_event.h"
#include "crash_report/timer_queue_timer.h"

// The fixed crash pipe of the updater's crash client.
constexpr char kCrashPipeName[] = "\\\\.\\pipe\\BreakpadCrashServices\\ZumovaUpdateAppServer";
constexpr char kDumpFolderName[] = "zumova_dumps";
constexpr char kCheckpointFileName[] = "update_crash_reporter.cfg";
// The fourth idle tick in a row stops the server.
constexpr int kIdleTickLimit = 3;

// Names and waits of one crash-report server; tests shorten the waits and
// use pipe names and checkpoint files of their own.
struct CrashReportSettings {
  std::string pipe_name = kCrashPipeName;
  std::string checkpoint_file = kCheckpointFileName;
  std::chrono::milliseconds heart_beat_due{3000};
  std::chrono::milliseconds heart_beat_period{3000};
  std::chrono::milliseconds longest_wait{600000};
  // Pauses between upload attempts grow by this step: 2000 ms, 4000 ms.
  std::chrono::milliseconds retry_pause_step{2000};
  // Waits out one pause between upload attempts; true when uploads are to
  // end instead. Unset: the server's own wait. Tests put in their own to see
  // the pauses without waiting them out; the end of uploads still ends them.
  std::function<bool(std::chrono::milliseconds)> wait_retry_pause;
};

// The process-wide state of the crash-report server: the crash generation
// server, the heart beat that ends the program when it has been idle, and
// the counts of connected clients and pending uploads.
class CrashReportServer {
 public:
  explicit CrashReportServer(CrashReportSettings settings = {});
  ~CrashReportServer();

  CrashReportServer(const CrashReportServer&) = delete;
  CrashReportServer& operator=(const CrashReportServer&) = delete;

  // 0 started, 1 a server exists already, -1 the dump folder cannot be
  // created, -2 the server did not start (another instance holds the pipe).
  int start_server(const std::string& dump_folder, const std::string& url);

  // Creates the stop event and the heart-beat timer; returns the event, or
  // null without a server.
  ManualResetEvent* start_heart_beat();

  // Releases the server, the timer (waiting for a running tick), the
  // uploads (ending those still running and waiting for them) and the event.
  void clear_up();

  // One heart-beat tick; `crash_server` is the timer's parameter.
  void TimerRoutine(const crashkit::CrashGenerationServer* crash_server);

  // Hands a dump file to an upload work item (pending uploads + 1).
  void QueueUpload(const std::string& dump_path);
  // Called by an upload work item as its last act.
  void UploadDone() { --pending_uploads_; }
  // For an upload work item: waits up to `pause`; true when uploads are to
  // end instead.
  bool UploadsEndWithin(std::chrono::milliseconds pause);
  // Set while uploads are to end: a transfer under way stops.
  const std::atomic<bool>* uploads_ending() const { return &uploads_ending_; }

  int clients() const { return clients_.load(); }
  int pending_uploads() const { return pending_uploads_.load(); }
  const std::string& upload_url() const { return upload_url_; }
  const std::string& dump_folder() const { return dump_folder_; }
  const CrashReportSettings& settings() const { return settings_; }

 private:
  static void OnClientConnectedCallback(void* context, const crashkit::ClientInfo* client);
  static void OnClientDumpRequestCallback(void* context, const crashkit::ClientInfo* client,
                                          const std::string* file_path);
  static void OnClientExitedCallback(void* context, const crashkit::ClientInfo* client);
  static void OnClientUploadRequestCallback(void* context, uint32_t crash_id);

  // Ends the running uploads and waits for their threads: none may outlive
  // the program's clean-up and use what static destruction takes away.
  void EndUploads();

  struct UploadThread {
    std::thread thread;
    std::unique_ptr<std::atomic<bool>> done;
  };

  const CrashReportSettings settings_;
  std::unique_ptr<crashkit::CrashGenerationServer> crash_server_;
  std::unique_ptr<ManualResetEvent> stop_event_;
  std::unique_ptr<TimerQueueTimer> heart_beat_timer_;
  int idle_ticks_ = 0;  // touched only by the tick
  std::atomic<int> pending_uploads_{0};
  std::atomic<int> clients_{0};
  std::mutex uploads_mutex_;
  std::condition_variable uploads_cv_;
  std::atomic<bool> uploads_ending_{false};
  std::list<UploadThread> upload_threads_;  // under uploads_mutex_
  // Written before the crash server starts, read-only while it runs.
  std::string dump_folder_;
  std::string upload_url_;
};

#endif  // CRASH_REPORT_CRASH_REPORT_SERVER_H_
