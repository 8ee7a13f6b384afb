#ifndef CEF_LIBCEF_ENGINE_COMMON_FILE_URL_FILTER_H_
#define CEF_LIBCEF_ENGINE_COMMON_FILE_URL_FILTER_H_

#include <string>

namespace cef_engine {

// Pages of file: URLs may read other files (the view settings let them),
// so the renderer application names the files its pages may load: every
// other file: load of a page of this process, the page's own included, is
// refused before it starts. Without a filter the engine's rules alone apply.
// Set before the first page; renderer thread only.
using FileUrlFilter = bool (*)(const std::string& file_url);
void SetFileUrlFilter(FileUrlFilter allowed);

// Whether `file_url` may be loaded: true when no filter is set.
bool IsFileUrlAllowed(const std::string& file_url);

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_FILE_URL_FILTER_H_
