/*
 * Carries process messages over the engine's user messages. The argument list goes out as a
 * variant array built by the wire code. On arrival, a named message is rebuilt from that array or
 * dropped with a log line.
 */
#include "libcef/engine/common/message.h"

#include "include/base/cef_logging.h"
#include "libcef/engine/common/wire.h"

namespace cef_engine {

GVariant* MessageParameters(CefRefPtr<CefProcessMessage> message) {
  return ListToVariant(message->GetArgumentList());
}

CefRefPtr<CefProcessMessage> MessageFromWire(const char* name, GVariant* parameters) {
  if (!name || !*name) {
    LOG(ERROR) << "process message without a name dropped";
    return nullptr;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  // A message sent with no arguments may arrive without parameters.
  if (parameters && !VariantToList(parameters, message->GetArgumentList())) {
    LOG(ERROR) << "process message \"" << name << "\" with malformed arguments dropped";
    return nullptr;
  }
  return message;
}

}  // namespace cef_engine
