/*
 * Installs the native bridge objects on a V8 context's global object by a frame's access level.
 * BindBridgeObjects enters the context, chooses the object names and function lists, and calls
 * BindObject for each. BindObject makes an empty object, puts it on the global object and gives it
 * one function per name, all answered by the same handler.
 */
#include "subprocess/bridge_binding.h"

#include <array>
#include <string>
#include <string_view>

#include "common/util/bridge_names.h"

namespace {

template <size_t N>
void BindObject(CefRefPtr<CefV8Value> global, std::string_view object_name,
                const std::array<std::string_view, N>& functions,
                const CefRefPtr<MyV8Handler>& handler) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  if (!object) return;
  global->SetValue(std::string(object_name), object, V8_PROPERTY_ATTRIBUTE_NONE);
  for (std::string_view name : functions) {
    const CefString function_name{std::string(name)};
    object->SetValue(function_name, CefV8Value::CreateFunction(function_name, handler.get()),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  }
}

}  // namespace

void BindBridgeObjects(CefRefPtr<CefV8Context> context, CefRefPtr<MyV8Handler> handler,
                       FrameAccess access) {
  // kNone returns before Enter, so that context is never entered; when Enter fails it also
  // returns, and Exit is then not called.
  if (access == FrameAccess::kNone || !context || !handler || !context->Enter()) return;
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  if (global) {
    if (access == FrameAccess::kTrusted) {
      BindObject(global, "NaBridge", BridgeNames::kNaBridgeFunctions, handler);
      BindObject(global, "Veltrax", BridgeNames::kVeltraxFunctions, handler);
    } else if (access == FrameAccess::kCourseware) {
      constexpr std::array<std::string_view, 1> kReportOnly{BridgeNames::kSc};
      BindObject(global, "NaBridge", kReportOnly, handler);
    }
    // These two are bound for every level past kNone alike.
    BindObject(global, "dcwNativeInterface", BridgeNames::kDcwNativeInterfaceFunctions, handler);
    BindObject(global, "ipcRenderer", BridgeNames::kIpcRendererFunctions, handler);
  }
  context->Exit();
}
