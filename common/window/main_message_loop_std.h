#ifndef COMMON_WINDOW_MAIN_MESSAGE_LOOP_STD_H_
#define COMMON_WINDOW_MAIN_MESSAGE_LOOP_STD_H_

#include "common/window/main_message_loop.h"

// The main loop as the browser layer runs it on the main thread (its UI
// thread).
class MainMessageLoopStd : public MainMessageLoop {
 public:
  MainMessageLoopStd() = default;

  int Run() override;
  void Quit() override;
  void PostTask(CefRefPtr<CefTask> task) override;
  bool RunsTasksOnCurrentThread() const override;
  void SetCurrentModalDialog(platform::WidgetHandle dialog) override;
};

#endif  // COMMON_WINDOW_MAIN_MESSAGE_LOOP_STD_H_
