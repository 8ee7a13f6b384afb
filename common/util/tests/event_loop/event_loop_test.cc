#include "common/util/event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/qoecomm_event_loop.h"
#include "testing/support/wait_until.h"

namespace {

using comm::EventLoop;
using comm::Task;

// Upper bound for anything a test waits for; never reached when things work.
constexpr std::chrono::seconds kLongWait{10};

// A one-shot event between threads.
class Signal {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kLongWait, [this] { return set_; });
  }
  bool IsSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// Sets a signal when destroyed: captured by a task, it tells when the loop has
// let go of the task (run or not).
class OnDestroy {
 public:
  explicit OnDestroy(Signal& signal) : signal_(signal) {}
  ~OnDestroy() { signal_.Set(); }

 private:
  Signal& signal_;
};

// Redirects file descriptor 2 into a pipe for the fixture's lifetime.
class StderrCapture {
 public:
  StderrCapture() {
    EXPECT_EQ(pipe(fds_), 0);
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fds_[1], STDERR_FILENO);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }

  // What has been written until it ends with `suffix` (or nothing more came
  // within the long wait).
  std::string ReadUntil(const std::string& suffix) {
    std::string text;
    while (text.size() < suffix.size() ||
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
      pollfd readable{fds_[0], POLLIN, 0};
      if (poll(&readable, 1, static_cast<int>(kLongWait.count() * 1000)) <= 0) break;
      char buffer[256];
      ssize_t n = read(fds_[0], buffer, sizeof(buffer));
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

// Blocks a loop's worker inside a task until Open(). The task shares the
// signals, so they outlive its wait however early this object goes.
class BlockedWorker {
 public:
  BlockedWorker(EventLoop& loop, int mode) : signals_(std::make_shared<Signals>()) {
    loop.post(
        [signals = signals_] {
          signals->entered.Set();
          signals->open.Wait();
        },
        mode);
    EXPECT_TRUE(signals_->entered.Wait());
  }
  ~BlockedWorker() { Open(); }
  void Open() { signals_->open.Set(); }

 private:
  struct Signals {
    Signal entered;
    Signal open;
  };
  std::shared_ptr<Signals> signals_;
};

// The ways of handing a loop a task, and whether a worker's own hand-off runs
// the task before the call returns.
struct PostCase {
  const char* name;
  std::function<void(EventLoop&, Task)> post;
  bool nested_on_worker;
};

const PostCase kPostCases[] = {
    {"post mode 1", [](EventLoop& l, Task t) { l.post(std::move(t), 1); }, true},
    {"postShared mode 1",
     [](EventLoop& l, Task t) { l.postShared(std::make_shared<Task>(std::move(t)), 1); }, true},
    {"postDelayed 0", [](EventLoop& l, Task t) { l.postDelayed(std::move(t), 0); }, true},
    {"post mode 2", [](EventLoop& l, Task t) { l.post(std::move(t), 2); }, false},
    {"postShared mode 2",
     [](EventLoop& l, Task t) { l.postShared(std::make_shared<Task>(std::move(t)), 2); }, false},
};

TEST(EventLoopTest, HandOffFromAWorkerRunsNestedOnlyInDispatchMode) {
  for (const PostCase& c : kPostCases) {
    SCOPED_TRACE(c.name);
    Signal inner_ran;
    Signal outer_done;
    EventLoop loop("test_loop", 1);
    bool ran_before_return = false;
    loop.post(
        [&] {
          c.post(loop, [&] { inner_ran.Set(); });
          ran_before_return = inner_ran.IsSet();
          outer_done.Set();
        },
        2);
    ASSERT_TRUE(outer_done.Wait());
    EXPECT_EQ(ran_before_return, c.nested_on_worker);
    EXPECT_TRUE(inner_ran.Wait());
  }
}

TEST(EventLoopTest, HandOffFromAnotherThreadQueues) {
  for (const PostCase& c : kPostCases) {
    SCOPED_TRACE(c.name);
    Signal ran;
    EventLoop loop("test_loop", 1);
    BlockedWorker blocked(loop, 2);
    c.post(loop, [&] { ran.Set(); });
    EXPECT_FALSE(ran.IsSet());  // the only worker is still blocked
    blocked.Open();
    EXPECT_TRUE(ran.Wait());
  }
}

TEST(EventLoopTest, UnknownModesDropTheTask) {
  std::atomic<int> runs{0};
  Signal fence1, fence2;
  EventLoop loop("test_loop", 1);
  for (int mode : {0, 3, -1, 42}) {
    SCOPED_TRACE(mode);
    loop.post([&] { ++runs; }, mode);
    auto shared = std::make_shared<Task>([&] { ++runs; });
    loop.postShared(shared, mode);
    EXPECT_EQ(shared.use_count(), 1);  // the loop kept no reference
  }
  // Both queues drained past the point where the dropped tasks would wait.
  loop.post([&] { fence2.Set(); }, 2);
  loop.post([&] { fence1.Set(); }, 1);
  ASSERT_TRUE(fence1.Wait());
  ASSERT_TRUE(fence2.Wait());
  EXPECT_EQ(runs.load(), 0);
}

TEST(EventLoopTest, DelayedTasksRunOnAWorker) {
  for (int64_t delay_ms : {int64_t{-5}, int64_t{1}, int64_t{20}}) {
    SCOPED_TRACE(delay_ms);
    Signal ran;
    std::thread::id ran_on;
    qoecomm::EventLoop loop("QoETimeDiffTaskLoop", 1);
    loop.postDelayed(
        [&] {
          ran_on = std::this_thread::get_id();
          ran.Set();
        },
        delay_ms);
    ASSERT_TRUE(ran.Wait());
    EXPECT_NE(ran_on, std::this_thread::get_id());
  }
}

// With one worker, everything queued runs in the order it was posted, whatever
// the mode: an init posted in mode 2 runs before an event posted after it in
// mode 1, also while earlier mode-2 tasks still wait.
TEST(EventLoopTest, OneWorkerRunsBothModesInArrivalOrder) {
  constexpr int kTasks = 200;
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<int> order;  // touched only by the worker until `done`
    Signal done;
    EventLoop loop("sc_loop", 1);
    // Half the rounds queue everything behind a busy worker.
    auto blocked = round % 2 == 0 ? std::make_unique<BlockedWorker>(loop, 2) : nullptr;
    for (int i = 0; i < kTasks; ++i) {
      Task record = [&order, i] { order.push_back(i); };
      switch (random() % 4) {
        case 0:
          loop.post(std::move(record), 1);
          break;
        case 1:
          loop.post(std::move(record), 2);
          break;
        case 2:
          loop.postShared(std::make_shared<Task>(std::move(record)), 1);
          break;
        default:
          loop.postShared(std::make_shared<Task>(std::move(record)), 2);
          break;
      }
    }
    loop.post([&] { done.Set(); }, 2);
    blocked.reset();
    ASSERT_TRUE(done.Wait());
    std::vector<int> expected(kTasks);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
  }
}

TEST(EventLoopTest, SerialTasksNeverOverlapOnTwoWorkers) {
  constexpr int kPerThread = 400;
  std::atomic<int> active{0};
  std::atomic<int> max_active{0};
  std::mutex mutex;
  std::vector<int> last_seen = {-1, -1};
  bool in_order = true;
  int finished = 0;
  Signal posted, all_done;
  EventLoop loop("test_loop", 2);

  // Each task looks for another one running beside it for a while. It spins
  // rather than yields: on a busy machine every yield can give away a whole
  // time slice, and hundreds of tasks in a row then outlast any wait.
  auto watch = [&] {
    int now = ++active;
    for (int i = 0; i < 2000; ++i) now = std::max(now, active.load());
    int seen = max_active.load();
    while (now > seen && !max_active.compare_exchange_weak(seen, now)) {
    }
    --active;
  };
  // The first task holds the loop until every task is posted, so that both
  // workers find a full queue (a loop that let the other worker in would
  // show it here at once, and all along the run).
  loop.post(
      [&] {
        ++active;
        posted.Wait();
        --active;
        watch();
      },
      2);
  auto poster = [&](int who) {
    for (int seq = 0; seq < kPerThread; ++seq) {
      loop.post(
          [&, who, seq] {
            watch();
            std::lock_guard<std::mutex> lock(mutex);
            in_order = in_order && seq == last_seen[who] + 1;
            last_seen[who] = seq;
            if (++finished == 2 * kPerThread) all_done.Set();
          },
          2);
    }
  };
  std::thread a(poster, 0), b(poster, 1);
  a.join();
  b.join();
  posted.Set();
  ASSERT_TRUE(all_done.Wait());
  EXPECT_EQ(max_active.load(), 1);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(in_order);
}

// release: the output lines, the pending delay dropped, the loop freed (the
// dropped task is destroyed with the loop's service).
TEST(EventLoopTest, ReleaseJoinsEachWorkerDropsPendingDelayAndFreesTheLoop) {
  struct Case {
    int workers;
    const char* output;
  };
  for (const Case& c : {Case{1, "Loop Release\nJoin\n~EventLoop\n"},
                        Case{2, "Loop Release\nJoin\nJoin\n~EventLoop\n"}}) {
    SCOPED_TRACE(c.workers);
    StderrCapture captured;
    auto* loop = new qoecomm::EventLoop("QoEDataHandleTimerLoop", c.workers);
    Signal freed;
    std::atomic<bool> ran{false};
    {
      auto token = std::make_shared<OnDestroy>(freed);
      loop->postDelayed([&ran, token] { ran = true; }, 500);
    }
    loop->release();
    ASSERT_TRUE(freed.Wait());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(captured.ReadUntil("~EventLoop\n"), c.output);
  }
}

TEST(EventLoopTest, ReleaseLetsTheRunningTaskFinishAndDropsQueuedOnes) {
  StderrCapture captured;
  auto* loop = new EventLoop("test_loop", 1);
  std::atomic<bool> running_finished{false};
  std::atomic<bool> queued_ran{false};
  Signal freed;
  Signal entered, open;
  loop->post(
      [&] {
        entered.Set();
        open.Wait();
        running_finished = true;
      },
      1);
  ASSERT_TRUE(entered.Wait());
  {
    auto token = std::make_shared<OnDestroy>(freed);
    loop->post([&queued_ran, token] { queued_ran = true; }, 2);
  }
  loop->release();
  open.Set();
  ASSERT_TRUE(freed.Wait());
  EXPECT_TRUE(running_finished.load());
  EXPECT_FALSE(queued_ran.load());
  captured.ReadUntil("~EventLoop\n");
}

// A module that carries the loop code waits for release threads before it is
// unloaded: the wait ends only after the loop's last output.
// Whether thread `tid` of this process sits in a futex wait (a join or a
// lock), as the kernel reports its current system call.
bool InFutexWait(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  in >> number;  // "running" when it is in no system call
  return in && number == SYS_futex;
}

TEST(EventLoopTest, JoinReleaseThreadsWaitsForEveryReleaseUnderWay) {
  StderrCapture captured;
  auto* loop = new EventLoop("test_loop", 1);
  Signal entered, open, freed;
  loop->post(
      [&] {
        entered.Set();
        open.Wait();
      },
      1);
  // Queued behind the running task, never run: the loop destroys it when the
  // release has freed the loop.
  loop->post([guard = std::make_shared<OnDestroy>(freed)] {}, 2);
  ASSERT_TRUE(entered.Wait());
  loop->release();
  std::atomic<pid_t> joiner_tid{0};
  std::atomic<bool> returned{false};
  std::atomic<bool> freed_on_return{false};
  std::thread joiner([&] {
    joiner_tid = gettid();
    EventLoop::JoinReleaseThreads();
    freed_on_return = freed.IsSet();
    returned = true;
  });
  // Let the running task end only once the joiner has returned or waits.
  testing_support::WaitUntil([&] { return returned || (joiner_tid && InFutexWait(joiner_tid)); },
                             kLongWait, std::chrono::milliseconds(1));
  EXPECT_FALSE(returned.load());  // the worker still holds the release thread
  open.Set();
  joiner.join();
  EXPECT_TRUE(freed_on_return.load());
  EXPECT_EQ(captured.ReadUntil("~EventLoop\n"), "Loop Release\nJoin\n~EventLoop\n");
}

// Destroying a loop directly, its workers still running: they are stopped and
// joined (a running task finishes first) instead of the process ending.
TEST(EventLoopTest, DirectDestructionJoinsRunningWorkers) {
  StderrCapture captured;
  std::atomic<bool> finished{false};
  Signal entered, open;
  {
    EventLoop loop("test_loop", 2);
    loop.post(
        [&] {
          entered.Set();
          open.Wait();
          std::this_thread::yield();
          finished = true;
        },
        1);
    ASSERT_TRUE(entered.Wait());
    open.Set();
  }
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(captured.ReadUntil("~EventLoop\n"), "~EventLoop\n");
}

TEST(EventLoopDeathTest, ThrowingTaskEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        EventLoop loop("test_loop", 1);
        loop.post([] { throw std::runtime_error("task failed"); }, 2);
        Signal never;
        never.Wait();
      },
      "");
}

}  // namespace
