#ifndef TESTING_XVFB_XVFB_SERVER_H_
#define TESTING_XVFB_XVFB_SERVER_H_

#include <sys/types.h>

#include <string>

namespace zumova_testing {

// An Xvfb server on a free display number with one screen of the given size
// and no window manager, ended when this object goes. Tests hand display()
// to the processes they start (or set DISPLAY to it).
class XvfbServer {
 public:
  XvfbServer(int width, int height);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // False when the server did not start; display() is then "".
  bool ok() const { return !display_.empty(); }
  // ":<number>".
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace zumova_testing

#endif  // TESTING_XVFB_XVFB_SERVER_H_
