/*
 * Delegates straight to the platform layer's silent-exit installation.
 */
#include "common/util/crash_filter.h"

#include "platform/silent_exit.h"

void InstallSilentCrashFilter() { platform::ExitSilentlyOnFatalErrors(); }
