#ifndef CEF_LIBCEF_ENGINE_RENDERER_PAGE_BROWSER_H_
#define CEF_LIBCEF_ENGINE_RENDERER_PAGE_BROWSER_H_

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace cef_engine {

class PageFrame;

// The renderer's face of one web page: the browser the program sees, with
// the page's frames and their current script contexts. Renderer thread.
class PageBrowser : public CefBrowser {
 public:
  // The browser of `page`, made (and announced with OnBrowserCreated) on
  // first use.
  static CefRefPtr<PageBrowser> ForPage(WebKitWebPage* page);
  static CefRefPtr<PageBrowser> FromId(uint64_t page_id);

  WebKitWebPage* page() const;  // null once the page is gone

  // A frame's document got a new script context: the old one is released,
  // the new one announced.
  void OnWindowObjectCleared(WebKitFrame* frame);
  // The frame's document finished loading.
  void OnFrameLoaded(uint64_t frame_id);
  // A script of the frame threw and nothing caught it.
  void OnUncaughtError(uint64_t frame_id, const std::string& name, const std::string& message);
  void OnMainFrameLoadError(int code, const CefString& text, const CefString& url);
  void OnMessage(WebKitUserMessage* message);

  CefRefPtr<PageFrame> FrameById(uint64_t frame_id);

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override;
  void ReloadIgnoreCache() override { Reload(); }
  void StopLoad() override {}
  int GetIdentifier() override { return static_cast<int>(page_id_); }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == GetIdentifier();
  }
  // Until the browser process has said otherwise, a page counts as a popup:
  // the web process cannot tell its main window's page from another.
  bool IsPopup() override { return !not_popup_; }
  bool HasDocument() override { return page() != nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  // Frames are known by identifier here; only the main frame by its empty
  // name.
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override {
    return name.empty() ? GetMainFrame() : nullptr;
  }
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(1, CefString()); }
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  struct FrameEntry {
    CefRefPtr<PageFrame> frame;
    CefRefPtr<CefV8Context> context;
  };

  PageBrowser(WebKitWebPage* page, uint64_t page_id);
  ~PageBrowser() override;

  static void OnPageGone(gpointer data, GObject* where_the_page_was);
  static void OnFrameGone(gpointer data, GObject* where_the_frame_was);
  void ReleaseContext(FrameEntry& entry);
  // The identifier of the known frame that holds `frame`, or 0.
  uint64_t FindParentId(WebKitFrame* frame);
  void Destroy();

  GWeakRef page_;
  const uint64_t page_id_;
  uint64_t main_frame_id_ = 0;
  bool not_popup_ = false;
  std::map<uint64_t, FrameEntry> frames_;

  IMPLEMENT_REFCOUNTING(PageBrowser);
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_RENDERER_PAGE_BROWSER_H_
