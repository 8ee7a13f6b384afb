#ifndef PLATFORM_DEBUG_OUTPUT_H_
#define PLATFORM_DEBUG_OUTPUT_H_

#include <functional>
#include <string_view>

namespace platform {

// The debugger output: every debug line of the system goes through here.
// The default sink writes the text and a line end to stderr in one write;
// tests install a sink of their own to see the exact bytes.
using DebugSink = std::function<void(std::string_view text)>;

void WriteDebugOutput(std::string_view text);

// Installs `sink` (an empty function restores the default) and returns the
// previous one. Safe to call while other threads write.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace platform

#endif  // PLATFORM_DEBUG_OUTPUT_H_
