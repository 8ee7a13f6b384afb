/*
 * Translates an errno into the Windows error numbers from the header with a single switch. Only
 * EEXIST, ENOENT and ENOTDIR answer differently for directory calls; every unlisted errno becomes
 * kErrorGenFailure.
 */
#include "platform/win_error.h"

#include <cerrno>

namespace platform {

int Win32ErrorFromErrno(int err, ErrnoSubject subject) {
  const bool dir = subject == ErrnoSubject::kDirectory;
  switch (err) {
    case 0:
      return kErrorSuccess;
    case EEXIST:
      return dir ? kErrorAlreadyExists : kErrorFileExists;
    case ENOENT:
      return dir ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:
      // A file call meeting a non-directory in its path reads as a missing path, while a directory
      // call reports the directory as invalid.
      return dir ? kErrorDirectoryInvalid : kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kErrorAccessDenied;
    case EROFS:
      return kErrorWriteProtect;
    case ENAMETOOLONG:
    case ELOOP:
      return kErrorFilenameTooLong;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EBUSY:
      return kErrorBusy;
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case EINVAL:
      return kErrorInvalidParameter;
    case EIO:
      return kErrorIoDevice;
    default:
      return kErrorGenFailure;
  }
}

}  // namespace platform
