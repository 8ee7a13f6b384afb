// The analytics identities and events of NaBridge.cmd, as the collector
// receives them.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/analytics/report_wrapper.h"
#include "common/util/analytics/tests/report_sandbox.h"
#include "libcef/task/task_internal.h"
#include "libcef/v8/v8_internal.h"
#include "subprocess/bridge_binding.h"
#include "subprocess/my_v8_handler.h"

namespace {

using analytics_test::ReceivedRecord;
using analytics_test::ReportSandbox;

TEST(CmdAnalyticsTest, IdsAndPropertiesReachTheEventRecord) {
  // The test's thread is the renderer thread the bridge belongs to.
  ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
  ReportSandbox sandbox;
  JSCContext* js = jsc_context_new();
  CefRefPtr<CefV8Context> context = cef_v8_internal::WrapContext(js);
  {
    // The local handler reference ends with the braces, yet the calls below still reach the
    // handler through the bound NaBridge object.
    CefRefPtr<MyV8Handler> handler = new MyV8Handler(nullptr, context, "1.0", "c", "", false, "{}");
    BindBridgeObjects(context, handler, FrameAccess::kTrusted);
  }
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  ASSERT_TRUE(
      context->Eval("NaBridge.cmd('setStudentId', 'stu-9'); NaBridge.cmd('setRoomId', 'room-9');"
                    "NaBridge.cmd('setClassId', 77);"
                    "NaBridge.cmd('scEvent', 'homework', {a: 'x', b: 5, c: null});"
                    "NaBridge.cmd('scEvent', 'bare', 'not an object');",
                    "", 1, result, exception));

  // Reports are delivered by tasks, so the sandbox only sees them after this wait.
  WaitForReportTasksForTesting();
  std::vector<ReceivedRecord> events;
  for (ReceivedRecord& record : sandbox.RecordsSince(0))
    if (record.properties.count("event_id") == 0) events.push_back(std::move(record));
  ASSERT_EQ(events.size(), 2u);
  // scEvent appends "_onlineclassroom" to its name. Only string properties keep their value: 5 and
  // null come out empty. The ids set earlier are added to each event, with class id 77 as text.
  EXPECT_EQ(events[0].event, "homework_onlineclassroom");
  EXPECT_EQ(events[0].properties["a"], "x");
  EXPECT_EQ(events[0].properties["b"], "");
  EXPECT_EQ(events[0].properties["c"], "");
  EXPECT_EQ(events[0].properties["student_id"], "stu-9");
  EXPECT_EQ(events[0].properties["room_id"], "room-9");
  EXPECT_EQ(events[0].properties["class_id"], "77");
  EXPECT_EQ(events[1].event, "bare_onlineclassroom");
  // A non-object second argument still sends the event, just with no properties of its own.
  EXPECT_EQ(events[1].properties.count("a"), 0u);

  // Tear-down order: release the wrapped context, drop the reference, unref the JSC context, then
  // unregister the thread.
  cef_v8_internal::ReleaseContext(context);
  context = nullptr;
  g_object_unref(js);
  cef_task_internal::UnregisterRendererThread();
}

}  // namespace
