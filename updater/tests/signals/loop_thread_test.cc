/*
 * Checks the loop-thread task queue. Tasks posted under an owner pointer run in posting order on a
 * thread other than the poster's. Tasks that have not yet started are dropped when their owner
 * withdraws them, either through RemoveTasks or by a LoopClient being destroyed. Each test ends by
 * posting one more task and waiting for it; because tasks run in order, that wait shows every
 * earlier task has had its turn.
 */
#include "updater/loop_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(LoopThreadAsync, RunsPostedTasksOnItsOwnThreadInOrder) {
  helper::LoopThreadAsync loop;
  // initLoop is checked here to report success before any task is posted.
  ASSERT_TRUE(loop.initLoop());
  std::vector<int> order;
  std::thread::id ran_on;
  std::promise<void> done;
  int owner = 0;
  loop.InvokeOnLoopThread(&owner, [&] { order.push_back(1); });
  loop.InvokeOnLoopThread(&owner, [&] { order.push_back(2); });
  loop.InvokeOnLoopThread(&owner, [&] {
    ran_on = std::this_thread::get_id();
    done.set_value();
  });
  done.get_future().wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

// The first task holds the loop until it is released, so the two later tasks are still queued when
// RemoveTasks runs. Only the task of the named owner is dropped.
TEST(LoopThreadAsync, TaskWithdrawnBeforeItsTurnDoesNotRun) {
  helper::LoopThreadAsync loop;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  bool blocker_started = false;
  bool withdrawn_ran = false;
  bool other_ran = false;
  int owner = 0, other_owner = 0;
  loop.InvokeOnLoopThread(&other_owner, [&] {
    std::unique_lock<std::mutex> lock(m);
    blocker_started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits until the blocker is running, so the later tasks are sure to queue behind it.
    cv.wait(lock, [&] { return blocker_started; });
  }
  loop.InvokeOnLoopThread(&owner, [&] { withdrawn_ran = true; });
  loop.InvokeOnLoopThread(&other_owner, [&] { other_ran = true; });
  loop.RemoveTasks(&owner);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  std::promise<void> drained;
  // Queued after the other tasks, so its completion shows they have been handled.
  loop.InvokeOnLoopThread(&other_owner, [&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_FALSE(withdrawn_ran);
  EXPECT_TRUE(other_ran);
}

// The blocker keeps the loop busy until both clients are destroyed, so the client's task is still
// waiting at that point and must be withdrawn along with its client.
TEST(LoopClient, WithdrawsItsWaitingTasksWhenItGoesAway) {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> release_future = release.get_future().share();
  bool late_ran = false;
  {
    helper::LoopClient blocker;
    blocker.post([&, release_future] {
      started.set_value();
      release_future.wait();
    });
    started.get_future().wait();
    helper::LoopClient client;
    client.post([&] { late_ran = true; });
  }  // both clients gone: the waiting task is withdrawn
  release.set_value();
  std::promise<void> drained;
  helper::LoopClient last;
  last.post([&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_FALSE(late_ran);
}

}  // namespace
