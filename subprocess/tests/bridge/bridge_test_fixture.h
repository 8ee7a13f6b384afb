#ifndef SUBPROCESS_TESTS_BRIDGE_BRIDGE_TEST_FIXTURE_H_
#define SUBPROCESS_TESTS_BRIDGE_BRIDGE_TEST_FIXTURE_H_

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cef/testing/fake_browser.h"
#include "include/cef_v8.h"
#include "subprocess/renderer_core.h"
#include "testing/support/debug_log_capture.h"
#include "testing/support/temp_folder.h"

// A renderer without an engine: a fake browser whose frames get real,
// standalone script contexts, announced to a real RendererCore (so every
// context is bound through the real handler). The configuration trusts
// https://school.example and hosts under school.example. Records reports and
// debug lines; starts every process-wide value afresh.
class BridgeTest : public ::testing::Test {
 protected:
  static constexpr char kMainUrl[] = "https://school.example/app/index.html";
  static constexpr char kVersion[] = "3.4.5.6";

  void SetUp() override;
  void TearDown() override;

  // A new context for `frame` (of its own browser), announced to the
  // renderer core.
  CefRefPtr<CefV8Context> CreateContext(CefRefPtr<cef_testing::FakeFrame> frame);
  // Announces the release of `context` of `frame` and releases it.
  void ReleaseContext(CefRefPtr<cef_testing::FakeFrame> frame, CefRefPtr<CefV8Context> context);

  // Runs `code` in `context` (the main context by default); fails the test
  // when the script throws.
  CefRefPtr<CefV8Value> Run(const std::string& code, CefRefPtr<CefV8Context> context = nullptr);
  // "type:text" of the script's value.
  std::string Answer(const std::string& expression, CefRefPtr<CefV8Context> context = nullptr);

  // The messages sent so far as "name [json of arguments]"; clears them.
  std::vector<std::string> TakeMessages();
  // Delivers a browser message to the renderer core; its handled result.
  bool Deliver(CefRefPtr<CefProcessMessage> message);

  std::vector<std::pair<std::string, std::string>> TakeReports();
  std::vector<std::string> TakeDebugLines();

  // The start-up list of the renderer.
  void StartRenderer(bool enable_na_to_zm, const std::string& cloud_config);

  testing_support::TempFolder temp_folder_;
  const std::string temp_dir_ = temp_folder_.path();
  std::unique_ptr<client::RendererCore> core_ = std::make_unique<client::RendererCore>();
  CefRefPtr<cef_testing::FakeBrowser> browser_;
  CefRefPtr<CefV8Context> main_;

 private:
  struct Live {
    JSCContext* js;
    CefRefPtr<cef_testing::FakeFrame> frame;
    CefRefPtr<CefV8Context> context;
  };
  std::vector<Live> live_;
  std::vector<std::pair<std::string, std::string>> reports_;
  testing_support::DebugLogCapture debug_;
};

// Writes `text` to `path`, creating parent folders.
void WriteFile(const std::string& path, const std::string& text);

#endif  // SUBPROCESS_TESTS_BRIDGE_BRIDGE_TEST_FIXTURE_H_
