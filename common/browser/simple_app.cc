#include "common/browser/simple_app.h"

#include "common/util/analytics/analytics_facade.h"
#include "common/util/app_paths.h"
#include "common/util/cloud_config.h"
#include "common/util/config.h"
#include "common/util/machine_info.h"
#include "common/util/render_start_info.h"
#include "include/wrapper/cef_helpers.h"

SimpleApp::SimpleApp() = default;

void SimpleApp::OnBeforeCommandLineProcessing(const CefString&,
                                              CefRefPtr<CefCommandLine> command_line) {
  // No "disable-web-security": with the engine's same-origin checks off, any
  // frame or popup could script the school's frames and call their native
  // objects, and any page could read local files and other sites' answers.
  command_line->AppendSwitchWithValue("ppapi-flash-path", GetFlashPluginPath());
  command_line->AppendSwitchWithValue("ppapi-flash-version", "29.0.0.171");
  command_line->AppendSwitchWithValue("enable-media-stream", "1");
  command_line->AppendSwitchWithValue("lang", "zh-CN");
  if (Config::IsIgnoreProxy()) command_line->AppendSwitch("no-proxy-server");
}

void SimpleApp::OnContextInitialized() {
  CEF_REQUIRE_UI_THREAD();
  TrackEvent("app_start", "");
  ReportMachineInfo(PageTriggerReporter());
}

void SimpleApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  CEF_REQUIRE_UI_THREAD();
  // Each getter takes its own lock; the values are a snapshot of this moment.
  CloudConfig& cloud = CloudConfig::GetInstance();
  RenderStartInfo info;
  info.version = Config::GetVersion();
  info.channel_id = Config::GetChannelId();
  info.config_text = Config::GetRawText();
  info.veltrax_config = cloud.GetVeltraxConfig();
  info.enable_na_to_zm = cloud.IsNaToZmEnabled();
  info.enable_sc = cloud.IsAnalyticsEnabled();
  WriteRenderStartInfo(info, extra_info);
}
