/*
 * Implements the browser-side client's handlers for renderer process messages and intercepted XHR
 * requests, plus its event queries and a bounded nested UI loop. Page "event" messages are added
 * to the event log, which HasEvent and CountEvents search by prefix, and each one can match the
 * close trigger. "echo" messages are answered from the IO thread with copies of their arguments.
 * XHR requests whose URL ends in one of three suffixes get a FixedResourceHandler, which reports
 * its full body length first and then hands the body out in chunks.
 */
#include "tests/cef_engine/test_client.h"

#include <cstring>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "libcef/engine/browser/intercept.h"
#include "libcef/task/task_internal.h"

namespace {

// Answers every request it is given with a fixed body and a marker header.
class FixedResourceHandler : public CefResourceHandler {
 public:
  // offset_ starts at 0 and only grows, so each handler instance serves its body once.
  explicit FixedResourceHandler(std::string body) : body_(std::move(body)) {}

  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback> callback) override {
    // The body is already in memory, so the request continues at once; returning true claims the
    // request.
    callback->Continue();
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
    response->SetStatus(200);
    response->SetStatusText("OK");
    response->SetMimeType("application/json");
    // Besides the X-Engine marker, the CORS headers let a page from another origin read the
    // response and the X-Engine header.
    CefResponse::HeaderMap headers{{"X-Engine", "handler"},
                                   {"Access-Control-Allow-Origin", "*"},
                                   {"Access-Control-Expose-Headers", "X-Engine"}};
    response->SetHeaderMap(headers);
    // The length is announced up front; for "/handled-over" it is kMaxInterceptedBytes + 1.
    length = static_cast<int64_t>(body_.size());
  }
  bool ReadResponse(void* out, int want, int& read, CefRefPtr<CefCallback>) override {
    read = 0;
    // Once every byte has been handed out, returning false with read set to 0 ends the response.
    if (offset_ >= body_.size()) return false;
    // Each call copies at most `want` bytes: a 10-byte body read with want 4 comes out as 4, 4 and
    // 2 bytes, and then the call returns false.
    const size_t n = std::min(body_.size() - offset_, static_cast<size_t>(want));
    std::memcpy(out, body_.data() + offset_, n);
    offset_ += n;
    read = static_cast<int>(n);
    return true;
  }
  void Cancel() override {}

 private:
  std::string body_;
  size_t offset_ = 0;

  IMPLEMENT_REFCOUNTING(FixedResourceHandler);
};

// Maps a value type to the name recorded in echo_types_; any type without a case, such as null or
// binary, becomes "other".
std::string TypeName(cef_value_type_t type) {
  switch (type) {
    case VTYPE_INT:
      return "int";
    case VTYPE_STRING:
      return "string";
    case VTYPE_BOOL:
      return "bool";
    case VTYPE_DOUBLE:
      return "double";
    case VTYPE_DICTIONARY:
      return "dictionary";
    case VTYPE_LIST:
      return "list";
    default:
      return "other";
  }
}

}  // namespace

bool TestClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                          CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (message->GetName() == "event") {
    // The first argument is the page's text, and "event:" plus that text is checked against the
    // close trigger, so a page event can force-close the browser.
    events_.push_back(args->GetString(0).ToString());
    CloseOn("event:" + events_.back());
    return true;
  }
  if (message->GetName() == "echo") {
    // Types are recorded before the reply, so the test can check that every kind arrived intact.
    for (size_t i = 0; i < args->GetSize(); ++i) echo_types_.push_back(TypeName(args->GetType(i)));
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("echo_reply");
    for (size_t i = 0; i < args->GetSize(); ++i) {
      // Each argument is copied into the reply at the same index, which keeps the order.
      reply->GetArgumentList()->SetValue(i, args->GetValue(i)->Copy());
    }
    // Answered from another thread, as the program's cookie replies are.
    CefPostTask(TID_IO, [browser, reply] { browser->SendProcessMessage(PID_RENDERER, reply); });
    return true;
  }
  // Any other message name is left unhandled.
  return false;
}

CefRefPtr<CefResourceHandler> TestClient::GetResourceHandler(CefRefPtr<CefBrowser>,
                                                             CefRefPtr<CefFrame>,
                                                             CefRefPtr<CefRequest> request) {
  // The counter goes up before the type check, so every request counts, not only XHR.
  ++resource_requests_;
  const std::string url = request->GetURL().ToString();
  // Only XHR can be answered here; navigations and other resources load normally.
  if (request->GetResourceType() != RT_XHR) return nullptr;
  // Suffix test: a URL shorter than the suffix never matches.
  auto ends_with = [&url](const std::string& end) {
    return url.size() >= end.size() && url.compare(url.size() - end.size(), end.size(), end) == 0;
  };
  if (ends_with("/handled")) return new FixedResourceHandler("{\"answer\":\"from-handler\"}");
  // Answers as large as an intercepted request may bring, and one byte more.
  if (ends_with("/handled-limit")) {
    return new FixedResourceHandler(std::string(cef_engine::kMaxInterceptedBytes, 'b'));
  }
  if (ends_with("/handled-over")) {
    return new FixedResourceHandler(std::string(cef_engine::kMaxInterceptedBytes + 1, 'b'));
  }
  return nullptr;
}

bool TestClient::HasEvent(const std::string& prefix, std::string* text) const {
  for (const std::string& e : events_) {
    // Prefix test: an event shorter than the prefix never matches, and an empty prefix matches the
    // first event.
    if (e.compare(0, prefix.size(), prefix) == 0) {
      if (text) *text = e;
      return true;
    }
  }
  return false;
}

int TestClient::CountEvents(const std::string& prefix) const {
  int n = 0;
  // Counts every match: with the events "load-end 200 a", "load-end 404 b" and "start x", the
  // prefix "load-end" gives 2.
  for (const std::string& e : events_) n += e.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

void TestClient::RunNestedLoop() {
  bool ran = false;
  // The flag stays false until the UI thread runs this task, which is queued behind the UI tasks
  // already posted.
  CefPostTask(TID_UI, [&ran] { ran = true; });
  // Bounded only so that a broken run cannot hang.
  cef_task_internal::RunUiUntil([&ran] { return ran; }, 60000);
}
