// Start-up values and the life of script contexts in the renderer.
#include <cstdint>
#include <map>
#include <optional>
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

// A frame's document as the trust rules see it. The origin is the engine's,
// taken before the document's scripts ran; the URL alone would hand a
// sandboxed document of the school's address the school's objects.
FrameDocument DocumentOf(const CefRefPtr<CefFrame>& frame) {
  return {frame->GetURL().ToString(), frame->GetSecurityOrigin().ToString() == "null"};
}

// The documents of `frame` and of the frames that hold it, up to its
// browser's main frame; nothing when a frame above it is not known.
std::optional<std::vector<FrameDocument>> DocumentChain(CefRefPtr<CefFrame> frame) {
  std::vector<FrameDocument> chain;
  for (; frame; frame = frame->GetParent()) {
    chain.push_back(DocumentOf(frame));
    if (frame->IsMain()) return chain;
  }
  return std::nullopt;
}

FrameAccess AccessOf(const CefRefPtr<CefFrame>& frame) {
  if (!frame) return FrameAccess::kNone;
  const FrameDocument document = DocumentOf(frame);
  if (document.opaque_origin) return FrameAccess::kNone;
  if (IsSchoolDocument(document)) return FrameAccess::kTrusted;
  const std::optional<std::vector<FrameDocument>> chain = DocumentChain(frame);
  if (!chain) return FrameAccess::kNone;
  switch (CoursewareRoleOf(*chain, ZUMOVA_COURSEWARE_HOST)) {
    case CoursewareRole::kContainer:
      return FrameAccess::kCourseware;
    case CoursewareRole::kInsideContainer:
      return FrameAccess::kInsideCourseware;
    case CoursewareRole::kNone:
      break;
  }
  return FrameAccess::kNone;
}

// The courseware container's frame of each browser, by browser identifier.
std::map<int, CefRefPtr<CefFrame>>& CoursewareFrames() {
  CEF_REQUIRE_RENDERER_THREAD();
  static auto* frames = new std::map<int, CefRefPtr<CefFrame>>();
  return *frames;
}

bool SameFrame(const CefRefPtr<CefFrame>& a, const CefRefPtr<CefFrame>& b) {
  return a && b && (a.get() == b.get() || a->GetIdentifier() == b->GetIdentifier());
}

}  // namespace

bool IsSchoolFrame(const CefRefPtr<CefFrame>& frame) {
  return frame && IsSchoolDocument(DocumentOf(frame));
}

CefRefPtr<CefFrame> CoursewareFrameOf(const CefRefPtr<CefBrowser>& browser) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!browser) return nullptr;
  auto found = CoursewareFrames().find(browser->GetIdentifier());
  return found == CoursewareFrames().end() ? nullptr : found->second;
}

void ForgetCoursewareFramesForTesting() { CoursewareFrames().clear(); }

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
  const FrameAccess access = AccessOf(frame);
  // The container that started last in a browser takes the school's calls
  // of that browser's pages.
  if (access == FrameAccess::kCourseware && browser)
    CoursewareFrames()[browser->GetIdentifier()] = frame;

  CefRefPtr<MyV8Handler> handler = new MyV8Handler(browser, context, version_, channel_id_,
                                                   config_text_, enable_na_to_zm_, cloud_config_);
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
  if (browser && SameFrame(CoursewareFrameOf(browser), frame))
    CoursewareFrames().erase(browser->GetIdentifier());
  RendererReport("bridge_OnContextReleased", frame ? frame->GetURL().ToString() : std::string());
}

void ReleaseContextReplies(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) {
  CEF_REQUIRE_RENDERER_THREAD();
  PendingReplies().EraseContext(context);
  // The main window's page is gone: the media library drops all its cores.
  // A popup's page (the school's own or one a stranger opened) going away
  // leaves the class as it is.
  if (frame && frame->IsMain() && browser && !browser->IsPopup())
    VeltraxDll::Instance().Call(&VeltraxEntryPoints::destroyAll);
}

}  // namespace client
