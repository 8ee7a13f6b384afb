/*
 * Runs the crash generation server on the configured pipe, counts connected clients through its
 * callbacks, and uploads each written dump on a thread of its own. A heart-beat timer reads those
 * counts each period. After enough idle ticks it sets the stop event that RunCrashReport waits on.
 * start_server comes first, then start_heart_beat. clear_up, which the destructor repeats,
 * releases everything in a set order.
 */
#include "crash_report/crash_report_server.h"

#include <system_error>
#include <thread>

#include "crash_report/server_log.h"
#include "crash_report/upload_routine.h"
#include "platform/private_folder.h"
#include "platform/replace_file.h"

CrashReportServer::CrashReportServer(CrashReportSettings settings)
    : settings_(std::move(settings)) {}

CrashReportServer::~CrashReportServer() {
  // The server goes first, so no callback queues an upload after EndUploads has joined the
  // threads. The timer goes before the event, since a running tick may set it.
  crash_server_.reset();
  heart_beat_timer_.reset();
  EndUploads();
  stop_event_.reset();
}

int CrashReportServer::start_server(const std::string& dump_folder, const std::string& url) {
  if (crash_server_) {
    server_log("server exist already!\n");
    return 1;
  }
  server_log("start server!\n");
  // Dumps hold process memory: the folder is the user's alone.
  if (!platform::EnsurePrivateFolder(dump_folder)) {
    server_log("Unable to create dump directory\n");
    return -1;
  }
  // Kept before the server starts: a dump request may come at once.
  dump_folder_ = dump_folder;
  upload_url_ = url;
  crash_server_ = std::make_unique<crashkit::CrashGenerationServer>(
      settings_.pipe_name, &CrashReportServer::OnClientConnectedCallback, this,
      &CrashReportServer::OnClientDumpRequestCallback, this,
      &CrashReportServer::OnClientExitedCallback, this,
      &CrashReportServer::OnClientUploadRequestCallback, this, true, &dump_folder_);
  if (!crash_server_->Start()) {
    server_log("Unable to start server\xEF\xBC\x81\n");
    // Released so that a later start_server can try again instead of answering 1.
    crash_server_.reset();
    return -2;
  }
  server_log(" start server success\n");
  // Only the instance that holds the pipe writes the checkpoint.
  platform::RemoveReplaceLeftovers(settings_.checkpoint_file);
  return 0;
}

ManualResetEvent* CrashReportServer::start_heart_beat() {
  if (!crash_server_) {
    server_log("error, server not init yet!\n");
    return nullptr;
  }
  if (heart_beat_timer_) {
    server_log("already started heart beat!\n");
    return stop_event_.get();
  }
  if (!stop_event_) stop_event_ = std::make_unique<ManualResetEvent>();
  const crashkit::CrashGenerationServer* parameter = crash_server_.get();
  try {
    heart_beat_timer_ =
        std::make_unique<TimerQueueTimer>(settings_.heart_beat_due, settings_.heart_beat_period,
                                          [this, parameter] { TimerRoutine(parameter); });
  } catch (const std::system_error&) {
    // Without a timer the wait ends at its longest.
    return stop_event_.get();
  }
  server_log("start heart beat success!\n");
  return stop_event_.get();
}

void CrashReportServer::clear_up() {
  server_log("breakpad_server clear_up\n");
  crash_server_.reset();
  heart_beat_timer_.reset();
  EndUploads();
  stop_event_.reset();
}

void CrashReportServer::TimerRoutine(const crashkit::CrashGenerationServer* crash_server) {
  if (!crash_server) {
    server_log("TimerRoutine lpParam is NULL\n");
    stop_event_->Set();
    return;
  }
  // One reading per tick, so the line tells what the tick decided on.
  const int clients = clients_.load();
  const int pending_uploads = pending_uploads_.load();
  server_log("timer signaled heart beat: %d. clients: %d\n", idle_ticks_, clients);
  // Any client or upload resets the count, so only consecutive idle ticks stop the server. With
  // the default settings (limit 3, 3000 ms period), the fourth idle tick in a row, about 12 s
  // after the last activity, sets the event.
  if (clients > 0 || pending_uploads > 0) {
    idle_ticks_ = 0;
    return;
  }
  if (++idle_ticks_ > kIdleTickLimit) {
    stop_event_->Set();
    server_log("heart_beat_stop .\n");
  }
}

