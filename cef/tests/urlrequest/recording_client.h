/*
 * Implements a test client for URL requests that stores each callback's arguments in public fields
 * for later assertions. Through CheckThread, it also flags any callback that runs on a thread
 * other than the one that constructed it. Tests set the optional on_complete, on_data and on_auth
 * hooks before handing the client to a request. They read the fields once done() turns true, on
 * the same thread that pumps the request.
 */
#ifndef CEF_TESTS_URLREQUEST_RECORDING_CLIENT_H_
#define CEF_TESTS_URLREQUEST_RECORDING_CLIENT_H_

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "include/cef_urlrequest.h"

// Records what a URL request tells its client, and whether every call came
// on the thread that made the client (the request's creating thread).
class RecordingClient : public CefURLRequestClient {
 public:
  // One progress report, kept exactly as the request passed it; total can be -1 when the body's
  // length is not known.
  struct Progress {
    int64_t current;
    int64_t total;
  };

  // Records the constructing thread's id, so the client must be made on the thread that creates
  // the request for CheckThread to mean anything.
  RecordingClient() : thread_(std::this_thread::get_id()) {}

  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override {
    CheckThread();
    ++completions;
    events.push_back("complete");
    // Status, error and response are read from the request at completion time, so they hold the
    // final values even after redirects or a cancel.
    status = request->GetRequestStatus();
    error = request->GetRequestError();
    response = request->GetResponse();
    if (on_complete) on_complete();
  }
  void OnUploadProgress(CefRefPtr<CefURLRequest>, int64_t current, int64_t total) override {
    CheckThread();
    upload.push_back({current, total});
  }
  void OnDownloadProgress(CefRefPtr<CefURLRequest>, int64_t current, int64_t total) override {
    CheckThread();
    events.push_back("progress");
    download.push_back({current, total});
  }
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, size_t size) override {
    CheckThread();
    events.push_back("data");
    body.append(static_cast<const char*>(data), size);
    ++data_calls;
    if (on_data) on_data(request);
  }
  bool GetAuthCredentials(bool is_proxy, const CefString& host, int port, const CefString& realm,
                          const CefString& scheme, CefRefPtr<CefAuthCallback> callback) override {
    CheckThread();
    auth_asked.push_back({is_proxy, host.ToString(), port, realm.ToString(), scheme.ToString()});
    // Returning false declines the challenge, so a client without an on_auth hook declines every
    // challenge.
    return on_auth ? on_auth(callback) : false;
  }

  // Counts completions rather than setting a flag, so tests can also check that completion arrived
  // exactly once.
  bool done() const { return completions > 0; }

  struct AuthQuestion {
    bool is_proxy;
    std::string host;
    int port;
    std::string realm;
    std::string scheme;
  };

  // Everything below is touched on the creating thread only.
  int completions = 0;
  int data_calls = 0;
  std::vector<std::string> events;
  std::string body;
  std::vector<Progress> download;
  std::vector<Progress> upload;
  std::vector<AuthQuestion> auth_asked;
  CefURLRequest::Status status = UR_UNKNOWN;
  CefURLRequest::ErrorCode error = ERR_NONE;
  CefRefPtr<CefResponse> response;
  // Atomic because CheckThread sets it from whatever thread a callback happens to run on.
  std::atomic<bool> off_thread_call{false};
  std::function<void()> on_complete;
  std::function<void(CefRefPtr<CefURLRequest>)> on_data;
  std::function<bool(CefRefPtr<CefAuthCallback>)> on_auth;

 private:
  void CheckThread() {
    if (std::this_thread::get_id() != thread_) off_thread_call = true;
  }

  const std::thread::id thread_;
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

#endif  // CEF_TESTS_URLREQUEST_RECORDING_CLIENT_H_
