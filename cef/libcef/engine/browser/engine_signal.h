#ifndef CEF_LIBCEF_ENGINE_BROWSER_ENGINE_SIGNAL_H_
#define CEF_LIBCEF_ENGINE_BROWSER_ENGINE_SIGNAL_H_

#include <glib-object.h>

#include <functional>

namespace cef_engine {

// Whether an engine signal handler is running on the UI thread. The engine
// goes on using the object that emitted a signal after the handler returns,
// and a handler calls into the program, which may close any browser: while
// one runs, the program's close callbacks run and views are destroyed from a
// posted task (RunOutsideEngineSignals).
bool InEngineSignal();
// How many engine signal handlers run, one inside the other.
int EngineSignalDepth();

// Runs `work` at once when no engine signal handler runs, else from a posted
// task once none does (in the order given). UI thread only.
void RunOutsideEngineSignals(std::function<void()> work);
// Runs the work still waiting for RunOutsideEngineSignals, and any it adds,
// at once (at shutdown, when no more tasks run).
void RunWorkWaitingForSignalsEnd();

// Marks the run of one engine signal handler. Only the connection helpers
// below open one, so no handler can forget it.
class SignalScope {
 private:
  SignalScope();
  ~SignalScope();
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

  template <auto Handler>
  friend struct ScopedCallback;
};

// ScopedCallback<F>::Call has F's signature and runs F inside a signal scope.
template <auto Handler>
struct ScopedCallback;

template <typename R, typename... Args, R (*Handler)(Args...)>
struct ScopedCallback<Handler> {
  static R Call(Args... args) {
    SignalScope scope;
    return Handler(args...);
  }
};

// The engine callback `Handler` wrapped in a signal scope, for engine calls
// that take a plain callback in place of a signal.
template <auto Handler>
constexpr auto EngineCallback() {
  return &ScopedCallback<Handler>::Call;
}

// Connects `Handler` to `signal` of `instance`, run inside a signal scope.
// `destroy` (may be null) frees `data` when the handler is disconnected.
template <auto Handler>
gulong ConnectEngineSignal(gpointer instance, const char* signal, gpointer data,
                           GClosureNotify destroy = nullptr) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(EngineCallback<Handler>()), data,
                               destroy, GConnectFlags(0));
}

// Disconnects what ConnectEngineSignal<Handler> connected with `data`.
template <auto Handler>
void DisconnectEngineSignal(gpointer instance, gpointer data) {
  g_signal_handlers_disconnect_by_func(instance,
                                       reinterpret_cast<gpointer>(EngineCallback<Handler>()), data);
}

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_ENGINE_SIGNAL_H_
