// The bytes another process writes to a message window's socket: framed as
// the window reads them, and a whole record handed to the message engine the
// way the client channel hands it (the text up to its first zero byte), with
// every callback registered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "updater/copy_data.h"
#include "updater/msg_engine.h"

namespace {

int OnText(const char* text) { return text ? 0 : 1; }
int OnProgress(int, int, int, int) { return 0; }
int OnVoid() { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string frame(reinterpret_cast<const char*>(data), size);
  helper::CopyData record;
  if (helper::ReadCopyDataFrame(frame, &record) != helper::FrameState::kComplete) return 0;
  if (record.cbData && (record.lpData != frame.data() + helper::kCopyDataHeaderSize ||
                        helper::kCopyDataHeaderSize + record.cbData != size)) {
    std::abort();
  }
  const std::string text = helper::TextOfCopyData(record);
  if (text.size() > record.cbData || std::memchr(text.data(), 0, text.size())) std::abort();

  helper::MsgEngine engine;
  engine.NewVersionAvailable = OnText;
  engine.PackageProgress = OnProgress;
  engine.DownloadResult = OnText;
  engine.Error = OnText;
  engine.StartInstall = OnVoid;
  engine.StartDownload = OnText;
  engine.CheckUpdate = OnText;
  engine.ExitProcess = OnText;
  engine.onmsg(static_cast<int>(record.dwData), text.c_str());
  return 0;
}
