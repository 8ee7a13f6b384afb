/*
 * Provides a fixture for URL-request tests built on the UI-thread test base, plus a static helper
 * that builds a GET request for a URL.
 */
#ifndef CEF_TESTS_URLREQUEST_URL_REQUEST_TEST_UTIL_H_
#define CEF_TESTS_URLREQUEST_URL_REQUEST_TEST_UTIL_H_

#include <string>

#include "cef/testing/ui_thread_test.h"
#include "include/cef_request.h"

class UrlRequestTest : public cef_testing::UiThreadTest {
 protected:
  static CefRefPtr<CefRequest> Get(const std::string& url) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetMethod("GET");
    return request;
  }
};

#endif  // CEF_TESTS_URLREQUEST_URL_REQUEST_TEST_UTIL_H_
