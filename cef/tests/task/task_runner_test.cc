/*
 * Checks the task queues that CefPostTask and CefTaskRunner feed. Tasks run later, in posting
 * order, and never inside the post itself. Each poster's order holds across threads, and delayed
 * tasks wait behind immediate ones. Runners for threads that are not running refuse tasks and
 * release them, and shutdown releases queued tasks without running them. CountingTask counts runs
 * and releases, so each path shows whether a task ran or was dropped.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "task_test_util.h"

namespace {

using TaskRunnerTest = UiThreadTest;

TEST_F(TaskRunnerTest, TasksRunInPostingOrderAndNeverInsideThePost) {
  std::vector<int> ran;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(CefPostTask(TID_UI, [&ran, i] {
      ran.push_back(i);
      // Posted from a running task: runs after everything queued before it.
      if (i == 0) CefPostTask(TID_UI, [&ran] { ran.push_back(100); });
    }));
  }
  // Posting runs nothing by itself; the queue drains only inside PumpUntil.
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == 51; }));
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  expected.push_back(100);
  // 100 comes last: it was posted while task 0 ran, so it queued behind tasks 1 to 49.
  EXPECT_EQ(ran, expected);
}

TEST_F(TaskRunnerTest, TasksFromOtherThreadsKeepEachPostersOrder) {
  constexpr int kPerThread = 2000;
  // The two posters race, so their tasks interleave in the queue; only each poster's own order is
  // checked.
  std::vector<int> ran[2];  // touched on the UI thread only
  std::vector<std::thread> posters;
  for (int p = 0; p < 2; ++p) {
    posters.emplace_back([&ran, p] {
      for (int i = 0; i < kPerThread; ++i)
        CefPostTask(TID_UI, [&ran, p, i] { ran[p].push_back(i); });
    });
  }
  // The posters are joined before pumping, so all 4000 tasks are already queued.
  for (auto& t : posters) t.join();
  ASSERT_TRUE(PumpUntil([&] { return ran[0].size() + ran[1].size() == 2 * kPerThread; }));
  for (const auto& seq : ran) {
    ASSERT_EQ(seq.size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seq[i], i);
  }
}

TEST_F(TaskRunnerTest, DelayedTaskRunsAfterLaterImmediateOnes) {
  std::vector<std::string> ran;
  ASSERT_TRUE(CefPostDelayedTask(
      TID_UI, [&] { ran.push_back("delayed"); }, 30));
  ASSERT_TRUE(CefPostDelayedTask(
      TID_UI, [&] { ran.push_back("zero delay"); }, 0));
  ASSERT_TRUE(CefPostTask(TID_UI, [&] { ran.push_back("immediate"); }));
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == 3; }));
  // The zero-delay task keeps its posting slot, ahead of "immediate". The task delayed by 30 runs
  // last even though it was posted first.
  EXPECT_EQ(ran, (std::vector<std::string>{"zero delay", "immediate", "delayed"}));
}

TEST_F(TaskRunnerTest, RunnerForCurrentThreadPostsToIt) {
  CefRefPtr<CefTaskRunner> runner = CefTaskRunner::GetForCurrentThread();
  ASSERT_TRUE(runner);
  EXPECT_TRUE(runner->BelongsToThread(TID_UI));
  EXPECT_FALSE(runner->BelongsToThread(TID_IO));
  EXPECT_TRUE(runner->BelongsToCurrentThread());
  EXPECT_TRUE(runner->IsSame(CefTaskRunner::GetForThread(TID_UI)));
  EXPECT_FALSE(runner->IsSame(CefTaskRunner::GetForThread(TID_IO)));

  bool ran = false;
  // The task runs later, not during PostTask, so ran is still false right after the post.
  ASSERT_TRUE(runner->PostTask(CefCreateClosureTask([&] { ran = true; })));
  EXPECT_FALSE(ran);
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
}

TEST_F(TaskRunnerTest, GetForCurrentThreadIsNullOffTheNamedThreads) {
  CefRefPtr<CefTaskRunner> runner;
  bool on_ui = true;
  std::thread([&] {
    runner = CefTaskRunner::GetForCurrentThread();
    on_ui = CefCurrentlyOn(TID_UI);
  }).join();
  EXPECT_FALSE(runner);
  EXPECT_FALSE(on_ui);
  // A cast id that names no thread has no runner.
  EXPECT_FALSE(CefTaskRunner::GetForThread(static_cast<CefThreadId>(42)));
}

TEST_F(TaskRunnerTest, PostingToAThreadThatIsNotRunningFailsAndReleasesTheTask) {
  std::atomic<int> runs{0}, releases{0};
  struct Case {
    const char* name;
    CefThreadId id;
  };
  for (const Case& c :
       {Case{"renderer not registered", TID_RENDERER}, Case{"file thread never runs", TID_FILE},
        Case{"launcher never runs", TID_PROCESS_LAUNCHER}}) {
    SCOPED_TRACE(c.name);
    // Every refused post still releases its task. Three threads times three posts gives nine
    // releases and no runs.
    EXPECT_FALSE(CefPostTask(c.id, new CountingTask(&runs, &releases)));
    EXPECT_FALSE(CefPostDelayedTask(c.id, new CountingTask(&runs, &releases), 5));
    // GetForThread does return a runner for these threads; it is that runner's PostTask that
    // refuses the task.
    EXPECT_FALSE(CefTaskRunner::GetForThread(c.id)->PostTask(new CountingTask(&runs, &releases)));
  }
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(releases.load(), 9);
}

TEST_F(TaskRunnerTest, ShutdownReleasesQueuedTasksUnrunAndRefusesNewOnes) {
  std::atomic<int> runs{0}, releases{0};
  ASSERT_TRUE(CefPostTask(TID_UI, new CountingTask(&runs, &releases)));
  ASSERT_TRUE(CefPostDelayedTask(TID_UI, new CountingTask(&runs, &releases), 10));
  ASSERT_TRUE(CefPostDelayedTask(TID_IO, new CountingTask(&runs, &releases), 10000));
  // Shutdown releases all three tasks. That includes the IO task delayed by 10000 and the UI tasks
  // that were never pumped.
  cef_task_internal::Shutdown();
  EXPECT_EQ(releases.load(), 3);

  EXPECT_FALSE(CefPostTask(TID_UI, new CountingTask(&runs, &releases)));
  EXPECT_FALSE(CefPostTask(TID_IO, new CountingTask(&runs, &releases)));
  // After shutdown the test thread is no longer bound as UI.
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  // Nothing queued before the shutdown may run when the context is iterated later.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(runs.load(), 0);
  // The two refused posts after shutdown add two more releases, making five, and no task has run.
  EXPECT_EQ(releases.load(), 5);
}

TEST_F(TaskRunnerTest, SecondUiBindingFromAnotherThreadIsRefused) {
  bool bound = true;
  // Another thread cannot take the UI binding while the test thread holds it.
  std::thread([&] { bound = cef_task_internal::InitUiThread(); }).join();
  EXPECT_FALSE(bound);
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
}

}  // namespace
