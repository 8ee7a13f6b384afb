#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

// Handlers nest (a handler's call may make the engine emit another signal);
// touched on the UI thread only.
int g_signal_depth = 0;

}  // namespace

SignalScope::SignalScope() { ++g_signal_depth; }

SignalScope::~SignalScope() { --g_signal_depth; }

bool InEngineSignal() { return g_signal_depth > 0; }

}  // namespace cef_engine
