/*
 * Keeps the renderer's file: URL filter in a global, set and read on the renderer thread only;
 * with none set every file: URL passes.
 */
#include "libcef/engine/common/file_url_filter.h"
#include "include/wrapper/cef_helpers.h"

namespace cef_engine {
namespace {

FileUrlFilter g_filter = nullptr;

}  // namespace

void SetFileUrlFilter(FileUrlFilter allowed) {
  CEF_REQUIRE_RENDERER_THREAD();
  g_filter = allowed;
}

bool IsFileUrlAllowed(const std::string& file_url) {
  CEF_REQUIRE_RENDERER_THREAD();
  return !g_filter || g_filter(file_url);
}

}  // namespace cef_engine
