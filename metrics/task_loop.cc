#include "metrics/task_loop.h"

#include <condition_variable>
#include <utility>

namespace qoe {
namespace {

// Counts loops that have not yet been freed. Made before the library's unload
// teardown, which waits for the count to reach 0, so destroyed after it.
struct ReleaseCounter {
  std::mutex mutex;
  std::condition_variable changed;
  int64_t pending = 0;
};

ReleaseCounter& releaseCounter() {
  static ReleaseCounter instance;
  return instance;
}

// Lives inside a delayed task that never comes due: a released loop destroys
// its pending timers with its service, after its worker has been joined, and
// so destroys this token.
struct ReleaseToken {
  ReleaseToken() {
    ReleaseCounter& counter = releaseCounter();
    std::lock_guard<std::mutex> lock(counter.mutex);
    ++counter.pending;
  }
  ~ReleaseToken() {
    ReleaseCounter& counter = releaseCounter();
    std::lock_guard<std::mutex> lock(counter.mutex);
    --counter.pending;
    counter.changed.notify_all();
  }
  ReleaseToken(const ReleaseToken&) = delete;
  ReleaseToken& operator=(const ReleaseToken&) = delete;
};

constexpr int64_t kNeverDueMs = 24LL * 3600 * 1000;

// The deleter of a task loop. The token counts the loop from its creation;
// at release it moves into the loop's never-due task.
struct ReleaseLoop {
  std::shared_ptr<ReleaseToken> token;
  void operator()(qoecomm::EventLoop* loop) {
    loop->postDelayed([token = std::move(token)] {}, kNeverDueMs);
    loop->release();
  }
};

}  // namespace

std::shared_ptr<qoecomm::EventLoop> makeTaskLoop(const char* name) {
  auto token = std::make_shared<ReleaseToken>();
  return std::shared_ptr<qoecomm::EventLoop>(new qoecomm::EventLoop(name, 1),
                                             ReleaseLoop{std::move(token)});
}

bool waitForReleasedLoops(std::chrono::milliseconds limit) {
  ReleaseCounter& counter = releaseCounter();
  std::unique_lock<std::mutex> lock(counter.mutex);
  return counter.changed.wait_for(lock, limit, [&counter] { return counter.pending == 0; });
}

uint64_t TaskTimer::begin(const char* loopName) {
  auto fresh = makeTaskLoop(loopName);
  std::shared_ptr<qoecomm::EventLoop> previous;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::exchange(loop_, std::move(fresh));
    generation = ++generation_;
    stopped_ = false;
  }
  return generation;  // `previous` is released here, outside the lock.
}

void TaskTimer::end() { setStopped(true); }

bool TaskTimer::stopped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

void TaskTimer::setStopped(bool stopped) {
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = stopped;
}

bool TaskTimer::current(uint64_t generation) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopped_ && generation == generation_;
}

bool TaskTimer::arm(uint64_t generation, int64_t delayMs, qoecomm::Task tick) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_ || generation != generation_ || !loop_) return false;
  loop_->postDelayed(std::move(tick), delayMs);
  return true;
}

bool TaskTimer::post(qoecomm::Task task, int mode) {
  std::shared_ptr<qoecomm::EventLoop> loop;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loop = loop_;
  }
  if (!loop) return false;
  loop->post(std::move(task), mode);
  return true;
}

bool TaskTimer::postKeepingLoop(qoecomm::Task task, int mode) {
  std::shared_ptr<qoecomm::EventLoop> loop;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loop = loop_;
  }
  if (!loop) return false;
  qoecomm::EventLoop* target = loop.get();
  // The loop's last reference may go with this task, on the loop's own
  // worker; its release then ends the loop once the task has returned.
  target->post([task = std::move(task), loop = std::move(loop)] { task(); }, mode);
  return true;
}

void TaskTimer::dropLoop() {
  std::shared_ptr<qoecomm::EventLoop> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(loop_);
  }
}

}  // namespace qoe
