#ifndef CEF_LIBCEF_ENGINE_BROWSER_ENGINE_PROCESSES_H_
#define CEF_LIBCEF_ENGINE_BROWSER_ENGINE_PROCESSES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process_list.h"

namespace cef_engine {

// The engine's network processes among this process's children.
std::vector<platform::ProcessEntry> EngineNetworkProcesses(const std::string& helper_folder);

// Called once the engine has shut down. Gives its web processes up to
// `grace_ms` to end on their own (the engine has closed their connections),
// then kills those left: a stopped one, or one whose page runs an endless
// script, would outlive the program. The network process ends with this
// process, after saving its data; only a stopped one is killed. Reaps those
// that end; each one killed gets a warning line.
void EndEngineChildProcesses(const std::string& helper_folder, int64_t grace_ms);

// The folder of the engine's helper programs on this system.
std::string EngineHelperFolder();

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_ENGINE_PROCESSES_H_
