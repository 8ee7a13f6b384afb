/*
 * Translates the engine's failure reports into the program's own codes. LoadErrorCode sorts a
 * GError first by its domain (WebKit network, WebKit policy, GIO, resolver, TLS) and then by its
 * code. TerminationStatus maps a web process's termination reason. A domain, code or reason with
 * no case of its own falls to ERR_FAILED or TS_ABNORMAL_TERMINATION, so every input yields a
 * defined value.
 */
#include "libcef/engine/browser/load_errors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace cef_engine {

cef_errorcode_t LoadErrorCode(const GError* error) {
  // A null error still gives the generic failure code, never success.
  if (!error) return ERR_FAILED;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED:
        return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return ERR_FILE_NOT_FOUND;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return ERR_UNKNOWN_URL_SCHEME;
      default:
        return ERR_FAILED;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    switch (error->code) {
      // A navigation that replaced this one, or a download.
      case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE:
        return ERR_ABORTED;
      case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
        return ERR_UNSAFE_PORT;
      default:
        return ERR_FAILED;
    }
  }
  // Cancellation here maps to ERR_ABORTED, the same code as the engine's own cancelled and
  // policy-interrupted loads, so callers can treat all three alike.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
        return ERR_ABORTED;
      case G_IO_ERROR_CONNECTION_REFUSED:
        return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_TIMED_OUT:
        return ERR_TIMED_OUT;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return ERR_NAME_NOT_RESOLVED;
      case G_IO_ERROR_HOST_UNREACHABLE:
        return ERR_ADDRESS_UNREACHABLE;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return ERR_INTERNET_DISCONNECTED;
      case G_IO_ERROR_CONNECTION_CLOSED:
        return ERR_CONNECTION_CLOSED;
      case G_IO_ERROR_NOT_FOUND:
        return ERR_FILE_NOT_FOUND;
      default:
        return ERR_FAILED;
    }
  }
  // Resolver and TLS errors are not sorted by code: any resolver failure reads as an unresolved
  // name, and any TLS failure reads as a protocol error.
  if (error->domain == G_RESOLVER_ERROR) return ERR_NAME_NOT_RESOLVED;
  if (error->domain == G_TLS_ERROR) return ERR_SSL_PROTOCOL_ERROR;
  return ERR_FAILED;
}

// `reason` is the engine's termination reason as an int. For example,
// WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT gives TS_PROCESS_OOM, and a value the switch does not
// list gives TS_ABNORMAL_TERMINATION.
cef_termination_status_t TerminationStatus(int reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return TS_PROCESS_CRASHED;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return TS_PROCESS_OOM;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return TS_PROCESS_WAS_KILLED;
    default:
      return TS_ABNORMAL_TERMINATION;
  }
}

}  // namespace cef_engine
