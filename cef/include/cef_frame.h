#ifndef CEF_INCLUDE_CEF_FRAME_H_
#define CEF_INCLUDE_CEF_FRAME_H_

#include <cstdint>

#include "include/cef_base.h"

class CefBrowser;
class CefV8Context;  // declared with the script layer (cef_v8.h)

// One frame (the main document or an inner frame) of a browser. The object
// stays usable after the frame is gone; IsValid then answers false and the
// actions do nothing.
class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual CefString GetURL() = 0;
  virtual CefString GetName() = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  // Unique within the browser process; negative when unknown.
  virtual int64_t GetIdentifier() = 0;
  // Null for the main frame.
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The origin of the frame's document as the engine knows it, taken when the
  // document's script context was made, before any of its scripts ran:
  // "scheme://host:port" as the engine writes it ("file://" for a local
  // page), or "null" when the origin is opaque (a sandboxed document without
  // allow-same-origin, a data: URL). Empty where no document is known (the
  // browser process).
  virtual CefString GetSecurityOrigin() { return CefString(); }

  virtual void LoadURL(const CefString& url) = 0;
  // Runs `code` in the frame's page. `script_url` and `start_line` name the
  // script in error reports. The result is not returned.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url,
                                 int start_line) = 0;
  // The frame's script context; renderer process only, null elsewhere.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};

#endif  // CEF_INCLUDE_CEF_FRAME_H_
