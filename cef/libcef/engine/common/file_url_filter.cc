#include "libcef/engine/common/file_url_filter.h"

namespace cef_engine {
namespace {

FileUrlFilter g_filter = nullptr;

}  // namespace

void SetFileUrlFilter(FileUrlFilter allowed) { g_filter = allowed; }

bool IsFileUrlAllowed(const std::string& file_url) { return !g_filter || g_filter(file_url); }

}  // namespace cef_engine
