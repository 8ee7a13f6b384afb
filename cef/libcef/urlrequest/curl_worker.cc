/*
 * Runs every transfer on one background thread through a shared libcurl multi handle. The static
 * entry points may be called from any thread: they queue commands under mutex_ and wake the multi
 * handle. The thread swaps the queue out, applies it, drives libcurl, hands finished transfers
 * their completion and then waits up to kMaxPollMs. Start creates the worker lazily and Shutdown
 * joins it.
 */
#include "libcef/urlrequest/curl_worker.h"

#include "platform/curl_global.h"

#include <atomic>
#include <utility>

namespace cef_net_internal {
namespace {

std::mutex g_worker_mutex;
CurlWorker* g_worker = nullptr;  // guarded by g_worker_mutex

std::mutex g_user_agent_mutex;
std::string g_user_agent;  // guarded by g_user_agent_mutex

// Read once at Start, so a transfer keeps the agent it was queued with even if SetUserAgent runs
// later.
std::string UserAgent() {
  std::lock_guard<std::mutex> lock(g_user_agent_mutex);
  return g_user_agent;
}

// Longest wait between two looks at the multi handle when nothing wakes it.
constexpr int kMaxPollMs = 1000;

}  // namespace

// The transfer is built before g_worker_mutex is taken, so option setup does not hold up other
// callers.
uint64_t CurlWorker::Start(TransferParams params, std::shared_ptr<TransferObserver> observer) {
  // Ids are unique across worker restarts, so a late Cancel of an old
  // transfer can never hit a new one.
  static std::atomic<uint64_t> next_id{1};
  const uint64_t id = next_id.fetch_add(1);
  platform::EnsureCurlGlobalInit();
  // The easy handle is only configured here; libcurl runs it on the worker.
  auto transfer =
      std::make_unique<CurlTransfer>(std::move(params), std::move(observer), UserAgent());
  std::lock_guard<std::mutex> lock(g_worker_mutex);
  if (!g_worker) g_worker = new CurlWorker();
  g_worker->Queue(Command{Command::kStart, id, std::move(transfer)});
  return id;
}

void CurlWorker::Cancel(uint64_t id) {
  std::lock_guard<std::mutex> lock(g_worker_mutex);
  if (g_worker) g_worker->Queue(Command{Command::kCancel, id, nullptr});
}

void CurlWorker::Resume(uint64_t id) {
  std::lock_guard<std::mutex> lock(g_worker_mutex);
  if (g_worker) g_worker->Queue(Command{Command::kResume, id, nullptr});
}

// g_worker is cleared under the lock but deleted outside it: the destructor joins the thread, and
// a Start meanwhile creates a fresh worker instead of waiting.
void CurlWorker::Shutdown() {
  CurlWorker* worker = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_worker_mutex);
    worker = g_worker;
    g_worker = nullptr;
  }
  delete worker;
}

CurlWorker::CurlWorker() : multi_(curl_multi_init()) {
  worker_thread_.Detach();  // bound by Run
  thread_ = std::thread([this] { Run(); });
}

// The wakeup ends the poll so Run sees stopping_; the multi handle is cleaned up only after the
// join, when the thread no longer uses it.
CurlWorker::~CurlWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void CurlWorker::Queue(Command command) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(std::move(command));
  }
  curl_multi_wakeup(multi_);
}

void CurlWorker::SetUserAgent(const std::string& user_agent) {
  std::lock_guard<std::mutex> lock(g_user_agent_mutex);
  g_user_agent = user_agent;
}

// Commands are swapped out under the lock and applied without it, so Queue never waits on libcurl.
// After stopping, running transfers and unapplied commands, including queued starts, are destroyed
// without Finish.
void CurlWorker::Run() {
  DCHECK_ON_BOUND_THREAD(worker_thread_);
  for (;;) {
    std::vector<Command> commands;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      commands.swap(commands_);
    }
    ApplyCommands(std::move(commands));
    int running = 0;
    curl_multi_perform(multi_, &running);
    ReapFinished();
    curl_multi_poll(multi_, nullptr, 0, kMaxPollMs, nullptr);
  }
  for (auto& entry : active_) curl_multi_remove_handle(multi_, entry.second->handle());
  active_.clear();
  std::vector<Command> unstarted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    unstarted.swap(commands_);
  }
}

void CurlWorker::ApplyCommands(std::vector<Command> commands) {
  DCHECK_ON_BOUND_THREAD(worker_thread_);
  for (Command& command : commands) {
    if (command.action == Command::kStart) {
      CURL* handle = command.transfer->handle();
      active_[command.id] = std::move(command.transfer);
      // The id, not a pointer, is stored in the handle, and ReapFinished looks it up in active_.
      curl_easy_setopt(handle, CURLOPT_PRIVATE, reinterpret_cast<char*>(command.id));
      curl_multi_add_handle(multi_, handle);
      continue;
    }
    auto it = active_.find(command.id);
    if (it == active_.end()) continue;
    if (command.action == Command::kResume) {
      // May hand the data held since the pause to the observer at once.
      curl_easy_pause(it->second->handle(), CURLPAUSE_CONT);
      continue;
    }
    // A cancelled handle leaves the multi handle before its transfer is destroyed, since the
    // destructor cleans up the easy handle.
    curl_multi_remove_handle(multi_, it->second->handle());
    active_.erase(it);
  }
}

void CurlWorker::ReapFinished() {
  DCHECK_ON_BOUND_THREAD(worker_thread_);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    char* private_data = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &private_data);
    const CURLcode result = message->data.result;
    auto it = active_.find(reinterpret_cast<uint64_t>(private_data));
    // The handle is removed even when its id is unknown. The transfer leaves active_ before Finish
    // and is destroyed at the end of the iteration.
    curl_multi_remove_handle(multi_, message->easy_handle);
    if (it == active_.end()) continue;
    std::unique_ptr<CurlTransfer> transfer = std::move(it->second);
    active_.erase(it);
    transfer->Finish(result);
  }
}

}  // namespace cef_net_internal
