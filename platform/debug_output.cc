#include "platform/debug_output.h"

#include <unistd.h>

#include <mutex>
#include <string>

namespace platform {
namespace {

// Kept for the whole process: detached threads may still write debug lines
// while static objects are being destroyed at exit.
std::mutex& SinkMutex() {
  static auto* m = new std::mutex();
  return *m;
}

DebugSink& Sink() {
  static auto* sink = new DebugSink();
  return *sink;
}

void WriteToStderr(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void WriteDebugOutput(std::string_view text) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(text);
  } else {
    WriteToStderr(text);
  }
}

DebugSink SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  DebugSink old = std::move(Sink());
  Sink() = std::move(sink);
  return old;
}

}  // namespace platform
