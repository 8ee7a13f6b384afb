#ifndef SUBPROCESS_VELTRAX_TESTS_VELTRAX_VELTRAX_TEST_FIXTURE_H_
#define SUBPROCESS_VELTRAX_TESTS_VELTRAX_VELTRAX_TEST_FIXTURE_H_

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/util/app_paths.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/task/task_internal.h"
#include "libcef/v8/v8_internal.h"
#include "subprocess/renderer_report.h"
#include "subprocess/veltrax/core_callback_map.h"
#include "subprocess/veltrax/veltrax_bridge.h"
#include "subprocess/veltrax/veltrax_dll.h"
#include "testing/support/debug_log_capture.h"
#include "testing/veltrax/standin_library.h"

// The program folders of the stand-in library builds (see testing/veltrax).
inline std::string StandInProgramFolder(const std::string& build) {
  return std::string(VELTRAX_STANDIN_ROOT) + "/" + build;
}

// Answers the page's Veltrax functions the way the bridge handler does:
// routed by the function's name to the context's VeltraxBridge.
class VeltraxTestHandler : public CefV8Handler {
 public:
  explicit VeltraxTestHandler(CefRefPtr<CefV8Context> context) : bridge(context) {}

  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>&, CefString&) override {
    using Method = void (VeltraxBridge::*)(const CefV8ValueList&);
    static const std::map<std::string, Method> methods = {
        {"initCore", &VeltraxBridge::InitCore},
        {"destroyCore", &VeltraxBridge::DestroyCore},
        {"startRoom", &VeltraxBridge::StartRoom},
        {"stopRoom", &VeltraxBridge::StopRoom},
        {"sendSignalMessage", &VeltraxBridge::SendSignalMessage},
        {"registerSignalCommonCallBack", &VeltraxBridge::RegisterSignalCommonCallBack},
        {"sendAudioData", &VeltraxBridge::SendAudioData},
        {"sendVideoData", &VeltraxBridge::SendVideoData},
        {"registerAudioDataCallBack", &VeltraxBridge::RegisterAudioDataCallBack},
        {"registerVideoDataCallBack", &VeltraxBridge::RegisterVideoDataCallBack},
        {"setCameraCtrl", &VeltraxBridge::SetCameraCtrl},
        {"setMicphoneCtrl", &VeltraxBridge::SetMicphoneCtrl},
        {"setSpeakerCtrl", &VeltraxBridge::SetSpeakerCtrl},
        {"registerDeviceCommonCallBack", &VeltraxBridge::RegisterDeviceCommonCallBack},
        {"setLogLevel", &VeltraxBridge::SetLogLevel},
        {"registerCoreCommonCallBack", &VeltraxBridge::RegisterCoreCommonCallBack},
        {"registerNetworkCommonCallBack", &VeltraxBridge::RegisterNetworkCommonCallBack},
        {"registerLogCommonCallBack", &VeltraxBridge::RegisterLogCommonCallBack}};
    auto it = methods.find(name.ToString());
    if (it != methods.end()) (bridge.*(it->second))(arguments);
    return false;
  }

  VeltraxBridge bridge;

 private:
  IMPLEMENT_REFCOUNTING(VeltraxTestHandler);
};

// A standalone script context with a `Veltrax` object bound to a handler.
struct Page {
  JSCContext* js = nullptr;
  CefRefPtr<CefV8Context> context;
  CefRefPtr<VeltraxTestHandler> handler;

  // Runs `code` and answers its value as text ("<threw>" when it threw).
  std::string Run(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "", 1, result, exception))
      return "<threw> " + (exception ? exception->GetMessage().ToString() : "");
    return result ? result->GetStringValue().ToString() : "<none>";
  }

  void Release() {
    if (!context) return;
    cef_v8_internal::ReleaseContext(context);
    context = nullptr;
    handler = nullptr;
  }
};

// Each test: the test thread is the renderer thread; the library is the full
// stand-in build, not yet loaded; no core is known; reports and debug lines
// are recorded.
class VeltraxTest : public ::testing::Test {
 protected:
  void SetUp() override { UseProgramFolder("full"); }

