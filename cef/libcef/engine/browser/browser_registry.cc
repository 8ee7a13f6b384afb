#include "libcef/engine/browser/browser_registry.h"

#include <algorithm>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

std::vector<CefRefPtr<BrowserImpl>>& Browsers() {
  static auto* browsers = new std::vector<CefRefPtr<BrowserImpl>>();
  return *browsers;
}

std::vector<CefRefPtr<BrowserImpl>>& ClosesToComplete() {
  static auto* browsers = new std::vector<CefRefPtr<BrowserImpl>>();
  return *browsers;
}

// A handler that runs a nested loop would see this task inside it; the
// closes then wait for the next turn.
constexpr int64_t kRetryInSignalMs = 10;

void CompleteWaitingCloses() {
  // The program's OnBeforeClose may close more browsers; they wait for the
  // next task.
  std::vector<CefRefPtr<BrowserImpl>> waiting;
  waiting.swap(ClosesToComplete());
  for (const auto& b : waiting) b->CompleteClose();
}

void RunCompleteTask() {
  if (InEngineSignal()) {
    CefPostDelayedTask(TID_UI, RunCompleteTask, kRetryInSignalMs);
    return;
  }
  CompleteWaitingCloses();
}

}  // namespace

void RegisterBrowser(CefRefPtr<BrowserImpl> browser) { Browsers().push_back(browser); }

void UnregisterBrowser(BrowserImpl* browser) {
  auto& list = Browsers();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [browser](const CefRefPtr<BrowserImpl>& b) { return b.get() == browser; }),
             list.end());
}

CefRefPtr<BrowserImpl> BrowserForView(WebKitWebView* view) {
  for (const auto& b : Browsers()) {
    if (b->view() == view) return b;
  }
  return nullptr;
}

std::vector<CefRefPtr<BrowserImpl>> OpenBrowsers() { return Browsers(); }

void CloseAllBrowsers() {
  for (const auto& b : OpenBrowsers()) b->RequestClose(true);
  while (!ClosesToComplete().empty()) CompleteWaitingCloses();
}

void CompleteCloseLater(CefRefPtr<BrowserImpl> browser) {
  auto& waiting = ClosesToComplete();
  waiting.push_back(browser);
  // One task serves every browser closed before it runs.
  if (waiting.size() == 1) CefPostTask(TID_UI, RunCompleteTask);
}

}  // namespace cef_engine
