#ifndef UPDATER_LOOP_THREAD_H_
#define UPDATER_LOOP_THREAD_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace helper {

// A thread of its own that runs posted tasks one at a time, in the order
// they were posted. Tasks are kept under a key until their message is
// handled; an owner can withdraw its tasks that have not run yet. The
// library's own operations do not use it.
class LoopThreadAsync {
 public:
  using Task = std::function<void()>;
  // The message that carries a task's key.
  static constexpr unsigned kTaskMessage = 0x8001;

  static LoopThreadAsync& instance();

  LoopThreadAsync() = default;
  LoopThreadAsync(const LoopThreadAsync&) = delete;
  LoopThreadAsync& operator=(const LoopThreadAsync&) = delete;
  // Asks the loop to quit and waits for it (a running task is let finish).
  ~LoopThreadAsync();

  // Starts the thread; false when it did not report within 3000 ms.
  bool initLoop();
  void InvokeOnLoopThread(const void* owner, Task task);
  // Withdraws every task of `owner` that has not started yet.
  void RemoveTasks(const void* owner);

 private:
  struct Message {
    unsigned message;
    unsigned long key;  // task key, or the quit code
  };
  int _loop_thread();
  // Runs the task a message names; never claims the message.
  bool PreTranslateMessage(const Message& message);
  void post(Message message);
  void setEvent();
  bool waitEvent(int milliseconds);

  std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  bool event_ = false;
  bool running_ = false;
  std::deque<Message> queue_;
  std::map<unsigned long, std::pair<const void*, Task>> tasks_;
  std::thread thread_;
};

// Posts tasks to the shared loop thread as their owner and withdraws the
// ones still waiting when it goes away.
class LoopClient {
 public:
  LoopClient() { LoopThreadAsync::instance().initLoop(); }
  ~LoopClient() { LoopThreadAsync::instance().RemoveTasks(this); }
  LoopClient(const LoopClient&) = delete;
  LoopClient& operator=(const LoopClient&) = delete;

  void post(LoopThreadAsync::Task task) {
    LoopThreadAsync::instance().InvokeOnLoopThread(this, std::move(task));
  }
};

}  // namespace helper

#endif  // UPDATER_LOOP_THREAD_H_
