#ifndef CEF_INCLUDE_CEF_FILE_UTIL_H_
#define CEF_INCLUDE_CEF_FILE_UTIL_H_

#include "include/cef_base.h"

// File-system helpers. They block, so call them where waiting is allowed.

// Creates the folder and any missing parents. True when it exists afterwards.
bool CefCreateDirectory(const CefString& full_path);

// Deletes a file or an empty folder; with `recursive` a folder and all it
// holds (symbolic links are removed, never followed). True when nothing is
// left at `path`, including when there was nothing to begin with.
bool CefDeleteFile(const CefString& path, bool recursive);

bool CefDirectoryExists(const CefString& path);

#endif  // CEF_INCLUDE_CEF_FILE_UTIL_H_