  // Points the renderer at another program folder before the first library
  // call of a test; the hooks are those of that folder's library, or of the
  // full build when the folder has none.
  void UseProgramFolder(const std::string& build) {
    // The test's thread is the renderer thread: the library binding belongs to it.
    if (!renderer_registered_) {
      ASSERT_TRUE(cef_task_internal::RegisterRendererThread());
      renderer_registered_ = true;
      SetRendererReporterForTesting([this](const std::string& event, const std::string& sender) {
        reports_.emplace_back(event, sender);
      });
    }
    OverrideExeDir(StandInProgramFolder(build));
    VeltraxDll::Instance().ResetForTesting();
    library_ =
        std::make_unique<StandInLibrary>(StandInProgramFolder(build) + "/render/libveltrax.so");
    if (!library_->ok())
      library_ =
          std::make_unique<StandInLibrary>(StandInProgramFolder("full") + "/render/libveltrax.so");
    ASSERT_TRUE(library_->ok());
    library_->Reset();
    CoreCallbackMap::Instance().ClearForTesting();
    SetCurrentCoreId(0);
  }

  void TearDown() override {
    DrainRendererTasks();
    CoreCallbackMap::Instance().ClearForTesting();
    for (Page& page : pages_) {
      page.Release();
      g_object_unref(page.js);
    }
    pages_.clear();
    library_->Reset();
    VeltraxDll::Instance().ResetForTesting();
    OverrideExeDir("");
    SetRendererReporterForTesting(nullptr);
    cef_task_internal::UnregisterRendererThread();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // A new script context with the Veltrax object bound.
  Page& NewPage() {
    Page page;
    page.js = jsc_context_new();
    page.context = cef_v8_internal::WrapContext(page.js);
    page.handler = new VeltraxTestHandler(page.context);
    EXPECT_TRUE(page.context->Enter());
    CefRefPtr<CefV8Value> veltrax = CefV8Value::CreateObject(nullptr, nullptr);
    for (const char* name :
         {"initCore", "destroyCore", "startRoom", "stopRoom", "sendSignalMessage",
          "registerSignalCommonCallBack", "sendAudioData", "sendVideoData",
          "registerAudioDataCallBack", "registerVideoDataCallBack", "setCameraCtrl",
          "setMicphoneCtrl", "setSpeakerCtrl", "registerDeviceCommonCallBack", "setLogLevel",
          "registerCoreCommonCallBack", "registerNetworkCommonCallBack",
          "registerLogCommonCallBack"}) {
      veltrax->SetValue(name, CefV8Value::CreateFunction(name, page.handler),
                        V8_PROPERTY_ATTRIBUTE_NONE);
    }
    page.context->GetGlobal()->SetValue("Veltrax", veltrax, V8_PROPERTY_ATTRIBUTE_NONE);
    EXPECT_TRUE(page.context->Exit());
    pages_.push_back(page);
    return pages_.back();
  }

  // Runs every task posted to the renderer thread so far.
  static void DrainRendererTasks() {
    bool drained = false;
    ASSERT_TRUE(CefPostTask(TID_RENDERER, [&drained] { drained = true; }));
    ASSERT_TRUE(cef_task_internal::RunContextUntil(
        g_main_context_default(), [&drained] { return drained; }, 20000));
  }

  // The library calls since the last reset, without the load's own.
  std::vector<std::string> PageCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : library_->Calls())
      if (call.rfind("setDllLoadDir(", 0) != 0) calls.push_back(call);
    return calls;
  }

  using Report = std::pair<std::string, std::string>;
  std::vector<Report> reports_;
  testing_support::DebugLogCapture debug_;
  std::unique_ptr<StandInLibrary> library_;
  std::deque<Page> pages_;  // references stay valid as pages are added

 private:
  bool renderer_registered_ = false;
};

#endif  // SUBPROCESS_VELTRAX_TESTS_VELTRAX_VELTRAX_TEST_FIXTURE_H_
