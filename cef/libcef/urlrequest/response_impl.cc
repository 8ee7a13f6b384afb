/*
 * Holds the parts of a response: error, status, status text, media type, headers and the URL that
 * answered. Every getter and setter takes the one mutex, so any thread may read or write a field
 * while another does the same. CefResponse::Create is the only way out of this file and hands back
 * a fresh, empty object.
 */
#include <mutex>

#include "include/cef_response.h"
#include "libcef/urlrequest/header_util.h"

namespace {

class CefResponseImpl : public CefResponse {
 public:
  cef_errorcode_t GetError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  void SetError(cef_errorcode_t error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
  }
  int GetStatus() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  void SetStatus(int status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
  }
  CefString GetStatusText() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_text_;
  }
  void SetStatusText(const CefString& statusText) override {
    std::lock_guard<std::mutex> lock(mutex_);
    status_text_ = statusText;
  }
  CefString GetMimeType() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return mime_type_;
  }
  void SetMimeType(const CefString& mimeType) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mime_type_ = mimeType;
  }
  // Returns the first header in map order whose name matches regardless of case, or an empty
  // string when none does.
  CefString GetHeader(const CefString& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& header : headers_) {
      if (cef_net_internal::HeaderNameEquals(header.first, name)) return header.second;
    }
    return CefString();
  }
  void GetHeaderMap(HeaderMap& headerMap) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The map is copied while the lock is held, so the caller gets a consistent snapshot that
    // later SetHeaderMap calls do not change.
    headerMap = headers_;
  }
  void SetHeaderMap(const HeaderMap& headerMap) override {
    std::lock_guard<std::mutex> lock(mutex_);
    headers_ = headerMap;
  }
  CefString GetURL() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return url_;
  }
  void SetURL(const CefString& url) override {
    std::lock_guard<std::mutex> lock(mutex_);
    url_ = url;
  }

 private:
  std::mutex mutex_;
  cef_errorcode_t error_ = ERR_NONE;
  int status_ = 0;
  CefString status_text_;
  CefString mime_type_;
  HeaderMap headers_;
  CefString url_;
  IMPLEMENT_REFCOUNTING(CefResponseImpl);
};

}  // namespace

// Starts with status 0, ERR_NONE and every string and the header map empty.
CefRefPtr<CefResponse> CefResponse::Create() { return new CefResponseImpl(); }
