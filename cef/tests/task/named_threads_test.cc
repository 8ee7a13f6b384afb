/*
 * Checks the named threads behind CefPostTask. IO starts when first needed and runs its tasks in
 * order. A renderer thread bound to its own GMainContext takes tasks only while registered, and a
 * thread bound both ways answers according to its current thread-default context. The UI loop runs
 * until a task quits it, and UiThreadTest binds the test thread as TID_UI. Results written on
 * other threads are read only after a task hands control back to UI, or after a join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "task_test_util.h"

namespace {

using NamedThreadsTest = UiThreadTest;

struct ThreadView {
  bool ui = false;
  bool io = false;
  bool renderer = false;
  bool runner_is_io = false;
};

// Records which named thread the caller is on, and whether the current thread's runner is the IO
// runner. It is called inside a task, so it describes that task's thread.
ThreadView LookAround() {
  ThreadView v;
  v.ui = CefCurrentlyOn(TID_UI);
  v.io = CefCurrentlyOn(TID_IO);
  v.renderer = CefCurrentlyOn(TID_RENDERER);
  CefRefPtr<CefTaskRunner> runner = CefTaskRunner::GetForCurrentThread();
  v.runner_is_io = runner && runner->BelongsToThread(TID_IO) && runner->BelongsToCurrentThread();
  return v;
}

TEST_F(NamedThreadsTest, IoThreadStartsOnFirstPostAndRunsTasksInOrder) {
  // IO is a separate thread, so the test thread, which is bound to UI, is not on it.
  EXPECT_FALSE(CefCurrentlyOn(TID_IO));
  std::vector<int> ran;  // written on IO, read on UI after the hand-back below
  std::vector<ThreadView> views;
  bool done = false;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(CefPostTask(TID_IO, [&ran, &views, i] {
      ran.push_back(i);
      if (i == 0) views.push_back(LookAround());
    }));
  }
  // This task is queued after the 20 others, so by the time it posts back to UI all 20 have run.
  // The hop to UI orders the writes to ran and views before the reads below.
  ASSERT_TRUE(CefPostTask(TID_IO, [&done] { CefPostTask(TID_UI, [&done] { done = true; }); }));
  ASSERT_TRUE(PumpUntil([&] { return done; }));

  ASSERT_EQ(views.size(), 1u);
  EXPECT_TRUE(views[0].io);
  EXPECT_FALSE(views[0].ui);
  EXPECT_FALSE(views[0].renderer);
  EXPECT_TRUE(views[0].runner_is_io);
  ASSERT_EQ(ran.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ran[i], i);
}

TEST_F(NamedThreadsTest, RendererThreadRunsTasksUntilItUnregisters) {
  bool registered = false;  // UI thread only
  std::atomic<bool> stop{false};
  ThreadView view;
  int received = 0;  // renderer thread only until joined
  GMainContext* context = g_main_context_new();
  // The renderer thread makes its own context the thread default before registering. Renderer
  // tasks are dispatched on that context.
  std::thread renderer([&] {
    g_main_context_push_thread_default(context);
    ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
    // Tells the UI thread that registration is done; before that point, posting to TID_RENDERER
    // fails.
    CefPostTask(TID_UI, [&] { registered = true; });
    cef_task_internal::RunContextUntil(
        context, [&] { return stop.load(); }, 20000);
    cef_task_internal::UnregisterRendererThread();
    g_main_context_pop_thread_default(context);
  });
  ASSERT_TRUE(PumpUntil([&] { return registered; }));

  EXPECT_FALSE(CefCurrentlyOn(TID_RENDERER));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(CefPostTask(TID_RENDERER, [&, i] {
      // Each task sees the value left by the task before it, so the tasks run one at a time in
      // posting order.
      EXPECT_EQ(received, i - 1);
      received = i;
      if (i == 1) view = LookAround();
    }));
  }
  // Posted last, so it runs only after the three counting tasks.
  ASSERT_TRUE(CefPostTask(TID_RENDERER, [&] { stop = true; }));
  renderer.join();
  g_main_context_unref(context);

  EXPECT_EQ(received, 3);
  EXPECT_TRUE(view.renderer);
  EXPECT_FALSE(view.ui);
  // The renderer thread has unregistered, so posting to it now fails.
  EXPECT_FALSE(CefPostTask(TID_RENDERER, [] {}));
}

TEST_F(NamedThreadsTest, OneThreadBoundTwiceAnswersForItsCurrentContext) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
  // Taken while the new context is the thread default, so this is the renderer runner.
  CefRefPtr<CefTaskRunner> while_pushed = CefTaskRunner::GetForCurrentThread();
  bool ran = false;
  ASSERT_TRUE(CefPostTask(TID_RENDERER, [&] { ran = true; }));
  // The posted task runs only while this context is iterated, so the test pumps the context until
  // the task has run.
  EXPECT_TRUE(cef_task_internal::RunContextUntil(
      context, [&] { return ran; }, 20000));
  g_main_context_pop_thread_default(context);
  CefRefPtr<CefTaskRunner> after_pop = CefTaskRunner::GetForCurrentThread();
  cef_task_internal::UnregisterRendererThread();
  g_main_context_unref(context);

  ASSERT_TRUE(while_pushed);
  ASSERT_TRUE(after_pop);
  EXPECT_TRUE(while_pushed->BelongsToThread(TID_RENDERER));
  // Once the context is popped, the UI context is the default again and the same thread answers as
  // UI.
  EXPECT_TRUE(after_pop->BelongsToThread(TID_UI));
}

TEST_F(NamedThreadsTest, UiLoopRunsUntilQuitFromATask) {
  std::vector<int> ran;
  ASSERT_TRUE(CefPostTask(TID_UI, [&] { ran.push_back(1); }));
  ASSERT_TRUE(CefPostTask(TID_IO, [&] {
    CefPostTask(TID_UI, [&] {
      ran.push_back(2);
      cef_task_internal::QuitUiLoop();
    });
  }));
  // RunUiLoop runs the first task at once and the second once IO forwards it. QuitUiLoop in the
  // second task makes RunUiLoop return.
  cef_task_internal::RunUiLoop();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
