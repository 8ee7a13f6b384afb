/*
 * Builds the world every bridge test runs in. SetUp writes a config file and a page under the temp
 * folder, points the exe folder there and reloads the config, then resets the process-wide bridge
 * state and records reports. It next creates a fake renderer-side browser, starts the RendererCore
 * from a start list and opens the main context. Each context made by CreateContext is tracked in
 * live_ so TearDown can release it, detach it from its frame and drop its JSC context before the
 * core and browser go. The Take helpers drain what the core produced since their last call, so a
 * test sees only the effects of the step it checks.
 */
#include "subprocess/tests/bridge/bridge_test_fixture.h"

#include <glib.h>

#include <fstream>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "common/util/render_start_info.h"
#include "include/cef_parser.h"
#include "libcef/task/task_internal.h"
#include "libcef/v8/v8_internal.h"
#include "subprocess/na_bridge_state.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/pending_reply_map.h"
#include "subprocess/renderer_report.h"
#include "subprocess/request_counter.h"

// Parent folders are created first (owner-only) because an ofstream does not create them; binary
// mode keeps the text byte for byte.
void WriteFile(const std::string& path, const std::string& text) {
  gchar* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  std::ofstream(path, std::ios::binary) << text;
}

void BridgeTest::SetUp() {
  // The test's thread is the renderer thread: the bridge's state belongs to it.
  ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
  // Both files are written before OverrideExeDir and Config::Reload, so the reload reads this
  // config from the temp folder.
  WriteFile(temp_dir_ + "/config.json",
            R"({"version": "3.4.5.6", "url": "web", "webviewSrc": "https://school.example/app/",)"
            R"( "cookieDomain": ".school.example"})");
  WriteFile(temp_dir_ + "/render/web/index.html", "<html></html>");
  OverrideExeDir(temp_dir_);
  Config::Reload();

  // Request ids restart at 0 and no pending reply, page callback or frame list survives from
  // another test; the expected ids in the tests depend on this.
  ResetRequestCounterForTesting();
  PendingReplies().Clear();
  PageCallbacks() = KeptPageCallbacks();
  ResetNaBridgeStateForTesting();
  client::ForgetCoursewareFramesForTesting();
  // The recorder captures `this`; TearDown removes it before the fixture is destroyed.
  SetRendererReporterForTesting(
      [this](const std::string& e, const std::string& d) { reports_.emplace_back(e, d); });

  browser_ =
      new cef_testing::FakeBrowser(7, cef_testing::FakeBrowser::Side::kRendererProcess, kMainUrl);
  // The core gets its start list (NA-to-ZM on, "{}" as cloud config) before the main context is
  // announced to it.
  StartRenderer(true, "{}");
  main_ = CreateContext(browser_->main_frame());
  // Drains what start-up and the main context produced, so each test begins with empty queues.
  TakeReports();
  TakeDebugLines();
}

// Packs the start values into a list with WriteRenderStartInfo and hands it to the core as the
// browser's start list would arrive; a test may call it again on a fresh core_ to start with other
// values.
void BridgeTest::StartRenderer(bool enable_na_to_zm, const std::string& cloud_config) {
  RenderStartInfo info;
  info.version = kVersion;
  info.channel_id = "channel-9";
  info.config_text = R"({"version": "3.4.5.6"})";
  info.veltrax_config = cloud_config;
  info.enable_na_to_zm = enable_na_to_zm;
  info.enable_sc = false;
  CefRefPtr<CefListValue> list = CefListValue::Create();
  WriteRenderStartInfo(info, list);
  core_->OnRenderThreadCreated(list);
}

// Any contexts still entered are exited first; the pending replies and page callbacks, which hold
// contexts, are dropped before the contexts themselves are released.
void BridgeTest::TearDown() {
  while (CefV8Context::InContext()) CefV8Context::GetCurrentContext()->Exit();
  PendingReplies().Clear();
  PageCallbacks() = KeptPageCallbacks();
  client::ForgetCoursewareFramesForTesting();
  main_ = nullptr;
  // Each context is released and detached from its frame, and its JSCContext loses the reference
  // taken by jsc_context_new.
  for (Live& live : live_) {
    cef_v8_internal::ReleaseContext(live.context);
    live.frame->SetV8Context(nullptr);
    live.context = nullptr;
    g_object_unref(live.js);
  }
  live_.clear();
  core_.reset();
  browser_ = nullptr;
  // Runs every pending GLib source without blocking, so work posted during the test finishes while
  // the reporter and config still exist.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  SetRendererReporterForTesting(nullptr);
  OverrideExeDir("");
  Config::ResetForTesting();
  cef_task_internal::UnregisterRendererThread();
}

// The context is recorded in live_ before the core sees it, so TearDown releases it even when the
// test releases nothing.
CefRefPtr<CefV8Context> BridgeTest::CreateContext(CefRefPtr<cef_testing::FakeFrame> frame) {
  JSCContext* js = jsc_context_new();
  CefRefPtr<CefBrowser> browser = frame->GetBrowser();
  CefRefPtr<CefV8Context> context = cef_v8_internal::WrapContext(js, browser.get(), frame.get());
  frame->SetV8Context(context);
  live_.push_back({js, frame, context});
  core_->OnContextCreated(browser, frame.get(), context);
  return context;
}

void BridgeTest::ReleaseContext(CefRefPtr<cef_testing::FakeFrame> frame,
                                CefRefPtr<CefV8Context> context) {
  // The core is told first, while the context can still be used, and only then is the context
  // released.
  core_->OnContextReleased(frame->GetBrowser(), frame.get(), context);
  cef_v8_internal::ReleaseContext(context);
}

CefRefPtr<CefV8Value> BridgeTest::Run(const std::string& code, CefRefPtr<CefV8Context> context) {
  if (!context) context = main_;
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  const bool ok = context->Eval(code, "", 1, result, exception);
  EXPECT_TRUE(ok) << code << ": " << (exception ? exception->GetMessage().ToString() : "");
  return result;
}

std::string BridgeTest::Answer(const std::string& expression, CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> result = Run(
      "(function() { var r = " + expression + "; return typeof r + ':' + String(r); })()", context);
  return result ? result->GetStringValue().ToString() : "<threw>";
}

// Every message must target the browser. Each one's argument list is copied and written as JSON
// after its name, e.g. "msg_set_win_size [800,600]"; the list is then cleared.
std::vector<std::string> BridgeTest::TakeMessages() {
  std::vector<std::string> out;
  for (const auto& sent : browser_->sent_messages()) {
    EXPECT_EQ(sent.target, PID_BROWSER);
    CefRefPtr<CefValue> list = CefValue::Create();
    list->SetList(sent.message->GetArgumentList()->Copy());
    out.push_back(sent.message->GetName().ToString() + " " +
                  CefWriteJSON(list, JSON_WRITER_DEFAULT).ToString());
  }
  browser_->ClearSentMessages();
  return out;
}

bool BridgeTest::Deliver(CefRefPtr<CefProcessMessage> message) {
  return core_->OnProcessMessageReceived(browser_.get(), PID_BROWSER, message);
}

std::vector<std::pair<std::string, std::string>> BridgeTest::TakeReports() {
  // Hands back the recorded pairs and leaves reports_ empty.
  return std::exchange(reports_, {});
}

std::vector<std::string> BridgeTest::TakeDebugLines() { return debug_.Take(); }
