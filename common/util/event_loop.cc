#include "common/util/event_loop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <iostream>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <asio/dispatch.hpp>
#include <asio/post.hpp>

namespace comm {
namespace {

// The loop's only output: one whole line to standard error, flushed at once.
void WriteLine(const char* line) { std::cerr << line << std::flush; }

// Milliseconds as steady-clock nanoseconds, saturated where the product would
// leave 64 bits (a delay of about 292 years or more).
std::chrono::nanoseconds ToSteadyDuration(int64_t delay_ms) {
  constexpr int64_t kNanosPerMilli = 1000000;
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / kNanosPerMilli;
  if (delay_ms > kLimit) delay_ms = kLimit;
  if (delay_ms < -kLimit) delay_ms = -kLimit;
  return std::chrono::nanoseconds(delay_ms * kNanosPerMilli);
}

// The release threads. They are kept joinable rather than detached, so that a
// module unloading this code can wait for them; ended ones are joined at the
// next release, so the list stays as short as the releases still under way.
struct ReleaseThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

std::mutex& ReleaseThreadsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::list<ReleaseThread>& ReleaseThreads() {
  static auto* threads = new std::list<ReleaseThread>();
  return *threads;
}

}  // namespace

EventLoop::EventLoop(const std::string& /*name*/, int threads)
    : strand_(io_service_), work_(asio::make_work_guard(io_service_)) {
  try {
    for (int i = 0; i < threads; ++i) {
      // An exception leaving a task leaves run() and this thread function,
      // which terminates the process: a task must not throw.
      workers_.emplace_back([this] { io_service_.run(); });
    }
  } catch (...) {
    stopAndJoinWorkers();
    throw;
  }
}

EventLoop::~EventLoop() {
  // A worker cannot join itself: only another thread may destroy the loop.
  assert(
      std::none_of(workers_.begin(), workers_.end(),
                   [](const std::thread& w) { return w.get_id() == std::this_thread::get_id(); }) &&
      "called on one of the loop's own workers");
  WriteLine("~EventLoop\n");
  // Workers still run when the loop is destroyed directly (not through
  // release): stop them and wait for them rather than leave joinable threads
  // behind, whose destruction would end the process.
  stopAndJoinWorkers();
}

template <typename Handler>
void EventLoop::enqueue(Handler&& handler, int mode) {
  if (mode == 1) {
    asio::dispatch(io_service_, std::forward<Handler>(handler));
  } else if (mode == 2) {
    // One worker already runs one task at a time, and the service's queue is
    // first in, first out. The strand would add nothing there but reordering:
    // it queues a task behind a busy strand and re-posts it only when the
    // strand's current task ends, after tasks dispatched in the meantime.
    if (workers_.size() == 1) {
      asio::post(io_service_, std::forward<Handler>(handler));
    } else {
      asio::post(strand_, std::forward<Handler>(handler));
    }
  }
  // Any other mode drops the task.
}

void EventLoop::post(Task task, int mode) {
  if (!task) return;
  enqueue(std::move(task), mode);
}

void EventLoop::postShared(std::shared_ptr<Task> task, int mode) {
  if (!task || !*task) return;
  enqueue([task = std::move(task)] { (*task)(); }, mode);
}

void EventLoop::postDelayed(Task task, int64_t delay_ms) {
  if (!task) return;
  if (delay_ms == 0) {
    enqueue(std::move(task), 1);
    return;
  }
  std::make_shared<DelayEvent>(io_service_, std::move(task))->start(delay_ms);
}

void EventLoop::release() {
  WriteLine("Loop Release\n");
  io_service_.stop();
  work_.reset();
  std::list<ReleaseThread> ended;
  {
    std::lock_guard<std::mutex> lock(ReleaseThreadsMutex());
    std::list<ReleaseThread>& threads = ReleaseThreads();
    for (auto it = threads.begin(); it != threads.end();) {
      auto next = std::next(it);
      if (it->ended->load()) ended.splice(ended.end(), threads, it);
      it = next;
    }
    try {
      auto flag = std::make_shared<std::atomic<bool>>(false);
      threads.push_back(ReleaseThread{std::thread([this, flag] {
                                        joinAndDelete();
                                        flag->store(true);
                                      }),
                                      flag});
    } catch (const std::system_error&) {
      // No release thread: the loop stays stopped and is not freed.
    }
  }
  for (ReleaseThread& done : ended) done.thread.join();
}

void EventLoop::JoinReleaseThreads() {
  std::list<ReleaseThread> threads;
  {
    std::lock_guard<std::mutex> lock(ReleaseThreadsMutex());
    threads.swap(ReleaseThreads());
  }
  for (ReleaseThread& t : threads) t.thread.join();
}

void EventLoop::joinAndDelete() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) {
      WriteLine("Join\n");
      worker.join();
    }
  }
  delete this;
}

void EventLoop::stopAndJoinWorkers() {
  io_service_.stop();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

DelayEvent::DelayEvent(asio::io_context& io_service, Task task)
    : task_(std::make_shared<Task>(std::move(task))), timer_(io_service) {}

void DelayEvent::start(int64_t delay_ms) {
  timer_.expires_after(ToSteadyDuration(delay_ms));
  timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
    if (!error) (*self->task_)();
  });
}

}  // namespace comm
