#ifndef CEF_LIBCEF_ENGINE_BROWSER_SIGNAL_SCOPE_H_
#define CEF_LIBCEF_ENGINE_BROWSER_SIGNAL_SCOPE_H_

namespace cef_engine {

// Marks the run of an engine signal handler (UI thread). The engine goes on
// using the object that emitted the signal after the handler returns, and a
// handler calls into the program, which may close any browser; while one
// runs, views are not destroyed at once but from a posted task (see
// BrowserImpl::FinishClose).
class SignalScope {
 public:
  SignalScope();
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

  // Whether a signal handler is running on the UI thread.
  static bool InSignal();
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_SIGNAL_SCOPE_H_
