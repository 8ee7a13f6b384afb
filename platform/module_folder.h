#ifndef PLATFORM_MODULE_FOLDER_H_
#define PLATFORM_MODULE_FOLDER_H_

#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe); "" when unknown.
std::string ExecutablePath();

// Folder (no trailing "/") of the loaded module that contains `address`: the
// shared object's folder when the address lies in one (a web-extension module
// inside WebKit's web process), the executable's folder when it lies in the
// program itself. "" when the address belongs to no module.
std::string FolderOfModuleContaining(const void* address);

// The folder part of `path`: everything before its last "/" ("" without one).
std::string FolderOfPath(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_MODULE_FOLDER_H_
