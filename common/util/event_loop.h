#ifndef COMMON_UTIL_EVENT_LOOP_H_
#define COMMON_UTIL_EVENT_LOOP_H_

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/io_context_strand.hpp>
#include <asio/steady_timer.hpp>

namespace comm {

// A unit of work for a loop.
using Task = std::function<void()>;

// A fixed set of worker threads that run posted tasks.
//
// Post modes:
//   1 (dispatch): runs at once, nested in the caller, when the caller is a
//     worker of this loop inside a task; otherwise queued.
//   2 (serial): always queued; never runs concurrently with another mode-2
//     task and runs after every mode-2 task posted before it.
//   any other value: the task is dropped without running.
//
// On a loop with one worker every queued task, whatever its mode, runs in the
// order it was posted (analytics relies on an init posted in mode 2 running
// before an event posted after it in mode 1).
//
// Lifetime: post from any thread; end the loop either with release()
// (asynchronous: the loop joins its workers and deletes itself on a thread of
// its own, so the loop must have been created with new) or by destroying it
// from a thread that is not one of its workers (the destructor stops and joins
// the workers; queued tasks never run). A loop may also simply live until the
// process ends. A task must not throw: an exception leaving a task terminates
// the process.
class EventLoop {
 public:
  // `name` only labels the call site; it is not kept. Starts `threads`
  // workers; throws std::system_error when a thread cannot be started.
  EventLoop(const std::string& name, int threads);
  ~EventLoop();

  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void post(Task task, int mode);
  // As post; the loop keeps a reference to the task until it has run.
  void postShared(std::shared_ptr<Task> task, int mode);
  // Runs the task on a worker after `delay_ms` milliseconds on the steady
  // clock. 0 behaves as post(task, 1); a negative delay expires at once.
  // A delay still pending when the loop is released never runs.
  void postDelayed(Task task, int64_t delay_ms);

  // Writes "Loop Release", stops the loop (queued tasks never run, a running
  // task finishes), then joins the workers and deletes the loop on a release
  // thread of its own (see JoinReleaseThreads). Call once; do not touch the loop afterwards. If
  // that thread cannot be started the loop stays stopped and is not freed.
  void release();

  // Waits until every release thread started so far has ended. A module that
  // carries this library and is about to be unloaded calls it, so that no
  // release thread is still running the module's code when it goes away.
  static void JoinReleaseThreads();

 private:
  using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

  template <typename Handler>
  void enqueue(Handler&& handler, int mode);
  void joinAndDelete();
  void stopAndJoinWorkers();

  asio::io_context io_service_;
  asio::io_context::strand strand_;
  WorkGuard work_;
  std::vector<std::thread> workers_;
};

// One delayed task: the task and the timer that releases it. The pending wait
// holds the only lasting reference, so the event lives exactly as long as the
// wait (or as long as the loop's service, when the loop is released first).
// Destroying the event destroys its timer, which cancels the timer.
class DelayEvent : public std::enable_shared_from_this<DelayEvent> {
 public:
  DelayEvent(asio::io_context& io_service, Task task);

  DelayEvent(const DelayEvent&) = delete;
  DelayEvent& operator=(const DelayEvent&) = delete;

  // Arms the timer; the task runs on a worker when it expires without error.
  void start(int64_t delay_ms);

 private:
  std::shared_ptr<Task> task_;
  asio::steady_timer timer_;
};

}  // namespace comm

#endif  // COMMON_UTIL_EVENT_LOOP_H_
