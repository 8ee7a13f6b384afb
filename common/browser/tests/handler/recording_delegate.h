/*
 * Records which browsers were announced and closed, the full-screen flags and the new-tab URLs
 * that the handler passes to its delegate. Each list grows in call order, so tests compare whole
 * sequences; every other delegate call is ignored.
 */
#ifndef COMMON_BROWSER_TESTS_HANDLER_RECORDING_DELEGATE_H_
#define COMMON_BROWSER_TESTS_HANDLER_RECORDING_DELEGATE_H_

#include <string>
#include <vector>

#include "common/browser/simple_handler.h"

// A window stand-in that records what the handler told it.
class RecordingDelegate : public SimpleHandler::Delegate {
 public:
  std::vector<int> created;  // browser identifiers
  std::vector<int> closed;
  // One entry per `OnSetFullscreen` call, in call order.
  std::vector<bool> fullscreen;
  // The URLs the handler asked to open, including crash-recovery reopenings.
  std::vector<std::string> new_tabs;

  void OnBrowserCreated(CefRefPtr<CefBrowser> b) override { created.push_back(b->GetIdentifier()); }
  void OnBrowserClosing(CefRefPtr<CefBrowser>) override {}
  void OnBrowserClosed(CefRefPtr<CefBrowser> b) override { closed.push_back(b->GetIdentifier()); }
  void OnSetAddress(const std::string&) override {}
  void OnSetTitle(const std::string&) override {}
  void OnSetFullscreen(bool f) override { fullscreen.push_back(f); }
  void OnSetWinSize(int, int) override {}
  void OnSetLoadingState(bool, bool, bool) override {}
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>&) override {}
  void OnNewTab(const std::string& url) override { new_tabs.push_back(url); }
};

#endif  // COMMON_BROWSER_TESTS_HANDLER_RECORDING_DELEGATE_H_
