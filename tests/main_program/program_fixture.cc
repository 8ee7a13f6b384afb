/*
 * A gtest fixture that runs the program on one shared Xvfb display and drives its windows over
 * X11. The suite makes a single 1920x1040 server held in the static server_, so SetUpTestSuite
 * must run before SetUp, which dereferences it. Each test points DISPLAY at that server, opens its
 * own X connection with errors ignored, and builds a sandbox for program_name_. A process's window
 * is found by polling for a top-level window with the app title owned by that pid; closing sends
 * WM_DELETE_WINDOW and then waits for the exit.
 */
#include "tests/main_program/program_fixture.h"

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "common/util/system_info.h"
#include "testing/xvfb/xvfb_server.h"

zumova_testing::XvfbServer* ProgramTest::server_ = nullptr;

namespace {

// The programs' windows go when the programs end, whatever the test was
// asking about them; a question about a window that is gone fails, and the
// test's own checks say what that means.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

void ProgramTest::SetUpTestSuite() { server_ = new zumova_testing::XvfbServer(1920, 1040); }

void ProgramTest::TearDownTestSuite() {
  delete server_;
  server_ = nullptr;
}

const std::string& ProgramTest::DisplayName() { return server_->display(); }

void ProgramTest::SetUp() {
  ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
  ::setenv("DISPLAY", server_->display().c_str(), 1);
  display_ = XOpenDisplay(nullptr);
  ASSERT_NE(display_, nullptr);
  XSetErrorHandler(&IgnoreXError);
  sandbox_ = std::make_unique<ProgramSandbox>(server_->display(), program_name_);
  title_ = LoadAppTitle();
}

void ProgramTest::TearDown() {
  sandbox_.reset();
  if (display_) XCloseDisplay(display_);
}

platform::X11WindowId ProgramTest::WaitForWindowOf(pid_t pid) {
  platform::X11WindowId window = 0;
  WaitFor(
      [&] {
        window = platform::FindTopLevelWindowByTitle(title_);
        return window != 0 && platform::WindowProcessId(window) == pid;
      },
      60000);
  // WaitFor's result is not kept, so the test is run again: a timeout, or a title match owned by
  // another process, yields 0.
  return window != 0 && platform::WindowProcessId(window) == pid ? window : 0;
}

bool ProgramTest::WaitForOutput(pid_t pid, const std::string& text) {
  return WaitFor([&] { return sandbox_->OutputOf(pid).find(text) != std::string::npos; });
}

std::string ProgramTest::Diagnostics(pid_t pid) const {
  std::ifstream log(sandbox_->cache_dir() + "/debug.log", std::ios::binary);
  std::stringstream text;
  int status = 0;
  // WNOHANG reaps the process only if it has already ended, without blocking.
  if (::waitpid(pid, &status, WNOHANG) == pid) text << "ended, wait status " << status << "\n";
  text << "output:\n" << sandbox_->OutputOf(pid) << "\ndebug.log:\n" << log.rdbuf();
  return text.str();
}

void ProgramTest::RequestClose(Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, X delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &e);
  XFlush(display_);
}

std::optional<int> ProgramTest::CloseAndWait(pid_t pid, platform::X11WindowId window) {
  RequestClose(window);
  return WaitForExit(pid);
}
