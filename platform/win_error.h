#ifndef PLATFORM_WIN_ERROR_H_
#define PLATFORM_WIN_ERROR_H_

namespace platform {

// The system's callers print and report file-system failures as Windows error
// numbers (183 for "already exists" and so on). Every errno that reaches such
// an output goes through this one table.
constexpr int kErrorSuccess = 0;
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorTooManyOpenFiles = 4;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorNotEnoughMemory = 8;
constexpr int kErrorWriteProtect = 19;
constexpr int kErrorGenFailure = 31;
constexpr int kErrorSharingViolation = 32;
constexpr int kErrorFileExists = 80;
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorDiskFull = 112;
constexpr int kErrorDirNotEmpty = 145;
constexpr int kErrorBusy = 170;
constexpr int kErrorAlreadyExists = 183;
constexpr int kErrorFilenameTooLong = 206;
constexpr int kErrorDirectoryInvalid = 267;
constexpr int kErrorIoDevice = 1117;

// What the failed call was doing: "exists" and "not found" have different
// numbers for files and folders.
enum class ErrnoSubject { kFile, kDirectory };

// 0 for 0; an unknown errno gives kErrorGenFailure.
int Win32ErrorFromErrno(int err, ErrnoSubject subject = ErrnoSubject::kFile);

}  // namespace platform

#endif  // PLATFORM_WIN_ERROR_H_
