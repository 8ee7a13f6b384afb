#ifndef CEF_LIBCEF_ENGINE_COMMON_MESSAGE_H_
#define CEF_LIBCEF_ENGINE_COMMON_MESSAGE_H_

#include <glib.h>

#include "include/cef_process_message.h"

namespace cef_engine {

// The parameters of the user message that carries `message` (floating).
GVariant* MessageParameters(CefRefPtr<CefProcessMessage> message);

// The process message carried by a user message's name and parameters, or
// null (with a log line) when the parameters are not a list of values.
CefRefPtr<CefProcessMessage> MessageFromWire(const char* name, GVariant* parameters);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_MESSAGE_H_
