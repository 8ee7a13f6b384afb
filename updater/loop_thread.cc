/*
 * Runs a single worker thread fed by a mutex-guarded message queue. InvokeOnLoopThread stores a
 * task under a fresh key and posts that key; the thread takes messages in order and runs the task
 * it finds. One condition variable serves both the queue and the event_ flag, which the thread
 * sets on start and on quit. initLoop and the destructor therefore wait on the same signal. A task
 * withdrawn by RemoveTasks leaves its message behind, and that message then finds no task.
 */
#include "updater/loop_thread.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "updater/logger.h"
#include "updater/protocol.h"

namespace helper {
namespace {

constexpr unsigned kQuitMessage = 0x0012;
constexpr int kStartWaitMs = 3000;
constexpr int kQuitWaitMs = 500;
constexpr int kRetryPauseMs = 2000;

unsigned long NextKey() {
  // Keys start at 1 and are drawn from one counter for every instance.
  static std::atomic<unsigned long> counter{0};
  return ++counter;
}

}  // namespace

LoopThreadAsync& LoopThreadAsync::instance() {
  static LoopThreadAsync loop;
  return loop;
}

LoopThreadAsync::~LoopThreadAsync() {
  if (thread_.joinable()) {
    // The quit message carries key 0, which the loop returns as its exit code.
    post(Message{kQuitMessage, 0});
    Log("helper::LoopThreadAsync::~LoopThreadAsync", __LINE__, kLogVerbose,
        "PostThreadMessage WM_QUIT");
    // A thread cannot be safely cut off from outside; a task that is still
    // running after the wait is let finish.
    waitEvent(kQuitWaitMs);
    thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

bool LoopThreadAsync::initLoop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // running_ is set before the thread exists, so a concurrent caller returns at once without
    // waiting for the thread to report.
    if (running_) return true;
    event_ = false;
    running_ = true;
  }
  if (thread_.joinable()) thread_.join();  // a loop that has quit
  thread_ = std::thread([this] { _loop_thread(); });
  if (!waitEvent(kStartWaitMs)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared so that a later wait sees only the quit signal.
    event_ = false;
  }
  Log("helper::LoopThreadAsync::initLoop", __LINE__, kLogVerbose, "waiting for event over");
  return true;
}

void LoopThreadAsync::InvokeOnLoopThread(const void* owner, Task task) {
  // When the thread did not report in time, the task is still queued after a 2000 ms pause and
  // runs only if the thread comes up.
  if (!initLoop()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryPauseMs));
    Log("helper::LoopThreadAsync::InvokeOnLoopThread", __LINE__, kLogVerbose,
        "failed and watiting thread event");
  }
  unsigned long key = NextKey();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The task is stored before its message is posted, so the loop always finds it unless it was
    // withdrawn first.
    tasks_.emplace(key, std::make_pair(owner, std::move(task)));
  }
  post(Message{kTaskMessage, key});
}

void LoopThreadAsync::RemoveTasks(const void* owner) {
  // Destroying the tasks outside the lock lets their captured objects call back into the loop
  // without deadlocking on the non-recursive mutex.
  std::vector<Task> withdrawn;  // destroyed after the lock is let go
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->second.first == owner) {
        withdrawn.push_back(std::move(it->second.second));
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

int LoopThreadAsync::_loop_thread() {
  Log("helper::LoopThreadAsync::_loop_thread", __LINE__, kLogVerbose, "message thread begin");
  setEvent();
  for (;;) {
    Message message;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty(); });
      message = queue_.front();
      queue_.pop_front();
    }
    if (message.message == kQuitMessage) {
      Log("helper::LoopThreadAsync::_loop_thread", __LINE__, kLogVerbose,
          "WM_QUIT, exit message loop");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared so the next initLoop starts a new thread; messages still in the queue are left
        // there.
        running_ = false;
      }
      setEvent();
      int code = static_cast<int>(message.key);
      Log("helper::LoopThreadAsync::_loop_thread", __LINE__, kLogVerbose, "message loop exit: %d\n",
          code);
      return code;
    }
    PreTranslateMessage(message);
  }
}

bool LoopThreadAsync::PreTranslateMessage(const Message& message) {
  Log("helper::LoopFilter::PreTranslateMessage", __LINE__, kLogVerbose, "msg:%u\n",
      message.message);
  if (message.message != kTaskMessage) return false;
  Task task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tasks_.find(message.key);
    if (it == tasks_.end()) return false;  // withdrawn before its turn
    task = std::move(it->second.second);
    tasks_.erase(it);
  }
  // Run without the lock, so a task may post further tasks.
  if (task) task();
  return false;
}

void LoopThreadAsync::post(Message message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(message);
  }
  changed_.notify_all();
}

void LoopThreadAsync::setEvent() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    event_ = true;
  }
  changed_.notify_all();
}

bool LoopThreadAsync::waitEvent(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return event_; });
}

}  // namespace helper
