#ifndef SUBPROCESS_RENDERER_CORE_H_
#define SUBPROCESS_RENDERER_CORE_H_

#include <string>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"
#include "subprocess/my_v8_handler.h"

namespace client {

// What the renderer application does with the engine's renderer events: it
// keeps the start-up values, gives every new script context its bridge
// handler and objects, runs the preload script, forgets what belongs to a
// released context, and receives the browser process's messages. The
// renderer application forwards its handler operations here. Renderer main
// thread only.
class RendererCore {
 public:
  RendererCore() = default;
  RendererCore(const RendererCore&) = delete;
  RendererCore& operator=(const RendererCore&) = delete;

  // The start-up list from the browser process (six values; a missing or
  // mistyped value reads as "" or false).
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info);
  // Sets the crash key "machineId".
  void OnWebKitInitialized();
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context);
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context);
  // True when a kept page callback answered true.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message);

  // The bridge handler of the context created last (none before the first).
  CefRefPtr<MyV8Handler> current_handler() const { return current_handler_; }
  const std::string& version() const { return version_; }
  const std::string& channel_id() const { return channel_id_; }
  const std::string& config_text() const { return config_text_; }
  bool enable_na_to_zm() const { return enable_na_to_zm_; }
  const std::string& cloud_config() const { return cloud_config_; }

 private:
  bool onMsgSetCookie(CefRefPtr<CefListValue> args);
  bool onMsgGetCookie(CefRefPtr<CefListValue> args);
  bool onMsgUpdateAvailable(CefRefPtr<CefListValue> args);
  bool onMsgUpdateDownloadProgress(CefRefPtr<CefListValue> args);
  bool onMsgUpdateDownloadResult(CefRefPtr<CefBrowser> browser, CefRefPtr<CefListValue> args);
  void onMsgOpenClass(CefRefPtr<CefListValue> args);
  void onMsgSetCloudConfig(CefRefPtr<CefListValue> args);
  void onMsgReloadConfig();

  CefRefPtr<MyV8Handler> current_handler_;
  std::string version_;
  std::string channel_id_;
  std::string config_text_;
  bool enable_na_to_zm_ = false;
  std::string cloud_config_;
};

// Whether `frame` shows one of the school's own documents (the frames that
// get the school's native objects): a trusted URL and an origin that is not
// opaque.
bool IsSchoolFrame(const CefRefPtr<CefFrame>& frame);

// The frame that runs the courseware container in `browser`'s pages, or
// none: the container that started last there, if it counts (inside one of
// the school's pages) and its context is not released.
CefRefPtr<CefFrame> CoursewareFrameOf(const CefRefPtr<CefBrowser>& browser);
void ForgetCoursewareFramesForTesting();

// Forgets every kept answer of `context`; when the main frame of a browser
// that is not a popup goes, the media library drops all its cores.
void ReleaseContextReplies(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context);

// The browser's notifications that reach the page through its kept callbacks.
void onMsgShowErrPage(const std::string& url);
void onMsgPopUpUrl(const std::string& url);

}  // namespace client

#endif  // SUBPROCESS_RENDERER_CORE_H_
