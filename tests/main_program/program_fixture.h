#ifndef TESTS_MAIN_PROGRAM_PROGRAM_FIXTURE_H_
#define TESTS_MAIN_PROGRAM_PROGRAM_FIXTURE_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/x11_windows.h"
#include "tests/main_program/program_runner.h"

namespace zumova_testing {
class XvfbServer;
}

// A test of the main program: one private Xvfb server (1920x1040, no window
// manager) per test suite, and a fresh program sandbox per test.
class ProgramTest : public ::testing::Test {
 protected:
  // The sandbox copies the program as `program_name`.
  explicit ProgramTest(std::string program_name = "zumova")
      : program_name_(std::move(program_name)) {}

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static const std::string& DisplayName();

  // The main window of the program run as `pid`, once it is shown (0 when it
  // never is). The owner is checked: the window of an instance that just
  // ended may still be on the server for a moment. The bound is generous: a
  // loaded machine starts the engine slowly.
  platform::X11WindowId WaitForWindowOf(pid_t pid);
  bool WaitForOutput(pid_t pid, const std::string& text);
  // What to show when a run went wrong: how the program ended (reaping it
  // when it has), its output and its log.
  std::string Diagnostics(pid_t pid) const;
  // What the window manager's close button sends.
  void RequestClose(Window window);
  // Closes the program's window and answers its exit status.
  std::optional<int> CloseAndWait(pid_t pid, platform::X11WindowId window);

  Display* display_ = nullptr;
  std::unique_ptr<ProgramSandbox> sandbox_;
  std::string title_;

 private:
  const std::string program_name_;
  static zumova_testing::XvfbServer* server_;
};

#endif  // TESTS_MAIN_PROGRAM_PROGRAM_FIXTURE_H_