void CrashReportServer::QueueUpload(const std::string& dump_path) {
  // Counted before the work item can finish and count down.
  ++pending_uploads_;
  std::lock_guard<std::mutex> lock(uploads_mutex_);
  // Threads of finished uploads are let go here, so they do not pile up.
  for (auto it = upload_threads_.begin(); it != upload_threads_.end();) {
    // Only finished threads are joined, so the lock is never held while waiting on a running
    // upload.
    if (it->done->load()) {
      it->thread.join();
      it = upload_threads_.erase(it);
    } else {
      ++it;
    }
  }
  try {
    // The flag lives on the heap so that its address stays fixed while the entry moves into the
    // list.
    auto done = std::make_unique<std::atomic<bool>>(false);
    std::atomic<bool>* flag = done.get();
    std::thread thread([this, dump_path, flag] {
      UploadRoutine(this, dump_path);
      flag->store(true);
    });
    upload_threads_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    server_log("Unable to queue the upload of %s\n", dump_path.c_str());
    // The thread was never created, so no work item will call UploadDone; the count taken above is
    // given back here.
    --pending_uploads_;
  }
}

bool CrashReportServer::UploadsEndWithin(std::chrono::milliseconds pause) {
  if (settings_.wait_retry_pause) {
    return settings_.wait_retry_pause(pause) || uploads_ending_.load();
  }
  std::unique_lock<std::mutex> lock(uploads_mutex_);
  // Wakes early when EndUploads notifies. The predicate also covers a notify that came before this
  // wait, because uploads_ending_ is set under the same lock.
  return uploads_cv_.wait_for(lock, pause, [this] { return uploads_ending_.load(); });
}

void CrashReportServer::EndUploads() {
  std::list<UploadThread> threads;
  {
    std::lock_guard<std::mutex> lock(uploads_mutex_);
    uploads_ending_ = true;
    // Swapped out under the lock, so the joins below run without it and upload threads blocked in
    // UploadsEndWithin can still take it.
    threads.swap(upload_threads_);
  }
  uploads_cv_.notify_all();
  for (auto& upload : threads) upload.thread.join();
  uploads_ending_ = false;
}

void CrashReportServer::OnClientConnectedCallback(void* context,
                                                  const crashkit::ClientInfo* client) {
  server_log("OnClientConnectedCallback Client: %d\n", static_cast<int>(client->pid()));
  // The crash generation server calls this only on a valid registration, and it calls the exit
  // callback only for registered connections, so the two counts stay paired.
  ++static_cast<CrashReportServer*>(context)->clients_;
}

void CrashReportServer::OnClientDumpRequestCallback(void* context,
                                                    const crashkit::ClientInfo* client,
                                                    const std::string* file_path) {
  server_log("OnClientDumpRequestCallback-->client: %d file_path:%s\n",
             static_cast<int>(client->pid()), file_path ? file_path->c_str() : "");
  // A null path comes when the crash generation server does not write dumps; nothing is uploaded
  // then.
  if (!file_path) return;
  static_cast<CrashReportServer*>(context)->QueueUpload(*file_path);
}

void CrashReportServer::OnClientExitedCallback(void* context, const crashkit::ClientInfo* client) {
  server_log("OnClientExitedCallback client: %d\n", static_cast<int>(client->pid()));
  --static_cast<CrashReportServer*>(context)->clients_;
}

void CrashReportServer::OnClientUploadRequestCallback(void*, uint32_t crash_id) {
  server_log("OnClientUploadRequestCallback--> crash_id:%d\n", static_cast<int>(crash_id));
}
