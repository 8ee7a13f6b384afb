/*
 * Maps a Windows-style pipe name to a Unix-domain socket address by stripping the pipe prefix and
 * hashing the rest.
 */
#include "crash_report/crashkit/pipe_path.h"

#include "names/product_names.h"
#include "platform/runtime_folder.h"

namespace crashkit {
namespace {

constexpr char kPipePrefix[] = "\\\\.\\pipe\\";

}  // namespace

std::string PipeSocketName(const std::string& pipe_name) {
  std::string name = pipe_name;
  // Only a leading prefix is removed: \\.\pipe\Foo becomes Foo, while a name without the prefix is
  // hashed whole.
  if (name.compare(0, sizeof kPipePrefix - 1, kPipePrefix) == 0) {
    name.erase(0, sizeof kPipePrefix - 1);
  }
  // A name that is empty, or is only the prefix, stays empty instead of being hashed.
  return name.empty() ? name : platform::HashedSocketName("pipe_", name);
}

platform::LocalSocketAddress PipeSocketAddress(const std::string& pipe_name) {
  // An empty socket name makes an invalid address.
  return platform::LocalSocketAddress(
      platform::LocalSocketFolder(kLocalSocketSpeaker, kNoLocalSocketConsequence),
      PipeSocketName(pipe_name));
}

}  // namespace crashkit
