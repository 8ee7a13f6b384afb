#ifndef CEF_LIBCEF_URLREQUEST_CURL_WORKER_H_
#define CEF_LIBCEF_URLREQUEST_CURL_WORKER_H_

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libcef/urlrequest/curl_transfer.h"
#include "libcef/urlrequest/transfer_types.h"
#include "platform/thread_checker.h"

namespace cef_net_internal {

// The one thread that runs every URL request's transfer, all through one
// libcurl multi handle: transfers share connections and cost no thread
// each. Requests reach it as commands and it answers through each
// transfer's observer.
class CurlWorker {
 public:
  // Queues a transfer, starting the worker when it is not running; answers
  // the transfer's id (unique for the process). Any thread.
  static uint64_t Start(TransferParams params, std::shared_ptr<TransferObserver> observer);
  // Drops the transfer: its observer hears nothing more after the worker
  // handles this. Any thread; unknown or finished ids are ignored.
  static void Cancel(uint64_t id);
  // Lets a transfer its observer paused (by refusing data) go on. Any
  // thread; unknown or finished ids are ignored.
  static void Resume(uint64_t id);
  // Stops and joins the worker if it runs; unfinished transfers are dropped
  // without a completion. A later Start() starts a new worker.
  static void Shutdown();
  // Sent when a request carries no User-Agent of its own; kept across
  // worker restarts. Any thread.
  static void SetUserAgent(const std::string& user_agent);

  ~CurlWorker();
  CurlWorker(const CurlWorker&) = delete;
  CurlWorker& operator=(const CurlWorker&) = delete;

 private:
  struct Command {
    enum Action { kStart, kCancel, kResume };
    Action action = kStart;
    uint64_t id = 0;
    std::unique_ptr<CurlTransfer> transfer;  // kStart only
  };

  CurlWorker();
  void Queue(Command command);
  void Run();
  void ApplyCommands(std::vector<Command> commands);
  void ReapFinished();

  CURLM* multi_;

  std::mutex mutex_;
  std::vector<Command> commands_;  // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_

  std::map<uint64_t, std::unique_ptr<CurlTransfer>> active_;  // worker thread only
  platform::ThreadChecker worker_thread_;
  std::thread thread_;
};

}  // namespace cef_net_internal

#endif  // CEF_LIBCEF_URLREQUEST_CURL_WORKER_H_
