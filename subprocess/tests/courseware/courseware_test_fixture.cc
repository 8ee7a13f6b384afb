#include "subprocess/tests/courseware/courseware_test_fixture.h"

#include <unistd.h>

#include "include/wrapper/cef_closure_task.h"
#include "libcef/task/task_internal.h"
#include "subprocess/cmd_commands.h"
#include "subprocess/courseware_bridge.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/veltrax_dll.h"

void CoursewareTest::SetUp() {
  BridgeTest::SetUp();
  const std::string library = temp_dir_ + "/render/libveltrax.so";
  // The library is reached through the render folder under temp_dir_, so a failed link stops the
  // test here.
  ASSERT_EQ(symlink(VELTRAX_STANDIN_LIBRARY, library.c_str()), 0);
  VeltraxDll::Instance().ResetForTesting();
  library_ = std::make_unique<StandInLibrary>(library);
  ASSERT_TRUE(library_->ok());
  library_->Reset();
  SetCurrentCoreId(0);
  NamedCallbackMap::Instance().ClearForTesting();
  ResetCmdStateForTesting();
}

void CoursewareTest::TearDown() {
  // Tasks the test posted but never drained run now, while the frames, the callbacks and the
  // library still exist.
  DrainRendererTasks();
  NamedCallbackMap::Instance().ClearForTesting();
  courseware_ = nullptr;
  courseware_frame_ = nullptr;
  library_->Reset();
  library_.reset();
  VeltraxDll::Instance().ResetForTesting();
  BridgeTest::TearDown();
}

void CoursewareTest::AddCoursewareFrame() {
  courseware_frame_ = browser_->AddFrame("dcw", kCoursewareUrl, browser_->main_frame());
  courseware_ = CreateContext(courseware_frame_);
  // Fails here unless the bridge recognises the new frame as the courseware frame.
  ASSERT_TRUE(client::CoursewareFrameOf(browser_.get()));
  // Reports and debug lines made by creating the frame are dropped, so tests see only their own.
  TakeReports();
  TakeDebugLines();
}

void CoursewareTest::DrainRendererTasks() {
  bool drained = false;
  // The marker task is queued behind everything posted so far; waiting for its flag runs those
  // earlier tasks first, and the wait gives up at the 20000 limit.
  ASSERT_TRUE(CefPostTask(TID_RENDERER, [&drained] { drained = true; }));
  ASSERT_TRUE(cef_task_internal::RunContextUntil(
      g_main_context_default(), [&drained] { return drained; }, 20000));
}

std::vector<std::string> CoursewareTest::Scripts(const CefRefPtr<cef_testing::FakeFrame>& frame) {
  std::vector<std::string> scripts;
  for (const auto& script : frame->executed_scripts()) {
    if (script.code.empty()) continue;  // the (missing) preload script
    EXPECT_EQ(script.script_url, "");
    EXPECT_EQ(script.start_line, 0);
    scripts.push_back(script.code);
  }
  return scripts;
}

std::vector<std::string> CoursewareTest::TakeLibraryCalls() {
  std::vector<std::string> calls;
  for (const std::string& call : library_->Calls())
    if (call.rfind("setDllLoadDir(", 0) != 0) calls.push_back(call);
  library_->Reset();
  return calls;
}
