// A reply of the cloud-configuration service, from the network: the first
// byte picks the entry it answers (even: "student_common", odd:
// "student_veltrax"), the rest is the reply's body, whose envelope carries
// the entry's values as a JSON text of its own ("data"). The entry is one
// the configuration does not hold, so the whole reply is read and nothing
// is kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/util/cloud_config.h"
#include "libcef/task/task_internal.h"
#include "platform/debug_output.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetDebugSink([](std::string_view) {});
  // Replies are handled on the UI thread: the fuzzer's thread is that thread.
  if (!cef_task_internal::InitUiThread()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  CloudConfig& config = CloudConfig::GetInstance();
  if (data[0] & 1) {
    CloudConfig::VeltraxEntry entry;
    config.OnVeltraxConfigResponse(&entry, 0, body);
    if (entry.loaded || !entry.data.empty()) std::abort();
  } else {
    CloudConfig::CommonEntry entry;
    config.OnCommonConfigResponse(&entry, 0, body);
    if (entry.loaded || !entry.enable_sc || entry.enable_hot_update_in_class) std::abort();
  }
  if (!config.GetVeltraxConfig().empty() || config.IsAnalyticsEnabled()) std::abort();
  return 0;
}
