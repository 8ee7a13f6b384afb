// Start-up values and the life of script contexts in the renderer.
#include <cstdint>
#include <string>
#include <vector>

#include "common/util/analytics/analytics_facade.h"
#include "common/util/app_paths.h"
#include "common/util/debug_log.h"
#include "common/util/file_util.h"
#include "common/util/frame_trust.h"
#include "common/util/machine_id.h"
#include "common/util/render_start_info.h"
#include "include/cef_crash_util.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/bridge_binding.h"
#include "subprocess/pending_reply_map.h"
#include "subprocess/renderer_core.h"
#include "subprocess/renderer_report.h"
#include "subprocess/veltrax/veltrax_dll.h"

namespace client {
namespace {

unsigned Address(const void* object) {
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

// The URLs of the frames that hold `frame`, its parent first.
std::vector<std::string> AncestorUrls(CefRefPtr<CefFrame> frame) {
  std::vector<std::string> urls;
  for (CefRefPtr<CefFrame> up = frame ? frame->GetParent() : nullptr; up; up = up->GetParent())
    urls.push_back(up->GetURL().ToString());
  return urls;
}

FrameAccess AccessOf(CefRefPtr<CefFrame> frame, const std::string& url) {
  if (!frame) return FrameAccess::kNone;
  if (IsTrustedFrameUrl(url)) return FrameAccess::kTrusted;
  if (IsCoursewareContainerUrl(url, ZUMOVA_COURSEWARE_HOST)) return FrameAccess::kCourseware;
  if (IsInsideCoursewareContainer(url, AncestorUrls(frame), ZUMOVA_COURSEWARE_HOST))
    return FrameAccess::kInsideCourseware;
  return FrameAccess::kNone;
}

bool SameFrame(const CefRefPtr<CefFrame>& a, const CefRefPtr<CefFrame>& b) {
  return a && b && (a.get() == b.get() || a->GetIdentifier() == b->GetIdentifier());
}

}  // namespace

CefRefPtr<CefFrame>& CoursewareFrame() {
  CEF_REQUIRE_RENDERER_THREAD();
  static auto* frame = new CefRefPtr<CefFrame>();
  return *frame;
}

void RendererCore::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) {
  CEF_REQUIRE_RENDERER_THREAD();
  const RenderStartInfo info = ReadRenderStartInfo(extra_info);
  version_ = info.version;
  channel_id_ = info.channel_id;
  config_text_ = info.config_text;
  cloud_config_ = info.veltrax_config;
  enable_na_to_zm_ = info.enable_na_to_zm;
  SetReportEnabled(info.enable_sc);
  DebugLog("OnRenderThreadCreated enable_na_to_zm=%d", enable_na_to_zm_ ? 1 : 0);
}

void RendererCore::OnWebKitInitialized() {
  CEF_REQUIRE_RENDERER_THREAD();
  DebugLog("OnWebKitInitialized");
  CefSetCrashKeyValue("machineId", GetMachineId());
}

void RendererCore::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  DebugLog("onContextCreated browser=%x frame=%x context%x", Address(browser.get()),
           Address(frame.get()), Address(context.get()));
  const std::string url = frame ? frame->GetURL().ToString() : std::string();
  const bool courseware = frame && IsCoursewareContainerUrl(url, ZUMOVA_COURSEWARE_HOST);
  if (courseware) CoursewareFrame() = frame;

  CefRefPtr<MyV8Handler> handler = new MyV8Handler(browser, context, version_, channel_id_,
                                                   config_text_, enable_na_to_zm_, cloud_config_);
  const FrameAccess access = AccessOf(frame, url);
  BindBridgeObjects(context, handler, access);

  // Runs after the bridge objects exist, and runs (empty) without the file.
  if (frame)
    frame->ExecuteJavaScript(ReadFileToString(GetRenderResourcePath("web/preload.js")), "", 0);

  // A frame given no native object cannot use the switches either; were it
  // current, a stranger's frame would take the school's page's updates.
  if (access != FrameAccess::kNone) current_handler_ = handler;
  RendererReport("bridge_OnContextCreated", url);
}

void RendererCore::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  ReleaseContextReplies(browser, frame, context);
  if (SameFrame(CoursewareFrame(), frame)) CoursewareFrame() = nullptr;
  RendererReport("bridge_OnContextReleased", frame ? frame->GetURL().ToString() : std::string());
}

void ReleaseContextReplies(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  PendingReplies().EraseContext(context);
  // The main frame's page is gone: the media library drops all its cores.
  if (frame && frame->IsMain()) VeltraxDll::Instance().Call(&VeltraxEntryPoints::destroyAll);
}

}  // namespace client
