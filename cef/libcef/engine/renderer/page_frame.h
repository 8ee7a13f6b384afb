#ifndef CEF_LIBCEF_ENGINE_RENDERER_PAGE_FRAME_H_
#define CEF_LIBCEF_ENGINE_RENDERER_PAGE_FRAME_H_

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <string>

#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace cef_engine {

class PageBrowser;

// The renderer's face of one frame. It refers to the engine's frame weakly:
// once the frame is gone it is invalid and its calls do nothing. Renderer
// thread.
class PageFrame : public CefFrame {
 public:
  // `parent_id` names the frame that holds this one in the same browser; 0
  // for the main frame (and for a frame whose parent is not known here).
  PageFrame(WebKitFrame* frame, CefRefPtr<PageBrowser> browser, uint64_t parent_id);
  ~PageFrame() override;

  // The engine's frame, or null once it is gone (a new reference).
  WebKitFrame* TakeFrame();
  // The origin of the document whose script context was made last, read
  // before any of its scripts ran.
  void set_security_origin(const std::string& origin) { security_origin_ = origin; }

  // CefFrame
  bool IsValid() override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                         int start_line) override;
  bool IsMain() override { return is_main_; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override { return static_cast<int64_t>(id_); }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefString GetSecurityOrigin() override { return security_origin_; }
  void LoadURL(const CefString& url) override;
  CefRefPtr<CefV8Context> GetV8Context() override;

 private:
  GWeakRef frame_;
  const uint64_t id_;
  const bool is_main_;
  const uint64_t parent_id_;
  // The browser is held weakly too: it owns its frames.
  uint64_t page_id_;
  std::string security_origin_;

  IMPLEMENT_REFCOUNTING(PageFrame);
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_PAGE_FRAME_H_
