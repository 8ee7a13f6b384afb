// The renderer half of the engine's end-to-end test: binds `engineTest` into
// every frame and reports what the layer tells it back to the browser.
#include <unistd.h>

#include <map>
#include <string>

#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/cef_parser.h"
#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/engine/common/subprocess.h"

namespace {

// The browser's client stores the text as a page event and may match it against its close trigger.
void SendEvent(CefRefPtr<CefBrowser> browser, const std::string& text) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("event");
  message->GetArgumentList()->SetString(0, text);
  browser->SendProcessMessage(PID_BROWSER, message);
}

// CefWriteJSON takes a CefValue, so a copy of the list is wrapped in one; the browser app's start
// list becomes ["start-info",7,true].
std::string ListJson(CefRefPtr<CefListValue> list) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetList(list->Copy());
  return CefWriteJSON(value, JSON_WRITER_DEFAULT).ToString();
}

// The list the page's `send` puts in a message: one value of every kind.
CefRefPtr<CefListValue> EveryKindList() {
  // Indices 0 to 5 hold an int, a string, a bool, a double, a dictionary and a list, in that
  // order, so the browser's echo_types should read int, string, bool, double, dictionary, list.
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 42);
  list->SetString(1, "h\xC3\xA9llo \xE2\x9C\x93");
  list->SetBool(2, true);
  list->SetDouble(3, 2.5);
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("k", "v");
  dict->SetInt("n", -7);
  list->SetDictionary(4, dict);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 1);
  inner->SetString(1, "two");
  inner->SetBool(2, false);
  list->SetList(5, inner);
  return list;
}

// One instance per renderer process. It tracks the URL of each frame's context, at most one
// callback per browser waiting for an echo reply, and at most one page value per frame.
class TestRendererApp : public CefApp, public CefRenderProcessHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override {
    // Stored as JSON so that the main frame's "start" event can report it when each context is
    // created.
    start_json_ = ListJson(extra_info);
  }

  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;

  // The test pages are all the test server's.
  bool ShouldInterceptRequest(CefRefPtr<CefBrowser>, const CefString&) override { return true; }

  // The browser may be gone already: these go to the shared log file.
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override {
    LOG(INFO) << "test renderer: browser " << browser->GetIdentifier() << " destroyed";
  }

  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    // The URL comes from context_urls_, which was filled when the context was created.
    LOG(INFO) << "test renderer: context of " << context_urls_[frame->GetIdentifier()]
              << " released";
    // The frame shows its next document already; name the released one.
    const std::string url = context_urls_[frame->GetIdentifier()];
    auto found = kept_.find(frame->GetIdentifier());
    // Only a value kept in this same context is checked; a value kept in a newer context of the
    // frame stays.
    if (found != kept_.end() && found->second.first->IsSame(context)) {
      // Values of the released context must be dead from now on; the check
      // runs after this call returns.
      CefRefPtr<CefV8Value> value = found->second.second;
      kept_.erase(found);
      // Posting to the renderer thread delays the validity check until after this release callback
      // has returned.
      CefPostTask(TID_RENDERER, [browser, value, url] {
        SendEvent(browser,
                  "kept-value-valid=" + std::string(value->IsValid() ? "1" : "0") + " " + url);
      });
    }
    SendEvent(browser,
              std::string("context-released ") + (frame->IsMain() ? "main " : "sub ") + url);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() != "echo_reply") return false;
    // A reply with no waiting callback for this browser is left unhandled.
    auto found = pending_.find(browser->GetIdentifier());
    if (found == pending_.end()) return false;
    auto [context, callback] = found->second;
    // The entry is erased before the callback runs, so a callback that calls send again registers
    // a fresh entry.
    pending_.erase(found);
    CefV8ValueList args;
    CefRefPtr<CefV8Value> result;
    // If the context cannot be entered, result stays null and the failure is reported as
    // "callback-threw".
    if (context->Enter()) {
      args.push_back(CefV8Value::CreateString(ListJson(message->GetArgumentList())));
      // The callback gets the echoed arguments as a single JSON string; a null result means the
      // call threw.
      result = callback->ExecuteFunction(nullptr, args);
      context->Exit();
    }
    if (!result) SendEvent(browser, "callback-threw");
    return true;
  }

  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                           CefRefPtr<CefV8Context>, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace>) override {
    // Reported as "uncaught=" followed by the exception message.
    SendEvent(browser, "uncaught=" + exception->GetMessage().ToString());
  }

  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override {
    // Sent as "load-end <status> <frame url>".
    SendEvent(browser,
              "load-end " + std::to_string(httpStatusCode) + " " + frame->GetURL().ToString());
  }

  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, ErrorCode errorCode,
                   const CefString&, const CefString& failedUrl) override {
    // Sent as "load-error <code> <failed url>".
    SendEvent(browser, "load-error " + std::to_string(errorCode) + " " + failedUrl.ToString());
  }

  // A second send before the reply comes replaces the earlier callback, so only the newest
  // callback is called.
  void Keep(int browser_id, CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> callback) {
    pending_[browser_id] = {context, callback};
  }
  // One value per frame; a later keep in the same frame replaces the earlier value and its
  // context.
  void KeepValue(int64_t frame_id, CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> v) {
    kept_[frame_id] = {context, v};
  }

 private:
  std::string start_json_;
  // Frame id to the URL its context had when created; OnContextReleased reads it.
  std::map<int64_t, std::string> context_urls_;
  // Browser id to the context and callback of the send that is waiting for its reply.
  std::map<int, std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>> pending_;
  // Frame id to a value kept by the page and the context it came from.
  std::map<int64_t, std::pair<CefRefPtr<CefV8Context>, CefRefPtr<CefV8Value>>> kept_;

  IMPLEMENT_REFCOUNTING(TestRendererApp);
};

