#ifndef CEF_TESTS_URLREQUEST_URL_REQUEST_TEST_UTIL_H_
#define CEF_TESTS_URLREQUEST_URL_REQUEST_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>

#include "include/cef_request.h"
#include "libcef/task/task_internal.h"
#include "libcef/urlrequest/urlrequest_internal.h"

// The test thread is TID_UI; the worker and the named threads are stopped
// after each test.
class UrlRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cef_task_internal::InitUiThread()); }
  void TearDown() override {
    cef_urlrequest_internal::Shutdown();
    cef_task_internal::Shutdown();
  }

  // The bound only keeps a broken test from hanging.
  static bool PumpUntil(const std::function<bool()>& done) {
    return cef_task_internal::RunUiUntil(done, 20000);
  }

  static CefRefPtr<CefRequest> Get(const std::string& url) {
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    request->SetMethod("GET");
    return request;
  }
};

#endif  // CEF_TESTS_URLREQUEST_URL_REQUEST_TEST_UTIL_H_
