/*
 * Links the classroom page with the courseware page in its frame. Pages store named callbacks in a
 * process-wide NamedCallbackMap. The container's ready call posts a task that signals the
 * courseware frame and then calls the stored init callback in the classroom page's context.
 * Classroom commands become jsInterface script calls in the browser's courseware frame; page text
 * enters them only as escaped literals or as rewritten JSON.
 */
#include "subprocess/courseware_bridge.h"

#include "common/util/debug_log.h"
#include "include/cef_parser.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "subprocess/page_callbacks.h"
#include "subprocess/renderer_core.h"
#include "subprocess/renderer_report.h"

namespace {

// The exact spelling the classroom page must pass to setCallback; Find matches equal text only.
constexpr char kInitCallbackName[] = "initDynamicCourceware";

// Runs `script` in the courseware frame of `browser`; false when none is
// known.
bool RunInCoursewareFrame(const CefRefPtr<CefBrowser>& browser, const std::string& script) {
  CefRefPtr<CefFrame> frame = client::CoursewareFrameOf(browser);
  if (!frame) return false;
  frame->ExecuteJavaScript(script, "", 0);
  return true;
}

// Appends `text` as the body of a single-quoted script string literal.
void AppendQuoted(std::string& out, const std::string& text) {
  // Example: the text a'b followed by a newline comes out as a\'b\n, so the text can neither close
  // the literal early nor break it across lines.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // U+2028 and U+2029 end a line inside a literal in older engines.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Skips the two bytes already written as the escape; any other E2 sequence is copied byte by
      // byte.
      i += 2;
    } else {
      out += c;
    }
  }
}

// One JSON value re-written, or "" when `text` is not one.
std::string RewrittenJson(const std::string& text) {
  // RFC mode accepts strict JSON only; a parse failure gives null and so empty text.
  CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_RFC);
  return value ? CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString() : std::string();
}

// "jsInterface.<function>(" + argument + ")" in the courseware frame of
// `browser`.
void CallJsInterface(const CefRefPtr<CefBrowser>& browser, const char* function,
                     const std::string& argument) {
  if (!client::CoursewareFrameOf(browser)) return;
  const std::string json = RewrittenJson(argument);
  if (json.empty()) {
    DebugLog("courseware %s: argument is not JSON, not run", function);
    return;
  }
  RunInCoursewareFrame(browser, std::string("jsInterface.") + function + "(" + json + ")");
}

}  // namespace

NamedCallbackMap& NamedCallbackMap::Instance() {
  CEF_REQUIRE_RENDERER_THREAD();
  // Created on first use and never freed; the thread check lets only the renderer thread reach it.
  static NamedCallbackMap* map = new NamedCallbackMap();
  return *map;
}

void NamedCallbackMap::Set(const std::string& name, CefRefPtr<CefV8Value> value) {
  values_[name] = value;
}

CefRefPtr<CefV8Value> NamedCallbackMap::Find(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : it->second;
}

void SetDCWContainerReady(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_RENDERER_THREAD();
  RendererReport("bridge_ppt_onSetDCWContainerReady",
                 client::CoursewareFrameOf(browser) ? "true" : "false");
  // The lambda holds a browser reference until the task runs; when posting fails, no ready answer
  // is sent.
  if (!CefPostTask(TID_RENDERER, [browser] { onSetDCWContainerReady(browser); }))
    DebugLog("setDCWContainerReady: renderer thread not running");
}

void onSetDCWContainerReady(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Runs before the callback lookup, so setWebviewReady is sent even when the init callback or its
  // context is missing.
  RunInCoursewareFrame(browser, "setWebviewReady('electron')");
  CefRefPtr<CefV8Value> callback = NamedCallbackMap::Instance().Find(kInitCallbackName);
  if (!callback) {
    RendererReport("bridge_onSetDCWContainerReady_fail_1", "");
    return;
  }
  CefRefPtr<CefV8Context> context = PageCallbacks().callback_context;
  if (!context) {
    RendererReport("bridge_onSetDCWContainerReady_fail_2", "");
    return;
  }
  // Whichever context stored the callback, it runs in the classroom page's.
  CallInContext(context, callback, {});
}

void CoursewareOpenDynamicSlide(const CefRefPtr<CefBrowser>& browser, const std::string& a1,
                                const std::string& a2, const std::string& a3) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Without a courseware frame, the report says "none" and no script is built.
  if (!client::CoursewareFrameOf(browser)) {
    RendererReport("bridge_ppt_cmd_openDynamicSlide", "none");
    return;
  }
  std::string script = "try{jsInterface.openDynamicSlide('";
  AppendQuoted(script, a1);
  script += "','";
  AppendQuoted(script, a2);
  // The 2, true and '1v1' values are fixed in the script; only a1, a2 and a3 come from the page.
  script += "',2,true,'1v1',['";
  AppendQuoted(script, a3);
  script += "'])}catch(e){NaBridge.sc('js_dcw_error',e)}";
  RendererReport("bridge_ppt_cmd_openDynamicSlide", script);
  RunInCoursewareFrame(browser, script);
}

void CoursewareStatusSet(const CefRefPtr<CefBrowser>& browser, const std::string& argument) {
  CEF_REQUIRE_RENDERER_THREAD();
  CallJsInterface(browser, "statusSet", argument);
}

void CoursewareRetrieveStatus(const CefRefPtr<CefBrowser>& browser, const std::string& argument) {
  CEF_REQUIRE_RENDERER_THREAD();
  // Reported before the frame and JSON checks, so the report appears even when nothing runs.
  RendererReport("bridge_ppt_cmd_retrieveStatus", "");
  CallJsInterface(browser, "retrieveStatus", argument);
}

void CoursewareBroadcastEvent(const CefRefPtr<CefBrowser>& browser, const std::string& argument) {
  CEF_REQUIRE_RENDERER_THREAD();
  RendererReport("bridge_ppt_cmd_broadcastEvent", "");
  CallJsInterface(browser, "broadcastEvent", argument);
}