// The functions of `engineTest`.
class EngineTestHandler : public CefV8Handler {
 public:
  // The handler is bound to one frame's context: send and reload act on its browser, and keep
  // files values under its frame id.
  EngineTestHandler(CefRefPtr<TestRendererApp> app, CefRefPtr<CefBrowser> browser,
                    CefRefPtr<CefFrame> frame)
      : app_(app), browser_(browser), frame_(frame) {}

  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    if (name == "add" && args.size() == 2) {
      // Sums the two arguments as ints.
      retval = CefV8Value::CreateInt(args[0]->GetIntValue() + args[1]->GetIntValue());
      return true;
    }
    if (name == "reverse" && args.size() == 1 && args[0]->IsArrayBuffer()) {
      // Copies the bytes, reverses them and returns them in a new ArrayBuffer; [1,2,3] becomes
      // [3,2,1] and the page's buffer stays unchanged.
      const size_t n = args[0]->GetArrayBufferByteLength();
      const auto* bytes = static_cast<const unsigned char*>(args[0]->GetArrayBufferData());
      std::string reversed(bytes, bytes + n);
      reversed.assign(reversed.rbegin(), reversed.rend());
      retval = CefV8Value::CreateArrayBufferWithCopy(reversed.data(), reversed.size());
      return true;
    }
    if (name == "send" && args.size() == 1 && args[0]->IsFunction()) {
      // The callback is registered before the message goes out, so it is already waiting when the
      // reply arrives.
      app_->Keep(browser_->GetIdentifier(), CefV8Context::GetCurrentContext(), args[0]);
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("echo");
      CefRefPtr<CefListValue> list = EveryKindList();
      for (size_t i = 0; i < list->GetSize(); ++i) {
        message->GetArgumentList()->SetValue(i, list->GetValue(i));
      }
      browser_->SendProcessMessage(PID_BROWSER, message);
      return true;
    }
    if (name == "report" && args.size() == 1) {
      SendEvent(browser_, args[0]->GetStringValue().ToString());
      return true;
    }
    if (name == "keep" && args.size() == 1) {
      app_->KeepValue(frame_->GetIdentifier(), CefV8Context::GetCurrentContext(), args[0]);
      return true;
    }
    if (name == "reload") {
      browser_->Reload();
      return true;
    }
    // An unknown name or a wrong argument count throws in the page; add(1), for example, throws
    // "engineTest: bad call of add".
    exception = "engineTest: bad call of " + name.ToString();
    return true;
  }

 private:
  CefRefPtr<TestRendererApp> app_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;

  IMPLEMENT_REFCOUNTING(EngineTestHandler);
};

void TestRendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefV8Context> context) {
  // A new handler for each context, shared by all six functions and dispatched on the function
  // name.
  CefRefPtr<CefV8Handler> handler = new EngineTestHandler(this, browser, frame);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  for (const char* name : {"add", "reverse", "send", "report", "keep", "reload"}) {
    object->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  context->GetGlobal()->SetValue("engineTest", object, V8_PROPERTY_ATTRIBUTE_NONE);
  // The URL is recorded so the release event can name this document after the frame has moved on.
  context_urls_[frame->GetIdentifier()] = frame->GetURL().ToString();
  SendEvent(browser, std::string("context-created ") + (frame->IsMain() ? "main " : "sub ") +
                         frame->GetURL().ToString());
  if (frame->IsMain()) {
    SendEvent(browser, "start " + start_json_ +
                           " browser=" + std::to_string(browser->GetIdentifier()) +
                           " pid=" + std::to_string(getpid()));
    // Checks that the frame reports the context being created as its current one.
    const bool same = frame->GetV8Context() && frame->GetV8Context()->IsSame(context);
    SendEvent(browser, std::string("frame-context-same=") + (same ? "1" : "0"));
  }
}

}  // namespace

int CefSubprocessEntry(int argc, char* argv[]) {
  CefMainArgs args(argc, argv);
  // The renderer process runs with TestRendererApp, and the call's result is returned.
  return CefExecuteProcess(args, new TestRendererApp(), nullptr);
}
