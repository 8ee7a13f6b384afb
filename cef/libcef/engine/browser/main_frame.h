/*
 * Declares the frame object the browser process hands out for a browser's main frame. It keeps a
 * reference to its BrowserImpl and answers the calls that need state through it.
 */
#ifndef CEF_LIBCEF_ENGINE_BROWSER_MAIN_FRAME_H_
#define CEF_LIBCEF_ENGINE_BROWSER_MAIN_FRAME_H_

#include "include/cef_frame.h"
#include "include/cef_v8.h"
#include "libcef/engine/browser/browser_impl.h"

namespace cef_engine {

// The browser process's face of a browser's main frame. The engine shows
// the browser process no other frame.
class MainFrameImpl : public CefFrame {
 public:
  explicit MainFrameImpl(CefRefPtr<BrowserImpl> browser) : browser_(browser) {}

  bool IsValid() override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                         int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override;
  // The name, parent and V8 context answers are fixed here rather than asked of the engine: no
  // name, no parent, no context.
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override;
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }
  void LoadURL(const CefString& url) override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  // Keeps the browser alive for as long as this frame is referenced.
  CefRefPtr<BrowserImpl> browser_;

  IMPLEMENT_REFCOUNTING(MainFrameImpl);
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_MAIN_FRAME_H_
